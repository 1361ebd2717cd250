/*
 * Runs at start-up. It collects every folder a restore may change and asks FileTransaction to
 * finish or undo any change cut short there. The recovery counts and errors are turned into
 * user-facing lines. Leftover table-batch work folders and abandoned merge areas are removed only
 * while the job lock can be taken, meaning no other job is running.
 */
#include "restore/restorerecovery.h"

#include "archive/archivecategories.h"
#include "base/joblock.h"
#include "datadirs/siblingsources.h"
#include "platform/filetransaction.h"
#include "platform/paths.h"
#include "reports/reportmerge.h"
#include "reports/tablebatch.h"
#include "base/appstate.h"

#include <QDir>
#include <QFileInfo>

namespace Restore {

// Each candidate folder is kept once, only if it is non-empty and exists. Ferrow's entry is its
// "DATA" subfolder, matching the restore target.
QStringList restoreRoots(const AppState &state, const AliasConfig &aliases)
{
    QStringList windowsFolders;
    for (const QString &folder : state.directoryPaths)
        windowsFolders << folder;
    if (const std::optional<QString> inventory = ArchiveCategories::readInventoryPath(aliases))
        windowsFolders << *inventory;
    windowsFolders << SiblingSources::sourceFolder(SiblingSources::Product::Snapwell, state.capPathType,
                                                   state.capPath);
    windowsFolders << windowsJoin(SiblingSources::sourceFolder(SiblingSources::Product::Ferrow,
                                                               state.ferrowPathType, state.ferrowPath),
                                  QStringLiteral("DATA"));
    windowsFolders << state.brackwaterPath;

    QStringList roots;
    for (const QString &folder : std::as_const(windowsFolders)) {
        if (folder.isEmpty() || !directoryExists(folder))
            continue;
        // Native, absolute and cleaned, so two entries naming the same folder in different
        // spellings of separators or ".." become one root.
        const QString native = QDir::cleanPath(QFileInfo(toNativePath(folder)).absoluteFilePath());
        if (!roots.contains(native))
            roots << native;
    }
    return roots;
}

Recovery recoverInterrupted(const AppState &state, const AliasConfig &aliases)
{
    Recovery result;
    QStringList &said = result.lines;
    // Work folders of table changes killed before their swap: litter, unless a job of another
    // agent is at work right now.
    const JobLock idle = JobLock::tryNow();
    for (const QString &root : restoreRoots(state, aliases)) {
        // Recovery runs for every root whether or not the lock is held; only the leftover cleanup
        // depends on the lock.
        const FileTransaction::Recovery recovery = FileTransaction::recover(root);
        if (idle.held())
            TableBatch::removeLeftovers(root);
        const QString folder = toWindowsPath(root);
        // A folder can get both lines when some of its changes were completed and others put back.
        if (recovery.rolledForward > 0 || recovery.finished > 0)
            said << QStringLiteral("Files in %1 were being replaced when the agent stopped; the change has now "
                                   "been completed.")
                        .arg(folder);
        if (recovery.rolledBack > 0 || recovery.discarded > 0)
            said << QStringLiteral("Files in %1 were being replaced when the agent stopped; they have been put "
                                   "back as they were.")
                        .arg(folder);
        // Any error marks the whole check incomplete; each error also gets its own line.
        if (!recovery.errors.isEmpty())
            result.complete = false;
        for (const QString &error : recovery.errors)
            said << QStringLiteral("An interrupted change of the files in %1 could not be finished: %2")
                        .arg(folder, error);
    }
    // A killed merge's scratch copies: no merge runs while the lock is free.
    if (idle.held()) {
        // Merge areas are looked for only in the Data Directories.
        for (const QString &folder : state.directoryPaths) {
            if (!folder.isEmpty())
                ReportMerge::removeAbandonedMergeArea(folder);
        }
    }
    return result;
}

} // namespace Restore
