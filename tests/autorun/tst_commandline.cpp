#include "datadirs/aliasconfig.h"
#include "autorun/commandline.h"
#include "base/settingsfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>

class TestCommandLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { qunsetenv("TESSARY_ALIASES"); }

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
        QTest::newRow("relative path made absolute")
            << QStringList{"--settings", "conf/a.INI"} << cwd + "/conf/a.INI" << "" << false << false << QStringList{}
            << false << false;
        QTest::newRow("option where the value should be")
            << QStringList{"--settings", "--auto-run"} << "" << "" << true << false << QStringList{} << true << false;
        QTest::newRow("help and unknown") << QStringList{"-h", "--bogus", "file.txt", "--help"} << "" << "" << false
                                          << true << QStringList{"--bogus", "file.txt"} << false << false;
        QTest::newRow("missing value") << QStringList{"--auto-run", "--aliases"} << "" << "" << true << false
                                       << QStringList{} << true << false;
        QTest::newRow("empty joined value") << QStringList{"--settings="} << "" << "" << false << false
                                            << QStringList{} << true << false;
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

        const QString beside = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();
        const CommandLine plain = parseCommandLine({"agent", "--auto-run"});
        QCOMPARE(plain.settingsFile(), SettingsFile::defaultPath());
        QCOMPARE(plain.aliasFile(), beside + QStringLiteral("/TessaryAliases.cfg"));
        qputenv("TESSARY_ALIASES", "/from/env.cfg");
        QCOMPARE(plain.aliasFile(), QStringLiteral("/from/env.cfg"));
        QCOMPARE(named.aliasFile(), QStringLiteral("/x/a.cfg"));
    }

    void helpNamesTheOptions()
    {
        const QString text = commandLineHelp(QStringLiteral("Tessary_Archive_Agent"));
        for (const char *option : {"--auto-run", "--status", "--settings FILE", "--aliases FILE", "TESSARY_SECRETS_FILE", "WarnDays"})
            QVERIFY2(text.contains(QLatin1String(option)), option);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
