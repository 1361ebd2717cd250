#pragma once

struct CommandLine;
class QTextStream;

// The unattended run (--auto-run): the start-up of the window without the window, then the Auto
// Run cycle without its countdown, for a task scheduler. Needs no display and shows no dialog:
// what a flow would show is printed, questions are answered No. Prints the summary and returns
// the exit status: 0 when no error line was listed, 1 otherwise (also when no Data Directory
// exists or the run could not start). Needs a QCoreApplication.
int runUnattended(const CommandLine &options);
// The same, printing to out instead of standard output.
int runUnattended(const CommandLine &options, QTextStream &out);
