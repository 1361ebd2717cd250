/*
 * Takes an exclusive flock without blocking. openFileLock opens (or creates) the file read-only
 * and hands the descriptor to retryFileLock. That function can be called again later on the same
 * descriptor.
 */
#include "platform/filelock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

FileLockAttempt::Outcome retryFileLock(int fd, int *error)
{
    for (;;) {
        // Interrupted calls are retried. EWOULDBLOCK means another open file description holds the
        // lock. Any other errno is stored through error.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return FileLockAttempt::Outcome::Held;
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            return FileLockAttempt::Outcome::Busy;
        *error = errno;
        return FileLockAttempt::Outcome::Failed;
    }
}

FileLockAttempt openFileLock(const QString &nativePath, bool create)
{
    FileLockAttempt attempt;
    const int flags = O_RDONLY | O_CLOEXEC | (create ? O_CREAT : 0);
    // Mode 0666 is still reduced by the process umask when the file is created.
    attempt.fd = ::open(QFile::encodeName(nativePath).constData(), flags, 0666);
    if (attempt.fd < 0) {
        attempt.error = errno;
        return attempt;
    }
    attempt.outcome = retryFileLock(attempt.fd, &attempt.error);
    return attempt;
}
