// Extracted files put in place a batch at a time: targets replaced only by files handed over,
// the last of two files for one target wins, what is never placed leaves nothing behind, and a
// target that cannot be replaced is named while the others still go in.

#include "platform/placementbatch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Every entry of the folder, hidden ones and subfolders included.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestPlacementBatch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placesWhatWasHandedOver();
    void lastFileForOneTargetWins();
    void droppedBatchLeavesTargetsAlone();
    void targetThatCannotBeReplacedIsNamed();
};

void TestPlacementBatch::placesWhatWasHandedOver()
{
    QTemporaryDir dir;
    const QString old = dir.filePath(QStringLiteral("Old.DB"));
    const QString made = dir.filePath(QStringLiteral("New.DB"));
    QVERIFY(writeAll(old, "old"));
    {
        PlacementBatch batch;
        QString error;
        for (const QString &target : {old, made}) {
            const QString aside = batch.newFilePath(target, &error);
            QVERIFY2(!aside.isEmpty(), qPrintable(error));
            QVERIFY(!aside.startsWith(dir.path() + u'/' + QFileInfo(target).fileName()));
            QVERIFY(writeAll(aside, "new " + QFileInfo(target).fileName().toUtf8()));
            batch.add(aside, target);
        }
        QCOMPARE(readAll(old), QByteArray("old")); // nothing moves before place()
        QCOMPARE(batch.size(), 2);
        QStringList failures;
        QCOMPARE(batch.place(&failures), 0);
        QCOMPARE(failures, QStringList());
        QCOMPARE(batch.size(), 0);
    }
    QCOMPARE(readAll(old), QByteArray("new Old.DB"));
    QCOMPARE(readAll(made), QByteArray("new New.DB"));
    QCOMPARE(entriesOf(dir.path()), (QStringList{QStringLiteral("New.DB"), QStringLiteral("Old.DB")}));
}

void TestPlacementBatch::lastFileForOneTargetWins()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("Data.DB"));
    {
        PlacementBatch batch;
        QString error;
        const QString first = batch.newFilePath(target, &error);
        QVERIFY(writeAll(first, "first"));
        batch.add(first, target);
        QVERIFY(batch.holds(target));
        const QString second = batch.newFilePath(target, &error);
        QVERIFY(second != first);
        QVERIFY(writeAll(second, "second"));
        batch.add(second, target);
        QVERIFY(!QFile::exists(first));
        QStringList failures;
        QCOMPARE(batch.place(&failures), 0);
    }
    QCOMPARE(readAll(target), QByteArray("second"));
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("Data.DB")});
}

void TestPlacementBatch::droppedBatchLeavesTargetsAlone()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("Data.DB"));
    QVERIFY(writeAll(target, "live"));
    {
        PlacementBatch batch;
        QString error;
        const QString aside = batch.newFilePath(target, &error);
        QVERIFY(writeAll(aside, "never placed"));
        batch.add(aside, target);
    }
    QCOMPARE(readAll(target), QByteArray("live"));
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("Data.DB")});
}

void TestPlacementBatch::targetThatCannotBeReplacedIsNamed()
{
    QTemporaryDir dir;
    const QString blocked = dir.filePath(QStringLiteral("Blocked.DB"));
    const QString fine = dir.filePath(QStringLiteral("Fine.DB"));
    QVERIFY(QDir().mkpath(blocked + QStringLiteral("/inside"))); // a folder with files is in the way
    {
        PlacementBatch batch;
        QString error;
        for (const QString &target : {blocked, fine}) {
            const QString aside = batch.newFilePath(target, &error);
            QVERIFY(writeAll(aside, "new"));
            batch.add(aside, target, QStringLiteral("C:\\Data\\") + QFileInfo(target).fileName());
        }
        QStringList failures;
        QCOMPARE(batch.place(&failures), 1);
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.constFirst().startsWith(QStringLiteral("C:\\Data\\Blocked.DB: ")),
                 qPrintable(failures.constFirst()));
    }
    QCOMPARE(readAll(fine), QByteArray("new"));
    QVERIFY(QFileInfo(blocked).isDir());
    QCOMPARE(entriesOf(dir.path()), (QStringList{QStringLiteral("Blocked.DB"), QStringLiteral("Fine.DB")}));
}

QTEST_GUILESS_MAIN(TestPlacementBatch)
#include "tst_placementbatch.moc"
