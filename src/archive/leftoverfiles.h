#pragma once

#include <QString>
#include <QStringList>

// Recognising and removing, in one folder, the files an archive job leaves when it is killed
// while writing (see leftovers.h). The archive job clears its own folder with these after a save.
namespace Leftovers {

// "AllFiles 3_7_2005 4_05_09_PM.zip.Ab12Cd" (for an archive prefix given, here "AllFiles ") or
// ".copy-Ab12Cd": six letters or digits at the end.
bool isLeftoverName(const QString &name, const QStringList &prefixes);

// How long a leftover must have been left alone before it is removed.
inline constexpr int QuietSeconds = 120;

// Whether removeFrom leaves a leftover that was written to in the last QuietSeconds.
enum class Quiet { Wait, DoNotWait };

// Removes the leftovers directly in a folder, except a file some process holds locked (an FTP
// download being written) and, unless told not to wait, one written to in the last QuietSeconds.
// Only while holding the job lock: then no job of this program is writing them. Gives the number
// removed.
int removeFrom(const QString &windowsFolder, const QStringList &prefixes, Quiet quiet = Quiet::Wait);

} // namespace Leftovers
