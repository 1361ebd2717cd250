// Several files replaced, created and removed as one change: a child process killed before each
// step leaves, after recovery, all old or all new files; rollback; live transactions untouched;
// targets outside the folder refused.

#include "platform/filetransaction.h"
#include "platform/paths.h"
#include "support/killpoint.h"
#include "support/wineprefix.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray readAll(const QString &path)
{
    // "<missing>" differs from every content these tests write, so a missing file is told apart
    // from an empty one.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    // Parent folders are created first so sub/b.txt can be written into a fresh root. Any failure
    // aborts the whole process, because no test can go on without the old files.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The folder before: a.txt, sub/b.txt and c.txt. After: new a.txt and sub/b.txt, no c.txt,
// a new d.txt.
void makeOld(const QString &root)
{
    writeAll(root + "/a.txt", "old a");
    writeAll(root + "/sub/b.txt", "old b");
    writeAll(root + "/c.txt", "old c");
}

void stageChange(FileTransaction &tx)
{
    // The targets come in three forms: a path relative to the root, an absolute path inside it,
    // and a removal. d.txt does not go through writeFile: newFilePath hands out a staged path that
    // the caller fills itself.
    tx.writeFile("a.txt", "new a");
    tx.writeFile(tx.rootFolder() + "/sub/b.txt", "new b");
    tx.removeFile("c.txt");
    QFile d(tx.newFilePath("d.txt"));
    if (!d.open(QIODevice::WriteOnly) || d.write("new d") != 5)
        qFatal("cannot write the new d.txt");
}

enum class Seen { Old, New, Mixed };

Seen whatIsThere(const QString &root, QString *detail)
{
    // Old and New each need all four files in an exact state, with d.txt absent for Old and c.txt
    // absent for New. Any other combination is Mixed, and detail lists the four contents for the
    // failure message.
    const QByteArray a = readAll(root + "/a.txt"), b = readAll(root + "/sub/b.txt"),
                     c = readAll(root + "/c.txt"), d = readAll(root + "/d.txt");
    *detail = QString::fromLatin1(a + " | " + b + " | " + c + " | " + d);
    if (a == "old a" && b == "old b" && c == "old c" && d == "<missing>")
        return Seen::Old;
    if (a == "new a" && b == "new b" && c == "<missing>" && d == "new d")
        return Seen::New;
    return Seen::Mixed;
}

// The work folder is gone and nothing but the data is left.
QStringList litter(const QString &root)
{
    QStringList found;
    // Hidden entries and subfolders are included, so a leftover work folder or staged file
    // anywhere under the root is reported by its relative path.
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir(root).relativeFilePath(it.next());
        if (!QStringList{"a.txt", "sub", "sub/b.txt", "c.txt", "d.txt"}.contains(path))
            found << path;
    }
    return found;
}

int childMain(const QString &scenario, const QString &root, int step)
{
    // Set before the transaction is constructed, so no step of it can run before the kill point is
    // in place.
    killAtTransactionStep(step);
    FileTransaction tx(root);
    stageChange(tx);
    tx.apply();
    // The rollback scenario applies first, so its kill points also reach the moves back after the
    // new files are in place.
    if (scenario == "rollback")
        tx.rollBack();
    else
        tx.finish();
    return 0;
}

} // namespace

class TestFileTransaction : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void commitReplacesCreatesAndRemoves();
    void rollBackPutsEverythingBack();
    void droppedTransactionLeavesNothing();
    void killedAtEveryStep_data();
    void killedAtEveryStep();
    void liveTransactionIsLeftAlone();
    void unreadableRecordIsLeftAlone();
    void messagesNameWindowsPaths();
    void targetsOutsideTheFolderAreRefused_data();
    void targetsOutsideTheFolderAreRefused();
    void unwrittenNewFileIsRefused();
    void failedRollbackIsLeftToRecovery_data();
    void failedRollbackIsLeftToRecovery();
};

void TestFileTransaction::commitReplacesCreatesAndRemoves()
{
    QTemporaryDir dir;
    makeOld(dir.path());
    FileTransaction tx(dir.path());
    stageChange(tx);
    // Staging alone already leaves something hasPending detects, while the data files keep their
    // old content until the commit.
    QVERIFY(FileTransaction::hasPending(dir.path()));
    QString detail;
    QCOMPARE(whatIsThere(dir.path(), &detail), Seen::Old); // nothing shows before the commit
    tx.commit();
    QVERIFY2(whatIsThere(dir.path(), &detail) == Seen::New, qPrintable(detail));
    QCOMPARE(litter(dir.path()), QStringList());
    // After a commit neither the work folder nor a pending record remains.
    QVERIFY(!FileTransaction::hasPending(dir.path()));
}

void TestFileTransaction::rollBackPutsEverythingBack()
{
    QTemporaryDir dir;
    makeOld(dir.path());
    FileTransaction tx(dir.path());
    stageChange(tx);
    tx.apply();
    QString detail;
    QVERIFY2(whatIsThere(dir.path(), &detail) == Seen::New, qPrintable(detail));
    // rollBack after apply restores every old file, including the removed c.txt, and takes away
    // d.txt and all staged files.
    tx.rollBack();
    QVERIFY2(whatIsThere(dir.path(), &detail) == Seen::Old, qPrintable(detail));
    QCOMPARE(litter(dir.path()), QStringList());
}

void TestFileTransaction::droppedTransactionLeavesNothing()
{
    QTemporaryDir dir;
    makeOld(dir.path());
    {
        FileTransaction tx(dir.path());
        stageChange(tx);
    }
    QString detail;
    QVERIFY2(whatIsThere(dir.path(), &detail) == Seen::Old, qPrintable(detail));
    QCOMPARE(litter(dir.path()), QStringList());
}

void TestFileTransaction::killedAtEveryStep_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::newRow("commit") << "commit";
    QTest::newRow("apply, then roll back") << "rollback";
}

// The commit record is the point of no return: before it the old files stay, after it the new
// ones come, whatever step the process dies at; a rollback that was recorded is completed.
void TestFileTransaction::killedAtEveryStep()
{
    QFETCH(QString, scenario);
    QList<Seen> outcomes;
    // Each pass kills a fresh child at one step later. The loop ends at the first step number the
    // child runs past, and 100 bounds it.
    for (int step = 0;; ++step) {
        QVERIFY2(step < 100, "the child never ran to its end");
        QTemporaryDir dir;
        makeOld(dir.path());
        QString output;
        const ChildEnd end =
            runThisAsChild({"--child", scenario, dir.path(), QString::number(step)}, &output);
        QVERIFY2(end != ChildEnd::Failed, qPrintable(output));
        QString detail;
        // A child that ran to its end must leave its scenario's final state and no litter. step >
        // 4 proves at least five kill points were tried before that.
        if (end == ChildEnd::Finished) {
            QVERIFY2(whatIsThere(dir.path(), &detail) == (scenario == "commit" ? Seen::New : Seen::Old),
                     qPrintable(detail));
            QCOMPARE(litter(dir.path()), QStringList());
            QVERIFY(step > 4);
            break;
        }
        // A killed child leaves its record behind, and recover has to settle it without errors.
        QVERIFY(FileTransaction::hasPending(dir.path()));
        const FileTransaction::Recovery r = FileTransaction::recover(dir.path());
        QVERIFY2(r.errors.isEmpty(), qPrintable(r.errors.join('\n')));
        const Seen seen = whatIsThere(dir.path(), &detail);
        QVERIFY2(seen != Seen::Mixed, qPrintable(QStringLiteral("step %1: %2").arg(step).arg(detail)));
        // What recovery says it did is what is there: the start-up check tells the user.
        const int madeNew = r.rolledForward + r.finished, keptOld = r.rolledBack + r.discarded;
        QVERIFY2(madeNew + keptOld == 1 && (seen == Seen::New) == (madeNew == 1),
                 qPrintable(QStringLiteral("step %1: %2 forward, %3 finished, %4 back, %5 discarded, files %6")
                                .arg(step)
                                .arg(r.rolledForward)
                                .arg(r.finished)
                                .arg(r.rolledBack)
                                .arg(r.discarded)
                                .arg(detail)));
        QVERIFY2(litter(dir.path()).isEmpty(), qPrintable(litter(dir.path()).join(", ")));
        // A second recovery finds nothing to do.
        const FileTransaction::Recovery again = FileTransaction::recover(dir.path());
        QCOMPARE(again.rolledForward + again.rolledBack + again.discarded + again.finished, 0);
        outcomes << seen;
    }
    // Killed while writing the record: old; from the record on: new; in the rollback scenario,
    // old again once the rollback is recorded.
    QCOMPARE(outcomes.value(0), Seen::Old);
    QCOMPARE(outcomes.value(1), Seen::Old);
    QCOMPARE(outcomes.value(2), Seen::New);
    const qsizetype firstNew = outcomes.indexOf(Seen::New);
    const qsizetype oldAgain = outcomes.indexOf(Seen::Old, firstNew);
    // Once new, a commit run never turns old again. A rollback run has to turn old at some later
    // step and stay old to the end.
    if (scenario == "commit")
        QCOMPARE(oldAgain, qsizetype(-1));
    else
        QVERIFY(oldAgain > firstNew && !outcomes.mid(oldAgain).contains(Seen::New));
}

void TestFileTransaction::liveTransactionIsLeftAlone()
{
    QTemporaryDir dir;
    makeOld(dir.path());
    FileTransaction tx(dir.path());
    stageChange(tx);
    // The transaction is still open in this process, so recover settles nothing and leaves its
    // staged files. The commit afterwards still succeeds.
    const FileTransaction::Recovery r = FileTransaction::recover(dir.path());
    QCOMPARE(r.rolledForward + r.rolledBack + r.discarded + r.finished, 0);
    tx.commit();
    QString detail;
    QVERIFY2(whatIsThere(dir.path(), &detail) == Seen::New, qPrintable(detail));
}

void TestFileTransaction::unreadableRecordIsLeftAlone()
{
    QTemporaryDir dir;
    makeOld(dir.path());
    const QString work = dir.path() + '/' + FileTransaction::workFolderName();
    // The record starts well, but its "E 1 x" entry cannot be read. Recovery reports one error and
    // touches neither the staged file nor the data, which stays old.
    writeAll(work + "/0123456789abcdef.journal", "tessary-file-transaction 1\ncommit\nE 1 x");
    writeAll(work + "/0123456789abcdef.1.new", "new a");
    const FileTransaction::Recovery r = FileTransaction::recover(dir.path());
    QCOMPARE(r.errors.size(), 1);
    QVERIFY(QFile::exists(work + "/0123456789abcdef.1.new"));
    QString detail;
    QVERIFY2(whatIsThere(dir.path(), &detail) == Seen::Old, qPrintable(detail));
}

// The user knows the data folders by their Windows paths, never by the Wine prefix's.
void TestFileTransaction::messagesNameWindowsPaths()
{
    TestWinePrefix wine(QStringLiteral("d"));
    QVERIFY(wine.isValid());
    // toNativePath maps the Windows folder into the prefix set up for drive D, and the messages
    // have to map it back.
    const QString root = toNativePath(QStringLiteral("D:\\Poll"));
    makeOld(root);
    writeAll(root + "/.tessary-work/0123456789abcdef.journal", "tessary-file-transaction 1\ncommit\nE 1 x");
    const FileTransaction::Recovery r = FileTransaction::recover(root);
    QCOMPARE(r.errors.size(), 1);
    // The record is reported by its drive letter and backslashes, not by the native path under the
    // prefix.
    QVERIFY2(r.errors.first().contains(QLatin1String("D:\\Poll\\.tessary-work\\0123456789abcdef.journal")),
             qPrintable(r.errors.first()));

    QString missing, outside;
    try {
        FileTransaction tx(toNativePath(QStringLiteral("D:\\Gone")));
    } catch (const FileTransactionError &e) {
        missing = e.message();
    }
    // The constructor throws for a root that does not exist, naming it by its Windows path.
    QCOMPARE(missing, QStringLiteral("The folder D:\\Gone does not exist."));
    FileTransaction tx(root + "/sub");
    try {
        // a.txt lies in the parent of this transaction's root sub, so it is outside.
        tx.writeFile(root + "/a.txt", "x");
    } catch (const FileTransactionError &e) {
        outside = e.message();
    }
    QCOMPARE(outside, QStringLiteral("D:\\Poll\\a.txt is not a file inside D:\\Poll\\sub."));
}

void TestFileTransaction::targetsOutsideTheFolderAreRefused_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("parent") << "../x.txt";
    QTest::newRow("through a subfolder") << "sub/../../x.txt";
    QTest::newRow("absolute elsewhere") << "/tmp/x.txt";
    QTest::newRow("the folder itself") << ".";
    QTest::newRow("the work folder") << ".tessary-work/x";
}

void TestFileTransaction::targetsOutsideTheFolderAreRefused()
{
    QFETCH(QString, target);
    QTemporaryDir dir;
    FileTransaction tx(dir.path());
    // Refused targets include the root itself and anything in the work folder, not only paths
    // outside the root.
    QVERIFY_THROWS_EXCEPTION(FileTransactionError, tx.writeFile(target, "x"));
    tx.writeFile("ok.txt", "x");
    // A second write to the same target is refused too. Neither refusal spoils the transaction,
    // which then commits ok.txt with its first content.
    QVERIFY_THROWS_EXCEPTION(FileTransactionError, tx.writeFile("ok.txt", "y"));
    tx.commit();
    QCOMPARE(readAll(dir.path() + "/ok.txt"), QByteArray("x"));
}

void TestFileTransaction::unwrittenNewFileIsRefused()
{
    QTemporaryDir dir;
    makeOld(dir.path());
    FileTransaction tx(dir.path());
    tx.writeFile("a.txt", "new a");
    tx.newFilePath("sub/b.txt"); // never written
    // A path reserved with newFilePath but never filled makes apply throw, and a.txt still reads
    // old afterwards.
    QVERIFY_THROWS_EXCEPTION(FileTransactionError, tx.apply());
    QCOMPARE(readAll(dir.path() + "/a.txt"), QByteArray("old a"));
}

void TestFileTransaction::failedRollbackIsLeftToRecovery_data()
{
    // Steps 0-1 write the commit record, 2-7 move the files forward; the rollback then writes its
    // record (8-9) and moves files back.
    QTest::addColumn<QList<int>>("failing");
    // Each row lists two step numbers. The first fails a forward move inside apply, and the second
    // fails a step of the rollback that follows. In the {6, 8} row the rollback fails at once,
    // while writing its record.
    QTest::newRow("second file, then its way back") << QList<int>{4, 10};
    QTest::newRow("first file moved, then the first file back") << QList<int>{3, 10};
    QTest::newRow("removal, then the rollback record") << QList<int>{6, 8};
    QTest::newRow("last file, then a later file back") << QList<int>{7, 11};
}

// A move fails, and so does the rollback that follows: the held old files must survive the
// transaction object, so that recover() can still bring the folder to all old or all new.
void TestFileTransaction::failedRollbackIsLeftToRecovery()
{
    QFETCH(QList<int>, failing);
    QTemporaryDir dir;
    const QString root = dir.path();
    makeOld(root);
    // The hook throws at each listed step. It captures failing by reference, so it has to be
    // cleared before failing goes out of scope.
    FileTransaction::setStepHook([&](int step) {
        if (failing.contains(step))
            throw FileTransactionError(QStringLiteral("injected failure at step %1").arg(step));
    });
    {
        FileTransaction tx(root);
        stageChange(tx);
        QVERIFY_THROWS_EXCEPTION(FileTransactionError, tx.apply());
        // Cleared before the transaction object is destroyed, so its destructor runs with no
        // injected failure.
        FileTransaction::setStepHook({});
    }
    FileTransaction::setStepHook({});
    // The twice-failed transaction leaves its record for recovery instead of dropping the held old
    // files.
    QVERIFY(FileTransaction::hasPending(root));
    const FileTransaction::Recovery recovery = FileTransaction::recover(root);
    QVERIFY2(recovery.errors.isEmpty(), qPrintable(recovery.errors.join(u'\n')));
    QString detail;
    // Either all old or all new is accepted.
    QVERIFY2(whatIsThere(root, &detail) != Seen::Mixed, qPrintable(detail));
    QCOMPARE(litter(root), QStringList());
}

int main(int argc, char **argv)
{
    // "--child" followed by exactly three more arguments makes this run the child for
    // killedAtEveryStep instead of the test suite. childMain's return value ends the process.
    if (argc == 5 && qstrcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        return childMain(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), atoi(argv[4]));
    }
    // Without QTEST_MAIN, the application object for the test run is created here as well.
    QCoreApplication app(argc, argv);
    TestFileTransaction test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_filetransaction.moc"
