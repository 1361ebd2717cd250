// What delete and merge do before they change anything: they wait for a job of another agent and
// then give up with every file as it was, and a merge refuses an archive whose tables do not come
// out whole.

#include "base/joblock.h"
#include "datadirs/datadirectories.h"
#include "reports/reportdelete.h"
#include "reports/reportmerge.h"
#include "support/archivecheck.h"
#include "support/archivefixture.h"
#include "support/craftedzip.h"
#include "support/lockholder.h"
#include "support/polltables.h"
#include "support/settingssite.h"
#include "tools/polldatagenerator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using PollTables::snapshot;
using UI = ScriptedUserInterface;

namespace {

const QString Poll = QStringLiteral("D:\\Poll");

// Polls, report tables and the log tables, made once and copied into each test's D:\Poll.
void pollData(ArchiveFixture &f)
{
    static QTemporaryDir made;
    static bool generated = false;
    if (!generated) {
        PollDataOptions options;
        options.folder = made.path();
        options.brand = QStringLiteral("Samsung");
        options.days = 4;
        options.pollsPerDay = 2;
        options.rowsPerReport = 3;
        options.lastDay = QDate(2005, 3, 6);
        generatePollData(options);
        generated = true;
    }
    // The Samsung data set lives in the Samsung Data Directory, which is selected.
    f.state.directoryPaths[1] = Poll;
    f.state.aliasChoice = QStringList{DataDirs::aliasName(1)};
    f.state.aliasSelected = 0;
    const QString folder = f.native(Poll);
    QDir().mkpath(folder);
    for (const QString &name : QDir(made.path()).entryList(QDir::Files))
        QVERIFY(QFile::copy(QDir(made.path()).filePath(name), QDir(folder).filePath(name)));
    for (const char *log : {"History.DB", "History.PX", "CommLog.DB"})
        QVERIFY(f.prefix.writeFile(Poll + u'\\' + QLatin1String(log), "log"));
}

// An archive of the folder's AllPolls and report tables; the report tables encrypted with the
// password (when one is given), AllPolls not, so a merge that went on without them would bring
// polls without their report rows.
QString archiveOf(ArchiveFixture &f, const QString &password)
{
    const QString archive = Poll + QStringLiteral("\\Samsung Archive Folder\\AllFiles 3_7_2005 4_05_09_PM.zip");
    QDir().mkpath(f.native(Poll + QStringLiteral("\\Samsung Archive Folder")));
    ZipComponent maker;
    maker.setFileName(archive);
    const QStringList tables =
        QDir(f.native(Poll)).entryList({QStringLiteral("*.db"), QStringLiteral("*.px")}, QDir::Files);
    for (const QString &name : tables) {
        if (name.startsWith(QLatin1String("AllPolls."), Qt::CaseInsensitive))
            maker.addFiles(Poll + u'\\' + name);
    }
    if (!password.isEmpty())
        maker.setPassword(password);
    for (const QString &name : tables) {
        if (!name.startsWith(QLatin1String("AllPolls."), Qt::CaseInsensitive))
            maker.addFiles(Poll + u'\\' + name);
    }
    maker.save();
    maker.closeArchive();
    return archive;
}

} // namespace

class TestReportGuards : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void waitsForAnotherAgentThenGivesUp_data();
    void waitsForAnotherAgentThenGivesUp();
    void mergeRefusesAnArchiveItCannotOpen();
    void mergeOpensAnEncryptedArchiveWithThePassword();
    void mergeSaysAnUnreadableZipPassword();
    void mergeNamesAnUnreadableArchiveAsTheUserKnowsIt();
    void mergeRefusesAZipBomb();
};

void TestReportGuards::waitsForAnotherAgentThenGivesUp_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("Log Files") << "logs";
    QTest::newRow("All Report Files") << "reports";
    QTest::newRow("Delete Reports") << "by date";
    QTest::newRow("AllPolls/Reports") << "merge";
}

void TestReportGuards::waitsForAnotherAgentThenGivesUp()
{
    QFETCH(QString, operation);
    ArchiveFixture f;
    pollData(f);
    const QString archive = archiveOf(f, QString());
    const QStringList before = snapshot(f.native(Poll));
    ForeignLockHolder other;
    QVERIFY(other.hold(f.native(JobLock::lockFilePath())));
    JobLock::setWaitLimitMs(300);

    f.ui.script(UI::AskYesNo, {ModalResult::Yes, ModalResult::Yes});
    f.ui.openFiles = QStringList{archive};
    if (operation == u"logs")
        ReportDelete::deleteLogFiles(f.ctx);
    else if (operation == u"reports")
        ReportDelete::deleteAllReportFiles(f.ctx);
    else if (operation == u"by date")
        ReportDelete::deleteReports(f.ctx, QDate(2005, 3, 1), QDate(2005, 3, 31));
    else
        ReportMerge::mergeAllPollsReports(f.ctx);
    JobLock::setWaitLimitMs(-1);

    QVERIFY2(f.ui.texts(UI::DisplayMessage).last().startsWith(QLatin1String("Another job of the Tessary Archive Agent")),
             qPrintable(f.ui.texts(UI::DisplayMessage).join(u'\n')));
    QCOMPARE(snapshot(f.native(Poll)), before);
    QVERIFY(!f.state.busy);
}

void TestReportGuards::mergeRefusesAnArchiveItCannotOpen()
{
    ArchiveFixture f;
    pollData(f);
    const QString archive = archiveOf(f, QStringLiteral("violet4_4"));
    // Half the polls go, so a merge would have something to bring back.
    f.ui.script(UI::AskYesNo, {ModalResult::Yes});
    ReportDelete::deleteReports(f.ctx, QDate(2005, 3, 5), QDate(2005, 3, 6));
    const QStringList before = snapshot(f.native(Poll));

    // The merge has no password of its own and the one the handler offers fits no entry.
    const QString offered = wrongPassword(f.native(archive));
    ZipEventHandlers handlers(f.state, f.ui, [offered] { return offered; });
    handlers.attach(f.zip);
    f.ui.script(UI::AskYesNo, {ModalResult::Yes, ModalResult::Yes});
    f.ui.openFiles = QStringList{archive};
    ReportMerge::mergeAllPollsReports(f.ctx);
    // The wrong password is said once, by the need-password warning, not again per entry.
    const QStringList errors = f.ui.texts(UI::PlatformMessageBox);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(QLatin1String("The password you entered is incorrect.")), qPrintable(errors.first()));
    QCOMPARE(f.ui.texts(UI::DisplayMessage).last(), QStringLiteral("No reports were merged."));
    // The second question (merge now?) was never asked.
    QCOMPARE(f.ui.count(UI::AskYesNo), 2);
    QCOMPARE(snapshot(f.native(Poll)), before);
    QVERIFY(!QFileInfo::exists(f.native(ReportMerge::mergeAreaFolder(Poll))));
    QVERIFY(!f.state.busy);
}

void TestReportGuards::mergeOpensAnEncryptedArchiveWithThePassword()
{
    // The Zip Password of the Settings File opens the archive, as it does for a restore.
    SettingsSite site("[EMail]\r\nPassword=violet-9\r\n");
    ArchiveFixture f;
    QString error;
    const std::optional<SettingsValues> settings = SettingsFile(site.ini).readValues(&error);
    QVERIFY2(settings, qPrintable(error));
    f.ctx.settings = *settings;
    pollData(f);
    const QString archive = archiveOf(f, QStringLiteral("violet-9"));
    f.ui.script(UI::AskYesNo, {ModalResult::Yes});
    ReportDelete::deleteReports(f.ctx, QDate(2005, 3, 5), QDate(2005, 3, 6));
    f.ui.calls.clear();

    f.ui.script(UI::AskYesNo, {ModalResult::Yes, ModalResult::Yes});
    f.ui.openFiles = QStringList{archive};
    ReportMerge::mergeAllPollsReports(f.ctx);
    QCOMPARE(f.ui.texts(UI::PlatformMessageBox), QStringList());
    QVERIFY(!f.state.wrongPassword);
    QCOMPARE(f.ui.texts(UI::DisplayMessage), QStringList{QStringLiteral("4 report entries were merged.")});
    QVERIFY(!QFileInfo::exists(f.native(ReportMerge::mergeAreaFolder(Poll))));
}

// The saved ZIP password cannot be read: the merge says so, naming the secret, and merges nothing.
void TestReportGuards::mergeSaysAnUnreadableZipPassword()
{
    SettingsSite site;
    QVERIFY(site.loseZipPassword());
    ArchiveFixture f;
    QString error;
    const std::optional<SettingsValues> settings = SettingsFile(site.ini).readValues(&error);
    QVERIFY2(settings, qPrintable(error));
    f.ctx.settings = *settings;
    pollData(f);
    const QString archive = archiveOf(f, QStringLiteral("violet-9"));
    f.ui.script(UI::AskYesNo, {ModalResult::Yes});
    ReportDelete::deleteReports(f.ctx, QDate(2005, 3, 5), QDate(2005, 3, 6));
    const QStringList before = snapshot(f.native(Poll));
    f.ui.calls.clear();

    f.ui.script(UI::AskYesNo, {ModalResult::Yes, ModalResult::Yes});
    f.ui.openFiles = QStringList{archive};
    ReportMerge::mergeAllPollsReports(f.ctx);
    const QString said = f.ui.texts(UI::PlatformMessageBox).join(u'|');
    QVERIFY2(said.contains(u"The ZIP password ([EMail] Password) is missing from the secrets file"), qPrintable(said));
    QVERIFY2(said.contains(u"No reports were merged."), qPrintable(said));
    QCOMPARE(snapshot(f.native(Poll)), before);
    QVERIFY(!QFileInfo::exists(f.native(ReportMerge::mergeAreaFolder(Poll))));
}

void TestReportGuards::mergeNamesAnUnreadableArchiveAsTheUserKnowsIt()
{
    ArchiveFixture f;
    pollData(f);
    const QString archive = Poll + QStringLiteral("\\Samsung Archive Folder\\Report 3_6_2005 1_00_00_PM.zip");
    QVERIFY(f.prefix.writeFile(archive, "not an archive"));
    const QStringList before = snapshot(f.native(Poll));
    f.ui.script(UI::AskYesNo, {ModalResult::Yes, ModalResult::Yes});
    f.ui.openFiles = QStringList{archive};
    ReportMerge::mergeAllPollsReports(f.ctx);
    QCOMPARE(f.ui.texts(UI::PlatformMessageBox),
             QStringList{QStringLiteral("The archive %1 cannot be opened: Not a zip archive.  No reports were merged.")
                             .arg(archive)});
    QCOMPARE(snapshot(f.native(Poll)), before);
}

// Forty directory records on the bytes of one report table: refused before the Merge Area is made.
void TestReportGuards::mergeRefusesAZipBomb()
{
    ArchiveFixture f;
    pollData(f);
    const QString archive = Poll + QStringLiteral("\\Samsung Archive Folder\\AllFiles 3_7_2005 4_05_09_PM.zip");
    QVERIFY(f.prefix.writeFile(archive, overlappingZip(40, "tEcrRptSamBomb", 256 * 1024)));
    const QStringList before = snapshot(f.native(Poll));
    f.ui.script(UI::AskYesNo, {ModalResult::Yes, ModalResult::Yes});
    f.ui.openFiles = QStringList{archive};
    ReportMerge::mergeAllPollsReports(f.ctx);
    const QStringList errors = f.ui.texts(UI::PlatformMessageBox);
    QVERIFY2(errors.size() == 1 && errors.first().contains(QLatin1String("share the same bytes of the file")) &&
                 errors.first().endsWith(QLatin1String("No reports were merged.")),
             qPrintable(errors.join(u'\n')));
    QCOMPARE(f.ui.count(UI::AskYesNo), 1);
    QCOMPARE(snapshot(f.native(Poll)), before);
    QVERIFY(!QFileInfo::exists(f.native(ReportMerge::mergeAreaFolder(Poll))));
}

QTEST_GUILESS_MAIN(TestReportGuards)
#include "tst_reportguards.moc"
