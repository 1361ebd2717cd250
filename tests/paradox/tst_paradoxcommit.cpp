// How changed tables reach the disk: a process killed before each step of the swap leaves the
// old table or the new one (its primary index agreeing), several tables saved as one change,
// a refused save that keeps its lock, a blob file that does not only grow, and no temporary
// files left for the archives to carry.

#include "paradox/paradoxtable.h"
#include "platform/filetransaction.h"
#include "support/killpoint.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Type = ParadoxFieldType;

// A keyed table with a memo: "Poll ID", "Line", "Text", "Notes" (memo, 10-byte leader).
void createTable(const QString &folder, const QString &name, int rows, int memoBytes = 40)
{
    ParadoxTable t(folder, name);
    t.addFieldDef({"Poll ID", Type::Long, 0, false});
    t.addFieldDef({"Line", Type::Short, 0, false});
    t.addFieldDef({"Text", Type::Alpha, 20, false});
    t.addFieldDef({"Notes", Type::Memo, 10, false});
    t.addIndexDef({QString(), {"Poll ID", "Line"}, ParadoxIndexDef::Primary});
    t.createTable();
    t.open();
    for (int i = 1; i <= rows; ++i) {
        t.append();
        t.field(0).setValue(i);
        t.field(1).setValue(1);
        t.field(2).setValue(QStringLiteral("row %1").arg(i));
        t.field(3).setValue(QString(memoBytes, QChar(u'a' + i % 26)));
    }
    t.close();
}

QList<int> ids(const QString &folder, const QString &name, QString *indexProblem = nullptr)
{
    ParadoxTable t(folder, name);
    t.open();
    if (indexProblem)
        *indexProblem = t.primaryIndexProblem();
    QList<int> out;
    for (t.first(); !t.eof(); t.next()) {
        out << int(t.field(0).asInteger());
        if (t.field(3).asString().size() < 10) // every memo reads back whole
            out << -1;
    }
    return out;
}

QList<int> range(int from, int to)
{
    QList<int> out;
    for (int i = from; i <= to; ++i)
        out << i;
    return out;
}

// The change each scenario makes, in the child process (or in the test itself).
void change(const QString &scenario, const QString &folder)
{
    if (scenario == "append") {
        ParadoxTable t(folder, "Polls");
        t.open();
        t.append();
        t.field(0).setValue(60);
        t.field(1).setValue(1);
        t.field(3).setValue(QString(3000, u'z'));
        t.close();
    } else if (scenario == "delete and compact") {
        ParadoxTable t(folder, "Polls");
        t.open();
        for (t.first(); !t.eof();) {
            if (t.field(0).asInteger() > 10)
                t.deleteRecord();
            else
                t.next();
        }
        t.close();
    } else if (scenario == "append memos" || scenario == "append rows") {
        ParadoxTable t(folder, "Polls");
        t.open();
        for (int i = 100; i < 150; ++i) {
            t.append();
            t.field(0).setValue(i);
            t.field(1).setValue(1);
            if (scenario == "append memos")
                t.field(3).setValue(QString(3000, u'm'));
        }
        t.close();
    } else if (scenario == "two tables") {
        ParadoxTable polls(folder, "Polls"), lines(folder, "Lines");
        polls.open();
        lines.open();
        for (ParadoxTable *t : {&polls, &lines}) {
            t->last();
            t->deleteRecord();
        }
        ParadoxTable::saveTogether({&polls, &lines});
    }
}

QList<int> expectedAfter(const QString &scenario)
{
    if (scenario == "append")
        return range(1, 60);
    if (scenario == "delete and compact")
        return range(1, 10);
    return range(1, 58);
}

// What the folder holds besides the tables' own files.
QStringList litter(const QString &folder)
{
    QStringList found = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // The tables' files and the folder of their locks, which stays for every user of the folder.
    static const QRegularExpression own("^((Polls|Lines)\\.(db|px|mb)|\\.tessary-locks)$");
    found.removeIf([](const QString &name) { return own.match(name).hasMatch(); });
    return found;
}

int childMain(const QString &scenario, const QString &folder, int step)
{
    killAtTransactionStep(step);
    try {
        change(scenario, folder);
    } catch (const DatabaseError &e) {
        qWarning("%s", qPrintable(e.message()));
        return 2;
    }
    return 0;
}

} // namespace

class TestParadoxCommit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void killedBeforeEachStep_data();
    void killedBeforeEachStep();
    void staleIndexCountIsSeen();
    void tablesSavedTogetherOrNotAtAll();
    void refusedSaveKeepsTheSharedLock();
    void blobFileShrinksWhenMostlyDead();
    void leftoverTemporaryFilesGoAtOpen();
    void fullDiskIsSaidAndChangesNothing_data();
    void fullDiskIsSaidAndChangesNothing();
};

void TestParadoxCommit::killedBeforeEachStep_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::newRow("append a row with a blob") << "append";
    QTest::newRow("delete most rows, compacting the blob file") << "delete and compact";
    QTest::newRow("two tables saved together") << "two tables";
}

void TestParadoxCommit::killedBeforeEachStep()
{
    QFETCH(QString, scenario);
    QTemporaryDir fixture;
    createTable(fixture.path(), "Polls", 59, scenario == "delete and compact" ? 3000 : 40);
    createTable(fixture.path(), "Lines", 59);
    int sawOld = 0, sawNew = 0;
    for (int step = 0;; ++step) {
        QVERIFY2(step < 100, "the child never ran to its end");
        QTemporaryDir dir;
        for (const QString &f : QDir(fixture.path()).entryList(QDir::Files))
            QVERIFY(QFile::copy(fixture.filePath(f), dir.filePath(f)));
        QString output;
        const ChildEnd end =
            runThisAsChild({"--child", scenario, dir.path(), QString::number(step)}, &output);
        QVERIFY2(end != ChildEnd::Failed, qPrintable(output));
        // Opening the table finishes or discards what the killed process left.
        QString problem;
        const QList<int> polls = ids(dir.path(), "Polls", &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("step %1: %2").arg(step).arg(problem)));
        const bool isNew = polls == expectedAfter(scenario);
        QVERIFY2(isNew || polls == range(1, 59),
                 qPrintable(QStringLiteral("step %1: %2 rows").arg(step).arg(polls.size())));
        if (scenario == "two tables") {
            const QList<int> lines = ids(dir.path(), "Lines", &problem);
            QVERIFY(problem.isEmpty());
            QCOMPARE(lines, polls); // never one table changed without the other
        }
        QCOMPARE(litter(dir.path()), QStringList());
        (isNew ? sawNew : sawOld)++;
        if (end == ChildEnd::Finished) {
            QVERIFY(isNew);
            break;
        }
    }
    QVERIFY(sawOld > 0 && sawNew > 1);
}

// An index left from before a change counts fewer records than the table holds.
void TestParadoxCommit::staleIndexCountIsSeen()
{
    QTemporaryDir dir;
    createTable(dir.path(), "Polls", 59);
    QFile::copy(dir.filePath("Polls.px"), dir.filePath("old.px"));
    change("append", dir.path());
    QFile::remove(dir.filePath("Polls.px"));
    QFile::rename(dir.filePath("old.px"), dir.filePath("Polls.px"));
    QString problem;
    QCOMPARE(ids(dir.path(), "Polls", &problem).size(), 60);
    QVERIFY2(problem.contains("59") && problem.contains("60"), qPrintable(problem));
}

void TestParadoxCommit::tablesSavedTogetherOrNotAtAll()
{
    QTemporaryDir dir;
    createTable(dir.path(), "Polls", 5);
    createTable(dir.path(), "Lines", 5);
    ParadoxTable polls(dir.path(), "Polls"), lines(dir.path(), "Lines");
    polls.open();
    lines.open();
    polls.first();
    polls.deleteRecord();
    lines.first();
    lines.deleteRecord();
    {
        // Someone else has Lines open: the whole save is refused, Polls too.
        ParadoxTable other(dir.path(), "Lines");
        other.open();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, ParadoxTable::saveTogether({&polls, &lines}));
        QVERIFY(polls.isModified() && lines.isModified());
    }
    QCOMPARE(ids(dir.path(), "Polls"), range(1, 5));
    QCOMPARE(ids(dir.path(), "Lines"), range(1, 5));
    ParadoxTable::saveTogether({&polls, &lines});
    QVERIFY(!polls.isModified() && !lines.isModified());
    QCOMPARE(ids(dir.path(), "Polls"), range(2, 5));
    QCOMPARE(ids(dir.path(), "Lines"), range(2, 5));
    QCOMPARE(litter(dir.path()), QStringList());
}

// A save refused because another user has the table open must not lose the shared lock, or an
// exclusive user could empty the table under the unsaved change.
void TestParadoxCommit::refusedSaveKeepsTheSharedLock()
{
    QTemporaryDir dir;
    createTable(dir.path(), "Polls", 3);
    ParadoxTable a(dir.path(), "Polls");
    a.open();
    {
        ParadoxTable b(dir.path(), "Polls");
        b.open();
        a.append();
        a.field(0).setValue(4);
        a.field(1).setValue(1);
        a.field(3).setValue("the unsaved change");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, a.close());
        QVERIFY(a.isOpen() && a.isModified());
    }
    ParadoxTable c(dir.path(), "Polls");
    c.setExclusive(true);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, c.open());
    a.close();
    QCOMPARE(ids(dir.path(), "Polls"), range(1, 4));
}

// Deleting and appending memo rows again and again: the blob file stays near the size of the
// blobs still in use.
void TestParadoxCommit::blobFileShrinksWhenMostlyDead()
{
    QTemporaryDir dir;
    constexpr int rows = 600;
    createTable(dir.path(), "Polls", rows, 3000);
    int next = rows + 1;
    for (int round = 0; round < 5; ++round) {
        ParadoxTable t(dir.path(), "Polls");
        t.open();
        int n = 0;
        for (t.first(); !t.eof(); ++n) {
            if (n % 3 == 0)
                t.deleteRecord();
            else
                t.next();
        }
        for (int i = 0; i < rows / 3; ++i, ++next) {
            t.append();
            t.field(0).setValue(next);
            t.field(1).setValue(1);
            t.field(3).setValue(QString(3000, u'q'));
        }
        t.close();
    }
    const QList<int> left = ids(dir.path(), "Polls");
    QCOMPARE(left.size(), rows);
    QVERIFY(!left.contains(-1));
    // Each 3000-byte memo takes one 4 KiB block: the live blobs need about rows * 4 KiB.
    const qint64 live = qint64(rows) * 4096;
    const qint64 size = QFileInfo(dir.filePath("Polls.mb")).size();
    QVERIFY2(size <= 2 * live + 8192, qPrintable(QStringLiteral("%1 bytes for %2 live").arg(size).arg(live)));
}

void TestParadoxCommit::leftoverTemporaryFilesGoAtOpen()
{
    QTemporaryDir dir;
    createTable(dir.path(), "Polls", 3);
    for (const char *name : {"Polls.db.Ab12Cd", "Polls.px.x9Y8z7", "Polls.mb.QQQQQQ"})
        QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
    QFile(dir.filePath("Polls.db.keep")).open(QIODevice::WriteOnly); // not one of ours
    QCOMPARE(ids(dir.path(), "Polls"), range(1, 3));
    QCOMPARE(litter(dir.path()), QStringList{"Polls.db.keep"});
}

void TestParadoxCommit::fullDiskIsSaidAndChangesNothing_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("file");
    QTest::newRow("blob file") << "append memos"
                               << "blob file";
    QTest::newRow("data file") << "append rows"
                               << "Polls.db";
}

void TestParadoxCommit::fullDiskIsSaidAndChangesNothing()
{
    QFETCH(QString, scenario);
    QFETCH(QString, file);
    QTemporaryDir dir;
    createTable(dir.path(), "Polls", 20, 3000);
    QString output;
    const ChildEnd end =
        runThisAsChild({"--child", scenario, dir.path(), "-1"}, &output, fullDiskEnvironment(dir.path(), 0));
    QCOMPARE(end, ChildEnd::Failed);
    QVERIFY2(output.contains(file) && output.contains("the disk is full"), qPrintable(output));
    QCOMPARE(ids(dir.path(), "Polls"), range(1, 20));
    QCOMPARE(litter(dir.path()), QStringList());
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], "--child") == 0)
        return childMain(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), atoi(argv[4]));
    TestParadoxCommit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_paradoxcommit.moc"
