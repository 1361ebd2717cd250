#pragma once

#include <QString>

// One unattended run at a time per Settings File: a flock on "<base name>-autorun.lock" beside it.
// The system drops the lock when the process ends, however it ends, so a killed run never blocks
// the next one. Runs on other Settings Files are not held back here (the job lock orders their
// jobs).
class RunLock {
public:
    enum class Status {
        Held,       // this run may go on
        Busy,       // another run on the same Settings File holds it
        Unavailable // the lock file cannot be made or locked
    };

    explicit RunLock(const QString &settingsFilePath); // never waits
    ~RunLock();
    RunLock(const RunLock &) = delete;
    RunLock &operator=(const RunLock &) = delete;

    Status status() const { return m_status; }
    QString path() const { return m_path; }
    QString reason() const { return m_reason; } // why it is unavailable

    static QString pathFor(const QString &settingsFilePath);
    // Whether another process holds the lock of that Settings File right now.
    static bool heldElsewhere(const QString &settingsFilePath);

private:
    QString m_path;
    QString m_reason;
    Status m_status = Status::Unavailable;
    int m_fd = -1;
};
