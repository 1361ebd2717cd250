/*
 * Takes a lock for each Settings File without waiting. The constructor tries openFileLock and
 * keeps the descriptor only when the lock is held, and the destructor closes that descriptor.
 * heldElsewhere probes the same lock file and closes its descriptor straight away.
 */
#include "autorun/runlock.h"

#include "platform/filelock.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>
#include <unistd.h>

RunLock::RunLock(const QString &settingsFilePath) : m_path(pathFor(settingsFilePath))
{
    const FileLockAttempt attempt = openFileLock(m_path, true);
    if (attempt.outcome == FileLockAttempt::Outcome::Held) {
        m_fd = attempt.fd;
        m_status = Status::Held;
        return;
    }
    // A descriptor that was opened without getting the lock is closed here, so only a held lock
    // keeps one open.
    if (attempt.fd >= 0)
        ::close(attempt.fd);
    if (attempt.outcome == FileLockAttempt::Outcome::Busy)
        m_status = Status::Busy;
    else
        m_reason = QString::fromLocal8Bit(std::strerror(attempt.error));
}

RunLock::~RunLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString RunLock::pathFor(const QString &settingsFilePath)
{
    const QFileInfo info(settingsFilePath);
    // completeBaseName drops only the last suffix, so "site.main.ini" gives
    // "site.main-autorun.lock" in the same folder.
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("-autorun.lock"));
}

bool RunLock::heldElsewhere(const QString &settingsFilePath)
{
    const FileLockAttempt attempt = openFileLock(pathFor(settingsFilePath), false);
    if (attempt.fd >= 0)
        ::close(attempt.fd);
    return attempt.outcome == FileLockAttempt::Outcome::Busy;
}
