#include "archive/leftovers.h"

#include "archive/archivecategories.h"
#include "archive/archivejob.h"
#include "archive/programidarchive.h"
#include "archive/staging.h"
#include "base/appstate.h"
#include "base/joblock.h"
#include "datadirs/aliasconfig.h"
#include "datadirs/datadirectories.h"
#include "platform/filesearch.h"
#include "platform/paths.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace Leftovers {

bool isLeftoverName(const QString &name, const QStringList &prefixes)
{
    static const QRegularExpression partial(QStringLiteral("^.+\\.zip\\.[A-Za-z0-9]{6}$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression copy(QStringLiteral("^\\.copy-[A-Za-z0-9]{6}$"));
    if (copy.match(name).hasMatch())
        return true;
    if (!partial.match(name).hasMatch())
        return false;
    return std::any_of(prefixes.cbegin(), prefixes.cend(),
                       [&](const QString &prefix) { return name.startsWith(prefix, Qt::CaseInsensitive); });
}

QStringList archivePrefixes()
{
    QStringList prefixes;
    for (const ArchiveCategory *category :
         {&ArchiveCategories::logFiles(), &ArchiveCategories::setupFiles(), &ArchiveCategories::reportFiles(),
          &ArchiveCategories::allProgramFiles(), &ArchiveCategories::allFiles(), &ArchiveCategories::inventory(),
          &ArchiveCategories::snapwell(), &ArchiveCategories::ferrowInterfaceV2(),
          &ArchiveCategories::brackwater(), &ProgramIdArchive::allPluFiles()})
        prefixes.append(category->prefix);
    return prefixes;
}

int removeFrom(const QString &windowsFolder, const QStringList &prefixes)
{
    if (windowsFolder.isEmpty() || !directoryExists(windowsFolder))
        return 0;
    // A file written to a moment ago may be another writer's work in progress (an FTP download
    // into the same folder names its partial file the same way): it waits for a later job.
    const QDateTime recent = QDateTime::currentDateTimeUtc().addSecs(-QuietSeconds);
    int removed = 0;
    for (const FoundFile &found : findEntries(windowsFolder, QStringLiteral("*.*"), FileAttr::AnyFile)) {
        if ((found.attributes & FileAttr::Directory) || !isLeftoverName(found.name, prefixes))
            continue;
        const QString path = toNativePath(windowsJoin(windowsFolder, found.name));
        if (QFileInfo(path).lastModified().toUTC() > recent)
            continue;
        if (QFile::remove(path))
            ++removed;
    }
    return removed;
}

void tidyAtStartup(const AppState &state, const AliasConfig &aliases)
{
    const JobLock lock = JobLock::tryNow();
    if (!lock.held())
        return; // a job of another agent is running: its files are not leftovers
    const QStringList prefixes = archivePrefixes();
    for (int i = 0; i < DataDirs::InventoryIndex; ++i) {
        if (!state.directoryPaths[i].isEmpty())
            removeFrom(ArchiveJob::dataArchiveFolder(state.directoryPaths[i], DataDirs::brandWord(i)), prefixes);
    }
    const QString inventory = DataDirs::aliasName(DataDirs::InventoryIndex);
    if (aliases.isAlias(inventory))
        removeFrom(windowsJoin(aliases.aliasPath(inventory), QStringLiteral("Inventory Archive Folder")),
                   prefixes);
    for (const char *folder : {ArchiveCategories::SnapwellArchiveFolder, ArchiveCategories::FerrowArchiveFolder,
                               ArchiveCategories::BrackwaterArchiveFolder})
        removeFrom(QString::fromLatin1(folder), prefixes);
    if (state.pathType == 1)
        removeFrom(state.path, prefixes);
    removeFrom(Staging::stagingFolder(), prefixes);
    Staging::clearStagingFolder();
}

} // namespace Leftovers
