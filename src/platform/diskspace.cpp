/*
 * Measures the space a non-root user may still fill on the volume holding a path. The path is made
 * native and stripped of trailing slashes, a folder not yet made is swapped for its nearest
 * existing parent (never above volumeRoot), and statvfs counts free blocks in f_frsize units.
 */
#include "platform/diskspace.h"

#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>

std::optional<qint64> freeSpace(const QString &windowsPath)
{
    QString native = toNativePath(windowsPath);
    if (native.isEmpty())
        return std::nullopt;
    while (native.size() > 1 && native.endsWith(u'/'))
        native.chop(1);
    const QString root = volumeRoot(native);
    if (root.isEmpty())
        return std::nullopt;
    // Climbs one level at a time: "/x/a/b" with only "/x" on disk ends at "/x". A path that is its
    // own parent, or a parent shorter than the root, ends the search with nothing.
    while (!QFileInfo(native).isDir()) {
        const QString parent = QFileInfo(native).path();
        if (parent == native || parent.size() < root.size())
            return std::nullopt;
        native = parent;
    }
    if (native.size() < root.size())
        return std::nullopt;
    struct statvfs info;
    if (::statvfs(QFile::encodeName(native).constData(), &info) != 0)
        return std::nullopt;
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}
