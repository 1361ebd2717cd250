/*
 * Emulates the Windows find calls on native folders. findEntries splits any folder part off the
 * mask and converts the folder to a native path. It then sorts what searchFolder returns.
 * searchFolder reads the folder with readdir and matches names with Wildcard. It stats each entry
 * through its target (fstatat follows links), builds attributes with entryAttributes and drops
 * entries whose bits were not asked for. probeDrive reuses searchFolder with a limit of one, and
 * availableDrives reads the dosdevices folder of the Wine prefix.
 */
#include "platform/filesearch.h"

#include "platform/paths.h"
#include "platform/wildcard.h"

#include <QFile>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

FindError errorFromErrno(int code)
{
    // ENOENT and ENOTDIR become PathNotFound, and EACCES and EPERM become AccessDenied. Everything
    // else is NotReady.
    switch (code) {
    case ENOENT:
    case ENOTDIR:
        return FindError::PathNotFound;
    case EACCES:
    case EPERM:
        return FindError::AccessDenied;
    default:
        return FindError::NotReady;
    }
}

// Lists up to limit matching entries of a native folder (limit < 0: all of them).
QList<FoundFile> searchFolder(const QString &nativeFolder, const QString &mask, int attributes,
                              FindError &error, int limit)
{
    QList<FoundFile> found;
    DIR *dir = ::opendir(QFile::encodeName(nativeFolder).constData());
    if (!dir) {
        error = errorFromErrno(errno);
        return found;
    }
    // Only the hidden, system, volume and folder bits can exclude an entry. With attributes =
    // Directory (0x10), excluded is 0x0E: a hidden folder (0x12) is dropped, while a read-only
    // archive file (0x21) is kept.
    const int excluded =
        (FileAttr::Hidden | FileAttr::SysFile | FileAttr::VolumeId | FileAttr::Directory) & ~attributes;
    const QString prefix = nativeFolder.endsWith(u'/') ? nativeFolder : nativeFolder + u'/';
    while (dirent *entry = ::readdir(dir)) {
        // The limit is checked before each read, so a limit of 1 stops right after the first match
        // is added.
        if (limit >= 0 && found.size() >= limit)
            break;
        const QString name = QFile::decodeName(entry->d_name);
        if (name == QLatin1String(".") || name == QLatin1String("..") || !Wildcard::matches(name, mask))
            continue;
        struct stat st;
        // fstatat follows links, so a dangling link fails here and is skipped.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0)
            continue;
        const bool isDirectory = S_ISDIR(st.st_mode);
        FoundFile file;
        file.name = name;
        file.attributes =
            entryAttributes(prefix + name, isDirectory, st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH));
        if (file.attributes & excluded)
            continue;
        file.size = isDirectory ? 0 : qint64(st.st_size);
        // In UTC, as the find calls give it: a local time would read the time zone per entry.
        file.lastModified = QDateTime::fromMSecsSinceEpoch(
            qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, QTimeZone::utc());
        found.append(file);
    }
    ::closedir(dir);
    // FileNotFound also covers a folder whose entries were all filtered out.
    error = found.isEmpty() ? FindError::FileNotFound : FindError::None;
    return found;
}

} // namespace

QList<FoundFile> findEntries(const QString &folderWindowsPath, const QString &mask, int attributes,
                             FindError *error)
{
    FindError ending = FindError::None;
    QString folder = folderWindowsPath;
    QString pattern = mask;
    // A mask such as "sub\*.db" moves "sub" onto the folder through windowsJoin and leaves "*.db"
    // as the pattern.
    const QString maskFolder = extractFilePath(mask);
    if (!maskFolder.isEmpty()) {
        folder = folder.isEmpty() ? maskFolder : windowsJoin(folder, maskFolder);
        pattern = extractFileName(mask);
    }
    // An empty folder searches "." relative to the process's working directory. A path that cannot
    // be made native ends as PathNotFound.
    const QString native = folder.isEmpty() ? QStringLiteral(".") : toNativePath(folder);
    QList<FoundFile> found;
    if (native.isEmpty())
        ending = FindError::PathNotFound;
    else
        found = searchFolder(native, pattern, attributes, ending, -1);
    std::sort(found.begin(), found.end(), [](const FoundFile &a, const FoundFile &b) {
        // Names equal apart from case are then ordered by case-sensitive comparison, so "A.txt"
        // and "a.txt" always come out in the same order.
        const int blind = a.name.compare(b.name, Qt::CaseInsensitive);
        return blind != 0 ? blind < 0 : a.name < b.name;
    });
    if (error)
        *error = ending;
    return found;
}

QStringList findFiles(const QString &folderWindowsPath, const QString &mask, int attributes)
{
    QStringList names;
    for (const FoundFile &file : findEntries(folderWindowsPath, mask, attributes))
        names.append(file.name);
    return names;
}

DriveProbe probeDrive(QChar letter)
{
    // A letter with no drive folder is NoDisk before any search.
    const QString root = driveFolder(letter);
    if (root.isEmpty())
        return DriveProbe::NoDisk;
    FindError ending = FindError::None;
    const QList<FoundFile> first = searchFolder(toNativePath(QString(letter) + QLatin1String(":\\")),
                                                QStringLiteral("*.*"), FileAttr::AnyFile, ending, 1);
    if (!first.isEmpty())
        return DriveProbe::DiskWithFiles;
    // Only a search that read the root and matched nothing counts as an empty disk. A missing or
    // unreadable root is NoDisk.
    return ending == FindError::FileNotFound ? DriveProbe::EmptyDisk : DriveProbe::NoDisk;
}

QString driveProbeText(DriveProbe result)
{
    switch (result) {
    case DriveProbe::DiskWithFiles:
        return QStringLiteral("Disk with files found.");
    case DriveProbe::EmptyDisk:
        return QStringLiteral("Empty Disk Found.");
    case DriveProbe::NoDisk:
        // NoDisk, and any value outside the enum, fall through to the last text.
        break;
    }
    return QStringLiteral("NO Disk in Drive");
}

QStringList availableDrives()
{
    QStringList letters;
    DIR *dir = ::opendir(QFile::encodeName(winePrefix() + QLatin1String("/dosdevices")).constData());
    if (!dir)
        return letters;
    while (dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        // Only names of two characters ending in ":" count. The upper-cased letter is added once,
        // so "c:" and "C:" give a single "C".
        if (name.size() != 2 || name.at(1) != u':')
            continue;
        const QChar letter = name.at(0).toUpper();
        if (letter >= u'A' && letter <= u'Z' && !letters.contains(QString(letter)))
            letters.append(QString(letter));
    }
    ::closedir(dir);
    letters.sort();
    return letters;
}
