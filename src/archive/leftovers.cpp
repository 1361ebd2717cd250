/*
 * Removes, at start-up, the partial files that killed archive jobs leave behind. archivePrefixes
 * gathers the name prefix of each archive category. tidyAtStartup takes the job lock without
 * waiting and passes those prefixes to removeFrom for each folder an archive job writes to, with
 * no quiet period. It ends by emptying the staging folder.
 */
#include "archive/leftovers.h"

#include "archive/archivecategories.h"
#include "archive/archivejob.h"
#include "archive/programidarchive.h"
#include "archive/staging.h"
#include "base/appstate.h"
#include "base/joblock.h"
#include "datadirs/aliasconfig.h"
#include "datadirs/datadirectories.h"
#include "platform/paths.h"

namespace Leftovers {

QStringList archivePrefixes()
{
    QStringList prefixes;
    // A partial ".zip.XXXXXX" file is only taken as a leftover when its name starts with one of
    // these prefixes, so each category whose files should be tidied has to be listed here.
    for (const ArchiveCategory *category :
         {&ArchiveCategories::logFiles(), &ArchiveCategories::setupFiles(), &ArchiveCategories::reportFiles(),
          &ArchiveCategories::allProgramFiles(), &ArchiveCategories::allFiles(), &ArchiveCategories::inventory(),
          &ArchiveCategories::snapwell(), &ArchiveCategories::ferrowInterfaceV2(),
          &ArchiveCategories::brackwater(), &ProgramIdArchive::allPluFiles()})
        prefixes.append(category->prefix);
    return prefixes;
}

void tidyAtStartup(const AppState &state, const AliasConfig &aliases)
{
    // tryNow does not wait: if another agent's job holds the lock, nothing is touched. The lock
    // object lives until the function returns, so it covers every removal below.
    const JobLock lock = JobLock::tryNow();
    if (!lock.held())
        return; // a job of another agent is running: its files are not leftovers
    const QStringList prefixes = archivePrefixes();
    // The indices below InventoryIndex are the Data Directories; the inventory folder is reached
    // through its alias below instead.
    for (int i = 0; i < DataDirs::InventoryIndex; ++i) {
        if (!state.directoryPaths[i].isEmpty())
            removeFrom(ArchiveJob::dataArchiveFolder(state.directoryPaths[i], DataDirs::brandWord(i)), prefixes, Quiet::DoNotWait);
    }
    const QString inventory = DataDirs::aliasName(DataDirs::InventoryIndex);
    if (aliases.isAlias(inventory))
        removeFrom(windowsJoin(aliases.aliasPath(inventory), QStringLiteral("Inventory Archive Folder")),
                   prefixes, Quiet::DoNotWait);
    for (const char *folder : {ArchiveCategories::SnapwellArchiveFolder, ArchiveCategories::FerrowArchiveFolder,
                               ArchiveCategories::BrackwaterArchiveFolder})
        removeFrom(QString::fromLatin1(folder), prefixes, Quiet::DoNotWait);
    if (state.pathType == 1)
        removeFrom(state.path, prefixes, Quiet::DoNotWait);
    // Leftovers in the staging folder are removed before clearStagingFolder empties it.
    removeFrom(Staging::stagingFolder(), prefixes, Quiet::DoNotWait);
    Staging::clearStagingFolder();
}

} // namespace Leftovers
