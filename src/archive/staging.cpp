/*
 * Copies files into the Staging Folder and empties it again. copyToStaging is the general copy
 * through copyFile, with a reason worked out when it fails. A Copier serves one job: outside
 * Windows it opens the folder once, records the case-folded names already in it in m_taken, and
 * writes a new top-level name straight through openat. Subfolder names, taken names and failed
 * direct copies fall back to copyToStaging. The Copier owns its folder descriptors and closes them
 * when destroyed; clearStagingFolder removes plain files and links, then tries to remove the
 * folder.
 */
#include "archive/staging.h"

#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>
#endif

namespace Staging {

QString stagingFolder()
{
    // Ends in a backslash, so callers append a relative name directly, as copy and makeFolderFor
    // do.
    return QStringLiteral("C:\\tmpArchive\\");
}

namespace {

// Why a copy failed, as far as the two ends tell.
QString copyFailureReason(const QString &source, const QString &destination)
{
    // Checks run in order and the first match wins; a destination whose parent is not a folder
    // gives the "cannot be made" reason.
    const QFileInfo from(toNativePath(source));
    const QFileInfo to(toNativePath(destination));
    if (!from.exists())
        return QStringLiteral("the file is gone");
    if (!from.isReadable())
        return QStringLiteral("the file cannot be read");
    if (to.isDir())
        return QStringLiteral("a folder of that name is in the way");
    if (!QFileInfo(to.absolutePath()).isDir())
        return QStringLiteral("the staging folder cannot be made");
    return QStringLiteral("the copy could not be written");
}

} // namespace

bool copyToStaging(const QString &source, const QString &stagingPath, QString *resultPath, QString *error)
{
    // Set before the copy, so resultPath holds stagingPath even when false comes back.
    if (resultPath)
        *resultPath = stagingPath;
    if (copyFile(source, stagingPath))
        return true;
    if (error)
        *error = QStringLiteral("%1 could not be copied to %2: %3.")
                     .arg(source, stagingPath, copyFailureReason(source, stagingPath));
    return false;
}

Copier::Copier() = default;

Copier::~Copier()
{
#ifndef Q_OS_WIN
    if (m_folder >= 0)
        ::close(m_folder);
    // A cached folder that failed to open is stored as -1 and is skipped here.
    for (const int folder : std::as_const(m_sourceFolders)) {
        if (folder >= 0)
            ::close(folder);
    }
#endif
}

#ifndef Q_OS_WIN
int Copier::openSource(const QString &source)
{
    // The files of one folder are opened by name in the folder, found once; a name that is not
    // there as spelled is looked up without regard to case, as every path is.
    const QString folder = extractFilePath(source);
    const QString name = extractFileName(source);
    // Only names isWindowsName accepts, other than "." and "..", use the folder cache; anything
    // else is opened by its full path.
    if (!folder.isEmpty() && isWindowsName(name) && name != QLatin1String(".") && name != QLatin1String("..")) {
        auto it = m_sourceFolders.find(folder);
        if (it == m_sourceFolders.end()) {
            const QString native = toNativePath(folder);
            // A folder that cannot be opened is cached as -1, so every later file in it uses the
            // full-path open without retrying the folder.
            it = m_sourceFolders.insert(
                folder, native.isEmpty()
                            ? -1
                            : ::open(QFile::encodeName(native).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        }
        if (*it >= 0) {
            const int file = ::openat(*it, QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
            // Only a missing name falls through to the full-path open; any other error is returned
            // as it is.
            if (file >= 0 || errno != ENOENT)
                return file;
        }
    }
    const QString from = toNativePath(source);
    return from.isEmpty() ? -1 : ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
}
#endif

void Copier::openFolder()
{
    // Set first, so a folder that fails to open is not retried on every copy; m_folder stays -1
    // and each copy goes the general way.
    m_opened = true;
#ifndef Q_OS_WIN
    m_nativeFolder = excludeTrailingBackslash(toNativePath(stagingFolder()));
    if (m_nativeFolder.isEmpty())
        return;
    m_folder = ::open(QFile::encodeName(m_nativeFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0)
        return;
    // What is there already (a killed job's copies, folders) is never written into directly.
    const int listed = ::dup(m_folder);
    DIR *dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    // Without a listing the taken names are unknown, so the folder is closed and direct copies are
    // turned off for this job.
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        ::close(m_folder);
        m_folder = -1;
        return;
    }
    while (const dirent *entry = ::readdir(dir))
        m_taken.insert(QFile::decodeName(entry->d_name).toCaseFolded());
    ::closedir(dir);
#endif
}

bool Copier::copyDirectly(const QString &source, const QString &name, Copy *result)
{
#ifdef Q_OS_WIN
    Q_UNUSED(source);
    Q_UNUSED(name);
    Q_UNUSED(result);
    return false;
#else
    if (!m_opened)
        openFolder();
    if (m_folder < 0)
        return false;
    const QString folded = name.toCaseFolded();
    if (m_taken.contains(folded))
        return false;
    // Whichever way this copy goes, the name is in the folder afterwards.
    m_taken.insert(folded);
    const int in = openSource(source);
    if (in < 0)
        return false;
    struct stat st;
    // Only regular files are copied this way; folders, devices and failed stats go the general
    // way.
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    // Made new: an entry of this name appearing meanwhile is not ours to write into.
    const QByteArray encoded = QFile::encodeName(name);
    const int out = ::openat(m_folder, encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                             0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    // A negative count means the copy failed.
    const qint64 copied = copyOpenFile(in, out, qint64(st.st_size));
    ::close(in);
    // The access time is left alone and the source's modification time is copied, nanoseconds
    // included.
    const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    bool written = copied >= 0 && ::futimens(out, times) == 0;
    // close runs even after a failure, so the descriptor is always released, and a failing close
    // also counts as a failed copy.
    written = ::close(out) == 0 && written;
    if (!written) {
        // Never left behind as if whole; the general way tries again and says why it fails.
        ::unlinkat(m_folder, encoded.constData(), 0);
        return false;
    }
    // The native folder had its trailing separator stripped, so exactly one slash joins it to the
    // name.
    result->nativePath = m_nativeFolder + u'/' + name;
    result->size = copied;
    result->mtime = qint64(st.st_mtim.tv_sec);
    return true;
#endif
}

bool Copier::makeFolderFor(const QString &relative)
{
    // The cache is keyed by the parent folder of the staging path, e.g. "sub\a.dbf" keys on the
    // staging folder's "sub".
    const QString folder = extractFilePath(stagingFolder() + relative);
    if (m_made.contains(folder))
        return true;
    if (!forceDirectories(folder))
        return false;
    m_made.insert(folder);
    // The first segment is marked taken, e.g. "sub" from "sub\a.dbf", so no later direct copy can
    // be made under that folder's name.
    const qsizetype cut = relative.indexOf(u'\\');
    if (cut > 0)
        m_taken.insert(relative.left(cut).toCaseFolded());
    return true;
}

bool Copier::copy(const QString &source, const QString &relative, Copy *result, QString *error)
{
    result->path = stagingFolder() + relative;
    // Only top-level names try the direct way; if it fails, the general copy follows without any
    // error.
    if (!relative.contains(u'\\') && copyDirectly(source, relative, result))
        return true;
    if (!copyToStaging(source, result->path, nullptr, error))
        return false;
    result->nativePath = toNativePath(result->path);
#ifdef Q_OS_WIN
    const QFileInfo info(result->nativePath);
    result->size = info.size();
    result->mtime = info.lastModified().toSecsSinceEpoch();
#else
    struct stat st;
    // The copy is stat'ed after writing, so size and time describe the staged file; a copy that
    // vanished is reported as gone.
    if (::stat(QFile::encodeName(result->nativePath).constData(), &st) != 0) {
        if (error)
            *error = QStringLiteral("%1 could not be copied to %2: the copy is gone.").arg(source, result->path);
        return false;
    }
    result->size = qint64(st.st_size);
    result->mtime = qint64(st.st_mtim.tv_sec);
#endif
    return true;
}

void clearStagingFolder()
{
    const QString native = excludeTrailingBackslash(toNativePath(stagingFolder()));
    if (native.isEmpty())
        return;
#ifdef Q_OS_WIN
    QDir folder(native);
    if (!folder.exists())
        return;
    const QFileInfoList entries =
        folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isFile() || entry.isSymLink())
            QFile::remove(entry.filePath());
    }
#else
    DIR *dir = ::opendir(QFile::encodeName(native).constData());
    if (!dir)
        return;
    const int fd = ::dirfd(dir);
    // Named first, removed after: a folder read while it changes may skip entries.
    std::vector<QByteArray> files;
    while (const dirent *entry = ::readdir(dir)) {
        unsigned char type = entry->d_type;
        // Some file systems leave d_type unknown; the entry is then stat'ed without following
        // links, and any stat failure skips it.
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
        }
        // A link is removed as the file it stands for would be (a dangling one too); what it
        // points to stays, and a link to a folder stays as the folder would.
        if (type == DT_LNK) {
            struct stat target;
            // This stat follows the link; if it fails, as for a dangling link, the link is
            // removed.
            if (::fstatat(fd, entry->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode))
                continue;
        } else if (type != DT_REG) {
            continue;
        }
        files.emplace_back(entry->d_name);
    }
    for (const QByteArray &name : files)
        ::unlinkat(fd, name.constData(), 0);
    ::closedir(dir);
#endif
    // rmdir fails quietly while the folder still holds anything.
    QDir().rmdir(native);
}

} // namespace Staging
