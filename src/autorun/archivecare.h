#pragma once

#include "archive/archiveverify.h"

#include <QList>
#include <QString>
#include <QStringList>

class AliasConfig;
class Clock;
class QTextStream;
class SettingsReader;
struct AppState;
struct CommandLine;

// Keeping the archives a store relies on: checking them whole (--verify, the window's "Verify
// Archives...") and showing what the retention rules would remove next (--retention-plan).
namespace ArchiveCare {

// Every folder the agent writes archives to that exists now: each Data Directory's Archive Folder
// and FTP Upload folder, the Inventory ones, the sibling products' ones and the custom
// destination. Native paths, each once.
QStringList archiveFolders(const AppState &state, const AliasConfig &aliases);

// The passwords an archive of this agent is read with: [EMail] "Password", then the fallback one.
// A saved ZIP password that cannot be read is left out, and error (when given) says why.
QStringList zipPasswords(const SettingsReader &settings, const QString &settingsFilePath, QString *error = nullptr);

// Checks path (an archive or a folder), or every archive folder when it is empty.
QList<ArchiveVerify::Result> verifyArchives(const QString &path, const AppState &state, const AliasConfig &aliases,
                                            const QStringList &passwords);

// One folder (Windows path) and the archive prefix a category writes there.
struct CategoryFolder {
    QString categoryName;
    QString key;
    QString folder;
    QString prefix;
};
// Where each category with a rule writes its archives (the selected Data Directory's folders).
QList<CategoryFolder> retentionFolders(const AppState &state, const AliasConfig &aliases,
                                       const SettingsReader &settings);
// The plan: for each folder, what the next successful archive of its category would remove.
// Lines to print; removals counts the archives named.
QStringList retentionPlan(const AppState &state, const AliasConfig &aliases, const SettingsReader &settings,
                          const QString &settingsFilePath, const Clock &clock, int *removals = nullptr);

// --verify and --retention-plan of the command line; the exit status.
int run(const CommandLine &options, QTextStream &out, const Clock &clock);

} // namespace ArchiveCare

// The same on standard output with the system clock.
int runArchiveCare(const CommandLine &options);
