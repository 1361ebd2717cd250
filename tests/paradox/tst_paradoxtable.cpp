// The table class on tables generated here: navigation, changes, keys, auto-increment, blobs,
// locking, safe replacement of the files, and damaged files that must give errors.

#include "paradox/paradoxfile.h"
#include "paradox/paradoxtable.h"
#include "platform/datetimetext.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

using Type = ParadoxFieldType;

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A report-like table: "Poll ID" first (the key when keyed), then a few typical fields.
void createReportTable(const QString &folder, const QString &name, bool keyed, bool withMemo = false)
{
    // The definitions are only collected by addFieldDef and addIndexDef; createTable then writes
    // the new files, so every definition has to be added before that call. Reopening such a table
    // needs a second ParadoxTable, as the tests do.
    ParadoxTable t(folder, name);
    t.addFieldDef({QStringLiteral("Poll ID"), Type::Long, 0, false});
    t.addFieldDef({QStringLiteral("Line"), Type::Short, 0, false});
    t.addFieldDef({QStringLiteral("Description"), Type::Alpha, 30, false});
    t.addFieldDef({QStringLiteral("Amount"), Type::Currency, 0, false});
    t.addFieldDef({QStringLiteral("Stamp"), Type::Timestamp, 0, false});
    if (withMemo)
        t.addFieldDef({QStringLiteral("Notes"), Type::Memo, 20, false});
    // The primary key is the pair (Poll ID, Line), so two rows with the same Poll ID and different
    // Lines are distinct keys. A second row (30, 1) clashes on both fields and is refused.
    if (keyed)
        t.addIndexDef(
            {QString(), {QStringLiteral("Poll ID"), QStringLiteral("Line")}, ParadoxIndexDef::Primary});
    t.createTable();
}

void createAllPolls(const QString &folder)
{
    ParadoxTable t(folder, QStringLiteral("AllPolls"));
    // An AutoIncrement field cannot be set by the caller. It gets its value when the record is
    // posted, as autoIncrementAssignedAtPost checks.
    t.addFieldDef({QStringLiteral("Poll ID"), Type::AutoIncrement, 0, false});
    t.addFieldDef({QStringLiteral("Poll Date"), Type::Timestamp, 0, false});
    t.addFieldDef({QStringLiteral("EcrRptClass"), Type::Alpha, 40, false});
    t.addFieldDef({QStringLiteral("EcrClass"), Type::Alpha, 10, false});
    t.addIndexDef({QString(), {QStringLiteral("Poll ID")}, ParadoxIndexDef::Primary});
    t.createTable();
}

void appendReportRow(ParadoxTable &t, int pollId, int line, const QString &text = QString())
{
    t.append();
    t.fieldByName(QStringLiteral("Poll ID")).setValue(pollId);
    t.fieldByName(QStringLiteral("Line")).setValue(line);
    t.fieldByName(QStringLiteral("Description"))
        .setValue(text.isEmpty() ? QStringLiteral("row %1/%2").arg(pollId).arg(line) : text);
    t.fieldByName(QStringLiteral("Amount")).setValue(pollId + line / 100.0);
    t.fieldByName(QStringLiteral("Stamp"))
        .setValue(QDateTime(QDate(2024, 3, 1).addDays(pollId), QTime(10, line % 60)));
    t.post();
}

// Walks the table from first to eof and reads field 0 as an integer. It leaves the table at eof,
// so a caller that navigates afterwards must position the table again.
QList<int> pollIds(ParadoxTable &t)
{
    QList<int> ids;
    for (t.first(); !t.eof(); t.next())
        ids << int(t.field(0).asInteger());
    return ids;
}

} // namespace

class TestParadoxTable : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString folder() const { return m_dir.path(); }

private Q_SLOTS:
    // Fixes the short date and long time patterns for the whole run. The expected texts such as
    // "5/6/2024" and "1:02:03 PM" below follow these patterns.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        setShortDateFormatOverride(QStringLiteral("M/d/yyyy"));
        setLongTimeFormatOverride(QStringLiteral("h:mm:ss AP"));
    }

    // QtTest calls cleanup after every test function and every data row, so each one starts with
    // an empty folder. That lets tests reuse table names: createTable refuses to write over an
    // existing table.
    void cleanup()
    {
        QDir dir(folder());
        for (const QString &f : dir.entryList(QDir::Files))
            dir.remove(f);
    }

    // The delete loop of the agent: delete makes the next record current, so it does not step.
    void deleteMakesNextCurrent()
    {
        // The table is unkeyed, so records stay in the order they were appended.
        createReportTable(folder(), QStringLiteral("tEcrRptTest"), false);
        {
            ParadoxTable t(folder(), QStringLiteral("tEcrRptTest"));
            t.open();
            // Line is the current record count, 0 to 6, so no two Descriptions are alike. The ids
            // contain 2 four times, also back to back, which exercises deleting consecutive
            // records.
            for (int id : {1, 2, 2, 3, 2, 4, 2})
                appendReportRow(t, id, t.recordCount());
            t.close();
        }
        ParadoxTable t(folder(), QStringLiteral("tEcrRptTest"));
        t.open();
        t.first();
        // The loop only calls next when it keeps a record, because deleteRecord already moves to
        // the next one. Trace: 1 kept, 2 and 2 deleted, 3 kept, 2 deleted, 4 kept, 2 deleted, and
        // the last delete reaches eof. The lowercase "poll id" still finds the field.
        while (!t.eof()) {
            if (t.fieldByName(QStringLiteral("poll id")).asInteger() == 2)
                t.deleteRecord();
            else
                t.next();
        }
        QCOMPARE(pollIds(t), (QList<int>{1, 3, 4}));
        // Deleting the last record leaves the table at its end.
        t.last();
        t.deleteRecord();
        // With no record after the deleted one, the table ends at eof.
        QVERIFY(t.eof());
        t.close();
        // Reopening reads from disk, so the deletes must have been written when the table closed.
        t.open();
        QCOMPARE(pollIds(t), (QList<int>{1, 3}));
    }

    void navigationFlags()
    {
        createReportTable(folder(), QStringLiteral("nav"), false);
        ParadoxTable t(folder(), QStringLiteral("nav"));
        t.open();
        // An empty table is at bof and eof at once. A field read there gives null instead of an
        // error.
        QVERIFY(t.eof() && t.bof() && t.isEmpty());
        QVERIFY(t.field(0).isNull());
        for (int i = 1; i <= 3; ++i)
            appendReportRow(t, i, 0);
        t.first();
        // first sets bof and clears eof on a non-empty table.
        QVERIFY(t.bof() && !t.eof());
        t.next();
        t.next();
        QCOMPARE(t.field(0).asInteger(), 3);
        t.next();
        // Stepping past the last record sets eof, but the current record does not move.
        QVERIFY(t.eof());
        QCOMPARE(t.field(0).asInteger(), 3); // the last record stays current
        t.prior();
        QCOMPARE(t.field(0).asInteger(), 2);
        // last makes the final record current and also sets eof, unlike first, which leaves eof
        // false here.
        t.last();
        QVERIFY(t.eof());
        QCOMPARE(t.field(0).asInteger(), 3);
        // A field handle outlives close; any read through it afterwards throws DatabaseError.
        ParadoxField handle = t.field(4);
        t.close();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, handle.asString()); // a handle of a closed table
    }

    // The auto-increment field is assigned at post, readable right after, and keeps counting
    // from the header's counter (not from the highest value left after deletes).
    void autoIncrementAssignedAtPost()
    {
        createAllPolls(folder());
        ParadoxTable t(folder(), QStringLiteral("AllPolls"));
        t.open();
        // The auto-increment field reports canModify false, and writing to it throws even on a
        // freshly appended record.
        QVERIFY(!t.fieldByName(QStringLiteral("POLL ID")).canModify());
        QVERIFY(t.fieldByName(QStringLiteral("Poll Date")).canModify());
        for (int i = 0; i < 3; ++i) {
            t.append();
            QVERIFY_THROWS_EXCEPTION(DatabaseError, t.field(0).setValue(99));
            t.fieldByName(QStringLiteral("Poll Date"))
                .setValue(QDateTime(QDate(2024, 1, 1 + i), QTime(8, 0)));
            t.fieldByName(QStringLiteral("EcrRptClass")).setValue(QStringLiteral("tEcrRptSamGroup"));
            t.post();
            // The first three posts assign 1, 2 and 3 in order.
            QCOMPARE(t.fieldByName(QStringLiteral("Poll ID")).asInteger(), i + 1);
        }
        t.last();
        // Deletes the record with 3. Since the counter lives in the header, the next value is
        // still 4, not 3 again.
        t.deleteRecord();
        t.close();
        t.open();
        QCOMPARE(t.nextAutoIncrement(), 4);
        t.append();
        // A post with no field set still takes the next counter value.
        t.post();
        QCOMPARE(t.field(0).asInteger(), 4);
        t.close();
        // The counter is in the header at 0x49, as the engine keeps it.
        const QByteArray db = readAll(QDir(folder()).filePath(QStringLiteral("AllPolls.db")));
        // After 4 has been assigned the header reads 4. The header therefore holds the last value
        // handed out, and nextAutoIncrement is one more than that.
        QCOMPARE(qFromLittleEndian<qint32>(db.constData() + 0x49), 4);
    }

    void keyedTableKeepsKeyOrder()
    {
        createReportTable(folder(), QStringLiteral("keyed"), true);
        ParadoxTable t(folder(), QStringLiteral("keyed"));
        t.open();
        // Keys are appended out of order and include a negative one. The listing at 206 shows -5
        // sorting before the positive keys.
        for (int id : {50, 10, 30, 20, 40, -5})
            appendReportRow(t, id, 1);
        // After post the new record is current, wherever its key put it.
        appendReportRow(t, 25, 1);
        QCOMPARE(t.field(0).asInteger(), 25);
        // next follows key order from the new record: 25 is followed by 30.
        t.next();
        QCOMPARE(t.field(0).asInteger(), 30);
        QCOMPARE(pollIds(t), (QList<int>{-5, 10, 20, 25, 30, 40, 50}));
        // A duplicate key is refused and not stored.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, appendReportRow(t, 30, 1));
        t.cancel();
        QCOMPARE(t.recordCount(), qint64(7));
        t.close();
        t.open();
        QCOMPARE(pollIds(t), (QList<int>{-5, 10, 20, 25, 30, 40, 50}));
        // An empty string from primaryIndexProblem means the .px index matches the data.
        QCOMPARE(t.primaryIndexProblem(), QString());
    }

    // Thousands of keyed rows spread over many blocks and index levels, inserted out of order.
    void keyedTableManyBlocks()
    {
        createReportTable(folder(), QStringLiteral("big"), true);
        ParadoxTable t(folder(), QStringLiteral("big"));
        t.open();
        QList<int> expected;
        // 15000 rows make about 210 data blocks: more than one index block, so two index levels.
        for (int i = 0; i < 15000; ++i) {
            // 7919 shares no factor with 15000 (2^3·3·5^4), so i*7919 mod 15000 visits every id
            // from 0 to 14999 exactly once. i=1 gives 7919 and i=2 gives 15838-15000=838. The
            // largest product, 14999*7919, fits in an int.
            const int id = (i * 7919) % 15000;
            // Line is 0 on every row, so Poll ID alone decides the key order.
            appendReportRow(t, id, 0);
            expected << id;
        }
        std::sort(expected.begin(), expected.end());
        t.close();
        // Reopening makes the index and order checks run against what was written to disk, not
        // what is held in memory.
        t.open();
        QCOMPARE(t.primaryIndexProblem(), QString());
        QCOMPARE(pollIds(t), expected);
        // Delete a range in one pass; the index still matches.
        for (t.first(); !t.eof();) {
            const qint64 id = t.field(0).asInteger();
            if (id >= 1000 && id < 14000)
                t.deleteRecord();
            else
                t.next();
        }
        t.close();
        t.open();
        QCOMPARE(t.recordCount(), qint64(2000));
        QCOMPARE(t.primaryIndexProblem(), QString());
    }

    void valuesRoundTrip_data()
    {
        // The field type travels as an int and is turned back into the enum with Type(type) in
        // valuesRoundTrip.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<QVariant>("read");
        QTest::newRow("alpha") << int(Type::Alpha) << 10 << QVariant(QStringLiteral("Zürich"))
                               << QVariant(QStringLiteral("Zürich"));
        // An empty string is stored as null and reads back as an invalid QVariant.
        QTest::newRow("alpha empty is null") << int(Type::Alpha) << 10 << QVariant(QString()) << QVariant();
        QTest::newRow("date") << int(Type::Date) << 0 << QVariant(QDate(1999, 12, 31))
                              << QVariant(QDate(1999, 12, 31));
        QTest::newRow("date from text")
            << int(Type::Date) << 0 << QVariant(QStringLiteral("2/29/2024")) << QVariant(QDate(2024, 2, 29));
        QTest::newRow("short negative") << int(Type::Short) << 0 << QVariant(-32767) << QVariant(-32767);
        QTest::newRow("long") << int(Type::Long) << 0 << QVariant(QStringLiteral("-123456"))
                              << QVariant(-123456);
        QTest::newRow("currency") << int(Type::Currency) << 0 << QVariant(-12.75) << QVariant(-12.75);
        QTest::newRow("number zero") << int(Type::Number) << 0 << QVariant(0.0) << QVariant(0.0);
        QTest::newRow("logical") << int(Type::Logical) << 0 << QVariant(false) << QVariant(false);
        QTest::newRow("time") << int(Type::Time) << 0 << QVariant(QTime(23, 59, 59, 999))
                              << QVariant(QTime(23, 59, 59, 999));
        QTest::newRow("timestamp") << int(Type::Timestamp) << 0
                                   << QVariant(QDateTime(QDate(2024, 3, 31), QTime(2, 30), Qt::UTC))
                                   << QVariant(QDateTime(QDate(2024, 3, 31), QTime(2, 30), Qt::UTC));
        // For Bcd the size is the number of decimals. Size 2 holds the .25, while the "bcd too
        // precise" row shows that size 1 refuses 1.25.
        QTest::newRow("bcd") << int(Type::Bcd) << 2 << QVariant(QStringLiteral("-1234567890.25"))
                             << QVariant(QStringLiteral("-1234567890.25"));
        // Bytes fields are fixed length: two written bytes read back padded with zeros to the size
        // of 4.
        QTest::newRow("bytes") << int(Type::Bytes) << 4 << QVariant(QByteArray("\x01\x02", 2))
                               << QVariant(QByteArray("\x01\x02\0\0", 4));
        // Memo size 20 keeps the 5-character text inside the record. Size 5 pushes 1500 characters
        // out to a shared block, and 9000 characters need a block of their own, as the row names
        // say.
        QTest::newRow("memo in leader") << int(Type::Memo) << 20 << QVariant(QStringLiteral("short"))
                                        << QVariant(QStringLiteral("short"));
        QTest::newRow("memo shared block")
            << int(Type::Memo) << 5 << QVariant(QString(1500, u'm')) << QVariant(QString(1500, u'm'));
        QTest::newRow("memo own block")
            << int(Type::Memo) << 5 << QVariant(QString(9000, u'x')) << QVariant(QString(9000, u'x'));
        QTest::newRow("graphic") << int(Type::Graphic) << 0 << QVariant(QByteArray(5000, '\x7f'))
                                 << QVariant(QByteArray(5000, '\x7f'));
        QTest::newRow("null") << int(Type::Long) << 0 << QVariant() << QVariant();
    }

    void valuesRoundTrip()
    {
        QFETCH(int, type);
        QFETCH(int, size);
        QFETCH(QVariant, written);
        QFETCH(QVariant, read);
        ParadoxTable t(folder(), QStringLiteral("values"));
        // The value under test is always field 1; field 0 is an auto-increment Id.
        t.addFieldDef({QStringLiteral("Id"), Type::AutoIncrement, 0, false});
        t.addFieldDef({QStringLiteral("Value"), Type(type), size, false});
        // Code page 1252 holds the ü of "Zürich", so the alpha row can be encoded.
        t.setCodePage(1252);
        t.createTable();
        t.open();
        t.append();
        t.field(1).setValue(written);
        t.post();
        // The first comparison reads the just-posted record before close writes it. The second
        // one, after reopening, reads it back from the files.
        QCOMPARE(t.field(1).asVariant(), read); // before it is written
        t.close();
        t.open();
        QCOMPARE(t.field(1).asVariant(), read);
        // isNull has to agree with the variant: null exactly when the expected value is invalid.
        QCOMPARE(t.field(1).isNull(), !read.isValid());
    }

    void invalidValuesRefused_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        QTest::addColumn<QVariant>("value");
        // Four characters do not fit an Alpha field of size 3.
        QTest::newRow("alpha too long") << int(Type::Alpha) << 3 << QVariant(QStringLiteral("abcd"));
        QTest::newRow("alpha outside code page")
            << int(Type::Alpha) << 10 << QVariant(QStringLiteral("\u4e2d"));
        // 40000 lies outside the 16-bit range of a Short.
        QTest::newRow("short out of range") << int(Type::Short) << 0 << QVariant(40000);
        QTest::newRow("long not a number") << int(Type::Long) << 0 << QVariant(QStringLiteral("12a"));
        // Month 31 cannot match M/d/yyyy.
        QTest::newRow("date not a date") << int(Type::Date) << 0 << QVariant(QStringLiteral("31/31/2024"));
        QTest::newRow("bcd too precise") << int(Type::Bcd) << 1 << QVariant(QStringLiteral("1.25"));
        QTest::newRow("bytes too long") << int(Type::Bytes) << 2 << QVariant(QByteArray("abc"));
    }

    void invalidValuesRefused()
    {
        QFETCH(int, type);
        QFETCH(int, size);
        QFETCH(QVariant, value);
        ParadoxTable t(folder(), QStringLiteral("invalid"));
        t.addFieldDef({QStringLiteral("Value"), Type(type), size, false});
        t.createTable();
        t.open();
        t.append();
        // The refusal comes at setValue, before any post.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, t.field(0).setValue(value));
    }

    // One refused text must not make the table refuse every text after it.
    void refusedTextLeavesLaterTextsAlone()
    {
        ParadoxTable t(folder(), QStringLiteral("cp437"));
        t.addFieldDef({QStringLiteral("Text"), Type::Alpha, 20, false});
        // Code page 437 has é but no €, so "y€" is refused while "café" is accepted.
        t.setCodePage(437);
        t.createTable();
        t.open();
        t.append();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, t.field(0).setValue(QStringLiteral("y\u20ac")));
        for (const QString &text : {QStringLiteral("abc"), QStringLiteral("caf\u00e9")}) {
            // After the refused text, plain and accented texts are still stored and read back
            // unchanged.
            t.field(0).setValue(text);
            t.post();
            QCOMPARE(t.field(0).asString(), text);
            // Appending after every post leaves one empty record pending when the loop ends. The
            // cancel below drops it, so exactly two records remain.
            t.append();
        }
        t.cancel();
        QCOMPARE(t.recordCount(), qint64(2));
    }

    void defaultFormatsReadBackWhatTheyWrite_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("US English") << "en_US";
        QTest::newRow("C") << "C";
        QTest::newRow("German") << "de_DE";
        QTest::newRow("British English") << "en_GB";
    }

    // A date or timestamp read as text and written back is the same value.
    void defaultFormatsReadBackWhatTheyWrite()
    {
        QFETCH(QString, locale);
        ParadoxTable t(folder(), QStringLiteral("dates"));
        t.addFieldDef({QStringLiteral("Day"), Type::Date, 0, false});
        t.addFieldDef({QStringLiteral("Stamp"), Type::Timestamp, 0, false});
        t.createTable();
        // The text formats come from each locale in the data rows. The test checks that text
        // produced by asString is accepted again by setValue in that same locale.
        t.setTextFormats(ParadoxTable::defaultTextFormats(QLocale(locale)));
        t.open();
        t.append();
        t.field(0).setValue(QDate(2024, 3, 1));
        t.field(1).setValue(QDateTime(QDate(2024, 3, 1), QTime(14, 5, 6), Qt::UTC));
        t.post();
        // Both texts are taken from the posted record and written into a second one. Its values
        // must equal the original date and UTC timestamp.
        const QString day = t.field(0).asString(), stamp = t.field(1).asString();
        t.append();
        t.field(0).setValue(day);
        t.field(1).setValue(stamp);
        t.post();
        QCOMPARE(t.field(0).asVariant(), QVariant(QDate(2024, 3, 1)));
        QCOMPARE(t.field(1).asVariant(), QVariant(QDateTime(QDate(2024, 3, 1), QTime(14, 5, 6), Qt::UTC)));
    }

    void asStringAndDateTime()
    {
        createAllPolls(folder());
        ParadoxTable t(folder(), QStringLiteral("AllPolls"));
        t.open();
        t.append();
        t.field(1).setValue(QDateTime(QDate(2024, 5, 6), QTime(0, 0)));
        t.post();
        // At midnight the text has no time part.
        QCOMPARE(t.field(1).asString(), QStringLiteral("5/6/2024"));
        t.append();
        // The text is parsed with the date and time patterns from initTestCase: 1:02:03 PM becomes
        // 13:02:03 UTC.
        t.field(1).setValue(QStringLiteral("5/7/2024 1:02:03 PM"));
        t.post();
        QCOMPARE(t.field(1).asString(), QStringLiteral("5/7/2024 1:02:03 PM"));
        QCOMPARE(t.field(1).asDateTime(), QDateTime(QDate(2024, 5, 7), QTime(13, 2, 3), Qt::UTC));
        // This is the second record, so the auto-increment Id reads as "2".
        QCOMPARE(t.field(0).asString(), QStringLiteral("2"));
        // A timestamp is no integer.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, (void)t.field(1).asInteger());
    }

    void locate()
    {
        createAllPolls(folder());
        ParadoxTable t(folder(), QStringLiteral("AllPolls"));
        t.open();
        const QStringList classes{QStringLiteral("tEcrRptCrs3000Sales"), QStringLiteral("SAMGRP"),
                                  QStringLiteral("samgrp2")};
        for (int i = 0; i < classes.size(); ++i) {
            t.append();
            // The three records get ids 1 to 3 and times 9:00, 9:01 and 9:02.
            t.field(1).setValue(QDateTime(QDate(2024, 1, 1), QTime(9, i)));
            t.field(2).setValue(classes[i]);
            t.post();
        }
        t.first();
        // A datetime search with both option flags still finds the exact time 9:02, which is id 3.
        QVERIFY(t.locate(QStringLiteral("Poll Date"), QDateTime(QDate(2024, 1, 1), QTime(9, 2)),
                         ParadoxTable::CaseInsensitive | ParadoxTable::PartialKey));
        QCOMPARE(t.field(0).asInteger(), 3);
        QVERIFY(!t.locate(QStringLiteral("Poll Date"), QDateTime(QDate(2024, 1, 1), QTime(9, 3))));
        // A failed locate leaves the current record where it was.
        QCOMPARE(t.field(0).asInteger(), 3); // unchanged when not found
        // Starting from id 3, the search finds id 2, so locate looks through the whole table and
        // not only forward. The case-insensitive whole-value match hits "SAMGRP" and not
        // "samgrp2".
        QVERIFY(
            t.locate(QStringLiteral("EcrRptClass"), QStringLiteral("samgrp"), ParadoxTable::CaseInsensitive));
        QCOMPARE(t.field(0).asInteger(), 2);
        // Without CaseInsensitive, "samgrp" equals neither "SAMGRP" nor "samgrp2".
        QVERIFY(!t.locate(QStringLiteral("EcrRptClass"), QStringLiteral("samgrp")));
        // With PartialKey the text only needs to be a prefix: "tecrrpt" matches id 1's
        // "tEcrRptCrs3000Sales".
        QVERIFY(t.locate(QStringLiteral("EcrRptClass"), QStringLiteral("tecrrpt"),
                         ParadoxTable::CaseInsensitive | ParadoxTable::PartialKey));
        QCOMPARE(t.field(0).asInteger(), 1);
        QVERIFY(t.locate(QStringLiteral("Poll ID"), 2));
        QCOMPARE(t.field(2).asString(), QStringLiteral("SAMGRP"));
        // Values that come and go after a first Locate are found, or not, accordingly.
        QVERIFY(t.locate(QStringLiteral("Poll Date"), QDateTime(QDate(2024, 1, 1), QTime(9, 2))));
        // Deletes the 9:02 record, so the same search must now fail.
        t.deleteRecord();
        QVERIFY(!t.locate(QStringLiteral("Poll Date"), QDateTime(QDate(2024, 1, 1), QTime(9, 2))));
        t.append();
        t.field(1).setValue(QDateTime(QDate(2024, 1, 1), QTime(9, 2)));
        t.post();
        t.first();
        QVERIFY(t.locate(QStringLiteral("Poll Date"), QDateTime(QDate(2024, 1, 1), QTime(9, 2))));
        // The new 9:02 record takes id 4, and locate finds it.
        QCOMPARE(t.field(0).asInteger(), 4);
    }

    void aliasResolver()
    {
        createAllPolls(folder());
        // The first argument is an alias, not a folder; the resolver below maps it to the test
        // folder. The lowercase table name still finds the AllPolls files.
        ParadoxTable t(QStringLiteral("TESSARY_CRS_DATA"), QStringLiteral("allpolls"));
        t.setAliasResolver(
            [this](const QString &alias) { return alias == u"TESSARY_CRS_DATA" ? folder() : QString(); });
        t.open();
        QCOMPARE(t.fieldCount(), 4);
        t.close();
        ParadoxTable unknown(QStringLiteral("NO_SUCH_ALIAS"), QStringLiteral("AllPolls"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, unknown.open());
        ParadoxTable missing(folder(), QStringLiteral("NoTable"));
        // A folder that resolves but holds no such table also throws at open.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, missing.open());
    }

    void exclusiveOpenAndEmpty()
    {
        // Keyed and with a memo field, the table has six fields, as the check at the end confirms.
        createReportTable(folder(), QStringLiteral("excl"), true, true);
        {
            ParadoxTable t(folder(), QStringLiteral("excl"));
            t.open();
            appendReportRow(t, 1, 1);
            t.append();
            t.field(0).setValue(2);
            t.field(1).setValue(1);
            // 300 characters exceed the memo size of 20, so this text is stored in the .mb file.
            t.fieldByName(QStringLiteral("Notes")).setValue(QString(300, u'n'));
            t.post();
            // emptyTable needs an exclusive open. When the block ends, t is destroyed, which
            // closes the table and writes both rows.
            QVERIFY_THROWS_EXCEPTION(DatabaseError, t.emptyTable()); // not exclusive
        }
        ParadoxTable shared(folder(), QStringLiteral("excl"));
        shared.open();
        // The upper-case name opens the same table. An exclusive open fails while the shared
        // opener still has it open.
        ParadoxTable exclusive(folder(), QStringLiteral("EXCL"));
        exclusive.setExclusive(true);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, exclusive.open());
        shared.close();
        exclusive.open();
        ParadoxTable other(folder(), QStringLiteral("excl"));
        // Once the table is open exclusively, any other open is refused.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, other.open());
        exclusive.emptyTable();
        QVERIFY(exclusive.eof());
        exclusive.close();
        // After emptyTable and close, the .mb file shrinks to its 4096-byte header.
        QCOMPARE(QFileInfo(QDir(folder()).filePath(QStringLiteral("excl.mb"))).size(), 4096); // header only
        exclusive.setExclusive(false);
        exclusive.open();
        QCOMPARE(exclusive.recordCount(), qint64(0));
        QCOMPARE(exclusive.primaryIndexProblem(), QString());
        // Emptying keeps the structure: no records, a consistent index and all six field
        // definitions.
        QCOMPARE(exclusive.fieldCount(), 6);
    }

    // Two openers: a change cannot be written while another has the table open.
    void writeRefusedWhileOpenElsewhere()
    {
        createReportTable(folder(), QStringLiteral("shared"), false);
        ParadoxTable a(folder(), QStringLiteral("shared"));
        ParadoxTable b(folder(), QStringLiteral("shared"));
        a.open();
        b.open();
        appendReportRow(a, 1, 1);
        // flush refuses to write while b has the same table open; the posted row stays pending in
        // a.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, a.flush());
        b.close();
        a.close();
        // After b has closed, a.close writes the pending row, and the reopened table counts it.
        a.open();
        QCOMPARE(a.recordCount(), qint64(1));
    }

    // Changes reach the disk only at flush or close, as whole files; a table changed behind
    // our back is not overwritten.
    void changesWrittenAsWholeFiles()
    {
        createReportTable(folder(), QStringLiteral("atomic"), true, true);
        const QString db = QDir(folder()).filePath(QStringLiteral("atomic.db"));
        const QString px = QDir(folder()).filePath(QStringLiteral("atomic.px"));
        // Byte snapshots taken before any change, to show that post alone does not touch the
        // files.
        const QByteArray before = readAll(db);
        const QByteArray pxBefore = readAll(px);
        ParadoxTable t(folder(), QStringLiteral("atomic"));
        t.open();
        appendReportRow(t, 1, 1);
        QCOMPARE(readAll(db), before);
        QCOMPARE(readAll(px), pxBefore);
        t.flush();
        QVERIFY(readAll(db) != before);
        // Our header bytes: the change counter advanced by one write.
        QCOMPARE(quint8(readAll(db)[0x2D]), quint8(quint8(before[0x2D]) + 1));
        // Only .db, .px and .mb remain in the folder.
        QCOMPARE(QDir(folder()).entryList(QDir::Files).size(), 3); // no temporary files left

        appendReportRow(t, 2, 1);
        const QByteArray outside = readAll(db);
        {
            // Appending one byte to the .db stands for a change made by another program after our
            // last write.
            QFile f(db);
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.seek(f.size());
            f.write(QByteArray(1, '\0')); // another program touches the table
        }
        const QByteArray touched = readAll(db);
        // flush detects that the file changed and throws instead of writing over it; the file
        // keeps the outside change byte for byte.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, t.flush());
        QCOMPARE(readAll(db), touched);
        Q_UNUSED(outside);
    }

    // A crash after the new .mb is in place but before the new .db: the old .db still reads
    // every memo from the new .mb.
    void oldDataFileReadsNewBlobFile()
    {
        createReportTable(folder(), QStringLiteral("memos"), true, true);
        // Adds a row with key (id, 0) whose Notes holds the given text.
        auto addMemo = [](ParadoxTable &t, int id, const QString &text) {
            t.append();
            t.field(0).setValue(id);
            t.field(1).setValue(0);
            t.fieldByName(QStringLiteral("Notes")).setValue(text);
            t.post();
        };
        ParadoxTable t(folder(), QStringLiteral("memos"));
        t.open();
        for (int i = 1; i <= 20; ++i)
            addMemo(t, i, QString(100 * i, QChar(u'a' + i)));
        t.flush();
        const QString db = QDir(folder()).filePath(QStringLiteral("memos.db"));
        // The .db as it stands after the first flush, before the delete and the 5000-character
        // memo.
        const QByteArray oldDb = readAll(db);
        t.first();
        t.deleteRecord();
        addMemo(t, 21, QString(5000, u'z'));
        t.close();
        // Putting the old .db back next to the new .mb reproduces the crash described above.
        writeAll(db, oldDb);
        t.open();
        QCOMPARE(t.recordCount(), qint64(20));
        int id = 1;
        // All twenty old memos, including that of the deleted row 1, must still read correctly
        // from the new .mb.
        for (t.first(); !t.eof(); t.next(), ++id)
            QCOMPARE(t.fieldByName(QStringLiteral("Notes")).asString(), QString(100 * id, QChar(u'a' + id)));
    }

    void secondaryIndexesRefuseChanges()
    {
        createReportTable(folder(), QStringLiteral("withsec"), true);
        {
            ParadoxTable t(folder(), QStringLiteral("withsec"));
            t.open();
            appendReportRow(t, 1, 1);
        }
        // A zero-filled .X02 file appears beside the table as a secondary index.
        writeAll(QDir(folder()).filePath(QStringLiteral("withsec.X02")), QByteArray(2048, '\0'));
        const QByteArray before = readAll(QDir(folder()).filePath(QStringLiteral("withsec.db")));
        ParadoxTable t(folder(), QStringLiteral("withsec"));
        t.open();
        QCOMPARE(t.recordCount(), qint64(1)); // still readable
        // With a secondary index present, the table can still be read but refuses every change,
        // and the .db stays byte for byte the same.
        QVERIFY(!t.canModify());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, t.deleteRecord());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, t.append());
        t.close();
        QCOMPARE(readAll(QDir(folder()).filePath(QStringLiteral("withsec.db"))), before);
    }

    void createFromDefinitions()
    {
        createAllPolls(folder());
        ParadoxTable source(folder(), QStringLiteral("AllPolls"));
        source.open();
        ParadoxTable copy(folder(), QStringLiteral("Copy"));
        // Copying the field and index definitions must give a table whose definitions compare
        // equal after reopening.
        for (const ParadoxFieldDef &f : source.fieldDefs())
            copy.addFieldDef(f);
        for (const ParadoxIndexDef &i : source.indexDefs())
            copy.addIndexDef(i);
        copy.createTable();
        // A second createTable on the same name throws instead of overwriting.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, copy.createTable()); // never over an existing table
        copy.open();
        QCOMPARE(copy.fieldDefs(), source.fieldDefs());
        QCOMPARE(copy.indexDefs(), source.indexDefs());
        QCOMPARE(copy.keyFieldCount(), 1);
        QCOMPARE(copy.tableLevel(), 7);

        ParadoxTable bad(folder(), QStringLiteral("Bad"));
        bad.addFieldDef({QStringLiteral("A"), Type::Alpha, 10, false});
        bad.addFieldDef({QStringLiteral("B"), Type::Long, 0, false});
        // A primary key on B, which is not the first field, is refused by createTable.
        bad.addIndexDef({QString(), {QStringLiteral("B")}, ParadoxIndexDef::Primary});
        QVERIFY_THROWS_EXCEPTION(DatabaseError, bad.createTable());
        bad.setIndexDefs({});
        // "a" differs from "A" only in case, and createTable refuses it. Neither refused attempt
        // leaves a Bad.db behind.
        bad.addFieldDef({QStringLiteral("a"), Type::Long, 0, false});
        QVERIFY_THROWS_EXCEPTION(DatabaseError, bad.createTable());
        QVERIFY(!QFileInfo::exists(QDir(folder()).filePath(QStringLiteral("Bad.db"))));
    }

    // Damaged copies of a good table: each gives DatabaseError at open or read, never a crash.
    void damagedTablesGiveErrors_data()
    {
        // Each row is "kind:offset:value", or a kind with a single argument, and is applied to the
        // .db bytes below.
        QTest::addColumn<QString>("damage");
        QTest::newRow("truncated header") << "truncate:100";
        QTest::newRow("truncated block") << "truncate:4200";
        QTest::newRow("empty file") << "truncate:0";
        QTest::newRow("header size past end") << "u16:2:65535";
        QTest::newRow("record size zero") << "u16:0:0";
        QTest::newRow("field sizes do not add up") << "u16:0:77";
        QTest::newRow("unknown field type") << "u8:120:99";
        QTest::newRow("block size code") << "u8:5:7";
        QTest::newRow("too many records") << "u32:6:1000000";
        QTest::newRow("first block out of range") << "u16:14:900";
        QTest::newRow("chain loops") << "block-next:1:1";
        QTest::newRow("chain out of range") << "block-next:1:777";
        QTest::newRow("record offset") << "block-last:1:3";
        QTest::newRow("field count") << "u16:33:0";
        QTest::newRow("encrypted") << "u32:92:305419896";
        QTest::newRow("blob pointer past end") << "blob:999999";
        QTest::newRow("blob wrong block type") << "blob:0";
        QTest::newRow("blob file missing") << "nomb";
        QTest::newRow("impossible date") << "date";
    }

    void damagedTablesGiveErrors()
    {
        QFETCH(QString, damage);
        ParadoxTable t(folder(), QStringLiteral("victim"));
        t.addFieldDef({QStringLiteral("Id"), Type::Long, 0, false});
        t.addFieldDef({QStringLiteral("Day"), Type::Date, 0, false});
        t.addFieldDef({QStringLiteral("Notes"), Type::Memo, 1, false});
        t.createTable();
        t.open();
        // The 400 rows, each with a memo, give the file more than one data block and a populated
        // .mb for the block and blob cases.
        for (int i = 0; i < 400; ++i) {
            t.append();
            t.field(0).setValue(i);
            t.field(1).setValue(QDate(2020, 1, 1));
            t.field(2).setValue(QStringLiteral("note %1").arg(i));
        }
        t.close();
        const QString db = QDir(folder()).filePath(QStringLiteral("victim.db"));
        QByteArray bytes = readAll(db);
        // The little-endian u16 at offset 2 gives the header size. Data blocks follow it in steps
        // of 4096 bytes.
        const int headerSize = qFromLittleEndian<quint16>(bytes.constData() + 2);
        const QStringList parts = damage.split(u':');
        const QString kind = parts[0];
        // parts.value returns an empty string for a missing part, so a missing argument reads as
        // 0.
        auto arg = [&](int i) { return parts.value(i).toLongLong(); };
        if (kind == u"truncate") {
            bytes.truncate(arg(1));
        } else if (kind == u"u8") {
            bytes[int(arg(1))] = char(arg(2));
        } else if (kind == u"u16") {
            qToLittleEndian<quint16>(quint16(arg(2)), bytes.data() + arg(1));
        } else if (kind == u"u32") {
            qToLittleEndian<quint32>(quint32(arg(2)), bytes.data() + arg(1));
        } else if (kind == u"block-next") {
            // Block n starts at headerSize + (n-1)*4096, and its first u16 is overwritten: "chain
            // loops" makes block 1 point to itself.
            qToLittleEndian<quint16>(quint16(arg(2)), bytes.data() + headerSize + (arg(1) - 1) * 4096);
        } else if (kind == u"block-last") {
            // The u16 four bytes into block n is overwritten by the "record offset" row.
            qToLittleEndian<quint16>(quint16(arg(2)), bytes.data() + headerSize + (arg(1) - 1) * 4096 + 4);
        } else if (kind == u"blob") {
            // Record 0's memo pointer (after the 1-byte leader) aimed elsewhere.
            char *pointer = bytes.data() + headerSize + 6 + 4 + 4 + 1;
            // A non-zero argument is multiplied by 256 and ORed with 0xFF: 999999 gives 255999744
            // | 0xFF, far past the end of the .mb.
            qToLittleEndian<quint32>(quint32(arg(1) ? arg(1) * 256 : 0) | 0xFF, pointer);
            if (arg(1) == 0)
                qToLittleEndian<quint32>(0x1000u | 0x3Fu, pointer); // a shared block read as another type
            // The four bytes after the pointer are set to 200.
            qToLittleEndian<quint32>(200, pointer + 4);
        } else if (kind == u"nomb") {
            QFile::remove(QDir(folder()).filePath(QStringLiteral("victim.mb")));
        } else if (kind == u"date") {
            // The Day field of record 0 starts after the 6-byte block header and the 4-byte Id.
            char *day = bytes.data() + headerSize + 6 + 4;
            qToBigEndian<quint32>(0x80000000u | 99999999u, day);
        }
        writeAll(db, bytes);
        ParadoxTable r(folder(), QStringLiteral("victim"));
        bool failed = false;
        try {
            // Opening alone may not hit the damage, so every field of every record is read as
            // well.
            r.open();
            for (r.first(); !r.eof(); r.next())
                for (int i = 0; i < r.fieldCount(); ++i)
                    r.field(i).asVariant();
        } catch (const DatabaseError &e) {
            failed = true;
            // Every error must name the table, so that the message points to the damaged file.
            QVERIFY2(e.message().contains(u"victim"), qPrintable(e.message()));
        }
        QVERIFY2(failed, qPrintable(damage));
    }

    // A header cut short before the extended fields is damage, not encryption.
    void shortHeaderIsDamagedNotEncrypted()
    {
        createReportTable(folder(), QStringLiteral("short"), false);
        const QString db = QDir(folder()).filePath(QStringLiteral("short.db"));
        // Keeps only the first 94 bytes and sets the header size at offset 2 to 94 to match.
        QByteArray bytes = readAll(db).left(94);
        qToLittleEndian<quint16>(94, bytes.data() + 2);
        // Non-zero bytes at 0x5C and 0x5D would be read as encryption in a full-length header.
        bytes[0x5C] = 1; // what would be read as the encryption field
        bytes[0x5D] = 1;
        writeAll(db, bytes);
        ParadoxTable t(folder(), QStringLiteral("short"));
        try {
            t.open();
            QFAIL("a 94-byte table opened");
        } catch (const DatabaseError &e) {
            // The message must say damaged and must not say encrypted.
            QVERIFY2(!e.message().contains(QStringLiteral("encrypted")) &&
                         e.message().contains(QStringLiteral("damaged")),
                     qPrintable(e.message()));
        }
    }

    // Inputs the fuzz target found; each must give an error or read, never crash or hang.
    void fuzzRegressions_data()
    {
        QTest::addColumn<QString>("path");
        // TESSARY_SOURCE_DIR is a build-time macro for the source tree; each file in the folder
        // becomes one data row.
        QDirIterator it(QStringLiteral(TESSARY_SOURCE_DIR "/tests/paradox/fuzz-regressions"), QDir::Files);
        while (it.hasNext()) {
            const QString p = it.next();
            QTest::newRow(qPrintable(QFileInfo(p).fileName())) << p;
        }
        // A "none" row with an empty path makes fuzzRegressions skip instead of having no data at
        // all.
        if (QTest::currentDataTag() == nullptr && !it.hasNext())
            QTest::newRow("none") << QString();
    }

    void fuzzRegressions()
    {
        QFETCH(QString, path);
        if (path.isEmpty())
            QSKIP("no regression inputs");
        // As the fuzz target reads its input: a .db image, then optionally "\nMBFILE\n" and the
        // .mb image, then optionally "\nPXFILE\n" and the .px image.
        QByteArray all = readAll(path);
        // The last "\nPXFILE\n" is searched first, and the index image after its 8 marker
        // characters is split off. This keeps it out of the .mb image that follows.
        const qsizetype pxAt = all.lastIndexOf("\nPXFILE\n");
        if (pxAt >= 0) {
            writeAll(QDir(folder()).filePath(QStringLiteral("fuzz.px")), all.mid(pxAt + 8));
            all.truncate(pxAt);
        }
        // The first "\nMBFILE\n" divides the rest: before it the .db image, after its 8 characters
        // the .mb image. Without a marker, the whole input is the .db.
        const qsizetype split = all.indexOf("\nMBFILE\n");
        writeAll(QDir(folder()).filePath(QStringLiteral("fuzz.db")), split < 0 ? all : all.left(split));
        if (split >= 0)
            writeAll(QDir(folder()).filePath(QStringLiteral("fuzz.mb")), all.mid(split + 8));
        ParadoxTable t(folder(), QStringLiteral("fuzz"));
        // A DatabaseError is accepted as an outcome. Any other exception, crash or hang fails the
        // test.
        try {
            t.open();
            for (t.first(); !t.eof(); t.next())
                for (int i = 0; i < t.fieldCount(); ++i)
                    t.field(i).asString();
        } catch (const DatabaseError &) {
        }
    }
};

// Runs the tests with a QCoreApplication, since none of them need a GUI.
QTEST_GUILESS_MAIN(TestParadoxTable)
#include "tst_paradoxtable.moc"
