#include "platform/paths.h"

#include "platform/fileio.h"

#include "platform/dosattributes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>
#include <memory>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

bool isSeparator(QChar c)
{
    return c == u'\\' || c == u'/';
}

bool isDriveLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool hasDrive(const QString &path)
{
    return path.size() >= 2 && path.at(1) == u':' && isDriveLetter(path.at(0));
}

// Position of the last separator or drive colon, -1 when there is none.
qsizetype lastDelimiter(const QString &path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path.at(i);
        if (isSeparator(c) || c == u':')
            return i;
    }
    return -1;
}

// Paths keep the form they came in: one already native ("/srv/poll") is joined with "/", so no
// text the user sees mixes the two forms.
QChar separatorOf(const QString &path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return u'\\';
#else
    return path.startsWith(u'/') ? u'/' : u'\\';
#endif
}

// Characters Windows refuses in a file or folder name.
bool refusedInName(QChar c)
{
    return c.unicode() < 32 || QStringView(u"<>:\"|?*").contains(c);
}

#ifndef Q_OS_WIN

// A path cut into where it starts and the components below that start.
struct SplitPath {
    QString base; // native folder the components hang from ("" = current folder)
    QStringList components;
    qsizetype floor = 0;   // ".." never removes components below this index
    bool trailing = false; // the text ended with a separator
    bool valid = true;
};

void appendComponents(SplitPath &split, QStringView rest)
{
    split.components += rest.toString().replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts);
    split.trailing = !rest.isEmpty() && isSeparator(rest.back());
}

SplitPath splitPath(QString path)
{
    SplitPath split;
    const QString dosdevices = winePrefix() + QLatin1String("/dosdevices");

    // Win32 namespace prefixes.
    if (path.size() >= 4 && isSeparator(path.at(0)) && isSeparator(path.at(1)) && isSeparator(path.at(3))) {
        if (path.at(2) == u'.') {
            split.valid = false; // device namespace
            return split;
        }
        if (path.at(2) == u'?') {
            path = path.mid(4);
            if (path.startsWith(QLatin1String("UNC"), Qt::CaseInsensitive) && path.size() > 3 &&
                isSeparator(path.at(3)))
                path = QLatin1String("\\\\") + path.mid(4);
        }
    }

    if (path.size() >= 2 && path.at(1) == u':' && !isDriveLetter(path.at(0))) {
        split.valid = false; // "1:\x" names no drive
        return split;
    }
    if (hasDrive(path)) {
        split.base = dosdevices;
        split.components.append(QString(path.at(0).toLower()) + u':');
        split.floor = 1;
        appendComponents(split, QStringView(path).mid(2));
    } else if (path.size() >= 2 && isSeparator(path.at(0)) && isSeparator(path.at(1))) {
        split.base = dosdevices + QLatin1String("/unc");
        appendComponents(split, QStringView(path).mid(2));
    } else if (path.startsWith(u'/')) {
        split.base = QStringLiteral("/");
        appendComponents(split, QStringView(path).mid(1));
    } else if (path.startsWith(u'\\')) {
        split.base = dosdevices;
        split.components.append(QStringLiteral("c:"));
        split.floor = 1;
        appendComponents(split, QStringView(path).mid(1));
        split.trailing = split.trailing || split.components.size() == 1;
    } else {
        appendComponents(split, QStringView(path));
    }

    // "." and ".." by text, as Windows resolves them.
    QStringList resolved;
    for (const QString &part : std::as_const(split.components)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (resolved.size() > split.floor && resolved.last() != QLatin1String(".."))
                resolved.removeLast();
            else if (split.base.isEmpty())
                resolved.append(part); // relative: keep climbing above the current folder
            continue;
        }
        resolved.append(part);
    }
    split.components = resolved;
    return split;
}

QString joinNative(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

// Every name of the folder, case-folded, with its lowest spelling in plain order; empty when the
// folder cannot be read.
QHash<QString, QString> listFolder(const QString &folder)
{
    QHash<QString, QString> names;
    const QByteArray nativeFolder = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    DIR *dir = ::opendir(nativeFolder.constData());
    if (!dir)
        return names;
    while (dirent *entry = ::readdir(dir)) {
        const QString candidate = QFile::decodeName(entry->d_name);
        QString &best = names[candidate.toCaseFolded()];
        if (best.isNull() || candidate < best)
            best = candidate;
    }
    ::closedir(dir);
    return names;
}

// The listings of the innermost FolderListingScope of this thread.
struct ListingCache {
    QHash<QString, QHash<QString, QString>> folders;
    // Folders found on the way to a path (asked spelling -> spelling on disk), so the many files
    // of one folder do not walk its parents again.
    QHash<QString, QString> foundFolders;
};
thread_local ListingCache *activeListings = nullptr;

bool existsNoFollow(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The spelling under which name exists in folder: the exact one when present, otherwise a
// case-blind match (the lowest in plain order when several differ only in case), or a null
// string when nothing matches.
QString findSpelling(const QString &folder, const QString &name)
{
    const QString exact = joinNative(folder, name);
    struct stat st;
    if (::lstat(QFile::encodeName(exact).constData(), &st) == 0)
        return name;
    if (errno != ENOENT || name == QLatin1String(".."))
        return {};

    const QString key = name.toCaseFolded();
    if (!activeListings)
        return listFolder(folder).value(key);

    auto folderIt = activeListings->folders.find(folder);
    if (folderIt == activeListings->folders.end())
        folderIt = activeListings->folders.insert(folder, listFolder(folder));
    QHash<QString, QString> &names = *folderIt;
    auto it = names.find(key);
    if (it == names.end()) {
        // Most likely about to be made under this spelling; a later lookup in another case finds
        // it once it exists.
        names.insert(key, name);
        return {};
    }
    if (existsNoFollow(joinNative(folder, *it)))
        return *it;
    if (*it == name)
        return {}; // noted before and still not made
    // Gone, or made under yet another spelling: read the folder anew.
    names = listFolder(folder);
    it = names.find(key);
    if (it != names.end())
        return *it;
    names.insert(key, name);
    return {};
}

#endif

} // namespace

QString winePrefix()
{
    QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (prefix.isEmpty())
        prefix = QDir::homePath() + QLatin1String("/.wine");
    while (prefix.size() > 1 && prefix.endsWith(u'/'))
        prefix.chop(1);
    return prefix;
}

QString driveFolder(QChar letter)
{
    if (!isDriveLetter(letter))
        return {};
    return winePrefix() + QLatin1String("/dosdevices/") + letter.toLower() + u':';
}

QString toNativePath(const QString &windowsPath)
{
    if (windowsPath.isEmpty())
        return {};
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(windowsPath);
#else
    const SplitPath split = splitPath(windowsPath);
    if (!split.valid)
        return {};

    // One lookup per component; once a component is missing nothing below it can exist.
    QString current = split.base;
    bool searching = true;
    for (qsizetype i = 0; i < split.components.size(); ++i) {
        const QString &part = split.components.at(i);
        const bool folder = i + 1 < split.components.size();
        QString asked;
        if (searching && folder && activeListings && part != QLatin1String("..")) {
            asked = joinNative(current, part);
            const auto known = activeListings->foundFolders.constFind(asked);
            if (known != activeListings->foundFolders.cend()) {
                current = *known;
                continue;
            }
        }
        QString spelling;
        if (searching && part != QLatin1String("..")) {
            spelling = findSpelling(current, part);
            searching = !spelling.isNull();
        }
        current = joinNative(current, spelling.isNull() ? part : spelling);
        if (!asked.isEmpty() && searching)
            activeListings->foundFolders.insert(asked, current);
    }
    if (split.trailing && !current.endsWith(u'/'))
        current += u'/';
    if (current.isEmpty())
        current = QStringLiteral(".");
    return current;
#endif
}

QString existingName(const QString &nativeFolder, const QString &name)
{
#ifdef Q_OS_WIN
    return QFileInfo::exists(nativeFolder + u'\\' + name) ? name : QString();
#else
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    return findSpelling(nativeFolder, name);
#endif
}

QString includeTrailingBackslash(const QString &path)
{
    if (!path.isEmpty() && isSeparator(path.back()))
        return path;
    return path + separatorOf(path);
}

QString excludeTrailingBackslash(const QString &path)
{
    if (!path.isEmpty() && isSeparator(path.back()))
        return path.left(path.size() - 1);
    return path;
}

QString windowsJoin(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return name;
    qsizetype skip = 0;
    while (skip < name.size() && isSeparator(name.at(skip)))
        ++skip;
    QString rest = name.mid(skip);
    if (separatorOf(folder) == u'/')
        rest.replace(u'\\', u'/');
    return includeTrailingBackslash(folder) + rest;
}

QString extractFileName(const QString &path)
{
    return path.mid(lastDelimiter(path) + 1);
}

QString extractFilePath(const QString &path)
{
    return path.left(lastDelimiter(path) + 1);
}

QString extractFileDir(const QString &path)
{
    qsizetype end = lastDelimiter(path);
    // Keep the separator of a root ("C:\", "\") so the result still names that root.
    if (end > 0 && isSeparator(path.at(end)) && path.at(end - 1) != u':' && !isSeparator(path.at(end - 1)))
        return path.left(end);
    return path.left(end + 1);
}

QString extractFileExt(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot <= lastDelimiter(path))
        return {};
    return path.mid(dot);
}

QString changeFileExt(const QString &path, const QString &extension)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot <= lastDelimiter(path))
        return path + extension;
    return path.left(dot) + extension;
}

QString volumeRoot(const QString &nativePath)
{
    const QString dosdevices = winePrefix() + QLatin1String("/dosdevices/");
    if (!nativePath.startsWith(dosdevices))
        return nativePath.startsWith(u'/') ? QStringLiteral("/") : QStringLiteral(".");
    const QStringList parts = nativePath.mid(dosdevices.size()).split(u'/', Qt::SkipEmptyParts);
    const int depth = !parts.isEmpty() && parts.first() == QLatin1String("unc") ? 3 : 1;
    if (parts.size() < depth)
        return {};
    return dosdevices + parts.mid(0, depth).join(u'/');
}

bool fileExists(const QString &windowsPath)
{
    const QString native = toNativePath(windowsPath);
    if (native.isEmpty())
        return false;
    const QFileInfo info(native);
    return info.exists() && !info.isDir();
}

bool directoryExists(const QString &windowsPath)
{
    const QString native = toNativePath(windowsPath);
    return !native.isEmpty() && QFileInfo(native).isDir();
}

bool forceDirectories(const QString &windowsPath)
{
    const QString native = toNativePath(windowsPath);
    if (native.isEmpty())
        return false;
    // A drive or share is never made here: a missing one is a missing disk, as on Windows.
    const QString root = volumeRoot(native);
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return false;
    return QDir().mkpath(native) && QFileInfo(native).isDir();
}

qint64 copyOpenFile(int from, int to, qint64 sizeHint)
{
    // copy_file_range lets the kernel copy (or share the blocks, where the file system can)
    // without the bytes passing through this process; where it is not offered between the two
    // files, a read/write loop goes on from where it stopped. For a file of a few KB setting up
    // the kernel's copy costs more than one read and one write.
    constexpr qint64 SmallFile = 64 * 1024;
    qint64 copied = 0;
#ifdef Q_OS_LINUX
    while (sizeHint < 0 || sizeHint > SmallFile) {
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, size_t(1) << 30, 0);
        if (n > 0) {
            copied += n;
            continue;
        }
        if (n == 0)
            break; // the end, or a file system that says 0 early: the loop below finds out
        if (errno == EINTR)
            continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EPERM)
            break;
        return -1;
    }
#endif
    // Most copies end above with nothing left to read, or are small: find that out without making
    // (and clearing) the big buffer, which only a copy between file systems needs.
    char probe[SmallFile];
    std::unique_ptr<char[]> big;
    for (;;) {
        char *buffer = big ? big.get() : probe;
        const size_t size = big ? size_t(1) << 20 : sizeof probe;
        const ssize_t got = ::read(from, buffer, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            return copied;
        if (!writeAll(to, buffer, got))
            return -1;
        copied += got;
        if (!big)
            big.reset(new char[size_t(1) << 20]);
    }
}

bool copyFile(const QString &source, const QString &destination, bool failIfExists)
{
    const QString from = toNativePath(source);
    const QString to = toNativePath(destination);
    if (from.isEmpty() || to.isEmpty())
        return false;
    const QFileInfo fromInfo(from);
    const QFileInfo toInfo(to);
    if (!fromInfo.exists() || fromInfo.isDir() || toInfo.isDir())
        return false;
    if (toInfo.exists() && (failIfExists || fromInfo.canonicalFilePath() == toInfo.canonicalFilePath()))
        return false;

    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // One stat of the open source gives its mode and time (Qt's permissions() also asks access()).
    struct stat fromStat;
    if (::fstat(in.handle(), &fromStat) != 0)
        return false;
    // A symbolic link destination is replaced by the file, as a copy over it on Windows would.
    QTemporaryFile out(toInfo.absolutePath() + QLatin1String("/.copy-XXXXXX"));
    if (!out.open())
        return false;
    if (copyOpenFile(in.handle(), out.handle(), qint64(fromStat.st_size)) < 0)
        return false;
    if (!out.flush())
        return false;
    ::fchmod(out.handle(), fromStat.st_mode & 0777);
    const timespec times[2] = {{0, UTIME_OMIT}, fromStat.st_mtim};
    ::futimens(out.handle(), times);
    copyDosAttributes(from, out.fileName());
    if (std::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    out.setAutoRemove(false);
    return true;
}

bool isWindowsName(const QString &name)
{
    if (name.isEmpty() || name.contains(u'\\') || name.contains(u'/'))
        return false;
    return std::none_of(name.cbegin(), name.cend(), refusedInName);
}

bool isUsableFolderPath(const QString &path)
{
    if (path.isEmpty() || path.trimmed() != path)
        return false;
    QStringView rest;
#ifndef Q_OS_WIN
    if (path.startsWith(u'/'))
        return std::none_of(path.cbegin(), path.cend(), [](QChar c) { return c.unicode() < 32; });
#endif
    if (hasDrive(path) && path.size() >= 3 && isSeparator(path.at(2))) {
        rest = QStringView(path).mid(3);
    } else if (path.size() > 2 && isSeparator(path.at(0)) && isSeparator(path.at(1))) {
        rest = QStringView(path).mid(2);
        // A share needs its server and its name.
        if (rest.toString().split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts).size() < 2)
            return false;
    } else {
        return false; // relative ("MyBackups", "C:Backups") or rooted on no drive ("\\Backups")
    }
    return std::none_of(rest.cbegin(), rest.cend(), [](QChar c) { return !isSeparator(c) && refusedInName(c); });
}

QString toWindowsPath(const QString &nativePath)
{
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(nativePath);
#else
    if (!nativePath.startsWith(u'/'))
        return nativePath;
    // The deepest drive whose folder holds the path wins (C: over Z: when Z: is "/", as in Wine).
    const QString cleaned = QDir::cleanPath(nativePath);
    QString resolved = cleaned;
    {
        // A path not made yet is resolved through its deepest existing folder.
        QString existing = cleaned;
        QString tail;
        while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
            const qsizetype cut = existing.lastIndexOf(u'/');
            tail = existing.mid(cut) + tail;
            existing = existing.left(cut);
        }
        const QString canonical = QFileInfo(existing.isEmpty() ? QStringLiteral("/") : existing).canonicalFilePath();
        if (!canonical.isEmpty())
            resolved = (canonical == QLatin1String("/") ? QString() : canonical) + tail;
    }
    QChar bestLetter;
    QString bestRest;
    qsizetype bestDepth = -1;
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const QString drive = driveFolder(QLatin1Char(letter));
        for (const QString &root : {drive, QFileInfo(drive).canonicalFilePath()}) {
            if (root.isEmpty() || !QFileInfo(drive).isDir())
                continue;
            const QString &path = root == drive ? cleaned : resolved;
            const QString base = root == QLatin1String("/") ? QString() : root;
            if (path != base && !path.startsWith(base + u'/') && !(base.isEmpty() && path == QLatin1String("/")))
                continue;
            if (base.size() > bestDepth) {
                bestDepth = base.size();
                bestLetter = QChar(QLatin1Char(letter)).toUpper();
                bestRest = path.mid(base.size());
            }
        }
    }
    if (bestDepth < 0)
        return nativePath;
    const QStringList parts = bestRest.split(u'/', Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (!isWindowsName(part))
            return nativePath; // a name Windows cannot spell stays native
    }
    QString windows = QString(bestLetter) + QStringLiteral(":\\") + parts.join(u'\\');
    if (nativePath.endsWith(u'/') && !parts.isEmpty())
        windows += u'\\';
    return windows;
#endif
}

FolderListingScope::FolderListingScope()
{
#ifndef Q_OS_WIN
    if (!activeListings) {
        activeListings = new ListingCache;
        m_owner = true;
    }
#endif
}

FolderListingScope::~FolderListingScope()
{
#ifndef Q_OS_WIN
    if (m_owner) {
        delete activeListings;
        activeListings = nullptr;
    }
#endif
}
