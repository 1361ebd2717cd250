#pragma once

#include <QString>
#include <QStringList>

class AliasConfig;
struct AppState;

// What an archive job leaves behind when it is killed while writing: libzip writes a new archive
// as "<name>.zip.XXXXXX" and renames it when done; copyFile writes ".copy-XXXXXX" beside its
// destination. Such files are never finished archives, can grow to full size and are taken by
// "*.*" pickers, so they go.
namespace Leftovers {

// "AllFiles 3_7_2005 4_05_09_PM.zip.Ab12Cd" (for an archive prefix given, here "AllFiles ") or
// ".copy-Ab12Cd": six letters or digits at the end.
bool isLeftoverName(const QString &name, const QStringList &prefixes);
// The prefixes of every archive category.
QStringList archivePrefixes();

// How long a leftover must have been left alone before it is removed.
inline constexpr int QuietSeconds = 120;

// Whether removeFrom leaves a leftover that was written to in the last QuietSeconds.
enum class Quiet { Wait, DoNotWait };

// Removes the leftovers directly in a folder, except a file some process holds locked (an FTP
// download being written) and, unless told not to wait, one written to in the last QuietSeconds.
// Only while holding the job lock: then no job of this program is writing them. Gives the number
// removed.
int removeFrom(const QString &windowsFolder, const QStringList &prefixes, Quiet quiet = Quiet::Wait);

// At start-up (of the window or an unattended run), when no other job holds the lock: removes
// leftovers, however new, from every folder an archive job writes (each Data Directory's Archive
// Folder, the sibling products' Archive Folders, the custom destination) and empties the Staging
// Folder. A job killed a moment ago leaves nothing for the next run to trip over.
void tidyAtStartup(const AppState &state, const AliasConfig &aliases);

} // namespace Leftovers
