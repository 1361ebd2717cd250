// Extracted files put in place a batch at a time: targets replaced only by files handed over,
// the last of two files for one target wins, what is never placed leaves nothing behind, and a
// target that cannot be replaced is named while the others still go in; batches placed in the
// background keep their order and never share a new file.

#include "platform/placementbatch.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <unistd.h>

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

// A new file of the batch beside target, closed again for writing by path; empty with the reason
// in *error when it cannot be made.
QString newFile(PlacementBatch &batch, const QString &target, QString *error)
{
    QString path;
    const int fd = batch.createNewFile(target, &path, error);
    if (fd < 0)
        return {};
    ::close(fd);
    return path;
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
    void batchesWaitingInOneFolderGetTheirOwnFiles();
    void newFileInAMissingFolderIsRefused();
    void backgroundBatchesArePlacedInOrder();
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
            const QString aside = newFile(batch, target, &error);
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
        const QString first = newFile(batch, target, &error);
        QVERIFY(writeAll(first, "first"));
        batch.add(first, target);
        QVERIFY(batch.holds(target));
        const QString second = newFile(batch, target, &error);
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
        const QString aside = newFile(batch, target, &error);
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
            const QString aside = newFile(batch, target, &error);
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

// One batch is still waiting to be placed while the next makes its new files beside it: no new
// file is ever one the other batch already wrote.
void TestPlacementBatch::batchesWaitingInOneFolderGetTheirOwnFiles()
{
    QTemporaryDir dir;
    constexpr int Files = 150;
    auto first = std::make_unique<PlacementBatch>();
    PlacementBatch second;
    QSet<QString> made;
    for (PlacementBatch *batch : {first.get(), &second}) {
        const QByteArray text = batch == &second ? "second " : "first ";
        for (int i = 0; i < Files; ++i) {
            const QString target = dir.filePath(QStringLiteral("F%1.DB").arg(i));
            QString aside, error;
            const int fd = batch->createNewFile(target, &aside, &error);
            QVERIFY2(fd >= 0, qPrintable(error));
            const QByteArray bytes = text + QByteArray::number(i);
            QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
            QCOMPARE(::close(fd), 0);
            QVERIFY(!made.contains(aside));
            made.insert(aside);
            batch->add(aside, target, {}, bytes.size());
        }
    }
    QStringList failures;
    QCOMPARE(first->place(&failures), 0);
    first.reset(); // leaves the work folder: the second batch still has files in it
    QCOMPARE(readAll(dir.filePath(QStringLiteral("F7.DB"))), QByteArray("first 7"));
    QCOMPARE(second.place(&failures), 0);
    QCOMPARE(failures, QStringList());
    for (int i = 0; i < Files; ++i)
        QCOMPARE(readAll(dir.filePath(QStringLiteral("F%1.DB").arg(i))), "second " + QByteArray::number(i));
}

void TestPlacementBatch::newFileInAMissingFolderIsRefused()
{
    QTemporaryDir dir;
    PlacementBatch batch;
    QString aside, error;
    QCOMPARE(batch.createNewFile(dir.filePath(QStringLiteral("Missing/Data.DB")), &aside, &error), -1);
    QVERIFY(!error.isEmpty());
    QVERIFY(aside.isEmpty());
    QCOMPARE(entriesOf(dir.path()), QStringList());

    // The work folder is made again when it went away between two files.
    const QString target = dir.filePath(QStringLiteral("Data.DB"));
    for (int round = 0; round < 2; ++round) {
        const int fd = batch.createNewFile(target, &aside, &error);
        QVERIFY2(fd >= 0, qPrintable(error));
        ::close(fd);
        QVERIFY(QFile::remove(aside));
        QVERIFY(QDir(dir.path()).rmdir(QStringLiteral(".tessary-work")));
    }
}

// Batches handed to the background are placed one after the other: for a target in two batches
// the later file wins, and what one batch could not place is reported once at the end.
void TestPlacementBatch::backgroundBatchesArePlacedInOrder()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("Data.DB"));
    const QString blocked = dir.filePath(QStringLiteral("Blocked.DB"));
    QVERIFY(QDir().mkpath(blocked + QStringLiteral("/inside")));
    int notPlaced = 0;
    QStringList failures;
    {
        BackgroundPlacement placement;
        for (int round = 0; round < 5; ++round) {
            auto batch = std::make_unique<PlacementBatch>();
            for (const QString &path : {target, blocked}) {
                QString error;
                const QString aside = newFile(*batch, path, &error);
                QVERIFY(writeAll(aside, "round " + QByteArray::number(round)));
                batch->add(aside, path);
            }
            placement.start(std::move(batch));
        }
        notPlaced = placement.finish(&failures);
        QCOMPARE(readAll(target), QByteArray("round 4"));
    }
    QCOMPARE(notPlaced, 5);
    QCOMPARE(failures.size(), 5);
    QVERIFY2(failures.constFirst().startsWith(blocked + QStringLiteral(": ")), qPrintable(failures.constFirst()));
    QCOMPARE(entriesOf(dir.path()), (QStringList{QStringLiteral("Blocked.DB"), QStringLiteral("Data.DB")}));
}

QTEST_GUILESS_MAIN(TestPlacementBatch)
#include "tst_placementbatch.moc"
