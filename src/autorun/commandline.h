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
    QStringList unknown;  // arguments not understood, for the caller to report
    QString error;        // an option without its value; empty when the line was understood

    // The files this run uses: the ones named, else the standard places.
    QString settingsFile() const;
    QString aliasFile() const;
};

// Reads the arguments as QCoreApplication::arguments() gives them (program name first). Options
// take their value as the next argument or after "=" (--settings=FILE).
CommandLine parseCommandLine(const QStringList &arguments);
// The usage text for --help.
QString commandLineHelp(const QString &programName);
