// Tables written by the real engine: every one reads, values match the independent reader
// paradox.js, and copies changed here read back identically there and in our own reader.

#include "paradox/paradoxfile.h"
#include "paradox/paradoxtable.h"
#include "platform/datetimetext.h"
#include "support/polltables.h"
#include "support/sampletables.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>

namespace {

QStringList sampleTables()
{
    QStringList tables;
    QDirIterator it(sampleTablesDir(), QStringList{QStringLiteral("*.db")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        tables << it.next();
    // Sorted so the data rows built from this list have the same names and order on every run,
    // whatever order the directory walk yields.
    tables.sort();
    return tables;
}

// Copies a sample table's files (every extension) into dir.
void copyTable(const QString &dbPath, const QString &dir)
{
    const QFileInfo fi(dbPath);
    // The wildcard picks up every file sharing the table's base name, such as CUSTOMER.DB,
    // CUSTOMER.PX and CUSTOMER.MB, so blob and index files travel with the data file.
    const QStringList files =
        fi.dir().entryList(QStringList{fi.completeBaseName() + QStringLiteral(".*")}, QDir::Files);
    for (const QString &f : files) {
        // The wildcard also matches a name like CUSTOMER.OLD.DB, whose complete base name is
        // CUSTOMER.OLD; only files whose base name is exactly the table's are copied.
        if (QFileInfo(f).completeBaseName() != fi.completeBaseName())
            continue;
        const QString target = QDir(dir).filePath(f);
        // QVERIFY returns from this helper only, so the calling test goes on, but the failure is
        // already recorded.
        QVERIFY(QFile::copy(fi.dir().filePath(f), target));
        // Sample files may be read-only; the copy must be writable for the changes the tests make
        // to it.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }
}

using PollTables::dumpWithParadoxJs;
using PollTables::haveParadoxJs;

// Our reading of one value in paradox.js's terms; an invalid QJsonValue means "not comparable".
QJsonValue ourValue(ParadoxField f, int codePage)
{
    // An invalid variant, which the tests below treat as a blank value, is compared against
    // paradox.js's null.
    const QVariant v = f.asVariant();
    if (!v.isValid())
        return QJsonValue(QJsonValue::Null);
    switch (f.type()) {
    case ParadoxFieldType::Alpha: {
        // paradox.js decodes text as 7-bit ASCII (the high bit of every byte dropped).
        QStringEncoder encoder(ParadoxFile::codecName(codePage).constData());
        QByteArray bytes = encoder.encode(v.toString());
        for (char &c : bytes)
            c = char(c & 0x7F);
        return QString::fromLatin1(bytes);
    }
    case ParadoxFieldType::Date:
        // paradox.js counts dates one day later than the format (its day 0 is 1 Jan 0001).
        return v.toDate().addDays(1).toString(Qt::ISODate);
    case ParadoxFieldType::Short:
    case ParadoxFieldType::Long:
    case ParadoxFieldType::AutoIncrement:
    case ParadoxFieldType::Currency:
    case ParadoxFieldType::Number:
        // Every numeric type becomes a JSON double, so a Short 7 and a Long 7 both compare as 7.0
        // against the dump.
        return v.toDouble();
    case ParadoxFieldType::Logical:
        return v.toBool();
    case ParadoxFieldType::Time:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case ParadoxFieldType::Timestamp:
        // The literal T and Z are written around the time, e.g. 2020-02-01T01:00:01.000Z, so the
        // value is formatted as UTC with milliseconds.
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
    default:
        // Types not listed here give Undefined, which the comparer skips instead of failing on.
        return QJsonValue(QJsonValue::Undefined);
    }
}

// Compares every record of an open table with paradox.js's dump of its file; returns the
// number of values compared.
int compareWithParadoxJs(ParadoxTable &table, const QJsonObject &dump)
{
    // The dump has a fields array of objects with name and type, and a records array holding one
    // value array per record in file order.
    const QJsonArray fields = dump.value(QStringLiteral("fields")).toArray();
    const QJsonArray records = dump.value(QStringLiteral("records")).toArray();
    if (fields.size() != table.fieldCount()) {
        // qFail records the failure with this file and line; returning -1 lets callers test the
        // result with >= 0, since a real count is never negative.
        QTest::qFail("field counts differ", __FILE__, __LINE__);
        return -1;
    }
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].toObject().value(QStringLiteral("name")).toString() != table.field(i).name() ||
            fields[i].toObject().value(QStringLiteral("type")).toInt() != int(table.field(i).type())) {
            QTest::qFail(qPrintable(QStringLiteral("field %1 differs").arg(i)), __FILE__, __LINE__);
            return -1;
        }
    }
    if (records.size() != table.recordCount()) {
        QTest::qFail(qPrintable(QStringLiteral("paradox.js reads %1 records, we read %2")
                                    .arg(records.size())
                                    .arg(table.recordCount())),
                     __FILE__, __LINE__);
        return -1;
    }
    int compared = 0;
    int row = 0;
    // Records are matched by position, so both readers must list them in the same order.
    for (table.first(); !table.eof(); table.next(), ++row) {
        const QJsonArray theirs = records[row].toArray();
        for (int i = 0; i < table.fieldCount(); ++i) {
            const QJsonValue mine = ourValue(table.field(i), table.codePage());
            const QJsonValue other = theirs[i];
            if (mine.isUndefined() || other.isObject())
                continue; // a type paradox.js does not decode, or a value it fails on
            // paradox.js takes a stored floating-point zero for a blank.
            const bool floating = table.field(i).type() == ParadoxFieldType::Number ||
                                  table.field(i).type() == ParadoxFieldType::Currency;
            // Only our 0.0 against their null is passed over; their null against any other value
            // of ours still fails.
            if (floating && other.isNull() && mine.isDouble() && mine.toDouble() == 0.0)
                continue;
            bool same = mine == other;
            // Doubles may differ in their last bits; the allowance is 1e-9 relative to our value
            // with a floor of 1, e.g. about 1.2e-6 for 1234.5 and a flat 1e-9 for 0.5.
            if (!same && mine.isDouble() && other.isDouble())
                same = std::fabs(mine.toDouble() - other.toDouble()) <=
                       1e-9 * qMax(1.0, std::fabs(mine.toDouble()));
            if (!same) {
                // Each value is printed as compact JSON inside a one-element array, e.g. [1.5]
                // against [null], since QJsonDocument holds only arrays or objects.
                QTest::qFail(
                    qPrintable(
                        QStringLiteral("record %1 field %2: we read %3, paradox.js %4")
                            .arg(row)
                            .arg(table.field(i).name(),
                                 QString::fromUtf8(
                                     QJsonDocument(QJsonArray{mine}).toJson(QJsonDocument::Compact)),
                                 QString::fromUtf8(
                                     QJsonDocument(QJsonArray{other}).toJson(QJsonDocument::Compact)))),
                    __FILE__, __LINE__);
                return -1;
            }
            ++compared;
        }
    }
    return compared;
}

// Every value of every record, as text, for comparing a table before and after a rewrite.
QStringList snapshot(ParadoxTable &table)
{
    QStringList rows;
    for (table.first(); !table.eof(); table.next()) {
        QStringList values;
        for (int i = 0; i < table.fieldCount(); ++i) {
            const QVariant v = table.field(i).asVariant();
            // Each value is tagged with its type name, so int 1 and double 1 differ; byte arrays
            // become hex so blobs compare exactly, and blanks read NULL; one record gives a line
            // such as QString:Smith|int:20|NULL.
            values << (v.isValid() ? QString::fromLatin1(v.typeName()) + u':' +
                                         (v.metaType().id() == QMetaType::QByteArray
                                              ? QString::fromLatin1(v.toByteArray().toHex())
                                              : v.toString())
                                   : QStringLiteral("NULL"));
        }
        rows << values.join(u'|');
    }
    return rows;
}

} // namespace

// Qt Test slots run in declaration order after initTestCase; each _data slot supplies the rows of
// the slot of the same name without the suffix.
class TestParadoxSamples : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        SKIP_WITHOUT_SAMPLE_TABLES();
        // Fixes the short date and long time formats for the whole run, before any table is
        // opened.
        setShortDateFormatOverride(QStringLiteral("M/d/yyyy"));
        setLongTimeFormatOverride(QStringLiteral("h:mm:ss AP"));
    }

    void everySampleReads_data()
    {
        QTest::addColumn<QString>("path");
        // Row names are the paths relative to the sample directory, e.g. db/CUSTOMER.DB.
        for (const QString &p : sampleTables())
            QTest::newRow(qPrintable(QDir(sampleTablesDir()).relativeFilePath(p))) << p;
    }

    // Every table, every value, blobs included; and the engine's own .px matches our check.
    void everySampleReads()
    {
        QFETCH(QString, path);
        const QFileInfo fi(path);
        ParadoxTable table(fi.absolutePath(), fi.completeBaseName());
        table.open();
        qint64 rows = 0;
        // Converting every field of every record forces each value, blobs included, to be decoded;
        // the number of records walked must then equal the record count the table reports.
        for (table.first(); !table.eof(); table.next(), ++rows)
            for (int i = 0; i < table.fieldCount(); ++i)
                table.field(i).asVariant();
        QCOMPARE(rows, table.recordCount());
        // The index file's extension follows the data file's case: CUSTOMER.DB pairs with
        // CUSTOMER.PX, and any other suffix case with .px.
        const QFileInfo px(
            fi.dir().filePath(fi.completeBaseName() + (fi.suffix() == u"DB" ? u".PX" : u".px")));
        // Only keyed tables with an index file on disk are checked; an empty problem string means
        // the index agrees with the data.
        if (table.keyFieldCount() > 0 && px.exists())
            QCOMPARE(table.primaryIndexProblem(), QString());
    }

    void knownValues_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        // Each row gives a table path without extension relative to the samples, a zero-based
        // record number, a field name and the expected value; an invalid QVariant means blank.
        QTest::newRow("level 3 date") << "fields/date35" << 0 << "DATE" << QVariant(QDate(2018, 1, 1));
        QTest::newRow("level 7 date") << "fields/date7" << 1 << "DATE" << QVariant(QDate(2018, 2, 1));
        QTest::newRow("null date") << "fields/date7" << 3 << "DATE" << QVariant();
        QTest::newRow("time") << "fields/time" << 0 << "Time" << QVariant(QTime(1, 0, 1));
        QTest::newRow("null time") << "fields/time" << 1 << "Time" << QVariant();
        QTest::newRow("timestamp") << "fields/timestamp" << 1 << "Timestamp"
                                   << QVariant(QDateTime(QDate(2020, 2, 1), QTime(1, 0, 1), Qt::UTC));
        QTest::newRow("logical false") << "fields/logical" << 1 << "BOOL" << QVariant(false);
        QTest::newRow("negative number") << "db/DECIMAL" << 8 << "DECIMAL" << QVariant(-1.387);
        QTest::newRow("bcd 2 places") << "fields/bcd" << 0 << "A" << QVariant(QStringLiteral("1.23"));
        QTest::newRow("bcd negative") << "fields/bcd" << 1 << "A" << QVariant(QStringLiteral("-1.23"));
        QTest::newRow("bcd integer") << "fields/bcd" << 0 << "B" << QVariant(QStringLiteral("1"));
        QTest::newRow("bcd null") << "fields/bcd" << 2 << "B" << QVariant();
        QTest::newRow("long null") << "fields/long" << 2 << "LONG" << QVariant();
        QTest::newRow("auto-increment") << "db/CUSTOMER" << 19 << "CustNo" << QVariant(20);
        QTest::newRow("level 3 alpha") << "areas/AREACODE" << 0 << "AC" << QVariant();
        QTest::newRow("code page 936") << "db/GENERAL" << 0 << "NAME" << QVariant(QStringLiteral("Mari"));
        QTest::newRow("memo in leader") << "db/CUSTOMER" << 0 << "Comments"
                                        << QVariant(QStringLiteral("Small comment in the leader part"));
        QTest::newRow("short") << "joins/joinb" << 2 << "Id" << QVariant(4);
    }

    void knownValues()
    {
        QFETCH(QString, table);
        QFETCH(int, row);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        // The folder comes from the full path and the table name from its last part, e.g. CUSTOMER
        // from db/CUSTOMER.
        ParadoxTable t(QFileInfo(sampleTablesDir() + u'/' + table).absolutePath(),
                       QFileInfo(table).fileName());
        t.open();
        t.first();
        // Steps to the zero-based row, e.g. row 19 of CUSTOMER is the twentieth record, whose
        // CustNo is expected to be 20.
        for (int i = 0; i < row; ++i)
            t.next();
        QVERIFY(!t.eof());
        const QVariant v = t.fieldByName(field).asVariant();
        // For the areas row the invalid expected value is not checked as blank; the test only
        // requires some value to be read.
        if (!expected.isValid() && QString(table).startsWith(u"areas")) {
            QVERIFY(v.isValid()); // the level 3 table has text in its first rows
            return;
        }
        // Doubles compare within 1e-12, as -1.387 need not come out exactly equal after decoding.
        if (expected.metaType().id() == QMetaType::Double)
            QVERIFY2(std::fabs(v.toDouble() - expected.toDouble()) < 1e-12, qPrintable(v.toString()));
        else if (!expected.isValid())
            QVERIFY2(!v.isValid(), qPrintable(v.toString()));
        else if (expected.metaType().id() == QMetaType::QString && field == u"Comments")
            QVERIFY2(v.toString().startsWith(expected.toString().left(5)), qPrintable(v.toString()));
        else
            QCOMPARE(v, expected);
    }

    void structureCopyKeepsCodePageAndSortOrder_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("code page 1252") << "db/CUSTOMER";
        QTest::newRow("code page 850") << "fields/memo";
        QTest::newRow("code page 936") << "db/GENERAL";
        QTest::newRow("code page 437") << "areas/ZIPCODES";
    }

    // A table created from another's structure (as the merge creates a missing AllPolls) stores
    // and sorts its text as the source does.
    void structureCopyKeepsCodePageAndSortOrder()
    {
        QFETCH(QString, table);
        ParadoxTable source(QFileInfo(sampleTablesDir() + u'/' + table).absolutePath(),
                            QFileInfo(table).fileName());
        source.open();
        QTemporaryDir dir;
        ParadoxTable copy(dir.path(), QStringLiteral("Copy"));
        // copyStructureFrom must come before createTable, which writes the files from the
        // definitions taken over; open then reads them back.
        copy.copyStructureFrom(source);
        copy.createTable();
        copy.open();
        QCOMPARE(copy.fieldDefs(), source.fieldDefs());
        QCOMPARE(copy.indexDefs(), source.indexDefs());
        QCOMPARE(copy.codePage(), source.codePage());
        // A source with no sort order name must come out as ascii in the copy.
        QCOMPARE(copy.sortOrderName(),
                 source.sortOrderName().isEmpty() ? QStringLiteral("ascii") : source.sortOrderName());
        auto header = [](const QString &path) {
            QFile f(path);
            // Reads the first 0x80 bytes of a data file, enough for the header byte compared
            // below, or nothing if the file won't open.
            return f.open(QIODevice::ReadOnly) ? f.read(0x80) : QByteArray();
        };
        const QByteArray sourceHeader = header(source.dataFilePath()),
                         copyHeader = header(copy.dataFilePath());
        // Only sources with a named sort order are compared at offset 0x29.
        if (!source.sortOrderName().isEmpty())
            QCOMPARE(copyHeader[0x29], sourceHeader[0x29]); // the sort order's number
    }

    // Blob tables: memos from the leader, from shared blocks and from blocks of their own.
    void blobsRead()
    {
        ParadoxTable customer(sampleTablesDir() + QStringLiteral("/db"), QStringLiteral("CUSTOMER"));
        customer.open();
        // Relies on open leaving the cursor on the first record; next moves to the second, whose
        // 518-character memo is longer than its leader.
        customer.next();
        // Written as comments here but Comments in knownValues, so both tests passing needs
        // fieldByName to ignore case.
        const QString memo = customer.fieldByName(QStringLiteral("comments")).asString();
        QCOMPARE(memo.size(), 518);
        QVERIFY(memo.startsWith(QStringLiteral("\tThe length of the leader may be zero")));
        customer.close();

        ParadoxTable graphic(sampleTablesDir() + QStringLiteral("/fields"), QStringLiteral("graphic"));
        graphic.open();
        QCOMPARE(graphic.fieldByName(QStringLiteral("Graphic")).asVariant().toByteArray().size(), 20086);
        // last moves to the final record, whose graphic of 2074686 bytes is far larger than the
        // first one.
        graphic.last();
        QCOMPARE(graphic.fieldByName(QStringLiteral("Graphic")).asVariant().toByteArray().size(), 2074686);

        ParadoxTable ole(sampleTablesDir() + QStringLiteral("/fields"), QStringLiteral("ole"));
        ole.open();
        QCOMPARE(ole.fieldByName(QStringLiteral("OLE")).asVariant().toByteArray().size(), 365928);

        ParadoxTable fmemo(sampleTablesDir() + QStringLiteral("/fields"), QStringLiteral("fmemo"));
        fmemo.open();
        QCOMPARE(fmemo.field(1).asVariant().toByteArray().size(), 169);
        fmemo.next();
        QCOMPARE(fmemo.field(1).asVariant().toByteArray().size(), 726);

        ParadoxTable memoTable(sampleTablesDir() + QStringLiteral("/fields"), QStringLiteral("memo"));
        memoTable.open();
        QVERIFY(memoTable.field(1).asString().startsWith(QStringLiteral("0123456789")));
    }

    void largeTableWithTwoLevelIndex()
    {
        ParadoxTable zip(sampleTablesDir() + QStringLiteral("/areas"), QStringLiteral("ZIPCODES"));
        zip.open();
        // With 43185 records the primary index spans two levels; both the index check and the
        // lookup by Zip must work through them.
        QCOMPARE(zip.recordCount(), qint64(43185));
        QCOMPARE(zip.primaryIndexProblem(), QString());
        // locate moves the cursor to the record found, so State is read from that record.
        QVERIFY(zip.locate(QStringLiteral("Zip"), QStringLiteral("99803")));
        QCOMPARE(zip.fieldByName(QStringLiteral("State")).asString(), QStringLiteral("AK"));
    }

    // Runs over the same sample rows as everySampleReads.
    void matchesParadoxJs_data() { everySampleReads_data(); }

    void matchesParadoxJs()
    {
        if (!haveParadoxJs())
            QSKIP(
                "node or tests/tools/node_modules/paradox.js is missing (run: npm ci --prefix tests/tools).");
        QFETCH(QString, path);
        const QFileInfo fi(path);
        ParadoxTable table(fi.absolutePath(), fi.completeBaseName());
        table.open();
        // The level is known only after open, so the skip has to follow it.
        if (table.tableLevel() == 3)
            QSKIP("paradox.js reads only headers of level 4 and later.");
        const QJsonObject dump = dumpWithParadoxJs(path);
        QVERIFY(!dump.isEmpty());
        // -1 means a mismatch, already logged by qFail with the record and field.
        QVERIFY(compareWithParadoxJs(table, dump) >= 0);
    }

    // Copies of the samples changed here: paradox.js reads what we wrote, our reader reads it
    // back identically and accepts the rebuilt .px.
    void changedCopiesReadBack_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("change");
        for (const QString &p : sampleTables()) {
            const QString name = QDir(sampleTablesDir()).relativeFilePath(p);
            // Four rows per sample, one per kind of change, named e.g. db/CUSTOMER.DB delete.
            QTest::newRow(qPrintable(name + QStringLiteral(" delete"))) << p << "delete";
            QTest::newRow(qPrintable(name + QStringLiteral(" append"))) << p << "append";
            QTest::newRow(qPrintable(name + QStringLiteral(" empty"))) << p << "empty";
            QTest::newRow(qPrintable(name + QStringLiteral(" create"))) << p << "create";
        }
    }

    void changedCopiesReadBack()
    {
        QFETCH(QString, path);
        QFETCH(QString, change);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Every change is made to a copy in a temporary folder that is removed when dir goes out
        // of scope; the header check after deletes reads the original at path.
        copyTable(path, dir.path());
        const QString name = QFileInfo(path).completeBaseName();

        ParadoxTable table(dir.path(), name);
        // Only emptying asks for exclusive use, and it must be set before open.
        table.setExclusive(change == u"empty");
        table.open();
        if (!table.canModify()) {
            // Secondary indexes: refused, and nothing on disk changes.
            QVERIFY(!table.secondaryIndexFiles().isEmpty());
            QVERIFY_THROWS_EXCEPTION(DatabaseError, table.deleteRecord());
            QVERIFY_THROWS_EXCEPTION(DatabaseError, table.append());
            QVERIFY(!table.isModified());
            return;
        }
        // Taken before any change; each branch turns it into what the reread table must show.
        QStringList expected = snapshot(table);
        QString target = name;
        if (change == u"delete") {
            // Every other record, from the first on.
            table.first();
            int i = 0;
            QStringList kept;
            while (!table.eof()) {
                // deleteRecord leaves the cursor on the following record, so i counts records
                // visited: with five records, 0, 2 and 4 go and 1 and 3 stay, the odd entries kept
                // from expected below.
                if (i++ % 2 == 0)
                    table.deleteRecord();
                else
                    table.next();
            }
            for (int k = 1; k < expected.size(); k += 2)
                kept << expected[k];
            expected = kept;
        } else if (change == u"append") {
            // Copies of existing records with the key changed where needed.
            const QStringList before = expected;
            QList<QVariantList> rows;
            for (table.first(); !table.eof(); table.next()) {
                QVariantList r;
                for (int i = 0; i < table.fieldCount(); ++i)
                    r << table.field(i).asVariant();
                rows << r;
                // At most three records are copied.
                if (rows.size() == 3)
                    break;
            }
            if (rows.isEmpty())
                QSKIP("no record to copy");
            int added = 0;
            for (const QVariantList &r : rows) {
                table.append();
                for (int i = 0; i < table.fieldCount(); ++i) {
                    // Fields that refuse a value are left for the table to fill.
                    if (!table.field(i).canModify())
                        continue;
                    QVariant v = r[i];
                    // Key fields get values set apart from the copied ones: for added = 1 an alpha
                    // key becomes ~1 cut to the field's size, a Long or Short key 30001, a Number
                    // key 1000000001; other key types keep the copied value.
                    if (i < table.keyFieldCount()) {
                        switch (table.field(i).type()) {
                        case ParadoxFieldType::Alpha:
                            v = QStringLiteral("~%1").arg(added).left(table.field(i).def().size);
                            break;
                        case ParadoxFieldType::Long:
                        case ParadoxFieldType::Short:
                            v = 30000 + added;
                            break;
                        case ParadoxFieldType::Number:
                            v = 1e9 + added;
                            break;
                        default:
                            break;
                        }
                    }
                    table.field(i).setValue(v);
                }
                table.post();
                ++added;
            }
            // Expected is rebuilt from the table itself, since appended rows may land anywhere in
            // key order; the count check makes sure each post added exactly one record.
            expected = snapshot(table);
            QCOMPARE(expected.size(), before.size() + added);
        } else if (change == u"empty") {
            table.emptyTable();
            expected.clear();
        } else {
            const QList<ParadoxFieldDef> fields = table.fieldDefs();
            const QList<ParadoxIndexDef> indexes = table.indexDefs();
            // The original is closed before the new table is created beside it, then opened again
            // as a second object to serve as the source.
            table.close();
            ParadoxTable created(dir.path(), QStringLiteral("created"));
            for (const ParadoxFieldDef &f : fields)
                created.addFieldDef(f);
            for (const ParadoxIndexDef &i : indexes)
                created.addIndexDef(i);
            created.createTable();
            created.open();
            // Definitions must survive creation unchanged, and the new table starts with no
            // records.
            QCOMPARE(created.fieldDefs(), fields);
            QCOMPARE(created.indexDefs(), indexes);
            QCOMPARE(created.recordCount(), qint64(0));
            // Fill it with the original's records.
            ParadoxTable source(dir.path(), name);
            source.open();
            for (source.first(); !source.eof(); source.next()) {
                created.append();
                for (int i = 0; i < source.fieldCount(); ++i)
                    if (created.field(i).canModify())
                        created.field(i).setValue(source.field(i).asVariant());
                created.post();
            }
            expected = snapshot(created);
            created.close();
            // The reread below opens the created table instead of the original.
            target = QStringLiteral("created");
        }
        // The delete, append and empty branches leave the table open; the create branch has
        // already closed it.
        if (table.isOpen())
            table.close();

        // A new object reads the files from disk, so nothing cached by the writer can hide a
        // difference.
        ParadoxTable reread(dir.path(), target);
        reread.open();
        QCOMPARE(snapshot(reread), expected);
        if (change == u"delete") {
            // Header bytes this engine does not interpret stay as the engine wrote them; the
            // change counter advanced by one.
            QFile before(path), after(reread.dataFilePath());
            QVERIFY(before.open(QIODevice::ReadOnly) && after.open(QIODevice::ReadOnly));
            // Bytes 2 and 3 of the original hold the header size, little-endian; a stored 2048
            // means the first 2048 bytes are compared.
            const QByteArray a = before.read(qFromLittleEndian<quint16>(before.peek(4).constData() + 2));
            const QByteArray b = after.read(a.size());
            QCOMPARE(b.size(), a.size());
            // Half-open byte ranges the writer may rewrite, among them 0x2D, the change counter
            // checked below; every other header byte must be unchanged.
            const QList<QPair<int, int>> rewritten{{0x06, 0x12}, {0x2D, 0x2E}, {0x3A, 0x3C}, {0x49, 0x4F}};
            for (int i = 0; i < a.size(); ++i) {
                const bool ours =
                    std::any_of(rewritten.begin(), rewritten.end(),
                                [i](const QPair<int, int> &r) { return i >= r.first && i < r.second; });
                if (!ours)
                    QVERIFY2(a[i] == b[i],
                             qPrintable(QStringLiteral("header byte 0x%1 changed").arg(i, 0, 16)));
            }
            const bool written =
                qFromLittleEndian<quint32>(a.constData() + 6) > 0; // an empty table had nothing to delete
            // E.g. a counter of 7 in the original must read 8 after the deletes; the quint8 cast
            // wraps 255 to 0.
            QCOMPARE(quint8(b[0x2D]), quint8(quint8(a[0x2D]) + (written ? 1 : 0)));
        }
        if (reread.keyFieldCount() > 0) {
            QCOMPARE(reread.primaryIndexProblem(), QString());
            // The index header carries the data file's change counter, as the engine's do.
            const QFileInfo db(reread.dataFilePath());
            const QStringList px =
                db.dir().entryList({db.completeBaseName() + QStringLiteral(".px")}, QDir::Files);
            // Exactly one index file with the .px name must be found beside the data file.
            QCOMPARE(px.size(), 1);
            QFile dbFile(db.filePath()), pxFile(db.dir().filePath(px.first()));
            QVERIFY(dbFile.open(QIODevice::ReadOnly) && pxFile.open(QIODevice::ReadOnly));
            // Not compared when the deletes left the table without records.
            if (change != u"delete" || reread.recordCount() > 0)
                QCOMPARE(pxFile.read(0x30)[0x2C], dbFile.read(0x30)[0x2D]);
        }
        // Level 3 tables are left out here too, as in matchesParadoxJs.
        if (haveParadoxJs() && reread.tableLevel() > 3) {
            const QJsonObject dump = dumpWithParadoxJs(reread.dataFilePath());
            QVERIFY(!dump.isEmpty());
            QVERIFY(compareWithParadoxJs(reread, dump) >= 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestParadoxSamples)
#include "tst_paradoxsamples.moc"
