/*
 * Tests the FTP phases of the Auto Run cycle. addFtpRunners puts the runners into a Registry, and
 * runCycle drives them on a FlowFixture's context, with hooks that decide what happens to
 * transfers still under way. FtpCycle hooks afterDownload to settleFtpTransfers, so transfers have
 * settled before the summary is built. windowSummaryMarksRunningTransfers instead uses
 * beforeSummary with noteFtpOutcomes and StillRunning::Mark. The servers are a local FTP server, a
 * FakeFtpServer that records commands, a socket that accepts and never greets, or noFtpServer().
 * The checks read the CycleResult's errors, its CRLF summary and the files on both ends.
 */
#include "autorun/autorunftp.h"
#include "support/ftpflowfixture.h"
#include "support/fakeftpserver.h"
#include "support/ftpserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QtTest>

namespace {

// The suffix expected on each archive the cycle makes, as in "Store1_CRSLog " + Stamp; a fixture
// that stamps archives otherwise fails every name check below.
const QString Stamp = QStringLiteral("3_7_2005 4_05_09_PM.zip");
// Limit passed to settleFtpTransfers and waitForFtpTransfers, and also the bound the
// stopped-server test puts on the whole cycle's time.
constexpr int IdleLimit = 15000;

// The cycle with only its FTP phases chosen, waiting for the transfers after the downloads.
struct FtpCycle {
    // Held by reference, so the fixture must outlive the FtpCycle. The registry's runners keep
    // &log, so an FtpCycle must not be copied or moved once built.
    FlowFixture &f;
    AutoRun::FtpRunLog log;
    AutoRun::Registry registry;

    explicit FtpCycle(FlowFixture &fixture) : f(fixture) { AutoRun::addFtpRunners(registry, f.station, &log); }

    AutoRun::CycleResult run()
    {
        AutoRun::CycleHooks hooks;
        // Runs after the download phase and waits, up to IdleLimit, for the transfers to settle,
        // so the summary and errors describe finished transfers only.
        hooks.afterDownload = [this](FlowContext &ctx) {
            AutoRun::settleFtpTransfers(ctx.state, f.station, log, IdleLimit);
        };
        return AutoRun::runCycle(f.ctx, registry, hooks);
    }
};

} // namespace

class TestAutoRunFtp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void transfersArriveAndAreListed();
    void stoppedServerGivesAnErrorLineForEach();
    void defaultSiteRefusalIsAnError();
    void windowSummaryMarksRunningTransfers_data();
    void windowSummaryMarksRunningTransfers();
    void entriesNotDownloadedHaveLinesOfTheirOwn_data();
    void entriesNotDownloadedHaveLinesOfTheirOwn();
    void customDataPathWithoutFolderIsRefused();
};

void TestAutoRunFtp::transfersArriveAndAreListed()
{
    FtpTestServer server(FtpTestServer::Pyftpdlib);
    QVERIFY2(server.start(), qPrintable(server.error()));
    FlowFixture f;
    const QString remote = windowsRemote(server, QStringLiteral("incoming"));
    f.customSite(server.address(), server.userName(), server.password(), remote,
                 QStringLiteral("[FTPDown]\nAll=1\n"));
    // Random bytes, so the byte-for-byte comparisons below catch a truncated or altered transfer.
    QVERIFY(f.prefix.writeFile(QStringLiteral("D:\\Poll\\History.DB"), randomTestBytes(200000)));
    QVERIFY(f.prefix.writeFile(QStringLiteral("D:\\Poll\\Program Data\\0001.EcrPrg.DB"), randomTestBytes(50000)));
    const QString earlier = QStringLiteral("Store9_CRSLog 3_6_2005 1_00_00_PM.zip");
    // An older Log archive already on the server, so the Log download must fetch two files: this
    // one and the one uploaded in this cycle.
    QVERIFY(writeTestFile(server.root() + QStringLiteral("/incoming/") + earlier, "earlier"));
    f.state.autoRun.up.log = true;
    f.state.autoRun.up.allPrgs = true;
    f.state.autoRun.down.log = true;
    f.state.autoRun.down.setup = true; // nothing of it on the site: no file, no error

    FtpCycle cycle(f);
    const AutoRun::CycleResult result = cycle.run();

    QVERIFY2(result.succeeded(), qPrintable(result.errors.join(u'\n')));
    const QString log = QStringLiteral("Store1_CRSLog ") + Stamp;
    const QString programs = QStringLiteral("Store1_CRSAllProgram ") + Stamp;
    // The site as the summary prints it: the server address followed by the Windows-style remote
    // path.
    const QString site = server.address() + remote;
    // All Program Files goes up before Log Files.
    QVERIFY2(result.summary.contains(QStringLiteral("Auto Run has Uploaded these files: \r\n") + programs +
                                     QStringLiteral(" to ") + site + QStringLiteral("\r\n") + log +
                                     QStringLiteral(" to ") + site + QStringLiteral("\r\n")),
             qPrintable(result.summary));
    QVERIFY(result.summary.contains(QStringLiteral("Auto Run has Downloaded these files: \r\nLog Files to "
                                                   "D:\\Poll\\CRS FTP Download\r\nSetup Files to "
                                                   "D:\\Poll\\CRS FTP Download\r\n")));
    for (const QString &name : {log, programs})
        QCOMPARE(readTestFile(server.root() + QStringLiteral("/incoming/") + name),
                 readTestFile(f.native(QStringLiteral("D:\\Poll\\CRS FTP Upload\\") + name)));
    // The download waited behind the upload of its category, so it found both archives.
    const QString downloads = f.native(QStringLiteral("D:\\Poll\\CRS FTP Download"));
    // entryList sorts by name, so "Store1…" comes before "Store9…". The list is exact, so the
    // Setup download must have written nothing.
    QCOMPARE(QDir(downloads).entryList(QDir::Files | QDir::Hidden), (QStringList{log, earlier}));
    QCOMPARE(readTestFile(downloads + QStringLiteral("/") + log),
             readTestFile(f.native(QStringLiteral("D:\\Poll\\CRS FTP Upload\\") + log)));
    // The upload list is cleared once the cycle ends, so state shows none afterwards.
    QVERIFY(!f.state.uploadedFiles); // the lists go with the cycle
}

void TestAutoRunFtp::stoppedServerGivesAnErrorLineForEach()
{
    FlowFixture f;
    f.customSite(noFtpServer());
    QVERIFY(f.prefix.writeFile(QStringLiteral("D:\\Poll\\History.DB"), "log"));
    f.state.autoRun.up.log = true;
    f.state.autoRun.down.log = true;
    f.state.autoRun.down.report = true;

    QElapsedTimer clock;
    clock.start();
    FtpCycle cycle(f);
    const AutoRun::CycleResult result = cycle.run();

    // The failures must be found well before the idle limit, not by waiting it out.
    QVERIFY(clock.elapsed() < IdleLimit);
    QVERIFY(!result.succeeded());
    // Three errors, with the two downloads first in their category order and then the upload, even
    // though the upload was chosen first in state.
    QCOMPARE(result.errors.size(), 3);
    QVERIFY(result.errors.at(0).startsWith(QStringLiteral("ERROR: Auto FTP Downloading Log Files: ")));
    QVERIFY(result.errors.at(1).startsWith(QStringLiteral("ERROR: Auto FTP Downloading Report Files: ")));
    QVERIFY(result.errors.at(2).startsWith(QStringLiteral("ERROR: Auto FTP Uploading Store1_CRSLog ") + Stamp +
                                           QStringLiteral(": ")));
    for (const QString &line : result.errors)
        QVERIFY2(line.section(QStringLiteral(": "), 1).size() > 3, qPrintable(line)); // a reason follows
    QVERIFY(!result.summary.contains(QStringLiteral("Uploaded these files")));
    QVERIFY(!result.summary.contains(QStringLiteral("Downloaded these files")));
}

void TestAutoRunFtp::defaultSiteRefusalIsAnError()
{
    FlowFixture f;
    // Custom=0 picks the default site, which refuses downloads; the text is shown once through the
    // UI and also becomes the error line.
    f.useSettings(QStringLiteral("[FTP]\nCustom=0\n"));
    f.state.autoRun.down.inventory = true;
    f.state.directoryPaths[4] = QStringLiteral("C:\\Inv");

    FtpCycle cycle(f);
    const AutoRun::CycleResult result = cycle.run();

    QCOMPARE(f.ui.texts(ScriptedUserInterface::DisplayMessage),
             QStringList{QStringLiteral("Cannot Download from Default Site!")});
    QCOMPARE(result.errors,
             QStringList{QStringLiteral("ERROR: Auto FTP Downloading Inventory: Cannot Download from Default Site!")});
    QVERIFY(!result.summary.contains(QStringLiteral("Downloaded these files")));
}

void TestAutoRunFtp::windowSummaryMarksRunningTransfers_data()
{
    QTest::addColumn<bool>("serverAnswers");
    // A server that takes the connection and never greets: the upload is still running at the summary.
    QTest::newRow("still running") << false;
    // Nobody listens: the upload has failed by the time the summary is built.
    QTest::newRow("already failed") << true;
}

// The window does not wait for its transfers: the summary says which ones are still under way and
// lists the ones that already failed as errors, never as uploaded.
void TestAutoRunFtp::windowSummaryMarksRunningTransfers()
{
    // With serverAnswers set, the site is noFtpServer() and the upload fails quickly. Otherwise it
    // is the silent socket, which accepts the connection and never answers, so the upload is still
    // pending at the summary.
    QFETCH(bool, serverAnswers);
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    FlowFixture f;
    f.customSite(serverAnswers ? noFtpServer() : QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
    QVERIFY(f.prefix.writeFile(QStringLiteral("D:\\Poll\\History.DB"), "log"));
    f.state.autoRun.up.log = true;

    // Built by hand rather than with FtpCycle, because this test needs a beforeSummary hook
    // instead of settling after downloads.
    AutoRun::FtpRunLog log;
    AutoRun::Registry registry;
    AutoRun::addFtpRunners(registry, f.station, &log);
    AutoRun::CycleHooks hooks;
    // Only in the failing case does it wait, so the failure is recorded before noteFtpOutcomes.
    // Mark then tags any transfer still running in the summary.
    hooks.beforeSummary = [&](FlowContext &ctx) {
        if (serverAnswers)
            AutoRun::waitForFtpTransfers(f.station, IdleLimit);
        AutoRun::noteFtpOutcomes(ctx.state, log, AutoRun::StillRunning::Mark);
    };
    const AutoRun::CycleResult result = AutoRun::runCycle(f.ctx, registry, hooks);

    QCOMPARE(log.entries.size(), 1);
    // The entry's started line is the exact text the summary lists before " (still running)".
    const QString line = log.entries.constFirst().started.line;
    QVERIFY(!line.isEmpty());
    if (!serverAnswers) {
        QVERIFY2(result.succeeded(), qPrintable(result.errors.join(u'\n')));
        QVERIFY2(result.summary.startsWith(QStringLiteral("\r\n\r\nAuto Run has Uploaded these files: \r\n") + line +
                                           QStringLiteral(" (still running)\r\n\r\n\r\n")),
                 qPrintable(result.summary));
    } else {
        QCOMPARE(result.errors.size(), 1);
        QVERIFY2(result.errors.constFirst().startsWith(QStringLiteral("ERROR: Auto FTP Uploading Store1_CRSLog ") +
                                                       Stamp + QStringLiteral(": ")),
                 qPrintable(result.errors.constFirst()));
        QVERIFY(!result.summary.contains(QStringLiteral("Uploaded these files")));
        QVERIFY(!result.summary.contains(QStringLiteral("still running")));
    }
}

void TestAutoRunFtp::entriesNotDownloadedHaveLinesOfTheirOwn_data()
{
    QTest::addColumn<QStringList>("names"); // listed names; "dir:" marks a folder
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<bool>("listed"); // the category is among the downloaded ones
    // Each name carries a path part or a drive, so each gets its own FILE SKIPPED line. With no
    // good file left, the category is absent from the Downloaded block.
    QTest::newRow("only names that are not safe")
        << QStringList{QStringLiteral("../CRSLog a.zip"), QStringLiteral("a/CRSLog b.zip"), QStringLiteral("C:CRSLog c.zip")}
        << QStringList{QStringLiteral("FILE SKIPPED: Auto FTP Downloading Log Files: ../CRSLog a.zip: NAME NOT SAFE"),
                       QStringLiteral("FILE SKIPPED: Auto FTP Downloading Log Files: a/CRSLog b.zip: NAME NOT SAFE"),
                       QStringLiteral("FILE SKIPPED: Auto FTP Downloading Log Files: C:CRSLog c.zip: NAME NOT SAFE")}
        << false;
    // The folder is skipped with its own line, while the two archives beside it download, so the
    // category is still listed.
    QTest::newRow("a folder among good archives")
        << QStringList{QStringLiteral("CRSLog 1.zip"), QStringLiteral("dir:CRSLog 2.zip"), QStringLiteral("CRSLog 3.zip")}
        << QStringList{QStringLiteral("FILE SKIPPED: Auto FTP Downloading Log Files: CRSLog 2.zip: A FOLDER, NOT A FILE")}
        << true;
}

void TestAutoRunFtp::entriesNotDownloadedHaveLinesOfTheirOwn()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, errors);
    QFETCH(bool, listed);
    FakeFtpServer server;
    for (const QString &name : names) {
        FakeFtpServer::File file;
        // A "dir:" prefix marks a folder and is stripped (4 characters); each entry's data is its
        // listed name, so the contents differ.
        file.directory = name.startsWith(QLatin1String("dir:"));
        file.name = file.directory ? name.mid(4) : name;
        file.data = name.toUtf8();
        server.files.append(file);
    }
    FlowFixture f;
    f.customSite(server.address(), QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("\\in\\"),
                 QStringLiteral("Passive=1\n[FTPDown]\nAll=1\n"));
    f.state.autoRun.down.log = true;

    FtpCycle cycle(f);
    const AutoRun::CycleResult result = cycle.run();

    QCOMPARE(result.errors, errors);
    // FILE SKIPPED lines alone are enough to make the cycle unsuccessful.
    QVERIFY(!result.succeeded()); // the unattended run exits non-zero
    QCOMPARE(result.summary.contains(QStringLiteral("Downloaded these files")), listed);
}

void TestAutoRunFtp::customDataPathWithoutFolderIsRefused()
{
    // "Custom Data Path" chosen and no folder picked: nothing is downloaded into a drive's root.
    FakeFtpServer server;
    FlowFixture f;
    f.customSite(server.address(), QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("\\in\\"),
                 QStringLiteral("Passive=1\n[FTPDown]\nAll=1\nDownCust=1\nDownPath=\n"));
    f.state.autoRun.down.log = true;

    FtpCycle cycle(f);
    const AutoRun::CycleResult result = cycle.run();

    QCOMPARE(result.errors.size(), 1);
    QVERIFY2(result.errors.constFirst().startsWith(QStringLiteral("ERROR: Auto FTP Downloading Log Files: the Custom "
                                                                  "Data Path")),
             qPrintable(result.errors.constFirst()));
    QVERIFY(!result.summary.contains(QStringLiteral("Downloaded these files")));
    QVERIFY(server.commands.isEmpty());
}

QTEST_GUILESS_MAIN(TestAutoRunFtp)
#include "tst_autorunftp.moc"
