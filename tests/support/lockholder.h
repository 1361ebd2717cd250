#pragma once

#include <QProcess>
#include <QString>

// Another process holding the job lock (or any flock), as a second agent would: a small Python
// process that locks the file and sleeps until it is killed, so the system releases the lock.
class ForeignLockHolder {
public:
    ForeignLockHolder() = default;
    ~ForeignLockHolder() { release(); }
    ForeignLockHolder(const ForeignLockHolder &) = delete;
    ForeignLockHolder &operator=(const ForeignLockHolder &) = delete;

    // Locks the native file (made when missing); true once the other process holds it.
    bool hold(const QString &nativeFile);
    // Kills the holder, as a process dies; its lock goes with it.
    void release();

private:
    QProcess m_process;
};

// Whether this process could take the flock on the file right now (and lets it go again).
bool lockIsFree(const QString &nativeFile);
