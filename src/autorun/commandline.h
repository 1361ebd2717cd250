#pragma once

#include <QString>
#include <QStringList>

// What the agent's command line asks for. Paths are made absolute against the folder the program
// was started in.
struct CommandLine {
    QString settingsPath; // --settings FILE: the Settings File instead of the one beside the program
    QString aliasesPath;  // --aliases FILE: the alias configuration file
    bool autoRun = false; // --auto-run: the unattended start-up cycle, no window
    bool status = false;  // --status: print the last unattended runs, no window
    bool help = false;    // --help, -h
    // Watching and keeping the archives (their own options, parsed by parseArchiveCareOption)
    QString statusFormat;         // --format FORMAT with --status: text, json or prometheus
    bool verify = false;          // --verify [ARCHIVE|FOLDER]: check archives whole, no window
    QString verifyPath;           // the archive or folder; empty: every folder the agent writes to
    bool retentionPlan = false;   // --retention-plan: what the next run would remove
    QStringList unknown;  // arguments not understood, for the caller to report
    QString error;        // an option without its value; empty when the line was understood

    // The files this run uses: the ones named, else the standard places.
    QString settingsFile() const;
    QString aliasFile() const;
};

// Reads the arguments as QCoreApplication::arguments() gives them (program name first). Options
// take their value as the next argument or after "=" (--settings=FILE).
CommandLine parseCommandLine(const QStringList &arguments);
// One of the archive-care options at arguments[i] (advancing i past its value); false when the
// argument is none of them.
bool parseArchiveCareOption(const QStringList &arguments, qsizetype &i, CommandLine &result);
// The usage text for --help.
QString commandLineHelp(const QString &programName);
