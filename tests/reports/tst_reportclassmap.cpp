/*
 * Checks, through Qt Test data rows, how the report class read for a poll becomes a table name.
 * ReportClassMap::tableFor picks the table from the report-class name, the register class and
 * whether the caller deletes or merges. applyCrsFallback trims a CRS name whose .db file is absent
 * from the poll folder. A separate test walks ReportClassMap::rules() so that no rule's result
 * could be caught by a later rule. ReportFiles is tested for which file names count as report
 * files and for listing them in a folder given as a DOS path inside a TestWinePrefix. Each data
 * function fills columns that its test function fetches by name, so names and types must stay in
 * step.
 */
#include "reports/reportclassmap.h"
#include "reports/reportfiles.h"
#include "support/wineprefix.h"

#include <QDir>
#include <QTest>

using ReportClassMap::Use;

// Registers Use with the meta-type system so it can be the type of a QTest::addColumn column and
// be read back with QFETCH.
Q_DECLARE_METATYPE(ReportClassMap::Use)

class TestReportClassMap : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tableFor_data();
    void tableFor();
    void crsFallback_data();
    void crsFallback();
    void noResultFeedsALaterRule();
    void reportFileRule_data();
    void reportFileRule();
    void reportFilesOfAFolder();
};

void TestReportClassMap::tableFor_data()
{
    QTest::addColumn<QString>("ecrRptClass");
    QTest::addColumn<QString>("ecrClass");
    QTest::addColumn<Use>("use");
    QTest::addColumn<QString>("table");

    // One-letter aliases keep each row short: D asks for the table a delete uses, M the table a
    // merge uses.
    const Use D = Use::Delete, M = Use::Merge;
    // Register-class conditions.
    QTest::newRow("DAYSHIFT, class 303") << "tEcrRptCrs3000DayShift303"
                                         << "303" << D << "tEcrRptCrs3000DaySh303";
    // The register class "CRS304" still selects the 303 table. The next row's name has no number
    // suffix and maps too, so for DAYSHIFT the register class, not the digits ending the name,
    // picks the table.
    QTest::newRow("DAYSHIFT, class 304") << "tEcrRptCrs3000DayShift304"
                                         << "CRS304" << M << "tEcrRptCrs3000DaySh303";
    QTest::newRow("DAYSHIFT, class 305") << "tEcrRptCrs3000DayShift"
                                         << "305" << D << "tEcrRptCrs3000DaySh303";
    QTest::newRow("DAYSHIFT, other class keeps its name") << "tEcrRptCrs3000DayShift224"
                                                          << "224" << D << "tEcrRptCrs3000DayShift224";
    QTest::newRow("DAYSHIFT, empty class keeps its name") << "tEcrRptCrs3000DayShift224"
                                                          << "" << M << "tEcrRptCrs3000DayShift224";
    // MAJORGROUP keeps its name under class 224 but is renamed under 303, so one name part can map
    // differently per register class.
    QTest::newRow("MAJORGROUP, class 224 keeps its name") << "tEcrRptCrs3000MajorGroup224"
                                                          << "224" << D << "tEcrRptCrs3000MajorGroup224";
    QTest::newRow("MAJORGROUP, class 303") << "tEcrRptCrs3000MajorGroup303"
                                           << "303" << M << "tEcrRptCrs3000MajGroup";
    // TIMEKEEPING is renamed under both classes, but to different tables: "TimeKeeping" for 224
    // and "TimeKeep" for 303.
    QTest::newRow("TIMEKEEPING, class 224") << "tEcrRptCrs3000TimeKeeping224"
                                            << "224" << D << "tEcrRptCrs3000TimeKeeping";
    QTest::newRow("TIMEKEEPING, class 303") << "tEcrRptCrs3000TimeKeeping303"
                                            << "303" << D << "tEcrRptCrs3000TimeKeep";
    QTest::newRow("TPEATIN, class 224") << "tEcrRptCrs3000TpEatIn224"
                                        << "224" << M << "tEcrRptCrs3000TimePeriod";
    QTest::newRow("TPTRACK, class 303") << "tEcrRptCrs3000TpTrack303"
                                        << "303" << D << "tEcrRptCrs3000TimePer";
    // "2A" variants: merging only.
    QTest::newRow("420DEPARTMENT 2A, merging") << "tEcrRptSharp420Department2A"
                                               << "" << M << "tEcrRptSharp410Dpt2A";
    // The same 420 "2A" name yields the 2A table only when merging; deleting drops the suffix, and
    // a plain 420 name goes to the 410 table without it.
    QTest::newRow("420DEPARTMENT 2A, deleting") << "tEcrRptSharp420Department2A"
                                                << "" << D << "tEcrRptSharp410Dpt";
    QTest::newRow("410DEPARTMENT 2A, merging") << "tEcrRptSharp410Department2A"
                                               << "" << M << "tEcrRptSharp410Dpt2A";
    QTest::newRow("420DEPARTMENT, merging") << "tEcrRptSharp420Department"
                                            << "" << M << "tEcrRptSharp410Dpt";
    QTest::newRow("420 reports go to the 410 tables") << "tEcrRptSharp420Daily"
                                                      << "" << D << "tEcrRptSharp410Dly";
    // Merge-only rules.
    QTest::newRow("SALES303, merging") << "tEcrRptCrs3000Sales303"
                                       << "303" << M << "tEcrRptCrs3000Sales";
    // SALES303 is renamed only for merging, while RCPTS224 below is renamed for both uses, so
    // whether Use matters differs per rule.
    QTest::newRow("SALES303, deleting keeps its name") << "tEcrRptCrs3000Sales303"
                                                       << "303" << D << "tEcrRptCrs3000Sales303";
    QTest::newRow("RCPTS224, merging") << "tEcrRptCrs3000Rcpts224"
                                       << "224" << M << "tEcrRptCrs3000Receipts";
    QTest::newRow("RCPTS224, deleting") << "tEcrRptCrs3000Rcpts224"
                                        << "224" << D << "tEcrRptCrs3000Receipts";
    QTest::newRow("3301HOURLYGRP, merging") << "tEcrRptSharp3301HourlyGrp"
                                            << "" << M << "tEcrRptSharp3301HrGp";
    // 3301HOURLYGRP likewise changes only when merging; a delete gets the name exactly as read.
    QTest::newRow("3301HOURLYGRP, deleting") << "tEcrRptSharp3301HourlyGrp"
                                             << "" << D << "tEcrRptSharp3301HourlyGrp";
    // Name tests ignore letter case; a name no rule changes stays exactly as read.
    QTest::newRow("lower-case class") << "tecrrptcrs3000fncl303"
                                      << "303" << D << "tEcrRptCrs3000Financial";
    // A name no rule matches comes back with its mixed letter case untouched, and an empty name
    // gives an empty table.
    QTest::newRow("unmapped keeps its case") << "tEcrRptSam1000FiNaNcIaL"
                                             << "1000" << M << "tEcrRptSam1000FiNaNcIaL";
    QTest::newRow("empty class") << ""
                                 << "" << M << "";
    // Rows for other register makes show that time-period and group names outside the CRS set are
    // mapped as well.
    QTest::newRow("Samsung time period") << "tEcrRptSam1000TpDrvThru"
                                         << "1000" << D << "tEcrRptSam1000TimePer";
    QTest::newRow("Samsung group") << "tEcrRptSamGrp"
                                   << "350" << D << "tEcrRptSamGroup";
    QTest::newRow("TEC FS2600") << "tEcrRptTecFs2600CrdtCard"
                                << "FS2600" << D << "tEcrRptTecFs2600Credit";
    QTest::newRow("Sharp 770") << "tEcrRptSharp770HourlyGrp"
                               << "770" << D << "tEcrRptSharp770HlyGp";
}

void TestReportClassMap::tableFor()
{
    QFETCH(QString, ecrRptClass);
    QFETCH(QString, ecrClass);
    QFETCH(Use, use);
    QFETCH(QString, table);
    // Each row is a single call with no files behind it, unlike crsFallback below, whose result
    // depends on the folder's contents.
    QCOMPARE(ReportClassMap::tableFor(ecrRptClass, ecrClass, use), table);
}

void TestReportClassMap::crsFallback_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fileOnDisk"); // empty: none
    QTest::addColumn<QString>("table");

    QTest::newRow("CRS table present keeps every character") << "tEcrRptCrs3000Sales303"
                                                             << "tEcrRptCrs3000Sales303.db"
                                                             << "tEcrRptCrs3000Sales303";
    QTest::newRow("present in another letter case") << "tEcrRptCrs3000Sales303"
                                                    << "TECRRPTCRS3000SALES303.DB"
                                                    << "tEcrRptCrs3000Sales303";
    // With no matching .db file the last three characters go whatever they are, e.g. the
    // 22-character "tEcrRptCrs3000Sales303" becomes the 19-character "tEcrRptCrs3000Sales".
    QTest::newRow("CRS table missing loses three characters") << "tEcrRptCrs3000Sales303"
                                                              << ""
                                                              << "tEcrRptCrs3000Sales";
    QTest::newRow("whatever they are") << "tEcrRptCrs3000DayShiftXyZ"
                                       << ""
                                       << "tEcrRptCrs3000DayShift";
    // Only a .db file counts as the table being present; a matching .px alone still trims the
    // name.
    QTest::newRow("only the .px is there") << "tEcrRptCrs3000Memo224"
                                           << "tEcrRptCrs3000Memo224.px"
                                           << "tEcrRptCrs3000Memo";
    // "crs" is found in any letter case and anywhere in the name, so "mycrsTable" loses "ble".
    QTest::newRow("crs in lower case counts") << "mycrsTable"
                                              << ""
                                              << "mycrsTa";
    QTest::newRow("not CRS stays") << "tEcrRptSharp410Dpt"
                                   << ""
                                   << "tEcrRptSharp410Dpt";
    // A name of just three characters trims to an empty string rather than failing.
    QTest::newRow("short CRS name") << "Crs"
                                    << ""
                                    << "";
}

void TestReportClassMap::crsFallback()
{
    QFETCH(QString, name);
    QFETCH(QString, fileOnDisk);
    QFETCH(QString, table);
    TestWinePrefix prefix(QStringLiteral("d"));
    QVERIFY(prefix.isValid());
    const QString folder = QStringLiteral("D:\\Poll");
    // Other.db is written in every row, so rows with an empty fileOnDisk still have an existing
    // folder that merely lacks the table.
    QVERIFY(prefix.writeFile(folder + QStringLiteral("\\Other.db")));
    if (!fileOnDisk.isEmpty())
        QVERIFY(prefix.writeFile(folder + u'\\' + fileOnDisk));
    QCOMPARE(ReportClassMap::applyCrsFallback(name, folder), table);
    // The same folder given in native form.
    QCOMPARE(ReportClassMap::applyCrsFallback(name, prefix.native(folder)), table);
}

// The map relies on the first rule that changes a name deciding the table.
void TestReportClassMap::noResultFeedsALaterRule()
{
    const auto rules = ReportClassMap::rules();
    for (size_t i = 0; i < rules.size(); ++i) {
        // A rule can carry up to three results (table, alternative, twoA); absent ones are null
        // and skipped.
        for (const char *result : {rules[i].table, rules[i].alternative, rules[i].twoA}) {
            if (!result)
                continue;
            // The result is upper-cased and then searched case-sensitively for each later rule's
            // name parts as written, in line with the case-blind name matching the tableFor rows
            // show.
            const QString upper = QString::fromLatin1(result).toUpper();
            // Only rules after i are searched; a result that matches an earlier rule's part is not
            // reported here.
            for (size_t j = i + 1; j < rules.size(); ++j) {
                for (const char *part : rules[j].names) {
                    if (part && upper.contains(QLatin1String(part)))
                        QFAIL(qPrintable(QStringLiteral("result %1 of rule %2 matches rule %3")
                                             .arg(QLatin1String(result), QLatin1String(rules[i].id),
                                                  QLatin1String(rules[j].id))));
                }
            }
        }
    }
}

void TestReportClassMap::reportFileRule_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("report");
    // Any .db, .px or .hbk counts, even an unrelated table such as Employee.DB, and extension case
    // does not matter.
    QTest::newRow("AllPolls data") << "AllPolls.db" << true;
    QTest::newRow("report index") << "tEcrRptSharp410Dpt.px" << true;
    QTest::newRow("report backup") << "tecrrptcrs3000sales.hbk" << true;
    QTest::newRow("other data table") << "Employee.DB" << true;
    // The rows from here on are refused: History, Pending, CommLog, KeyViol, Machine anywhere in
    // the name, Scripts, Sched, and .txt files in any letter case.
    QTest::newRow("history log") << "History.DB" << false;
    QTest::newRow("pending") << "Pending.MB" << false;
    QTest::newRow("comm log") << "CommLog.HBK" << false;
    QTest::newRow("key violations") << "KeyViol1.PX" << false;
    QTest::newRow("machine table") << "Machine.DB" << false;
    QTest::newRow("machine anywhere") << "OldMachineList.db" << false;
    QTest::newRow("scripts") << "Scripts.PX" << false;
    QTest::newRow("schedule") << "Sched.db" << false;
    QTest::newRow("settings text") << "autosets.txt" << false;
    QTest::newRow("text in upper case") << "COLORS.TXT" << false;
}

void TestReportClassMap::reportFileRule()
{
    QFETCH(QString, name);
    QFETCH(bool, report);
    QCOMPARE(ReportFiles::isReportFile(name), report);
}

void TestReportClassMap::reportFilesOfAFolder()
{
    TestWinePrefix prefix(QStringLiteral("d"));
    QVERIFY(prefix.isValid());
    // The subfolder entry and the directory made below have report-like names, yet neither may be
    // listed, since only plain files at the top level count.
    for (const char *name : {"AllPolls.db", "AllPolls.px", "tEcrRptSamGroup.DB", "History.DB", "Machine.db",
                             "autosets.txt", ".hidden.db", "Program Data\\tEcrRptSamGroup.db"})
        QVERIFY(prefix.writeFile(QStringLiteral("D:\\Poll\\") + QLatin1String(name)));
    QVERIFY(QDir().mkpath(prefix.native(QStringLiteral("D:\\Poll\\tEcrRptFolder.db"))));
    // The list holds bare, sorted names with the hidden file included; History.DB, Machine.db and
    // autosets.txt are dropped by isReportFile.
    QCOMPARE(ReportFiles::reportFilesIn(QStringLiteral("D:\\Poll")),
             (QStringList{".hidden.db", "AllPolls.db", "AllPolls.px", "tEcrRptSamGroup.DB"}));
    // A folder that does not exist gives an empty list rather than an error.
    QVERIFY(ReportFiles::reportFilesIn(QStringLiteral("D:\\Missing")).isEmpty());
}

QTEST_GUILESS_MAIN(TestReportClassMap)
#include "tst_reportclassmap.moc"
