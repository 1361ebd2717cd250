#pragma once

#include "base/uitargets.h"

#include <QString>

#include <optional>

class UserInterface;
struct FlowContext;

// One job at a time on this machine. Every job that stages, extracts or changes a Data Directory
// holds this lock for its whole run: the window and a scheduled `--auto-run` share the Staging
// Folder and the data, so two jobs at once would mix each other's copies.
//
// The lock is a file beside the Staging Folder ("C:\tmpArchive.lock") locked with flock, so the
// system releases it when the process ends, however it ends. A job that finds it held waits
// (bounded, with a progress text in the given label), then gives up without touching anything.
// Within one process the lock is re-entrant: a job started from inside another (an archive run by
// the e-mail flow) goes on under the outer one's lock.
//
//     JobLock lock(ctx, UiLabel::ProcessingArchive);
//     if (!lock.held()) { report lock.failureText() or "<line>: " + lock.failureWord(); return; }
class JobLock {
public:
    enum class Status {
        Held,       // the job may run
        Busy,       // another process held the lock for the whole wait
        Unavailable // the lock file cannot be made or locked (no C: drive, ...)
    };

    // Takes the lock, waiting up to waitLimitMs() while another process holds it; meanwhile the
    // label (when given) shows the wait and pending events run.
    explicit JobLock(FlowContext &ctx, std::optional<UiLabel> label = std::nullopt);
    JobLock(UserInterface &ui, std::optional<UiLabel> label);
    // Takes it only when it is free right now; nobody is told anything.
    static JobLock tryNow();

    ~JobLock();
    JobLock(JobLock &&other) noexcept;
    JobLock(const JobLock &) = delete;
    JobLock &operator=(const JobLock &) = delete;
    JobLock &operator=(JobLock &&) = delete;

    bool held() const { return m_status == Status::Held; }
    Status status() const { return m_status; }
    // The message for a job that did not get the lock; says that nothing was done.
    QString failureText() const;
    // The tail of an Auto Run error line: "ANOTHER JOB IS RUNNING" or "JOB LOCK UNAVAILABLE" with
    // the lock file and the reason in brackets.
    QString failureWord() const;

    // "C:\tmpArchive.lock"
    static QString lockFilePath();
    // How long a job waits for the lock: $TESSARY_JOB_LOCK_WAIT seconds when set, else 15 minutes,
    // unless a test set it.
    static int waitLimitMs();
    static void setWaitLimitMs(int ms); // negative: back to the default

private:
    JobLock(UserInterface *ui, std::optional<UiLabel> label, int waitMs);
    void acquire(UserInterface *ui, std::optional<UiLabel> label, int waitMs);

    Status m_status = Status::Unavailable;
    QString m_lockFile; // native path of the file this object holds a reference on
    QString m_reason;   // why the lock is unavailable
};
