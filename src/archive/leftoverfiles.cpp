#include "archive/leftoverfiles.h"

#include "platform/fileattributes.h"
#include "platform/filelock.h"
#include "platform/filesearch.h"
#include "platform/paths.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

#include <unistd.h>

namespace Leftovers {

namespace {

// A partial file whose writer is alive holds a lock on it (FTP downloads do); a killed one's is free.
bool inUse(const QString &nativePath)
{
    const FileLockAttempt attempt = openFileLock(nativePath, false);
    if (attempt.fd >= 0)
        ::close(attempt.fd);
    return attempt.outcome == FileLockAttempt::Outcome::Busy;
}

} // namespace

bool isLeftoverName(const QString &name, const QStringList &prefixes)
{
    static const QRegularExpression partial(QStringLiteral("^.+\\.zip\\.[A-Za-z0-9]{6}$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression copy(QStringLiteral("^\\.copy-[A-Za-z0-9]{6}$"));
    if (copy.match(name).hasMatch())
        return true;
    if (!partial.match(name).hasMatch())
        return false;
    return std::any_of(prefixes.cbegin(), prefixes.cend(),
                       [&](const QString &prefix) { return name.startsWith(prefix, Qt::CaseInsensitive); });
}

int removeFrom(const QString &windowsFolder, const QStringList &prefixes, Quiet quiet)
{
    if (windowsFolder.isEmpty() || !directoryExists(windowsFolder))
        return 0;
    // A file written to a moment ago may be another writer's work in progress (an FTP download
    // into the same folder names its partial file the same way): it waits for a later job.
    const QDateTime recent = QDateTime::currentDateTimeUtc().addSecs(-QuietSeconds);
    int removed = 0;
    for (const FoundFile &found : findEntries(windowsFolder, QStringLiteral("*.*"), FileAttr::AnyFile)) {
        if ((found.attributes & FileAttr::Directory) || !isLeftoverName(found.name, prefixes))
            continue;
        const QString path = toNativePath(windowsJoin(windowsFolder, found.name));
        if (quiet == Quiet::Wait && QFileInfo(path).lastModified().toUTC() > recent)
            continue;
        if (inUse(path))
            continue;
        if (QFile::remove(path))
            ++removed;
    }
    return removed;
}

} // namespace Leftovers
