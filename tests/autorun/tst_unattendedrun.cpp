/*
 * Tests the unattended Auto Run in two ways: by calling runUnattended in this process with a
 * captured text stream, and by starting the built agent executable with no display, as a task
 * scheduler would. Each test builds a Site: a test prefix whose C: and D: drives map to host
 * folders, generated polling data, and an alias file and Settings File in a temporary folder. The
 * test then checks the printed summary, the exit status, the archives left in the archive folders,
 * the run record and the run lock beside the Settings File. Data rows switch most cases between
 * the two ways of running. Rows that need the agent are skipped when the core-only build defines
 * TESSARY_WITHOUT_GUI. Other cases cover console dialogs that answer themselves, argument errors
 * without a display, mailing to a local SMTP test server, metrics, retention and the failure
 * warning driven by a fake clock.
 */
#include "autorun/commandline.h"
#include "autorun/consoleuserinterface.h"
#include "autorun/runlock.h"
#include "autorun/runlog.h"
#include "autorun/unattendedrun.h"
#include "base/modalresult.h"
#include "base/settingsfile.h"
#include "datadirs/aliasconfig.h"
#include "platform/paths.h"
#include "support/fakeclock.h"
#include "support/enforcedpermissions.h"
#include "support/lockholder.h"
#include "support/smtptestserver.h"
#include "support/wineprefix.h"
#include "tools/polldatagenerator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <sys/file.h>
#include <sys/stat.h>

namespace {

// One data directory alias whose PATH is the folder that Site::generate("CRS") fills, so the two
// must name the same place.
const QString CrsAlias = QStringLiteral("[TESSARY_CRS_DATA]\nPATH=D:\\Poll\\CRS\nTYPE=STANDARD\n");
// The second data directory alias. In alias-file order it comes after CRS, so AliasType=1 in a
// Settings File selects it.
const QString TecAlias = QStringLiteral("[TESSARY_TEC_DATA]\nPATH=D:\\Poll\\TEC\nTYPE=STANDARD\n");

// Truncate matters because several tests rewrite the alias or Settings File with shorter text, and
// no tail of the old content may remain. The result is false when the file cannot be opened or the
// write reports -1.
bool writeText(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

// A demo site: drives C: and D:, generated polling data in D:\Poll\CRS (and TEC), the alias file
// and a Settings File in a folder of their own.
struct Site {
    // Every Windows-style path in these tests, whether in alias text, summaries or archive lists,
    // is turned into a host path through this prefix's native().
    TestWinePrefix prefix{QStringLiteral("cd")};
    // The alias file, the Settings File and everything the run writes beside the Settings File
    // live here, and all of it is removed when the Site goes out of scope.
    QTemporaryDir config;
    QString aliasFile;
    QString settingsFile;

    // Both files are written before any run. arguments() and options() then point a run at exactly
    // these two paths.
    Site(const QString &aliases, const QString &settings)
    {
        aliasFile = config.filePath(QStringLiteral("TessaryAliases.cfg"));
        settingsFile = config.filePath(QStringLiteral("Tessary_Archive_Agent.INI"));
        writeText(aliasFile, aliases);
        writeText(settingsFile, settings);
    }
    // The fixed seed, day count, row count and last day make the generated files identical on
    // every call. This is why twoRunsAtOnce can expect the same archive entries in every round.
    // The folder matches the PATH in the brand's alias.
    void generate(const QString &brand)
    {
        PollDataOptions options;
        options.folder = prefix.native(QStringLiteral("D:\\Poll\\") + brand);
        options.brand = brand;
        options.days = 3;
        options.rowsPerReport = 4;
        options.seed = 11;
        options.lastDay = QDate(2024, 3, 15);
        generatePollData(options);
    }
    // The Settings File path is always the last element. twoRunsAtOnce and oneRunPerSettingsFile
    // replace it with last() to aim the same arguments at another Settings File.
    QStringList arguments() const
    {
        return {QStringLiteral("--auto-run"), QStringLiteral("--aliases"), aliasFile,
                QStringLiteral("--settings"), settingsFile};
    }
    // A program name is prepended as the first element, so parseCommandLine sees the same list the
    // agent receives from its process arguments.
    CommandLine options() const
    {
        return parseCommandLine(QStringList{QStringLiteral("Tessary_Archive_Agent")} + arguments());
    }
    // Only bare file names matching "Log *.zip" are listed. Other categories' archives such as
    // "Setup ….zip", and partial files such as "….zip.Qw3rTy", are not counted.
    QStringList archives(const QString &brand) const
    {
        return QDir(prefix.native(QStringLiteral("D:\\Poll\\%1\\%1 Archive Folder").arg(brand)))
            .entryList(QStringList{QStringLiteral("Log *.zip")}, QDir::Files);
    }
};

// status keeps -1 when runAgent sees a process that did not exit normally. out holds standard
// output followed by standard error, not interleaved.
struct Outcome {
    int status = -1;
    QString out;
};

// The clock defaults to the system clock. warnsWhenRunsKeepFailing passes a FakeClock so it can
// move a run across days. The stream must be flushed before its text is read, because QTextStream
// buffers writes.
Outcome runInProcess(const Site &site, Clock &clock = SystemClock::instance())
{
    QString text;
    QTextStream out(&text);
    const int status = runUnattended(site.options(), out, clock);
    out.flush();
    return {status, text};
}

// The core-only build has no agent executable to start.
constexpr bool AgentBuilt =
#ifdef TESSARY_WITHOUT_GUI
    false;
#else
    true;
#endif

// The built agent, started as a task scheduler would: no display, no platform plug-in chosen.
QProcessEnvironment schedulerEnvironment()
{
    // Starting from the system environment keeps PATH and the rest, including variables set with
    // qputenv just before a run. Removing the display variables and the chosen platform plug-in
    // means the agent cannot open a window, so any attempt to do so shows up as the exit status 2
    // checked in withoutDisplay.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

// An empty argument list means the site's default --auto-run arguments. Callers pass a full list
// to run another mode or another Settings File. A crash gives status -1, so any check for 0 fails.
Outcome runAgent(const Site &site, const QStringList &arguments = {})
{
    QProcess process;
    process.setProcessEnvironment(schedulerEnvironment());
    process.start(QStringLiteral(TESSARY_BINARY_DIR "/Tessary_Archive_Agent"),
                  arguments.isEmpty() ? site.arguments() : arguments);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
}

// For every archive given as "archive=root": every entry equals, byte for byte, a file of its bare
// name (any letter case) in root or its subfolders; prints each archive's entry names.
const char *const OwnSourcesScript = R"(
import sys, os, zipfile
bad = 0
for pair in sys.argv[1:]:
    archive, root = pair.split('=', 1)
    files = {}
    for folder, dirs, names in os.walk(root):
        dirs[:] = [d for d in dirs if 'Archive Folder' not in d]
        for n in names:
            files.setdefault(n.upper(), []).append(os.path.join(folder, n))
    with zipfile.ZipFile(archive) as z:
        print(archive, ' '.join(sorted(z.namelist())), sep='\t')
        for name in z.namelist():
            data = z.read(name)
            candidates = files.get(name.rsplit('/', 1)[-1].upper(), [])
            if not any(open(c, 'rb').read() == data for c in candidates):
                print('NOT FROM ITS OWN DIRECTORY:', archive, name)
                bad += 1
sys.exit(1 if bad else 0)
)";

// AliasType=0 selects the first data directory alias (CRS here), Active=1 turns Auto Run on, and
// Log=1 chooses only the Log category. Tests append keys such as MetricsFile or [Retention] to
// this text.
const QString ActiveLog = QStringLiteral("[Data]\nAliasType=0\n[AutoRun]\nActive=1\nLog=1\n");

} // namespace

// Each private slot is a QTest test function. A slot ending in _data fills the rows of the slot
// with the same name, which then runs once per row.
class TestUnattendedRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void archivesChosenCategories_data();
    void archivesChosenCategories();
    void everyCategory_data();
    void everyCategory();
    void partialArchiveOfAKilledRunGoes();
    void noDirectorySelected_data();
    void noDirectorySelected();
    void noDataDirectory();
    void autoRunNotActive();
    void nothingChosen();
    void unreadableSettingsFile_data();
    void unreadableSettingsFile();
    void consoleNeverWaits_data();
    void consoleNeverWaits();
    void twoRunsAtOnce();
    void withoutDisplay_data();
    void withoutDisplay();
    void mailsChosenCategories_data();
    void mailsChosenCategories();
    void recordsEachRun();
    void writesItsMetricsFile();
    void removesOldArchivesAfterASuccess();
    void warnsWhenRunsKeepFailing();
    void oneRunPerSettingsFile_data();
    void oneRunPerSettingsFile();
    void dialogsOfEveryModeArePrinted_data();
    void dialogsOfEveryModeArePrinted();
};

// The agent column selects how the run happens: false calls runUnattended here, true starts the
// built executable.
void TestUnattendedRun::archivesChosenCategories_data()
{
    QTest::addColumn<bool>("agent");
    QTest::newRow("in process") << false;
    QTest::newRow("the agent program") << true;
}

// With only Log chosen on the CRS alias, the run must make exactly one archive, list it as the
// only summary line, and produce a zip that unzip can test without errors.
void TestUnattendedRun::archivesChosenCategories()
{
    QFETCH(bool, agent);
    if (agent && !AgentBuilt)
        QSKIP("the agent is not built without the GUI");
    // ActiveLog selects CRS with AliasType=0, so the archive lands in CRS's archive folder.
    Site site(CrsAlias, ActiveLog);
    site.generate(QStringLiteral("CRS"));

    const Outcome outcome = agent ? runAgent(site) : runInProcess(site);

    QVERIFY2(outcome.status == 0, qPrintable(outcome.out));
    const QStringList archives = site.archives(QStringLiteral("CRS"));
    // One Log archive, since only Log is chosen and the prefix starts with no archives.
    QCOMPARE(archives.size(), 1);
    // The summary prints paths as the run sees them inside the prefix, with a drive letter and
    // backslashes, so the expected path is built the same way.
    const QString path = QStringLiteral("D:\\Poll\\CRS\\CRS Archive Folder\\") + archives.first();
    // The heading keeps its trailing space before the newline, and the archive path must follow it
    // at once.
    QVERIFY2(outcome.out.startsWith(QStringLiteral("Auto Run has created these files: \n") + path + u'\n'),
             qPrintable(outcome.out));
    // The empty blocks of the summary leave no blank lines at its end.
    QVERIFY2(outcome.out.endsWith(path + u'\n'), qPrintable(outcome.out));
    QVERIFY(!outcome.out.contains(QLatin1String("ERROR")));
    // unzip -tq checks every entry's CRC; exit code 0 means the archive is whole. toNativePath
    // turns the summary's Windows path into a host path.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), toNativePath(path)});
    QVERIFY(unzip.waitForFinished(60000));
    QVERIFY2(unzip.exitCode() == 0, unzip.readAll().constData());
}

// An All Files run killed a moment ago while it wrote its archive left libzip's partial file; the
// next run, of Log Files only, removes it at its start. A download still being written into the
// same folder (its writer holds a lock on it) stays.
void TestUnattendedRun::partialArchiveOfAKilledRunGoes()
{
    Site site(CrsAlias, ActiveLog);
    site.generate(QStringLiteral("CRS"));
    const QString folder = QStringLiteral("D:\\Poll\\CRS\\CRS Archive Folder\\");
    // The names carry a suffix after .zip, so archives() does not count them and only the new Log
    // archive is counted at the end.
    const QString killed = folder + QStringLiteral("AllFiles 3_15_2024 2_00_00_AM.zip.Qw3rTy");
    const QString downloading = folder + QStringLiteral("AllFiles 3_14_2024 2_00_00_AM.zip.Ab12Cd");
    // Any non-empty content works; the test checks only whether each file still exists after the
    // run.
    QVERIFY(site.prefix.writeFile(killed, QByteArray(19000, 'z')));
    QVERIFY(site.prefix.writeFile(downloading, QByteArray(19000, 'd')));
    // The shared flock taken below is held until this QFile closes at the end of the function, so
    // the lock is in place through the run and its checks.
    QFile writer(site.prefix.native(downloading));
    QVERIFY(writer.open(QIODevice::ReadWrite));
    QCOMPARE(::flock(writer.handle(), LOCK_SH), 0);

    const Outcome outcome = runInProcess(site);

    QVERIFY2(outcome.status == 0, qPrintable(outcome.out));
    // The unlocked partial file is removed even though this run makes only a Log archive, not an
    // All Files one.
    QVERIFY(!QFileInfo::exists(site.prefix.native(killed)));
    QVERIFY(QFileInfo::exists(site.prefix.native(downloading)));
    QCOMPARE(site.archives(QStringLiteral("CRS")).size(), 1);
}

void TestUnattendedRun::everyCategory_data()
{
    QTest::addColumn<bool>("agent");
    QTest::newRow("in process") << false;
    QTest::newRow("the agent program") << true;
}

// The expected paths in the summary show how each category's archive lands in its own product
// folder.
void TestUnattendedRun::everyCategory()
{
    // Every [AutoRun] category on, on data laid out as the demo environment lays it out: every
    // archive is made and listed, in the order of the archive phase.
    QFETCH(bool, agent);
    if (agent && !AgentBuilt)
        QSKIP("the agent is not built without the GUI");
    // Product folders for the non-Polling categories sit under this C: path. The Inventory alias
    // and BrackwaterPath both point into it.
    const QString programs = QStringLiteral("C:\\Program Files\\KESTRUNE SYSTEMS");
    // AliasType=1 selects TEC, the second data directory alias. All Polling-data archives
    // therefore land in TEC's folder, and CRS's folder stays empty, as the last check confirms.
    Site site(CrsAlias + u'\n' + TecAlias + QStringLiteral("\n[Tessary Inventory]\nPATH=") + programs +
                  QStringLiteral("\\Inventory\n"),
              QStringLiteral("[Data]\nAliasType=1\nBrackwaterPath=") + programs +
                  QStringLiteral("\\Brackwater500\n[AutoRun]\nActive=1\nLog=1\nSetup=1\nReport=1\nAllPrgs=1\n"
                                 "AllFiles=1\nInventory=1\nCapture=1\nFerrow=1\nPLU=1\nBrackwater=1\n"));
    site.generate(QStringLiteral("CRS"));
    site.generate(QStringLiteral("TEC"));
    // Fills the product folders under programs, so the Inventory, Capture, Ferrow and Brackwater
    // categories have files to archive.
    generateSiblingProducts(site.prefix.native(programs));

    const Outcome outcome = agent ? runAgent(site) : runInProcess(site);

    QVERIFY2(outcome.status == 0, qPrintable(outcome.out));
    QStringList lines = outcome.out.split(u'\n');
    // The heading line keeps its trailing space.
    QCOMPARE(lines.takeFirst(), QStringLiteral("Auto Run has created these files: "));
    const QString tec = QStringLiteral("D:\\Poll\\TEC\\TEC Archive Folder\\");
    // Only the start of each line is compared, because archive names end in a date and time taken
    // when the run happens.
    const QStringList starts{tec + "Log ",
                             tec + "Setup ",
                             tec + "Report ",
                             tec + "AllProgram ",
                             tec + "AllFiles ",
                             programs + "\\Inventory\\Inventory Archive Folder\\InventoryFiles ",
                             programs + "\\SNAPWELL\\Archive Folder\\Snapwell ",
                             programs + "\\Ferrow2\\Archive Folder\\FerrowInterfaceV2 ",
                             tec + "PLU ",
                             programs + "\\Brackwater500\\Archive Folder\\Brackwater "};
    // lines.value(i) returns an empty string past the end, so a summary with too few lines fails
    // the startsWith check instead of reading out of range.
    for (int i = 0; i < starts.size(); ++i) {
        QVERIFY2(lines.value(i).startsWith(starts.at(i)), qPrintable(outcome.out));
        // Each listed path, turned into a host path, must exist.
        QVERIFY2(QFileInfo::exists(toNativePath(lines.value(i))), qPrintable(lines.value(i)));
    }
    QVERIFY2(!outcome.out.contains(QLatin1String("ERROR")), qPrintable(outcome.out));
    // No CRS Log archive, since AliasType=1 selected TEC.
    QVERIFY(site.archives(QStringLiteral("CRS")).isEmpty());
}

void TestUnattendedRun::noDirectorySelected_data()
{
    QTest::addColumn<bool>("agent");
    QTest::newRow("in process") << false;
    QTest::newRow("the agent program") << true;
}

// With AliasType=-1 and two data aliases, the run has no directory to use. It must fail, name the
// failed category in an error line, and archive nothing in either directory.
void TestUnattendedRun::noDirectorySelected()
{
    QFETCH(bool, agent);
    if (agent && !AgentBuilt)
        QSKIP("the agent is not built without the GUI");
    // Two register directories and none chosen.
    Site site(CrsAlias + u'\n' + TecAlias,
              QStringLiteral("[Data]\nAliasType=-1\n[AutoRun]\nActive=1\nLog=1\n"));
    site.generate(QStringLiteral("CRS"));
    site.generate(QStringLiteral("TEC"));

    const Outcome outcome = agent ? runAgent(site) : runInProcess(site);

    QVERIFY2(outcome.status != 0, qPrintable(outcome.out));
    QVERIFY2(outcome.out.contains(QLatin1String("\nERROR: Auto Archiving/Emailing Log Files\n")),
             qPrintable(outcome.out));
    // The Log flow reports this case only as its summary error line. In the PLU upload row of
    // dialogsOfEveryModeArePrinted, the same setting prints a dialog text instead.
    QVERIFY(!outcome.out.contains(QLatin1String("Please select")));
    QVERIFY(site.archives(QStringLiteral("CRS")).isEmpty());
    QVERIFY(site.archives(QStringLiteral("TEC")).isEmpty());
}

// The only alias is an Inventory one, so there is no Polling data directory. The run exits with
// exactly 1, and its first words name the alias file it read.
void TestUnattendedRun::noDataDirectory()
{
    Site site(QStringLiteral("[Tessary Inventory]\nPATH=D:\\Inventory\n"), ActiveLog);
    const Outcome outcome = runInProcess(site);
    QCOMPARE(outcome.status, 1);
    QVERIFY2(outcome.out.startsWith(QStringLiteral("No Tessary Polling data directory was found in the alias "
                                                   "configuration ") +
                                    site.aliasFile),
             qPrintable(outcome.out));
}

// Active=1 with no category key: the status is 0, and the whole output is this single line.
void TestUnattendedRun::nothingChosen()
{
    Site site(CrsAlias, QStringLiteral("[AutoRun]\nActive=1\n"));
    site.generate(QStringLiteral("CRS"));
    const Outcome outcome = runInProcess(site);
    QCOMPARE(outcome.status, 0);
    QCOMPARE(outcome.out,
             QStringLiteral("Auto Run is on, but no category is chosen in the Auto Run Options, so nothing was done.\n"));
}

// Active=0 wins over Log=1: the status is 0, the output says Auto Run is off, and nothing is
// archived.
void TestUnattendedRun::autoRunNotActive()
{
    Site site(CrsAlias, QStringLiteral("[AutoRun]\nActive=0\nLog=1\n"));
    site.generate(QStringLiteral("CRS"));
    const Outcome outcome = runInProcess(site);
    QCOMPARE(outcome.status, 0);
    QVERIFY2(outcome.out.contains(QLatin1String("Auto Run is not active")), qPrintable(outcome.out));
    QVERIFY(site.archives(QStringLiteral("CRS")).isEmpty());
}

// kind selects how the Settings File is spoiled in the test function. reason is a fragment the
// printed message must contain.
void TestUnattendedRun::unreadableSettingsFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("--settings names a folder") << "folder" << "is a folder, not a file.";
    QTest::newRow("larger than any Settings File") << "oversized" << "is too large";
    QTest::newRow("no read permission") << "unreadable" << "could not be read: Permission denied.";
    QTest::newRow("a FIFO") << "fifo" << "is not a regular file.";
    QTest::newRow("random bytes") << "random" << "is not a readable settings file";
    QTest::newRow("UTF-16 without byte order mark") << "utf16" << "is not a readable settings file";
    QTest::newRow("mistyped --settings path") << "missing" << "does not exist. Nothing was done";
}

// The run's options are unknown: it archives nothing, says why, fails, and leaves no run lock or
// record that would make it look like a run that happened.
void TestUnattendedRun::unreadableSettingsFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    Site site(CrsAlias, ActiveLog);
    site.generate(QStringLiteral("CRS"));
    // Replaces the file with a directory of the same name.
    if (kind == u"folder") {
        QFile::remove(site.settingsFile);
        QVERIFY(QDir().mkdir(site.settingsFile));
    } else if (kind == u"oversized") {
        // Valid settings followed by 5 MiB of semicolons, so the start of the content is readable
        // and only the file's size should reject it.
        QVERIFY(writeText(site.settingsFile, ActiveLog + QString(5 * 1024 * 1024, u';')));
    } else if (kind == u"unreadable") {
        // Only the owner's write bit remains, so reading fails. The row is skipped below wherever
        // EnforcedPermissions reports that permissions are not enforced.
        QVERIFY(QFile::setPermissions(site.settingsFile, QFileDevice::WriteOwner));
    } else if (kind == u"fifo") {
        QFile::remove(site.settingsFile);
        // Opening a FIFO for reading blocks until a writer appears, and none ever does here. The
        // run must therefore refuse the file without waiting on it, and the agent loop below
        // bounds that wait.
        QCOMPARE(::mkfifo(QFile::encodeName(site.settingsFile).constData(), 0600), 0);
    } else if (kind == u"random") {
        // 4096 bytes from a fixed linear congruential sequence. Each byte is the top eight bits of
        // the next state, and the constant seed gives the same bytes every run.
        QByteArray bytes(4096, '\0');
        quint32 x = 12345;
        for (char &c : bytes)
            c = char((x = x * 1103515245u + 12345u) >> 24);
        QFile file(site.settingsFile);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
    } else if (kind == u"utf16") {
        QFile file(site.settingsFile);
        const QString text = ActiveLog;
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Raw UTF-16 code units in host byte order with no byte order mark. Since ActiveLog is
        // plain ASCII, every other byte is zero.
        file.write(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    } else {
        // The "missing" row: the file is removed and settingsFile points at a name that was never
        // created, as a mistyped path would.
        QFile::remove(site.settingsFile);
        site.settingsFile = site.config.filePath(QStringLiteral("typo.INI"));
    }
    EnforcedPermissions enforced;
    if (kind == u"unreadable" && !enforced.enforced())
        QSKIP("file permissions cannot be enforced here");

    const Outcome outcome = runInProcess(site);
    // Every kind ends with status 1.
    QCOMPARE(outcome.status, 1);
    // A missing file has its own message, which does not start with "cannot be read".
    if (kind == u"missing")
        QVERIFY2(outcome.out.startsWith(QStringLiteral("The Settings File ") + site.settingsFile), qPrintable(outcome.out));
    else
        QVERIFY2(outcome.out.startsWith(QStringLiteral("The Settings File cannot be read: '") + site.settingsFile),
                 qPrintable(outcome.out));
    QVERIFY2(outcome.out.contains(reason), qPrintable(outcome.out));
    // The leading space requires this sentence to follow the reason within the same message.
    QVERIFY2(outcome.out.contains(QLatin1String(" Nothing was done")), qPrintable(outcome.out));
    QVERIFY(site.archives(QStringLiteral("CRS")).isEmpty());
    // QDir::System also lists special files such as FIFOs. Any name containing "-autorun." would
    // be a lock or record left by the run, and none may exist.
    const QStringList left = QDir(site.config.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &name : left)
        QVERIFY2(!name.contains(QLatin1String("-autorun.")), qPrintable(left.join(u' ')));

    // The agent runs with the permissions this test gave up above.
    if (!AgentBuilt || kind == u"unreadable")
        return;
    // The agent neither waits on a FIFO nor records anything, with --auto-run or --status.
    for (const QString &mode : {QStringLiteral("--auto-run"), QStringLiteral("--status")}) {
        // The 20-second wait bounds how long either mode may spend on the FIFO or any other bad
        // file.
        QProcess process;
        process.setProcessEnvironment(schedulerEnvironment());
        process.start(QStringLiteral(TESSARY_BINARY_DIR "/Tessary_Archive_Agent"),
                      {mode, QStringLiteral("--aliases"), site.aliasFile, QStringLiteral("--settings"), site.settingsFile});
        QVERIFY2(process.waitForFinished(20000), qPrintable(mode + QStringLiteral(" did not end")));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // Both --auto-run and --status exit with 1, just as the in-process run does.
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(QString::fromUtf8(process.readAllStandardOutput()).contains(reason), qPrintable(mode));
    }
    // The record file is named after the Settings File's complete base name plus "-autorun.log",
    // for example "typo-autorun.log" in the missing row. It must not exist after either agent
    // mode.
    QVERIFY(!QFileInfo::exists(site.config.filePath(QFileInfo(site.settingsFile).completeBaseName() +
                                                    QStringLiteral("-autorun.log"))));
}

// buttons is used only by the "box" rows. answer is the value the call must return, and printed is
// the exact text it writes. A single-button dialog prints "Message:". A choice prints "Question:"
// followed by the answer picked for nobody: No for Yes/No and overwrite questions, Cancel for
// OK/Cancel.
void TestUnattendedRun::consoleNeverWaits_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("printed");
    QTest::newRow("message") << "message" << 0 << int(ModalResult::Ok)
                             << "Message: ERROR: connection refused\n    second line\n";
    QTest::newRow("yes/no question") << "yesno" << 0 << int(ModalResult::No)
                                     << "Question: ERROR: connection refused\n    second line\n"
                                        "    (answered No: unattended run, nobody is at the screen)\n";
    QTest::newRow("overwrite question") << "all" << 0 << int(ModalResult::No)
                                        << "Question: ERROR: connection refused\n    second line\n"
                                           "    (answered No: unattended run, nobody is at the screen)\n";
    QTest::newRow("box, OK") << "box" << int(UserInterface::MbOk) << int(ModalResult::Ok)
                             << "Message: ERROR: connection refused\n    second line\n";
    QTest::newRow("box, Yes/No") << "box" << int(UserInterface::MbYesNo) << int(ModalResult::No)
                                 << "Question: ERROR: connection refused\n    second line\n"
                                    "    (answered No: unattended run, nobody is at the screen)\n";
    QTest::newRow("box, OK/Cancel") << "box" << int(UserInterface::MbOkCancel) << int(ModalResult::Cancel)
                                    << "Question: ERROR: connection refused\n    second line\n"
                                       "    (answered Cancel: unattended run, nobody is at the screen)\n";
}

// Drives each dialog entry point of ConsoleUserInterface and compares both its return value and
// its exact printed text.
void TestUnattendedRun::consoleNeverWaits()
{
    QFETCH(QString, kind);
    QFETCH(int, buttons);
    QFETCH(int, answer);
    QFETCH(QString, printed);
    QString text;
    QTextStream out(&text);
    ConsoleUserInterface ui(out);
    // The CRLF inside the message shows in the expected text as a second line indented by four
    // spaces, so the line break is split and re-indented rather than printed raw.
    const QString message = QStringLiteral("ERROR: connection refused\r\nsecond line");
    int result = -1;
    if (kind == u"message") {
        ui.displayMessage(message);
        // displayMessage returns nothing, so Ok is set here to let every row share the same
        // comparison.
        result = ModalResult::Ok;
    } else if (kind == u"yesno") {
        result = ui.askYesNo(message);
    } else if (kind == u"all") {
        result = ui.askQuestionAll(message);
    } else {
        result = ui.platformMessageBox(message, QStringLiteral("Tessary Archive Agent"), buttons,
                                       UserInterface::MbIconWarning);
    }
    // Flushed so text holds everything written before it is compared.
    out.flush();
    QCOMPARE(result, answer);
    QCOMPARE(text, printed);

    // Nobody picks a file; labels keep what flows put there (they add dots to them).
    QCOMPARE(ui.pickOpenFile(QStringLiteral("Restore"), {}, {}, {}), QString());
    // setLabelText stores exactly what it is given, and labelText returns it unchanged.
    ui.setLabelText(UiLabel::ProcessingArchive, QStringLiteral("Processing."));
    QCOMPARE(ui.labelText(UiLabel::ProcessingArchive), QStringLiteral("Processing."));
}

void TestUnattendedRun::twoRunsAtOnce()
{
    // A dealer schedules one run per Data Directory, both at the same minute: the two agents share
    // the Staging Folder, so each archive must still hold only its own directory's files, byte for
    // byte, and both runs succeed.
    if (!AgentBuilt)
        QSKIP("the agent is not built without the GUI");
    // Log and AllFiles give each run exactly two archives, which the made.size() check relies on.
    const QString categories = QStringLiteral("[AutoRun]\nActive=1\nLog=1\nAllFiles=1\n");
    Site site(CrsAlias + u'\n' + TecAlias, QStringLiteral("[Data]\nAliasType=0\n") + categories);
    site.generate(QStringLiteral("CRS"));
    site.generate(QStringLiteral("TEC"));
    const QString tecSettings = site.config.filePath(QStringLiteral("tec.INI"));
    // Each run gets its own Settings File, and TEC's selects the second alias. The
    // one-run-per-Settings-File lock therefore never refuses either run, and both really overlap.
    QVERIFY(writeText(tecSettings, QStringLiteral("[Data]\nAliasType=1\n") + categories));
    const QStringList brands{QStringLiteral("CRS"), QStringLiteral("TEC")};
    // Host paths of a brand's data directory and of its archive folder, which is skipped when the
    // script collects source files.
    auto root = [&](const QString &brand) -> QString {
        return site.prefix.native(QStringLiteral("D:\\Poll\\") + brand);
    };
    auto folder = [&](const QString &brand) -> QString {
        return root(brand) + QStringLiteral("/%1 Archive Folder").arg(brand);
    };
    // The directories differ in the files both archives take.
    QFile crsHistory(root(QStringLiteral("CRS")) + QStringLiteral("/History.DB"));
    QFile tecHistory(root(QStringLiteral("TEC")) + QStringLiteral("/History.DB"));
    QVERIFY(crsHistory.open(QIODevice::Append) && tecHistory.open(QIODevice::Append));
    crsHistory.write("CRS only");
    tecHistory.write("TEC only, longer");
    crsHistory.close();
    tecHistory.close();

    const QProcessEnvironment env = schedulerEnvironment();
    const QStringList crsArgs = site.arguments();
    QStringList tecArgs = crsArgs;
    // Same arguments, with the Settings File swapped for TEC's.
    tecArgs.last() = tecSettings;

    // The key is "<archive folder name>/<first word of the file name>", such as "CRS Archive
    // Folder/Log", so the four archives map to four keys that stay the same across rounds even
    // though the names carry times.
    QHash<QString, QString> firstEntries; // per brand and category, from the first round
    // Six rounds repeat the race, since a clash in the shared Staging Folder may not happen every
    // time.
    for (int round = 0; round < 6; ++round) {
        QProcess crs;
        QProcess tec;
        // Both agents are started back to back before either is waited on, so their runs overlap.
        for (QProcess *p : {&crs, &tec})
            p->setProcessEnvironment(env);
        crs.start(QStringLiteral(TESSARY_BINARY_DIR "/Tessary_Archive_Agent"), crsArgs);
        tec.start(QStringLiteral(TESSARY_BINARY_DIR "/Tessary_Archive_Agent"), tecArgs);
        QStringList pairs;
        for (int i = 0; i < 2; ++i) {
            QProcess &p = i == 0 ? crs : tec;
            const QString brand = brands.at(i);
            QVERIFY(p.waitForFinished(120000));
            const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
            QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
                     qPrintable(brand + u'\n' + out));
            QVERIFY2(!out.contains(QLatin1String("ERROR")), qPrintable(out));
            const QStringList made = QDir(folder(brand)).entryList(QDir::Files);
            // Exactly two archives per folder, because the previous round's archives are removed
            // at the end of each round.
            QCOMPARE(made.size(), 2);
            for (const QString &name : made) {
                // Each archive found on disk must appear in that run's summary with its Windows
                // path.
                QVERIFY2(out.contains(QStringLiteral("D:\\Poll\\%1\\%1 Archive Folder\\").arg(brand) + name),
                         qPrintable(out));
                // Each pair is in the "archive=root" form that OwnSourcesScript splits at its
                // first '='.
                pairs << folder(brand) + u'/' + name + u'=' + root(brand);
            }
        }
        QProcess check;
        check.start(QStringLiteral("/usr/bin/python3"),
                    QStringList{QStringLiteral("-c"), QString::fromUtf8(OwnSourcesScript)} + pairs);
        QVERIFY(check.waitForFinished(60000));
        const QString report =
            QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError());
        // Exit code 0 means no entry failed to match a file from its own directory. After this
        // check, every report line is an "archive<TAB>entries" listing.
        QVERIFY2(check.exitCode() == 0, qPrintable(report));
        // Every round's archives hold the same entries as the first round's.
        for (const QString &lineText : report.split(u'\n', Qt::SkipEmptyParts)) {
            const QString archive = lineText.section(u'\t', 0, 0);
            // For example, ".../CRS/CRS Archive Folder/Log 3_15_2024 ….zip" gives the key "CRS
            // Archive Folder/Log".
            const QString key = QFileInfo(QFileInfo(archive).path()).fileName() + u'/' +
                                QFileInfo(archive).fileName().section(u' ', 0, 0);
            const QString entries = lineText.section(u'\t', 1);
            // The first round sets the expected entry list for each key. Later rounds must match
            // it exactly, so an entry lost or gained because of the other run fails the test.
            if (round == 0)
                firstEntries.insert(key, entries);
            QCOMPARE(entries, firstEntries.value(key));
        }
        // Two brands times two categories gives four keys.
        QCOMPARE(firstEntries.size(), 4);
        // Clears both archive folders so the next round again finds exactly two files in each.
        for (const QString &brand : brands) {
            QDir archives(folder(brand));
            for (const QString &name : archives.entryList(QDir::Files))
                QVERIFY(archives.remove(name));
        }
        // Nothing of either run is left in the Staging Folder.
        QVERIFY(QDir(site.prefix.native(QStringLiteral("C:\\tmpArchive"))).isEmpty(QDir::Files));
    }
}

// An empty list and a lone --settings both ask for the window. An unknown option and an option
// missing its value are argument errors. Every row expects exit status 2 with the given line on
// standard error.
void TestUnattendedRun::withoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("line");
    QTest::newRow("the window") << QStringList{} << "the window needs a display and none was found";
    QTest::newRow("the window with its files") << QStringList{"--settings", "x.INI"}
                                               << "the window needs a display and none was found";
    QTest::newRow("an unknown option") << QStringList{"--bogus"} << "Unknown option: --bogus";
    QTest::newRow("an option without its value") << QStringList{"--aliases"} << "The option --aliases needs a file name.";
}

// Started without a display, the agent ends with one line and exit status 2, never Qt's abort.
void TestUnattendedRun::withoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, line);
    if (!AgentBuilt)
        QSKIP("the core-only build has no agent");
    // The process runs in an empty temporary folder, checked empty at the end. Even the relative
    // "x.INI" must not be created, and nothing else may be written there.
    QTemporaryDir folder;
    QProcess process;
    process.setWorkingDirectory(folder.path());
    process.setProcessEnvironment(schedulerEnvironment());
    process.start(QStringLiteral(TESSARY_BINARY_DIR "/Tessary_Archive_Agent"), arguments);
    QVERIFY(process.waitForFinished(20000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    // The line is either at the very start of standard error or follows an "Agent: " prefix.
    QVERIFY2(err.startsWith(line) || err.contains(QStringLiteral("Agent: ") + line), qPrintable(err));
    // "Reinstalling" comes from Qt's own fatal message when no platform plug-in can be loaded. Its
    // absence shows that the agent's line took the place of Qt's abort.
    QVERIFY2(!err.contains(QLatin1String("Reinstalling")), qPrintable(err));
    QVERIFY(QDir(folder.path()).isEmpty());
}

// Each way of running is paired with a server that is up and one that has been stopped.
void TestUnattendedRun::mailsChosenCategories_data()
{
    QTest::addColumn<bool>("agent");
    QTest::addColumn<bool>("serverUp");
    QTest::newRow("in process") << false << true;
    QTest::newRow("the agent program") << true << true;
    QTest::newRow("in process, server down") << false << false;
    QTest::newRow("the agent program, server down") << true << false;
}

void TestUnattendedRun::mailsChosenCategories()
{
    // [AutoEmail] Log and Setup: both archives go to the SMTP server and are listed as e-mailed;
    // with the server down nothing is listed as e-mailed, each failure is a line, the exit is not 0.
    QFETCH(bool, agent);
    QFETCH(bool, serverUp);
    if (agent && !AgentBuilt)
        QSKIP("the agent is not built without the GUI");
    // The server is started even for the down rows so that peer.port() yields a port for the
    // Settings File, and then it is stopped before the run.
    SmtpTestServer peer;
    QVERIFY2(peer.isRunning(), qPrintable(peer.error()));
    if (!serverUp)
        peer.stop();
    // No [AutoRun] category is chosen, so only the [AutoEmail] Log and Setup steps run. Mail goes
    // to the test server's local port.
    Site site(CrsAlias, QStringLiteral("[Data]\nAliasType=0\n[AutoRun]\nActive=1\n[AutoEmail]\nLog=1\nSetup=1\n"
                                       "[EMail]\nType=0\nSMTP=127.0.0.1\nPort=%1\nFrom=store@shop.example\n"
                                       "TO=support@kestrune.example\nSubject=Nightly\nEmailOptsOK=1\n")
                            .arg(peer.port()));
    site.generate(QStringLiteral("CRS"));
    // Points the secrets file into the Site's temporary folder. It is set before the run so that
    // both this process and the agent see it, since schedulerEnvironment copies the current
    // environment.
    qputenv("TESSARY_SECRETS_FILE", QFile::encodeName(site.config.filePath(QStringLiteral("secrets"))));

    const Outcome outcome = agent ? runAgent(site) : runInProcess(site);
    // Unset right after the run so later tests do not see it.
    qunsetenv("TESSARY_SECRETS_FILE");

    // Mailed archives are not kept.
    QVERIFY(site.archives(QStringLiteral("CRS")).isEmpty());
    if (serverUp) {
        QVERIFY2(outcome.status == 0, qPrintable(outcome.out));
        // Waits until the server has both messages before reading them.
        QVERIFY(peer.waitForMessages(2));
        QStringList subjects;
        for (const SmtpTestServer::Message &m : peer.messages())
            subjects << m.info[QStringLiteral("headers")][QStringLiteral("Subject")].toString();
        QCOMPARE(subjects.size(), 2);
        // The messages arrive in category order: Log first, then Setup.
        QVERIFY2(subjects.at(0).startsWith(QStringLiteral("Nightly Log ")), qPrintable(subjects.at(0)));
        QVERIFY2(subjects.at(1).startsWith(QStringLiteral("Nightly Setup ")), qPrintable(subjects.at(1)));
        // mid(8) drops the eight characters of "Nightly ", so "Nightly Log 3_15…" becomes "Log
        // 3_15…", the name the summary lists under the e-mailed heading.
        const QString emailed = QStringLiteral("Auto Run has Emailed these files: \n") + subjects.at(0).mid(8) +
                                u'\n' + subjects.at(1).mid(8) + u'\n';
        QVERIFY2(outcome.out.contains(emailed), qPrintable(outcome.out));
        QVERIFY(!outcome.out.contains(QLatin1String("ERROR")));
    } else {
        QVERIFY2(outcome.status != 0, qPrintable(outcome.out));
        QVERIFY(!outcome.out.contains(QLatin1String("Auto Run has Emailed these files")));
        // Each failed send gets its own error line, naming its category.
        QVERIFY2(outcome.out.contains(QLatin1String("\nERROR: Auto Emailing Log Files: ")), qPrintable(outcome.out));
        QVERIFY2(outcome.out.contains(QLatin1String("\nERROR: Auto Emailing Setup Files: ")), qPrintable(outcome.out));
        // The error dialog of the send is a printed line: nobody waits for it.
        QVERIFY2(outcome.out.contains(QLatin1String("Message: ERROR: ")), qPrintable(outcome.out));
    }
}

// The first run succeeds, the alias file is then broken, and the second run fails with status 1.
// Both must appear in the run record.
void TestUnattendedRun::recordsEachRun()
{
    // Every run leaves its record beside the Settings File, whatever its outcome; --status of the
    // agent lists them newest first.
    Site site(CrsAlias, ActiveLog);
    site.generate(QStringLiteral("CRS"));
    const Outcome good = runInProcess(site);
    QVERIFY2(good.status == 0, qPrintable(good.out));
    QVERIFY(writeText(site.aliasFile, QStringLiteral("[Tessary Inventory]\nPATH=D:\\Inventory\n")));
    const Outcome bad = runInProcess(site);
    QCOMPARE(bad.status, 1);

    // The record's location is derived from the Settings File path alone, and the next check
    // confirms it is in the same folder.
    const AutoRun::RunLog log(site.settingsFile);
    QCOMPARE(QFileInfo(log.path()).dir(), QFileInfo(site.settingsFile).dir());
    // Records are parsed oldest first, so index 0 is the good run.
    const QList<AutoRun::RunEntry> runs = AutoRun::RunLog::runs(log.read().value());
    QCOMPARE(runs.size(), 2);
    QVERIFY(runs.at(0).succeeded());
    // The stored summary equals the printed output exactly.
    QCOMPARE(runs.at(0).summary, good.out);
    QVERIFY(runs.at(0).summary.startsWith(QLatin1String("Auto Run has created these files: \n")));
    // Start comes before end within the first run, and the first run ends before the second
    // starts. end is dereferenced, so a finished run must have one.
    QVERIFY(runs.at(0).start <= *runs.at(0).end && *runs.at(0).end <= runs.at(1).start);
    QCOMPARE(runs.at(1).exitStatus, 1);
    QVERIFY2(runs.at(1).firstErrorLine().startsWith(QLatin1String("No Tessary Polling data directory")),
             qPrintable(runs.at(1).firstErrorLine()));

    if (!AgentBuilt)
        return;
    // --status must succeed even though the last recorded run failed.
    const Outcome status = runAgent(site, {QStringLiteral("--status"), QStringLiteral("--settings"), site.settingsFile});
    QVERIFY2(status.status == 0, qPrintable(status.out));
    const QStringList lines = status.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), QStringLiteral("Settings File: ") + site.settingsFile);
    QVERIFY2(lines.at(2).contains(QLatin1String("FAILED (exit status 1)  No Tessary Polling data directory")),
             qPrintable(status.out));
    QVERIFY2(lines.at(3).endsWith(QLatin1String("  succeeded")), qPrintable(status.out));
}

void TestUnattendedRun::writesItsMetricsFile()
{
    // With [AutoRun] MetricsFile each run leaves its metrics for the textfile collector; a file it
    // cannot write makes the run fail, so a monitor never reads a stale "all well".
    Site site(CrsAlias, ActiveLog + QStringLiteral("MetricsFile=textfile/agent.prom\n"));
    site.generate(QStringLiteral("CRS"));
    // The run writes into the folder but does not create it. The second half relies on this, using
    // a folder that does not exist.
    QVERIFY(QDir(site.config.path()).mkdir(QStringLiteral("textfile")));
    const Outcome good = runInProcess(site);
    QVERIFY2(good.status == 0, qPrintable(good.out));
    QFile metrics(site.config.filePath(QStringLiteral("textfile/agent.prom")));
    QVERIFY(metrics.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(metrics.readAll());
    metrics.close();
    // Finds a line such as "tessary_autorun_last_run_exit_status{…} 0" and returns the text after
    // the label block, here "0". A missing metric gives an empty string.
    const auto value = [&text](const QString &name) {
        const QRegularExpression line(QStringLiteral("^tessary_autorun_%1\\{[^}]*\\} (\\S+)$").arg(name),
                                      QRegularExpression::MultilineOption);
        return line.match(text).captured(1);
    };
    QCOMPARE(value(QStringLiteral("last_run_exit_status")), QStringLiteral("0"));
    QCOMPARE(value(QStringLiteral("last_run_archives_made")), QStringLiteral("1"));
    // Nothing was mailed, so no bytes were sent.
    QCOMPARE(value(QStringLiteral("last_run_sent_bytes")), QStringLiteral("0"));
    QVERIFY(value(QStringLiteral("last_success_timestamp_seconds")).toDouble() > 0);

    // The folder "missing" is never created, so writing fails and the run exits with status 1 even
    // though its archiving worked.
    QVERIFY(writeText(site.settingsFile, ActiveLog + QStringLiteral("MetricsFile=missing/agent.prom\n")));
    const Outcome unwritable = runInProcess(site);
    QCOMPARE(unwritable.status, 1);
    QVERIFY2(unwritable.out.contains(QLatin1String("ERROR: The metrics file could not be written: ")),
             qPrintable(unwritable.out));
}

void TestUnattendedRun::removesOldArchivesAfterASuccess()
{
    // [Retention] LogCount=2: the run keeps its new archive and the newest old one; what it removed
    // is in the summary and so in the run record. Another category's archive stays.
    Site site(CrsAlias, ActiveLog + QStringLiteral("[Retention]\nLogCount=2\n"));
    site.generate(QStringLiteral("CRS"));
    const QString folder = QStringLiteral("D:\\Poll\\CRS\\CRS Archive Folder\\");
    // Two old Log archives and one Setup archive, all with names in the archive naming pattern.
    const QStringList old{QStringLiteral("Log 3_1_2005 4_05_09_PM.zip"), QStringLiteral("Log 3_2_2005 4_05_09_PM.zip"),
                          QStringLiteral("Setup 3_1_2005 4_05_09_PM.zip")};
    // Modification times become now minus 10, 9 and 8 days. This makes old.at(0) the oldest Log
    // archive, whatever its name says. setFileTime needs the file open.
    for (int i = 0; i < old.size(); ++i) {
        QVERIFY(site.prefix.writeFile(folder + old.at(i), "old"));
        QFile file(site.prefix.native(folder + old.at(i)));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-10 + i), QFileDevice::FileModificationTime));
    }
    const Outcome run = runInProcess(site);
    QVERIFY2(run.status == 0, qPrintable(run.out));
    const QStringList logs = site.archives(QStringLiteral("CRS"));
    // The new archive plus old.at(1): with LogCount=2, the oldest Log archive, old.at(0), is the
    // one removed.
    QCOMPARE(logs.size(), 2);
    QVERIFY(logs.contains(old.at(1)));
    // The Setup archive stays, because the Log count does not apply to it.
    QVERIFY(QFileInfo::exists(site.prefix.native(folder + old.at(2))));
    const QString removed = QStringLiteral("Auto Run has removed these old archives: \n") + folder + old.at(0) + u'\n';
    QVERIFY2(run.out.contains(removed), qPrintable(run.out));
    const QList<AutoRun::RunEntry> runs = AutoRun::RunLog::runs(AutoRun::RunLog(site.settingsFile).read().value());
    // The same removal block is kept in the newest run record.
    QVERIFY(runs.last().summary.contains(removed));
}

void TestUnattendedRun::warnsWhenRunsKeepFailing()
{
    // The scheduled run worked, then broke: once three days passed without a success every run says
    // so, and a success ends the warning.
    Site site(CrsAlias, ActiveLog);
    site.generate(QStringLiteral("CRS"));
    FakeClock clock;
    // The first run succeeds at 23:30 on day 1 of the fake clock, which sets the last success.
    clock.time = QDateTime(QDate(2026, 12, 1), QTime(23, 30));
    const Outcome first = runInProcess(site, clock);
    QVERIFY2(first.status == 0, qPrintable(first.out));
    QVERIFY(!first.out.contains(QLatin1String("WARNING")));

    const QString brokenAliases = QStringLiteral("[TESSARY_CRS_DATA]\nPATH=D:\\Gone\n");
    QVERIFY(writeText(site.aliasFile, brokenAliases));
    // Failures on days 2 to 5 at the same hour. Day 4 is the first at three days after the
    // success, so days 4 and 5 warn and days 2 and 3 do not.
    for (int day = 2; day <= 5; ++day) {
        clock.time = QDateTime(QDate(2026, 12, day), QTime(23, 30));
        const Outcome failed = runInProcess(site, clock);
        QVERIFY2(failed.status != 0, qPrintable(failed.out));
        const bool warned = failed.out.contains(QLatin1String("\nWARNING: No unattended Auto Run has succeeded for 3 "
                                                              "days or more"));
        QVERIFY2(warned == (day >= 4), qPrintable(QString::number(day) + u'\n' + failed.out));
    }
    QVERIFY(writeText(site.aliasFile, CrsAlias));
    // One day after the last failure, with the alias restored, the run succeeds and prints no
    // warning.
    clock.time = clock.time.addDays(1);
    const Outcome again = runInProcess(site, clock);
    QVERIFY2(again.status == 0, qPrintable(again.out));
    QVERIFY2(!again.out.contains(QLatin1String("WARNING")), qPrintable(again.out));
}

void TestUnattendedRun::oneRunPerSettingsFile_data()
{
    QTest::addColumn<bool>("agent");
    QTest::newRow("in process") << false;
    QTest::newRow("the agent program") << true;
}

// The run lock of one Settings File must refuse a second run at once without waiting, leave no
// record or archive, and allow the next run once it is released.
void TestUnattendedRun::oneRunPerSettingsFile()
{
    // Another process runs a cycle on the same Settings File: this run stops at once, does
    // nothing and says why; once that process is gone (killed, say), the next run goes ahead.
    QFETCH(bool, agent);
    if (agent && !AgentBuilt)
        QSKIP("the agent is not built without the GUI");
    Site site(CrsAlias, ActiveLog);
    site.generate(QStringLiteral("CRS"));
    // other holds the lock file that RunLock::pathFor derives from this Settings File.
    ForeignLockHolder other;
    QVERIFY(other.hold(RunLock::pathFor(site.settingsFile)));
    // A run on another Settings File is not refused.
    const QString otherSettings = site.config.filePath(QStringLiteral("other.INI"));
    // Active=0 makes the run on the other Settings File end with status 0 without archiving, so
    // the only thing tested is that it is not refused.
    QVERIFY(writeText(otherSettings, QStringLiteral("[AutoRun]\nActive=0\n")));
    QStringList otherArguments = site.arguments();
    otherArguments.last() = otherSettings;
    const Outcome otherRun = runAgent(site, otherArguments);
    if (AgentBuilt)
        QVERIFY2(otherRun.status == 0, qPrintable(otherRun.out));

    // The refusal must come well within 60 seconds, which shows the run does not wait for the
    // lock.
    QElapsedTimer took;
    took.start();
    const Outcome refused = agent ? runAgent(site) : runInProcess(site);
    QCOMPARE(refused.status, RunRefusedStatus);
    QVERIFY2(took.elapsed() < 60000, "the refusal waited");
    // The message shows the Settings File path with the platform's native separators.
    QVERIFY2(refused.out.startsWith(QStringLiteral("Another unattended run on the Settings File %1 is still running, "
                                                   "so this one did not start. Nothing was done.")
                                        .arg(QDir::toNativeSeparators(site.settingsFile))),
             qPrintable(refused.out));
    QVERIFY(site.archives(QStringLiteral("CRS")).isEmpty());
    // A refused run leaves no run record, unlike failed runs, which are recorded.
    QVERIFY(!AutoRun::RunLog(site.settingsFile).exists());

    // Once released, the lock no longer blocks, and the next run makes its Log archive.
    other.release();
    const Outcome next = agent ? runAgent(site) : runInProcess(site);
    QVERIFY2(next.status == 0, qPrintable(next.out));
    QCOMPARE(site.archives(QStringLiteral("CRS")).size(), 1);
}

// In each row, a flow shows a dialog even in Auto Run Mode. logToo also chooses Log, so another
// step still runs alongside the failing one.
void TestUnattendedRun::dialogsOfEveryModeArePrinted_data()
{
    QTest::addColumn<QString>("aliases");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("printed"); // the dialog's text, as the run prints it
    QTest::addColumn<QString>("line");    // the start of its error line in the summary
    const QString logToo = QStringLiteral("[AutoRun]\nActive=1\nLog=1\n");
    // Custom=0 with [AutoDown] Log asks for a download from the default site, which the flow
    // refuses with a dialog.
    QTest::newRow("download from the default site")
        << CrsAlias << "[Data]\nAliasType=0\n[FTP]\nCustom=0\n[AutoDown]\nLog=1\n" + logToo
        << "Message: Cannot Download from Default Site!"
        << "ERROR: Auto FTP Downloading Log Files: Cannot Download from Default Site!";
    // An Inventory alias with an empty PATH, with the Inventory category chosen.
    QTest::newRow("Inventory alias with a blank path")
        << CrsAlias + "\n[Tessary Inventory]\nPATH=\n" << "[Data]\nAliasType=0\n" + logToo + "Inventory=1\n"
        << "Message: You currently have a blank Path in Your BDE. This will not work!"
        << "ERROR: Auto Archiving/Emailing Inventory Files";
    // No data directory is selected and a custom upload site is set. The PLU upload flow then
    // shows the "Please select" dialog that the Log flow in noDirectorySelected does not print.
    QTest::newRow("PLU upload, no directory selected")
        << CrsAlias + u'\n' + TecAlias
        << "[Data]\nAliasType=-1\n[FTP]\nCustom=1\nURL=127.0.0.1:1\nPath=\\in\\\n[AutoUp]\nPLU=1\n" + logToo
        << "Message: Please select a data directory." << "ERROR: Auto Archiving/Emailing Log Files";
}

// Each row's dialog text must appear as a whole line, and its error line must be in the summary.
void TestUnattendedRun::dialogsOfEveryModeArePrinted()
{
    // A flow that shows its dialog even in Auto Run Mode: the unattended run prints it, nobody
    // waits, the other chosen steps still run, and the summary lists the failure.
    QFETCH(QString, aliases);
    QFETCH(QString, settings);
    QFETCH(QString, printed);
    QFETCH(QString, line);
    Site site(aliases, settings);
    site.generate(QStringLiteral("CRS"));
    const Outcome outcome = runInProcess(site);
    // The failing step makes the whole run exit with 1.
    QVERIFY2(outcome.status == 1, qPrintable(outcome.out));
    // The dialog line is either the first line of the output or a full line later in it.
    QVERIFY2(outcome.out.startsWith(printed + u'\n') || outcome.out.contains(u'\n' + printed + u'\n'),
             qPrintable(outcome.out));
    QVERIFY2(outcome.out.contains(u'\n' + line), qPrintable(outcome.out));
    // These dialogs are messages, not questions, so no chosen answer is printed.
    QVERIFY(!outcome.out.contains(QLatin1String("(answered")));
}

// QTEST_GUILESS_MAIN creates a QCoreApplication, so the in-process tests need no display.
QTEST_GUILESS_MAIN(TestUnattendedRun)
#include "tst_unattendedrun.moc"
