#include "platform/placementbatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <system_error>
#include <utility>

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

// The folder of a native target path (no file-system call for the usual absolute path).
QString folderOf(const QString &target)
{
    const qsizetype cut = target.lastIndexOf(u'/');
    return cut > 0 ? target.left(cut) : QFileInfo(target).absolutePath();
}

} // namespace

PlacementBatch::~PlacementBatch()
{
    for (const Pending &p : std::as_const(m_pending))
        discard(p.newFile);
    for (const QString &folder : std::as_const(m_workFolders))
        QDir().rmdir(folder); // only when empty: other jobs may have files there
}

// The work folder beside target; noted for removal at the end (made by the caller).
QString PlacementBatch::workFolderOf(const QString &target)
{
    QString work = folderOf(target) + u'/' + WorkFolder;
    if (m_workFolders.isEmpty() || m_workFolders.constLast() != work) {
        if (!m_workFolders.contains(work))
            m_workFolders.append(work);
        else
            work = m_workFolders.at(m_workFolders.indexOf(work)); // shares the text: no copy per file
    }
    return work;
}

QString PlacementBatch::nextName(const QString &work)
{
    // Numbered for the whole process: the batch before may still wait in the same folder.
    static const QString run = QString::number(QRandomGenerator::system()->generate64(), 16);
    static std::atomic<quint64> counter{0};
    return work + QStringLiteral("/place-") + run + u'-' + QString::number(++counter) + QStringLiteral(".new");
}

int PlacementBatch::createNewFile(const QString &target, QString *newFile, QString *error)
{
    const QString work = workFolderOf(target);
    // The work folder is made only when the file cannot be: one call per file, not two.
    bool madeFolder = false;
    for (int tries = 0; tries < 100; ++tries) {
        const QString path = nextName(work);
        const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            *newFile = path;
            return fd;
        }
        if (errno == EEXIST)
            continue; // left by another batch of this run: never written into
        if (errno != ENOENT || madeFolder)
            break;
        if (::mkdir(native(work).constData(), 0755) != 0 && errno != EEXIST)
            break;
        madeFolder = true;
    }
    *error = reason(errno);
    return -1;
}

void PlacementBatch::add(const QString &newFile, const QString &target, const QString &shownName, qint64 bytes)
{
    if (const auto it = m_byTarget.constFind(target); it != m_byTarget.cend()) {
        Pending &p = m_pending[*it];
        discard(p.newFile);
        p.newFile = newFile;
        return;
    }
    m_byTarget.insert(target, m_pending.size());
    m_pending.append({newFile, target, shownName.isEmpty() ? target : shownName});
    m_bytes += bytes >= 0 ? bytes : QFileInfo(newFile).size();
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
        const QString folder = folderOf(p.target);
        if ((folders.isEmpty() || folders.constLast() != folder) && !folders.contains(folder))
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

BackgroundPlacement::~BackgroundPlacement()
{
    wait();
}

void BackgroundPlacement::wait()
{
    if (m_worker.joinable())
        m_worker.join();
    m_batch.reset(); // its destructor removes the work folders it left empty
}

void BackgroundPlacement::start(std::unique_ptr<PlacementBatch> batch)
{
    wait();
    m_batch = std::move(batch);
    m_busy.store(true, std::memory_order_release);
    try {
        m_worker = std::thread([this] {
            m_notPlaced += m_batch->place(&m_failures);
            m_busy.store(false, std::memory_order_release);
        });
    } catch (const std::system_error &) {
        m_notPlaced += m_batch->place(&m_failures); // no thread to be had: place it here
        m_busy.store(false, std::memory_order_release);
    }
}

int BackgroundPlacement::finish(QStringList *failures)
{
    wait();
    failures->append(m_failures);
    m_failures.clear();
    return std::exchange(m_notPlaced, 0);
}
