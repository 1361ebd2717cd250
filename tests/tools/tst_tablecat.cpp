/*
 * Runs the built tablecat program as a child process against tables and checks its standard
 * output, standard error and exit code. initTestCase writes one sample table, with one field of
 * each type and three records, into a temporary folder, and most later tests read that table or
 * copies of it, so it has to run first. runTablecat wraps QProcess and leaves exitCode at -1 when
 * the run hangs or crashes, so no expected code of 0, 1 or 2 can match. Other tests damage copies
 * of the table, reach it through a Windows path in a Wine prefix, pass bad options, and dump
 * generated tables whose record counts come from the generator's summary.
 */
#include "paradox/paradoxtable.h"
#include "tools/polldatagenerator.h"
#include "support/sampletables.h"
#include "support/wineprefix.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Result of one tablecat run. exitCode keeps its -1 unless the process ended normally, and no test
// expects -1, so an abnormal end always fails the comparison.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts tablecat from the build folder with the given arguments, waits up to 120000 ms (two
// minutes), and returns the exit code and both output streams decoded as UTF-8.
Run runTablecat(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(TESSARY_BINARY_DIR "/tablecat"), args);
    Run r;
    // waitForFinished gives false on a timeout, and a crash gives CrashExit; both return r as
    // constructed, so out and err stay empty and exitCode stays -1.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return r; // a crash or hang is never a pass
    r.exitCode = p.exitCode();
    // Both streams are read only after the process has finished.
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Builds a field definition. size defaults to 0 for types with no length and is given only for the
// Alpha, Memo and Bytes fields.
ParadoxFieldDef fd(const QString &name, ParadoxFieldType type, int size = 0)
{
    ParadoxFieldDef d;
    d.name = name;
    d.type = type;
    d.size = size;
    return d;
}

// Memo text far longer than the Note field's declared size of 10, holding a CR LF, a comma and
// double quotes, so the CSV writer must quote the field and double each inner quote, and the
// Python reader must get the line break back.
const QString kLongNote =
    QStringLiteral("line1\r\nline2, with \"quotes\" and enough text to go beyond the leader");

} // namespace

// QtTest runs the private slots in declaration order. Every test except wrongArguments and the
// generated-table part depends on the Sample table that initTestCase leaves in m_tmp.
class TestTablecat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void rowsAsCsv();
    void csvReadsBackWithPython();
    void limitAndNoHeader();
    void structure();
    void damagedTableFails_data();
    void damagedTableFails();
    void goodTablesStillPrintedBesideDamagedOne();
    void windowsPathInWinePrefix();
    void wrongArguments_data();
    void wrongArguments();
    void generatedAndEngineWrittenTables();

private:
    // Path of the sample table's .db file. Other files of the same table sit beside it under the
    // base name Sample, which is why copies use the pattern Sample.*.
    QString samplePath() const { return m_tmp.filePath(QStringLiteral("Sample.db")); }
    // One temporary folder for the whole test object, removed with everything in it when the
    // object is destroyed. Files written by one test (sample.csv, the damaged-* folders,
    // Nothing.db, generated) stay visible to the tests after it.
    QTemporaryDir m_tmp;
};

void TestTablecat::initTestCase()
{
    // Fails at once when the tool has not been built, instead of letting every later run end with
    // exitCode -1.
    QVERIFY2(QFileInfo::exists(QStringLiteral(TESSARY_BINARY_DIR "/tablecat")),
             "build the tablecat target first");
    // Exceptions thrown while the table is built become a test failure through QFAIL instead of
    // aborting the test program.
    try {
        ParadoxTable t;
        t.setDatabaseName(m_tmp.path());
        t.setTableName(QStringLiteral("Sample"));
        // Twelve fields in a fixed order. The CSV header compared later and the count of 12 fields
        // per row checked in csvReadsBackWithPython both follow from this list.
        t.setFieldDefs({fd("ID", ParadoxFieldType::AutoIncrement), fd("Name", ParadoxFieldType::Alpha, 20),
                        fd("Price", ParadoxFieldType::Currency), fd("Count", ParadoxFieldType::Short),
                        fd("Big", ParadoxFieldType::Long), fd("Ratio", ParadoxFieldType::Number),
                        fd("When", ParadoxFieldType::Timestamp), fd("Day", ParadoxFieldType::Date),
                        fd("At", ParadoxFieldType::Time), fd("Ok", ParadoxFieldType::Logical),
                        fd("Note", ParadoxFieldType::Memo, 10), fd("Raw", ParadoxFieldType::Bytes, 4)});
        // A primary, unique index on ID. The structure test expects it printed as "(primary): ID
        // [unique]", with one key field.
        ParadoxIndexDef primary;
        primary.fields = QStringList{QStringLiteral("ID")};
        primary.options = ParadoxIndexDef::Primary | ParadoxIndexDef::Unique;
        t.setIndexDefs({primary});
        // createTable writes the table's files. open is needed after it before any record can be
        // appended.
        t.createTable();
        t.open();
        // Sets a field of the current record by its name. The field is looked up again on every
        // call.
        const auto set = [&](const char *name, const QVariant &v) {
            t.fieldByName(QLatin1String(name)).setValue(v);
        };
        // First record: ordinary values whose CSV forms appear verbatim in the expected outputs.
        // For example, Ratio 0.25 prints as 0.25, and the Raw bytes print as the lowercase hex
        // deadbeef.
        t.append();
        set("Name", QStringLiteral("Plain"));
        set("Price", 12.5);
        set("Count", 3);
        set("Big", 100000);
        set("Ratio", 0.25);
        set("When", QDateTime(QDate(2024, 3, 15), QTime(13, 45, 10)));
        set("Day", QDate(2024, 3, 15));
        set("At", QTime(8, 30));
        set("Ok", true);
        set("Note", QStringLiteral("short"));
        set("Raw", QByteArray::fromHex("deadbeef"));
        // Each post stores the current record. ID is left unset, so the auto-increment numbers the
        // records 1, 2 and 3.
        t.post();
        // Second record for quoting and extremes: a name with a comma and quotes, a negative
        // currency value, 1e20 printed as 1e+20, a time with 250 ms printed as 23:59:59.250,
        // false, and the long memo.
        t.append();
        set("Name", QStringLiteral("Comma, \"quoted\""));
        set("Price", -0.99);
        set("Count", -1);
        set("Big", 0);
        set("Ratio", 1e20);
        set("When", QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
        set("Day", QDate(1999, 12, 31));
        set("At", QTime(23, 59, 59, 250));
        set("Ok", false);
        set("Note", kLongNote);
        set("Raw", QByteArray::fromHex("00010203"));
        t.post();
        // Third record posted with no values set. Only ID gets a value, so its CSV row is "3"
        // followed by eleven empty fields, and the next auto-increment value becomes 4.
        t.append();
        t.post();
        // Closes the table before tablecat, a separate process, reads the files.
        t.close();
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
}

void TestTablecat::rowsAsCsv()
{
    // Default mode: a header line and then every record as CSV, each line ended by CR LF.
    const Run r = runTablecat({samplePath()});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    // The whole output is compared exactly. Fields containing commas, quotes or line breaks are
    // wrapped in quotes with each inner quote doubled, empty fields stay empty, and the timestamp,
    // date and time use ISO-style text.
    const QString expected = QStringLiteral(
        "ID,Name,Price,Count,Big,Ratio,When,Day,At,Ok,Note,Raw\r\n"
        "1,Plain,12.5,3,100000,0.25,2024-03-15 13:45:10,2024-03-15,08:30:00,true,short,deadbeef\r\n"
        "2,\"Comma, \"\"quoted\"\"\",-0.99,-1,0,1e+20,2024-01-01 00:00:00,1999-12-31,23:59:59.250,false,"
        "\"line1\r\nline2, with \"\"quotes\"\" and enough text to go beyond the leader\",00010203\r\n"
        "3,,,,,,,,,,,\r\n");
    QCOMPARE(r.out, expected);
}

// An independent CSV reader gets the values back, memo line breaks and quotes included.
void TestTablecat::csvReadsBackWithPython()
{
    // The interpreter is looked up at a fixed path. When it is absent the test fails instead of
    // being skipped.
    const QString python = QStringLiteral("/usr/bin/python3");
    QVERIFY2(QFileInfo::exists(python), "/usr/bin/python3 is missing (scripts/install-deps.sh installs it)");
    const Run r = runTablecat({samplePath()});
    QCOMPARE(r.exitCode, 0);
    // The CSV goes to a file in the shared temporary folder, written back in UTF-8 exactly as it
    // was read.
    QFile csv(m_tmp.filePath(QStringLiteral("sample.csv")));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write(r.out.toUtf8());
    csv.close();
    QProcess p;
    // The script reads the file with Python's csv module and prints a JSON array: the number of
    // rows, fields 1 and 10 of row index 2 (the second record, after the header), and the field
    // count of each row.
    p.start(python, {"-c",
                     "import csv, json, sys\n"
                     "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
                     "print(json.dumps([len(rows), rows[2][1], rows[2][10], [len(x) for x in rows]]))\n",
                     csv.fileName()});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    const QJsonArray got = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    // The header plus three records. The line break inside the memo must not start a new row.
    QCOMPARE(got.at(0).toInt(), 4);
    QCOMPARE(got.at(1).toString(), QStringLiteral("Comma, \"quoted\""));
    QCOMPARE(got.at(2).toString(), kLongNote);
    // Every row, including the empty third record, has exactly twelve fields.
    for (const QJsonValue &n : got.at(3).toArray())
        QCOMPARE(n.toInt(), 12);
}

void TestTablecat::limitAndNoHeader()
{
    // --limit 1 keeps only the first record, and --no-header drops the line of field names.
    Run r = runTablecat({"--limit", "1", "--no-header", samplePath()});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(
        r.out,
        QStringLiteral(
            "1,Plain,12.5,3,100000,0.25,2024-03-15 13:45:10,2024-03-15,08:30:00,true,short,deadbeef\r\n"));
    // A limit of 0 prints no records but still prints the header.
    r = runTablecat({"--limit", "0", samplePath()});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("ID,Name,Price,Count,Big,Ratio,When,Day,At,Ok,Note,Raw\r\n"));
    // Without the extension, too.
    r = runTablecat({"--limit", "0", "--no-header", m_tmp.filePath(QStringLiteral("Sample"))});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QString());
}

void TestTablecat::structure()
{
    // --structure prints a description of the table instead of its rows.
    const Run r = runTablecat({"--structure", samplePath()});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    // Each line must appear whole and end in LF, not in the CR LF of the CSV output. "Records: 3"
    // and "Next auto-increment: 4" follow from the three appends in initTestCase.
    for (const char *line : {"Level: 7", "Records: 3", "Key fields: 1", "Next auto-increment: 4",
                             "Fields:", "Indexes:", "  (primary): ID [unique]"}) {
        QVERIFY2(r.out.contains(QLatin1String(line) + QLatin1Char('\n')), line);
    }
    // Field lines hold a right-aligned number, the name, a type code and a description. "+" is the
    // auto-increment code, A20 an Alpha of size 20 and M10 a Memo of size 10. Field 11 has one
    // fewer leading space because its number has two digits.
    QVERIFY(r.out.contains(QRegularExpression(QStringLiteral("\\n  +1  ID +\\+ +Autoincrement key\\n"))));
    QVERIFY(r.out.contains(QRegularExpression(QStringLiteral("\\n  +2  Name +A20 +Alpha\\n"))));
    QVERIFY(r.out.contains(QRegularExpression(QStringLiteral("\\n +11  Note +M10 +Memo\\n"))));
    // Code page and block size are checked only to be numbers.
    QVERIFY(r.out.contains(QRegularExpression(QStringLiteral("\\nCode page: \\d+\\n"))));
    QVERIFY(r.out.contains(QRegularExpression(QStringLiteral("\\nBlock size: \\d+\\n"))));
    QVERIFY(!r.out.contains(QStringLiteral("Plain"))); // no rows unless asked

    // With --rows the structure text comes first, unchanged, then one blank line, then the CSV
    // with its header.
    const Run both = runTablecat({"--structure", "--rows", samplePath()});
    QCOMPARE(both.exitCode, 0);
    QVERIFY(both.out.startsWith(r.out + QStringLiteral("\nID,Name,")));
}

void TestTablecat::damagedTableFails_data()
{
    // Each row names the damage done to a fresh copy of the sample table. "missing" makes no file
    // at all.
    QTest::addColumn<QString>("damage");
    QTest::newRow("truncated") << "truncated";
    QTest::newRow("garbage header") << "garbage";
    QTest::newRow("record count beyond the file") << "count";
    QTest::newRow("empty file") << "empty";
    QTest::newRow("missing") << "missing";
}

void TestTablecat::damagedTableFails()
{
    QFETCH(QString, damage);
    // A separate folder per row, so copies and damage from earlier rows cannot interfere.
    const QString dir = m_tmp.filePath(QStringLiteral("damaged-") + damage);
    QVERIFY(QDir().mkpath(dir));
    const QString db = QDir(dir).filePath(QStringLiteral("Broken.db"));
    if (damage != u"missing") {
        // The whole table, whatever letter case the engine gave its extensions.
        for (const QString &file : QDir(m_tmp.path()).entryList({QStringLiteral("Sample.*")}, QDir::Files)) {
            // Extensions are lower-cased on copy, so Broken.db matches the path opened below
            // whatever letter case the engine gave the original files.
            const QString ext = QFileInfo(file).suffix().toLower();
            QVERIFY(QFile::copy(m_tmp.filePath(file), QDir(dir).filePath(QStringLiteral("Broken.") + ext)));
        }
        QFile f(db);
        QVERIFY(f.open(QIODevice::ReadWrite));
        if (damage == u"truncated") {
            // Keeps only the first 100 bytes of the .db file.
            QVERIFY(f.resize(100));
        } else if (damage == u"garbage") {
            // Overwrites the first 64 bytes with 0xFF.
            f.write(QByteArray(64, '\xFF'));
        } else if (damage == u"count") {
            // Writes 0x7fffffff as a little-endian 32-bit value at offset 6, the record count this
            // row is named for, far more records than the file holds.
            f.seek(6);
            f.write(QByteArray::fromHex("ffffff7f"));
        } else {
            QVERIFY(f.resize(0));
        }
    }
    const Run r = runTablecat({db});
    // A table that cannot be read gives exit code 1, distinct from the 2 returned for bad
    // arguments.
    QCOMPARE(r.exitCode, 1);
    // Errors start with the program name and the path exactly as given, then a reason. The length
    // check asks for more than five characters beyond the prefix, so an empty reason fails the
    // test.
    const QString prefix = QStringLiteral("tablecat: ") + db + QStringLiteral(": ");
    QVERIFY2(r.err.startsWith(prefix) && r.err.trimmed().size() > prefix.size() + 5, qPrintable(r.err));
    // No row of the original data may be printed before the damage is noticed.
    QVERIFY2(!r.out.contains(QStringLiteral("Plain")), qPrintable(r.out));

    // Structure mode must fail in the same way and with the same prefix.
    const Run s = runTablecat({"--structure", db});
    QCOMPARE(s.exitCode, 1);
    QVERIFY2(s.err.startsWith(prefix), qPrintable(s.err));
}

void TestTablecat::goodTablesStillPrintedBesideDamagedOne()
{
    // 3000 bytes of 'x' under a .db name, which no table reader can accept.
    const QString broken = m_tmp.filePath(QStringLiteral("Nothing.db"));
    QFile f(broken);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(3000, 'x'));
    f.close();
    // The bad table comes first, so the good table must still be printed after the error.
    const Run r = runTablecat({"--limit", "1", broken, samplePath()});
    // One failing table makes the whole run exit with 1.
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.err.startsWith(QStringLiteral("tablecat: ") + broken + QStringLiteral(": ")));
    // With more than one table, each dump is headed by a line "==> path <==".
    QVERIFY(r.out.contains(QStringLiteral("==> ") + samplePath() + QStringLiteral(" <==\n")));
    QVERIFY(r.out.endsWith(QStringLiteral(
        "1,Plain,12.5,3,100000,0.25,2024-03-15 13:45:10,2024-03-15,08:30:00,true,short,deadbeef\r\n")));
}

// A Windows path reaches the table inside the Wine prefix, names in any letter case.
void TestTablecat::windowsPathInWinePrefix()
{
    // A test Wine prefix with a D drive, where the table is copied under Poll.
    TestWinePrefix wine(QStringLiteral("d"));
    QVERIFY(wine.isValid());
    const QString poll = QDir(wine.drive(u'd')).filePath(QStringLiteral("Poll"));
    QVERIFY(QDir().mkpath(poll));
    // Copies every file of the table, keeping their names.
    for (const QString &file : QDir(m_tmp.path()).entryList({QStringLiteral("Sample.*")}, QDir::Files))
        QVERIFY(QFile::copy(m_tmp.filePath(file), QDir(poll).filePath(file)));
    // Reference output, read through the Linux path.
    const Run direct = runTablecat({samplePath()});
    // A drive letter, backslashes, an upper-case folder, a lower-case base name and an upper-case
    // extension. The tool must still find the copied files and print the same output.
    const Run r = runTablecat({QStringLiteral("D:\\POLL\\sample.DB")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(r.out, direct.out);
}

void TestTablecat::wrongArguments_data()
{
    // Each row gives the arguments and a piece of text the error must contain. The exit code must
    // be 2.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("no table") << QStringList{} << "no table given";
    // x.db never exists, so exit code 2 instead of 1 shows that the arguments were refused before
    // any table was opened. Both "-3" and "all" are rejected by the --limit check.
    QTest::newRow("negative limit") << QStringList{"--limit", "-3", "x.db"} << "--limit must be";
    QTest::newRow("word limit") << QStringList{"--limit", "all", "x.db"} << "--limit must be";
    // The message quotes the unknown option without its dashes.
    QTest::newRow("unknown option") << QStringList{"--rowz", "x.db"} << "Unknown option 'rowz'";
}

void TestTablecat::wrongArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run r = runTablecat(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
}

// Every table the generator writes can be dumped, and the dump agrees with the engine's count.
void TestTablecat::generatedAndEngineWrittenTables()
{
    const QString folder = m_tmp.filePath(QStringLiteral("generated"));
    PollDataOptions o;
    o.folder = folder;
    o.brand = QStringLiteral("Samsung");
    // Two days of three polls each, four rows per report. The fixed last day keeps the generated
    // data independent of the day the test runs.
    o.days = 2;
    o.pollsPerDay = 3;
    o.rowsPerReport = 4;
    o.lastDay = QDate(2024, 6, 30);
    PollDataSummary s;
    // Generator errors are thrown and turned into a test failure.
    try {
        s = generatePollData(o);
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
    QStringList tables;
    // Only the .db files are dumped, each by its full path.
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.db")}, QDir::Files))
        tables << QDir(folder).filePath(name);
    // At least ten tables, so a generator that writes too few fails here.
    QVERIFY(tables.size() >= 10);
    for (const QString &table : std::as_const(tables)) {
        const Run r = runTablecat({"--no-header", table});
        QVERIFY2(r.exitCode == 0, qPrintable(table + QStringLiteral(": ") + r.err));
        // completeBaseName strips ".db" to look up the generator's count. -1 means the summary has
        // no entry for that table.
        QString name = QFileInfo(table).completeBaseName();
        const qint64 rows = s.tableRows.value(name, -1);
        QVERIFY2(rows >= 0, qPrintable(name));
        // Count records, not lines: memo text may hold line breaks of its own.
        const Run st = runTablecat({"--structure", table});
        // The Records line of --structure is compared with the generator's count for the table.
        QVERIFY2(st.out.contains(QStringLiteral("\nRecords: %1\n").arg(rows)), qPrintable(name));
    }

    // Real tables from the engine the polling software uses.
    SKIP_WITHOUT_SAMPLE_TABLES();
    const QString customer = sampleTablesDir() + QStringLiteral("/db/CUSTOMER.DB");
    const Run r = runTablecat({"--structure", "--rows", customer});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // Only the presence of the auto-increment line is checked for this table.
    QVERIFY(r.out.contains(QStringLiteral("Next auto-increment: ")));
}

QTEST_GUILESS_MAIN(TestTablecat)
#include "tst_tablecat.moc"
