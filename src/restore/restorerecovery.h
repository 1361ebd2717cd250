#pragma once

#include <QString>
#include <QStringList>

class AliasConfig;
struct AppState;

namespace Restore {

// The folders a restore may change: the Data Directories, the Inventory folder and the sibling
// products' folders as the panels hold them, each once, those that exist.
QStringList restoreRoots(const AppState &state, const AliasConfig &aliases);

// The start-up check: finishes or undoes every change of those folders that was cut short (a restore
// killed, the power lost) and says what it did, one line per folder where it did anything or could
// not. Changes still running in another agent are left alone.
struct Recovery {
    QStringList lines;     // what was done, or could not be
    bool complete = true;  // false when a change could not be finished (left for the next start)
};
Recovery recoverInterrupted(const AppState &state, const AliasConfig &aliases);

} // namespace Restore
