/*
 * Checks the FTP transfer controller tFtpControl and its helpers against real, fake and
 * hand-written servers, all in one Qt Test class. Pure helpers are covered first: category words,
 * file selection by key, date and names, and remote-name safety. The rest start uploads and
 * downloads through StartUpload and StartDownload, wait for allClosed, and then read each
 * transfer's outcome, its row and the files left on either side. Every control comes from
 * newControl with the same fake clock and a short quit bound, and each test makes its own
 * TestWinePrefix to hold the local files. One test runs this binary again as a child, which main
 * routes to fullDiskChild through a command-line flag.
 */
#include "ftp/ftpselect.h"
#include "ftp/tftpcontrol.h"
#include "platform/clock.h"
#include "platform/datetimetext.h"
#include "platform/paths.h"
#include "support/ftprows.h"
#include "base/joblock.h"
#include "support/fakeftpserver.h"
#include "support/killpoint.h"
#include "support/ftpserver.h"
#include "support/lockholder.h"
#include "support/wineprefix.h"
#include "support/fakeclock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTcpServer>
#include <QtTest>

namespace {

// Bound in milliseconds for each QTRY wait on a transfer or a row, so a hung transfer fails the
// test instead of stalling the run.
constexpr int Wait = 20000;


} // namespace

// Each private slot is run by QTest in turn. Slots with a _data partner run once per data row, and
// the server-backed ones take their server kind and passive flag from addFtpServerRows.
class TestFtpControl : public QObject {
    Q_OBJECT

private:
    // Builds a fresh controller bound to m_clock with a short quit timeout. Tests that need other
    // bounds read clientOptions() back and change only the fields they test.
    std::unique_ptr<tFtpControl> newControl();

    // Fixed time shared by every control built through newControl. selectFiles passes the same day
    // to selectFtpFiles directly, so the archive names in its listing line up with the "today" the
    // controllers see.
    FakeClock m_clock{QDate(2026, 12, 13), QTime(9, 30)};

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void categoryWords();
    void selectFiles_data();
    void selectFiles();
    void safeRemoteNames_data();
    void safeRemoteNames();

    void slotsGrowAndRowsScroll();
    void downloadNamesClearedWithoutByName();

    // These data slots add only the shared FtpTestServer rows, which give the kind and passive
    // columns that the test bodies fetch.
    void uploadThenDownload_data() { addFtpServerRows(); }
    void uploadThenDownload();
    void abortDownload_data() { addFtpServerRows(); }
    void abortDownload();
    void failuresShowInTheRow_data() { addFtpServerRows(); }
    void failuresShowInTheRow();
    void wrongPassword();
    void chainOfDownloads();
    void silentServerTimesOutAndFreesTheChain();
    void hostileListingStaysInTheFolder();
    void downloadPlacedUnderTheJobLock_data();
    void downloadPlacedUnderTheJobLock();

    void shortDownloadIsNeverPlaced_data();
    void shortDownloadIsNeverPlaced();
    void badEntryDoesNotStopTheCategory();
    void cutShortNamesAndRepeatedDownloads();
    void uploadTakesItsNameOnlyWhenWhole_data();
    void uploadTakesItsNameOnlyWhenWhole();
    void abortedUploadLeavesNoFile_data() { addFtpServerRows(); }
    void abortedUploadLeavesNoFile();
    void abortWorksBeforeAnyData();
    void silentGreetingEndsAtTheLoginBound();
    void fullDiskSaysSoInWindowsForm();
};

void TestFtpControl::initTestCase()
{
    // Fixes the short date format for the whole run, so date-based texts do not depend on the
    // host's locale.
    setShortDateFormatOverride(QStringLiteral("M/d/yyyy"));
}

void TestFtpControl::cleanupTestCase()
{
    setShortDateFormatOverride(QString());
}

std::unique_ptr<tFtpControl> TestFtpControl::newControl()
{
    // The controller keeps the clock by reference, so m_clock must outlive every control this
    // returns; it does, because it is a member of the test object.
    auto control = std::make_unique<tFtpControl>(m_clock);
    FtpClientOptions options;
    // Bounds how long a closing transfer waits on its QUIT reply, which keeps allClosed from
    // lagging behind each test's last transfer.
    options.quitTimeoutMs = 2000;
    control->setClientOptions(options);
    return control;
}

// Category words come from exact captions only: " Files" is dropped and spaces are squeezed, so
// "All Program Files" gives "AllProgram". "Inventory" gains "Files" instead, and an unknown or
// wrongly cased caption gives an empty word.
void TestFtpControl::categoryWords()
{
    QCOMPARE(ftpCategoryWord(QStringLiteral("Log Files")), QStringLiteral("Log"));
    QCOMPARE(ftpCategoryWord(QStringLiteral("All Program Files")), QStringLiteral("AllProgram"));
    QCOMPARE(ftpCategoryWord(QStringLiteral("PLU/UPC Files")), QStringLiteral("PLU"));
    QCOMPARE(ftpCategoryWord(QStringLiteral("Inventory")), QStringLiteral("InventoryFiles"));
    QCOMPARE(ftpCategoryWord(QStringLiteral("Ferrow Interface V2")), QStringLiteral("FerrowInterfaceV2"));
    QCOMPARE(ftpCategoryWord(QStringLiteral("PLU")), QString()); // the upload's caption is no category
    QCOMPARE(ftpCategoryWord(QStringLiteral("log files")), QString());
    // Date text has no leading zeros and joins month, day and year with underscores, matching the
    // archive names used below.
    QCOMPARE(ftpDateText(QDate(2026, 12, 3)), QStringLiteral("12_3_2026"));
}

void TestFtpControl::selectFiles_data()
{
    using namespace FtpDownloadFlag;
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");

    // Today is 13 December 2026; the week runs back to the 7th.
    const QString today = QStringLiteral("Store1_CRSLog 12_13_2026 9_00_00_AM.zip");
    const QString yesterday = QStringLiteral("Store2_CRSLog 12_12_2026 9_00_00_AM.zip");
    // sixBack is the oldest day the week flag keeps; sevenBack, one day earlier, is in the "all
    // dates" rows only.
    const QString sixBack = QStringLiteral("Store1_CRSLog 12_7_2026 9_00_00_AM.zip");
    const QString sevenBack = QStringLiteral("Store1_CRSLog 12_6_2026 9_00_00_AM.zip");
    // Its extension is cut to ".zi", yet it is still picked by date, so a cut name is kept here
    // and only fixed when it is saved.
    const QString cutShort = QStringLiteral("Store2_CRSLog 12_13_2026 10_00_00_AM.zi");
    const QString notes = QStringLiteral("CRSLog notes.txt");
    const QStringList allLogs{today, yesterday, sixBack, sevenBack, cutShort, notes};

    // Each row lists the key, the flags as an int, the ByName names and the exact result list,
    // whose order and duplicates are compared as well.
    QTest::newRow("all dates") << "CRSLog" << int(AllDates) << QStringList() << allLogs;
    QTest::newRow("no date flag is all dates") << "CRSLog" << 0 << QStringList() << allLogs;
    // The key is matched with case, so a lowercase key finds only the one entry that is lowercase.
    QTest::newRow("key is case-sensitive")
        << "crslog" << int(AllDates) << QStringList() << QStringList{QStringLiteral("crslog 12_13_2026.zip")};
    QTest::newRow("other category") << "CRSSetup" << 0 << QStringList()
                                    << QStringList{
                                           QStringLiteral("Store1_CRSSetup 12_13_2026 9_00_00_AM.zip")};
    // The key may sit anywhere in the name. No brand prefix is needed, as the leading underscore
    // entry shows.
    QTest::newRow("sibling category, no brand")
        << "Snapwell" << 0 << QStringList()
        << QStringList{QStringLiteral("_Snapwell 12_12_2026 1_00_00_PM.zip")};
    QTest::newRow("empty key matches nothing") << "" << int(AllDates) << QStringList() << QStringList();
    // The cut-short archive of the same day comes after the whole one because results keep the
    // listing order within each flag.
    QTest::newRow("today") << "CRSLog" << int(Today) << QStringList() << QStringList{today, cutShort};
    QTest::newRow("yesterday") << "CRSLog" << int(Yesterday) << QStringList() << QStringList{yesterday};
    QTest::newRow("today and yesterday, today first")
        << "CRSLog" << int(Today | Yesterday) << QStringList() << QStringList{today, cutShort, yesterday};
    // Seven days are kept in all, from today back through sixBack. The CRSSetup, TECLog and
    // lowercase entries stay out because the key does not match them.
    QTest::newRow("previous week: today and six days back")
        << "CRSLog" << int(PrevWeek) << QStringList() << QStringList{today, yesterday, sixBack, cutShort};
    // Each date flag adds its own matches in turn, today's first and then the week's, so entries
    // they share appear twice.
    QTest::newRow("today and week: today's twice")
        << "CRSLog" << int(Today | PrevWeek) << QStringList()
        << QStringList{today, cutShort, today, yesterday, sixBack, cutShort};
    QTest::newRow("all dates and today: today adds nothing")
        << "CRSLog" << int(AllDates | Today) << QStringList() << allLogs;
    // AllDates already takes everything, and the Yesterday pass then appends its one entry a
    // second time; Today adds nothing because its pass is merged into AllDates' here, as the
    // expected list shows.
    QTest::newRow("all dates and yesterday: yesterday's twice")
        << "CRSLog" << int(AllDates | Yesterday) << QStringList() << (allLogs + QStringList{yesterday});
    // ByName alone takes every date. The name is a caseless substring test, so "STORE2" finds both
    // Store2 entries.
    QTest::newRow("name, compared without case")
        << "CRSLog" << int(ByName) << QStringList{QStringLiteral("STORE2")}
        << QStringList{yesterday, cutShort};
    // The outer loop is over the names and the inner one over the listing, which is why store2's
    // entry comes before store1's although the listing has them the other way round.
    QTest::newRow("names in their order, entries in listing order")
        << "CRSLog" << int(ByName | Today) << QStringList{QStringLiteral("store2"), QStringLiteral("store1")}
        << QStringList{cutShort, today};
    // One entry that holds both names is added once for each name.
    QTest::newRow("two names in one entry: twice")
        << "CRSLog" << int(ByName | Yesterday)
        << QStringList{QStringLiteral("store2"), QStringLiteral("crslog")}
        << QStringList{yesterday, yesterday};
    QTest::newRow("name that matches nothing")
        << "CRSLog" << int(ByName) << QStringList{QStringLiteral("Store9")} << QStringList();
}

void TestFtpControl::selectFiles()
{
    QFETCH(QString, key);
    QFETCH(int, flags);
    QFETCH(QStringList, names);
    // One listing serves every row; entries outside a row's key, date or names make sure selection
    // leaves them out.
    const QStringList listing{QStringLiteral("Store1_CRSLog 12_13_2026 9_00_00_AM.zip"),
                              QStringLiteral("Store2_CRSLog 12_12_2026 9_00_00_AM.zip"),
                              QStringLiteral("Store1_CRSLog 12_7_2026 9_00_00_AM.zip"),
                              QStringLiteral("Store1_CRSLog 12_6_2026 9_00_00_AM.zip"),
                              QStringLiteral("Store1_CRSSetup 12_13_2026 9_00_00_AM.zip"),
                              QStringLiteral("Store1_TECLog 12_13_2026 9_00_00_AM.zip"),
                              QStringLiteral("crslog 12_13_2026.zip"),
                              QStringLiteral("Store2_CRSLog 12_13_2026 10_00_00_AM.zi"),
                              QStringLiteral("_Snapwell 12_12_2026 1_00_00_PM.zip"),
                              QStringLiteral("CRSLog notes.txt")};
    // QTEST compares the result with the row's "expected" column, order and duplicates included.
    QTEST(selectFtpFiles(listing, key, quint8(flags), names, QDate(2026, 12, 13)), "expected");
}

void TestFtpControl::safeRemoteNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("archive") << "Store1_CRSLog 12_13_2026 9_00_00_AM.zip" << true;
    // Only the name's form is judged here, so a cut extension is still a safe name.
    QTest::newRow("cut short") << "x.zi" << true;
    QTest::newRow("parent folders") << "../../x" << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("subfolder") << "a/b" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("drive") << "C:\\x" << false;
    QTest::newRow("stream") << "x.zip:hidden" << false;
    QTest::newRow("control character") << QStringLiteral("x\x01.zip") << false;
    QTest::newRow("delete character") << QStringLiteral("x\x7f.zip") << false;
    // Reserved device names are refused with or without an extension and in any case; a number
    // past the single-digit ones, as in COM10, is allowed.
    QTest::newRow("device") << "CON" << false;
    QTest::newRow("device with extension") << "nul.zip" << false;
    QTest::newRow("numbered device") << "Com1.txt" << false;
    QTest::newRow("not a device") << "COM10.zip" << true;
    QTest::newRow("trailing dot") << "x.zip." << false;
    QTest::newRow("trailing blank") << "x.zip " << false;
    QTest::newRow("wildcard") << "x*.zip" << false;
    QTest::newRow("empty") << "" << false;
    // A leading dot is allowed; only the trailing dot and trailing blank rows are refused.
    QTest::newRow("hidden-looking") << ".profile.zip" << true;
}

void TestFtpControl::safeRemoteNames()
{
    QFETCH(QString, name);
    QTEST(isSafeRemoteName(name), "safe");
}

// Twenty uploads are started against a port with nothing listening. They show how the slot table
// grows, how ShowRows hides rows, and that freeing the control removes every row it made.
void TestFtpControl::slotsGrowAndRowsScroll()
{
    // Nobody listens: every transfer ends on its own with a red row.
    TestWinePrefix prefix;
    // freePort gives a port that nothing binds during the test, so each connection attempt fails
    // quickly.
    const QString url = QStringLiteral("127.0.0.1:%1").arg(FtpTestServer::freePort());
    auto control = newControl();
    RecordingRowHost host;
    // Before any transfer the table already has ten slots and no sequence number is taken.
    QCOMPARE(control->slotCount(), 10);
    QCOMPARE(control->lastSeq(), -1);
    QList<int> sizes;
    // Each start takes the next sequence number from 0 and records the slot count right after it.
    for (int i = 0; i < 20; ++i) {
        control->StartUpload(&host, url, QStringLiteral("u"), QStringLiteral("p"), QString(),
                             QStringLiteral("Log Files"), QStringLiteral("C:\\Up\\"),
                             QStringLiteral("\\incoming\\"), QStringLiteral("CRS"), QStringLiteral("x.zip"));
        sizes.append(control->slotCount());
        QCOMPARE(control->transfer(i)->seq(), i);
    }
    // Ten slots hold the first ten transfers. The eleventh (index 10) grows the table by nine to
    // 19, which then holds through the nineteenth.
    QCOMPARE(sizes.mid(8, 4), (QList<int>{10, 10, 19, 19}));
    // The twentieth transfer finds all 19 slots taken and grows the table by nine again, to 28.
    QCOMPARE(sizes.mid(18, 2), (QList<int>{19, 28}));
    QCOMPARE(host.rows.size(), 20);
    QCOMPARE(host.rows[0]->abortCaption, QStringLiteral("Abort Upload"));
    QCOMPARE(host.rows[0]->texts.value(0), QStringLiteral("Processing"));
    // Every transfer must end, as failed and red, with a status text, before the rows are checked.
    QTRY_VERIFY_WITH_TIMEOUT(control->allClosed(), Wait);
    for (tFtp *transfer : control->transfers()) {
        QCOMPARE(transfer->outcome(), FtpOutcome::Failed);
        QVERIFY(transfer->row().red);
        QVERIFY(!transfer->row().statusText.isEmpty());
    }

    // Position p hides the p newest rows.
    auto visible = [&] {
        QList<int> seqs;
        for (tFtp *transfer : control->transfers())
            if (transfer->row().visible)
                seqs.append(transfer->seq());
        return seqs;
    };
    // With twenty rows ShowRows returns 19 at every position tried here, and position 0 hides
    // nothing.
    QCOMPARE(control->ShowRows(0), 19);
    QCOMPARE(visible().size(), 20);
    // Position 1 hides the newest row only, which is sequence 19.
    QCOMPARE(control->ShowRows(1), 19);
    QVERIFY(!visible().contains(19));
    QCOMPARE(visible().size(), 19);
    // At position 19 only the oldest row, sequence 0, is left visible, so host row 5 is hidden as
    // well.
    QCOMPARE(control->ShowRows(19), 19);
    QCOMPARE(visible(), QList<int>{0});
    QVERIFY(!host.rows[5]->visible);

    // Freeing the owner frees every row.
    control.reset();
    for (const auto &row : host.rows)
        QVERIFY(row->removed);
}

// Without ByName the caller's shared name list is emptied and the download keeps no names. With
// ByName the list is kept and the flags are stored as given.
void TestFtpControl::downloadNamesClearedWithoutByName()
{
    TestWinePrefix prefix;
    auto control = newControl();
    const QString url = QStringLiteral("127.0.0.1:%1").arg(FtpTestServer::freePort());
    auto names = std::make_shared<QStringList>(QStringList{QStringLiteral("a"), QStringLiteral("b")});
    // A null row host is accepted; the transfer then runs without a visible row.
    control->StartDownload(nullptr, url, QStringLiteral("u"), QStringLiteral("p"), QString(),
                           QStringLiteral("Log Files"), QStringLiteral("C:\\Down\\"),
                           QStringLiteral("\\in\\"), QStringLiteral("CRS"), FtpDownloadFlag::AllDates, names);
    // The list is shared with the caller, so the emptying can be seen here right after
    // StartDownload returns.
    QVERIFY(names->isEmpty());
    auto *download = qobject_cast<tFtpDownload *>(control->transfer(0));
    QCOMPARE(download->nameCount(), 0);
    // The local folder is created when the transfer is started, before any connection is made;
    // nothing listens on this port.
    QVERIFY(directoryExists(QStringLiteral("C:\\Down"))); // made with the transfer

    auto kept = std::make_shared<QStringList>(QStringList{QStringLiteral("a"), QStringLiteral("b")});
    control->StartDownload(nullptr, url, QStringLiteral("u"), QStringLiteral("p"), QString(),
                           QStringLiteral("Setup Files"), QStringLiteral("C:\\Down\\"),
                           QStringLiteral("\\in\\"), QStringLiteral("CRS"),
                           FtpDownloadFlag::ByName | FtpDownloadFlag::Today, kept);
    QCOMPARE(kept->size(), 2);
    download = qobject_cast<tFtpDownload *>(control->transfer(1));
    QCOMPARE(download->nameCount(), 2);
    QCOMPARE(int(download->downloadFlags()), FtpDownloadFlag::ByName | FtpDownloadFlag::Today);
    // Both transfers fail on the unused port; the wait keeps them from outliving the prefix and
    // the control.
    QTRY_VERIFY_WITH_TIMEOUT(control->allClosed(), Wait);
}

// A round trip through a real server: an upload of a large random archive, then a download of the
// same category that must bring it back with the other picked files.
void TestFtpControl::uploadThenDownload()
{
    QFETCH(FtpTestServer::Kind, kind);
    QFETCH(bool, passive);
    FtpTestServer server(kind);
    QVERIFY2(server.start(), qPrintable(server.error()));
    TestWinePrefix prefix;
    auto control = newControl();
    control->setPassiveMode(passive);
    RecordingRowHost host;
    const QString remote = windowsRemote(server, QStringLiteral("incoming"));

    // Upload: the archive arrives byte for byte; the row ends with its end text.
    const QString name = QStringLiteral("Store1_CRSLog 12_13_2026 9_00_00_AM.zip");
    // The archive is a little over 3 MiB of random bytes, so a byte-for-byte compare catches any
    // lost or reordered chunk.
    const QByteArray archive = randomTestBytes(3 * 1024 * 1024 + 11);
    QVERIFY(prefix.writeFile(QStringLiteral("C:\\Poll\\CRS FTP Upload\\") + name, archive));
    control->StartUpload(&host, server.address(), server.userName(), server.password(), QString(),
                         QStringLiteral("Log Files"), QStringLiteral("C:\\Poll\\CRS FTP Upload\\"), remote,
                         QStringLiteral("CRS"), name);
    // Only after every transfer has closed are the outcome, the server's file and the row's text
    // history read.
    QTRY_VERIFY_WITH_TIMEOUT(control->allClosed(), Wait);
    tFtp *upload = control->transfer(0);
    QCOMPARE(upload->outcome(), FtpOutcome::Completed);
    QCOMPARE(readTestFile(server.root() + QStringLiteral("/incoming/") + name), archive);
    const QStringList texts = host.rows[0]->texts;
    QCOMPARE(texts.first(), QStringLiteral("Processing"));
    // The row texts follow the session in order: the start text, the connection, the log-on, the
    // system reply, then at least one byte count.
    QCOMPARE(texts.value(1), QStringLiteral(" connected to ") + server.address());
    QCOMPARE(texts.value(2), server.userName() + QStringLiteral(" logged on"));
    QCOMPARE(texts.value(3), QStringLiteral("System"));
    QVERIFY(!texts.filter(QRegularExpression(QStringLiteral("^\\d+ bytes$"))).isEmpty());
    QCOMPARE(texts.last(), QStringLiteral("Upload Complete"));
    QCOMPARE(upload->row().statusText, QStringLiteral("Upload Complete"));
    // The progress bar's maximum is the file size and its position ends there, so progress is
    // counted in bytes.
    QCOMPARE(host.rows[0]->maximum, qint64(archive.size()));
    QCOMPARE(host.rows[0]->position, qint64(archive.size()));
    QVERIFY(!host.rows[0]->red);
    // Once the upload is done its Abort button is disabled.
    QVERIFY(!host.rows[0]->abortEnabled);
    QVERIFY(upload->done());

    // Download: the other brand's archive, a text file and a hostile name are left; a name cut
    // short gets its "p"; an older local file of the same name is replaced.
    const QByteArray cut = randomTestBytes(5000);
    // This ".zi" file must be saved locally under the ".zip" name that is checked further on.
    QVERIFY(writeTestFile(server.root() + QStringLiteral("/incoming/Store2_CRSLog 12_12_2026 1_00_00_PM.zi"),
                          cut));
    QVERIFY(writeTestFile(server.root() + QStringLiteral("/incoming/Store1_TECLog 12_13_2026 9_00_00_AM.zip"),
                          "x"));
    QVERIFY(
        writeTestFile(server.root() + QStringLiteral("/incoming/empty CRSLog 12_13_2026.zip"), QByteArray()));
    // An older local file of the same name must be replaced by the downloaded archive.
    QVERIFY(prefix.writeFile(QStringLiteral("C:\\Poll\\CRS FTP Download\\") + name, "older"));
    control->StartDownload(&host, server.address(), server.userName(), server.password(), QString(),
                           QStringLiteral("Log Files"), QStringLiteral("C:\\Poll\\CRS FTP Download\\"),
                           remote, QStringLiteral("CRS"), FtpDownloadFlag::AllDates,
                           std::make_shared<QStringList>());
    QTRY_VERIFY_WITH_TIMEOUT(control->allClosed(), Wait);
    auto *download = qobject_cast<tFtpDownload *>(control->transfer(1));
    QVERIFY2(download->outcome() == FtpOutcome::Completed, qPrintable(download->reason()));
    QCOMPARE(download->row().statusText, QStringLiteral("Download Complete"));
    QCOMPARE(host.rows[1]->abortCaption, QStringLiteral("Abort Download"));
    // Three files come down: the uploaded archive, the cut-short one and the empty one; an empty
    // file still counts as a download.
    QCOMPARE(download->fileCount(), 3);
    const QString folder = toNativePath(QStringLiteral("C:\\Poll\\CRS FTP Download\\"));
    QCOMPARE(readTestFile(folder + name), archive);
    QCOMPARE(readTestFile(folder + QStringLiteral("Store2_CRSLog 12_12_2026 1_00_00_PM.zip")), cut);
    QCOMPARE(readTestFile(folder + QStringLiteral("empty CRSLog 12_13_2026.zip")), QByteArray());
    QVERIFY(download->files().contains(QStringLiteral("Store2_CRSLog 12_12_2026 1_00_00_PM.zip")));
    // Exactly three files, hidden ones included, so no temporary or partial file remains beside
    // them.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3);
    // The download entered the folder named by RemotePath before it chose.
    QVERIFY(host.rows[1]->texts.contains(server.remotePath(QStringLiteral("incoming"))));
}

// Starts a slow download of a 24 MiB archive, presses Abort once bytes are moving, and checks that
// the row ends as aborted, not red, and that no local file is left.
void TestFtpControl::abortDownload()
{
    QFETCH(FtpTestServer::Kind, kind);
    QFETCH(bool, passive);
    FtpTestServer server(kind);
    server.setMaxRate(2 * 1024 * 1024); // else the whole file may arrive before the abort
    QVERIFY2(server.start(), qPrintable(server.error()));
    TestWinePrefix prefix;
    auto control = newControl();
    control->setPassiveMode(passive);
    RecordingRowHost host;
    const QString name = QStringLiteral("Store1_CRSLog 12_13_2026 9_00_00_AM.zip");
    QVERIFY(writeTestFile(server.root() + QStringLiteral("/incoming/") + name,
                          randomTestBytes(24 * 1024 * 1024)));

    control->StartDownload(&host, server.address(), server.userName(), server.password(), QString(),
                           QStringLiteral("Log Files"), QStringLiteral("C:\\Down\\"),
                           windowsRemote(server, QStringLiteral("incoming")), QStringLiteral("CRS"), 0, {});
    // Aborted while data moves (abortWorksBeforeAnyData aborts earlier).
    QVERIFY(host.rows[0]->abortEnabled);
    // Waits until the row reports bytes, so the abort lands during the data transfer.
    QTRY_VERIFY_WITH_TIMEOUT(host.rows[0]->texts.last().endsWith(QLatin1String(" bytes")), Wait);
    host.rows[0]->onAbort();
    QTRY_VERIFY_WITH_TIMEOUT(control->allClosed(), Wait);
    tFtp *download = control->transfer(0);
    // An abort is its own outcome, not a failure, which is why the row is not red.
    QVERIFY(download->aborted());
    QCOMPARE(download->outcome(), FtpOutcome::Aborted);
    QCOMPARE(download->row().statusText, QStringLiteral("Transfer Aborted"));
    QVERIFY(!download->row().abortEnabled);
    QVERIFY(!download->row().red);
    // No part of the file is left, under its name or any other.
    QVERIFY(QDir(toNativePath(QStringLiteral("C:\\Down"))).isEmpty(QDir::Files | QDir::Hidden));
    // A press after the connection closed does nothing.
    host.rows[0]->onAbort();
    // The second press changes nothing after the close.
    QCOMPARE(download->row().statusText, QStringLiteral("Transfer Aborted"));
}

// Four transfers against one server: a missing remote folder, a category with nothing to match, an
// upload of a local file that is not there, and a download whose remote path lacks its closing
// backslash.
void TestFtpControl::failuresShowInTheRow()
{
    QFETCH(FtpTestServer::Kind, kind);
    QFETCH(bool, passive);
    FtpTestServer server(kind);
    QVERIFY2(server.start(), qPrintable(server.error()));
    TestWinePrefix prefix;
    auto control = newControl();
    control->setPassiveMode(passive);
    RecordingRowHost host;
    const QString remote = windowsRemote(server, QStringLiteral("incoming"));
    auto start = [&](const QString &caption, const QString &remotePath, const QString &brand) {
        control->StartDownload(&host, server.address(), server.userName(), server.password(), QString(),
                               caption, QStringLiteral("C:\\Down\\"), remotePath, brand, 0, {});
    };
    // The remote folder named here does not exist on the server.
    start(QStringLiteral("Log Files"), windowsRemote(server, QStringLiteral("not there")),
          QStringLiteral("CRS"));
    // Setup Files has no matching archives in the folder, which ends as NoFiles and not as a
    // failure.
    start(QStringLiteral("Setup Files"), remote, QStringLiteral("CRS")); // nothing matches
    // missing.zip is never written under C:\Up, so the upload cannot read its archive.
    control->StartUpload(&host, server.address(), server.userName(), server.password(), QString(),
                         QStringLiteral("Report Files"), QStringLiteral("C:\\Up\\"), remote,
                         QStringLiteral("CRS"), QStringLiteral("missing.zip"));
    // A remote folder typed without its closing backslash still works.
    QVERIFY(writeTestFile(server.root() + QStringLiteral("/incoming/TECLog 12_13_2026.zip"), "abc"));
    // Dropping the last character removes the closing backslash that windowsRemote leaves.
    QString noBackslash = remote;
    noBackslash.chop(1);
    start(QStringLiteral("Log Files"), noBackslash, QStringLiteral("TEC"));
    QTRY_VERIFY_WITH_TIMEOUT(control->allClosed(), Wait);

    tFtp *missingFolder = control->transfer(0);
    QCOMPARE(missingFolder->outcome(), FtpOutcome::Failed);
    QVERIFY(missingFolder->row().red);
    // The row does not begin with the server's reply code, and what it shows is the transfer's own
    // reason text.
    QVERIFY(!missingFolder->row().statusText.startsWith(QLatin1String("550")));
    QVERIFY(!missingFolder->row().statusText.isEmpty());
    QCOMPARE(missingFolder->row().statusText, missingFolder->reason());

    tFtp *noFiles = control->transfer(1);
    QCOMPARE(noFiles->outcome(), FtpOutcome::NoFiles);
    QCOMPARE(noFiles->row().statusText, QStringLiteral("No Files Found"));
    // NoFiles leaves the row uncolored, unlike the failures around it.
    QVERIFY(!noFiles->row().red);

    tFtp *noArchive = control->transfer(2);
    QCOMPARE(noArchive->outcome(), FtpOutcome::Failed);
    QCOMPARE(noArchive->row().statusText, QStringLiteral("Error Achiving Files"));
    QVERIFY(noArchive->row().red);

    tFtp *typedPath = control->transfer(3);
    QCOMPARE(typedPath->outcome(), FtpOutcome::Completed);
    QCOMPARE(readTestFile(toNativePath(QStringLiteral("C:\\Down\\TECLog 12_13_2026.zip"))),
             QByteArray("abc"));
}

// A wrong password must fail the download with a fixed authentication text and turn both the
// transfer's row and the host's row red.
void TestFtpControl::wrongPassword()
{
    FtpTestServer server(FtpTestServer::Pyftpdlib);
    QVERIFY2(server.start(), qPrintable(server.error()));
    TestWinePrefix prefix;
    auto control = newControl();
    RecordingRowHost host;
    control->StartDownload(&host, server.address(), server.userName(), QStringLiteral("wrong"), QString(),
                           QStringLiteral("Log Files"), QStringLiteral("C:\\Down\\"),
                           QStringLiteral("\\incoming\\"), QStringLiteral("CRS"), 0, {});
    QTRY_VERIFY_WITH_TIMEOUT(control->allClosed(), Wait);
    tFtp *download = control->transfer(0);
    QCOMPARE(download->outcome(), FtpOutcome::Failed);
    // The status here is a fixed text, not the server's own reply.
    QCOMPARE(download->row().statusText, QStringLiteral("Authentication failed."));
    QVERIFY(download->row().red);
    QVERIFY(host.rows[0]->red);
}

// One CRS upload and four downloads: the CRS downloads of the same category are chained behind the
// upload, while the TEC download starts at once. Log order checks that each link connects only
// after the one before has closed.
void TestFtpControl::chainOfDownloads()
{
    FtpTestServer server(FtpTestServer::Pyftpdlib);
    QVERIFY2(server.start(), qPrintable(server.error()));
    TestWinePrefix prefix;
    auto control = newControl();
    RecordingRowHost host;
    QVERIFY(writeTestFile(server.root() + QStringLiteral("/incoming/CRSLog 12_13_2026.zip"),
                          randomTestBytes(200000)));
    QVERIFY(writeTestFile(server.root() + QStringLiteral("/incoming/TECLog 12_13_2026.zip"),
                          randomTestBytes(300)));
    QVERIFY(prefix.writeFile(QStringLiteral("C:\\Up\\CRSLog up.zip"), randomTestBytes(100000)));
    // Sequence numbers in the order the controller emits transferClosed.
    QStringList closedOrder;
    // The "closed" entries are written into the host's log, so their positions can be compared
    // with the rows' own texts.
    connect(control.get(), &tFtpControl::transferClosed, this, [&](tFtp *transfer) {
        closedOrder.append(QString::number(transfer->seq()));
        host.log.append(QStringLiteral("%1: closed").arg(transfer->seq()));
    });
    auto download = [&](const QString &brand) {
        control->StartDownload(&host, server.address(), server.userName(), server.password(), QString(),
                               QStringLiteral("Log Files"), QStringLiteral("C:\\Down %1\\").arg(brand),
                               QStringLiteral("\\incoming\\"), brand, 0, {});
    };
    // An upload of the category holds the downloads behind it; another brand's goes at once.
    control->StartUpload(&host, server.address(), server.userName(), server.password(), QString(),
                         QStringLiteral("Log Files"), QStringLiteral("C:\\Up\\"),
                         QStringLiteral("\\incoming\\"), QStringLiteral("CRS"),
                         QStringLiteral("CRSLog up.zip"));
    // Transfers 1, 2 and 4 share the upload's category and brand; transfer 3 is TEC.
    download(QStringLiteral("CRS"));
    download(QStringLiteral("CRS"));
    download(QStringLiteral("TEC"));
    download(QStringLiteral("CRS"));
    // The chained downloads show Pending at once, while the TEC one starts Processing straight
    // away.
    QCOMPARE(host.rows[1]->texts.last(), QStringLiteral("Pending"));
    QCOMPARE(host.rows[2]->texts.last(), QStringLiteral("Pending"));
    QCOMPARE(host.rows[3]->texts.last(), QStringLiteral("Processing"));
    QCOMPARE(host.rows[4]->texts.last(), QStringLiteral("Pending"));
    // The chain links through next(): upload 0, then 1, then 2, and then 4, skipping the TEC
    // transfer 3.
    QCOMPARE(control->transfer(0)->next(), control->transfer(1));
    QCOMPARE(control->transfer(1)->next(), control->transfer(2));
    QCOMPARE(control->transfer(2)->next(), control->transfer(4));

    QTRY_VERIFY_WITH_TIMEOUT(control->allClosed(), Wait);
    for (tFtp *transfer : control->transfers())
        QVERIFY2(transfer->outcome() == FtpOutcome::Completed, qPrintable(transfer->reason()));
    // Each of the chain connects only after its predecessor's connection closed.
    for (int row : {1, 2, 4}) {
        // Transfer 4's predecessor is 2, not 3, because 3 is outside the chain.
        const int before = row == 4 ? 2 : row - 1;
        QVERIFY(host.logIndex(row, QStringLiteral(" connected to ")) >
                host.logIndex(before, QStringLiteral("closed")));
    }
    // The other brand did not wait for the chain.
    QVERIFY(host.logIndex(3, QStringLiteral(" connected to ")) <
            host.logIndex(1, QStringLiteral(" connected to ")));
    // Close order matches the chain order for 1, 2 and 4.
    QCOMPARE(closedOrder.indexOf(QStringLiteral("1")) < closedOrder.indexOf(QStringLiteral("2")), true);
    QCOMPARE(closedOrder.indexOf(QStringLiteral("2")) < closedOrder.indexOf(QStringLiteral("4")), true);
    // Download 1 ran after the upload closed, so the archive just uploaded is in the CRS folder
    // with the same bytes.
    QCOMPARE(readTestFile(toNativePath(QStringLiteral("C:\\Down CRS\\CRSLog up.zip"))),
             readTestFile(toNativePath(QStringLiteral("C:\\Up\\CRSLog up.zip"))));
}

// A server that answers only the greeting and USER and then goes quiet. The stall bound must end
// the first download as timed out, and the one chained behind it must then run and time out too.
void TestFtpControl::silentServerTimesOutAndFreesTheChain()
{
    // A server that greets, accepts the log-in and then never answers again.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket *> sockets;
    // Every new connection is kept so it can be deleted at the end, greeted, and given 230 to
    // USER; all other commands get no answer.
    connect(&server, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            sockets.append(socket);
            socket->write("220 hello\r\n");
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                const QByteArray line = socket->readAll();
                if (line.startsWith("USER"))
                    socket->write("230 in\r\n");
            });
        }
    });
    TestWinePrefix prefix;
    auto control = newControl();
    FtpClientOptions options = control->clientOptions();
    // Short stall and quit bounds keep both timeouts well inside Wait.
    options.stallTimeoutMs = 300;
    options.quitTimeoutMs = 200;
    control->setClientOptions(options);
    RecordingRowHost host;
    const QString url = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
    // Two downloads of the same category and brand, so the second is chained behind the first.
    for (int i = 0; i < 2; ++i)
        control->StartDownload(&host, url, QStringLiteral("u"), QStringLiteral("p"), QString(),
                               QStringLiteral("Log Files"), QStringLiteral("C:\\Down\\"),
                               QStringLiteral("\\x\\"), QStringLiteral("CRS"), 0, {});
    // The second waits until the first has closed.
    QCOMPARE(host.rows[1]->texts.last(), QStringLiteral("Pending"));
    QTRY_VERIFY_WITH_TIMEOUT(control->allClosed(), Wait);
    for (tFtp *transfer : control->transfers()) {
        QCOMPARE(transfer->outcome(), FtpOutcome::TimedOut);
        QCOMPARE(transfer->row().statusText, QStringLiteral("Transfer timed out"));
    }
    // Deletes the accepted sockets before the QTcpServer goes out of scope.
    qDeleteAll(sockets);
}

namespace {

// A small FTP server of our own whose listing names files outside the folder it lists. Passive
// data connections only; every file holds "payload of <name>".
class HostileServer : public QObject {
public:
    // Names sent back for LIST; each test sets them before starting the download.
    QStringList listing;
    // Filled from RETR arguments, so tests can check which names the client actually asked for.
    QStringList retrieved; // RETR arguments, in order

    // Listens on a free local port. Each control connection is parented to this server, gets a
    // two-line greeting and is served on each readyRead.
    HostileServer()
    {
        m_control.listen(QHostAddress::LocalHost, 0);
        connect(&m_control, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_control.nextPendingConnection()) {
                socket->setParent(this);
                socket->write("220-A server\r\n220 that lies\r\n");
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
    }
    quint16 port() const { return m_control.serverPort(); }

private:
    static QByteArray payload(const QString &name) { return "payload of " + name.toUtf8(); }
    // Handles every complete line in the buffer, so several commands sent at once are all answered
    // and a partial line waits for the next readyRead. The verb is case-folded and the argument is
    // the rest of the line.
    void serve(QTcpSocket *socket)
    {
        while (socket->canReadLine()) {
            const QString line = QString::fromUtf8(socket->readLine()).trimmed();
            const QString verb = line.section(u' ', 0, 0).toUpper();
            const QString argument = line.section(u' ', 1);
            if (verb == QLatin1String("USER"))
                socket->write("331 password\r\n");
            else if (verb == QLatin1String("PASS"))
                socket->write("230-Welcome\r\n  to the server\r\n230 logged in\r\n");
            else if (verb == QLatin1String("SYST"))
                socket->write("215 UNIX Type: L8\r\n");
            else if (verb == QLatin1String("PWD"))
                socket->write("257 \"" + m_cwd.toUtf8() + "\" is the folder\r\n");
            else if (verb == QLatin1String("CWD")) {
                // The folder loses a trailing slash unless it is the root; there is one m_cwd for
                // every connection.
                m_cwd = argument.endsWith(u'/') && argument.size() > 1 ? argument.chopped(1) : argument;
                socket->write("250 ok\r\n");
            } else if (verb == QLatin1String("TYPE"))
                socket->write("200 ok\r\n");
            else if (verb == QLatin1String("EPSV")) {
                // Each EPSV closes the last data listener and opens a new one on a fresh port. The
                // 229 reply gives that port in the extended form.
                m_data.close();
                m_data.listen(QHostAddress::LocalHost, 0);
                socket->write(QStringLiteral("229 Extended (|||%1|)\r\n").arg(m_data.serverPort()).toUtf8());
            } else if (verb == QLatin1String("LIST")) {
                // Each listed size is the payload's true length, so the size checks on a download
                // never flag these files.
                QByteArray text;
                for (const QString &name : listing)
                    text += "-rw-r--r-- 1 owner group " + QByteArray::number(payload(name).size()) +
                            " Dec 13 02:25 " + name.toUtf8() + "\r\n";
                sendData(socket, text);
            } else if (verb == QLatin1String("RETR")) {
                // The argument is recorded as sent, unchanged, before its payload is served.
                retrieved.append(argument);
                sendData(socket, payload(argument));
            } else if (verb == QLatin1String("QUIT")) {
                // The server disconnects after 221, which ends the client's QUIT wait.
                socket->write("221 bye\r\n");
                socket->disconnectFromHost();
            } else
                socket->write("502 not here\r\n");
        }
    }
    // Sends one reply over the passive data connection: 425 if the client has not connected within
    // five seconds, otherwise 150, the bytes, a close, and 226 once the data socket is gone.
    void sendData(QTcpSocket *control, const QByteArray &bytes)
    {
        if (!m_data.hasPendingConnections() && !m_data.waitForNewConnection(5000)) {
            control->write("425 no data connection\r\n");
            return;
        }
        // This blocks the thread while it waits for the client's data connection, so it relies on
        // the client having connected after the 229 reply.
        QTcpSocket *data = m_data.nextPendingConnection();
        control->write("150 here it comes\r\n");
        data->write(bytes);
        data->disconnectFromHost();
        // Waits for the close to finish, so the client has every byte before the 226 below.
        if (data->state() != QAbstractSocket::UnconnectedState)
            data->waitForDisconnected(5000);
        delete data;
        // The data listener is closed after each transfer, so a new EPSV is needed for the next
        // one.
        m_data.close();
        control->write("226 done\r\n");
    }

    QTcpServer m_control;
    QTcpServer m_data;
    QString m_cwd = QStringLiteral("/");
};

} // namespace

// The listing tries a parent path, a subfolder, a drive path and a device name, next to one good
// archive. Only the good one may be fetched, and nothing may be written outside the download
// folder.
void TestFtpControl::hostileListingStaysInTheFolder()
{
    HostileServer server;
    // All five names hold the CRSLog key, so only the name checks can keep out the four bad ones.
    server.listing = QStringList{QStringLiteral("../../CRSLog up.zip"), QStringLiteral("a/CRSLog b.zip"),
                                 QStringLiteral("C:\\CRSLog c.zip"), QStringLiteral("CON.CRSLog.zip"),
                                 QStringLiteral("CRSLog good.zip")};
    TestWinePrefix prefix;
    auto control = newControl();
    control->setPassiveMode(true);
    RecordingRowHost host;
    control->StartDownload(&host, QStringLiteral("127.0.0.1:%1").arg(server.port()), QStringLiteral("u"),
                           QStringLiteral("p"), QString(), QStringLiteral("Log Files"),
                           QStringLiteral("C:\\Poll\\Down\\"), QStringLiteral("\\in\\"),
                           QStringLiteral("CRS"), 0, {});
    QTRY_VERIFY_WITH_TIMEOUT(control->allClosed(), Wait);
    tFtp *download = control->transfer(0);
    QVERIFY2(download->outcome() == FtpOutcome::Completed, qPrintable(download->reason()));
    // The bad names are never asked for, so RETR is sent only for the good one.
    QCOMPARE(server.retrieved, QStringList{QStringLiteral("CRSLog good.zip")});
    QCOMPARE(download->row().skippedNames,
             (QStringList{QStringLiteral("../../CRSLog up.zip"), QStringLiteral("a/CRSLog b.zip"),
                          QStringLiteral("C:\\CRSLog c.zip"), QStringLiteral("CON.CRSLog.zip")}));
    // Each skipped name gives one problem line on the host's row.
    QCOMPARE(host.rows[0]->problems.size(), 4);
    // The only file written anywhere in the prefix is the good one, in the download folder (beside
    // the job lock it was placed under).
    QStringList written;
    // The job lock file is left out by canonical path, so different spellings of the same path
    // still match.
    const QString jobLock = QFileInfo(toNativePath(JobLock::lockFilePath())).canonicalFilePath();
    QDirIterator it(prefix.prefix(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).canonicalFilePath() != jobLock)
            written.append(QDir(prefix.prefix()).relativeFilePath(path));
    }
    // Walks the whole prefix, so a file escaping to any folder would show up here.
    QCOMPARE(written.size(), 1);
    QVERIFY(written.first().endsWith(QLatin1String("Poll/Down/CRSLog good.zip")));
    QCOMPARE(readTestFile(prefix.prefix() + u'/' + written.first()),
             QByteArray("payload of CRSLog good.zip"));
}

void TestFtpControl::downloadPlacedUnderTheJobLock_data()
{
    QTest::addColumn<bool>("released");
    QTest::newRow("the other job ends") << true;
    QTest::newRow("the other job outlasts the wait") << false;
}

// Holds the job lock from outside and checks that the download is placed only after the holder
// releases it, or is dropped with a red row if the wait limit runs out first.
void TestFtpControl::downloadPlacedUnderTheJobLock()
{
    // Another agent archives or restores (it holds the job lock): a download into a Data
    // Directory's folder keeps its file aside, the row says it waits, and it is placed only once
    // that job has ended; when the job outlasts the wait the file is dropped and the row is red.
    QFETCH(bool, released);
    FtpTestServer server(FtpTestServer::Pyftpdlib);
    QVERIFY2(server.start(), qPrintable(server.error()));
    TestWinePrefix prefix;
    const QString name = QStringLiteral("Store1_CRSLog 12_13_2026 9_00_00_AM.zip");
    const QByteArray archive = randomTestBytes(200 * 1024 + 3);
    QVERIFY(writeTestFile(server.root() + QStringLiteral("/incoming/") + name, archive));
    // A separate holder owns the lock file that JobLock uses, standing in for another job.
    ForeignLockHolder otherAgent;
    QVERIFY(otherAgent.hold(toNativePath(JobLock::lockFilePath())));
    // The generous limit outlasts the release made below; the short one expires while the lock is
    // still held.
    JobLock::setWaitLimitMs(released ? 60000 : 2500);
    // Restores the -1 wait setting on every exit from the test, including early returns from a
    // failed QVERIFY.
    struct ResetWait {
        ~ResetWait() { JobLock::setWaitLimitMs(-1); }
    } resetWait;

    auto control = newControl();
    RecordingRowHost host;
    control->StartDownload(&host, server.address(), server.userName(), server.password(), QString(),
                           QStringLiteral("Log Files"), QStringLiteral("C:\\Poll\\CRS FTP Download\\"),
                           windowsRemote(server, QStringLiteral("incoming")), QStringLiteral("CRS"),
                           FtpDownloadFlag::AllDates, std::make_shared<QStringList>());
    tFtp *download = control->transfer(0);
    // The row must report the wait before anything is placed in the folder.
    QTRY_VERIFY_WITH_TIMEOUT(
        download->row().statusText.startsWith(QLatin1String("Waiting for another job of the Tessary Archive Agent to end")),
        Wait);
    const QString local = prefix.native(QStringLiteral("C:\\Poll\\CRS FTP Download\\") + name);
    QVERIFY(!QFile::exists(local));
    // A pause shorter than the 60-second limit shows the download still open and unplaced; the
    // release then lets it finish.
    if (released) {
        QTest::qWait(1500); // still waiting, not timed out
        QVERIFY(!control->allClosed());
        QVERIFY(!QFile::exists(local));
        otherAgent.release();
    }
    QTRY_VERIFY_WITH_TIMEOUT(control->allClosed(), Wait);
    if (released) {
        QVERIFY2(download->outcome() == FtpOutcome::Completed, qPrintable(download->reason()));
        QCOMPARE(readTestFile(local), archive);
    } else {
        QCOMPARE(download->outcome(), FtpOutcome::Failed);
        QVERIFY(download->row().red);
        QVERIFY2(download->reason().contains(QLatin1String("Another job of the Tessary Archive Agent kept running")),
                 qPrintable(download->reason()));
        QVERIFY(!QFile::exists(local));
    }
    // Nothing else is left in the folder: no temporary file.
    QCOMPARE(QDir(prefix.native(QStringLiteral("C:\\Poll\\CRS FTP Download"))).entryList(QDir::Files | QDir::Hidden),
             released ? QStringList{name} : QStringList{});
}

namespace {

// Files of a folder, hidden ones included.
QStringList filesIn(const QString &folder)
{
    // Sorted by name, so tests can compare whole lists.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// Six ways a server can announce a size for a file of 65,536 bytes. Whenever any announced size
// disagrees with the bytes received, the file must not be saved.
void TestFtpControl::shortDownloadIsNeverPlaced_data()
{
    // The server sends 65,536 bytes and says "226" whatever it announced.
    QTest::addColumn<qint64>("listed");
    QTest::addColumn<qint64>("sizeReply");
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<bool>("whole");
    // One mebibyte, so a file that announces it has received exactly one sixteenth of that.
    const qint64 mib = 1048576;
    QTest::newRow("listing, SIZE and 150 all say 1 MiB") << mib << mib << mib << false;
    QTest::newRow("only the listing says 1 MiB") << mib << qint64(-2) << qint64(-2) << false;
    QTest::newRow("only SIZE says 1 MiB") << qint64(-1) << mib << qint64(-2) << false;
    QTest::newRow("only the 150 reply says 1 MiB") << qint64(-1) << qint64(-2) << mib << false;
    QTest::newRow("the server lies about nothing") << qint64(-1) << qint64(-1) << qint64(-1) << true;
    QTest::newRow("the server gives no size at all") << qint64(-1) << qint64(-2) << qint64(-2) << true;
}

// A fake server offers the short file and then a good one. A short file must leave nothing in the
// folder, not even aside, while the next archive still arrives; a file with no conflicting size is
// saved as it came.
void TestFtpControl::shortDownloadIsNeverPlaced()
{
    QFETCH(qint64, listed);
    QFETCH(qint64, sizeReply);
    QFETCH(qint64, announced);
    QFETCH(bool, whole);
    // FakeFtpServer's File fields set the listed size, the SIZE reply and the size in the 150
    // reply separately, each taken from the row as it stands.
    FakeFtpServer server;
    FakeFtpServer::File cut;
    cut.name = QStringLiteral("CRSLog 12_13_2026 cut.zip");
    cut.data = randomTestBytes(65536);
    cut.listedSize = listed;
    cut.sizeReply = sizeReply;
    cut.announced = announced;
    if (listed == -1 && sizeReply == -2 && announced == -2)
        cut.listedSize = -1; // a listing without sizes is not what this row tests: the real size
    FakeFtpServer::File after;
    after.name = QStringLiteral("CRSLog 12_13_2026 next.zip");
    after.data = "the next archive";
    // The good file follows the short one, showing that one bad file does not end the category.
    server.files = {cut, after};
    TestWinePrefix prefix;
    auto control = newControl();
    // The fake server is used in passive mode here and in the other fake-server tests.
    control->setPassiveMode(true);
    RecordingRowHost host;
    control->StartDownload(&host, server.address(), QStringLiteral("u"), QStringLiteral("p"), QString(),
                           QStringLiteral("Log Files"), QStringLiteral("C:\\Down\\"), QStringLiteral("\\in\\"),
                           QStringLiteral("CRS"), 0, {});
    QTRY_VERIFY_WITH_TIMEOUT(control->allClosed(), Wait);
    auto *download = qobject_cast<tFtpDownload *>(control->transfer(0));
    const QString folder = prefix.native(QStringLiteral("C:\\Down"));
    // The archive after the short one is fetched all the same.
    QCOMPARE(readTestFile(folder + u'/' + after.name), after.data);
    // A short file is a per-file problem, so the download as a whole still completes.
    QCOMPARE(download->outcome(), FtpOutcome::Completed);
    if (whole) {
        QCOMPARE(readTestFile(folder + u'/' + cut.name), cut.data);
        QVERIFY(download->problems().isEmpty());
        QCOMPARE(download->row().statusText, QStringLiteral("Download Complete"));
        QVERIFY(!download->row().red);
        return;
    }
    // Only the next archive is in the folder.
    QCOMPARE(filesIn(folder), QStringList{after.name}); // nothing of the short one, not even aside
    QCOMPARE(download->retrievedCount(), 1);
    QCOMPARE(download->problems().size(), 1);
    const FtpFileProblem problem = download->problems().constFirst();
    QCOMPARE(problem.name, cut.name);
    QVERIFY(!problem.skipped);
    // The reason gives both counts, the bytes received and the bytes announced.
    QVERIFY2(problem.reason.contains(QLatin1String("65536 of the 1048576 bytes")), qPrintable(problem.reason));
    QVERIFY(download->row().red);
    // The status counts retrieved files out of listed ones, and the row turns red because one file
    // failed.
    QCOMPARE(download->row().statusText, QStringLiteral("1 of 2 Files Downloaded"));
    // The host's problem line is the file name, a colon and the reason.
    QCOMPARE(host.rows[0]->problems, QStringList{cut.name + QStringLiteral(": ") + problem.reason});
}

// Six listed entries, three good: a directory, a name too long for a local file, and a name that
// leaves the folder are each recorded as a problem, and the rest of the category still downloads.
void TestFtpControl::badEntryDoesNotStopTheCategory()
{
    // A folder named like an archive, a name too long for a local file and a file the server
    // refuses each fail on their own; the archives listed around them still arrive.
    FakeFtpServer server;
    // Builds one server entry, which is a directory when the third argument is true.
    auto file = [](const QString &name, const QByteArray &data, bool directory = false) {
        FakeFtpServer::File f;
        f.name = name;
        f.data = data;
        f.directory = directory;
        return f;
    };
    // 7 characters of "CRSLog ", 303 x's and 4 of ".zip" make 314.
    const QString longName = QStringLiteral("CRSLog ") + QString(303, u'x') + QStringLiteral(".zip");
    QCOMPARE(longName.size(), 314);
    server.files = {file(QStringLiteral("CRSLog 1.zip"), "first"),
                    file(QStringLiteral("CRSLog folder.zip"), {}, true),
                    file(longName, "long"),
                    file(QStringLiteral("CRSLog 2.zip"), "second"),
                    file(QStringLiteral("../CRSLog up.zip"), "outside"),
                    file(QStringLiteral("CRSLog 3.zip"), "third")};
    TestWinePrefix prefix;
    auto control = newControl();
    control->setPassiveMode(true);
    RecordingRowHost host;
    control->StartDownload(&host, server.address(), QStringLiteral("u"), QStringLiteral("p"), QString(),
                           QStringLiteral("Log Files"), QStringLiteral("C:\\Down\\"), QStringLiteral("\\in\\"),
                           QStringLiteral("CRS"), 0, {});
    QTRY_VERIFY_WITH_TIMEOUT(control->allClosed(), Wait);
    auto *download = qobject_cast<tFtpDownload *>(control->transfer(0));
    const QString folder = prefix.native(QStringLiteral("C:\\Down"));
    QCOMPARE(filesIn(folder),
             (QStringList{QStringLiteral("CRSLog 1.zip"), QStringLiteral("CRSLog 2.zip"), QStringLiteral("CRSLog 3.zip")}));
    QCOMPARE(readTestFile(folder + QStringLiteral("/CRSLog 3.zip")), QByteArray("third"));
    // The problem entries do not fail the transfer; only the three good archives count as
    // retrieved.
    QCOMPARE(download->outcome(), FtpOutcome::Completed);
    QCOMPARE(download->retrievedCount(), 3);
    QStringList problems;
    for (const FtpFileProblem &problem : download->problems())
        problems.append(problem.name + (problem.skipped ? QStringLiteral(" skipped") : QStringLiteral(" failed")));
    // Skipped entries, the directory and the unsafe name, are listed before the one that failed,
    // although the long name comes earlier in the listing.
    QCOMPARE(problems, (QStringList{QStringLiteral("CRSLog folder.zip skipped"), QStringLiteral("../CRSLog up.zip skipped"),
                                    longName + QStringLiteral(" failed")}));
    QCOMPARE(download->problems().at(1).reason, QStringLiteral("NAME NOT SAFE"));
    // The reason names the local file as the user knows it.
    QVERIFY2(download->problems().at(2).reason.contains(QStringLiteral("C:\\Down\\") + longName),
             qPrintable(download->problems().at(2).reason));
    // A directory is skipped without any RETR being sent for it.
    QVERIFY(!server.commands.contains(QStringLiteral("RETR CRSLog folder.zip")));
    // Six entries listed, three retrieved.
    QCOMPARE(download->row().statusText, QStringLiteral("3 of 6 Files Downloaded"));
    QVERIFY(download->row().red);
}

// Two rounds of the same download into a folder that already holds "CRSLog a.zip". The cut-short
// ".zi" file must replace it under the ".zip" name, and the text file keeps its own name.
void TestFtpControl::cutShortNamesAndRepeatedDownloads()
{
    // A name cut short to ".zi" is saved as ".zip" and replaces an earlier download of it; other
    // names keep theirs.
    FakeFtpServer server;
    FakeFtpServer::File cut;
    cut.name = QStringLiteral("CRSLog a.zi");
    cut.data = "new archive";
    FakeFtpServer::File notes;
    notes.name = QStringLiteral("CRSLog notes.txt");
    notes.data = "notes";
    server.files = {cut, notes};
    TestWinePrefix prefix;
    const QString folder = prefix.native(QStringLiteral("C:\\Down"));
    // The folder and the earlier archive are made before any transfer starts, so the first round
    // already replaces a real file.
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeTestFile(folder + QStringLiteral("/CRSLog a.zip"), "old archive"));
    auto control = newControl();
    control->setPassiveMode(true);
    // The second round is chained behind the first, since both have the same category and brand.
    for (int round = 0; round < 2; ++round)
        control->StartDownload(nullptr, server.address(), QStringLiteral("u"), QStringLiteral("p"), QString(),
                               QStringLiteral("Log Files"), QStringLiteral("C:\\Down\\"), QStringLiteral("\\in\\"),
                               QStringLiteral("CRS"), 0, {});
    QTRY_VERIFY_WITH_TIMEOUT(control->allClosed(), Wait);
    // Only two files after two rounds, so a repeated download replaces its file instead of adding
    // a copy.
    QCOMPARE(filesIn(folder), (QStringList{QStringLiteral("CRSLog a.zip"), QStringLiteral("CRSLog notes.txt")}));
    QCOMPARE(readTestFile(folder + QStringLiteral("/CRSLog a.zip")), QByteArray("new archive"));
    auto *download = qobject_cast<tFtpDownload *>(control->transfer(1));
    // files() reports the names as saved, with the cut name already extended to ".zip".
    QCOMPARE(download->files(), (QStringList{QStringLiteral("CRSLog a.zip"), QStringLiteral("CRSLog notes.txt")}));
}

// A failAfter of -1 lets the store finish; 100000 makes the fake server fail the store part-way.
void TestFtpControl::uploadTakesItsNameOnlyWhenWhole_data()
{
    QTest::addColumn<qint64>("failAfter");
    QTest::addColumn<bool>("refuseRename");
    QTest::newRow("the server takes the whole file") << qint64(-1) << false;
    QTest::newRow("the server fails half-way") << qint64(100000) << false;
    QTest::newRow("the server refuses the rename") << qint64(-1) << true;
}

// An upload is first stored under a ".part" name and only renamed when whole. A store that fails
// part-way or a refused rename must leave no file on the server, and the part file must be
// deleted.
void TestFtpControl::uploadTakesItsNameOnlyWhenWhole()
{
    QFETCH(qint64, failAfter);
    QFETCH(bool, refuseRename);
    FakeFtpServer server;
    // These two settings make the fake server fail the store or refuse the rename, depending on
    // the row.
    server.failStoreAfter = failAfter;
    server.refuseRename = refuseRename;
    TestWinePrefix prefix;
    const QString name = QStringLiteral("Store1_CRSLog 12_13_2026 9_00_00_AM.zip");
    const QByteArray archive = randomTestBytes(400 * 1024);
    QVERIFY(prefix.writeFile(QStringLiteral("C:\\Up\\") + name, archive));
    auto control = newControl();
    control->setPassiveMode(true);
    control->StartUpload(nullptr, server.address(), QStringLiteral("u"), QStringLiteral("p"), QString(),
                         QStringLiteral("Log Files"), QStringLiteral("C:\\Up\\"), QStringLiteral("\\in\\"),
                         QStringLiteral("CRS"), name);
    QTRY_VERIFY_WITH_TIMEOUT(control->allClosed(), Wait);
    tFtp *upload = control->transfer(0);
    // Stored under a temporary name, never under the final one before it was whole.
    QVERIFY(server.commands.contains(QStringLiteral("STOR /in/") + name + QStringLiteral(".part")));
    // Only the clean row ends with the archive under its final name and nothing else stored.
    if (failAfter < 0 && !refuseRename) {
        QVERIFY2(upload->outcome() == FtpOutcome::Completed, qPrintable(upload->reason()));
        QCOMPARE(server.stored.keys(), QStringList{name});
        QCOMPARE(server.stored.value(name), archive);
        return;
    }
    QCOMPARE(upload->outcome(), FtpOutcome::Failed);
    QVERIFY(upload->row().red);
    QVERIFY(server.stored.isEmpty()); // the temporary file was deleted, the final name never used
    QVERIFY(server.received(QStringLiteral("DELE")));
}

// A slowed upload of a 4 MiB archive is aborted mid-transfer; neither the final file nor a partial
// one may stay in the server folder.
void TestFtpControl::abortedUploadLeavesNoFile()
{
    QFETCH(FtpTestServer::Kind, kind);
    QFETCH(bool, passive);
    FtpTestServer server(kind);
    // The rate cap keeps the upload running long enough for the abort to land in the middle of it.
    server.setMaxRate(256 * 1024);
    QVERIFY2(server.start(), qPrintable(server.error()));
    TestWinePrefix prefix;
    const QString name = QStringLiteral("Store1_CRSLog 12_13_2026 9_00_00_AM.zip");
    QVERIFY(prefix.writeFile(QStringLiteral("C:\\Up\\") + name, randomTestBytes(4 * 1024 * 1024)));
    auto control = newControl();
    control->setPassiveMode(passive);
    RecordingRowHost host;
    control->StartUpload(&host, server.address(), server.userName(), server.password(), QString(),
                         QStringLiteral("Log Files"), QStringLiteral("C:\\Up\\"),
                         windowsRemote(server, QStringLiteral("incoming")), QStringLiteral("CRS"), name);
    tFtp *upload = control->transfer(0);
    // The status ends in " bytes" once data is moving.
    QTRY_VERIFY_WITH_TIMEOUT(upload->row().statusText.endsWith(QLatin1String(" bytes")), Wait);
    host.rows[0]->onAbort();
    QTRY_VERIFY_WITH_TIMEOUT(control->allClosed(), Wait);
    QCOMPARE(upload->outcome(), FtpOutcome::Aborted);
    QCOMPARE(upload->row().statusText, QStringLiteral("Transfer Aborted"));
    // The remote folder is empty, so the temporary upload file was removed too.
    QCOMPARE(filesIn(server.root() + QStringLiteral("/incoming")), QStringList());
}

// Three downloads against a server that accepts and never greets. Abort must end the connecting
// first one and the pending second one, and the third then connects once the first has closed.
void TestFtpControl::abortWorksBeforeAnyData()
{
    // A server that takes the connection and never greets: Abort is there at once and ends the
    // row; a download waiting behind it is passed over when aborted too.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    TestWinePrefix prefix;
    auto control = newControl();
    RecordingRowHost host;
    const QString url = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
    // All three have the same category and brand, so the second and third are chained behind the
    // first.
    for (int i = 0; i < 3; ++i)
        control->StartDownload(&host, url, QStringLiteral("u"), QStringLiteral("p"), QString(),
                               QStringLiteral("Log Files"), QStringLiteral("C:\\Down\\"), QStringLiteral("\\x\\"),
                               QStringLiteral("CRS"), 0, {});
    QVERIFY(host.rows[0]->abortEnabled);
    QVERIFY(host.rows[1]->abortEnabled);
    // Waits until the first download's connection has reached the server, so its abort lands
    // before any reply.
    QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), Wait);
    // Aborting a pending transfer ends its row at once, without waiting for its turn.
    host.rows[1]->onAbort(); // the waiting one
    QCOMPARE(host.rows[1]->texts.last(), QStringLiteral("Transfer Aborted"));
    host.rows[0]->onAbort();
    // The first one closes as aborted even though the server never spoke.
    QTRY_VERIFY_WITH_TIMEOUT(control->transfer(0)->closed(), Wait);
    QCOMPARE(control->transfer(0)->outcome(), FtpOutcome::Aborted);
    QVERIFY(!host.rows[0]->abortEnabled);
    // The aborted waiting one never connects; the third, behind it, does.
    QTRY_VERIFY_WITH_TIMEOUT(control->transfer(1)->closed(), Wait);
    QCOMPARE(control->transfer(1)->outcome(), FtpOutcome::Aborted);
    // The third connects after the aborted second one is passed over, and is then aborted so the
    // test can end.
    QTRY_VERIFY_WITH_TIMEOUT(host.rows[2]->texts.contains(QStringLiteral(" connected to ") + url), Wait);
    host.rows[2]->onAbort();
    QTRY_VERIFY_WITH_TIMEOUT(control->allClosed(), Wait);
}

// A server that never greets must end an upload through the login bound, not the stall bound,
// which is set far longer here.
void TestFtpControl::silentGreetingEndsAtTheLoginBound()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    TestWinePrefix prefix;
    auto control = newControl();
    FtpClientOptions options = control->clientOptions();
    options.stallTimeoutMs = 600000; // not the bound that ends it
    options.loginTimeoutMs = 300;
    control->setClientOptions(options);
    // The default login bound is positive.
    QCOMPARE(FtpClientOptions().loginTimeoutMs > 0, true); // never unbounded by default
    control->StartUpload(nullptr, QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()), QStringLiteral("u"),
                         QStringLiteral("p"), QString(), QStringLiteral("Log Files"), QStringLiteral("C:\\Up\\"),
                         QStringLiteral("\\x\\"), QStringLiteral("CRS"), QStringLiteral("x.zip"));
    QTRY_VERIFY_WITH_TIMEOUT(control->allClosed(), Wait);
    QCOMPARE(control->transfer(0)->outcome(), FtpOutcome::TimedOut);
    QCOMPARE(control->transfer(0)->row().statusText, QStringLiteral("Transfer timed out"));
}

// Runs this binary as a child in an environment where the download folder's disk fills up, then
// checks the child's printed problem lines and commands.
void TestFtpControl::fullDiskSaysSoInWindowsForm()
{
    // The download folder's disk fills up during the first archive: its line says the disk is full
    // and names the file as C:\...; the second archive is still asked for.
    TestWinePrefix prefix;
    const QString folder = prefix.native(QStringLiteral("C:\\Down"));
    QVERIFY(QDir().mkpath(folder));
    QString output;
    // fullDiskEnvironment sets up the full disk for the folder; WINEPREFIX sends the child's C:
    // paths into this test's prefix.
    QProcessEnvironment env = fullDiskEnvironment(folder, 100000);
    env.insert(QStringLiteral("WINEPREFIX"), prefix.prefix());
    // The child must exit normally; its output then holds what the download reported.
    QCOMPARE(runThisAsChild({QStringLiteral("--child-full-disk")}, &output, env), ChildEnd::Finished);
    QVERIFY2(output.contains(QStringLiteral("PROBLEM CRSLog big.zip: Cannot write C:\\Down\\CRSLog big.zip: the disk "
                                            "is full")),
             qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("ASKED RETR CRSLog small.zip")), qPrintable(output));
    // The file that could not be written completely is not left in the folder.
    QVERIFY(!QFile::exists(folder + QStringLiteral("/CRSLog big.zip")));
}

namespace {

// The child of fullDiskSaysSoInWindowsForm: one download from a server of its own; prints what
// went wrong with each file.
int fullDiskChild()
{
    // Two archives: a big random one first, which meets the full disk, then a tiny one that must
    // still be asked for.
    FakeFtpServer server;
    FakeFtpServer::File big;
    big.name = QStringLiteral("CRSLog big.zip");
    big.data = randomTestBytes(400 * 1024);
    FakeFtpServer::File small;
    small.name = QStringLiteral("CRSLog small.zip");
    small.data = "small";
    server.files = {big, small};
    // The child has no test object, so it builds its own clock and control with the same fixed
    // time.
    FakeClock clock{QDate(2026, 12, 13), QTime(9, 30)};
    tFtpControl control(clock);
    control.setPassiveMode(true);
    control.StartDownload(nullptr, server.address(), QStringLiteral("u"), QStringLiteral("p"), QString(),
                          QStringLiteral("Log Files"), QStringLiteral("C:\\Down\\"), QStringLiteral("\\in\\"),
                          QStringLiteral("CRS"), 0, {});
    // QTRY is not available outside a test function, so events are pumped by hand until every
    // transfer closes or 20 seconds pass.
    QDeadlineTimer deadline(20000);
    while (!control.allClosed() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    auto *download = qobject_cast<tFtpDownload *>(control.transfer(0));
    for (const FtpFileProblem &problem : download->problems())
        std::printf("PROBLEM %s: %s\n", qPrintable(problem.name), qPrintable(problem.reason));
    for (const QString &command : server.commands)
        std::printf("ASKED %s\n", qPrintable(command));
    // The parent parses the printed lines; the exit code says only whether the download closed in
    // time.
    return control.allClosed() ? 0 : 1;
}

} // namespace

// A QCoreApplication is enough because every test uses only sockets and files.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // This flag is checked before QTest sees the arguments, so the child run skips the tests and
    // runs only fullDiskChild.
    if (argc > 1 && qstrcmp(argv[1], "--child-full-disk") == 0)
        return fullDiskChild();
    TestFtpControl test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_tftpcontrol.moc"
