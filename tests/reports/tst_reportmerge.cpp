/*
 * Drives ReportMerge::mergeTables directly on two folders, a live Data Directory and a Merge Area,
 * with no archive and no questions to the user. Folders owns both under one temporary directory
 * and records the skipped and appended events the merge reports, and standardTables fills both
 * sides for the common case. Each test builds tables with PollTables or ParadoxTable, runs one
 * merge and reads the live tables back as "Poll ID|fields" rows. The expected lists show how
 * archived polls are renumbered after the live ones and how their report rows follow them. The
 * last test checks that a failing merge leaves the live folder's snapshot as it was.
 */
#include "reports/reportdelete.h"
#include "reports/reportmerge.h"
#include "support/polltables.h"

#include "paradox/paradoxtable.h"
#include "platform/datetimetext.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using PollTables::at;
using PollTables::Poll;
using PollTables::ReportRow;
using PollTables::snapshot;
using ReportMerge::MergeResult;

namespace {

// A live folder and a Merge Area side by side.
struct Folders {
    // Removed with its contents when the Folders goes out of scope, so both folders are cleared
    // after each test.
    QTemporaryDir dir;
    QString live = dir.filePath(QStringLiteral("live"));
    QString area = dir.filePath(QStringLiteral("area"));
    // Archived Poll IDs the merge reported as skipped, in the order it reported them.
    QStringList skipped;
    // Counts appended events; the tests compare it with MergeResult::appended, so the events and
    // the result must agree.
    int appended = 0;

    Folders()
    {
        QDir().mkpath(live);
        QDir().mkpath(area);
    }
    // Runs one merge of the area into the live folder; the lambdas capture this, so they record
    // into this Folders and must not outlive it.
    MergeResult merge()
    {
        ReportMerge::MergeEvents events;
        events.skipped = [this](const QString &id) { skipped << id; };
        events.appended = [this] { ++appended; };
        return ReportMerge::mergeTables(live, area, events);
    }
    QStringList rows(const QString &folder, const QString &table) const
    {
        return PollTables::rows(folder, table);
    }
};

// The polls both sides share, and what the archive adds.
void standardTables(Folders &f)
{
    // at(day, hour) is a time in March 2005, as the expected rows show: at(1, 8) reads back as
    // 3/1/2005 8:00:00 AM.
    PollTables::makeAllPolls(f.live, {{at(1, 8), "tEcrRptSamGrp", "350", "live1"},
                                      {at(2, 9), "tEcrRptSamGrp", "350", "live2"},
                                      {at(5, 9), "tEcrRptSamGrp", "350", "live5"}});
    // Report rows are {Poll ID, line, text}; polls of class tEcrRptSamGrp keep theirs in the
    // tEcrRptSamGroup table, as the expected rows below show.
    PollTables::makeReportTable(f.live, "tEcrRptSamGroup", {{1, 1, "L1"}, {2, 1, "L2"}, {3, 1, "L5"}});
    // Archived: ids 1..4; poll 2 has the date of live poll 2 (different lines: still present).
    PollTables::makeAllPolls(f.area, {{at(1, 7), "tEcrRptSamGrp", "350", "arch1"},
                                      {at(2, 9), "tEcrRptSamGrp", "350", "arch2"},
                                      {at(3, 9), "tEcrRptSamGrp", "350", "arch3"},
                                      {at(4, 9), "tEcrRptSamGstChk", "350", "arch4"}});
    PollTables::makeReportTable(f.area, "tEcrRptSamGroup",
                                {{1, 1, "A1a"}, {1, 2, "A1b"}, {2, 1, "A2"}, {3, 1, "A3a"}, {3, 2, "A3b"}});
    // Poll 9 is in no archived AllPolls, so its row belongs to no appended poll and never reaches
    // the live table.
    PollTables::makeReportTable(f.area, "tEcrRptSamGstChk", {{4, 1, "A4"}, {9, 1, "other"}});
}

} // namespace

class TestReportMerge : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void appendsMissingPollsWithTheirRows();
    void secondMergeAddsNothing();
    void createsMissingLiveAllPolls();
    void newLiveAllPollsStoresTextAsTheArchivedOne();
    void withoutArchivedAllPolls();
    void skipsEmptyPollDates();
    void countsPollsWhoseTableIsOnBothSides();
    void crsFallback();
    void failureChangesNothing_data();
    void failureChangesNothing();
};

void TestReportMerge::initTestCase()
{
    // Fixes the date and time formats so Poll Date reads as 3/1/2005 8:00:00 AM whatever the
    // machine's locale.
    setShortDateFormatOverride(QStringLiteral("M/d/yyyy"));
    setLongTimeFormatOverride(QStringLiteral("h:mm:ss AP"));
}

void TestReportMerge::appendsMissingPollsWithTheirRows()
{
    Folders f;
    standardTables(f);
    // arch1 (3/1 7:00), arch3 and arch4 have no live poll at their date and are appended as 4, 5
    // and 6; arch2 shares 3/2 9:00 with live2 and stays out, and so does its row A2.
    const MergeResult r = f.merge();
    QCOMPARE(r.noAllPolls, false);
    QCOMPARE(r.appended, 3);
    QCOMPARE(f.appended, 3);
    QCOMPARE(r.merged, 3);
    QCOMPARE(f.rows(f.live, "AllPolls"), (QStringList{"1|3/1/2005 8:00:00 AM|tEcrRptSamGrp|350|live1",
                                                      "2|3/2/2005 9:00:00 AM|tEcrRptSamGrp|350|live2",
                                                      "3|3/5/2005 9:00:00 AM|tEcrRptSamGrp|350|live5",
                                                      "4|3/1/2005 7:00:00 AM|tEcrRptSamGrp|350|arch1",
                                                      "5|3/3/2005 9:00:00 AM|tEcrRptSamGrp|350|arch3",
                                                      "6|3/4/2005 9:00:00 AM|tEcrRptSamGstChk|350|arch4"}));
    // Rows keep their line numbers and take the poll's new ID: archived poll 1's A1a and A1b
    // become 4|1 and 4|2.
    QCOMPARE(f.rows(f.live, "tEcrRptSamGroup"),
             (QStringList{"1|1|L1", "2|1|L2", "3|1|L5", "4|1|A1a", "4|2|A1b", "5|1|A3a", "5|2|A3b"}));
    // A table only the archive has: its structure without the archived rows, then the merged poll's.
    QCOMPARE(f.rows(f.live, "tEcrRptSamGstChk"), QStringList{"6|1|A4"});
    // The created table gets its primary index file as well.
    QVERIFY(QFile::exists(QDir(f.live).filePath("tEcrRptSamGstChk.px")));
    // Nothing of the work is left in the live folder (the tables' lock folder stays for every user).
    QCOMPARE(QDir(f.live).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral(".tessary-locks")});
    // A second, independent reader; index 5 is the sixth row in file order, A3a after L1, L2, L5,
    // A1a and A1b.
    if (PollTables::haveParadoxJs()) {
        const QStringList report = PollTables::paradoxJsRows(QDir(f.live).filePath("tEcrRptSamGroup.db"));
        QCOMPARE(report.size(), 7);
        QCOMPARE(report.at(5), QStringLiteral("[5,1,\"A3a\"]"));
        QCOMPARE(PollTables::paradoxJsRows(QDir(f.live).filePath("AllPolls.db")).size(), 6);
    }
}

void TestReportMerge::secondMergeAddsNothing()
{
    Folders f;
    standardTables(f);
    f.merge();
    const QStringList before = snapshot(f.live);
    // Every archived date now has a live poll, so the second run appends nothing and the live
    // snapshot stays as it was.
    const MergeResult again = f.merge();
    QCOMPARE(again.merged, 0);
    QCOMPARE(again.appended, 0);
    QCOMPARE(snapshot(f.live), before);
}

void TestReportMerge::createsMissingLiveAllPolls()
{
    Folders f;
    standardTables(f);
    // An empty live folder: every table comes from the archive.
    for (const QString &name : QDir(f.live).entryList(QDir::Files))
        QVERIFY(QFile::remove(QDir(f.live).filePath(name)));
    // With no live AllPolls every archived poll is new, arch2 included, and since numbering starts
    // again at 1 each poll keeps its archived ID.
    const MergeResult r = f.merge();
    QCOMPARE(r.appended, 4);
    QCOMPARE(r.merged, 4);
    ParadoxTable live(f.live, "AllPolls");
    ParadoxTable archived(f.area, "AllPolls");
    live.open();
    archived.open();
    // The new live AllPolls copies the archived field and index definitions.
    QCOMPARE(live.fieldDefs(), archived.fieldDefs());
    QCOMPARE(live.indexDefs(), archived.indexDefs());
    live.close();
    QCOMPARE(f.rows(f.live, "AllPolls").size(), 4);
    // IDs are the same on both sides, so the report rows arrive unchanged.
    QCOMPARE(f.rows(f.live, "tEcrRptSamGroup"), f.rows(f.area, "tEcrRptSamGroup"));
    // Row 9|1 "other" still belongs to no poll and is left out.
    QCOMPARE(f.rows(f.live, "tEcrRptSamGstChk"), QStringList{"4|1|A4"});
}

// The live AllPolls a merge creates takes the archived table's code page and sort order, not the
// engine's defaults, so its text is stored and sorted as the polling software's was.
void TestReportMerge::newLiveAllPollsStoresTextAsTheArchivedOne()
{
    Folders f;
    {
        ParadoxTable t(f.area, "AllPolls");
        // Built by hand rather than with makeAllPolls so the table can carry code page 1252.
        t.addFieldDef({QStringLiteral("Poll ID"), ParadoxFieldType::AutoIncrement, 0, false});
        t.addFieldDef({QStringLiteral("Poll Date"), ParadoxFieldType::Timestamp, 0, false});
        t.addFieldDef({QStringLiteral("EcrRptClass"), ParadoxFieldType::Alpha, 40, false});
        t.addFieldDef({QStringLiteral("EcrClass"), ParadoxFieldType::Alpha, 20, false});
        t.addFieldDef({QStringLiteral("Note"), ParadoxFieldType::Alpha, 20, false});
        t.addIndexDef({QString(), {QStringLiteral("Poll ID")}, ParadoxIndexDef::Primary});
        t.setCodePage(1252);
        t.createTable();
    }
    // Accented letters come back unchanged only if the live table stores them in the same code
    // page.
    PollTables::appendPolls(f.area, {{at(1, 8), "tEcrRptSamGrp", "350", QStringLiteral("Caf\u00e9 \u00c9t\u00e9")}});
    PollTables::makeReportTable(f.area, "tEcrRptSamGroup", {{1, 1, "A1"}});
    QCOMPARE(f.merge().appended, 1);
    ParadoxTable live(f.live, "AllPolls");
    ParadoxTable archived(f.area, "AllPolls");
    live.open();
    archived.open();
    QCOMPARE(live.codePage(), 1252);
    QCOMPARE(live.sortOrderName(), archived.sortOrderName());
    live.close();
    QCOMPARE(f.rows(f.live, "AllPolls"),
             QStringList{QStringLiteral("1|3/1/2005 8:00:00 AM|tEcrRptSamGrp|350|Caf\u00e9 \u00c9t\u00e9")});
}

void TestReportMerge::withoutArchivedAllPolls()
{
    Folders f;
    standardTables(f);
    for (const QString &name : QDir(f.area).entryList({"AllPolls.*"}, QDir::Files))
        QVERIFY(QFile::remove(QDir(f.area).filePath(name)));
    const QStringList before = snapshot(f.live);
    // Although the area still holds report tables, the merge reports noAllPolls and leaves the
    // live snapshot unchanged.
    QVERIFY(f.merge().noAllPolls);
    QCOMPARE(snapshot(f.live), before);

    // Neither side has one, or the archived one is unreadable while the live folder has none.
    for (const QString &name : QDir(f.live).entryList({"AllPolls.*"}, QDir::Files))
        QVERIFY(QFile::remove(QDir(f.live).filePath(name)));
    QVERIFY(f.merge().noAllPolls);
    // Bytes that are no table: the merge again reports noAllPolls and creates no live AllPolls
    // from them.
    QFile junk(QDir(f.area).filePath("AllPolls.db"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a table");
    junk.close();
    QVERIFY(f.merge().noAllPolls);
    QVERIFY(!QFile::exists(QDir(f.live).filePath("AllPolls.db")));
}

void TestReportMerge::skipsEmptyPollDates()
{
    Folders f;
    standardTables(f);
    // These archived polls get IDs 5 and 6 after the four of standardTables; poll 5 has a null
    // date.
    PollTables::appendPolls(f.area,
                            {{QDateTime(), "tEcrRptSamGrp", "350", "nodate"}, {at(9, 1), "x", "1", "last"}});
    const MergeResult r = f.merge();
    // Skipped polls are named by their archived ID and take no live number: the three standard
    // polls become 4 to 6 and "last" becomes 7.
    QCOMPARE(f.skipped, QStringList{"5"});
    QCOMPARE(r.appended, 4);
    QCOMPARE(f.rows(f.live, "AllPolls").last(), QStringLiteral("7|3/9/2005 1:00:00 AM|x|1|last"));
}

void TestReportMerge::countsPollsWhoseTableIsOnBothSides()
{
    Folders f;
    PollTables::makeAllPolls(f.live, {});
    PollTables::makeReportTable(f.live, "tEcrRptLiveOnly", {});
    PollTables::makeReportTable(f.live, "tEcrRptSamGroup", {});
    // Only tEcrRptSamGrp has a table the archive holds; tEcrRptLiveOnly has one only in the live
    // folder, tEcrRptNowhere has none, and the last two name AllPolls itself, once as a path.
    PollTables::makeAllPolls(f.area, {{at(1, 1), "tEcrRptLiveOnly", "", "a"},
                                      {at(1, 2), "tEcrRptNowhere", "", "b"},
                                      {at(1, 3), "tEcrRptSamGrp", "", "c (no rows)"},
                                      {at(1, 4), "..\\..\\AllPolls", "", "d"},
                                      {at(1, 5), "AllPolls", "", "e"}});
    PollTables::makeReportTable(f.area, "tEcrRptSamGroup", {});
    const MergeResult r = f.merge();
    // Every dated poll is appended whatever its class, but only the tEcrRptSamGrp one counts as
    // merged, even with no rows; AllPolls ends with the five appended rows and nothing more.
    QCOMPARE(r.appended, 5);
    QCOMPARE(r.merged, 1);
    QCOMPARE(f.rows(f.live, "AllPolls").size(), 5);
}

void TestReportMerge::crsFallback()
{
    Folders f;
    PollTables::makeAllPolls(f.live, {});
    PollTables::makeReportTable(f.live, "tEcrRptCrs3000Xyz", {});
    // Neither class names a table; each ends with its EcrClass number, and without that suffix
    // tEcrRptCrs3000Xyz303 with 303 gives tEcrRptCrs3000Xyz.
    PollTables::makeAllPolls(f.area, {{at(1, 1), "tEcrRptCrs3000Xyz303", "303", "a"},
                                      {at(1, 2), "tEcrRptCrs3000Memo224", "224", "b"}});
    PollTables::makeReportTable(f.area, "tEcrRptCrs3000Xyz", {{1, 1, "x"}});
    PollTables::makeReportTable(f.area, "tEcrRptCrs3000Memo", {{2, 1, "m"}});
    const MergeResult r = f.merge();
    // Both count: the Xyz row goes into the live table that exists, the Memo row into one created
    // from the archive's.
    QCOMPARE(r.merged, 2);
    QCOMPARE(f.rows(f.live, "tEcrRptCrs3000Xyz"), QStringList{"1|1|x"});
    QCOMPARE(f.rows(f.live, "tEcrRptCrs3000Memo"), QStringList{"2|1|m"});
}

void TestReportMerge::failureChangesNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("error");
    // Each row names a fault and a piece of the message the merge must throw for it.
    QTest::newRow("a row the live table cannot hold") << "long text"
                                                      << "archived poll 3 could not be added";
    QTest::newRow("a live table that cannot be written") << "write-protected"
                                                         << "is write-protected";
    QTest::newRow("more archived fields than live ones") << "extra field"
                                                         << "has 4 fields, the live one 3";
}

void TestReportMerge::failureChangesNothing()
{
    QFETCH(QString, fault);
    QFETCH(QString, error);
    Folders f;
    standardTables(f);
    if (fault == u"long text") {
        ParadoxTable t(f.live, "tEcrRptSamGroup");
        t.open();
        t.close();
        // The archived table's text is longer than the live field takes.
        QVERIFY(QFile::remove(QDir(f.area).filePath("tEcrRptSamGroup.db")));
        QVERIFY(QFile::remove(QDir(f.area).filePath("tEcrRptSamGroup.px")));
        // Its Text field is 60 wide; poll 3's 50 w's exceed the live field while poll 1's "ok"
        // fits, so the error must name poll 3.
        ParadoxTable wide(f.area, "tEcrRptSamGroup");
        wide.addFieldDef({"Poll ID", ParadoxFieldType::Long, 0, false});
        wide.addFieldDef({"Line No", ParadoxFieldType::Long, 0, false});
        wide.addFieldDef({"Text", ParadoxFieldType::Alpha, 60, false});
        wide.createTable();
        wide.open();
        for (int id : {1, 3}) {
            wide.append();
            wide.field(0).setValue(id);
            wide.field(1).setValue(1);
            wide.field(2).setValue(id == 3 ? QString(50, u'w') : QStringLiteral("ok"));
            wide.post();
        }
        wide.close();
    } else if (fault == u"write-protected") {
        // One header byte of the live table file is set; for this row the expected message
        // contains "is write-protected".
        QFile db(QDir(f.live).filePath("tEcrRptSamGroup.db"));
        QVERIFY(db.open(QIODevice::ReadWrite));
        db.seek(0x38);
        db.write("\x01", 1);
    } else {
        QVERIFY(QFile::remove(QDir(f.area).filePath("tEcrRptSamGstChk.db")));
        QVERIFY(QFile::remove(QDir(f.area).filePath("tEcrRptSamGstChk.px")));
        // Four fields against the live table's three, with one row for poll 4 so arch4 brings
        // something.
        ParadoxTable t(f.area, "tEcrRptSamGstChk");
        t.addFieldDef({"Poll ID", ParadoxFieldType::Long, 0, false});
        t.addFieldDef({"Line No", ParadoxFieldType::Long, 0, false});
        t.addFieldDef({"Text", ParadoxFieldType::Alpha, 30, false});
        t.addFieldDef({"Extra", ParadoxFieldType::Alpha, 30, false});
        t.createTable();
        t.open();
        t.append();
        t.field(0).setValue(4);
        t.post();
        t.close();
        // The live table must exist for the mismatch to matter.
        PollTables::makeReportTable(f.live, "tEcrRptSamGstChk", {});
    }
    const QStringList before = snapshot(f.live);
    // Either exception type passes if its message holds the expected text; a merge that returns
    // normally fails the test.
    try {
        f.merge();
        QFAIL("the merge did not fail");
    } catch (const ReportDelete::ReportError &e) {
        QVERIFY2(e.message().contains(error), qPrintable(e.message()));
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(error), qPrintable(e.message()));
    }
    // Whatever the fault, the live folder must match its snapshot from before the merge.
    QCOMPARE(snapshot(f.live), before);
}

QTEST_GUILESS_MAIN(TestReportMerge)
#include "tst_reportmerge.moc"
