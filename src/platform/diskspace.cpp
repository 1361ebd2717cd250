#include "platform/diskspace.h"

#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>

namespace {

// Shortest folder the search for an existing parent may reach: the drive's own folder, or a
// share's folder, never the prefix folder that holds them. Empty for native paths.
QString rootOf(const QString &native)
{
    const QString dosdevices = winePrefix() + QLatin1String("/dosdevices/");
    if (!native.startsWith(dosdevices))
        return {};
    const QStringList parts = native.mid(dosdevices.size()).split(u'/', Qt::SkipEmptyParts);
    const int depth = !parts.isEmpty() && parts.first() == QLatin1String("unc") ? 3 : 1;
    if (parts.size() < depth)
        return dosdevices + parts.join(u'/') + QLatin1String("/?"); // too short: nothing qualifies
    return dosdevices + parts.mid(0, depth).join(u'/');
}

} // namespace

std::optional<qint64> freeSpace(const QString &windowsPath)
{
    QString native = toNativePath(windowsPath);
    if (native.isEmpty())
        return std::nullopt;
    while (native.size() > 1 && native.endsWith(u'/'))
        native.chop(1);
    const QString root = rootOf(native);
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
