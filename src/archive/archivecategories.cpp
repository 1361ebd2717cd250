/*
 * Builds each archive category once, as a function-local static, starting from
 * ArchiveCategory::forRow and then adding file groups, filters, Processing labels and hooks
 * (beforeBusy, resolveSite, onEvent, homeGroup) for the job to call. The search and dataSearch
 * helpers make the file groups; dataSearch also adds a filter so lock files are copied to staging
 * but never become entries. The sibling products share siblingCategory, which leaves the Data
 * Directory out and tidies empty folders after a move; Snapwell and Ferrow also get
 * testSourceFirst's check of the chosen source folder. The restore plan's masks give each All
 * Files entry its home group.
 */
#include "archive/archivecategories.h"

#include "datadirs/aliasconfig.h"
#include "datadirs/datadirectories.h"
#include "datadirs/siblingsources.h"
#include "platform/paths.h"
#include "platform/wildcard.h"
#include "base/contact.h"
#include "base/userinterface.h"

#include <QDir>

#include <stdexcept>

namespace ArchiveCategories {

namespace {


// A Search group over the folder, with the category's Processing label showing a dot per file
// while it scans.
ArchiveFileGroup search(const QString &folder = {})
{
    ArchiveFileGroup group;
    group.kind = ArchiveFileGroup::Kind::Search;
    group.folder = folder;
    group.processingLabel = true;
    return group;
}

// A search of a Data Directory's folders: the engine's lock files are staged but never added.
ArchiveFileGroup dataSearch(const QString &folder = {})
{
    // Returning false from add means the file is still copied to staging but is neither stored nor
    // counted.
    ArchiveFileGroup group = search(folder);
    group.add = [](const QString &name) { return !isLockFile(name); };
    return group;
}

// Both labels are set so the job can pick the e-mail label in e-mail mode and the archive label
// otherwise.
ArchiveCategory dataCategory(CategoryId id)
{
    ArchiveCategory c = ArchiveCategory::forRow(id);
    c.processingLabel = UiLabel::ProcessingArchive;
    c.processingLabelEmail = UiLabel::ProcessingEmail;
    return c;
}

void removeEmptyFolder(const QString &folder)
{
    // rmdir leaves a folder that holds anything; an empty text is no folder at all.
    if (!folder.isEmpty())
        QDir().rmdir(toNativePath(excludeTrailingBackslash(folder)));
}

// The sibling products' jobs: folders of their own, the window's panel stays as the user left it,
// and after a move to the custom destination the folders left empty go, in the given order.
ArchiveCategory siblingCategory(CategoryId id, const char *archiveFolder, UiLabel label,
                                std::function<QStringList(const AppState &)> foldersToTidy)
{
    // With needsDirectory off, the job asks resolveSite for its folders instead of the selected
    // Data Directory.
    ArchiveCategory c = ArchiveCategory::forRow(id);
    c.bringsPanelToFront = false;
    c.needsDirectory = false;
    c.processingLabel = label;
    const QString folder = QString::fromLatin1(archiveFolder);
    // The hook sees every event but acts only on Moved. It removes the product's own archive
    // folder first, then each tidy folder in list order.
    c.onEvent = [folder, foldersToTidy](FlowContext &ctx, ArchiveEvent event, const ArchiveSite &, int) {
        if (event != ArchiveEvent::Moved)
            return;
        removeEmptyFolder(folder);
        // foldersToTidy is called when the event fires, so it reads the panel state as it is at
        // that moment.
        for (const QString &other : foldersToTidy(ctx.state))
            removeEmptyFolder(other);
    };
    return c;
}

// Snapwell and Ferrow Interface V2: the folder chosen on the product's panel is tested first; on
// failure the job reports as the source choice says and ends.
void testSourceFirst(ArchiveCategory &c, SiblingSources::Product product, const char *archiveFolder)
{
    // texts.failed is copied here, so a failed line set on the category after this call is not the
    // one reported.
    c.resolveSite = [product, archive = QString::fromLatin1(archiveFolder),
                     failedLine = c.texts.failed](FlowContext &ctx, ArchiveSite &site) {
        const bool snapwell = product == SiblingSources::Product::Snapwell;
        // Snapwell reads the capture fields of the state; every other product reads the Ferrow
        // fields.
        const int pathType = snapwell ? ctx.state.capPathType : ctx.state.ferrowPathType;
        const QString folder = SiblingSources::sourceFolder(
            product, pathType, snapwell ? ctx.state.capPath : ctx.state.ferrowPath);
        // Returning false makes the job end as NotRun, after either the Auto Run line or the
        // message.
        if (folder.isEmpty() || !SiblingSources::holdsProduct(product, folder)) {
            if (ctx.state.autoRunMode)
                DataDirs::addAutoRunError(ctx.state, failedLine);
            else
                ctx.ui.displayMessage(SiblingSources::failureMessage(product, pathType));
            return false;
        }
        // The archive folder keeps the trailing backslash of its constant, so the job can append
        // the archive name directly; the base folder drops it.
        site.sourceFolder = excludeTrailingBackslash(folder);
        site.archiveFolder = archive;
        site.baseFolder = excludeTrailingBackslash(archive);
        return true;
    };
}

// Gives the index of the first plan entry with a matching mask, or -1 when none matches. These
// indexes match the order of allFiles' groups. For example, "colors.txt" matches group 0 through
// settingsTexts before it reaches "*.txt" in group 2, so its home is group 0.
int homeOfAllFilesEntry(const QString &name)
{
    const QList<RestoreFolder> &plan = allFilesRestorePlan();
    for (int group = 0; group < plan.size(); ++group) {
        for (const QString &mask : plan.at(group).masks) {
            if (Wildcard::matches(name, mask))
                return group;
        }
    }
    return -1;
}

} // namespace

QString inventoryMissingMessage()
{
    return QStringLiteral("Tessary Inventory cannot be found on your computer.  Please contact ") +
           QString::fromLatin1(Contact::SalesEmail) + QStringLiteral(" to purchase.");
}

// An alias configuration with no file path is answered from memory. Otherwise the file is loaded
// again on every call, and a failed load or a missing alias gives nothing.
std::optional<QString> readInventoryPath(const AliasConfig &aliases)
{
    const QString alias = QString::fromLatin1(InventoryAlias);
    if (aliases.path().isEmpty()) // a configuration that lives in memory only
        return aliases.isAlias(alias) ? std::optional<QString>(aliases.aliasPath(alias)) : std::nullopt;
    AliasConfig fresh;
    if (!fresh.load(aliases.path()) || !fresh.isAlias(alias))
        return std::nullopt;
    return fresh.aliasPath(alias);
}

bool isReportFile(const QString &name)
{
    // This is a substring test, not a suffix test: "MYSCHED2.DB" holds "SCHED" and is left out,
    // while "REPORT.DB" is taken.
    const QString upper = name.toUpper();
    for (const char *part : {".TXT", "SCHED", "SCRIPTS", "PENDING", "HISTORY", "COMMLOG", "KEYVIOL"}) {
        if (upper.contains(QLatin1String(part)))
            return false;
    }
    return true;
}

bool isLockFile(const QString &name)
{
    const QString upper = name.toUpper();
    // The names must match exactly after upper-casing; "XPARADOX.LCK" is not a lock file.
    return upper == QLatin1String("PARADOX.LCK") || upper == QLatin1String("PDOXUSRS.LCK");
}

const QStringList &settingsTexts()
{
    static const QStringList names{QStringLiteral("autosets.txt"), QStringLiteral("colors.txt"),
                                   QStringLiteral("calendar.txt")};
    return names;
}

const QList<RestoreFolder> &allFilesRestorePlan()
{
    // The list is built on first use. Group 0 carries the settings texts, so they go home to the
    // folder itself even though "*.txt" would also match them in group 2.
    static const QList<RestoreFolder> plan = [] {
        QStringList own{QStringLiteral("tEcrRpt*.*"), QStringLiteral("EcrRpt*.*"),
                        QStringLiteral("AllPolls.*"), QStringLiteral("Machine.*"),
                        QStringLiteral("Scripts.*"),  QStringLiteral("Sched.*")};
        own += settingsTexts();
        return QList<RestoreFolder>{
            {QString(), own},
            {QStringLiteral("Program Data"), {QStringLiteral("*.tEcrPrg*.*"), QStringLiteral("*.EcrPrg*.*")}},
            {QStringLiteral("Program Exports"), {QStringLiteral("*.txt"), QStringLiteral("*.mem")}},
        };
    }();
    return plan;
}

const ArchiveCategory &setupFiles()
{
    static const ArchiveCategory category = [] {
        ArchiveCategory c = dataCategory(CategoryId::Setup);
        // The labels are cleared, so the job's wait label falls back to the mode's standard
        // Processing label.
        c.processingLabel.reset();
        c.processingLabelEmail.reset();
        ArchiveFileGroup names;
        names.kind = ArchiveFileGroup::Kind::Names;
        names.counting = ArchiveCounting::EveryFile;
        // Three tables with three extensions each, plus the three settings texts, make twelve
        // names. Each one that exists is taken and counted.
        for (const char *table : {"Machine", "Scripts", "Sched"}) {
            for (const char *ext : {".DB", ".PX", ".MB"})
                names.names.append(QString::fromLatin1(table) + QString::fromLatin1(ext));
        }
        names.names += settingsTexts();
        c.groups = {names};
        return c;
    }();
    return category;
}

const ArchiveCategory &reportFiles()
{
    static const ArchiveCategory category = [] {
        ArchiveCategory c = dataCategory(CategoryId::Report);
        // Files are chosen by the report rule, and lock files are staged but not added.
        ArchiveFileGroup reports = dataSearch();
        reports.take = isReportFile;
        c.groups = {reports};
        return c;
    }();
    return category;
}

const ArchiveCategory &allProgramFiles()
{
    static const ArchiveCategory category = [] {
        ArchiveCategory c = dataCategory(CategoryId::AllPrgs);
        c.dotCounter = nullptr; // the label counts its dots on its own
        ArchiveFileGroup machine;
        machine.kind = ArchiveFileGroup::Kind::Names;
        machine.names = QStringList{QStringLiteral("Machine.DB"), QStringLiteral("Machine.MB"),
                                    QStringLiteral("Machine.PX")};
        machine.counting = ArchiveCounting::EveryFile;
        // Group 0 is the "Program Data" search and group 1 is the Machine files; the hook below
        // depends on these indexes.
        c.groups = {dataSearch(QStringLiteral("Program Data")), machine};
        c.onEvent = [](FlowContext &ctx, ArchiveEvent event, const ArchiveSite &, int group) {
            // The hook picks the label per event from the current mode, since the same category
            // runs both for archiving and for e-mail.
            const UiLabel label = ctx.state.emailMode ? UiLabel::ProcessingEmail : UiLabel::ProcessingArchive;
            switch (event) {
            case ArchiveEvent::Started:
                ctx.state.archivingDotCounter = 0;
                break;
            case ArchiveEvent::GroupDone:
                // Once Program Data is done, the label reads "Archiving" while the Machine files
                // are taken. Reported then sets "Done", and Ended hides it.
                if (group == 0) {
                    ctx.ui.setLabelText(label, QStringLiteral("Archiving"));
                    ctx.ui.setLabelVisible(label, true);
                }
                break;
            case ArchiveEvent::Reported:
                ctx.ui.setLabelText(label, QStringLiteral("Done"));
                break;
            case ArchiveEvent::Ended:
                ctx.ui.setLabelVisible(label, false);
                break;
            case ArchiveEvent::Moved:
                break;
            }
        };
        return c;
    }();
    return category;
}

const ArchiveCategory &allFiles()
{
    static const ArchiveCategory category = [] {
        ArchiveCategory c = dataCategory(CategoryId::AllFiles);
        // These are the folder, Program Data and Program Exports, in the same order as
        // allFilesRestorePlan, so homeOfAllFilesEntry's indexes match.
        c.groups = {dataSearch(), dataSearch(QStringLiteral("Program Data")),
                    dataSearch(QStringLiteral("Program Exports"))};
        // Setting homeGroup makes the job hold entries and add them last, moving the home copy of
        // a duplicated name after its last copy.
        c.homeGroup = homeOfAllFilesEntry;
        return c;
    }();
    return category;
}

const ArchiveCategory &inventory()
{
    static const ArchiveCategory category = [] {
        ArchiveCategory c = dataCategory(CategoryId::Inventory);
        // The site comes from the alias's PATH through resolveSite below, not from the selected
        // Data Directory.
        c.needsDirectory = false;
        c.groups = {dataSearch()};
        c.failureReport = ArchiveCategory::FailureReport::MessageInEveryMode;
        c.failureMessage = QStringLiteral("You currently have a blank Path in Your BDE. This will not work!");
        // Runs before the busy guard. An unknown alias gives the message alone; an alias that is
        // known but has an unreadable PATH also closes the window.
        c.beforeBusy = [failed = c.texts.failed](FlowContext &ctx, ArchiveOutcome &outcome) {
            const bool known = ctx.aliases.isAlias(QString::fromLatin1(InventoryAlias));
            if (known && readInventoryPath(ctx.aliases))
                return true;
            if (ctx.state.autoRunMode) {
                // Unattended, the cycle goes on with its other categories.
                DataDirs::addAutoRunError(ctx.state, failed);
            } else {
                ctx.ui.displayMessage(inventoryMissingMessage());
                // An alias the engine knows but whose PATH cannot be read ends the program.
                outcome.closeWindow = known;
            }
            return false;
        };
        // Its exceptions go to the job's failure handling, which shows failureMessage in every
        // mode because of MessageInEveryMode.
        c.resolveSite = [](FlowContext &ctx, ArchiveSite &site) {
            const std::optional<QString> path = readInventoryPath(ctx.aliases);
            if (!path)
                throw std::runtime_error("the alias Tessary Inventory cannot be read");
            // A blank PATH would name the current drive's root; a missing folder is not made up.
            if (path->trimmed().isEmpty() || !directoryExists(*path))
                throw std::runtime_error("the alias Tessary Inventory has no usable PATH");
            site.sourceFolder = excludeTrailingBackslash(*path);
            // The archive folder sits inside the source. For "D:\Inv\", the source is "D:\Inv",
            // the archive is "D:\Inv\Inventory Archive Folder\", and the base drops the final
            // backslash.
            site.archiveFolder =
                includeTrailingBackslash(site.sourceFolder) + QStringLiteral("Inventory Archive Folder\\");
            site.baseFolder = excludeTrailingBackslash(site.archiveFolder);
            return true;
        };
        return c;
    }();
    return category;
}

const ArchiveCategory &snapwell()
{
    static const ArchiveCategory category = [] {
        ArchiveCategory c = siblingCategory(
            CategoryId::Capture, SnapwellArchiveFolder, UiLabel::ProcessingCaptureArchive,
            [](const AppState &) {
                // Only the product's default folder is tidied, besides its archive folder.
                return QStringList{QString::fromLatin1(SiblingSources::SnapwellDefaultFolder)};
            });
        ArchiveFileGroup captures = search();
        captures.take = [](const QString &name) { return Wildcard::matches(name, QStringLiteral("*.txt")); };
        c.groups = {captures};
        testSourceFirst(c, SiblingSources::Product::Snapwell, SnapwellArchiveFolder);
        return c;
    }();
    return category;
}

const ArchiveCategory &ferrowInterfaceV2()
{
    static const ArchiveCategory category = [] {
        ArchiveCategory c = siblingCategory(
            CategoryId::Ferrow, FerrowArchiveFolder,
            UiLabel::ProcessingFerrowArchive, [](const AppState &state) {
                const QString source = SiblingSources::sourceFolder(SiblingSources::Product::Ferrow,
                                                                    state.ferrowPathType, state.ferrowPath);
                // An empty source gives an empty entry, which removeEmptyFolder ignores, followed
                // by the default folder.
                return QStringList{source.isEmpty() ? QString() : windowsJoin(source, QStringLiteral("DATA")),
                                   QString::fromLatin1(SiblingSources::FerrowDefaultFolder)};
            });
        // Only the "DATA" subfolder of the tested source is searched. Every file there is taken,
        // and no filter is applied.
        c.groups = {search(QStringLiteral("DATA"))};
        testSourceFirst(c, SiblingSources::Product::Ferrow, FerrowArchiveFolder);
        return c;
    }();
    return category;
}

const ArchiveCategory &brackwater()
{
    static const ArchiveCategory category = [] {
        ArchiveCategory c = siblingCategory(
            CategoryId::Brackwater, BrackwaterArchiveFolder, UiLabel::ProcessingArchive,
            [](const AppState &state) {
                return QStringList{state.brackwaterPath, QString::fromLatin1(BrackwaterProductFolder)};
            });
        // Its lines differ from the pattern of the others; a failed job gets one in that pattern.
        c.texts.noFiles = QStringLiteral("ERROR: Auto Archiving/Emailing Brackwater: NO FILES");
        c.texts.tooLarge = QStringLiteral("ERROR: Auto Archiving Brackwater: FILE TOO LARGE");
        ArchiveFileGroup tables = search();
        // Every file is staged, but only names containing ".IDX" or ".DAT" anywhere become entries
        // and count.
        tables.add = [](const QString &name) {
            const QString upper = name.toUpper();
            return upper.contains(QLatin1String(".IDX")) || upper.contains(QLatin1String(".DAT"));
        };
        c.groups = {tables};
        // No source test is made: the panel's path is used as it stands, and the site always
        // resolves.
        c.resolveSite = [](FlowContext &ctx, ArchiveSite &site) {
            site.sourceFolder = ctx.state.brackwaterPath;
            site.archiveFolder = QString::fromLatin1(BrackwaterArchiveFolder);
            site.baseFolder = excludeTrailingBackslash(site.archiveFolder);
            return true;
        };
        return c;
    }();
    return category;
}

} // namespace ArchiveCategories
