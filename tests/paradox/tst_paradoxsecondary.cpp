// Secondary indexes (.Xnn/.Ynn, .XGn/.YGn) kept up to date: rebuilt from unchanged engine-written
// tables they list the same entries in the same order as the engine's own; after deletes and
// appends they agree with the table; indexes of a kind not rebuilt here keep the table unchanged.

#include "paradox/paradoxsecondary.h"
#include "paradox/paradoxtable.h"
#include "support/sampletables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Checks that secondary indexes, pairs of an X file and a Y file, are rebuilt like the engine's
// own and stay consistent with the table after changes. Helpers copy one sample table into a
// temporary folder, pair each X file with its Y file, read whole files (empty for a file that
// won't open) and find the data file's path. ParadoxSecondaryIndex::check compares an index pair
// with the data file's bytes, an empty string meaning they agree, and entries lists an X file's
// entries in order; the tests run these around rebuildIndexes, deletes and appends, and confirm
// that tables with missing or damaged indexes refuse changes.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Copies a sample table's files into dir (writable); returns the table's name.
QString copyTable(const QString &table, const QString &dir)
{
    // table is a path like db/CUSTOMER, so fileName gives the table name CUSTOMER; the exact
    // base-name filter below keeps out names like CUSTOMER.OLD.DB.
    const QFileInfo fi(sampleTablesDir() + u'/' + table);
    for (const QString &f : fi.dir().entryList({fi.fileName() + QStringLiteral(".*")}, QDir::Files)) {
        if (QFileInfo(f).completeBaseName() != fi.fileName())
            continue;
        QFile::copy(fi.dir().filePath(f), QDir(dir).filePath(f));
        QFile::setPermissions(QDir(dir).filePath(f), QFile::ReadOwner | QFile::WriteOwner);
    }
    return fi.fileName();
}

// X files of a table, with their Y files.
QList<QPair<QString, QString>> indexFiles(const QString &dir, const QString &name)
{
    QList<QPair<QString, QString>> out;
    const QStringList files = QDir(dir).entryList({name + QStringLiteral(".*")}, QDir::Files);
    for (const QString &f : files) {
        const QString suffix = QFileInfo(f).suffix();
        // Only files whose suffix starts with X, e.g. X06, begin a pair; the Y file is derived
        // from each.
        if (!suffix.startsWith(u'X', Qt::CaseInsensitive))
            continue;
        const QString y =
            QFileInfo(f).completeBaseName() + u'.' + (suffix[0] == u'X' ? u'Y' : u'y') + suffix.mid(1);
        out.append({QDir(dir).filePath(f), QDir(dir).filePath(y)});
    }
    return out;
}

QString dataFile(const QString &dir, const QString &name)
{
    // The table is never opened; it is used only for its data file's path.
    ParadoxTable t(dir, name);
    return t.dataFilePath();
}

} // namespace

// Each slot works on its own copy of a sample table, so the samples stay untouched.
class TestParadoxSecondary : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void rebuiltLikeTheEngine_data();
    void rebuiltLikeTheEngine();
    void deleteAndAppendKeepIndexesInStep();
    void indexesNotRebuiltHereKeepTheTableUnchanged_data();
    void indexesNotRebuiltHereKeepTheTableUnchanged();
};

void TestParadoxSecondary::initTestCase()
{
    SKIP_WITHOUT_SAMPLE_TABLES();
}

void TestParadoxSecondary::rebuiltLikeTheEngine_data()
{
    QTest::addColumn<QString>("table");
    for (const char *t : {"db/CUSTOMER", "db/AREACODES", "joins/C", "joins/fk4", "joins/fk1", "joins/fk2",
                          "joins/fk3", "joins/multiple", "joins/to_multiple"})
        QTest::newRow(t) << QString::fromLatin1(t);
}

// The oracle: the engine's own index files and ours, rebuilt from the same records.
void TestParadoxSecondary::rebuiltLikeTheEngine()
{
    QFETCH(QString, table);
    QTemporaryDir dir;
    const QString name = copyTable(table, dir.path());
    const auto files = indexFiles(dir.path(), name);
    QVERIFY(!files.isEmpty());
    // Entries and raw bytes are kept per X path so each file can be matched with itself after the
    // rebuild.
    QMap<QString, QList<QByteArray>> before;
    QMap<QString, QByteArray> bytesBefore;
    for (const auto &[x, y] : files) {
        bytesBefore[x] = readAll(x);
        // Our check agrees with what the engine wrote.
        QCOMPARE(ParadoxSecondaryIndex::check(readAll(x), readAll(y), readAll(dataFile(dir.path(), name)), x),
                 QString());
        before[x] = ParadoxSecondaryIndex::entries(readAll(x), x);
    }
    ParadoxTable t(dir.path(), name);
    t.open();
    QVERIFY2(t.canModify(), qPrintable(table));
    const qint64 rows = t.recordCount();
    t.rebuildIndexes();
    t.close();
    for (const auto &[x, y] : files) {
        QVERIFY(readAll(x) != bytesBefore[x]); // written anew (its change counter moved on)
        QCOMPARE(ParadoxSecondaryIndex::entries(readAll(x), x), before[x]);
        QCOMPARE(ParadoxSecondaryIndex::check(readAll(x), readAll(y), readAll(dataFile(dir.path(), name)), x),
                 QString());
        // Each index holds one entry per record.
        QCOMPARE(qint64(before[x].size()), rows);
    }
    t.open();
    QCOMPARE(t.primaryIndexProblem(), QString());
}

// Deleting and appending rows of a table with a secondary index on a text field.
void TestParadoxSecondary::deleteAndAppendKeepIndexesInStep()
{
    QTemporaryDir dir;
    const QString name = copyTable("db/CUSTOMER", dir.path());
    ParadoxTable t(dir.path(), name);
    t.open();
    // deleteRecord leaves the cursor on the following record, so next is called only when nothing
    // was deleted.
    for (t.first(); !t.eof();) {
        if (t.fieldByName("City").asString() == QLatin1String("Los Gatos"))
            t.deleteRecord();
        else
            t.next();
    }
    // Mixed case, an empty city and one new Los Gatos test the ordering and that the deleted rows
    // are gone from the index.
    for (const char *city : {"Aptos", "aardvark", "Zephyr", "", "Los Gatos"}) {
        t.append();
        t.fieldByName("LastName").setValue("New");
        t.fieldByName("City").setValue(QString::fromLatin1(city));
        t.post();
    }
    const qint64 rows = t.recordCount();
    t.close();

    const QString x = dir.filePath("CUSTOMER.X06"), y = dir.filePath("CUSTOMER.Y06");
    QCOMPARE(ParadoxSecondaryIndex::check(readAll(x), readAll(y), readAll(dataFile(dir.path(), name)), x),
             QString());
    const QList<QByteArray> entries = ParadoxSecondaryIndex::entries(readAll(x), x);
    QCOMPARE(qint64(entries.size()), rows);
    // City (15 bytes), then the key; in order of the city's letters without regard to case.
    QStringList cities;
    for (const QByteArray &e : entries)
        cities << QString::fromLatin1(e.left(15).constData());
    // Exactly one Los Gatos: every earlier one was deleted and one was appended.
    QCOMPARE(cities.count("Los Gatos"), 1);
    QVERIFY(cities.contains("aardvark"));
    for (qsizetype i = 1; i < cities.size(); ++i)
        QVERIFY2(cities[i - 1].compare(cities[i], Qt::CaseInsensitive) <= 0,
                 qPrintable(cities[i - 1] + " before " + cities[i]));
    t.open();
    QCOMPARE(t.recordCount(), rows);
    QCOMPARE(t.primaryIndexProblem(), QString());
}

void TestParadoxSecondary::indexesNotRebuiltHereKeepTheTableUnchanged_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("damage");
    // No damage for this row: the table is refused as it stands.
    QTest::newRow("table without primary key") << "joins/case"
                                               << "";
    QTest::newRow("Y file missing") << "db/CUSTOMER"
                                    << "remove Y";
    QTest::newRow("X file damaged") << "db/CUSTOMER"
                                    << "cut X";
}

void TestParadoxSecondary::indexesNotRebuiltHereKeepTheTableUnchanged()
{
    QFETCH(QString, table);
    QFETCH(QString, damage);
    QTemporaryDir dir;
    const QString name = copyTable(table, dir.path());
    if (damage == "remove Y")
        QVERIFY(QFile::remove(dir.filePath(name + ".Y06")));
    // Cut to 100 bytes, leaving the X file incomplete.
    if (damage == "cut X")
        QVERIFY(QFile(dir.filePath(name + ".X06")).resize(100));
    const QByteArray before = readAll(dataFile(dir.path(), name));
    ParadoxTable t(dir.path(), name);
    t.open();
    QVERIFY(!t.canModify());
    // deleteRecord must throw with a message naming the secondary index; reaching QFAIL means the
    // delete went through.
    try {
        t.first();
        t.deleteRecord();
        QFAIL("a record was deleted");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains("secondary index"), qPrintable(e.message()));
    }
    t.close();
    // The data file must be byte for byte as before the refused delete.
    QCOMPARE(readAll(dataFile(dir.path(), name)), before);
}

QTEST_GUILESS_MAIN(TestParadoxSecondary)
#include "tst_paradoxsecondary.moc"
