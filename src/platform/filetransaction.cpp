/*
 * Replaces and removes files under a root folder so that a crash can always be finished or undone.
 * Each transaction has a random id and a lock file in the work folder. New contents are staged
 * there as "<id>.<n>.new", and old files are kept there as "<id>.<n>.old". apply() flushes the
 * staged files and writes a commit journal before forward() swaps them in. finish() or cleanUp()
 * then deletes the journal first and the leftovers after. rollBack() writes a rollback journal and
 * runs backward(). recover() replays any journal whose owner's lock is free.
 */
#include "platform/filetransaction.h"

#include "platform/fileio.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The first line of every journal. parse refuses a file that does not start with it.
const char kJournalMagic[] = "tessary-file-transaction 1";

// A single process-wide hook, shared by every transaction and by recover(). Each point() passes it
// the step number, so a test can stop the work at any step.
FileTransaction::StepHook &stepHook()
{
    static FileTransaction::StepHook hook;
    return hook;
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// The common errno values get short phrases and everything else gets strerror's text.
QString reasonOf(int error)
{
    if (error == ENOSPC || error == EDQUOT)
        return QStringLiteral("the disk is full");
    if (error == EROFS)
        return QStringLiteral("the disk is write-protected");
    if (error == EACCES || error == EPERM)
        return QStringLiteral("access is denied");
    return QString::fromLocal8Bit(std::strerror(error));
}

// For example, "write", a path and ENOSPC give "Could not write <path as toWindowsPath gives it>:
// the disk is full."
[[noreturn]] void fail(const QString &what, const QString &path, int error)
{
    throw FileTransactionError(
        QStringLiteral("Could not %1 %2: %3.").arg(what, toWindowsPath(path), reasonOf(error)));
}

// lstat, so a link is handled as itself and a dangling link still exists.
bool exists(const QString &path)
{
    struct stat st;
    return ::lstat(native(path).constData(), &st) == 0;
}

// Makes renames and creations in the folder durable. A folder that cannot be opened is skipped.
void syncFolder(const QString &folder)
{
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// errno is saved before close, which may change it. sync adds an fsync before close, as the
// journal needs.
void writeWhole(const QString &path, const QByteArray &data, bool sync)
{
    const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        fail(QStringLiteral("write"), path, errno);
    if (!writeAll(fd, data.constData(), data.size())) {
        const int error = errno;
        ::close(fd);
        fail(QStringLiteral("write"), path, error);
    }
    if (sync && ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        fail(QStringLiteral("write"), path, error);
    }
    if (::close(fd) != 0)
        fail(QStringLiteral("write"), path, errno);
}

// On one file system, rename replaces an existing destination in a single step.
void renameFile(const QString &from, const QString &to)
{
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        fail(QStringLiteral("move %1 to").arg(toWindowsPath(from)), to, errno);
}

void removeIfThere(const QString &path)
{
    ::unlink(native(path).constData());
}

// existed is filled in by apply(). held is the work-folder name the old file moves to, and removal
// entries have one too.
struct Entry {
    QString target; // relative to the root, '/' separated
    QString staged; // file name in the work folder; empty for a removal
    QString held;   // file name in the work folder
    bool existed = false;
};

// A lock file held for the life of a transaction; the OS drops it when the process dies.
class OwnerLock {
public:
    ~OwnerLock() { release(); }
    // Creates and locks path (the owner); false when it cannot be made.
    bool create(const QString &path)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            // O_EXCL makes this process the creator. The blocking flock can only wait on a
            // recovery that took the file over. sameFile then catches a lock file that such a
            // recovery removed after our open. When open fails, errno is left for the constructor
            // to examine.
            m_fd = ::open(native(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (m_fd < 0)
                return false;
            if (::flock(m_fd, LOCK_EX) == 0 && sameFile(path))
                return true;
            // A recovery took the file for a dead one before we locked it: make it again.
            ::close(m_fd);
            m_fd = -1;
        }
        return false;
    }
    // Locks an existing lock file whose owner is gone; false while its owner lives.
    bool takeOver(const QString &path)
    {
        // Does not block: a live owner still holds its flock, so this fails with EWOULDBLOCK. A
        // lock file that was replaced or removed after the open is refused by sameFile.
        m_fd = ::open(native(path).constData(), O_RDWR | O_CLOEXEC);
        if (m_fd < 0)
            return false;
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0 || !sameFile(path)) {
            release();
            return false;
        }
        return true;
    }
    void release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    // Same inode on the same device: the path still names the locked file.
    bool sameFile(const QString &path) const
    {
        struct stat byPath, byFd;
        return ::stat(native(path).constData(), &byPath) == 0 && ::fstat(m_fd, &byFd) == 0 &&
               byPath.st_ino == byFd.st_ino && byPath.st_dev == byFd.st_dev;
    }
    int m_fd = -1;
};

// The steps shared by a live transaction and the recovery of a dead one.
struct Journal {
    QString root;
    QString work;
    QString id;
    QList<Entry> entries;
    // Counts the points passed, starting from 0 for each Journal.
    int step = 0;

    QString targetPath(const Entry &e) const { return root + u'/' + e.target; }
    QString workPath(const QString &name) const { return work + u'/' + name; }
    QString journalPath() const { return workPath(id + QStringLiteral(".journal")); }
    QString lockPath() const { return workPath(id + QStringLiteral(".lock")); }

    // Each call marks a place where a crash is possible. The hook sees the step before it is
    // counted.
    void point()
    {
        if (stepHook())
            stepHook()(step);
        ++step;
    }

    QByteArray text(bool rollBack) const
    {
        // An entry that existed, with staged "i.1.new", held "i.1.old" and target "sub/a b.db",
        // gives the line "E 1 i.1.new i.1.old sub%2Fa%20b.db". Percent encoding keeps spaces out
        // of the target, so every line splits into exactly five parts. The text ends with "end 1"
        // and a newline.
        QByteArray out = QByteArray(kJournalMagic) + '\n' + (rollBack ? "rollback\n" : "commit\n");
        for (const Entry &e : entries) {
            out += "E " + QByteArray(e.existed ? "1" : "0") + ' ' +
                   (e.staged.isEmpty() ? QByteArray("-") : e.staged.toUtf8()) + ' ' + e.held.toUtf8() + ' ' +
                   QUrl::toPercentEncoding(e.target) + '\n';
        }
        out += "end " + QByteArray::number(entries.size()) + '\n';
        return out;
    }

    // Parses a journal; false when it is not a whole one.
    bool parse(const QByteArray &bytes, bool *rollBack)
    {
        // Because the text ends in a newline, the last element is empty. A journal with no entries
        // still has four elements: magic, mode, "end 0" and "". A truncated file fails either the
        // empty-last check or the count in the end line.
        const QList<QByteArray> lines = bytes.split('\n');
        if (lines.size() < 4 || lines[0] != kJournalMagic || !lines.last().isEmpty())
            return false;
        if (lines[1] != "commit" && lines[1] != "rollback")
            return false;
        *rollBack = lines[1] == "rollback";
        entries.clear();
        for (qsizetype i = 2; i < lines.size() - 2; ++i) {
            const QList<QByteArray> parts = lines[i].split(' ');
            if (parts.size() != 5 || parts[0] != "E")
                return false;
            Entry e;
            e.existed = parts[1] == "1";
            e.staged = parts[2] == "-" ? QString() : QString::fromUtf8(parts[2]);
            e.held = QString::fromUtf8(parts[3]);
            e.target = QUrl::fromPercentEncoding(parts[4]);
            // Entries that would reach outside the root or the work folder are refused.
            if (e.target.isEmpty() || e.target.startsWith(QLatin1String("../")) || e.held.contains(u'/') ||
                e.staged.contains(u'/'))
                return false;
            entries.append(e);
        }
        return lines[lines.size() - 2] == "end " + QByteArray::number(entries.size());
    }

    // The temporary copy is fsynced before the rename, and the folder is synced after it. Any
    // journal on disk is therefore either the previous whole one or the new whole one.
    void writeJournal(bool rollBack)
    {
        const QString tmp = journalPath() + QStringLiteral(".tmp");
        point();
        writeWhole(tmp, text(rollBack), true);
        point();
        renameFile(tmp, journalPath());
        syncFolder(work);
    }

    // Syncs the work folder and every distinct folder that holds a target, so all renames survive
    // a crash.
    void syncTargets() const
    {
        QStringList folders{work};
        for (const Entry &e : entries) {
            const QString folder = QFileInfo(targetPath(e)).absolutePath();
            if (!folders.contains(folder))
                folders << folder;
        }
        for (const QString &folder : folders)
            syncFolder(folder);
    }

    // Can be run again after a crash part-way through. An entry whose staged file is gone was
    // already swapped in.
    void forward()
    {
        for (const Entry &e : entries) {
            const QString target = targetPath(e);
            const QString held = workPath(e.held);
            if (!e.staged.isEmpty()) {
                const QString staged = workPath(e.staged);
                if (!exists(staged))
                    continue; // already in place
                // The old file gets a second name first, so the target never goes missing while
                // the staged file replaces it. If linking fails, the old file is renamed away
                // instead. The !exists(held) test stops a replay from overwriting an old file that
                // was already kept.
                if (e.existed && !exists(held) && exists(target)) {
                    point();
                    // A second name keeps the old file while the new one replaces it in one step.
                    if (::link(native(target).constData(), native(held).constData()) != 0)
                        renameFile(target, held);
                }
                point();
                renameFile(staged, target);
            } else if (exists(target)) {
                // A removal whose target existed is moved to its held name, so that backward() can
                // bring it back. It is unlinked outright when nothing was there before, or when
                // the old file is already held.
                point();
                if (e.existed && !exists(held))
                    renameFile(target, held);
                else if (::unlink(native(target).constData()) != 0)
                    fail(QStringLiteral("remove"), target, errno);
            }
        }
        syncTargets();
    }

    void backward()
    {
        // Runs in reverse order. When a held old file exists, it is renamed back over the target,
        // which also discards the new content.
        for (qsizetype i = entries.size() - 1; i >= 0; --i) {
            const Entry &e = entries[i];
            const QString target = targetPath(e);
            const QString held = workPath(e.held);
            if (e.existed) {
                if (exists(held)) {
                    point();
                    renameFile(held, target);
                }
            } else if (!e.staged.isEmpty() && !exists(workPath(e.staged)) && exists(target)) {
                // A new target is unlinked only if its staged file is gone, which means it was
                // swapped in. If the staged file is still there, the target was never touched.
                point();
                if (::unlink(native(target).constData()) != 0)
                    fail(QStringLiteral("remove"), target, errno);
            }
        }
        syncTargets();
    }

    // The journal goes first: once it is gone, what is left of the transaction is litter.
    void cleanUp()
    {
        point();
        removeIfThere(journalPath());
        // Every "<id>.*" file except the lock goes: staged, held and a leftover "journal.tmp". The
        // lock is removed last, so recover() skips this id until everything else is gone.
        const QStringList leftovers =
            QDir(work).entryList({id + QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &name : leftovers) {
            if (name == id + QStringLiteral(".lock"))
                continue;
            point();
            removeIfThere(workPath(name));
        }
        removeIfThere(lockPath());
    }
};

// Absolute and cleaned, so that relativeFilePath and the work paths line up.
QString cleanRoot(const QString &folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

} // namespace

// The states move Open → Applied → Finished through finish(), or Applied → Ended through
// rollBack(). abort() takes Open → Ended, and a failed rollBack() gives Broken. counter numbers
// the entries, so staged and held names never repeat within one transaction.
struct FileTransaction::Data {
    // Broken: a failure left the files between old and new; only recover() may touch them now.
    enum class State { Open, Applied, Finished, Ended, Broken };
    Journal journal;
    OwnerLock lock;
    State state = State::Open;
    int counter = 0;

    Entry &add(const QString &target, bool withFile)
    {
        if (state != State::Open)
            throw FileTransactionError(
                QStringLiteral("Files cannot be added to a transaction that was applied."));
        // With root "/r", "sub/../a.db" and "/r/a.db" both become "a.db". The root itself, paths
        // outside it, names with a newline (the journal is line-based) and anything in the work
        // folder are refused.
        const QString absolute =
            QDir::cleanPath(QDir::isAbsolutePath(target) ? target : journal.root + u'/' + target);
        const QString relative = QDir(journal.root).relativeFilePath(absolute);
        if (relative.isEmpty() || relative == QLatin1String(".") || relative == QLatin1String("..") ||
            relative.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(relative) ||
            relative.contains(u'\n') || relative.split(u'/').first() == workFolderName())
            throw FileTransactionError(
                QStringLiteral("%1 is not a file inside %2.")
                    .arg(toWindowsPath(absolute), toWindowsPath(journal.root)));
        for (const Entry &e : journal.entries)
            if (e.target == relative)
                throw FileTransactionError(QStringLiteral("%1 is changed twice in one transaction.")
                                               .arg(toWindowsPath(absolute)));
        Entry e;
        e.target = relative;
        // For the third entry, the names are "<id>.3.new" and "<id>.3.old". The returned reference
        // stays valid only until the next append.
        const QString n = QString::number(++counter);
        if (withFile)
            e.staged = journal.id + u'.' + n + QStringLiteral(".new");
        e.held = journal.id + u'.' + n + QStringLiteral(".old");
        journal.entries.append(e);
        return journal.entries.last();
    }
};

QString FileTransaction::workFolderName()
{
    return QStringLiteral(".tessary-work");
}

FileTransaction::FileTransaction(const QString &rootFolder) : d(std::make_unique<Data>())
{
    d->journal.root = cleanRoot(rootFolder);
    d->journal.work = d->journal.root + u'/' + workFolderName();
    if (!QFileInfo(d->journal.root).isDir())
        throw FileTransactionError(
            QStringLiteral("The folder %1 does not exist.").arg(toWindowsPath(d->journal.root)));
    // 64 random bits as 16 hex digits. For example, 0xabc becomes "0000000000000abc".
    d->journal.id = QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0');
    // Another process may remove the empty work folder between our mkdir and our lock file.
    for (int attempt = 0;; ++attempt) {
        // EEXIST is fine, since other transactions share the folder. When creating the lock fails
        // with ENOENT, another process's rmdir removed the empty folder, so it is made again.
        // There are at most seven tries.
        if (::mkdir(native(d->journal.work).constData(), 0755) != 0 && errno != EEXIST)
            fail(QStringLiteral("create the folder"), d->journal.work, errno);
        if (d->lock.create(d->journal.lockPath()))
            break;
        if (errno != ENOENT || attempt > 5)
            fail(QStringLiteral("create"), d->journal.lockPath(), errno);
    }
}

FileTransaction::~FileTransaction()
{
    try {
        // An unapplied transaction is discarded and an applied one is kept. Errors become a
        // warning, because a destructor must not throw. Finished, Ended and Broken need nothing.
        if (d->state == Data::State::Open)
            abort();
        else if (d->state == Data::State::Applied)
            finish();
    } catch (const FileTransactionError &e) {
        qWarning("%s", qPrintable(e.message()));
    }
}

QString FileTransaction::rootFolder() const
{
    return d->journal.root;
}

QString FileTransaction::newFilePath(const QString &target)
{
    // The caller writes the new content at this path before apply(). apply() checks that the file
    // is there.
    return d->journal.workPath(d->add(target, true).staged);
}

void FileTransaction::writeFile(const QString &target, const QByteArray &data)
{
    // No fsync here: apply() flushes the whole file system with syncfs before the journal.
    writeWhole(newFilePath(target), data, false);
}

void FileTransaction::adoptFile(const QString &target, const QString &sourceFile)
{
    const QString staged = newFilePath(target);
    // Moving keeps large files from being copied. Only across file systems (EXDEV) is the content
    // read and written again, and in that case the source stays where it was.
    if (::rename(native(sourceFile).constData(), native(staged).constData()) == 0)
        return;
    if (errno != EXDEV)
        fail(QStringLiteral("move %1 to").arg(toWindowsPath(sourceFile)), staged, errno);
    QFile source(sourceFile);
    if (!source.open(QIODevice::ReadOnly))
        throw FileTransactionError(QStringLiteral("Could not read %1: %2.")
                                       .arg(toWindowsPath(sourceFile), source.errorString()));
    writeWhole(staged, source.readAll(), false);
}

void FileTransaction::removeFile(const QString &target)
{
    // Only an entry with no staged name. The target need not exist.
    d->add(target, false);
}

QStringList FileTransaction::targets() const
{
    QStringList out;
    // Absolute paths, in the order they were added.
    for (const Entry &e : d->journal.entries)
        out << d->journal.targetPath(e);
    return out;
}

void FileTransaction::commit()
{
    apply();
    finish();
}

void FileTransaction::apply()
{
    if (d->state != Data::State::Open)
        throw FileTransactionError(QStringLiteral("The transaction was applied already."));
    Journal &j = d->journal;
    // Each staged file must exist. Whether each target exists is recorded now, because that
    // decides whether it is held or simply deleted.
    for (Entry &e : j.entries) {
        if (!e.staged.isEmpty() && !exists(j.workPath(e.staged)))
            throw FileTransactionError(QStringLiteral("The new content of %1 was never written.")
                                           .arg(toWindowsPath(j.targetPath(e))));
        e.existed = exists(j.targetPath(e));
    }
    // Every new file must be on disk before the record that makes it count.
    const int fd = ::open(native(j.work).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // errno is read before close can change it. If the work folder cannot be opened, the flush
        // is skipped.
        const int synced = ::syncfs(fd);
        const int error = errno;
        ::close(fd);
        if (synced != 0)
            fail(QStringLiteral("write"), j.work, error);
    }
    j.writeJournal(false);
    // Applied is set before the swap so that rollBack() is allowed if forward() throws. The
    // original error is always thrown again afterwards.
    d->state = Data::State::Applied;
    try {
        j.forward();
    } catch (const FileTransactionError &) {
        // The record is written, so the change is made; the next recover() finishes it. Try once
        // more to leave the files as they were instead, which is what the caller expects now.
        try {
            rollBack();
        } catch (const FileTransactionError &) {
            // rollBack() marked it broken: the journal, not this object, decides its end.
        }
        throw;
    }
}

void FileTransaction::finish()
{
    if (d->state != Data::State::Applied)
        throw FileTransactionError(QStringLiteral("The transaction was not applied."));
    // cleanUp removes the journal before the held old files. After a crash here, recover() sees
    // the remaining ".old" files and counts the change as made. rmdir removes the work folder only
    // when it is empty.
    d->journal.cleanUp();
    d->state = Data::State::Finished;
    d->lock.release();
    QDir().rmdir(d->journal.work);
}

void FileTransaction::rollBack()
{
    if (d->state != Data::State::Applied)
        throw FileTransactionError(QStringLiteral("Only an applied transaction can be rolled back."));
    Journal &j = d->journal;
    try {
        // The rollback journal is written first. A crash part-way is then finished backward by
        // recover() instead of forward.
        j.writeJournal(true);
        j.backward();
        j.cleanUp();
    } catch (const FileTransactionError &) {
        // Finishing now would delete held old files that are not back in place.
        d->state = Data::State::Broken;
        // Releasing the lock lets recover(), even in this process, take the id over and follow the
        // journal.
        d->lock.release();
        throw;
    }
    d->state = Data::State::Ended;
    d->lock.release();
    QDir().rmdir(j.work);
}

void FileTransaction::abort()
{
    if (d->state != Data::State::Open)
        throw FileTransactionError(QStringLiteral("An applied transaction cannot be discarded."));
    // Nothing was swapped yet, so removing the staged files and the lock is all it takes.
    d->journal.cleanUp();
    d->state = Data::State::Ended;
    d->lock.release();
    QDir().rmdir(d->journal.work);
}

bool FileTransaction::isApplied() const
{
    // Finished counts as applied: the change stays made.
    return d->state == Data::State::Applied || d->state == Data::State::Finished;
}

bool FileTransaction::isFinished() const
{
    return d->state == Data::State::Finished;
}

FileTransaction::Recovery FileTransaction::recover(const QString &rootFolder)
{
    Recovery result;
    const QString root = cleanRoot(rootFolder);
    const QString work = root + u'/' + workFolderName();
    if (!QFileInfo(work).isDir())
        return result;
    QStringList ids;
    // Ids come from each file name's first dot section: "<id>.2.new" gives "<id>".
    for (const QString &name : QDir(work).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString id = name.section(u'.', 0, 0);
        if (!id.isEmpty() && !ids.contains(id))
            ids << id;
    }
    for (const QString &id : ids) {
        Journal j;
        j.root = root;
        j.work = work;
        j.id = id;
        OwnerLock lock;
        // If there is no lock file, the id is recovered at once. If the lock exists but is held,
        // its owner is alive and the id is skipped. The lock is held until the end of this
        // iteration.
        if (exists(j.lockPath()) && !lock.takeOver(j.lockPath()))
            continue; // its owner is still at work
        try {
            QFile file(j.journalPath());
            bool rollBack = false;
            if (!file.exists()) {
                // Without its record, what is left tells how far it got: held old files exist
                // only between the swap and the end of finish(), so the change was made; new
                // files alone were never swapped in, or were already undone.
                const QStringList left = QDir(work).entryList({id + QStringLiteral(".*")},
                                                              QDir::Files | QDir::Hidden | QDir::System);
                const bool made = std::any_of(left.cbegin(), left.cend(), [](const QString &name) {
                    return name.endsWith(QLatin1String(".old"));
                });
                const bool unmade = std::any_of(left.cbegin(), left.cend(), [&](const QString &name) {
                    return !name.endsWith(QLatin1String(".old")) && name != id + QStringLiteral(".lock");
                });
                j.entries.clear();
                // An id with only its lock left is counted neither finished nor discarded, but it
                // is still cleaned up.
                j.cleanUp();
                if (made)
                    ++result.finished;
                else if (unmade)
                    ++result.discarded;
            } else if (!file.open(QIODevice::ReadOnly) || !j.parse(file.readAll(), &rollBack)) {
                // An unreadable journal is reported and its files are kept, since guessing a
                // direction could lose data.
                result.errors << QStringLiteral(
                                     "The record of an interrupted change in %1 cannot be read; it is "
                                     "left as it is.")
                                     .arg(toWindowsPath(j.journalPath()));
                continue;
            } else if (rollBack) {
                j.backward();
                j.cleanUp();
                ++result.rolledBack;
            } else {
                j.forward();
                j.cleanUp();
                ++result.rolledForward;
            }
        } catch (const FileTransactionError &e) {
            // A failure in one id is collected and the loop moves on to the next.
            result.errors << e.message();
        }
    }
    // Removed only when empty: ids that are skipped or unreadable keep it.
    QDir().rmdir(work);
    return result;
}

bool FileTransaction::hasPending(const QString &rootFolder)
{
    const QString work = cleanRoot(rootFolder) + u'/' + workFolderName();
    // A missing folder lists nothing. A live transaction's lock file also counts as pending.
    return !QDir(work).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty();
}

void FileTransaction::setStepHook(StepHook hook)
{
    // An empty hook turns the points off, because point() checks it before calling.
    stepHook() = std::move(hook);
}
