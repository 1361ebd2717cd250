/*
 * Turns the program's arguments into a CommandLine and finds the files it names. parseCommandLine
 * skips index 0 and offers each argument in turn to the --settings and --aliases value parser,
 * then to parseArchiveCareOption, then to the plain flags; anything else is collected as unknown.
 * Problems go into result.error, where a later one replaces an earlier one, and file values become
 * absolute against the current folder at parse time. findAliasFile chooses the alias file from the
 * command line, the environment, the settings file and two default places, and filesInUse reports
 * the settings and alias files in native form.
 */
#include "autorun/commandline.h"

#include "datadirs/aliasconfig.h"
#include "base/settingsfile.h"

#include <QDir>
#include <QFileInfo>

namespace {

// "--name VALUE" or "--name=VALUE"; advances i past the value. False when arg is another option.
bool takeValue(const QStringList &arguments, qsizetype &i, const QString &name, QString *value,
               QString *error)
{
    // "--settings=a.ini" takes "a.ini"; "--settings a.ini" takes the next argument and moves i
    // onto it.
    const QString &arg = arguments.at(i);
    if (arg.startsWith(name + u'=')) {
        *value = arg.mid(name.size() + 1);
    } else if (arg == name) {
        // A missing value, not a file that happens to be named like an option.
        if (i + 1 >= arguments.size() || arguments.at(i + 1).startsWith(QStringLiteral("--"))) {
            *error = QStringLiteral("The option %1 needs a file name.").arg(name);
            // True so the option is not listed as unknown; i stays put, so a following "--aliases"
            // is still parsed on the next pass.
            return true;
        }
        *value = arguments.at(++i);
    } else {
        // Anything else, including a longer name such as "--settingsX", is left for the other
        // parsers.
        return false;
    }
    // Covers "--settings=" with nothing after the equals sign.
    if (value->isEmpty())
        *error = QStringLiteral("The option %1 needs a file name.").arg(name);
    else
        *value = QDir::current().absoluteFilePath(*value);
    return true;
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine result;
    // Index 0 is skipped as the program's own name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        // takeValue may move i past a value; continue then starts at the argument after it.
        if (takeValue(arguments, i, QStringLiteral("--settings"), &result.settingsPath, &result.error))
            continue;
        if (takeValue(arguments, i, QStringLiteral("--aliases"), &result.aliasesPath, &result.error))
            continue;
        if (parseArchiveCareOption(arguments, i, result))
            continue;
        // Repeating a flag is harmless; bare values and unrecognised options end up in unknown in
        // their order.
        if (arg == u"--auto-run")
            result.autoRun = true;
        else if (arg == u"--status")
            result.status = true;
        else if (arg == u"--help" || arg == u"-h")
            result.help = true;
        else if (arg == u"--version")
            result.version = true;
        else
            result.unknown.append(arg);
    }
    return result;
}

bool parseArchiveCareOption(const QStringList &arguments, qsizetype &i, CommandLine &result)
{
    const QString &arg = arguments.at(i);
    if (arg == u"--retention-plan") {
        result.retentionPlan = true;
        return true;
    }
    // Accepted with or without --status; the value may follow as "--format=json" or as the next
    // argument not starting with "--".
    if (arg == u"--format" || arg.startsWith(QLatin1String("--format="))) {
        if (arg.contains(u'='))
            result.statusFormat = arg.mid(arg.indexOf(u'=') + 1);
        else if (i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1String("--")))
            result.statusFormat = arguments.at(++i);
        // A bare --format with no value keeps any value set by an earlier --format, and errors
        // only when none was.
        if (result.statusFormat.isEmpty())
            result.error = QStringLiteral("The option --format needs text, json or prometheus.");
        else if (!QStringList{QStringLiteral("text"), QStringLiteral("json"), QStringLiteral("prometheus")}.contains(
                     result.statusFormat.toLower()))
            result.error = QStringLiteral("Unknown format for --format: %1 (text, json or prometheus).")
                               .arg(result.statusFormat);
        return true;
    }
    // verify is set even without a path; verifyPath then stays empty, which verifyArchives takes
    // as every archive folder.
    if (arg == u"--verify" || arg.startsWith(QLatin1String("--verify="))) {
        result.verify = true;
        QString path;
        if (arg.contains(u'='))
            path = arg.mid(arg.indexOf(u'=') + 1);
        else if (i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1String("--")))
            path = arguments.at(++i); // the value is optional
        if (!path.isEmpty())
            result.verifyPath = QDir::current().absoluteFilePath(path);
        return true;
    }
    // False lets parseCommandLine try the plain flags and unknown.
    return false;
}

QString CommandLine::settingsFile() const
{
    // An empty settingsPath means no --settings was given.
    return settingsPath.isEmpty() ? SettingsFile::defaultPath() : settingsPath;
}

QString CommandLine::aliasFile() const
{
    // A path is returned even when nothing was found: the first place it would be looked for.
    return findAliasFile().path;
}

AliasFileSearch CommandLine::findAliasFile() const
{
    AliasFileSearch search;
    // isFile is false for a folder as well as for a missing path.
    const auto exists = [](const QString &path) { return QFileInfo(path).isFile(); };
    // A file named on the command line or in the environment is the only place looked at.
    QString named = aliasesPath;
    // --aliases wins over TESSARY_ALIASES; an unset variable gives an empty string and falls
    // through to the settings file.
    if (named.isEmpty())
        named = qEnvironmentVariable("TESSARY_ALIASES");
    if (!named.isEmpty()) {
        search.looked = {named};
    } else {
        // The settings file is read on every call, so a choice saved in the window takes effect
        // without a restart.
        const QString chosen = SettingsFile(settingsFile()).readString(Settings::SectionData, Settings::KeyAliasFile);
        if (!chosen.isEmpty())
            search.looked << chosen;
        search.looked << AliasConfig::defaultAliasFilePath()
                      << SettingsFile::userConfigFolder() + QStringLiteral("/TessaryAliases.cfg");
    }
    // The first place holding a file wins, in the order they were added.
    for (const QString &path : std::as_const(search.looked)) {
        if (exists(path)) {
            search.path = path;
            search.found = true;
            return search;
        }
    }
    // None there: the place a file would be looked for first.
    search.path = named.isEmpty() ? AliasConfig::defaultAliasFilePath() : named;
    return search;
}

QString commandLineHelp(const QString &programName)
{
    // arg replaces every %1, so the program's name appears in each usage and scheduling line.
    return QStringLiteral("Usage: %1 [--auto-run | --status [--format F] | --verify [PATH] | --retention-plan]\n"
                          "       [--settings FILE] [--aliases FILE]\n"
                          "       %1 --help | --version\n"
                          "\n"
                          "  --auto-run        run the chosen archives, uploads, downloads and e-mails\n"
                          "                    without a window, print a summary and exit (non-zero when\n"
                          "                    anything failed; 3 when another run on the same settings\n"
                          "                    file is still running)\n"
                          "  --status          list the last unattended runs (start, end, outcome, first\n"
                          "                    error) from the record beside the settings file, which is\n"
                          "                    named like it with -autorun.log\n"
                          "  --format F        with --status: text (default), json (stable fields, see the\n"
                          "                    read-me) or prometheus (metrics for node_exporter's textfile\n"
                          "                    collector; [AutoRun] MetricsFile makes each run write them)\n"
                          "  --verify [PATH]   read each archive whole (an archive, or the .zip files of a\n"
                          "                    folder; default: every folder the agent writes archives to):\n"
                          "                    one line per archive, exit 1 when any is bad; changes nothing\n"
                          "  --retention-plan  list the old archives the next archive of each category would\n"
                          "                    remove under the [Retention] settings; removes nothing\n"
                          "  --settings FILE   use FILE as the settings file (default: the program's name\n"
                          "                    with .INI, beside the program when you may write its folder,\n"
                          "                    else in ~/.config/Kestrune SYSTEMS/Tessary Archive Agent)\n"
                          "  --aliases FILE    use FILE as the database alias configuration (default:\n"
                          "                    TESSARY_ALIASES, else the first found of the file chosen in\n"
                          "                    the window, TessaryAliases.cfg beside the program and\n"
                          "                    TessaryAliases.cfg in the configuration folder above)\n"
                          "  -h, --help        show this text\n"
                          "  --version         show the version\n"
                          "\n"
                          "Environment: TESSARY_SECRETS_FILE keeps the e-mail and FTP passwords in that file\n"
                          "(readable only by its owner) instead of the system keychain.\n"
                          "\n"
                          "Scheduling: --auto-run needs no display and asks nothing; it does what the Auto\n"
                          "Run options choose (\"Activate Auto Run/E-Mail\" and at least one category must\n"
                          "be on) and exits 0 when no error was listed. A missing settings file is an error.\n"
                          "When no run has succeeded for [AutoRun] WarnDays days (default 3, 0 = never),\n"
                          "the run and the window say so.\n"
                          "  systemd (the Debian package ships a user timer, every day at 23:30):\n"
                          "    systemctl --user enable --now tessary-archive-agent.timer\n"
                          "  cron (every day at 23:30; crontab -e). cron has no desktop session: name the\n"
                          "  Wine prefix of the polling software and keep passwords in a secrets file:\n"
                          "    30 23 * * * WINEPREFIX=$HOME/.wine TESSARY_SECRETS_FILE=$HOME/.tessary-secrets"
                          " /usr/bin/%1 --auto-run >> $HOME/tessary-auto-run.log 2>&1\n"
                          "  installed by the setup program instead, the program is\n"
                          "    \"/opt/KESTRUNE SYSTEMS/TESSARY ARCHIVE AGENT/%1\" (for all users) or\n"
                          "    \"$HOME/.local/opt/KESTRUNE SYSTEMS/TESSARY ARCHIVE AGENT/%1\" (for you)\n"
                          "  Windows Task Scheduler (every day at 23:30):\n"
                          "    schtasks /Create /SC DAILY /ST 23:30 /TN \"Tessary Auto Run\" /TR"
                          " \"\\\"C:\\Program Files\\KESTRUNE SYSTEMS\\TESSARY ARCHIVE AGENT\\%1.exe\\\" --auto-run\"\n")
        .arg(programName);
}

QString filesInUse(const CommandLine &options)
{
    // Native separators, so on Windows the paths show backslashes.
    QString text = QStringLiteral("Settings file: ") + QDir::toNativeSeparators(options.settingsFile()) + u'\n';
    const AliasFileSearch aliases = options.findAliasFile();
    if (aliases.found) {
        text += QStringLiteral("Alias file: ") + QDir::toNativeSeparators(aliases.path) + u'\n';
    } else {
        QStringList places;
        for (const QString &place : aliases.looked)
            places << QDir::toNativeSeparators(place);
        // Lists every place tried in search order, joined by ", ".
        text += QStringLiteral("Alias file: none found (looked for ") + places.join(QStringLiteral(", ")) +
                QStringLiteral(")\n");
    }
    return text;
}
