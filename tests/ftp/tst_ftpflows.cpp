/*
 * Tests the flows that turn a list item into an archive and an FTP transfer, calling the FtpFlows
 * entry points against a FlowFixture that holds settings, a scripted user interface, shared state,
 * a transfer control and the transfer rows. A test sets up the site with useSettings or
 * customSite, may call autoRun for unattended runs, calls one entry point and checks the returned
 * Started: its kind, archive name and transfer. It also checks the archives written, the log
 * lines, the messages shown and the rows. Many rows point at noFtpServer, where the transfer
 * starts and then fails; waiting on control.allClosed lets each transfer end before the fixture
 * goes away.
 */
#include "ftp/ftpflows.h"
#include "ftp/ftpselect.h"
#include "ftp/tftpcontrol.h"
#include "platform/paths.h"
#include "support/ftpflowfixture.h"
#include "support/ftprows.h"
#include "support/ftpserver.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using UI = ScriptedUserInterface;
// Upper bound in milliseconds for each timed wait.
constexpr int Wait = 20000;
// Every expected archive name ends with this suffix after the name part, so the fixture's clock
// must produce it.
const QString Stamp = QStringLiteral("3_7_2005 4_05_09_PM.zip");

} // namespace

class TestFtpFlows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void siteOfSettings();
    void uploadFamily_data();
    void uploadFamily();
    void uploadWithoutDirectoryStartsNothing_data();
    void uploadWithoutDirectoryStartsNothing();
    void noFilesStillStartsTheTransfer();
    void captureAndPluUploads();
    void downloadFolders_data();
    void downloadFolders();
    void unreadablePasswordStartsNoTransfer();
    void uploadAndDownloadArrive_data() { addFtpServerRows(); }
    void uploadAndDownloadArrive();
};

void TestFtpFlows::siteOfSettings()
{
    // Filled with values that differ from the default site's, so either source shows in the
    // result.
    Settings::FtpSettings ftp;
    ftp.url = QStringLiteral("dealer.example:2121");
    ftp.userName = QStringLiteral("store");
    ftp.password = QStringLiteral("pw");
    ftp.path = QStringLiteral("\\stores\\");
    ftp.passive = true;
    // The default site ignores the stored values, but not the data connection's mode.
    FtpFlows::Site site = FtpFlows::siteOf(ftp);
    QCOMPARE(site.url, QString::fromLatin1(Contact::FtpSite));
    QCOMPARE(site.userName, QStringLiteral("anonymous"));
    QCOMPARE(site.password, QString::fromLatin1(Contact::SupportEmail));
    QCOMPARE(site.path, QStringLiteral("\\incoming\\"));
    QVERIFY(site.passive);
    // With custom set, every stored value is taken as given.
    ftp.custom = 1;
    site = FtpFlows::siteOf(ftp);
    QCOMPARE(site.url, ftp.url);
    QCOMPARE(site.userName, ftp.userName);
    QCOMPARE(site.password, ftp.password);
    QCOMPARE(site.path, ftp.path);
}

// Each row is a list item, a data file it archives, the folder that receives the archive, the
// expected name before the stamp, and the transfer's brand.
void TestFtpFlows::uploadFamily_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("file");    // a file the category takes
    QTest::addColumn<QString>("folder");  // FTP Upload folder
    QTest::addColumn<QString>("name");    // archive name without the stamp
    QTest::addColumn<QString>("brand");
    QTest::addColumn<bool>("custom");     // [FTP] Custom

    const QString crs = QStringLiteral("D:\\Poll\\CRS FTP Upload\\");
    QTest::newRow("Log Files") << "Log Files" << "D:\\Poll\\History.DB" << crs << "Store1_CRSLog " << "CRS" << true;
    QTest::newRow("Setup Files") << "Setup Files" << "D:\\Poll\\Machine.DB" << crs << "Store1_CRSSetup " << "CRS"
                                 << true;
    QTest::newRow("Report Files") << "Report Files" << "D:\\Poll\\EcrRpt1.DB" << crs << "Store1_CRSReport "
                                  << "CRS" << true;
    QTest::newRow("All Program Files") << "All Program Files" << "D:\\Poll\\Program Data\\0001.EcrPrg.DB" << crs
                                       << "Store1_CRSAllProgram " << "CRS" << true;
    // A default-site row: the archive name still begins with CustomName.
    QTest::newRow("All Files, default site keeps the custom name")
        << "All Files" << "D:\\Poll\\AllPolls.DB" << crs << "Store1_CRSAllFiles " << "CRS" << false;
    // Inventory has no brand, and its name part has no underscore.
    QTest::newRow("Inventory") << "Inventory" << "C:\\Inv\\Stock.DB" << "C:\\Inv\\Inventory FTP Upload\\"
                               << "Store1InventoryFiles " << "" << true;
}

void TestFtpFlows::uploadFamily()
{
    QFETCH(QString, item);
    QFETCH(QString, file);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, brand);
    QFETCH(bool, custom);
    FlowFixture f;
    const QString url = noFtpServer();
    if (custom)
        f.customSite(url);
    else
        f.useSettings(QStringLiteral("[FTP]\nCustom=0\nCustomName=Store1\n"));
    // A file in the category's data folder, so the archive has content.
    QVERIFY(f.prefix.writeFile(file, "data"));
    // Maps the two aliases to the data folders that the uploads read from.
    QVERIFY(f.prefix.writeFile(QStringLiteral("C:\\aliases.cfg"),
                               "[TESSARY_CRS_DATA]\nPATH=D:\\Poll\n\n[Tessary Inventory]\nPATH=C:\\Inv\n"));
    QVERIFY(f.aliases.load(f.native(QStringLiteral("C:\\aliases.cfg"))));
    f.state.directoryPaths[4] = QStringLiteral("C:\\Inv");
    // A custom destination never takes an upload's archive away.
    f.state.pathType = 1;
    f.state.path = QStringLiteral("C:\\Elsewhere");
    f.autoRun();

    // Unattended, because autoRun was called before it.
    const FtpFlows::Started started = FtpFlows::uploadListItem(f.ctx, f.station, item);

    QCOMPARE(started.kind, FtpFlows::Started::Transfer);
    QCOMPARE(started.name, name + Stamp);
    // Exactly one archive, named like the transfer, in the category's upload folder.
    QCOMPARE(f.archivesIn(folder), QStringList{name + Stamp});
    QVERIFY(!QFileInfo::exists(f.native(QStringLiteral("C:\\Elsewhere"))));
    // The custom site's expected path is "\in\", joined to the URL; the default site is its
    // contact address plus "\incoming\".
    const QString site = custom ? url + QStringLiteral("\\in\\")
                                : QString::fromLatin1(Contact::FtpSite) + QStringLiteral("\\incoming\\");
    // Recorded as "<archive> to <site and path>"; no created files and no log lines, because the
    // upload started.
    QCOMPARE(*f.state.uploadedFiles, QStringList{name + Stamp + QStringLiteral(" to ") + site});
    QVERIFY(f.state.createdFiles->isEmpty());
    QVERIFY(f.lines().isEmpty());
    QCOMPARE(f.ui.count(UI::DisplayMessage), 0);
    QVERIFY(f.ui.panels.contains(QStringLiteral("pnlFTP")));

    tFtp *transfer = started.transfer;
    QVERIFY(transfer);
    QVERIFY(transfer->isUpload());
    QCOMPARE(transfer->caption(), item);
    QCOMPARE(transfer->brand(), brand);
    QCOMPARE(transfer->localPath(), folder);
    QCOMPARE(f.rows.rows.size(), 1);
    // Waits for the transfer to close; then it must have failed, since nobody listens there, and
    // its row is red.
    QTRY_VERIFY_WITH_TIMEOUT(f.control.allClosed(), Wait);
    QCOMPARE(transfer->outcome(), FtpOutcome::Failed); // nobody listens there
    QVERIFY(f.rows.rows[0]->red);
}

void TestFtpFlows::uploadWithoutDirectoryStartsNothing_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("download");
    QTest::addColumn<QString>("line");
    QTest::newRow("Log Files upload") << "Log Files" << false << "ERROR: Auto Archiving/Emailing Log Files";
    QTest::newRow("Report Files upload") << "Report Files" << false << "ERROR: Auto FTP Archiving Report Files";
    QTest::newRow("Setup Files download") << "Setup Files" << true
                                          << "ERROR: Auto FTP Downloading Setup Files: NO DATA DIRECTORY";
}

// With no data directory selected, nothing starts. Unattended runs log one line, record no files
// and show no message; attended runs show a single prompt and no line.
void TestFtpFlows::uploadWithoutDirectoryStartsNothing()
{
    QFETCH(QString, item);
    QFETCH(bool, download);
    QFETCH(QString, line);
    for (const bool unattended : {false, true}) {
        FlowFixture f;
        f.customSite(noFtpServer());
        f.state.aliasSelected = -1;
        if (unattended)
            f.autoRun();
        const FtpFlows::Started started = download ? FtpFlows::downloadListItem(f.ctx, f.station, item)
                                                   : FtpFlows::uploadListItem(f.ctx, f.station, item);
        QCOMPARE(started.kind, FtpFlows::Started::Nothing);
        // -1 means the control never started a transfer.
        QCOMPARE(f.control.lastSeq(), -1);
        QVERIFY(f.rows.rows.isEmpty());
        if (unattended) {
            QCOMPARE(f.lines(), QStringList{line});
            QVERIFY(f.state.uploadedFiles->isEmpty());
            QVERIFY(f.state.downloadedFiles->isEmpty());
            QCOMPARE(f.ui.count(UI::DisplayMessage), 0);
        } else {
            QCOMPARE(f.ui.texts(UI::DisplayMessage), QStringList{QStringLiteral("Please select a data directory.")});
        }
    }
}

void TestFtpFlows::noFilesStillStartsTheTransfer()
{
    FtpTestServer server(FtpTestServer::Pyftpdlib);
    QVERIFY2(server.start(), qPrintable(server.error()));
    FlowFixture f;
    // A real server, but no data files exist for the item.
    f.customSite(server.address(), server.userName(), server.password(), windowsRemote(server, "incoming"));
    f.autoRun();

    const FtpFlows::Started started = FtpFlows::uploadListItem(f.ctx, f.station, QStringLiteral("Log Files"));

    QCOMPARE(started.kind, FtpFlows::Started::Transfer);
    // The transfer still starts with the usual name, yet no archive is built; the log line says
    // there were no files.
    QCOMPARE(started.name, QStringLiteral("Store1_CRSLog ") + Stamp);
    QVERIFY(f.archivesIn(QStringLiteral("D:\\Poll\\CRS FTP Upload")).isEmpty());
    QCOMPARE(f.lines(), QStringList{QStringLiteral("ERROR: Auto FTP Archiving Log Files: NO FILES")});
    QCOMPARE(f.state.uploadedFiles->size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(f.control.allClosed(), Wait);
    // The row shows the archiving error in red and nothing reaches the server.
    QCOMPARE(started.transfer->row().statusText, QStringLiteral("Error Achiving Files"));
    QVERIFY(started.transfer->row().red);
    QVERIFY(QDir(server.root() + QStringLiteral("/incoming")).isEmpty());
}

void TestFtpFlows::captureAndPluUploads()
{
    FlowFixture f;
    // Custom 0: the side panels label their archives without the custom name.
    f.useSettings(QStringLiteral("[FTP]\nCustom=0\nCustomName=Store1\nPassive=1\n"));
    QVERIFY(f.prefix.writeFile(QStringLiteral("D:\\Brack\\a.dat"), "dat"));
    f.state.brackwaterPath = QStringLiteral("D:\\Brack");
    QVERIFY(f.prefix.writeFile(QStringLiteral("D:\\Poll\\Program Data\\0001.PLU.DB"), "plu"));

    // From the list, this item only opens a side panel and starts no transfer; captureUpload is
    // what uploads.
    QCOMPARE(FtpFlows::uploadListItem(f.ctx, f.station, QStringLiteral("Brackwater")).kind,
             FtpFlows::Started::SidePanel);
    QCOMPARE(f.control.lastSeq(), -1);
    FtpFlows::Started started = FtpFlows::captureUpload(f.ctx, f.station, FtpFlows::CaptureProduct::Brackwater);
    QCOMPARE(started.name, QStringLiteral("_Brackwater ") + Stamp);
    QCOMPARE(f.archivesIn(QString::fromLatin1(FtpFlows::BrackwaterUploadFolder)), QStringList{started.name});
    QCOMPARE(started.transfer->caption(), QStringLiteral("Brackwater"));
    QCOMPARE(started.transfer->brand(), QString());
    QVERIFY(started.transfer->client().passiveMode());

    QStringList shown;
    // Program ids come from the files in "Program Data"; here "0001" from 0001.PLU.DB reaches the
    // callback.
    QVERIFY(FtpFlows::fillProgramIds(f.ctx, [&](const QStringList &items) { shown = items; }));
    QCOMPARE(shown, QStringList{QStringLiteral("0001")});
    QVERIFY(!f.ui.panels.contains(QStringLiteral("pnlArchivePLU")));
    // Uploads the ids that were shown; the archive goes to the brand's upload folder.
    started = FtpFlows::pluUpload(f.ctx, f.station, shown);
    QCOMPARE(started.name, QStringLiteral("_CRSPLU ") + Stamp);
    QCOMPARE(f.archivesIn(QStringLiteral("D:\\Poll\\CRS FTP Upload")), QStringList{started.name});
    // "PLU", so a download of "PLU/UPC Files" does not wait behind it.
    QCOMPARE(started.transfer->caption(), QStringLiteral("PLU"));
    QCOMPARE(started.transfer->brand(), QStringLiteral("CRS"));
    QCOMPARE(f.ui.count(UI::DisplayMessage), 0);
    QTRY_VERIFY_WITH_TIMEOUT(f.control.allClosed(), Wait);
}

// down is the [FTPDown] text, line the downloadedFiles entry expected, local the folder with a
// trailing backslash, and flags the FtpDownloadFlag bits. names counts the non-empty names:
// NameCount=3 with an empty Name2 gives 2.
void TestFtpFlows::downloadFolders_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("down"); // [FTPDown]
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("brand");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("names");

    using namespace FtpDownloadFlag;
    QTest::newRow("brand category") << "Log Files" << "Today=1\nYesterday=1\n"
                                    << "Log Files to D:\\Poll\\CRS FTP Download" << "D:\\Poll\\CRS FTP Download\\"
                                    << "CRS" << int(Today | Yesterday) << 0;
    QTest::newRow("inventory") << "Inventory" << "All=1\n" << "Inventory to C:\\Inv\\Inventory FTP Download"
                               << "C:\\Inv\\Inventory FTP Download\\" << "" << int(AllDates) << 0;
    // Here the log line still names the product's default download folder while the transfer
    // writes to DownPath.
    QTest::newRow("Snapwell, custom folder")
        << "Snapwell" << "DownCust=1\nDownPath=C:\\Mine\nByName=1\nNameCount=3\nName1=b\nName2=\nName3=a\n"
        << "Snapwell to C:\\Program Files\\KESTRUNE SYSTEMS\\SNAPWELL\\FTP Download"
        << "C:\\Mine\\" << "" << int(ByName) << 2;
}

void TestFtpFlows::downloadFolders()
{
    QFETCH(QString, item);
    QFETCH(QString, down);
    QFETCH(QString, line);
    QFETCH(QString, local);
    QFETCH(QString, brand);
    QFETCH(int, flags);
    QFETCH(int, names);
    FlowFixture f;
    f.state.directoryPaths[4] = QStringLiteral("C:\\Inv");
    f.autoRun();

    // From the default site nothing is downloaded; the line is there all the same.
    f.useSettings(QStringLiteral("[FTP]\nCustom=0\n[FTPDown]\n") + down);
    FtpFlows::Started started = FtpFlows::downloadListItem(f.ctx, f.station, item);
    QCOMPARE(started.kind, FtpFlows::Started::Refused);
    QCOMPARE(f.ui.texts(UI::DisplayMessage), QStringList{QStringLiteral("Cannot Download from Default Site!")});
    QCOMPARE(*f.state.downloadedFiles, QStringList{line});
    QCOMPARE(f.control.lastSeq(), -1);

    // The custom site starts the transfer and records the line a second time.
    f.customSite(noFtpServer(), QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("\\in\\"),
                 QStringLiteral("Passive=1\n[FTPDown]\n") + down);
    started = FtpFlows::downloadListItem(f.ctx, f.station, item);
    QCOMPARE(started.kind, FtpFlows::Started::Transfer);
    QCOMPARE(*f.state.downloadedFiles, (QStringList{line, line}));
    auto *download = qobject_cast<tFtpDownload *>(started.transfer);
    QVERIFY(download);
    QCOMPARE(download->localPath(), local);
    QCOMPARE(download->brand(), brand);
    QCOMPARE(download->caption(), item);
    QCOMPARE(download->remotePath(), QStringLiteral("\\in\\"));
    QCOMPARE(int(download->downloadFlags()), flags);
    QCOMPARE(download->nameCount(), names);
    QVERIFY(download->client().passiveMode());
    // The local download folder exists once the transfer has been set up.
    QVERIFY(directoryExists(excludeTrailingBackslash(local)));
    QTRY_VERIFY_WITH_TIMEOUT(f.control.allClosed(), Wait);
}

// The custom site's saved password cannot be read: no transfer logs in with another one (the
// default site's); the refusal names the secret and its store.
void TestFtpFlows::unreadablePasswordStartsNoTransfer()
{
    FlowFixture f;
    f.state.directoryPaths[4] = QStringLiteral("C:\\Inv");
    f.useSettings(QStringLiteral("[FTP]\nCustom=1\nURL=%1\nUserName=u\nPath=\\in\\\n").arg(noFtpServer()));
    const QString ini = f.settingsDir.filePath(QStringLiteral("agent.INI"));
    const QString store = f.settingsDir.filePath(QStringLiteral("s"));
    // The password goes through SettingsFile, and the refusal below names the store file "s" in
    // the settings folder.
    QVERIFY(SettingsFile(ini).writeString(Settings::SectionFtp, Settings::KeyPassword, QStringLiteral("site-pw")));
    // Owner read/write plus read by others; the checks below expect the password to be unreadable
    // after this.
    QVERIFY(QFile::setPermissions(store, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    // Settings are read again so the flows see the stored password entry.
    f.ctx.settings = *SettingsFile(ini).readValues();

    for (const bool upload : {false, true}) {
        const FtpFlows::Started started = upload ? FtpFlows::uploadListItem(f.ctx, f.station, QStringLiteral("Inventory"))
                                                 : FtpFlows::downloadListItem(f.ctx, f.station, QStringLiteral("Inventory"));
        QCOMPARE(started.kind, FtpFlows::Started::Refused);
        // Both directions are refused the same way, and the last message shown is the refusal's
        // reason.
        QVERIFY2(started.reason.contains(QStringLiteral("FTP password ([FTP] Password) could not be read")),
                 qPrintable(started.reason));
        QVERIFY2(started.reason.contains(store), qPrintable(started.reason));
        QCOMPARE(f.control.lastSeq(), -1);
        QCOMPARE(f.ui.texts(UI::DisplayMessage).last(), started.reason);
    }
}

void TestFtpFlows::uploadAndDownloadArrive()
{
    QFETCH(FtpTestServer::Kind, kind);
    QFETCH(bool, passive);
    FtpTestServer server(kind);
    QVERIFY2(server.start(), qPrintable(server.error()));
    FlowFixture f;
    f.customSite(server.address(), server.userName(), server.password(), windowsRemote(server, "incoming"),
                 QStringLiteral("Passive=%1\n[FTPDown]\nAll=1\n").arg(passive ? 1 : 0));
    // 300000 random bytes compress poorly, so the archive exceeds 1000 bytes; the empty file still
    // gets archived.
    QVERIFY(f.prefix.writeFile(QStringLiteral("D:\\Poll\\History.DB"), randomTestBytes(300000)));
    QVERIFY(f.prefix.writeFile(QStringLiteral("D:\\Poll\\Pending.DB"), QByteArray()));

    const FtpFlows::Started up = FtpFlows::uploadListItem(f.ctx, f.station, QStringLiteral("Log Files"));
    QTRY_VERIFY_WITH_TIMEOUT(f.control.allClosed(), Wait);
    QCOMPARE(up.transfer->outcome(), FtpOutcome::Completed);
    QCOMPARE(up.transfer->client().passiveMode(), passive);
    const QByteArray archive = readTestFile(f.native(QStringLiteral("D:\\Poll\\CRS FTP Upload\\") + up.name));
    QVERIFY(archive.size() > 1000);
    // The server's copy matches the local archive byte for byte.
    QCOMPARE(readTestFile(server.root() + QStringLiteral("/incoming/") + up.name), archive);

    // Another brand's archive stays on the server; this brand's lands in its download folder.
    QVERIFY(writeTestFile(server.root() + QStringLiteral("/incoming/Store1_TECLog ") + Stamp, "tec"));
    const FtpFlows::Started down = FtpFlows::downloadListItem(f.ctx, f.station, QStringLiteral("Log Files"));
    QTRY_VERIFY_WITH_TIMEOUT(f.control.allClosed(), Wait);
    QCOMPARE(down.transfer->outcome(), FtpOutcome::Completed);
    const QString downloads = f.native(QStringLiteral("D:\\Poll\\CRS FTP Download"));
    // Only this brand's archive lands in the download folder, identical to what was uploaded.
    QCOMPARE(QDir(downloads).entryList(QDir::Files | QDir::Hidden), QStringList{up.name});
    QCOMPARE(readTestFile(downloads + u'/' + up.name), archive);
}

QTEST_GUILESS_MAIN(TestFtpFlows)
#include "tst_ftpflows.moc"
