#include "platform/placementbatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString WorkFolder = QStringLiteral(".tessary-work");

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

QString reason(int code)
{
    return code == ENOSPC ? QStringLiteral("the disk is full") : QString::fromLocal8Bit(std::strerror(code));
}

// fsync of a folder makes the renames in it durable.
int syncFolder(const QString &folder)
{
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

} // namespace

PlacementBatch::~PlacementBatch()
{
    for (const Pending &p : std::as_const(m_pending))
        discard(p.newFile);
    for (const QString &folder : std::as_const(m_workFolders))
        QDir().rmdir(folder); // only when empty: other jobs may have files there
}

QString PlacementBatch::newFilePath(const QString &target, QString *error)
{
    const QString work = QFileInfo(target).absolutePath() + u'/' + WorkFolder;
    if (::mkdir(native(work).constData(), 0755) != 0 && errno != EEXIST) {
        *error = reason(errno);
        return {};
    }
    if (!m_workFolders.contains(work))
        m_workFolders.append(work);
    static const QString run = QString::number(QRandomGenerator::system()->generate64(), 16);
    return work + QStringLiteral("/place-%1-%2.new").arg(run).arg(++m_counter);
}

void PlacementBatch::add(const QString &newFile, const QString &target, const QString &shownName)
{
    if (const auto it = m_byTarget.constFind(target); it != m_byTarget.cend()) {
        Pending &p = m_pending[*it];
        discard(p.newFile);
        p.newFile = newFile;
        return;
    }
    m_byTarget.insert(target, m_pending.size());
    m_pending.append({newFile, target, shownName.isEmpty() ? target : shownName});
    m_bytes += QFileInfo(newFile).size();
}

void PlacementBatch::discard(const QString &newFile)
{
    ::unlink(native(newFile).constData());
}

bool PlacementBatch::holds(const QString &target) const
{
    return m_byTarget.contains(target);
}

int PlacementBatch::place(QStringList *failures)
{
    if (m_pending.isEmpty())
        return 0;
    int notPlaced = 0;
    // One sync of the volume puts every new file on disk before any of them replaces a target.
    int synced = 0;
    const int fd = ::open(native(QFileInfo(m_pending.first().newFile).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0)
        synced = errno;
    if (fd >= 0)
        ::close(fd);
    QStringList folders;
    for (const Pending &p : std::as_const(m_pending)) {
        if (synced != 0) {
            failures->append(p.shownName + QStringLiteral(": ") + reason(synced));
            discard(p.newFile);
            ++notPlaced;
            continue;
        }
        if (::rename(native(p.newFile).constData(), native(p.target).constData()) != 0) {
            failures->append(p.shownName + QStringLiteral(": ") + reason(errno));
            discard(p.newFile);
            ++notPlaced;
            continue;
        }
        const QString folder = QFileInfo(p.target).absolutePath();
        if (!folders.contains(folder))
            folders.append(folder);
    }
    m_pending.clear();
    m_byTarget.clear();
    m_bytes = 0;
    for (const QString &folder : std::as_const(folders)) {
        if (const int code = syncFolder(folder))
            failures->append(folder + QStringLiteral(": ") + reason(code));
    }
    return notPlaced;
}
