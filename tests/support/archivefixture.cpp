/*
 * Sets up and tears down the environment an ArchiveFixture describes, and probes whether the
 * temporary file system keeps a hidden attribute.
 */
#include "support/archivefixture.h"

#include "platform/datetimetext.h"
#include "platform/fileattributes.h"

#include <QDir>
#include <QFile>

ArchiveFixture::ArchiveFixture()
{
    setShortDateFormatOverride(QStringLiteral("M/d/yyyy"));
    setLongTimeFormatOverride(QStringLiteral("h:mm:ss AP"));
    state.directoryPaths[0] = QStringLiteral("D:\\Poll");
    state.aliasChoice = QStringList{QStringLiteral("TESSARY_CRS_DATA")};
    state.aliasSelected = 0;
    QDir().mkpath(prefix.native(QStringLiteral("D:\\Poll")));
    handlers.attach(zip);
    env.emailPassword = [] { return QString(); };
}

ArchiveFixture::~ArchiveFixture()
{
    // Clears the format overrides so later tests see the default formats again.
    setShortDateFormatOverride({});
    setLongTimeFormatOverride({});
}

QStringList ArchiveFixture::archivesIn(const QString &windowsFolder) const
{
    return QDir(prefix.native(windowsFolder)).entryList(QStringList{QStringLiteral("*.zip")}, QDir::Files);
}

bool ArchiveFixture::keepsAttributes() const
{
    // The probe file is removed again whether or not the attribute could be set.
    const QString probe = QStringLiteral("D:\\Poll\\probe.tmp");
    prefix.writeFile(probe, "x");
    const bool ok = setFileAttributes(probe, FileAttr::Hidden);
    QFile::remove(prefix.native(probe));
    return ok;
}
