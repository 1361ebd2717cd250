/*
 * Tests JobLock, the lock on C:\tmpArchive.lock that keeps a second job from running while one is
 * active. Each test sets up a TestWinePrefix and maps the lock path to a native file.
 * ForeignLockHolder holds that file from outside, and lockIsFree probes it. WaitLimit sets how
 * long JobLock waits for the length of a test, and WatchingUi records label texts and lets a test
 * act inside the wait, because JobLock calls processEvents while it waits.
 */
#include "base/joblock.h"
#include "platform/paths.h"
#include "support/lockholder.h"
#include "support/scripteduserinterface.h"
#include "support/wineprefix.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

#include <functional>

namespace {

// The label that JobLock writes its waiting text to.
constexpr UiLabel Label = UiLabel::ProcessingArchive;

// Records every text a label was given, and runs a step on each processEvents.
class WatchingUi : public ScriptedUserInterface {
public:
    // Every text given to any label, in order; a test clears it to record only what JobLock
    // writes.
    QStringList labelTexts;
    std::function<void()> onProcessEvents;
    void setLabelText(UiLabel label, const QString &text) override
    {
        ScriptedUserInterface::setLabelText(label, text);
        labelTexts.append(text);
    }
    void processEvents() override
    {
        // The base call comes first so the scripted UI still counts the call, which the tests read
        // as processEventsCount.
        ScriptedUserInterface::processEvents();
        if (onProcessEvents)
            onProcessEvents();
    }
};

struct WaitLimit {
    explicit WaitLimit(int ms) { JobLock::setWaitLimitMs(ms); }
    // Sets the limit back to -1 when the scope ends, so the next test does not inherit this one's
    // limit.
    ~WaitLimit() { JobLock::setWaitLimitMs(-1); }
};

} // namespace

class TestJobLock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void freeLockIsHeldUntilTheJobEnds();
    void waitsWithProgressThenGivesUp();
    void goesOnWhenTheHolderDies();
    void nestedJobsShareTheLock();
    void tryNowNeverWaits();
    void noDriveForTheLock();
};

void TestJobLock::freeLockIsHeldUntilTheJobEnds()
{
    TestWinePrefix prefix;
    const QString file = prefix.native(JobLock::lockFilePath());
    QCOMPARE(JobLock::lockFilePath(), QStringLiteral("C:\\tmpArchive.lock"));
    WatchingUi ui;
    {
        JobLock lock(ui, Label);
        QVERIFY(lock.held());
        QVERIFY(QFileInfo(file).isFile());
        QVERIFY(!lockIsFree(file));
        // A free lock is taken at once, without a waiting message.
        QVERIFY(ui.labelTexts.isEmpty()); // nothing to wait for, nothing said
    }
    // Leaving the scope ends the job, and the destructor frees the file.
    QVERIFY(lockIsFree(file));
}

void TestJobLock::waitsWithProgressThenGivesUp()
{
    TestWinePrefix prefix;
    const QString file = prefix.native(JobLock::lockFilePath());
    ForeignLockHolder other;
    QVERIFY(other.hold(file));
    const WaitLimit limit(1300);
    WatchingUi ui;
    // A text is set first so the test can see that JobLock puts it back; the log is then cleared
    // so only JobLock's texts are recorded.
    ui.setLabelText(Label, QStringLiteral("Archiving"));
    ui.labelTexts.clear();

    QElapsedTimer timer;
    timer.start();
    JobLock lock(ui, Label);
    QVERIFY(!lock.held());
    QCOMPARE(lock.status(), JobLock::Status::Busy);
    // JobLock gave up only after the full 1300 ms limit.
    QVERIFY(timer.elapsed() >= 1300);
    QVERIFY(ui.processEventsCount > 0);
    // The wait was shown, with a dot a second, and the label is back as it was.
    QVERIFY2(ui.labelTexts.value(0).startsWith(QStringLiteral("Waiting for another job")),
             qPrintable(ui.labelTexts.join(u'|')));
    QVERIFY(ui.labelTexts.contains(
        QStringLiteral("Waiting for another job of the Tessary Archive Agent to end..")));
    QCOMPARE(ui.labelText(Label), QStringLiteral("Archiving"));
    QCOMPARE(ui.labelVisible.value(widgetName(Label)), false);
    QVERIFY(lock.failureText().contains(QStringLiteral("nothing was changed")));
    QCOMPARE(lock.failureWord(), QStringLiteral("ANOTHER JOB IS RUNNING"));
}

void TestJobLock::goesOnWhenTheHolderDies()
{
    TestWinePrefix prefix;
    const QString file = prefix.native(JobLock::lockFilePath());
    ForeignLockHolder other;
    QVERIFY(other.hold(file));
    const WaitLimit limit(20000);
    WatchingUi ui;
    int calls = 0;
    // The holder lets go on the third processEvents call, in the middle of the wait.
    ui.onProcessEvents = [&] {
        if (++calls == 3)
            other.release(); // killed: the system drops its lock
    };
    QElapsedTimer timer;
    timer.start();
    JobLock lock(ui, Label);
    QVERIFY(lock.held());
    // Far under the 20 s limit, so the lock was taken because the holder let go, not because time
    // ran out.
    QVERIFY(timer.elapsed() < 10000);
    QVERIFY(calls >= 3);
    // The file is now held by this job.
    QVERIFY(!lockIsFree(file));
}

void TestJobLock::nestedJobsShareTheLock()
{
    TestWinePrefix prefix;
    const QString file = prefix.native(JobLock::lockFilePath());
    // A limit of 0 means any wait would fail at once, so the inner lock being held shows a nested
    // job does not wait on its own process's lock.
    const WaitLimit limit(0);
    WatchingUi ui;
    JobLock outer(ui, Label);
    QVERIFY(outer.held());
    {
        JobLock inner(ui, Label);
        QVERIFY(inner.held());
        // Moving passes the hold on, and the moved-from lock no longer counts as held.
        JobLock moved(std::move(inner));
        QVERIFY(moved.held());
        QVERIFY(!inner.held());
    }
    // The inner job's end does not free the outer job's lock.
    QVERIFY(!lockIsFree(file));
    QVERIFY(ui.labelTexts.isEmpty());
}

void TestJobLock::tryNowNeverWaits()
{
    TestWinePrefix prefix;
    const QString file = prefix.native(JobLock::lockFilePath());
    const WaitLimit limit(20000);
    {
        ForeignLockHolder other;
        QVERIFY(other.hold(file));
        QElapsedTimer timer;
        timer.start();
        // Even with a 20 s limit, tryNow only tries once and returns at once.
        const JobLock lock = JobLock::tryNow();
        QVERIFY(!lock.held());
        QVERIFY(timer.elapsed() < 5000);
    }
    // The holder's scope has ended, so the lock is free again.
    const JobLock lock = JobLock::tryNow();
    QVERIFY(lock.held());
}

void TestJobLock::noDriveForTheLock()
{
    // The prefix is made with "d", and the last check shows no drive c exists, so the lock file
    // cannot be made.
    TestWinePrefix prefix(QStringLiteral("d"));
    WatchingUi ui;
    JobLock lock(ui, Label);
    QVERIFY(!lock.held());
    QCOMPARE(lock.status(), JobLock::Status::Unavailable);
    QVERIFY2(lock.failureText().contains(QStringLiteral("C:\\tmpArchive.lock")),
             qPrintable(lock.failureText()));
    // The Auto Run error line says why, not only that.
    QVERIFY2(lock.failureWord().startsWith(QLatin1String("JOB LOCK UNAVAILABLE (C:\\tmpArchive.lock cannot be made: ")),
             qPrintable(lock.failureWord()));
    // The word must go on past the fixed text and end with the closing parenthesis, so the reason
    // is included in it.
    QVERIFY2(lock.failureWord().size() > 60 && lock.failureWord().endsWith(u')'), qPrintable(lock.failureWord()));
    QVERIFY(!QFileInfo::exists(prefix.drive(u'c')));
}

QTEST_GUILESS_MAIN(TestJobLock)
#include "tst_joblock.moc"
