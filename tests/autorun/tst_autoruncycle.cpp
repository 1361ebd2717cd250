/*
 * Tests the AutoRun cycle in two ways. First, a recording registry checks phase order, hook
 * timing, mode flags and cleanup. Second, the standard registry makes real archives in a test Wine
 * prefix. Fixture supplies a FlowContext with a fake clock fixed at 3/7/2005 4:05:09 PM, fixed
 * date and time formats and D:\Poll as the selected CRS folder. From these, the expected archive
 * names such as "Log 3_7_2005 4_05_09_PM.zip" follow. The summary tests feed lists straight into
 * the state and compare buildSummary's CRLF text. Site adds generated polling data and sibling
 * product folders for the tests that archive every category.
 */
#include "archive/archivejob.h"
#include "archive/zipcomponent.h"
#include "autorun/autoruncycle.h"
#include "datadirs/aliasconfig.h"
#include "datadirs/datadirectories.h"
#include "tools/polldatagenerator.h"
#include "platform/clock.h"
#include "platform/datetimetext.h"
#include "platform/paths.h"
#include "support/scripteduserinterface.h"
#include "support/wineprefix.h"
#include "support/fakeclock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using AutoRun::Category;
using AutoRun::Phase;

namespace {

struct Fixture {
    TestWinePrefix prefix{QStringLiteral("cd")};
    AppState state;
    ScriptedUserInterface ui;
    ZipComponent zip;
    AliasConfig aliases;
    // With the format overrides below, this moment yields names like "Log 3_7_2005
    // 4_05_09_PM.zip".
    FakeClock clock{QDate(2005, 3, 7), QTime(16, 5, 9)};
    // Holds references to the members above. It must stay declared after them, because members are
    // initialised in declaration order.
    FlowContext ctx{state, ui, zip, aliases, clock};

    Fixture()
    {
        // A second passes at every second reading (a job reads the date and the time), so two
        // archives of one category made one after the other get two names.
        clock.tickEvery(2);
        // Pins the date and time formats the archive names are built from; the destructor removes
        // both overrides so later tests do not inherit them.
        setShortDateFormatOverride(QStringLiteral("M/d/yyyy"));
        setLongTimeFormatOverride(QStringLiteral("h:mm:ss AP"));
        state.directoryPaths[0] = QStringLiteral("D:\\Poll");
        state.aliasChoice = QStringList{QStringLiteral("TESSARY_CRS_DATA")};
        state.aliasSelected = 0;
        state.autoRun.active = true;
        // Gives the poll folder a file to archive.
        prefix.writeFile(QStringLiteral("D:\\Poll\\History.DB"), "history rows");
    }
    ~Fixture()
    {
        setShortDateFormatOverride({});
        setLongTimeFormatOverride({});
    }
};

// A registry whose every handler writes down when it ran and in which mode.
struct Recorder {
    QStringList calls;
    AutoRun::Registry registry;

    // Registers a handler for every phase and every category of the archive phase order, so any
    // category the cycle dispatches leaves a line. A line reads phase, category name, then " auto"
    // and " email" when those flags are set at call time.
    Recorder()
    {
        for (Phase phase : {Phase::Archive, Phase::Upload, Phase::Download, Phase::Email}) {
            for (Category category : AutoRun::phaseOrder(Phase::Archive)) {
                registry.add(phase, category, [this, phase, category](FlowContext &ctx) {
                    // Indexed by the Phase value, in the order Archive, Upload, Download, Email.
                    static const char *const phases[] = {"archive", "upload", "download", "email"};
                    calls << QStringLiteral("%1 %2%3%4")
                                 .arg(QString::fromLatin1(phases[int(phase)]),
                                      AutoRun::categoryName(category),
                                      ctx.state.autoRunMode ? QStringLiteral(" auto") : QString(),
                                      ctx.state.emailMode ? QStringLiteral(" email") : QString());
                });
            }
        }
    }
};

AutoRunSection allOn()
{
    // Turns on all ten category switches of a section.
    return AutoRunSection{true, true, true, true, true, true, true, true, true, true};
}

} // namespace

class TestAutoRunCycle : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void summary_data();
    void summary();
    void phasesInOrder();
    void nothingChosen();
    void chosenWithoutHandler();
    void errorEscapingAHandler();
    void logFilesArchived();
    void logFilesArchivedAndMailed();
    void noDirectorySelected();
    void everyCategoryArchived();
    void inventoryUnreadableCycleGoesOn();
};

// Each block that has entries is a header line, one CRLF-ended line per file, then a blank line.
// An empty block gives only a CRLF, which is why "only errors" starts with four. Errors come last,
// sorted; the lower-case duplicate row shows repeats are dropped regardless of case.
void TestAutoRunCycle::summary_data()
{
    QTest::addColumn<QStringList>("created");
    QTest::addColumn<QStringList>("emailed");
    QTest::addColumn<QStringList>("uploaded");
    QTest::addColumn<QStringList>("downloaded");
    QTest::addColumn<QStringList>("errors"); // added in this order through the sorted list
    QTest::addColumn<QString>("summary");

    QTest::newRow("everything empty") << QStringList() << QStringList() << QStringList() << QStringList()
                                      << QStringList() << AutoRun::NothingChosenLine + "\r\n";
    QTest::newRow("one archive")
        << QStringList{"D:\\Poll\\CRS Archive Folder\\Log 3_7_2005 4_05_09_PM.zip"} << QStringList()
        << QStringList() << QStringList() << QStringList()
        << "Auto Run has created these files: \r\n"
           "D:\\Poll\\CRS Archive Folder\\Log 3_7_2005 4_05_09_PM.zip\r\n\r\n\r\n\r\n\r\n";
    QTest::newRow("every block, errors sorted and once each")
        << QStringList{"D:\\a.zip", "D:\\b.zip"} << QStringList{"Log 1.zip"}
        << QStringList{"C:\\u.zip to ftp.example/in"} << QStringList{"Log Files to C:\\Down"}
        << QStringList{"ERROR: Auto Archiving/Emailing Setup Files",
                       "ERROR: Auto Archiving/Emailing Log Files", "error: auto archiving/emailing log files",
                       "FILE SKIPPED: Emailing Log Files: FILE TOO LARGE"}
        << "Auto Run has created these files: \r\nD:\\a.zip\r\nD:\\b.zip\r\n\r\n"
           "Auto Run has Emailed these files: \r\nLog 1.zip\r\n\r\n"
           "Auto Run has Uploaded these files: \r\nC:\\u.zip to ftp.example/in\r\n\r\n"
           "Auto Run has Downloaded these files: \r\nLog Files to C:\\Down\r\n\r\n"
           "ERROR: Auto Archiving/Emailing Log Files\r\nERROR: Auto Archiving/Emailing Setup Files\r\n"
           "FILE SKIPPED: Emailing Log Files: FILE TOO LARGE\r\n";
    QTest::newRow("only errors") << QStringList() << QStringList() << QStringList() << QStringList()
                                 << QStringList{"ERROR: Auto Archiving/Emailing Log Files: NO FILES"}
                                 << "\r\n\r\n\r\n\r\nERROR: Auto Archiving/Emailing Log Files: NO FILES\r\n";
}

void TestAutoRunCycle::summary()
{
    QFETCH(QStringList, created);
    QFETCH(QStringList, emailed);
    QFETCH(QStringList, uploaded);
    QFETCH(QStringList, downloaded);
    QFETCH(QStringList, errors);
    QFETCH(QString, summary);
    AppState state;
    // Allocates the four result lists, which the state holds through pointers. Errors go through
    // addAutoRunError instead of being assigned, so its sorting and duplicate handling are
    // exercised.
    AutoRun::createResultLists(state);
    *state.createdFiles = created;
    *state.emailedFiles = emailed;
    *state.uploadedFiles = uploaded;
    *state.downloadedFiles = downloaded;
    for (const QString &line : errors)
        DataDirs::addAutoRunError(state, line);
    QCOMPARE(AutoRun::buildSummary(state), summary);
}

void TestAutoRunCycle::phasesInOrder()
{
    Fixture f;
    f.state.autoRun.run = allOn();
    f.state.autoRun.up = allOn();
    f.state.autoRun.down = allOn();
    f.state.autoRun.email = allOn();
    // Clearing these two switches removes "upload Log Files" and "email Setup Files" from the
    // expected calls.
    f.state.autoRun.up.log = false;
    f.state.autoRun.email.setup = false;
    Recorder recorder;
    bool ftpPageShown = false;
    AutoRun::CycleHooks hooks;
    // Runs once between the archive and upload phases, while autoRunMode is still set.
    hooks.beforeUpload = [&](FlowContext &ctx) {
        ftpPageShown = true;
        recorder.calls << QStringLiteral("FTP page");
        QVERIFY(ctx.state.autoRunMode);
    };

    const AutoRun::CycleResult result = AutoRun::runCycle(f.ctx, recorder.registry, hooks);

    QVERIFY(ftpPageShown);
    // Archive and download follow phaseOrder(Archive); only email calls also carry " email", so
    // emailMode is set just for that phase.
    const QStringList expected{
        "archive Log Files auto", "archive Setup Files auto", "archive Report Files auto",
        "archive All Program Files auto", "archive All Files auto", "archive Inventory auto",
        "archive Snapwell auto", "archive Ferrow Interface V2 auto", "archive PLU/UPC Files auto",
        "archive Brackwater auto", "FTP page",
        // Uploads start with the large archives; Log Files is not chosen here.
        "upload All Program Files auto", "upload All Files auto", "upload Report Files auto",
        "upload Setup Files auto", "upload Inventory auto", "upload Snapwell auto",
        "upload Ferrow Interface V2 auto", "upload PLU/UPC Files auto", "upload Brackwater auto",
        "download Log Files auto", "download Setup Files auto", "download Report Files auto",
        "download All Program Files auto", "download All Files auto", "download Inventory auto",
        "download Snapwell auto", "download Ferrow Interface V2 auto", "download PLU/UPC Files auto",
        "download Brackwater auto", "email Log Files auto email", "email Report Files auto email",
        "email All Program Files auto email", "email All Files auto email", "email Inventory auto email",
        "email Snapwell auto email", "email Ferrow Interface V2 auto email", "email PLU/UPC Files auto email",
        "email Brackwater auto email"};
    QCOMPARE(recorder.calls, expected);
    QVERIFY(result.succeeded());
    // The lists are freed and both flags cleared.
    QVERIFY(!f.state.createdFiles && !f.state.emailedFiles && !f.state.uploadedFiles &&
            !f.state.downloadedFiles && !f.state.autoRunErrors);
    QVERIFY(!f.state.autoRunMode && !f.state.emailMode);
}

void TestAutoRunCycle::nothingChosen()
{
    Fixture f;
    Recorder recorder;
    int ftpPage = 0;
    AutoRun::CycleHooks hooks;
    // Counts the calls to show the FTP hook runs even when nothing is chosen.
    hooks.beforeUpload = [&](FlowContext &) { ++ftpPage; };
    const AutoRun::CycleResult result = AutoRun::runCycle(f.ctx, recorder.registry, hooks);
    QVERIFY(recorder.calls.isEmpty());
    QCOMPARE(ftpPage, 1);
    // Said in words, so the summary box is not an empty one.
    QCOMPARE(result.summary, AutoRun::NothingChosenLine + QStringLiteral("\r\n"));
    QVERIFY(result.succeeded());
}

void TestAutoRunCycle::chosenWithoutHandler()
{
    Fixture f;
    f.state.autoRun.run.setup = true;
    f.state.autoRun.up.log = true;
    // An empty registry, so each chosen category has no handler. Each one is reported as not
    // available with its phase wording, and the cycle does not succeed.
    const AutoRun::CycleResult result = AutoRun::runCycle(f.ctx, AutoRun::Registry());
    QCOMPARE(result.errors,
             (QStringList{"ERROR: Auto Archiving Setup Files: NOT AVAILABLE IN THIS VERSION",
                          "ERROR: Auto FTP Uploading Log Files: NOT AVAILABLE IN THIS VERSION"}));
    QVERIFY(!result.succeeded());
}

void TestAutoRunCycle::errorEscapingAHandler()
{
    Fixture f;
    f.state.autoRun.run.log = true;
    f.state.autoRun.run.setup = true;
    AutoRun::Registry registry;
    // Only Log has a handler, and it throws.
    registry.add(Phase::Archive, Category::Log,
                 [](FlowContext &) { throw std::runtime_error("engine failure"); });
    // runCycle lets the exception through, yet afterwards the result lists are freed and both mode
    // flags cleared.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, AutoRun::runCycle(f.ctx, registry));
    QVERIFY(!f.state.createdFiles && !f.state.autoRunErrors);
    QVERIFY(!f.state.autoRunMode && !f.state.emailMode);
}

void TestAutoRunCycle::logFilesArchived()
{
    Fixture f;
    f.state.autoRun.run.log = true;
    // The standard registry writes a real archive, which toNativePath maps into the prefix.
    const AutoRun::CycleResult result = AutoRun::runCycle(f.ctx, AutoRun::Registry::standard());
    const QString archive = QStringLiteral("D:\\Poll\\CRS Archive Folder\\Log 3_7_2005 4_05_09_PM.zip");
    QCOMPARE(result.summary, QStringLiteral("Auto Run has created these files: \r\n") + archive +
                                 QStringLiteral("\r\n\r\n\r\n\r\n\r\n"));
    QVERIFY(result.succeeded());
    QVERIFY(QFileInfo::exists(toNativePath(archive)));
    // No dialog in Auto Run Mode.
    QVERIFY(f.ui.texts(ScriptedUserInterface::DisplayMessage).isEmpty());
}

void TestAutoRunCycle::logFilesArchivedAndMailed()
{
    // Chosen for archiving and for e-mail: two archives, one kept and one handed to the mail step.
    Fixture f;
    f.state.autoRun.run.log = true;
    f.state.autoRun.email.log = true;
    QStringList mailed;
    // Records the mailed path, adds the file name to the e-mailed list and deletes the archive, as
    // a mail step might.
    f.ctx.mailArchive = [&](FlowContext &ctx, const MailedArchive &archive) {
        ctx.state.emailedFiles->append(archive.fileName);
        mailed << archive.path;
        QFile::remove(toNativePath(archive.path));
    };
    const AutoRun::CycleResult result = AutoRun::runCycle(f.ctx, AutoRun::Registry::standard());

    const QString folder = QStringLiteral("D:\\Poll\\CRS Archive Folder\\");
    // The clock's tick gives the second archive one second more, 4_05_10, so the two names differ.
    QCOMPARE(mailed, QStringList{folder + QStringLiteral("Log 3_7_2005 4_05_10_PM.zip")});
    // The created block lists full paths; the e-mailed block lists only the file name.
    QCOMPARE(result.summary, QStringLiteral("Auto Run has created these files: \r\n") + folder +
                                 QStringLiteral("Log 3_7_2005 4_05_09_PM.zip\r\n\r\n"
                                                "Auto Run has Emailed these files: \r\n"
                                                "Log 3_7_2005 4_05_10_PM.zip\r\n\r\n\r\n\r\n"));
    // Only the kept archive remains after the mailed one is deleted.
    QCOMPARE(QDir(toNativePath(folder)).entryList(QDir::Files), QStringList{"Log 3_7_2005 4_05_09_PM.zip"});
}

void TestAutoRunCycle::noDirectorySelected()
{
    Fixture f;
    f.state.aliasChoice << QStringLiteral("TESSARY_TEC_DATA");
    // No alias is selected, so there is no directory to work in.
    f.state.aliasSelected = -1;
    f.state.autoRun.run.log = true;
    f.state.autoRun.email.log = true;
    const AutoRun::CycleResult result = AutoRun::runCycle(f.ctx, AutoRun::Registry::standard());
    // Archive and e-mail both fail the same way: one line.
    QCOMPARE(result.summary, QStringLiteral("\r\n\r\n\r\n\r\nERROR: Auto Archiving/Emailing Log Files\r\n"));
    QVERIFY(!result.succeeded());
    QVERIFY(f.ui.texts(ScriptedUserInterface::DisplayMessage).isEmpty());
}

namespace {

// Generated polling data in D:\Poll\CRS (selected), the sibling products in their default
// folders and the alias file with the Inventory alias.
struct Site {
    QTemporaryDir config;
    QString aliasFile;

    // Generates three days of polling data in D:\Poll\CRS with lock files present, plus the
    // sibling product folders. It then writes and loads an alias file for CRS and Inventory, and
    // points the first directory and the Brackwater path at the generated folders.
    explicit Site(Fixture &f)
    {
        PollDataOptions options;
        options.folder = toNativePath(QStringLiteral("D:\\Poll\\CRS"));
        options.days = 3;
        options.rowsPerReport = 4;
        options.lastDay = QDate(2024, 3, 15);
        options.lockFiles = true; // the polling software is running
        generatePollData(options);
        generateSiblingProducts(toNativePath(QStringLiteral("C:\\Program Files\\KESTRUNE SYSTEMS")));
        aliasFile = config.filePath(QStringLiteral("TessaryAliases.cfg"));
        QFile file(aliasFile);
        if (file.open(QIODevice::WriteOnly))
            file.write("[TESSARY_CRS_DATA]\nPATH=D:\\Poll\\CRS\n\n"
                       "[Tessary Inventory]\nPATH=C:\\Program Files\\KESTRUNE SYSTEMS\\Inventory\n");
        file.close();
        f.aliases.load(aliasFile);
        f.state.directoryPaths[0] = QStringLiteral("D:\\Poll\\CRS");
        f.state.brackwaterPath = QStringLiteral("C:\\Program Files\\KESTRUNE SYSTEMS\\Brackwater500");
    }
};

} // namespace

void TestAutoRunCycle::everyCategoryArchived()
{
    Fixture f;
    const Site site(f);
    f.state.autoRun.run = allOn();

    // Every category is chosen, with the standard handlers against the generated data.
    const AutoRun::CycleResult result = AutoRun::runCycle(f.ctx, AutoRun::Registry::standard());

    QVERIFY2(result.succeeded(), qPrintable(result.errors.join(u'\n')));
    QVERIFY(f.ui.texts(ScriptedUserInterface::DisplayMessage).isEmpty());
    QStringList lines = result.summary.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.takeFirst(), QStringLiteral("Auto Run has created these files: "));
    const QString programs = QStringLiteral("C:\\Program Files\\KESTRUNE SYSTEMS\\");
    // In the order of the archive phase, each in its Archive Folder.
    const QStringList folders{
        "D:\\Poll\\CRS\\CRS Archive Folder\\Log ",
        "D:\\Poll\\CRS\\CRS Archive Folder\\Setup ",
        "D:\\Poll\\CRS\\CRS Archive Folder\\Report ",
        "D:\\Poll\\CRS\\CRS Archive Folder\\AllProgram ",
        "D:\\Poll\\CRS\\CRS Archive Folder\\AllFiles ",
        programs + "Inventory\\Inventory Archive Folder\\InventoryFiles ",
        programs + "SNAPWELL\\Archive Folder\\Snapwell ",
        programs + "Ferrow2\\Archive Folder\\FerrowInterfaceV2 ",
        "D:\\Poll\\CRS\\CRS Archive Folder\\PLU ",
        programs + "Brackwater500\\Archive Folder\\Brackwater ",
    };
    for (int i = 0; i < folders.size(); ++i) {
        // The ten created archives appear in archive-phase order, each starting with its folder
        // and name prefix.
        QVERIFY2(lines.value(i).startsWith(folders.at(i)), qPrintable(lines.value(i)));
        QProcess unzip;
        // unzip -tq tests each archive; exit code 0 means it reads back without errors. Each test
        // may take up to 60 seconds.
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), toNativePath(lines.value(i))});
        QVERIFY(unzip.waitForFinished(60000));
        QVERIFY2(unzip.exitCode() == 0, unzip.readAll().constData());
    }
    // After the ten files come the block's closing CRLF, three empty blocks and the trailing empty
    // piece from the final CRLF: five empty strings.
    QCOMPARE(lines.mid(folders.size()), QStringList({"", "", "", "", ""}));
}

void TestAutoRunCycle::inventoryUnreadableCycleGoesOn()
{
    // The Inventory alias cannot be read when its turn comes: its line is listed and the
    // categories after it still run; nothing waits for a person.
    Fixture f;
    const Site site(f);
    // The alias file is deleted after Site has loaded it.
    QVERIFY(QFile::remove(site.aliasFile));
    f.state.autoRun.run.setup = true;
    f.state.autoRun.run.inventory = true;
    f.state.autoRun.run.brackwater = true;

    const AutoRun::CycleResult result = AutoRun::runCycle(f.ctx, AutoRun::Registry::standard());

    // Only the Inventory category fails; Setup and Brackwater still produce archives.
    QCOMPARE(result.errors, QStringList{QStringLiteral("ERROR: Auto Archiving/Emailing Inventory Files")});
    QVERIFY(result.summary.contains(QLatin1String("\\Setup ")));
    QVERIFY(result.summary.contains(QLatin1String("\\Brackwater ")));
    QVERIFY(f.ui.texts(ScriptedUserInterface::DisplayMessage).isEmpty());
    // The busy flag is cleared once the cycle ends, even with an error.
    QVERIFY(!f.state.busy);
}

QTEST_GUILESS_MAIN(TestAutoRunCycle)
#include "tst_autoruncycle.moc"
