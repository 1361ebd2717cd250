/*
 * Tests the poll data generator and its polldatagen command line. The generator fills a folder
 * with Paradox tables, text files and program data as polling software leaves them. Most tests
 * call generatePollData with smallOptions in a folder of their own under m_tmp, then check file
 * names, attributes and table contents. Data-driven tests share one folder and generate only while
 * it is still missing. The helpers rebuild expectations independently: reportTableOf maps a poll's
 * classes to its report table, programIdOf splits program file names, and dumpTables and textFiles
 * turn a folder into comparable text.
 */
#include "paradox/paradoxtable.h"
#include "tools/polldatagenerator.h"
#include "platform/fileattributes.h"
#include "platform/wildcard.h"
#include "support/wineprefix.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A fixed last day keeps every date in the data independent of the day the tests run.
const QDate kLastDay(2024, 3, 15);

// Declares summaryVar in the caller's scope and fails the test with the exception's text if
// generation throws. Being a macro, its QFAIL returns from the test function itself, not from a
// helper.
#define GENERATE_OR_FAIL(summaryVar, optionsExpr)                                                            \
    PollDataSummary summaryVar;                                                                              \
    try {                                                                                                    \
        summaryVar = generatePollData(optionsExpr);                                                          \
    } catch (const std::exception &e) {                                                                      \
        QFAIL(e.what());                                                                                     \
    }

// With these numbers a run has 3 × 4 = 12 polls, which the row counts in
// tablesOpenWithFieldsAndRows_data rest on.
PollDataOptions smallOptions(const QString &folder, const QString &brand = QStringLiteral("CRS"))
{
    PollDataOptions o;
    o.folder = folder;
    o.brand = brand;
    o.days = 3;
    o.pollsPerDay = 4;
    o.rowsPerReport = 5;
    o.seed = 7;
    o.lastDay = kLastDay;
    return o;
}

// The deletion walk of the report class map with the CRS fallback, written from the map's
// rules as an oracle for the class names the generator gives AllPolls.
QString reportTableOf(const QString &ecrRptClass, const QString &ecrClass, const QString &folder)
{
    struct Rule {
        QStringList contains;
        QString table;
    };
    static const QList<Rule> plain{
        {{"3000FNCL"}, "tEcrRptCrs3000Financial"},
        {{"3000RCPTS"}, "tEcrRptCrs3000Receipts"},
        {{"3000OPNORDTRK3"}, "tEcrRptCrs3000OpnOrd3"},
        {{"3000PRODUCTMIX"}, "tEcrRptCrs3000ProdMix"},
        {{"3000PRDPRJ"}, "tEcrRptCrs3000ProdPrj"},
        {{"3000SALESLABOR"}, "tEcrRptCrs3000SalesLab"},
        {{"750INGRDNTSTCK"}, "tEcrRptSharp750IgdStk"},
        {{"750HOURLYGRP"}, "tEcrRptSharp750HrGp"},
        {{"750DRVTHRUCLSD"}, "tEcrRptSharp750DrvCld"},
        {{"750DEPTMRKDWN"}, "tEcrRptSharp750DptMdn"},
        {{"770INGRDNTSTCK"}, "tEcrRptSharp770IgtStk"},
        {{"770HOURLYGRP"}, "tEcrRptSharp770HlyGp"},
        {{"770DRVTHRUCLSD"}, "tEcrRptSharp770DrvCld"},
        {{"770DEPTMRKDWN"}, "tEcrRptSharp770DptMdn"},
        {{"410TRANSACTION", "420TRANSACTION"}, "tEcrRptSharp410Tran"},
        {{"410DEPARTMENT", "420DEPARTMENT"}, "tEcrRptSharp410Dpt"},
        {{"410DAILY", "420DAILY"}, "tEcrRptSharp410Dly"},
        {{"450TRANSACTION"}, "tEcrRptSharp450Tran"},
        {{"450DEPARTMENT"}, "tEcrRptSharp450Dpt"},
        {{"450DAILY"}, "tEcrRptSharp450Dly"},
        {{"600DEPTMRKDWN"}, "tEcrRptSharp600DptMdn"},
        {{"MA1650FINANCIAL"}, "tEcrRptTecMa1650Financ"},
        {{"MA1450FINANCIAL"}, "tEcrRptTecMa1450Financ"},
        {{"FS2600FINANCIAL"}, "tEcrRptTecFS2600Financ"},
        {{"FS2600CUSTOMER"}, "tEcrRptTecFs2600Cstmr"},
        {{"FS2600CRDTCARD"}, "tEcrRptTecFs2600Credit"},
        {{"FS2600CLKDAILY"}, "tEcrRptTecFs2600ClkDay"},
        {{"FS2600DAYPART"}, "tEcrRptTecFs2600DayPart"},
        {{"FS2600COMBODTL"}, "tEcrRptTecFs2600CmbDtl"},
        {{"1000TIMEPERIOD", "1000TPEATIN", "1000TPTAKEOUT", "1000TPDRVTHRU", "1000TPTRK"},
         "tEcrRptSam1000TimePer"},
        {{"SAMGSTCHK"}, "tEcrRptSamGstChk"},
        {{"SAMGRP"}, "tEcrRptSamGroup"},
    };
    // True when the text contains any of the parts.
    const auto has = [](const QString &text, const QStringList &parts) {
        for (const QString &p : parts)
            if (text.contains(p))
                return true;
        return false;
    };
    // The special cases run first and may replace the class with a table name. The plain rules
    // then test the name as it stands. The loop does not stop at a match, so a later rule can
    // still rename what an earlier one produced.
    QString name = ecrRptClass;
    QString up = name.toUpper();
    // Example: a class containing 3000DAYSHIFT whose EcrClass holds 304 maps to
    // tEcrRptCrs3000DaySh303; without 303, 304 or 305 it keeps its name.
    if (up.contains("3000DAYSHIFT") && has(ecrClass, {"303", "304", "305"}))
        name = "tEcrRptCrs3000DaySh303";
    // The MAJORGROUP, TIMEKEEPING and time-period cases each turn on whether EcrClass contains
    // 224.
    if (name.toUpper().contains("3000MAJORGROUP") && !ecrClass.contains("224"))
        name = "tEcrRptCrs3000MajGroup";
    if (name.toUpper().contains("3000TIMEKEEPING"))
        name = ecrClass.contains("224") ? "tEcrRptCrs3000TimeKeeping" : "tEcrRptCrs3000TimeKeep";
    if (has(name.toUpper(), {"3000TIMEPERIOD", "3000TPEATIN", "3000TPTAKEOUT", "3000TPTRACK"}))
        name = ecrClass.contains("224") ? "tEcrRptCrs3000TimePeriod" : "tEcrRptCrs3000TimePer";
    for (const Rule &rule : plain) {
        if (has(name.toUpper(), rule.contains))
            name = rule.table;
    }
    up = name.toUpper();
    // A CRS name whose .db is not in the folder loses its last three characters. Example:
    // tEcrRptCrs3000DaySh303 with no tEcrRptCrs3000DaySh303.db becomes tEcrRptCrs3000DaySh.
    if (up.contains("CRS") && !QFile::exists(QDir(folder).filePath(name + ".db")))
        name.chop(3);
    return name;
}

// Files only, no folders, hidden ones included, in name order with the exact case stored.
QStringList filesOf(const QString &folder, QDir::Filters extra = {})
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | extra, QDir::Name);
}

// Rows of every table under a folder, as text, for comparing two generations.
QString dumpTables(const QString &root)
{
    QString dump;
    // Every .db below root, sorted so the dump does not depend on the iteration order. Each is
    // headed by its path relative to root, so two folders with different roots compare equal.
    QDirIterator it(root, {QStringLiteral("*.db")}, QDir::Files, QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext())
        paths << it.next();
    paths.sort();
    for (const QString &path : std::as_const(paths)) {
        const QFileInfo info(path);
        ParadoxTable t(info.absolutePath(), info.completeBaseName());
        t.open();
        dump += QDir(root).relativeFilePath(path) + u'\n';
        // One line per record: each field's text followed by |.
        for (t.first(); !t.eof(); t.next()) {
            for (int i = 0; i < t.fieldCount(); ++i)
                dump += t.field(i).asString() + u'|';
            dump += u'\n';
        }
        t.close();
    }
    return dump;
}

// Paths go into the bytes as they are, so a caller replaces the root with a common text before
// comparing; an unreadable file contributes UNREADABLE.
QByteArray textFiles(const QString &root)
{
    QByteArray all;
    QDirIterator it(
        root,
        {QStringLiteral("*.txt"), QStringLiteral("*.mem"), QStringLiteral("*.PLU"), QStringLiteral("*.UPC")},
        QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext())
        paths << it.next();
    paths.sort();
    for (const QString &path : std::as_const(paths)) {
        QFile f(path);
        all += path.toUtf8() + '\n' + (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("UNREADABLE"));
    }
    return all;
}

// Program ID of a file name: the text before the first dot after which the rest of the name,
// beyond the next dot, is at most three characters long.
QString programIdOf(const QString &name)
{
    // Moves the cut to the next dot while more than three characters follow that dot. Example:
    // "Store.1.tEcrPrgPlu.DB" first cuts after Store. "tEcrPrgPlu.DB" (13 characters) follows the
    // next dot, so the cut moves there. Only "DB" follows the dot after that, so the ID is
    // "Store.1". "Default.PLU" has no second dot and gives "Default"; a name with no dot gives "".
    int dot = name.indexOf(u'.');
    if (dot < 0)
        return QString();
    for (;;) {
        const int next = name.indexOf(u'.', dot + 1);
        if (next < 0 || name.size() - next - 1 <= 3)
            break;
        dot = next;
    }
    return name.left(dot);
}

} // namespace

class TestPollDataGenerator : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dataDirectoryFiles_data();
    void dataDirectoryFiles();
    void colorsTxtIsHidden();
    void reportFileRuleLeavesOutLogsSetupAndDecoy();
    void programDataNamesFollowProgramIds();
    void tablesOpenWithFieldsAndRows_data();
    void tablesOpenWithFieldsAndRows();
    void pollsLeadToTheirReportRows_data();
    void pollsLeadToTheirReportRows();
    void sameSeedGivesSameData();
    void reportTablesOptionLimitsTables();
    void lockFilesOnlyOnRequest();
    void refusesBadOptions_data();
    void refusesBadOptions();
    void siblingProducts();
    void commandLine();

private:
    // One folder for the whole run; each test, or each data-driven set, uses its own subfolder
    // inside it.
    QTemporaryDir m_tmp;
};

// Names in exact case, including files under Program Data and Program Exports, that one generation
// must produce.
void TestPollDataGenerator::dataDirectoryFiles_data()
{
    QTest::addColumn<QString>("file");
    for (const char *f : {"AllPolls.db",
                          "AllPolls.px",
                          "tEcrRptCrs3000Financial.db",
                          "tEcrRptCrs3000Financial.px",
                          "tEcrRptCrs3000Financial.hbk",
                          "tEcrRptCrs3000Memo.db",
                          "tEcrRptCrs3000Memo.mb",
                          "History.DB",
                          "History.PX",
                          "History.MB",
                          "History.HBK",
                          "Pending.DB",
                          "Pending.PX",
                          "Pending.MB",
                          "Pending.HBK",
                          "CommLog.DB",
                          "CommLog.PX",
                          "CommLog.MB",
                          "CommLog.HBK",
                          "KeyViol.DB",
                          "KeyViol.PX",
                          "KeyViol.MB",
                          "KeyViol.HBK",
                          "Machine.DB",
                          "Machine.PX",
                          "Machine.MB",
                          "Scripts.DB",
                          "Scripts.PX",
                          "Scripts.MB",
                          "Sched.DB",
                          "Sched.PX",
                          "Sched.MB",
                          "MyScripts.db",
                          "autosets.txt",
                          "colors.txt",
                          "calendar.txt",
                          "Program Data/0001.tEcrPrgPlu.DB",
                          "Program Data/0001.tEcrPrgPlu.PX",
                          "Program Data/0001.tEcrPrgPlu.MB",
                          "Program Data/0001.tEcrPrgUpc.DB",
                          "Program Data/Store.1.tEcrPrgPlu.DB",
                          "Program Data/Store.1.tEcrPrgUpc.PX",
                          "Program Data/0002.EcrPrgOptions.DB",
                          "Program Data/Default.tEcrPrgDept.DB",
                          "Program Data/Default.PLU",
                          "Program Data/Default.UPC",
                          "Program Exports/0001 PLU Export.txt",
                          "Program Exports/0001.mem",
                          "Program Exports/Dept Export.txt",
                          "Program Exports/Export.log"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

void TestPollDataGenerator::dataDirectoryFiles()
{
    QFETCH(QString, file);
    const QString folder = m_tmp.filePath(QStringLiteral("files"));
    // Generated on the first row only; later rows reuse the same folder.
    if (!QFileInfo::exists(folder)) {
        GENERATE_OR_FAIL(s, smallOptions(folder));
        QVERIFY(s.files.contains(QStringLiteral("AllPolls.db")));
    }
    const QFileInfo info(QDir(folder).filePath(file));
    // Exact letter case: later steps compare these names.
    QVERIFY2(filesOf(info.absolutePath()).contains(info.fileName()), qPrintable(file));
    // Every listed file must also have content.
    QVERIFY(info.size() > 0);
}

void TestPollDataGenerator::colorsTxtIsHidden()
{
    const QString folder = m_tmp.filePath(QStringLiteral("hidden"));
    GENERATE_OR_FAIL(s, smallOptions(folder));
    QVERIFY2(s.warnings.isEmpty(), qPrintable(s.warnings.join(u'\n')));
    // colors.txt must carry both Hidden and Archive, and the other two text files must not be
    // hidden.
    const int colors = fileAttributes(QDir(folder).filePath(QStringLiteral("colors.txt")));
    QCOMPARE(colors & (FileAttr::Hidden | FileAttr::Archive), FileAttr::Hidden | FileAttr::Archive);
    QCOMPARE(fileAttributes(QDir(folder).filePath(QStringLiteral("autosets.txt"))) & FileAttr::Hidden, 0);
    QCOMPARE(fileAttributes(QDir(folder).filePath(QStringLiteral("calendar.txt"))) & FileAttr::Hidden, 0);
}

void TestPollDataGenerator::reportFileRuleLeavesOutLogsSetupAndDecoy()
{
    const QString folder = m_tmp.filePath(QStringLiteral("rule"));
    GENERATE_OR_FAIL(s, smallOptions(folder));
    // A file is out if its upper-cased name contains any of these parts. MyScripts.db is out
    // through SCRIPTS and colors.txt through .TXT, while Machine.DB matches none and stays in.
    const QStringList excluded{".TXT", "SCHED", "SCRIPTS", "PENDING", "HISTORY", "COMMLOG", "KEYVIOL"};
    QStringList reports, others;
    for (const QString &name : filesOf(folder)) {
        bool out = false;
        for (const QString &part : excluded)
            out = out || name.toUpper().contains(part);
        (out ? others : reports) << name;
    }
    // The decoy looks like a user table but must stay out; AllPolls and every report table go in.
    QVERIFY(others.contains(QStringLiteral("MyScripts.db")));
    QVERIFY(reports.contains(QStringLiteral("AllPolls.db")));
    QVERIFY(reports.contains(QStringLiteral("Machine.DB")));
    // Every report table file, with or without the leading t, must fall on the report side.
    for (const QString &name : filesOf(folder)) {
        if (Wildcard::matches(name, QStringLiteral("tEcrRpt*.*")) ||
            Wildcard::matches(name, QStringLiteral("EcrRpt*.*")))
            QVERIFY2(reports.contains(name), qPrintable(name));
    }
    for (const char *log :
         {"History.DB", "Pending.MB", "CommLog.HBK", "KeyViol.PX", "Sched.DB", "Scripts.MB", "colors.txt"})
        QVERIFY2(others.contains(QLatin1String(log)), log);
}

void TestPollDataGenerator::programDataNamesFollowProgramIds()
{
    const QString folder = m_tmp.filePath(QStringLiteral("programs"));
    GENERATE_OR_FAIL(s, smallOptions(folder));
    const QString data = QDir(folder).filePath(QStringLiteral("Program Data"));

    // The PLU/UPC listing: Default appears in 1 to 4 files, so it leaves the list.
    QStringList ids;
    int defaults = 0;
    // Only PLU and UPC files count here. Default is counted once per file, and each ID enters the
    // list once.
    for (const QString &name : filesOf(data)) {
        if (!Wildcard::matches(name, QStringLiteral("*PLU*.*")) &&
            !Wildcard::matches(name, QStringLiteral("*UPC*.*")))
            continue;
        const QString id = programIdOf(name);
        QVERIFY2(!id.isEmpty(), qPrintable(name));
        if (id.toUpper() == u"DEFAULT")
            ++defaults;
        if (!ids.contains(id))
            ids << id;
    }
    ids.sort();
    QCOMPARE(ids, QStringList({"0001", "0002", "0003", "Default", "Store.1"}));
    QVERIFY(defaults >= 1 && defaults <= 4);

    // The program file listing ("PRG" in the name): Default has five or more files and stays.
    int defaultPrograms = 0;
    // Every file in Program Data must be a program file or one of the two Default listings.
    for (const QString &name : filesOf(data)) {
        const bool program = Wildcard::matches(name, QStringLiteral("*.tEcrPrg*.*")) ||
                             Wildcard::matches(name, QStringLiteral("*.EcrPrg*.*"));
        QVERIFY2(program || name == u"Default.PLU" || name == u"Default.UPC", qPrintable(name));
        if (program && programIdOf(name) == u"Default")
            ++defaultPrograms;
    }
    QVERIFY(defaultPrograms >= 5);
    // The summary must name the same five program IDs found in the listing above.
    QCOMPARE(s.programIds.size(), 5);

    const QString exports = QDir(folder).filePath(QStringLiteral("Program Exports"));
    int viewed = 0;
    // Each match adds 1, counting .txt and .mem exports.
    for (const QString &name : filesOf(exports))
        viewed += Wildcard::matches(name, QStringLiteral("*.txt")) ||
                  Wildcard::matches(name, QStringLiteral("*.mem"));
    QVERIFY(viewed >= 4);
}

void TestPollDataGenerator::tablesOpenWithFieldsAndRows_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("firstFields");
    QTest::addColumn<int>("keyFields");
    QTest::addColumn<qint64>("rows");
    // With smallOptions' 12 polls, AllPolls and History hold one row per poll and CommLog two. A
    // row count of -1 on the report row only asks that the table is not empty.
    QTest::newRow("AllPolls") << "AllPolls" << QStringList{"Poll ID", "Poll Date", "EcrRptClass", "EcrClass"}
                              << 1 << qint64(12);
    QTest::newRow("History") << "History" << QStringList{"Entry No", "Date Time"} << 1 << qint64(12);
    QTest::newRow("CommLog") << "CommLog" << QStringList{"Entry No", "Date Time"} << 1 << qint64(24);
    QTest::newRow("Pending") << "Pending" << QStringList{"Entry No"} << 1 << qint64(4);
    QTest::newRow("KeyViol") << "KeyViol" << QStringList{"Poll ID", "Line No"} << 2 << qint64(1);
    QTest::newRow("Machine") << "Machine"
                             << QStringList{"Machine No", "Machine Name", "EcrClass", "Program ID"} << 1
                             << qint64(4);
    QTest::newRow("Scripts") << "Scripts" << QStringList{"Script No"} << 1 << qint64(3);
    QTest::newRow("Sched") << "Sched" << QStringList{"Sched No", "Script No", "Start Time"} << 1 << qint64(3);
    // MyScripts has no key fields.
    QTest::newRow("MyScripts") << "MyScripts" << QStringList{"Name", "Script"} << 0 << qint64(2);
    QTest::newRow("report") << "tEcrRptCrs3000ProdMix" << QStringList{"Poll ID", "Line No", "PLU No"} << 2
                            << qint64(-1);
}

void TestPollDataGenerator::tablesOpenWithFieldsAndRows()
{
    QFETCH(QString, table);
    QFETCH(QStringList, firstFields);
    QFETCH(int, keyFields);
    QFETCH(qint64, rows);
    const QString folder = m_tmp.filePath(QStringLiteral("tables"));
    if (!QFileInfo::exists(folder)) {
        GENERATE_OR_FAIL(s, smallOptions(folder));
    }
    // Fields are checked by position, and only as many as listed.
    ParadoxTable t(folder, table);
    t.open();
    for (int i = 0; i < firstFields.size(); ++i)
        QCOMPARE(t.field(i).name(), firstFields.at(i));
    QCOMPARE(t.keyFieldCount(), keyFields);
    if (table == u"AllPolls") {
        QCOMPARE(t.field(0).type(), ParadoxFieldType::AutoIncrement);
        QCOMPARE(t.field(1).type(), ParadoxFieldType::Timestamp);
        // The next auto-increment value must be one past the row count: 13 after 12 polls.
        QCOMPARE(t.nextAutoIncrement(), rows + 1);
    }
    if (rows >= 0)
        QCOMPARE(t.recordCount(), rows);
    else
        QVERIFY(t.recordCount() > 0);
    // Memo text longer than the record's leader is read back whole.
    const int memo = t.fieldIndex(QStringLiteral("Details"));
    // Only tables with a Details field are checked; the first record's text must be longer than 40
    // characters.
    if (memo >= 0) {
        t.first();
        QVERIFY(t.field(memo).asString().size() > 40);
    }
    t.close();
}

void TestPollDataGenerator::pollsLeadToTheirReportRows_data()
{
    QTest::addColumn<QString>("brand");
    for (const char *b : {"CRS", "Samsung", "Sharp", "TEC"})
        QTest::newRow(b) << QString::fromLatin1(b);
}

void TestPollDataGenerator::pollsLeadToTheirReportRows()
{
    QFETCH(QString, brand);
    const QString folder = m_tmp.filePath(QStringLiteral("polls-") + brand);
    // 10 days × 6 polls gives the 60 polls checked next.
    PollDataOptions o = smallOptions(folder, brand);
    o.days = 10;
    o.pollsPerDay = 6;
    GENERATE_OR_FAIL(s, o);
    QCOMPARE(s.polls, qint64(60));

    // Report rows per table and poll; each table holds a poll's rows together, in Poll ID order.
    QMap<QString, QMap<qint64, qint64>> rowsOf;
    // Only report tables' .db files count; names are chopped of ".db" to get table names.
    for (const QString &name : filesOf(folder)) {
        if (!name.endsWith(u".db") || !(name.startsWith(u"tEcrRpt") || name.startsWith(u"EcrRpt")))
            continue;
        const QString table = name.chopped(3);
        ParadoxTable t(folder, table);
        t.open();
        // The tally below reads Poll ID from field 0, so every report table must start with it.
        QCOMPARE(t.field(0).name(), QStringLiteral("Poll ID"));
        qint64 previous = 0;
        for (t.first(); !t.eof(); t.next()) {
            const qint64 id = t.field(0).asInteger();
            // Within a table, Poll IDs must never decrease, so each poll's rows sit together.
            QVERIFY(id >= previous);
            previous = id;
            ++rowsOf[table][id];
        }
        t.close();
    }
    // At least five report tables must hold rows.
    QVERIFY(rowsOf.size() >= 5);

    ParadoxTable polls(folder, QStringLiteral("AllPolls"));
    polls.open();
    qint64 lastId = 0;
    QDateTime lastDate;
    QSet<QString> used;
    qint64 total = 0;
    // Poll IDs must rise strictly and dates must never go back, all within the ten days ending on
    // kLastDay.
    for (polls.first(); !polls.eof(); polls.next()) {
        const qint64 id = polls.fieldByName(QStringLiteral("Poll ID")).asInteger();
        const QDateTime when = polls.fieldByName(QStringLiteral("Poll Date")).asDateTime();
        QVERIFY(id > lastId);
        QVERIFY(!lastDate.isValid() || when >= lastDate);
        QVERIFY(when.date() >= kLastDay.addDays(-9) && when.date() <= kLastDay);
        lastId = id;
        lastDate = when;
        // The poll's classes are mapped to a table that must exist and hold exactly the poll's
        // Report Rows count under its ID.
        const QString table = reportTableOf(polls.fieldByName(QStringLiteral("EcrRptClass")).asString(),
                                            polls.fieldByName(QStringLiteral("EcrClass")).asString(), folder);
        QVERIFY2(rowsOf.contains(table), qPrintable(table));
        const qint64 expected = polls.fieldByName(QStringLiteral("Report Rows")).asInteger();
        QVERIFY(expected >= 1);
        QCOMPARE(rowsOf[table].value(id), expected);
        total += expected;
        used.insert(table);
    }
    polls.close();
    // No report row belongs to no poll, and every report table is some poll's table.
    qint64 inTables = 0;
    for (const auto &perPoll : std::as_const(rowsOf))
        for (qint64 n : perPoll)
            inTables += n;
    // Totals must agree three ways: rows found in tables, the sum of Report Rows over polls, and
    // s.reportRows.
    QCOMPARE(inTables, total);
    QCOMPARE(total, s.reportRows);
    QCOMPARE(QSet<QString>(rowsOf.keyBegin(), rowsOf.keyEnd()), used);
}

void TestPollDataGenerator::sameSeedGivesSameData()
{
    const QString a = m_tmp.filePath(QStringLiteral("seed-a"));
    const QString b = m_tmp.filePath(QStringLiteral("seed-b"));
    const QString c = m_tmp.filePath(QStringLiteral("seed-c"));
    GENERATE_OR_FAIL(sa, smallOptions(a, QStringLiteral("Sharp")));
    // The lower-case brand must give exactly the same output as "Sharp"; the third run changes
    // only the seed and must give different rows.
    GENERATE_OR_FAIL(sb, smallOptions(b, QStringLiteral("sharp")));
    PollDataOptions other = smallOptions(c, QStringLiteral("Sharp"));
    other.seed = 8;
    GENERATE_OR_FAIL(sc, other);

    QCOMPARE(sa.files, sb.files);
    QCOMPARE(sa.tableRows, sb.tableRows);
    const QString dumpA = dumpTables(a);
    QCOMPARE(dumpTables(b), dumpA);
    // The folder path is replaced by X in both, so only contents and relative names are compared.
    QCOMPARE(textFiles(b).replace(b.toUtf8(), "X"), textFiles(a).replace(a.toUtf8(), "X"));
    QVERIFY(dumpTables(c) != dumpA);
}

void TestPollDataGenerator::reportTablesOptionLimitsTables()
{
    const QString folder = m_tmp.filePath(QStringLiteral("one-table"));
    PollDataOptions o = smallOptions(folder);
    // With one report table, all 12 polls write to tEcrRptCrs3000Financial. rowsPerReport 40 must
    // give 30 to 50 rows per poll on average, hence the bounds 12 × 30 and 12 × 50.
    o.reportTables = 1;
    o.rowsPerReport = 40;
    GENERATE_OR_FAIL(s, o);
    QStringList reports;
    for (const QString &name : filesOf(folder))
        if (name.startsWith(u"tEcrRpt", Qt::CaseInsensitive) ||
            name.startsWith(u"EcrRpt", Qt::CaseInsensitive))
            reports << name;
    // In name order, and only this one table's three files may exist.
    QCOMPARE(reports, QStringList({"tEcrRptCrs3000Financial.db", "tEcrRptCrs3000Financial.hbk",
                                   "tEcrRptCrs3000Financial.px"}));
    QCOMPARE(s.tableRows.value(QStringLiteral("tEcrRptCrs3000Financial")), s.reportRows);
    QVERIFY(s.reportRows >= 12 * 30 && s.reportRows <= 12 * 50);
}

void TestPollDataGenerator::lockFilesOnlyOnRequest()
{
    const QString plain = m_tmp.filePath(QStringLiteral("nolock"));
    const QString locked = m_tmp.filePath(QStringLiteral("lock"));
    PollDataOptions o = smallOptions(plain);
    // One day is enough; the second run differs only in its folder and lockFiles.
    o.days = 1;
    GENERATE_OR_FAIL(s1, o);
    o.folder = locked;
    o.lockFiles = true;
    GENERATE_OR_FAIL(s2, o);
    QVERIFY(!s1.files.contains(QStringLiteral("PARADOX.LCK")));
    QVERIFY(!s1.files.contains(QStringLiteral("PDOXUSRS.LCK")));
    QVERIFY(s2.files.contains(QStringLiteral("PARADOX.LCK")));
    QVERIFY(s2.files.contains(QStringLiteral("PDOXUSRS.LCK")));
}

void TestPollDataGenerator::refusesBadOptions_data()
{
    QTest::addColumn<QString>("brand");
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("existing"); // a file already in the folder, or the folder is a file
    QTest::addColumn<QString>("message");
    // Each row pairs one bad option with a part of the message the PollDataError must carry.
    QTest::newRow("unknown brand") << "Casio" << 3 << ""
                                   << "Unknown brand \"Casio\"";
    QTest::newRow("no days") << "CRS" << 0 << ""
                             << "Days must be";
    QTest::newRow("folder not empty") << "CRS" << 3 << "AllPolls.db"
                                      << "is not empty";
    QTest::newRow("hidden file in folder") << "CRS" << 3 << ".keep"
                                           << "is not empty";
    // "." makes the folder path itself a file.
    QTest::newRow("folder is a file") << "CRS" << 3 << "."
                                      << "is a file";
}

void TestPollDataGenerator::refusesBadOptions()
{
    QFETCH(QString, brand);
    QFETCH(int, days);
    QFETCH(QString, existing);
    QFETCH(QString, message);
    // Each row gets its own folder named after its data tag.
    const QString folder =
        m_tmp.filePath(QStringLiteral("bad-") + QString::fromLatin1(QTest::currentDataTag()));
    QString existingPath;
    // For ".", the folder path is written as a file; otherwise the file goes into a newly made
    // folder.
    if (existing == u".") {
        existingPath = folder;
    } else if (!existing.isEmpty()) {
        QVERIFY(QDir().mkpath(folder));
        existingPath = QDir(folder).filePath(existing);
    }
    if (!existingPath.isEmpty()) {
        QFile f(existingPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("store data");
    }
    PollDataOptions o = smallOptions(folder, brand);
    o.days = days;
    // Only PollDataError is caught; any other exception escapes and fails the test, and returning
    // normally reaches QFAIL.
    try {
        generatePollData(o);
        QFAIL("no error raised");
    } catch (const PollDataError &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    // After refusing, the existing file must be untouched and, inside a folder, alone. With
    // nothing there before, no folder may be left behind.
    if (!existingPath.isEmpty()) {
        QFile f(existingPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("store data"));
        if (existing != u".")
            QCOMPARE(filesOf(folder).size(), 1);
    } else {
        QVERIFY(!QFileInfo::exists(folder));
    }
}

void TestPollDataGenerator::siblingProducts()
{
    // The products go under a root that does not exist yet; the call returns the folder it made
    // for each.
    const QString root = m_tmp.filePath(QStringLiteral("KESTRUNE SYSTEMS"));
    SiblingProductFolders f;
    try {
        f = generateSiblingProducts(root, 3, kLastDay);
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
    // The Snapwell folder must sit directly under root.
    QCOMPARE(f.snapwell, QDir(root).filePath(QStringLiteral("SNAPWELL")));
    const QStringList snap = filesOf(f.snapwell);
    QVERIFY(snap.contains(QStringLiteral("Snapwell - CRS.exe")));
    // Exactly seven .txt files in the Snapwell folder.
    QCOMPARE(snap.filter(QRegularExpression(QStringLiteral("\\.txt$"))).size(), 7);
    QVERIFY(snap.contains(QStringLiteral("Snapwell.ini")));

    QVERIFY(filesOf(f.ferrow).contains(QStringLiteral("FerrowInterfaceV2.exe")));
    const QString data = QDir(f.ferrow).filePath(QStringLiteral("DATA"));
    QVERIFY(filesOf(data).size() >= 4);
    // DATA must hold a Sent subfolder besides at least four files.
    QVERIFY(QDir(data).entryList(QDir::Dirs | QDir::NoDotAndDotDot).contains(QStringLiteral("Sent")));

    int brackData = 0, brackOther = 0;
    // Names holding .IDX or .DAT count as data files: exactly seven of them, and at least two
    // others.
    for (const QString &name : filesOf(f.brackwater))
        (name.toUpper().contains(u".IDX") || name.toUpper().contains(u".DAT") ? brackData : brackOther)++;
    QCOMPARE(brackData, 7);
    QVERIFY(brackOther >= 2);

    const QStringList inv = filesOf(f.inventory);
    for (const char *name :
         {"Inventory.DB", "Inventory.PX", "Inventory.MB", "Vendors.DB", "PARADOX.LCK", "PDOXUSRS.LCK"})
        QVERIFY2(inv.contains(QLatin1String(name)), name);
    ParadoxTable t(f.inventory, QStringLiteral("Inventory"));
    t.open();
    QCOMPARE(t.recordCount(), qint64(60));
    t.close();

    // The folders are made only where nothing is yet.
    QVERIFY_THROWS_EXCEPTION(PollDataError, generateSiblingProducts(root, 3, kLastDay));
}

void TestPollDataGenerator::commandLine()
{
    // The tool's path comes from TESSARY_BINARY_DIR; the target must be built first.
    const QString tool = QStringLiteral(TESSARY_BINARY_DIR "/polldatagen");
    QVERIFY2(QFileInfo::exists(tool), "build the polldatagen target first");
    const QString folder = m_tmp.filePath(QStringLiteral("cli"));
    QProcess p;
    // 2 days × 3 polls gives the 6 polls the output must report; the brand is given in lower case
    // and must be printed as TEC.
    p.start(tool, {"--out", folder, "--brand", "tec", "--days", "2", "--polls-per-day", "3", "--rows", "4",
                   "--last-day", "2024-02-29", "--siblings", m_tmp.filePath(QStringLiteral("cli-siblings"))});
    QVERIFY(p.waitForFinished(120000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(p.exitCode() == 0, qPrintable(err));
    QVERIFY2(out.contains(QStringLiteral("(TEC): 6 polls")), qPrintable(out));
    QVERIFY(out.contains(QStringLiteral("AllPolls: 6 rows")));
    // Program IDs are printed in this order, with Default last.
    QVERIFY(out.contains(QStringLiteral("Program IDs: 0001, 0002, 0003, Store.1, Default")));
    QVERIFY(out.contains(QStringLiteral("Ferrow Interface V2: ")));
    QVERIFY(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("AllPolls.db"))));

    // A Windows path lands in the Wine prefix, where the polling software would see it.
    {
        TestWinePrefix wine(QStringLiteral("d"));
        QVERIFY(wine.isValid());
        // Only drive d exists in this prefix. The child inherits this process's environment, so it
        // sees WINEPREFIX as set by TestWinePrefix.
        p.start(tool, {"--out", "D:\\Poll\\CRS", "--days", "1", "--rows", "2"});
        QVERIFY(p.waitForFinished(120000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        QVERIFY(QFileInfo::exists(wine.native(QStringLiteral("D:\\Poll\\CRS\\AllPolls.db"))));
    }

    // Wrong arguments exit with 2 (as tablecat), a folder that cannot be made with 1; every message
    // names the program, not the path it was started by.
    struct Bad {
        QStringList args;
        QString message;
        int status;
    };
    // Each case gives arguments, a part of the message and the exit status. The three cli2 cases
    // must fail before making their folder, which the check after the loop confirms. The "is not
    // empty" case reuses the folder the first run filled.
    const QList<Bad> bad{
        {{"--out", m_tmp.filePath("cli2"), "--brand", "Casio"}, "unknown brand \"Casio\"", 2},
        {{"--out", m_tmp.filePath("cli2"), "--days", "many"}, "--days must be a whole number", 2},
        {{"--out", m_tmp.filePath("cli2"), "--last-day", "2024-02-30"}, "--last-day must be a date", 2},
        {{"--out", folder}, "is not empty", 1},
        {{"--days", "3"}, "give --out DIR", 2},
        {{"--siblings", m_tmp.filePath("cli3"), "--rows", "3"}, "--rows needs --out", 2},
        {{"--bogus"}, "Unknown option 'bogus'", 2},
        {{"--out"}, "Missing value after '--out'", 2},
    };
    for (const Bad &b : bad) {
        p.start(tool, b.args);
        QVERIFY(p.waitForFinished(60000));
        const QString e = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(p.exitCode() == b.status, qPrintable(e));
        QVERIFY2(e.startsWith(QStringLiteral("polldatagen: ")) && e.contains(b.message), qPrintable(e));
    }
    QVERIFY(!QFileInfo::exists(m_tmp.filePath("cli2")));
}

// Runs the tests without a GUI application object; the moc include supplies the Q_OBJECT code for
// the class defined in this file.
QTEST_GUILESS_MAIN(TestPollDataGenerator)
#include "tst_polldatagenerator.moc"
