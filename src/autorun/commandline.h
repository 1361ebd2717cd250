#pragma once

#include <QString>
#include <QStringList>

// Where the alias configuration was looked for and found.
struct AliasFileSearch {
    QString path;        // the file found, else the first place it would be looked for
    bool found = false;  // false when no place holds a file
    QStringList looked;  // the places in the order they were tried
};

// What the agent's command line asks for. Paths are made absolute against the folder the program
// was started in.
struct CommandLine {
    QString settingsPath; // --settings FILE: the Settings File instead of the one beside the program
    QString aliasesPath;  // --aliases FILE: the alias configuration file
    bool autoRun = false; // --auto-run: the unattended start-up cycle, no window
    bool status = false;  // --status: print the last unattended runs, no window
    bool help = false;    // --help, -h
    bool version = false; // --version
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
    // The alias file: --aliases, else TESSARY_ALIASES, else the first that exists of the one
    // chosen in the window ([Data] "AliasFile" of the Settings File), TessaryAliases.cfg beside
    // the program and TessaryAliases.cfg in the user's configuration folder.
    AliasFileSearch findAliasFile() const;
};

// Reads the arguments as QCoreApplication::arguments() gives them (program name first). Options
// take their value as the next argument or after "=" (--settings=FILE).
CommandLine parseCommandLine(const QStringList &arguments);
// One of the archive-care options at arguments[i] (advancing i past its value); false when the
// argument is none of them.
bool parseArchiveCareOption(const QStringList &arguments, qsizetype &i, CommandLine &result);
// The usage text for --help.
QString commandLineHelp(const QString &programName);
// The files this start would use, one line each ("Settings file: ...", "Alias file: ..."), for --help.
QString filesInUse(const CommandLine &options);
