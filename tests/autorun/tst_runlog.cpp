/*
 * Tests the record of unattended runs kept beside a Settings File, and what is built from it: the
 * stale-run warning, the printed status and the run lock. Each test uses one temporary folder
 * shared by the whole test object; init empties its files and pins the user's short date and long
 * time formats, and cleanup clears those formats again. Records are made with the started and
 * finished helpers, and recordRun appends both records of one whole run, so most tests only choose
 * ids, start times, exit statuses and summaries. The clock is a FakeClock set per test, so every
 * age in days is computed from the dates given here.
 */
#include "autorun/runlock.h"
#include "autorun/runlog.h"
#include "base/settingsfile.h"
#include "platform/datetimetext.h"
#include "support/fakeclock.h"
#include "support/enforcedpermissions.h"
#include "support/lockholder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>
#include <QTextStream>

using AutoRun::RunLog;
using AutoRun::RunRecord;

namespace {

// All times fall in December 2026 and default to 23:30, so runs on consecutive days lie exactly 24
// hours apart; for example, at(12, 9) is 12 December at 09:00.
QDateTime at(int day, int hour = 23, int minute = 30)
{
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute));
}

// A Started record carries only the kind, the id and the start, which is what a run leaves behind
// when it is killed before it finishes.
RunRecord started(const QString &id, const QDateTime &start)
{
    RunRecord r;
    r.kind = RunRecord::Kind::Started;
    r.id = id;
    r.start = start;
    return r;
}

// Builds on started() so that the id and start match its Started record. The end is always 90
// seconds after the start, so a run at at(9) ends at 23:31:30 on the 9th, which the staleWarning
// rows depend on.
RunRecord finished(const QString &id, const QDateTime &start, int exitStatus, const QString &summary = {})
{
    RunRecord r = started(id, start);
    r.kind = RunRecord::Kind::Finished;
    r.end = start.addSecs(90);
    r.exitStatus = exitStatus;
    r.summary = summary;
    return r;
}

// Both records of one whole run.
void recordRun(RunLog &log, const QString &id, const QDateTime &start, int exitStatus, const QString &summary = {})
{
    // On a failed append, QVERIFY records the failure but returns only from this helper, so the
    // calling test goes on and usually fails a later count as well.
    QVERIFY(log.append(started(id, start)));
    QVERIFY(log.append(finished(id, start, exitStatus, summary)));
}

// Writes raw bytes after the end of the log without going through RunLog, to plant torn or foreign
// lines the reader must pass over.
bool appendBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::Append) && file.write(bytes) == bytes.size();
}

// Replaces the whole file with the UTF-8 text; it is used for Settings Files with a single
// [AutoRun] section.
bool writeText(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

} // namespace

class TestRunLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup()
    {
        // Clears the format overrides so that later tests, or other test classes in the same
        // process, see the system formats again.
        setShortDateFormatOverride({});
        setLongTimeFormatOverride({});
    }

    void logBesideSettingsFile();
    void runsJoinTheirRecords();
    void tornLastRecordIsSkipped();
    void rotatesAndStaysBounded();
    void staleWarning_data();
    void staleWarning();
    void watchStartsTheCount();
    void statusListsTheLastRuns();
    void statusOfAnUnreadableLog();
    void runLockHeldByAnotherProcess();

private:
    // One folder serves every test of the object, which is why init removes leftover files instead
    // of creating a new folder.
    QTemporaryDir m_dir;
    QString m_settings;
};

void TestRunLog::init()
{
    QVERIFY(m_dir.isValid());
    // The space in the name checks that derived names keep it, as logBesideSettingsFile confirms.
    m_settings = m_dir.filePath(QStringLiteral("Shop Agent.INI"));
    // Removes the log, its .1 rotation and anything else a previous test left, so each test starts
    // with nothing recorded.
    for (const QString &name : QDir(m_dir.path()).entryList(QDir::Files))
        QFile::remove(m_dir.filePath(name));
    // These formats differ from the yyyy-MM-dd HH:mm:ss text the expectations use, so a passing
    // test shows that warnings and status lines do not follow the user's formats.
    setShortDateFormatOverride(QStringLiteral("M/d/yyyy"));
    setLongTimeFormatOverride(QStringLiteral("h:mm:ss AP"));
}

void TestRunLog::logBesideSettingsFile()
{
    // The extension is dropped and a suffix is added in the same folder: agent.INI gives
    // agent-autorun.log for the log and agent-autorun.lock for the lock.
    QCOMPARE(RunLog::pathFor(QStringLiteral("/srv/poll/agent.INI")), QStringLiteral("/srv/poll/agent-autorun.log"));
    QCOMPARE(RunLog::pathFor(m_settings), m_dir.filePath(QStringLiteral("Shop Agent-autorun.log")));
    QCOMPARE(RunLock::pathFor(QStringLiteral("/srv/poll/agent.INI")), QStringLiteral("/srv/poll/agent-autorun.lock"));
}

void TestRunLog::runsJoinTheirRecords()
{
    RunLog log(m_settings);
    QVERIFY(!log.exists());
    // A log that does not exist yet reads as an empty list, not as a failure.
    QCOMPARE(log.read()->size(), 0);
    recordRun(log, QStringLiteral("a"), at(10), 0, QStringLiteral("Auto Run has created these files: \nD:\\x.zip\n"));
    // This Started record never gets a Finished record, so it becomes a run without an end that
    // does not count as a success.
    QVERIFY(log.append(started(QStringLiteral("killed"), at(11))));
    // A summary line with every character JSON must escape.
    const QString summary = QStringLiteral("Auto Run has created these files: \r\nD:\\Poll\\\"q\"\t.zip\r\n\r\n"
                                           "ERROR: Auto FTP Uploading Log Files: 530 Login incorrect.\r\n"
                                           "FILE SKIPPED: big.zip\r\n");
    recordRun(log, QStringLiteral("b"), at(12), 1, summary);

    // Five records join by id into three runs, in the order they began.
    const QList<AutoRun::RunEntry> runs = RunLog::runs(*log.read());
    QCOMPARE(runs.size(), 3);
    QVERIFY(runs.at(0).succeeded());
    QCOMPARE(runs.at(0).start, at(10));
    QCOMPARE(runs.at(0).end.value(), at(10).addSecs(90));
    QCOMPARE(runs.at(0).firstErrorLine(), QString());
    QVERIFY(!runs.at(1).end);
    QVERIFY(!runs.at(1).succeeded());
    QCOMPARE(runs.at(2).exitStatus, 1);
    QCOMPARE(runs.at(2).summary, summary);
    // The summary's first line is not an error line, so firstErrorLine skips it and returns the
    // first line that begins with ERROR:.
    QCOMPARE(runs.at(2).firstErrorLine(), QStringLiteral("ERROR: Auto FTP Uploading Log Files: 530 Login incorrect."));
    // The window's cycle is recorded whole, at its end, and counts as a run.
    QVERIFY(AutoRun::recordRun(m_settings, at(13), at(13).addSecs(60), 0, QStringLiteral("\r\n")));
    const QList<AutoRun::RunEntry> withWindow = RunLog::runs(*log.read());
    QCOMPARE(withWindow.size(), 4);
    QVERIFY(withWindow.last().succeeded());
    QCOMPARE(withWindow.last().end.value(), at(13).addSecs(60));
    // A failure without error lines shows the first line of what it printed.
    AutoRun::RunEntry plain;
    plain.end = at(1);
    plain.exitStatus = 1;
    plain.summary = QStringLiteral("No Tessary Polling data directory was found.\nsecond\n");
    QCOMPARE(plain.firstErrorLine(), QStringLiteral("No Tessary Polling data directory was found."));
}

void TestRunLog::tornLastRecordIsSkipped()
{
    // A run killed while it wrote its record leaves half a line; the runs before it stay, and the
    // next record begins on a line of its own.
    RunLog log(m_settings);
    recordRun(log, QStringLiteral("a"), at(10), 0);
    // Reads the first record line's bytes so that half of it can be appended again without a line
    // feed, as a torn write leaves it.
    QFile file(log.path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    // For a first line of length L, this appends L/2 bytes; the fragment has no line end.
    QVERIFY(appendBytes(log.path(), whole.left(whole.indexOf('\n') / 2)));
    QCOMPARE(RunLog::runs(*log.read()).size(), 1);
    // If this append did not start a new line, b's Started record would run on from the fragment
    // and be lost; the count of two below checks that.
    recordRun(log, QStringLiteral("b"), at(11), 0);
    const QList<AutoRun::RunEntry> runs = RunLog::runs(*log.read());
    QCOMPARE(runs.size(), 2);
    QCOMPARE(runs.at(1).id, QStringLiteral("b"));
    QVERIFY(runs.at(1).succeeded());
    // Foreign text in the file is passed over too.
    QVERIFY(appendBytes(log.path(), "not a record\n{\"kind\":\"finished\"}\n"));
    QCOMPARE(RunLog::runs(*log.read()).size(), 2);
}

void TestRunLog::rotatesAndStaysBounded()
{
    RunLog log(m_settings);
    const QString summary(8000, u'x');
    const int total = 400; // about 3 MB of records
    for (int i = 0; i < total; ++i)
        recordRun(log, QString::number(i), at(1).addSecs(i * 60), i % 2, summary);
    const QFileInfo current(log.path());
    const QFileInfo older(log.path() + QStringLiteral(".1"));
    // Rotation keeps the current file and one older .1 file. The folder holds exactly these two
    // files, so no further rotations are kept, and each file stays within RotateBytes.
    QVERIFY(older.exists());
    QVERIFY2(current.size() <= RunLog::RotateBytes, qPrintable(QString::number(current.size())));
    QVERIFY2(older.size() <= RunLog::RotateBytes, qPrintable(QString::number(older.size())));
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files).size(), 2);
    // The newest runs are all there, in order, the last one whole.
    const QList<AutoRun::RunEntry> runs = RunLog::runs(*log.read());
    QVERIFY(runs.size() > 100);
    // The ids read back are consecutive, so reading across the two files neither drops nor
    // reorders any run it keeps.
    for (int i = 1; i < runs.size(); ++i)
        QCOMPARE(runs.at(i).id.toInt(), runs.at(i - 1).id.toInt() + 1);
    QCOMPARE(runs.last().id, QString::number(total - 1));
    QCOMPARE(runs.last().summary, summary);
    QVERIFY(runs.last().end);
    // A summary too long for a record is cut, not dropped.
    recordRun(log, QStringLiteral("long"), at(20), 1, QString(RunLog::MaxSummaryChars * 2, u'y'));
    const AutoRun::RunEntry last = RunLog::runs(*log.read()).last();
    QCOMPARE(last.id, QStringLiteral("long"));
    QVERIFY(last.summary.size() < RunLog::MaxSummaryChars + 100);
}

void TestRunLog::staleWarning_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("history"); // per run "day:exit", finished 90 s after 23:30
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("warning"); // a part of the warning; empty: none
    const QString active = QStringLiteral("[AutoRun]\nActive=1\n");
    const QString inactive = QStringLiteral("[AutoRun]\nActive=0\n");
    // Rows with no WarnDays key warn after 3 days. Here the last success ended on the 10th at
    // 23:31:30, and the time given is less than a day later.
    QTest::newRow("success yesterday") << active << "9:0 10:0 11:1" << at(12, 9) << "";
    // The last success is day 9, ending at 23:31:30. At 23:31 on the 12th, 2 days 23:59:30 have
    // passed, so there is no warning; at 23:32 on the next row, 3 days and 30 seconds have passed,
    // so it warns.
    QTest::newRow("last success just under 3 days ago") << active << "9:0 10:1 11:1" << at(12, 23, 31) << "";
    QTest::newRow("last success 3 days ago") << active << "9:0 10:1 11:1" << at(12, 23, 32)
                                             << "succeeded for 3 days or more: the last successful run ended "
                                                "2026-12-09 23:31:30.";
    // With no success at all, the count starts at the first recorded start, 23:30 on the 8th, and
    // 23:40 on the 12th is more than 4 days later.
    QTest::newRow("runs only fail, the first 4 days ago") << active << "8:1 9:1 10:1 11:1" << at(12, 23, 40)
                                                          << "succeeded since 2026-12-08 23:30:00 (3 days or more)";
    QTest::newRow("runs only fail, the first yesterday") << active << "11:1" << at(12, 23, 40) << "";
    QTest::newRow("Auto Run off") << inactive << "1:1" << at(12) << "";
    QTest::newRow("warning off") << active + "WarnDays=0\n" << "1:1" << at(12) << "";
    // The last success ended at 23:31:30 on the 1st. At 23:31 on the 7th, under 6 days have
    // passed; at 23:30 on the 9th, just under 8 days have passed, which reaches 7.
    QTest::newRow("warning after 7 days") << active + "WarnDays=7\n" << "1:0 5:1" << at(7, 23, 31) << "";
    QTest::newRow("warning after 7 days, 8 passed") << active + "WarnDays=7\n" << "1:0 5:1" << at(9)
                                                    << "succeeded for 7 days or more";
    // The day 2 failure is recorded after the day 11 success, so the latest success must be found
    // by its time rather than by its place in the file.
    QTest::newRow("a later success rotated in first") << active << "11:0 2:1" << at(12) << "";
}

void TestRunLog::staleWarning()
{
    QFETCH(QString, settings);
    QFETCH(QString, history);
    QFETCH(QDateTime, now);
    QFETCH(QString, warning);
    QVERIFY(writeText(m_settings, settings));
    RunLog log(m_settings);
    for (const QString &run : history.split(u' ', Qt::SkipEmptyParts))
        recordRun(log, run, at(run.section(u':', 0, 0).toInt()), run.section(u':', 1).toInt());
    FakeClock clock;
    clock.time = now;

    const std::optional<QString> text = AutoRun::staleRunWarning(SettingsFile(m_settings), m_settings, clock);
    if (warning.isEmpty()) {
        QVERIFY2(!text, qPrintable(text.value_or(QString())));
    } else {
        QVERIFY(text);
        QVERIFY2(text->startsWith(QLatin1String("WARNING: No unattended Auto Run has ")), qPrintable(*text));
        QVERIFY2(text->contains(warning), qPrintable(*text));
        // The warning names the log in native separators, so the user can find it.
        QVERIFY2(text->contains(QDir::toNativeSeparators(log.path())), qPrintable(*text));
        // Its date reads as --status writes the run it names.
        const QRegularExpressionMatch date =
            QRegularExpression(QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d")).match(*text);
        QVERIFY2(date.hasMatch(), qPrintable(*text));
        QString printed;
        QTextStream out(&printed);
        QCOMPARE(AutoRun::printStatus(SettingsFile(m_settings), m_settings, clock, out), 0);
        // Status columns are separated by two spaces, so the date must appear there as a whole
        // column, not as part of a longer one.
        QVERIFY2(printed.contains(QStringLiteral("  ") + date.captured() + QStringLiteral("  ")), qPrintable(printed));
    }
}

void TestRunLog::watchStartsTheCount()
{
    // Auto Run active and nothing recorded: no warning on the first day; the days count from the
    // first time the agent saw it active, so a run that never starts is noticed.
    QVERIFY(writeText(m_settings, QStringLiteral("[AutoRun]\nActive=1\n")));
    FakeClock clock;
    clock.time = at(1, 9, 0);
    const SettingsFile settings(m_settings);
    // With nothing recorded, this first call creates the log, which marks the day the watch began.
    QVERIFY(!AutoRun::staleRunWarning(settings, m_settings, clock));
    QVERIFY(RunLog(m_settings).exists());
    clock.time = at(3, 9, 0);
    // Two days after 09:00 on the 1st is under 3 days; the call on the 4th at 09:00 reaches 3 days
    // and names the watch's start.
    QVERIFY(!AutoRun::staleRunWarning(settings, m_settings, clock));
    clock.time = at(4, 9, 0);
    const std::optional<QString> text = AutoRun::staleRunWarning(settings, m_settings, clock);
    QVERIFY(text);
    QVERIFY2(text->contains(QLatin1String("since 2026-12-01 09:00:00")), qPrintable(*text));
    // --status has no runs to list.
    QString printed;
    QTextStream out(&printed);
    QCOMPARE(AutoRun::printStatus(settings, m_settings, clock, out), 0);
    QVERIFY2(printed.contains(QLatin1String("\n  none yet\n")), qPrintable(printed));
    // The status output includes the same warning text, word for word.
    QVERIFY2(printed.contains(*text), qPrintable(printed));

    // Auto Run off: nothing is marked.
    QVERIFY(writeText(m_settings, QStringLiteral("[AutoRun]\nActive=0\n")));
    QVERIFY(QFile::remove(RunLog(m_settings).path()));
    // With Auto Run off and the log removed, the call neither warns nor creates a log.
    QVERIFY(!AutoRun::staleRunWarning(settings, m_settings, clock));
    QVERIFY(!RunLog(m_settings).exists());
}

void TestRunLog::statusListsTheLastRuns()
{
    QVERIFY(writeText(m_settings, QStringLiteral("[AutoRun]\nActive=1\n")));
    RunLog log(m_settings);
    // 12 successes, then a failure on the 13th and a killed run on the 14th, make 14 runs; only
    // the newest 10 are asked for.
    for (int day = 1; day <= 12; ++day)
        recordRun(log, QString::number(day), at(day), 0);
    recordRun(log, QStringLiteral("failed"), at(13), 1,
              QStringLiteral("Auto Run has created these files: \nD:\\a.zip\nERROR: Auto Emailing Log Files: "
                             "refused\n"));
    QVERIFY(log.append(started(QStringLiteral("killed"), at(14))));
    FakeClock clock;
    clock.time = at(15, 8);

    QString printed;
    QTextStream out(&printed);
    QCOMPARE(AutoRun::printStatus(SettingsFile(m_settings), m_settings, clock, out, 10), 0);
    QStringList lines = printed.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.takeFirst(), QStringLiteral("Unattended runs recorded in %1:").arg(QDir::toNativeSeparators(log.path())));
    // Newest first, the lines cover days 14 down to 5, so the tenth line is the 5th; an unfinished
    // run shows "-" where its end would be.
    QCOMPARE(lines.size(), 10);
    QVERIFY2(lines.at(0).startsWith(QLatin1String("  2026-12-14 23:30:00  -")), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(0).endsWith(QLatin1String("DID NOT FINISH (stopped or killed)")), qPrintable(lines.at(0)));
    QCOMPARE(lines.at(1), QStringLiteral("  2026-12-13 23:30:00  2026-12-13 23:31:30  FAILED (exit status 1)  "
                                         "ERROR: Auto Emailing Log Files: refused"));
    QCOMPARE(lines.at(2), QStringLiteral("  2026-12-12 23:30:00  2026-12-12 23:31:30  succeeded"));
    QVERIFY(lines.at(9).startsWith(QLatin1String("  2026-12-05 ")));
}

void TestRunLog::statusOfAnUnreadableLog()
{
    RunLog log(m_settings);
    recordRun(log, QStringLiteral("a"), at(1), 0);
    // Only write permission is left, so the owner cannot read the log. On systems that ignore
    // this, the test is skipped below.
    QVERIFY(QFile::setPermissions(log.path(), QFileDevice::WriteOwner));
    EnforcedPermissions enforced;
    if (!enforced.enforced())
        QSKIP("file permissions cannot be enforced here");
    QString printed;
    QTextStream out(&printed);
    FakeClock clock;
    // An unreadable log gives exit status 1 and a message, and read() returns no value rather than
    // an empty list.
    QCOMPARE(AutoRun::printStatus(SettingsFile(m_settings), m_settings, clock, out), 1);
    QVERIFY2(printed.startsWith(QLatin1String("The record of the unattended runs cannot be read: ")), qPrintable(printed));
    QVERIFY(!log.read());
}

void TestRunLog::runLockHeldByAnotherProcess()
{
    {
        ForeignLockHolder other;
        // While another holder has the lock file, heldElsewhere reports it and a new RunLock is
        // Busy.
        QVERIFY(other.hold(RunLock::pathFor(m_settings)));
        QVERIFY(RunLock::heldElsewhere(m_settings));
        const RunLock lock(m_settings);
        QCOMPARE(lock.status(), RunLock::Status::Busy);
        // Another Settings File in the same folder is not held back.
        const RunLock otherFile(m_dir.filePath(QStringLiteral("other.INI")));
        // Locks are per Settings File: other.INI derives a different lock path, so it is Held even
        // while agent.INI's lock is busy.
        QCOMPARE(otherFile.status(), RunLock::Status::Held);
        other.release(); // killed: the system drops its lock
        const RunLock next(m_settings);
        QCOMPARE(next.status(), RunLock::Status::Held);
    }
    // When the block ends, next is destroyed and its lock is given up, so a fresh lock is Held;
    // lockIsFree then reports that this one holds it.
    const RunLock free(m_settings);
    QCOMPARE(free.status(), RunLock::Status::Held);
    QVERIFY(!lockIsFree(RunLock::pathFor(m_settings)));
    const RunLock inMissingFolder(m_dir.filePath(QStringLiteral("gone/agent.INI")));
    // A lock whose folder does not exist cannot be created, so it is Unavailable and gives a
    // reason to show.
    QCOMPARE(inMissingFolder.status(), RunLock::Status::Unavailable);
    QVERIFY(!inMissingFolder.reason().isEmpty());
}

QTEST_GUILESS_MAIN(TestRunLog)
#include "tst_runlog.moc"
