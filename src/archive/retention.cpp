/*
 * Decides which old archives of a category to delete after a new one is written, and records which
 * archive each Viewing Area shows so that archive is spared. ruleFor reads the days and count
 * limits, and archivesIn lists the matching archives newest first. removals picks the archives
 * neither limit keeps, and applyAfterArchive deletes them, sparing the new archive and each one
 * viewedArchives reports. markViewed and readMarks keep the mark file as one area-tab-archive line
 * per area.
 */
#include "archive/retention.h"

#include "base/categorytable.h"
#include "base/flowcontext.h"
#include "base/settingsfile.h"
#include "platform/clock.h"
#include "platform/fileattributes.h"
#include "platform/filesearch.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

namespace Retention {

namespace {

// The same file whatever the spelling: Windows or native, letter case, links.
QString identity(const QString &path)
{
    const QFileInfo info(toNativePath(path));
    const QString canonical = info.canonicalFilePath();
    // A path that does not exist has no canonical form and falls back to its absolute path, so it
    // only matches that same spelling.
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}


} // namespace

const QStringList &categoryKeys()
{
    static const QStringList keys = [] {
        QStringList list;
        for (const CategoryRow &row : CategoryTable::rows())
            list.append(QString::fromLatin1(row.settingsKey));
        return list;
    }();
    return keys;
}

Rule ruleFor(const SettingsReader &settings, const QString &key)
{
    Rule rule;
    // A missing key reads as 0, and std::max turns a negative value into 0 as well.
    rule.days = std::max(0, settings.readInteger(Section, key + QStringLiteral("Days"), 0));
    rule.count = std::max(0, settings.readInteger(Section, key + QStringLiteral("Count"), 0));
    return rule;
}

bool isArchiveName(const QString &name, const QString &prefix)
{
    if (prefix.isEmpty() || !name.startsWith(prefix))
        return false;
    // Date stamp (may hold blanks, as some short date formats do), one blank, time stamp (its
    // blanks were made "_"), ".zip".
    static const QRegularExpression stamps(QStringLiteral("^(\\S*\\d[^\\r\\n]*) (\\S*\\d{1,2}_\\d{2}\\S*)\\.zip$"));
    // With prefix "AllFiles " and name "AllFiles 3_7_2005 4_05_09_PM.zip", the rest "3_7_2005
    // 4_05_09_PM.zip" splits into "3_7_2005" (which holds a digit), a blank, and "4_05_09_PM"
    // (which holds "4_05"). The prefix itself is compared case-sensitively.
    return stamps.match(name.mid(prefix.size())).hasMatch();
}

QList<Archive> archivesIn(const QString &windowsFolder, const QString &prefix)
{
    QList<Archive> archives;
    if (windowsFolder.isEmpty() || !directoryExists(windowsFolder))
        return archives;
    for (const FoundFile &found : findEntries(windowsFolder, QStringLiteral("*.zip"), FileAttr::AnyFile)) {
        if ((found.attributes & FileAttr::Directory) || !isArchiveName(found.name, prefix))
            continue;
        archives.append({windowsJoin(windowsFolder, found.name), found.lastModified});
    }
    // Newest first; when times are equal, paths are ordered by descending name, ignoring case,
    // which gives a fixed order.
    std::sort(archives.begin(), archives.end(), [](const Archive &a, const Archive &b) {
        if (a.modified != b.modified)
            return a.modified > b.modified;
        return a.path.compare(b.path, Qt::CaseInsensitive) > 0;
    });
    return archives;
}

QStringList removals(const QList<Archive> &archives, const Rule &rule, const QDateTime &now, const QStringList &keep,
                     int extraNewer)
{
    QStringList removed;
    if (rule.keepsAll())
        return removed;
    QSet<QString> kept;
    for (const QString &path : keep)
        kept.insert(identity(path));
    // A rule of 7 days sets the cutoff 604800 seconds before now; an archive stamped exactly at
    // the cutoff is kept.
    const QDateTime oldest = now.addSecs(-qint64(rule.days) * 24 * 60 * 60);
    int rank = extraNewer;
    for (const Archive &archive : archives) {
        // Every archive takes a rank, the kept ones included, starting after extraNewer. With
        // count 2 and extraNewer 1, the first archive has rank 2 and is kept, while the second has
        // rank 3 and is removed unless its age keeps it.
        ++rank;
        if (kept.contains(identity(archive.path)))
            continue;
        // Either rule keeping an archive keeps it.
        const bool keptByCount = rule.count > 0 && rank <= rule.count;
        const bool keptByAge = rule.days > 0 && archive.modified >= oldest;
        if (!keptByCount && !keptByAge)
            removed.append(archive.path);
    }
    return removed;
}

QString viewedMarkPath(const QString &settingsFilePath)
{
    const QFileInfo info(settingsFilePath);
    // "C:/x/agent.ini" gives "C:/x/agent-viewed"; completeBaseName drops only the last suffix.
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("-viewed"));
}

namespace {

// Area (native, as identity gives it) -> archive, as the mark holds them.
QList<std::pair<QString, QString>> readMarks(const QString &settingsFilePath)
{
    QList<std::pair<QString, QString>> marks;
    QFile file(viewedMarkPath(settingsFilePath));
    if (settingsFilePath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return marks;
    // Reads at most 1 MiB; a line that does not split into exactly two parts at the tab is
    // skipped.
    for (const QByteArray &line : file.read(1024 * 1024).split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() == 2)
            marks.append({QString::fromUtf8(parts.at(0)), QString::fromUtf8(parts.at(1))});
    }
    return marks;
}

} // namespace

void markViewed(const QString &settingsFilePath, const QString &viewingAreaFolder, const QString &archivePath)
{
    if (settingsFilePath.isEmpty())
        return;
    const QString area = identity(viewingAreaFolder);
    QByteArray text;
    // Lines for other areas are kept and this area's old line is dropped, so each area has at most
    // one line.
    for (const auto &[markedArea, archive] : readMarks(settingsFilePath)) {
        if (markedArea != area)
            text += markedArea.toUtf8() + '\t' + archive.toUtf8() + '\n';
    }
    text += area.toUtf8() + '\t' + identity(archivePath).toUtf8() + '\n';
    // QSaveFile writes to a temporary file, and commit replaces the mark in one step; if opening
    // fails, the old mark stays as it was.
    QSaveFile mark(viewedMarkPath(settingsFilePath));
    if (mark.open(QIODevice::WriteOnly)) {
        mark.write(text);
        mark.commit();
    }
}

QStringList viewedArchives(const QString &settingsFilePath)
{
    QStringList viewed;
    for (const auto &[area, archive] : readMarks(settingsFilePath)) {
        // Once its files are deleted nothing of the archive is being viewed.
        if (QFileInfo(area).isDir())
            viewed.append(archive);
    }
    return viewed;
}

Outcome applyAfterArchive(const FlowContext &ctx, std::optional<CategoryId> category, const QString &prefix,
                          const QString &newArchive)
{
    Outcome outcome;
    if (!category)
        return outcome;
    const Rule rule = ruleFor(ctx.settings, CategoryTable::settingsKey(*category));
    if (rule.keepsAll())
        return outcome;
    // The new archive is on disk, so archivesIn lists it too. Adding it to keep spares it while it
    // still takes rank 1, which is why extraNewer stays 0.
    QStringList keep = viewedArchives(ctx.settings.path());
    keep.append(newArchive);
    const QList<Archive> archives = archivesIn(extractFilePath(newArchive), prefix);
    for (const QString &path : removals(archives, rule, ctx.clock.now(), keep)) {
        QFile file(toNativePath(path));
        // A failed removal becomes an error line, and the remaining archives are still tried.
        if (file.remove())
            outcome.removed.append(path);
        else
            outcome.errors.append(
                QStringLiteral("ERROR: Removing old archive %1: %2").arg(path, file.errorString()));
    }
    return outcome;
}

QString removedHeader()
{
    return QStringLiteral("Auto Run has removed these old archives: ");
}

} // namespace Retention
