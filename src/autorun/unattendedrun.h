#pragma once

#include <QString>

#include <optional>

struct CommandLine;
class Clock;
class QTextStream;

// The exit status of a run refused because another one on the same Settings File is running.
inline constexpr int RunRefusedStatus = 3;

// The unattended run (--auto-run): the start-up of the window without the window, then the Auto
// Run cycle without its countdown, for a task scheduler. Needs no display and shows no dialog:
// what a flow would show is printed, questions are answered No. Prints the summary and returns
// the exit status: 0 when no error line was listed, 1 otherwise (also when no Data Directory
// exists or the run could not start). Each run is recorded beside the Settings File (AutoRun::RunLog)
// and ends with the warning when no run has succeeded for a while; a second run on the same
// Settings File while one runs returns RunRefusedStatus at once. Needs a QCoreApplication.
int runUnattended(const CommandLine &options);
// The same, printing to out instead of standard output.
int runUnattended(const CommandLine &options, QTextStream &out);
// What keeps a Settings File from being used by an unattended run or --status (missing, not a
// regular file, unreadable, not an initialisation file), as the line to print; nothing when it can.
std::optional<QString> settingsFileProblem(const QString &path);
// The same with another clock (run records, archive names, the stale-run warning).
int runUnattended(const CommandLine &options, QTextStream &out, Clock &clock);
