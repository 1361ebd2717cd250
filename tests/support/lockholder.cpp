/*
 * Provides a second process holding an flock on a file, and a check of whether this process could
 * take that lock right now. hold starts a Python child that opens the file for appending, which
 * creates it, takes an exclusive flock and reports it. release kills that child so the system
 * drops its lock.
 */
#include "support/lockholder.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const char *const HolderScript = R"(
import fcntl, sys, time
f = open(sys.argv[1], 'ab')
fcntl.flock(f, fcntl.LOCK_EX)
print('held', flush=True)
time.sleep(600)
)";

} // namespace

bool ForeignLockHolder::hold(const QString &nativeFile)
{
    release();
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-c"), QString::fromUtf8(HolderScript), nativeFile});
    if (!m_process.waitForStarted(10000))
        return false;
    // Waits for a whole line, which the script prints only after flock returns, so true means the
    // lock is already held.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(10000))
            return false;
    }
    return m_process.readLine().trimmed() == "held";
}

void ForeignLockHolder::release()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(10000);
}

bool lockIsFree(const QString &nativeFile)
{
    const int fd = ::open(QFile::encodeName(nativeFile).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    // Non-blocking, so a held lock gives false at once. Closing the descriptor lets go of a lock
    // just taken.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}
