/*
 * Tests parseCommandLine and the CommandLine it returns. It covers how options and their values
 * are read, which Settings and alias files a run resolves to, the order of places searched for the
 * alias file, and that commandLineHelp contains every option and the example commands and paths.
 * Alias resolution reads TESSARY_ALIASES and XDG_CONFIG_HOME when it is asked, so the tests set
 * them between calls, and cleanup clears TESSARY_ALIASES after each test function.
 */
#include "datadirs/aliasconfig.h"
#include "autorun/commandline.h"
#include "base/settingsfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Opening for writing creates an empty file, or empties an existing one; it is closed when the
// QFile is destroyed. Returns false if the open fails.
bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}
} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test function, so a TESSARY_ALIASES set in one cannot change the results of
    // the next.
    void cleanup() { qunsetenv("TESSARY_ALIASES"); }

    // Expected paths are "" when not given; unknown keeps the unrecognised arguments in order;
    // error compares only whether the error text is non-empty.
    void parse_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("aliases");
        QTest::addColumn<bool>("autoRun");
        QTest::addColumn<bool>("help");
        QTest::addColumn<QStringList>("unknown");
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("status");

        const QString cwd = QDir::currentPath();
        QTest::newRow("nothing") << QStringList{} << "" << "" << false << false << QStringList{} << false << false;
        QTest::newRow("separate values") << QStringList{"--settings", "/etc/a.INI", "--aliases", "/etc/b.cfg"}
                                         << "/etc/a.INI" << "/etc/b.cfg" << false << false << QStringList{} << false << false;
        QTest::newRow("joined values") << QStringList{"--settings=/etc/a.INI", "--aliases=/etc/b.cfg", "--auto-run"}
                                       << "/etc/a.INI" << "/etc/b.cfg" << true << false << QStringList{} << false << false;
        // A relative path is made absolute against the current directory when the command line is
        // parsed.
        QTest::newRow("relative path made absolute")
            << QStringList{"--settings", "conf/a.INI"} << cwd + "/conf/a.INI" << "" << false << false << QStringList{}
            << false << false;
        // A value that looks like an option is not taken as the value: error is set and the
        // --auto-run that follows still counts.
        QTest::newRow("option where the value should be")
            << QStringList{"--settings", "--auto-run"} << "" << "" << true << false << QStringList{} << true << false;
        // -h and --help both set help; an unknown option and a bare word both land in unknown, in
        // their order.
        QTest::newRow("help and unknown") << QStringList{"-h", "--bogus", "file.txt", "--help"} << "" << "" << false
                                          << true << QStringList{"--bogus", "file.txt"} << false << false;
        QTest::newRow("missing value") << QStringList{"--auto-run", "--aliases"} << "" << "" << true << false
                                       << QStringList{} << true << false;
        QTest::newRow("empty joined value") << QStringList{"--settings="} << "" << "" << false << false
                                            << QStringList{} << true << false;
        // Options match only by whole name, so "--settingsx" and its following word are both
        // unknown.
        QTest::newRow("prefix of an option is not it") << QStringList{"--settingsx", "a"} << "" << "" << false << false
                                                       << QStringList{"--settingsx", "a"} << false << false;
        QTest::newRow("status") << QStringList{"--status", "--settings", "/etc/a.INI"} << "/etc/a.INI" << "" << false
                                << false << QStringList{} << false << true;
    }

    void parse()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, settings);
        QFETCH(QString, aliases);
        QFETCH(bool, autoRun);
        QFETCH(bool, help);
        QFETCH(QStringList, unknown);
        QFETCH(bool, error);
        QFETCH(bool, status);
        // The first argument is taken as the program path, as in QCoreApplication::arguments, so
        // the rows list only what follows it.
        args.prepend(QStringLiteral("/opt/tessary/Tessary_Archive_Agent"));
        const CommandLine line = parseCommandLine(args);
        QCOMPARE(line.settingsPath, settings);
        QCOMPARE(line.aliasesPath, aliases);
        QCOMPARE(line.autoRun, autoRun);
        QCOMPARE(line.help, help);
        QCOMPARE(line.unknown, unknown);
        QCOMPARE(!line.error.isEmpty(), error);
        QCOMPARE(line.status, status);
    }

    // The files a run uses: the ones named, else TESSARY_ALIASES for the aliases, else beside the program.
    void filesOfTheRun()
    {
        const CommandLine named = parseCommandLine({"agent", "--settings", "/x/s.INI", "--aliases=/x/a.cfg"});
        QCOMPARE(named.settingsFile(), QStringLiteral("/x/s.INI"));
        QCOMPARE(named.aliasFile(), QStringLiteral("/x/a.cfg"));

        // The defaults sit beside the running executable, here the test binary.
        const QString beside = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();
        const CommandLine plain = parseCommandLine({"agent", "--auto-run"});
        QCOMPARE(plain.settingsFile(), SettingsFile::defaultPath());
        QCOMPARE(plain.aliasFile(), beside + QStringLiteral("/TessaryAliases.cfg"));
        // The variable is read on each call, so plain's alias file changes after parsing, while a
        // named --aliases still wins over it.
        qputenv("TESSARY_ALIASES", "/from/env.cfg");
        QCOMPARE(plain.aliasFile(), QStringLiteral("/from/env.cfg"));
        QCOMPARE(named.aliasFile(), QStringLiteral("/x/a.cfg"));
    }

    // Without --aliases or TESSARY_ALIASES the first file that exists wins: the one chosen in the
    // window, then beside the program, then the user's configuration folder; none found names
    // every place looked at.
    void aliasFileSearch()
    {
        QTemporaryDir dir;
        // The configuration folder is pointed into the temporary directory, so no real user file
        // can be found.
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("xdg")).toLocal8Bit());
        const QString settings = dir.filePath(QStringLiteral("s.INI"));
        const QString chosen = dir.filePath(QStringLiteral("chosen.cfg"));
        const QString inConfig = dir.filePath(QStringLiteral("xdg/Kestrune SYSTEMS/Tessary Archive Agent/TessaryAliases.cfg"));
        const QString beside = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() +
                               QStringLiteral("/TessaryAliases.cfg");
        // The Settings File records a chosen alias file that does not exist yet.
        QVERIFY(SettingsFile(settings).writeString(Settings::SectionData, Settings::KeyAliasFile, chosen));
        const CommandLine plain = parseCommandLine({"agent", "--settings", settings});

        AliasFileSearch search = plain.findAliasFile();
        QVERIFY(!search.found);
        QCOMPARE(search.looked, (QStringList{chosen, beside, inConfig}));
        // With nothing found, path falls back to the file beside the program, the second place
        // looked at, not the first.
        QCOMPARE(search.path, beside);

        QVERIFY(QDir().mkpath(QFileInfo(inConfig).absolutePath()));
        QVERIFY(touch(inConfig));
        search = plain.findAliasFile();
        QVERIFY(search.found);
        QCOMPARE(search.path, inConfig);
        // Once the chosen file exists, it wins over the one in the configuration folder.
        QVERIFY(touch(chosen));
        QCOMPARE(plain.findAliasFile().path, chosen);

        // A named file is the only place, found or not.
        const QString named = dir.filePath(QStringLiteral("named.cfg"));
        search = parseCommandLine({"agent", "--settings", settings, "--aliases", named}).findAliasFile();
        QVERIFY(!search.found);
        QCOMPARE(search.looked, QStringList{named});
        QCOMPARE(search.path, named);
        // A file named by the variable is, like --aliases, the only place looked at, even for a
        // line parsed without options.
        qputenv("TESSARY_ALIASES", named.toLocal8Bit());
        QCOMPARE(plain.findAliasFile().looked, QStringList{named});
        qunsetenv("XDG_CONFIG_HOME");
    }

    void helpNamesTheOptions()
    {
        // Each fragment must appear literally in the help text, quotes and backslashes included.
        const QString text = commandLineHelp(QStringLiteral("Tessary_Archive_Agent"));
        for (const char *option : {"--auto-run", "--status", "--settings FILE", "--aliases FILE", "--version",
                                   "TESSARY_SECRETS_FILE", "WarnDays", "systemctl --user enable --now tessary-archive-agent.timer",
                                   "/usr/bin/Tessary_Archive_Agent --auto-run",
                                   "\"/opt/KESTRUNE SYSTEMS/TESSARY ARCHIVE AGENT/Tessary_Archive_Agent\"",
                                   "C:\\Program Files\\KESTRUNE SYSTEMS\\TESSARY ARCHIVE AGENT\\Tessary_Archive_Agent.exe"})
            QVERIFY2(text.contains(QLatin1String(option)), option);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
