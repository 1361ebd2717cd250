#include "autorun/runlock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

RunLock::RunLock(const QString &settingsFilePath) : m_path(pathFor(settingsFilePath))
{
    // Read-only is enough for flock, so a lock file another user made still serves.
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        m_reason = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_status = Status::Held;
        return;
    }
    const int code = errno;
    ::close(m_fd);
    m_fd = -1;
    if (code == EWOULDBLOCK)
        m_status = Status::Busy;
    else
        m_reason = QString::fromLocal8Bit(std::strerror(code));
}

RunLock::~RunLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString RunLock::pathFor(const QString &settingsFilePath)
{
    const QFileInfo info(settingsFilePath);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("-autorun.lock"));
}

bool RunLock::heldElsewhere(const QString &settingsFilePath)
{
    const QString path = pathFor(settingsFilePath);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return busy;
}
