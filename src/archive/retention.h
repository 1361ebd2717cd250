#pragma once

#include "base/categorytable.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

struct FlowContext;
class SettingsReader;

// Archive Retention: old archives of a category go once a new one of it was made. Per category,
// [Retention] "<Key>Days" keeps the archives of the last N days and "<Key>Count" the last N
// archives (the keys of the Auto Run sections: "LogDays", "LogCount", ...); 0, the default, keeps
// all. With both set an archive stays when either keeps it. Only names the agent makes for that
// category (its prefix, the date stamp, a space, the time stamp, ".zip") in the folder the new
// archive went to are ever removed; never the new archive, never an archive being viewed.
namespace Retention {

inline const QString Section = QStringLiteral("Retention");

struct Rule {
    int days = 0;  // keep archives younger than this many days; 0: no limit by age
    int count = 0; // keep this many newest archives; 0: no limit by number
    bool keepsAll() const { return days <= 0 && count <= 0; }
};

// The categories' keys (their rows' settingsKey) in the order of the options.
const QStringList &categoryKeys();
// The rule of a category key; negative or unreadable values read as 0.
Rule ruleFor(const SettingsReader &settings, const QString &key);

// Whether a file name is one the agent makes for an archive prefix: the prefix (letter case as
// made), a date stamp holding a digit, one space, a time stamp holding hours and minutes joined by
// "_", and ".zip".
bool isArchiveName(const QString &name, const QString &prefix);

struct Archive {
    QString path; // Windows path
    QDateTime modified;
};
// The archives of a prefix directly in a folder, newest first (ties by name).
QList<Archive> archivesIn(const QString &windowsFolder, const QString &prefix);

// Of archives (newest first), the ones a rule removes at now; keep names paths never removed.
// extraNewer counts archives newer than all of them that the count rule keeps first (a plan for
// an archive not made yet passes 1).
QStringList removals(const QList<Archive> &archives, const Rule &rule, const QDateTime &now,
                     const QStringList &keep, int extraNewer = 0);

// The viewed-archive mark: when the window unpacks an archive into a Viewing Area it notes which
// one beside the Settings File ("<base name>-viewed", one "<area>\t<archive>" line per area), so a
// removal (also by an unattended run on that Settings File) leaves that archive alone while its
// files are there to view. Nothing is noted without a Settings File path.
QString viewedMarkPath(const QString &settingsFilePath);
void markViewed(const QString &settingsFilePath, const QString &viewingAreaFolder, const QString &archivePath);
// The archives noted for Viewing Areas that still exist.
QStringList viewedArchives(const QString &settingsFilePath);

struct Outcome {
    QStringList removed; // Windows paths
    QStringList errors;  // "ERROR: " lines of removals that failed
};
// After a successful archive of category at newArchive (a Windows path): removes what the rule
// of the category takes from the archive's folder, among the archives named with its prefix.
Outcome applyAfterArchive(const FlowContext &ctx, std::optional<CategoryId> category, const QString &prefix,
                          const QString &newArchive);

// "Auto Run has removed these old archives: "
QString removedHeader();

} // namespace Retention
