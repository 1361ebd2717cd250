/*
 * Lists the plain files directly in a folder, optionally filtered by name, to pick out report
 * files or delete files. Both public calls share one listing helper; deletion counts a file as
 * gone when removal succeeds or it no longer exists, and returns the names of the rest.
 */
#include "reports/reportfiles.h"

#include "archive/archivecategories.h"
#include "platform/filesearch.h"
#include "platform/paths.h"

#include <QFile>

namespace ReportFiles {

bool isReportFile(const QString &name)
{
    // The Report Files archive leaves out the same names but packs the Machine tables along.
    return ArchiveCategories::isReportFile(name) && !name.toUpper().contains(QLatin1String("MACHINE"));
}

namespace {

QStringList plainFiles(const QString &folder, const std::function<bool(const QString &name)> &take)
{
    QStringList names;
    for (const FoundFile &entry : findEntries(folder, QStringLiteral("*.*"), FileAttr::AnyFile)) {
        // An empty take keeps every plain file; the Merge Area is emptied this way.
        if (!(entry.attributes & FileAttr::Directory) && (!take || take(entry.name)))
            names << entry.name;
    }
    return names;
}

} // namespace

QStringList reportFilesIn(const QString &folder)
{
    return plainFiles(folder, isReportFile);
}

QStringList deletePlainFiles(const QString &folder, const std::function<bool(const QString &name)> &take,
                             const std::function<void()> &onDeleted)
{
    QStringList stayed;
    for (const QString &name : plainFiles(folder, take)) {
        const QString path = toNativePath(windowsJoin(folder, name));
        // A file that vanished after listing also counts as deleted, so onDeleted still runs for
        // it.
        if (QFile::remove(path) || !QFile::exists(path)) {
            if (onDeleted)
                onDeleted();
        } else {
            stayed << name;
        }
    }
    return stayed;
}

} // namespace ReportFiles
