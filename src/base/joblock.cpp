/*
 * Implements a machine-wide job lock on one fixed lock file, made re-entrant within a process by a
 * table that maps each native lock path to one open descriptor and a holder count. acquire()
 * reuses the table entry when this process already holds the file. Otherwise it opens the file and
 * retries every 100 ms until the lock is held, fails, or the wait limit passes, showing a growing
 * line of dots in an optional label and running pending events between tries. The destructor
 * lowers the count and closes the descriptor when it reaches zero, which releases the lock. A
 * moved-from object keeps no path, so each hold is released by exactly one object.
 */
#include "base/joblock.h"

#include "base/flowcontext.h"
#include "base/userinterface.h"
#include "platform/filelock.h"
#include "platform/paths.h"

#include <QElapsedTimer>
#include <QHash>
#include <QThread>

#include <cstring>
#include <unistd.h>

namespace {

// Fifteen minutes in milliseconds: 900000.
constexpr int DefaultWaitMs = 15 * 60 * 1000;
constexpr int PollMs = 100;
// Negative means no test has set a limit, so waitLimitMs() looks at the environment.
int s_waitMs = -1;

// The locks this process holds, by native lock file: one descriptor each, counted per holder.
struct Holding {
    int fd = -1;
    int depth = 0;
};
// One entry per native lock path; depth counts the live JobLock objects that share the entry's
// descriptor.
QHash<QString, Holding> &holdings()
{
    static QHash<QString, Holding> map;
    return map;
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

// Every public way in leads to the private constructor; tryNow passes a wait of 0 ms and no
// interface.
JobLock::JobLock(FlowContext &ctx, std::optional<UiLabel> label) : JobLock(&ctx.ui, label, waitLimitMs()) {}

JobLock::JobLock(UserInterface &ui, std::optional<UiLabel> label) : JobLock(&ui, label, waitLimitMs()) {}

JobLock::JobLock(UserInterface *ui, std::optional<UiLabel> label, int waitMs)
{
    acquire(ui, label, waitMs);
}

JobLock JobLock::tryNow()
{
    // With a wait of 0 ms, the first "held by another" answer already meets the limit, so the
    // result is Busy without any sleep.
    return JobLock(nullptr, std::nullopt, 0);
}

JobLock::JobLock(JobLock &&other) noexcept
    : m_status(other.m_status), m_lockFile(std::move(other.m_lockFile)), m_reason(std::move(other.m_reason))
{
    // The source ends up Unavailable with an empty path, so its destructor does nothing and the
    // hold is released only once.
    other.m_status = Status::Unavailable;
    other.m_lockFile.clear();
}

JobLock::~JobLock()
{
    // Only a held object with a path owns one of the counts.
    if (m_status != Status::Held || m_lockFile.isEmpty())
        return;
    auto it = holdings().find(m_lockFile);
    if (it == holdings().end())
        return;
    // Inner holders only lower the count; the last one closes the descriptor.
    if (--it->depth > 0)
        return;
    ::close(it->fd); // the system drops the flock with the last descriptor
    holdings().erase(it);
}

void JobLock::acquire(UserInterface *ui, std::optional<UiLabel> label, int waitMs)
{
    const QString native = toNativePath(lockFilePath());
    // An empty native path means the lock file's drive has no native place, so the reason is "no
    // such drive".
    if (native.isEmpty()) {
        m_reason = QStringLiteral("no such drive");
        return;
    }
    auto it = holdings().find(native);
    // Re-entry within the process does not wait and shows no text; every nested holder shares the
    // same descriptor.
    if (it != holdings().end()) {
        ++it->depth;
        m_lockFile = native;
        m_status = Status::Held;
        return;
    }

    FileLockAttempt attempt = openFileLock(native, true);
    // The file itself could not be opened, so nothing is held and the status stays Unavailable
    // with the system's reason.
    if (attempt.fd < 0) {
        m_reason = systemError(attempt.error);
        return;
    }

    QElapsedTimer waited;
    waited.start();
    bool told = false;
    QString before;
    qint64 nextDot = 0;
    for (;;) {
        // The first answer comes from openFileLock; each later one comes from retryFileLock at the
        // end of the loop.
        if (attempt.outcome == FileLockAttempt::Outcome::Held) {
            holdings().insert(native, Holding{attempt.fd, 1});
            m_lockFile = native;
            m_status = Status::Held;
            break;
        }
        if (attempt.outcome == FileLockAttempt::Outcome::Failed) {
            ::close(attempt.fd);
            m_reason = systemError(attempt.error);
            break;
        }
        // Checked before any text is shown, so a wait of 0 ms never touches the label.
        if (waited.elapsed() >= waitMs) {
            ::close(attempt.fd);
            m_status = Status::Busy;
            break;
        }
        if (ui && label) {
            // The label's earlier text is saved once and put back after the loop.
            if (!told) {
                before = ui->labelText(*label);
                ui->setLabelText(*label, QStringLiteral("Waiting for another job of the Tessary Archive "
                                                        "Agent to end"));
                ui->setLabelVisible(*label, true);
                told = true;
            }
            // nextDot starts at 0, so the first dot appears at once and then one more each second:
            // after 3.5 s the text ends in four dots.
            if (waited.elapsed() >= nextDot) {
                ui->setLabelText(*label, ui->labelText(*label) + u'.');
                nextDot += 1000;
            }
        }
        // Pending events also run when no label was given.
        if (ui)
            ui->processEvents();
        QThread::msleep(PollMs);
        attempt.outcome = retryFileLock(attempt.fd, &attempt.error);
    }
    // told is set only when both ui and label were given, so both are present here.
    if (told) {
        ui->setLabelText(*label, before);
        ui->setLabelVisible(*label, false);
    }
}

QString JobLock::failureText() const
{
    // A Busy status gets this text; every other status that failed names the lock file and the
    // reason.
    if (m_status == Status::Busy)
        return QStringLiteral("Another job of the Tessary Archive Agent is still running (a scheduled Auto "
                              "Run or another window), so this one did not start and nothing was changed. "
                              "Please try again when it has ended.");
    return QStringLiteral("The job lock %1 cannot be made (%2), so this job did not start and nothing "
                          "was changed.")
        .arg(lockFilePath(), m_reason);
}

QString JobLock::failureWord() const
{
    // The line must say why on its own: it is all a scheduled run's summary has of it.
    return m_status == Status::Busy ? QStringLiteral("ANOTHER JOB IS RUNNING")
                                    : QStringLiteral("JOB LOCK UNAVAILABLE (%1 cannot be made: %2)")
                                          .arg(lockFilePath(), m_reason);
}

QString JobLock::lockFilePath()
{
    return QStringLiteral("C:\\tmpArchive.lock");
}

int JobLock::waitLimitMs()
{
    // A value set by a test wins over the environment.
    if (s_waitMs >= 0)
        return s_waitMs;
    bool ok = false;
    // A value that is not a number, or is negative, falls back to 15 minutes. "0" makes a job give
    // up as soon as it finds the lock held.
    const int seconds = qEnvironmentVariableIntValue("TESSARY_JOB_LOCK_WAIT", &ok);
    if (ok && seconds >= 0)
        return seconds * 1000;
    return DefaultWaitMs;
}

void JobLock::setWaitLimitMs(int ms)
{
    // A negative value sends waitLimitMs() back to the environment and the default.
    s_waitMs = ms;
}
