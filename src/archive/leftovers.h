#pragma once

#include "archive/leftoverfiles.h"

#include <QString>
#include <QStringList>

class AliasConfig;
struct AppState;

// What an archive job leaves behind when it is killed while writing: libzip writes a new archive
// as "<name>.zip.XXXXXX" and renames it when done; copyFile writes ".copy-XXXXXX" beside its
// destination. Such files are never finished archives, can grow to full size and are taken by
// "*.*" pickers, so they go.
namespace Leftovers {

// The prefixes of every archive category.
QStringList archivePrefixes();

// At start-up (of the window or an unattended run), when no other job holds the lock: removes
// leftovers, however new, from every folder an archive job writes (each Data Directory's Archive
// Folder, the sibling products' Archive Folders, the custom destination) and empties the Staging
// Folder. A job killed a moment ago leaves nothing for the next run to trip over.
void tidyAtStartup(const AppState &state, const AliasConfig &aliases);

} // namespace Leftovers
