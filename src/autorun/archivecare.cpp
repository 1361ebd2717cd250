/*
 * Runs archive maintenance from the command line: it can check every known archive and print which
 * archives the next archive of each category would remove under Archive Retention. run loads the
 * alias file, finds the data directories, reads the Settings File and applies it to the state
 * before it builds any folder list from that state. archiveFolders and retentionFolders both
 * gather folders from the data directories, the inventory alias, the fixed sibling folders and the
 * destination path, and they drop any folder already listed under another spelling.
 */
#include "autorun/archivecare.h"

#include "archive/archivecategories.h"
#include "archive/archivejob.h"
#include "archive/categoryrules.h"
#include "archive/retention.h"
#include "archive/zipeventhandlers.h"
#include "autorun/commandline.h"
#include "autorun/mainsettings.h"
#include "base/appstate.h"
#include "base/settingsfile.h"
#include "datadirs/aliasconfig.h"
#include "datadirs/datadirectories.h"
#include "ftp/ftpflows.h"
#include "platform/clock.h"
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTextStream>

namespace ArchiveCare {

namespace {

// canonicalFilePath resolves links and "." or ".." but is empty for a path that does not exist, so
// the absolute path stands in. Either way, two spellings of one folder compare equal.
QString identity(const QString &nativePath)
{
    const QFileInfo info(nativePath);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// Empty when the inventory alias is not defined, which the callers take as "no inventory folders".
QString inventoryFolder(const AliasConfig &aliases)
{
    const QString inventory = DataDirs::aliasName(DataDirs::InventoryIndex);
    return aliases.isAlias(inventory) ? aliases.aliasPath(inventory) : QString();
}

// The sibling products' fixed folders.
struct Sibling {
    CategoryId category;
    const char *archiveFolder;
    const char *uploadFolder;
};
// Each fixed folder is tied to one category, so retentionFolders applies that category's rule and
// prefix only to its own sibling's folders.
const Sibling Siblings[] = {
    {CategoryId::Capture, ArchiveCategories::SnapwellArchiveFolder, FtpFlows::SnapwellUploadFolder},
    {CategoryId::Ferrow, ArchiveCategories::FerrowArchiveFolder, FtpFlows::FerrowUploadFolder},
    {CategoryId::Brackwater, ArchiveCategories::BrackwaterArchiveFolder, FtpFlows::BrackwaterUploadFolder},
};

// Example: days 30 and count 5 give "keeps the last 30 days and the last 5 archives"; a rule with
// only days set gives just the days part.
QString ruleText(const Retention::Rule &rule)
{
    QStringList parts;
    if (rule.days > 0)
        parts.append(QStringLiteral("the last %1 days").arg(rule.days));
    if (rule.count > 0)
        parts.append(QStringLiteral("the last %1 archives").arg(rule.count));
    return QStringLiteral("keeps ") + parts.join(QStringLiteral(" and "));
}

} // namespace

// The folders are first gathered in Windows form: an archive folder and an FTP upload folder for
// each data directory below the inventory index, the inventory's two folders, every sibling's two
// folders, and the destination when pathType is 1. Only existing directories are returned in
// native form, each once.
QStringList archiveFolders(const AppState &state, const AliasConfig &aliases)
{
    QStringList windowsFolders;
    for (int i = 0; i < DataDirs::InventoryIndex; ++i) {
        const QString folder = state.directoryPaths[i];
        if (folder.isEmpty())
            continue;
        windowsFolders.append(ArchiveJob::dataArchiveFolder(folder, DataDirs::brandWord(i)));
        windowsFolders.append(includeTrailingBackslash(folder) + DataDirs::brandWord(i) + QStringLiteral(" FTP Upload\\"));
    }
    const QString inventory = inventoryFolder(aliases);
    if (!inventory.isEmpty()) {
        windowsFolders.append(windowsJoin(inventory, QStringLiteral("Inventory Archive Folder")));
        windowsFolders.append(windowsJoin(inventory, QStringLiteral("Inventory FTP Upload")));
    }
    for (const Sibling &sibling : Siblings) {
        windowsFolders.append(QString::fromLatin1(sibling.archiveFolder));
        windowsFolders.append(QString::fromLatin1(sibling.uploadFolder));
    }
    if (state.pathType == 1 && !state.path.isEmpty())
        windowsFolders.append(state.path);

    QStringList folders;
    QSet<QString> seen;
    for (const QString &folder : windowsFolders) {
        // The trailing backslash is dropped before conversion so that QFileInfo tests the folder
        // itself.
        const QString native = toNativePath(excludeTrailingBackslash(folder));
        // A folder reached again under another spelling is skipped, and the first spelling is the
        // one kept.
        if (!QFileInfo(native).isDir() || seen.contains(identity(native)))
            continue;
        seen.insert(identity(native));
        folders.append(native);
    }
    return folders;
}

// The configured password comes first and the fallback second, skipped when it equals the first.
// error is set only when the configured password cannot be read; an empty configured password is
// left out without an error.
QStringList zipPasswords(const SettingsReader &settings, const QString &settingsFilePath, QString *error)
{
    QStringList passwords;
    QString secretError;
    const std::optional<QString> email = Settings::readZipPassword(settings, &secretError);
    if (!email && error)
        *error = secretError;
    if (email && !email->isEmpty())
        passwords.append(*email);
    // The returned reader is called at once, so the Settings File is read here.
    const QString fallback = ZipEventHandlers::fallbackPasswordIn(settingsFilePath)();
    if (!fallback.isEmpty() && !passwords.contains(fallback))
        passwords.append(fallback);
    return passwords;
}

// A given path is verified on its own; an empty one means every folder that archiveFolders finds.
QList<ArchiveVerify::Result> verifyArchives(const QString &path, const AppState &state, const AliasConfig &aliases,
                                            const QStringList &passwords)
{
    if (!path.isEmpty())
        return ArchiveVerify::verifyPath(toNativePath(path), passwords);
    QList<ArchiveVerify::Result> results;
    for (const QString &folder : archiveFolders(state, aliases))
        results.append(ArchiveVerify::verifyPath(folder, passwords));
    return results;
}

// Each result pairs a category's folder with the file name prefix its archives carry there.
// Categories whose rule keeps everything are skipped, and so is any repeat with the same key, the
// same prefix and the same folder identity.
QList<CategoryFolder> retentionFolders(const AppState &state, const AliasConfig &aliases,
                                       const SettingsReader &settings)
{
    QList<CategoryFolder> folders;
    const Settings::FtpSettings ftp = Settings::readFtpSection(settings);
    const QString anyLabel = ftp.customName;
    // The site name is used for the side-panel categories only when the custom site is selected
    // (custom == 1); the other categories take it always.
    const QString customLabel = ftp.custom == 1 ? ftp.customName : QString();
    const auto add = [&](const ArchiveCategory &category, const QString &folder, const QString &prefix) {
        if (folder.isEmpty() || !category.id)
            return;
        const QString key = CategoryTable::settingsKey(*category.id);
        if (Retention::ruleFor(settings, key).keepsAll())
            return;
        for (const CategoryFolder &known : std::as_const(folders)) {
            if (known.key == key && known.prefix == prefix &&
                identity(toNativePath(known.folder)) == identity(toNativePath(folder)))
                return;
        }
        folders.append({category.name, key, includeTrailingBackslash(folder), prefix});
    };
    const auto addDestination = [&](const ArchiveCategory &category) {
        if (state.pathType == 1 && isUsableFolderPath(state.path))
            add(category, state.path, category.prefix);
    };

    int index = -1;
    QString brand;
    // A data directory counts only when getAliasInfo succeeds and gives an index whose path is
    // set.
    const bool directory =
        DataDirs::getAliasInfo(state, index, brand) && index >= 0 && !state.directoryPaths[index].isEmpty();
    const QString folder = directory ? state.directoryPaths[index] : QString();
    const QString inventory = inventoryFolder(aliases);
    // Uploads are named as the upload flows name them: a category whose item shows a panel first
    // takes the site's name only for the custom site.
    for (const CategoryRow &row : CategoryTable::rows()) {
        const ArchiveCategory &category = archiveRule(row.id);
        const QString label = row.sidePanel ? customLabel : anyLabel;
        switch (row.source) {
        case CategorySource::DataDirectory:
            if (!directory)
                continue;
            add(category, ArchiveJob::dataArchiveFolder(folder, brand), category.prefix);
            // The upload prefix is the label, "_", the brand word, then the category prefix. With
            // label "Site", brand "B" and prefix "_Q" it is "Site_B_Q".
            add(category, includeTrailingBackslash(folder) + brand + QStringLiteral(" FTP Upload\\"),
                label + u'_' + brand + category.prefix);
            break;
        case CategorySource::Inventory:
            if (inventory.isEmpty())
                continue;
            add(category, windowsJoin(inventory, QStringLiteral("Inventory Archive Folder")), category.prefix);
            add(category, windowsJoin(inventory, QStringLiteral("Inventory FTP Upload")), label + category.prefix);
            break;
        case CategorySource::Sibling:
            for (const Sibling &sibling : Siblings) {
                if (sibling.category != row.id)
                    continue;
                add(category, QString::fromLatin1(sibling.archiveFolder), category.prefix);
                add(category, QString::fromLatin1(sibling.uploadFolder), label + u'_' + category.prefix);
            }
            break;
        }
        // Every category also gets the destination folder, when one is set and usable, under its
        // plain prefix.
        addDestination(category);
    }
    return folders;
}

// Nothing is removed here; each line reports one folder's count and lists the paths that would go.
// The total goes through removals when it is given.
QStringList retentionPlan(const AppState &state, const AliasConfig &aliases, const SettingsReader &settings,
                          const QString &settingsFilePath, const Clock &clock, int *removals)
{
    QStringList lines;
    int count = 0;
    const QList<CategoryFolder> folders = retentionFolders(state, aliases, settings);
    // With no folders, one line says why: either some rule exists but none of its folders were
    // found, or no category has a rule at all.
    if (folders.isEmpty()) {
        bool anyRule = false;
        for (const QString &key : Retention::categoryKeys())
            anyRule = anyRule || !Retention::ruleFor(settings, key).keepsAll();
        lines.append(anyRule ? QStringLiteral("No archive folder of a category with a rule was found (is a Data "
                                              "Directory selected?); nothing would be removed.")
                             : QStringLiteral("Archive Retention keeps every archive: no category has a rule in [%1].")
                                   .arg(Retention::Section));
    }
    const QStringList viewed = Retention::viewedArchives(settingsFilePath);
    for (const CategoryFolder &entry : folders) {
        const Retention::Rule rule = Retention::ruleFor(settings, entry.key);
        const QList<Retention::Archive> archives = Retention::archivesIn(entry.folder, entry.prefix);
        // The next archive will be the newest, so the count rule keeps one fewer of these.
        const QStringList remove = Retention::removals(archives, rule, clock.now(), viewed, 1);
        lines.append(QStringLiteral("%1 (%2) in %3: %4 of %5 archives would be removed")
                         .arg(entry.categoryName, ruleText(rule), entry.folder)
                         .arg(remove.size())
                         .arg(archives.size()));
        for (const QString &path : remove)
            lines.append(QStringLiteral("  remove %1").arg(path));
        count += int(remove.size());
    }
    if (removals)
        *removals = count;
    return lines;
}

// The status is 1 when the Settings File cannot be read, when the password cannot be read, or when
// any archive is bad. The retention plan never changes the status.
int run(const CommandLine &options, QTextStream &out, const Clock &clock)
{
    AliasConfig aliases;
    aliases.load(options.aliasFile());
    AppState state;
    DataDirs::findDataDirectories(aliases, state);
    const SettingsFile file(options.settingsFile());
    QString error;
    const std::optional<SettingsValues> settings = file.readValues(&error);
    if (!settings) {
        out << "The Settings File cannot be read: " << error << '\n';
        out.flush();
        return 1;
    }
    MainSettings::applyOnShow(state, *settings);

    int status = 0;
    if (options.verify) {
        QString secretError;
        const QStringList passwords = zipPasswords(*settings, file.path(), &secretError);
        // Encrypted archives would read as bad for want of it: the cause comes first.
        if (!secretError.isEmpty()) {
            out << "ERROR: " << secretError << '\n';
            status = 1;
        }
        const QList<ArchiveVerify::Result> results = verifyArchives(options.verifyPath, state, aliases, passwords);
        int bad = 0;
        for (const ArchiveVerify::Result &result : results) {
            out << result.line() << '\n';
            if (!result.ok)
                ++bad;
        }
        out << results.size() << " archives checked, " << bad << " bad.\n";
        if (bad > 0)
            status = 1;
    }
    if (options.retentionPlan) {
        out << "What the next archive of each category would remove (Archive Retention):\n";
        for (const QString &line : retentionPlan(state, aliases, *settings, file.path(), clock))
            out << line << '\n';
    }
    out.flush();
    return status;
}

} // namespace ArchiveCare

// Uses standard output and the system clock.
int runArchiveCare(const CommandLine &options)
{
    QTextStream out(stdout);
    return ArchiveCare::run(options, out, SystemClock::instance());
}
