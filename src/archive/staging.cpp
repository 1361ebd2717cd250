#include "archive/staging.h"

#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Staging {

QString stagingFolder()
{
    return QStringLiteral("C:\\tmpArchive\\");
}

namespace {

// Why a copy failed, as far as the two ends tell.
QString copyFailureReason(const QString &source, const QString &destination)
{
    const QFileInfo from(toNativePath(source));
    const QFileInfo to(toNativePath(destination));
    if (!from.exists())
        return QStringLiteral("the file is gone");
    if (!from.isReadable())
        return QStringLiteral("the file cannot be read");
    if (to.isDir())
        return QStringLiteral("a folder of that name is in the way");
    if (!QFileInfo(to.absolutePath()).isDir())
        return QStringLiteral("the staging folder cannot be made");
    return QStringLiteral("the copy could not be written");
}

} // namespace

bool copyToStaging(const QString &source, const QString &stagingPath, QString *resultPath, QString *error)
{
    if (resultPath)
        *resultPath = stagingPath;
    if (copyFile(source, stagingPath))
        return true;
    if (error)
        *error = QStringLiteral("%1 could not be copied to %2: %3.")
                     .arg(source, stagingPath, copyFailureReason(source, stagingPath));
    return false;
}

void clearStagingFolder()
{
    const QString native = toNativePath(stagingFolder());
    QDir folder(native);
    if (!folder.exists())
        return;
    const QFileInfoList entries =
        folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // A link is removed as the file it stands for would be; what it points to stays.
        if (entry.isFile() || entry.isSymLink())
            QFile::remove(entry.filePath());
    }
    QDir().rmdir(native);
}

} // namespace Staging
