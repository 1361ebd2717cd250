/*
 * Drives the ReportDelete commands against a poll folder in an archive fixture whose scripted user
 * interface answers yes/no prompts and records every message, label, panel and navigation call.
 * The Fixture writes an AllPolls table plus report tables that the polls' classes reach through
 * ReportClassMap. Each test runs a command through the fixture's context, then checks the files
 * left, the texts shown and that the busy flag ends false. The cases cover log files, all report
 * files, a missing data directory, a running polling program and deleting polls between two dates,
 * including failures that must leave every file as it was.
 */
#include "reports/reportdelete.h"
#include "support/archivefixture.h"
#include "support/polltables.h"

#include <QDir>
#include <QFile>
#include <QTest>

using UI = ScriptedUserInterface;
using PollTables::at;
using PollTables::Poll;
using PollTables::ReportRow;
using PollTables::snapshot;

namespace {

// poll is the folder in DOS form as the commands see it; folder() is its host path, used to write
// and read tables directly.
struct Fixture : ArchiveFixture {
    const QString poll = QStringLiteral("D:\\Poll");
    QString folder() const { return native(poll); }

    // Six polls over four days: two report tables by the map, a CRS table by its fallback and a
    // class whose table does not exist.
    void polls(bool nullDateInTheMiddle = false)
    {
        // Poll 2 at midnight and poll 4 at 23:59:59 bracket day 2, so a one-day range must take in
        // both ends. Poll 2's Fncl303 with class 303 maps to tEcrRptCrs3000Financial. Poll 4's
        // Sales303 keeps its name when deleting and the CRS fallback trims it to
        // tEcrRptCrs3000Sales. Poll 5 names no existing table.
        const QList<qint64> ids = PollTables::makeAllPolls(
            folder(),
            {{at(1, 8), QStringLiteral("tEcrRptSamGrp"), QStringLiteral("350"), QStringLiteral("p1")},
             {at(2, 0), QStringLiteral("tEcrRptCrs3000Fncl303"), QStringLiteral("303"), QStringLiteral("p2")},
             {at(2, 13), QStringLiteral("tEcrRptSamGrp"), QStringLiteral("350"), QStringLiteral("p3")},
             {nullDateInTheMiddle ? QDateTime() : at(2, 23, 59, 59), QStringLiteral("tEcrRptCrs3000Sales303"),
              QStringLiteral("303"), QStringLiteral("p4")},
             {at(3, 9), QStringLiteral("tEcrRptNoSuchTable"), QStringLiteral("350"), QStringLiteral("p5")},
             {at(4, 10), QStringLiteral("tEcrRptSamGrp"), QStringLiteral("350"), QStringLiteral("p6")}});
        // The report rows below refer to polls by these ids, so AllPolls must number them 1 to 6
        // in insertion order.
        QCOMPARE(ids, (QList<qint64>{1, 2, 3, 4, 5, 6}));
        // Rows are (Poll ID, line, text): polls 1 and 3 have two lines each, poll 6 one.
        PollTables::makeReportTable(folder(), QStringLiteral("tEcrRptSamGroup"),
                                    {{1, 1, "a"}, {1, 2, "b"}, {3, 1, "c"}, {3, 2, "d"}, {6, 1, "e"}});
        PollTables::makeReportTable(folder(), QStringLiteral("tEcrRptCrs3000Financial"),
                                    {{2, 1, "f"}, {2, 2, "g"}});
        // Sales also holds a row for poll 5, whose own class names a missing table, so that row
        // shows a poll's rows are removed only from the table its class maps to.
        PollTables::makeReportTable(folder(), QStringLiteral("tEcrRptCrs3000Sales"),
                                    {{4, 1, "h"}, {5, 1, "x"}}, false);
    }
    // The "Poll ID" values left in a table.
    QList<int> ids(const QString &table) const
    {
        // Rows come back as '|'-joined fields with the Poll ID first; each row adds one entry, so
        // a poll with two lines appears twice.
        QList<int> out;
        for (const QString &row : PollTables::rows(folder(), table))
            out << row.section(u'|', 0, 0).toInt();
        return out;
    }
    void deleteReports(int fromDay, int toDay)
    {
        // Days are days of March 2005, matching the dates in the expected messages.
        ReportDelete::deleteReports(ctx, QDate(2005, 3, fromDay), QDate(2005, 3, toDay));
    }
};

} // namespace

class TestReportDelete : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void logFiles_data();
    void logFiles();
    void allReportFiles();
    void noDirectorySelected();
    void selectReportsPanel();
    void byDate_data();
    void byDate();
    void byDateDeclined();
    void byDateWithoutAllPolls();
    void failureChangesNothing_data();
    void failureChangesNothing();
};

void TestReportDelete::logFiles_data()
{
    QTest::addColumn<QStringList>("present");
    // The names mix letter case and extensions to show log files match regardless of either; the
    // empty row checks the command when none exist.
    QTest::newRow("some of them") << QStringList{"History.DB", "history.px", "KeyViol1.HBK", "CommLog.MB"};
    QTest::newRow("none of them") << QStringList{};
}

void TestReportDelete::logFiles()
{
    QFETCH(QStringList, present);
    Fixture f;
    // These three are written in every row and must survive; KeyViol2.DB staying shows only
    // KeyViol1 names are log files.
    for (const QString &name : present + QStringList{"Machine.DB", "AllPolls.db", "KeyViol2.DB"})
        QVERIFY(f.prefix.writeFile(f.poll + u'\\' + name));
    f.ui.script(UI::AskYesNo, {ModalResult::Yes});
    ReportDelete::deleteLogFiles(f.ctx);

    QCOMPARE(f.ui.texts(UI::AskYesNo),
             QStringList{"Are you sure you want to delete your TESSARY_CRS_DATA log files?  This operation "
                         "cannot be reversed."});
    QCOMPARE(f.ui.texts(UI::DisplayMessage),
             QStringList{"Your TESSARY_CRS_DATA log files have been deleted."});
    QCOMPARE(QDir(f.folder()).entryList(QDir::Files, QDir::Name),
             (QStringList{"AllPolls.db", "KeyViol2.DB", "Machine.DB"}));
    // One dot per listed name, present or not.
    QCOMPARE(f.ui.labels.value(widgetName(ReportDelete::LblProcessingDelete)),
             QStringLiteral("Processing") + QString(20, u'.'));
    // The progress label is hidden again, and the delete panel was the only panel shown.
    QCOMPARE(f.ui.labelVisible.value(widgetName(ReportDelete::LblProcessingDelete)), false);
    QCOMPARE(f.ui.panels, QStringList{widgetName(ReportDelete::PnlDelete)});
    QCOMPARE(f.state.busy, false);
}

void TestReportDelete::allReportFiles()
{
    Fixture f;
    const QStringList kept{"History.DB", "Machine.PX", "autosets.txt",
                           "Sched.db",   "Scripts.DB", "Pending.MB"};
    // Other.db and EcrRptOld.DB are removed too, so any data file not excluded by isReportFile
    // goes, not only tEcrRpt names.
    const QStringList gone{"AllPolls.db", "AllPolls.PX", "tEcrRptSamGroup.db", "EcrRptOld.DB", "Other.db"};
    for (const QString &name : kept + gone)
        QVERIFY(f.prefix.writeFile(f.poll + u'\\' + name));
    // A file in a subfolder must survive, since only the folder's top level is cleared.
    QVERIFY(f.prefix.writeFile(f.poll + QStringLiteral("\\Program Data\\tEcrRptSamGroup.db")));

    // Declined: nothing goes.
    f.ui.script(UI::AskYesNo, {ModalResult::No});
    ReportDelete::deleteAllReportFiles(f.ctx);
    // All eleven written files are still there after the No answer.
    QCOMPARE(QDir(f.folder()).entryList(QDir::Files).size(), kept.size() + gone.size());
    QVERIFY(f.ui.texts(UI::DisplayMessage).isEmpty());

    f.ui.script(UI::AskYesNo, {ModalResult::Yes});
    ReportDelete::deleteAllReportFiles(f.ctx);
    // The recorder keeps prompts from both runs, so the second run's prompt is the last one.
    QCOMPARE(
        f.ui.texts(UI::AskYesNo).last(),
        QStringLiteral("Are you sure you want to delete your TESSARY_CRS_DATA report files?  This operation "
                       "cannot be reversed."));
    QCOMPARE(f.ui.texts(UI::DisplayMessage),
             QStringList{"Your TESSARY_CRS_DATA report files have been deleted."});
    QStringList left = QDir(f.folder()).entryList(QDir::Files);
    left.sort(Qt::CaseInsensitive);
    QStringList expected = kept;
    expected.sort(Qt::CaseInsensitive);
    QCOMPARE(left, expected);
    QVERIFY(QFile::exists(f.native(f.poll + QStringLiteral("\\Program Data\\tEcrRptSamGroup.db"))));
    // Five dots, one for each of the five files in gone.
    QCOMPARE(f.ui.labels.value(widgetName(ReportDelete::LblProcessingDelete)), QStringLiteral("Processing....."));
}

void TestReportDelete::noDirectorySelected()
{
    Fixture f;
    // -1 means no data directory is chosen.
    f.state.aliasSelected = -1;
    ReportDelete::deleteLogFiles(f.ctx);
    ReportDelete::deleteAllReportFiles(f.ctx);
    QVERIFY(!ReportDelete::selectReports(f.ctx));
    f.deleteReports(1, 2);
    // Each of the four commands shows the same message and none reaches its confirmation prompt.
    QCOMPARE(f.ui.texts(UI::DisplayMessage),
             QStringList(4, QStringLiteral("Please select a data directory.")));
    QCOMPARE(f.ui.count(UI::AskYesNo), 0);
    // The window is enabled again after each item that disabled it.
    QCOMPARE(f.ui.count(UI::SetNavigationEnabled), 6);
    // The last navigation call passes 1, so the window is left enabled.
    QCOMPARE(f.ui.calls.last().kind, UI::SetNavigationEnabled);
    QCOMPARE(f.ui.calls.last().value, 1);
}

void TestReportDelete::selectReportsPanel()
{
    Fixture f;
    // With no lock file the command succeeds without asking and opens the select-reports panel.
    QVERIFY(ReportDelete::selectReports(f.ctx));
    QCOMPARE(f.ui.panels, QStringList{widgetName(ReportDelete::PnlSelectReports)});
    // A running polling program and a user who keeps it: the panel stays where it was.
    QVERIFY(f.prefix.writeFile(f.poll + QStringLiteral("\\PARADOX.LCK")));
    // Answering No makes selectReports return false without opening a second panel.
    f.ui.script(UI::AskYesNo, {ModalResult::No});
    QVERIFY(!ReportDelete::selectReports(f.ctx));
    QCOMPARE(f.ui.panels.size(), 1);
}

void TestReportDelete::byDate_data()
{
    QTest::addColumn<int>("fromDay");
    QTest::addColumn<int>("toDay");
    QTest::addColumn<QList<int>>("polls");    // AllPolls left
    QTest::addColumn<QList<int>>("samGroup"); // report rows left
    QTest::addColumn<QList<int>>("financial");
    QTest::addColumn<QList<int>>("sales");
    QTest::addColumn<QString>("message");

    // Day 2 removes polls 2, 3 and 4 from midnight through 23:59:59: two group rows, two financial
    // rows and one sales row go, yet the message counts three polls, not five rows.
    QTest::newRow("one day: midnight, consecutive polls, a CRS fallback")
        << 2 << 2 << QList<int>{1, 5, 6} << QList<int>{1, 1, 6} << QList<int>{} << QList<int>{5}
        << "3 report entries were deleted between 3/2/2005 and 3/2/2005.";
    // Day 3 holds only poll 5, whose table is missing; its AllPolls row still goes and Sales keeps
    // its row for poll 5.
    QTest::newRow("a missing report table: the poll goes all the same")
        << 3 << 3 << QList<int>{1, 2, 3, 4, 6} << QList<int>{1, 1, 3, 3, 6} << QList<int>{2, 2}
        << QList<int>{4, 5} << "1 report entries were deleted between 3/3/2005 and 3/3/2005.";
    // A range running past the data removes just poll 6, the final AllPolls row.
    QTest::newRow("the last row") << 4 << 9 << QList<int>{1, 2, 3, 4, 5} << QList<int>{1, 1, 3, 3}
                                  << QList<int>{2, 2} << QList<int>{4, 5}
                                  << "1 report entries were deleted between 3/4/2005 and 3/9/2005.";
    // All six polls go; only the Sales row for poll 5 is left, because no poll's table reaches it.
    QTest::newRow("everything") << 1 << 4 << QList<int>{} << QList<int>{} << QList<int>{} << QList<int>{5}
                                << "6 report entries were deleted between 3/1/2005 and 3/4/2005.";
    // A reversed range matches nothing and gives the not-found message instead of a count.
    QTest::newRow("start after end") << 4 << 1 << QList<int>{1, 2, 3, 4, 5, 6} << QList<int>{1, 1, 3, 3, 6}
                                     << QList<int>{2, 2} << QList<int>{4, 5}
                                     << "No reports between 3/4/2005 and 3/1/2005 were found.";
}

void TestReportDelete::byDate()
{
    QFETCH(int, fromDay);
    QFETCH(int, toDay);
    QFETCH(QList<int>, polls);
    QFETCH(QList<int>, samGroup);
    QFETCH(QList<int>, financial);
    QFETCH(QList<int>, sales);
    QFETCH(QString, message);

    Fixture f;
    f.polls();
    f.ui.script(UI::AskYesNo, {ModalResult::Yes});
    f.deleteReports(fromDay, toDay);

    // The prompt repeats both days as given, even when the range is reversed.
    QCOMPARE(f.ui.texts(UI::AskYesNo),
             QStringList{QStringLiteral(
                             "Are you sure you want to delete your TESSARY_CRS_DATA report files?  Only the "
                             "files between 3/%1/2005 and 3/%2/2005 will be deleted.  This operation "
                             "cannot be reversed.")
                             .arg(fromDay)
                             .arg(toDay)});
    QCOMPARE(f.ui.texts(UI::DisplayMessage), QStringList{message});
    QCOMPARE(f.ids(QStringLiteral("AllPolls")), polls);
    QCOMPARE(f.ids(QStringLiteral("tEcrRptSamGroup")), samGroup);
    QCOMPARE(f.ids(QStringLiteral("tEcrRptCrs3000Financial")), financial);
    QCOMPARE(f.ids(QStringLiteral("tEcrRptCrs3000Sales")), sales);
    QCOMPARE(f.ui.labelVisible.value(widgetName(ReportDelete::LblBlink)), false);
    // found is true when any poll was removed; then the label reads "Processing" and is hidden,
    // otherwise it reads "Done".
    const bool found = polls.size() < 6;
    QCOMPARE(f.ui.labels.value(widgetName(ReportDelete::LblProcessingSelected)),
             found ? QStringLiteral("Processing") : QStringLiteral("Done"));
    if (found)
        QCOMPARE(f.ui.labelVisible.value(widgetName(ReportDelete::LblProcessingSelected)), false);
    QCOMPARE(f.state.busy, false);
}

void TestReportDelete::byDateDeclined()
{
    Fixture f;
    f.polls();
    const QStringList before = snapshot(f.folder());
    f.ui.script(UI::AskYesNo, {ModalResult::No});
    f.deleteReports(1, 4);
    // Declining leaves the folder byte-for-byte as before and shows no message.
    QCOMPARE(snapshot(f.folder()), before);
    QVERIFY(f.ui.texts(UI::DisplayMessage).isEmpty());
}

void TestReportDelete::byDateWithoutAllPolls()
{
    Fixture f;
    PollTables::makeReportTable(f.folder(), QStringLiteral("tEcrRptSamGroup"), {{1, 1, "a"}});
    f.ui.script(UI::AskYesNo, {ModalResult::Yes});
    // Without AllPolls.db nothing is removed, even though the report table holds a row for a poll
    // in range.
    f.deleteReports(1, 4);
    QCOMPARE(f.ui.texts(UI::DisplayMessage),
             QStringList{"AllPolls.db does not exist on your system.  No reports were deleted."});
    QCOMPARE(f.ids(QStringLiteral("tEcrRptSamGroup")), QList<int>{1});
}

void TestReportDelete::failureChangesNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("error");
    // Poll 4 sits between other polls of the 1 to 4 range, so the snapshot check shows no poll on
    // either side was removed either.
    QTest::newRow("invalid date in the middle") << "null date"
                                                << "The Poll Date \"\" of poll 4 is not a valid date.";
    QTest::newRow("report table that cannot be written") << "write-protected"
                                                         << "is write-protected.";
}

void TestReportDelete::failureChangesNothing()
{
    QFETCH(QString, fault);
    QFETCH(QString, error);
    Fixture f;
    f.polls(fault == u"null date");
    if (fault == u"write-protected") {
        // The table's header says write-protected, as the engine marks it.
        QFile db(QDir(f.folder()).filePath(QStringLiteral("tEcrRptCrs3000Financial.db")));
        QVERIFY(db.open(QIODevice::ReadWrite));
        db.seek(0x38);
        db.write("\x01", 1);
    }
    const QStringList before = snapshot(f.folder());
    f.ui.script(UI::AskYesNo, {ModalResult::Yes});
    f.deleteReports(1, 4);

    // After either failure the whole folder is identical to before, and no work files are left in
    // it.
    QCOMPARE(snapshot(f.folder()), before);
    // The error goes to one platform message box, naming the cause and ending with "No reports
    // were deleted.", and no ordinary message is shown.
    QCOMPARE(f.ui.count(UI::PlatformMessageBox), 1);
    const QString shown = f.ui.texts(UI::PlatformMessageBox).first();
    QVERIFY2(shown.contains(error) && shown.endsWith(QStringLiteral("No reports were deleted.")),
             qPrintable(shown));
    QVERIFY(f.ui.texts(UI::DisplayMessage).isEmpty());
    QCOMPARE(f.ui.labelVisible.value(widgetName(ReportDelete::LblBlink)), false);
    QCOMPARE(f.state.busy, false);
}

QTEST_GUILESS_MAIN(TestReportDelete)
#include "tst_reportdelete.moc"
