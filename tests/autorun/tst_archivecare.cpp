/*
 * Tests the agent's archive check and its command-line parsing. They build damaged and good ZIP
 * archives, settings and alias files, and run ArchiveCare::run against a FakeClock, capturing its
 * printed text and exit status. The checks cover the text, the status and the order of the report
 * lines. runCare and place set up the Windows-style folders under a test Wine prefix. A
 * --retention-plan run must print "  remove" lines and leave every file in place.
 */
#include "autorun/archivecare.h"
#include "autorun/commandline.h"
#include "base/settingsfile.h"
#include "support/damagedarchives.h"
#include "support/fakeclock.h"
#include "support/settingssite.h"
#include "support/wineprefix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTextStream>

using namespace DamagedArchives;

namespace {

// Alias file contents naming D:\Poll as the CRS data folder; runCare writes it before each run, so
// the agent's own folders are found under that path.
const QString CrsAlias = QStringLiteral("[TESSARY_CRS_DATA]\nPATH=D:\\Poll\nTYPE=STANDARD\n");

bool writeText(const QString &path, const QString &text)
{
    QFile file(path);
    // False if the file cannot be opened; a write of zero bytes still counts as success because
    // only a negative result fails.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

// Places a file with an age in days before now.
void place(const TestWinePrefix &prefix, const QString &windowsPath, int days)
{
    QVERIFY(prefix.writeFile(windowsPath, "an archive"));
    QFile file(prefix.native(windowsPath));
    QVERIFY(file.open(QIODevice::ReadWrite));
    // The extra minute back puts the file just past the given number of days rather than exactly
    // on the boundary. For example, days=5 gives an age of 5 days and 1 minute.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-days).addSecs(-60),
                             QFileDevice::FileModificationTime));
}

// Runs the command line (program name left out) against the CRS alias in D:\\Poll; the printed
// text and the exit status.
std::pair<int, QString> runCare(const SettingsSite &site, const QStringList &arguments)
{
    // The alias file is rewritten in the settings directory on every call, so each run starts from
    // the same alias text.
    const QString aliases = site.dir.filePath(QStringLiteral("aliases.cfg"));
    writeText(aliases, CrsAlias);
    // "agent" fills the program-name slot. The settings and alias paths are appended after the
    // caller's arguments, so a test only passes the options it is about.
    const CommandLine options =
        parseCommandLine(QStringList{QStringLiteral("agent")} + arguments +
                         QStringList{QStringLiteral("--settings"), site.ini, QStringLiteral("--aliases"), aliases});
    QString text;
    QTextStream out(&text);
    // Set to the same current time that place subtracts from, so an archive placed with days=15 is
    // seen as 15 days old.
    FakeClock clock(QDateTime::currentDateTime()); // file ages are measured against it
    const int status = ArchiveCare::run(options, out, clock);
    out.flush();
    return {status, text};
}

} // namespace

class TestArchiveCare : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void folderFromTheCommandLine();
    void goodFolderExitsZero();
    void unreadableZipPasswordIsSaidFirst();
    void defaultFoldersAreTheAgents();
    void commandLineOptions_data();
    void commandLineOptions();
    void retentionPlan_data();
    void retentionPlan();
};

void TestArchiveCare::folderFromTheCommandLine()
{
    // Set supplies one folder with five archives: good, truncated, flipped, wrongPassword and
    // tableDamaged.
    Set set;
    // A file in the folder that is no archive is not looked at.
    QFile other(set.folder() + QStringLiteral("/notes.txt"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    // The ZIP password is stored separately under [EMail] Password, which the archives in Set need
    // to be opened.
    SettingsSite site(QByteArrayLiteral("[Zip]\nFallbackPassword=\n"));
    {
        SettingsFile settings(site.ini);
        QVERIFY(settings.writeString(QStringLiteral("EMail"), QStringLiteral("Password"), Password));
    }
    // The folder follows --verify as its own argument. The alias path names none.cfg, which is
    // never written.
    const CommandLine options = parseCommandLine({QStringLiteral("agent"), QStringLiteral("--verify"), set.folder(),
                                                  QStringLiteral("--settings"), site.ini, QStringLiteral("--aliases"),
                                                  site.dir.filePath(QStringLiteral("none.cfg"))});
    QString text;
    QTextStream out(&text);
    FakeClock clock;
    // Status 1 because at least one archive in the folder is bad.
    QCOMPARE(ArchiveCare::run(options, out, clock), 1);
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    // Six lines: one OK, four BAD and the closing count. notes.txt produces no line.
    QCOMPARE(lines.size(), 6);
    // The good archive is reported first, then the bad ones in the order of the list below; the
    // loop checks that order line by line.
    QVERIFY2(lines.at(0).startsWith(QStringLiteral("OK  ") + QDir::toNativeSeparators(set.good)), qPrintable(text));
    const QStringList bad{set.truncated, set.flipped, set.wrongPassword, set.tableDamaged};
    for (int i = 0; i < bad.size(); ++i)
        QVERIFY2(lines.at(i + 1).startsWith(QStringLiteral("BAD  ") + QDir::toNativeSeparators(bad.at(i))),
                 qPrintable(text));
    // notes.txt is not counted, so five archives are checked.
    QCOMPARE(lines.at(5), QStringLiteral("5 archives checked, 4 bad."));
}

void TestArchiveCare::goodFolderExitsZero()
{
    Set set;
    // Only the good archive is left in the folder.
    for (const QString &bad : {set.truncated, set.flipped, set.wrongPassword, set.tableDamaged})
        QVERIFY(QFile::remove(bad));
    SettingsSite site;
    {
        SettingsFile settings(site.ini);
        QVERIFY(settings.writeString(QStringLiteral("EMail"), QStringLiteral("Password"), Password));
    }
    // Uses the --verify=path form. aliasesPath is set on the parsed result afterwards instead of
    // through --aliases.
    CommandLine options = parseCommandLine({QStringLiteral("agent"), QStringLiteral("--verify=") + set.folder(),
                                            QStringLiteral("--settings"), site.ini});
    options.aliasesPath = site.dir.filePath(QStringLiteral("none.cfg"));
    QString text;
    QTextStream out(&text);
    FakeClock clock;
    // Status 0 only when no archive is bad.
    QCOMPARE(ArchiveCare::run(options, out, clock), 0);
    QVERIFY2(text.endsWith(QStringLiteral("1 archives checked, 0 bad.\n")), qPrintable(text));
}

// The saved ZIP password cannot be read: the cause is the first line, ahead of the encrypted
// archives it makes look bad, and the exit status says the check failed even with none bad.
void TestArchiveCare::unreadableZipPasswordIsSaidFirst()
{
    Set set;
    // The folder is emptied of archives, so the password problem is the only thing that can fail
    // the run.
    for (const QString &bad : {set.truncated, set.flipped, set.wrongPassword, set.tableDamaged, set.good})
        QVERIFY(QFile::remove(bad));
    SettingsSite site;
    QVERIFY(site.loseZipPassword());
    CommandLine options = parseCommandLine({QStringLiteral("agent"), QStringLiteral("--verify=") + set.folder(),
                                            QStringLiteral("--settings"), site.ini});
    options.aliasesPath = site.dir.filePath(QStringLiteral("none.cfg"));
    QString text;
    QTextStream out(&text);
    FakeClock clock;
    // Status 1 although zero archives are checked and none are bad.
    QCOMPARE(ArchiveCare::run(options, out, clock), 1);
    QVERIFY2(text.startsWith(QStringLiteral("ERROR: The ZIP password ([EMail] Password) is missing from the secrets file")),
             qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("0 archives checked, 0 bad.\n")), qPrintable(text));
}

// Each row lists the arguments after the program name and the expected verify flag, verify path,
// plan flag, status format and whether an error is set.
void TestArchiveCare::commandLineOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("verify");
    QTest::addColumn<QString>("verifyPath");
    QTest::addColumn<bool>("plan");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("error");
    // A relative file argument is expected back as an absolute path against the current directory.
    const QString here = QDir::current().absoluteFilePath(QStringLiteral("x.zip"));
    QTest::newRow("verify alone") << QStringList{"--verify"} << true << "" << false << "" << false;
    // An option after --verify is not taken as its path, so verifyPath stays empty.
    QTest::newRow("verify before another option")
        << QStringList{"--verify", "--settings", "s.ini"} << true << "" << false << "" << false;
    QTest::newRow("verify a file") << QStringList{"--verify", "x.zip"} << true << here << false << "" << false;
    QTest::newRow("verify=") << QStringList{"--verify=x.zip"} << true << here << false << "" << false;
    QTest::newRow("plan") << QStringList{"--retention-plan"} << false << "" << true << "" << false;
    QTest::newRow("json") << QStringList{"--status", "--format", "json"} << false << "" << false << "json" << false;
    QTest::newRow("prometheus=") << QStringList{"--status", "--format=prometheus"} << false << "" << false
                                 << "prometheus" << false;
    // An unknown format is still stored in statusFormat, but an error is set.
    QTest::newRow("unknown format") << QStringList{"--status", "--format", "xml"} << false << "" << false << "xml"
                                    << true;
    // --format as the last argument gives an error and leaves statusFormat empty.
    QTest::newRow("format without value") << QStringList{"--status", "--format"} << false << "" << false << ""
                                          << true;
}

void TestArchiveCare::commandLineOptions()
{
    QFETCH(QStringList, args);
    QFETCH(bool, verify);
    QFETCH(QString, verifyPath);
    QFETCH(bool, plan);
    QFETCH(QString, format);
    QFETCH(bool, error);
    const CommandLine options = parseCommandLine(QStringList{QStringLiteral("agent")} + args);
    QCOMPARE(options.verify, verify);
    QCOMPARE(options.verifyPath, verifyPath);
    QCOMPARE(options.retentionPlan, plan);
    QCOMPARE(options.statusFormat, format);
    QCOMPARE(!options.error.isEmpty(), error);
    // No row may leave an argument unrecognised.
    QVERIFY(options.unknown.isEmpty());
}


void TestArchiveCare::defaultFoldersAreTheAgents()
{
    // Without a path every folder the agent writes archives to is checked, and nothing else.
    TestWinePrefix prefix(QStringLiteral("cd"));
    Set set;
    const QString archiveFolder = QStringLiteral("D:\\Poll\\CRS Archive Folder\\");
    const QString upload = QStringLiteral("D:\\Poll\\CRS FTP Upload\\");
    QDir().mkpath(prefix.native(archiveFolder));
    QDir().mkpath(prefix.native(upload));
    QDir().mkpath(prefix.native(QStringLiteral("D:\\Backup")));
    // A good archive in the agent's archive folder, a flipped one in its FTP upload folder, and a
    // good one in D:\Backup.
    QVERIFY(QFile::copy(set.good, prefix.native(archiveFolder + QStringLiteral("Log 3_7_2005 4_05_09_PM.zip"))));
    QVERIFY(QFile::copy(set.flipped, prefix.native(upload + QStringLiteral("x_CRSLog 3_7_2005 4_05_09_PM.zip"))));
    QVERIFY(QFile::copy(set.good, prefix.native(QStringLiteral("D:\\Backup\\Log 3_8_2005 4_05_09_PM.zip"))));
    // Not a folder of the agent's.
    QVERIFY(QFile::copy(set.truncated, prefix.native(QStringLiteral("D:\\Poll\\other.zip"))));
    // The [Data] Path names D:\Backup, which the agent also treats as its folder.
    SettingsSite site(QByteArrayLiteral("[Data]\nAliasType=0\nPathType=1\nPath=D:\\Backup\n"));
    {
        SettingsFile settings(site.ini);
        QVERIFY(settings.writeString(QStringLiteral("EMail"), QStringLiteral("Password"), Password));
    }
    // --verify with no path, so only the default folders are checked.
    const auto [status, text] = runCare(site, {QStringLiteral("--verify")});
    QCOMPARE(status, 1);
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    // Three archives plus the count line; other.zip directly in D:\Poll is not checked. The lines
    // follow the order archive folder, upload folder, Backup.
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines.at(0).startsWith(QStringLiteral("OK  ")) && lines.at(0).contains(QLatin1String("CRS Archive Folder")),
             qPrintable(text));
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("BAD  ")) && lines.at(1).contains(QLatin1String("CRS FTP Upload")),
             qPrintable(text));
    QVERIFY2(lines.at(2).startsWith(QStringLiteral("OK  ")) && lines.at(2).contains(QLatin1String("Backup")),
             qPrintable(text));
    QCOMPARE(lines.at(3), QStringLiteral("3 archives checked, 1 bad."));
}

void TestArchiveCare::retentionPlan_data()
{
    // The retention text is placed in the [Retention] section. removed lists the file names
    // expected on "  remove" lines.
    QTest::addColumn<QString>("retention");
    QTest::addColumn<QStringList>("removed");
    QTest::newRow("defaults") << "" << QStringList{};
    // The next archive will be the newest: two to keep leaves one of these.
    QTest::newRow("last 2 archives") << "LogCount=2" << QStringList{"Log 3_4_2005 9_00_00_AM.zip",
                                                                     "Log 2_20_2005 4_05_09_PM.zip"};
    // Ages are 1, 3, 15 and 30 days; only the 15-day-old dated archive goes. The 30-day-old "Log
    // notes.zip" is kept.
    QTest::newRow("last 5 days") << "LogDays=5" << QStringList{"Log 2_20_2005 4_05_09_PM.zip"};
    // Both Shop archives in the upload folder go; Other_CRSSetup is kept because CustomName is
    // Shop.
    QTest::newRow("FTP upload folder too")
        << "SetupCount=1"
        << QStringList{"Shop_CRSSetup 3_6_2005 4_05_09_PM.zip", "Shop_CRSSetup 3_1_2005 4_05_09_PM.zip"};
}

void TestArchiveCare::retentionPlan()
{
    QFETCH(QString, retention);
    QFETCH(QStringList, removed);
    TestWinePrefix prefix(QStringLiteral("cd"));
    const QString archiveFolder = QStringLiteral("D:\\Poll\\CRS Archive Folder\\");
    const QString upload = QStringLiteral("D:\\Poll\\CRS FTP Upload\\");
    // Each path with the age in days given to place.
    const QList<std::pair<QString, int>> files{
        {archiveFolder + QStringLiteral("Log 3_6_2005 4_05_09_PM.zip"), 1},
        {archiveFolder + QStringLiteral("Log 3_4_2005 9_00_00_AM.zip"), 3},
        {archiveFolder + QStringLiteral("Log 2_20_2005 4_05_09_PM.zip"), 15},
        {archiveFolder + QStringLiteral("Log notes.zip"), 30},
        {upload + QStringLiteral("Shop_CRSSetup 3_6_2005 4_05_09_PM.zip"), 1},
        {upload + QStringLiteral("Shop_CRSSetup 3_1_2005 4_05_09_PM.zip"), 6},
        {upload + QStringLiteral("Other_CRSSetup 3_1_2005 4_05_09_PM.zip"), 6},
    };
    for (const auto &[path, days] : files)
        place(prefix, path, days);
    // CustomName=Shop selects which upload-folder setup archives belong to this site.
    SettingsSite site(QStringLiteral("[Data]\nAliasType=0\n[FTP]\nCustomName=Shop\n[Retention]\n%1\n")
                          .arg(retention)
                          .toUtf8());
    const auto [status, text] = runCare(site, {QStringLiteral("--retention-plan")});
    QCOMPARE(status, 0);
    QStringList planned;
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("  remove ")))
            planned.append(line.mid(line.lastIndexOf(u'\\') + 1));
    }
    // Both lists are sorted, so the order of the plan lines does not matter.
    planned.sort();
    removed.sort();
    QCOMPARE(planned, removed);
    if (removed.isEmpty())
        QVERIFY2(text.contains(QLatin1String("keeps every archive")), qPrintable(text));
    // A plan removes nothing.
    for (const auto &[path, days] : files)
        QVERIFY(QFileInfo::exists(prefix.native(path)));
}

// Creates a QCoreApplication and runs each private slot as a test.
QTEST_GUILESS_MAIN(TestArchiveCare)
#include "tst_archivecare.moc"
