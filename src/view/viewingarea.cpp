#include "view/viewingarea.h"

#include "archive/archivecategories.h"
#include "archive/leftovers.h"
#include "archive/retention.h"
#include "archive/zipcomponent.h"
#include "base/joblock.h"
#include "datadirs/aliasconfig.h"
#include "datadirs/datadirectories.h"
#include "platform/clock.h"
#include "platform/filesearch.h"
#include "platform/paths.h"
#include "base/appstate.h"
#include "base/contact.h"
#include "base/flowcontext.h"
#include "base/modalresult.h"
#include "base/userinterface.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <utility>

namespace ViewingArea {

namespace {

constexpr UiLabel LblProcessing = UiLabel::Processing;
constexpr UiPanel PnlView = UiPanel::View;
const QString Processing = QStringLiteral("Processing");
const QString Done = QStringLiteral("Done");
const QString ErrorCaption = QStringLiteral("Tessary Archive Agent");

const QString ParadoxLock = QStringLiteral("PARADOX.LCK");
const QString UsersLock = QStringLiteral("PDOXUSRS.LCK");

const QString ProgramData = QStringLiteral("\\Program Data");
const QString ProgramExports = QStringLiteral("\\Program Exports");
const QString Backup = QStringLiteral("\\Backup");

const QString AllFilesFilter = QStringLiteral("All Files Archives (*.zip)|AllFiles*.zip|PKZip Archives "
                                              "(*.zip)|*.ZIP|Self Extracting Archives (*.exe)|*.EXE|"
                                              "All Files|*.*");

QString supportEmail()
{
    return QString::fromLatin1(Contact::SupportEmail);
}

QString nothingToResetMessage()
{
    return QStringLiteral(
        "No data directories to reset.  All data directories are currently using their default paths.");
}

QString resetFailedMessage(const QString &folder)
{
    return QStringLiteral("Your polling software could not be updated.  Email ") + supportEmail() +
           QStringLiteral(" for directions on manually changing your BDE path.  Be sure to write down the "
                          "following path: ") +
           folder;
}

// Runs a function when the scope ends, however it ends.
template <typename F> class AtScopeEnd {
public:
    explicit AtScopeEnd(F f) : m_f(std::move(f)) {}
    ~AtScopeEnd() { m_f(); }
    AtScopeEnd(const AtScopeEnd &) = delete;
    AtScopeEnd &operator=(const AtScopeEnd &) = delete;

private:
    F m_f;
};

bool deleteFile(const QString &windowsPath)
{
    const QString native = toNativePath(windowsPath);
    return !native.isEmpty() && QFile::remove(native);
}

bool removeFolder(const QString &windowsPath)
{
    const QString native = toNativePath(windowsPath);
    return !native.isEmpty() && QDir().rmdir(native);
}

bool sameFile(const QString &windowsA, const QString &windowsB)
{
    const QFileInfo a(toNativePath(windowsA));
    const QFileInfo b(toNativePath(windowsB));
    return a.exists() && b.exists() && a.canonicalFilePath() == b.canonicalFilePath();
}

// One "." on the View panel's label per file, back to "Processing" after 20.
void stepDots(AppState &state, UserInterface &ui)
{
    if (state.dotCounter >= 20) {
        ui.setLabelText(LblProcessing, Processing);
        state.dotCounter = 0;
    } else {
        ui.setLabelText(LblProcessing, ui.labelText(LblProcessing) + QLatin1Char('.'));
        ++state.dotCounter;
    }
}

// Deletes the plain files (not folders) of a folder; a missing folder has none. keep is never
// deleted. onDeleted runs after each deleted file. Returns the number of files that stayed.
template <typename OnDeleted>
int deletePlainFiles(const QString &folder, const QString &keep, OnDeleted onDeleted)
{
    int failed = 0;
    const QList<FoundFile> entries = findEntries(folder, QStringLiteral("*.*"), FileAttr::AnyFile);
    for (const FoundFile &entry : entries) {
        if (entry.attributes & FileAttr::Directory)
            continue;
        const QString path = windowsJoin(folder, entry.name);
        if (!keep.isEmpty() && sameFile(path, keep))
            continue;
        if (deleteFile(path))
            onDeleted();
        else
            ++failed;
    }
    return failed;
}

enum class LockOutcome {
    Clear,        // no lock file (any longer): go on
    Declined,     // an answer was not Yes
    Deleted,      // the user let them be deleted and they were
    DeleteFailed, // a lock file could not be deleted (already reported)
};

// The lock-file dialogue on a Data Directory's folder. The failure messages end in the caller's
// own words ("Click OK to exit is operation." or "... this operation.").
LockOutcome lockFileDialogue(UserInterface &ui, const QString &folder, const QString &alias,
                             const QString &failureEnding)
{
    const QString paradox = windowsJoin(folder, ParadoxLock);
    const QString users = windowsJoin(folder, UsersLock);
    auto anyLock = [&] { return fileExists(paradox) || fileExists(users); };

    if (anyLock()) {
        const int answer =
            ui.askYesNo(alias + QStringLiteral(" appears to be in use.  Please close your polling software.  "
                                               "Would you like to retry viewing the data "
                                               "files?  Selecting No will exit this operation."));
        if (answer != ModalResult::Yes)
            return LockOutcome::Declined;
    }
    if (!anyLock())
        return LockOutcome::Clear;

    const int answer =
        ui.askYesNo(alias + QStringLiteral(" still appears to be in use.  Please close your polling "
                                           "software.  Would you like the software to try to "
                                           "delete the lock files?  Selecting No will exit this operation."));
    if (answer != ModalResult::Yes)
        return LockOutcome::Declined;

    const QString advice =
        QStringLiteral("  Please restart your computer and try opening this program again.  ") +
        failureEnding;
    bool failed = false;
    if (fileExists(paradox) && !deleteFile(paradox)) {
        ui.displayMessage(QStringLiteral("Paradox.lck could not be removed.") + advice);
        failed = true;
    }
    if (fileExists(users) && !deleteFile(users)) {
        ui.displayMessage(QStringLiteral("Pdoxusrs.lck could not be removed.") + advice);
        failed = true;
    }
    return failed ? LockOutcome::DeleteFailed : LockOutcome::Deleted;
}

// Puts one register alias back to its Data Directory's folder with the messages of "Restore Path".
bool resetToDataDirectory(FlowContext &ctx, int index)
{
    const QString alias = DataDirs::aliasName(index);
    const QString folder = ctx.state.directoryPaths[index];
    if (!resetAlias(ctx.aliases, alias, folder)) {
        ctx.ui.displayMessage(resetFailedMessage(folder));
        return false;
    }
    ctx.state.viewingActive = false;
    ctx.ui.displayMessage(
        QStringLiteral("Your ") + alias + QStringLiteral(" polling software directory is now reset to: ") +
        folder + QStringLiteral(". You MUST restart Tessary Polling for these changes to take effect."));
    return true;
}

// Indexes of the register aliases whose PATH is a viewing path, in index order.
QList<int> viewingAliases(const AliasConfig &aliases)
{
    QList<int> indexes;
    const auto paths = readAliasPaths(aliases);
    for (int i = 0; i < RegisterAliasCount; ++i) {
        if (isViewingPath(paths[i]))
            indexes.append(i);
    }
    return indexes;
}

// An extraction that gave nothing to view; what the user was told already, if anything, is enough.
struct NothingToView {
    QString message; // empty when the password warning said it all
};

// Unpacks an All Files archive into the Viewing Area as the All Files restore lays it out. The
// archive is opened before anything is deleted, so an unreadable pick leaves the area as it was.
// Throws NothingToView when an entry was refused for its password or nothing was extracted: the
// alias must then keep pointing at the live data.
void extractIntoViewingArea(FlowContext &ctx, const QString &archive, const QString &area)
{
    if (!fileExists(archive))
        throw ZipError(QStringLiteral("The archive %1 does not exist.").arg(archive));
    ZipComponent &zip = ctx.zip;
    zip.setFileName(archive);
    // A zip bomb is refused before the Viewing Area loses a file.
    QList<ZipEntry> writing;
    for (const ArchiveCategories::RestoreFolder &target : ArchiveCategories::allFilesRestorePlan()) {
        for (const QString &mask : target.masks)
            writing += zip.entries(mask);
    }
    zip.checkExtraction(writing, area);

    const QString data = area + ProgramData;
    const QString exports = area + ProgramExports;
    const QString backup = area + Backup;
    for (const QString &folder : {area, data, exports})
        forceDirectories(folder);
    for (const QString &folder : {area, data, backup})
        deletePlainFiles(folder, archive, [] {});

    // The archive's own report, so a wrong password is heard of in this extraction too.
    ctx.state.wrongPassword = false;
    ctx.state.passwordWarned = false;

    // The same folders and masks as the All Files restore, but below the Viewing Area.
    int extracted = 0;
    QStringList refused;
    for (const ArchiveCategories::RestoreFolder &target : ArchiveCategories::allFilesRestorePlan()) {
        zip.setBaseDirectory(target.folder.isEmpty() ? area : windowsJoin(area, target.folder));
        for (const QString &mask : target.masks) {
            const ZipExtractResult result = zip.extractFiles(mask);
            extracted += result.extracted;
            refused += result.failed;
        }
    }
    // A wrong password (also one that passed the check byte and then read as junk) leaves entries
    // out: an incomplete view is no view. The need-password handler has warned already.
    if (!refused.isEmpty() || ctx.state.wrongPassword) {
        zip.resetMeter();
        throw NothingToView{ctx.state.passwordWarned
                                ? QString()
                                : QStringLiteral("These files could not be read from %1:\n%2")
                                      .arg(archive, refused.join(u'\n'))};
    }
    if (extracted == 0) {
        zip.resetMeter();
        throw NothingToView{QStringLiteral("The archive %1 holds no files to view. Your polling "
                                           "software was not changed.")
                                .arg(archive)};
    }
    for (const QString &name : ArchiveCategories::settingsTexts()) {
        const QString path = windowsJoin(exports, name);
        if (fileExists(path))
            deleteFile(path);
    }
    zip.resetMeter();
}

} // namespace

// --- Time limit ------------------------------------------------------------------------------

void ViewTimeLimit::start(const QDateTime &now, int intervalMs)
{
    m_interval = intervalMs;
    m_due = now.addMSecs(intervalMs);
    m_active = true;
}

void ViewTimeLimit::stop()
{
    m_active = false;
}

bool ViewTimeLimit::expired(const QDateTime &now) const
{
    return m_active && now >= m_due;
}

// --- Paths and the alias switch --------------------------------------------------------------

QString viewingFolder(const QString &dataDirectory)
{
    return dataDirectory + QLatin1Char('\\') + QLatin1String(FolderName);
}

bool isViewingPath(const QString &path)
{
    return path.contains(QLatin1String(FolderName));
}

std::array<QString, RegisterAliasCount> readAliasPaths(const AliasConfig &aliases)
{
    std::array<QString, RegisterAliasCount> paths;
    for (int i = 0; i < RegisterAliasCount; ++i) {
        const QString alias = DataDirs::aliasName(i);
        if (aliases.isAlias(alias))
            paths[i] = aliases.aliasPath(alias);
    }
    return paths;
}

bool switchAlias(AliasConfig &aliases, const QString &alias, const QString &folder, QString *error)
{
    const QStringList before = aliases.getAliasParams(alias);
    if (before.isEmpty()) {
        if (error)
            *error = QStringLiteral("Unknown alias: %1").arg(alias);
        return false;
    }
    QStringList after = before;
    after[0] = QStringLiteral("PATH=") + folder;
    if (!aliases.setAliasParams(alias, after, error))
        return false;
    if (aliases.saveConfigFile(error))
        return true;
    // The file kept the old PATH; so must the configuration in memory.
    aliases.setAliasParams(alias, before);
    return false;
}

bool resetAlias(AliasConfig &aliases, const QString &alias, const QString &folder, QString *error)
{
    if (!directoryExists(folder))
        forceDirectories(folder);
    return switchAlias(aliases, alias, folder, error);
}

// --- Lock files ------------------------------------------------------------------------------

bool checkLockFiles(FlowContext &ctx, int index)
{
    const LockOutcome outcome =
        lockFileDialogue(ctx.ui, ctx.state.directoryPaths[index], DataDirs::aliasName(index),
                         QStringLiteral("Click OK to exit is operation."));
    return outcome == LockOutcome::Clear || outcome == LockOutcome::Deleted;
}

// --- View All Files --------------------------------------------------------------------------

void viewAllFiles(FlowContext &ctx, ViewingWindow &window)
{
    AppState &state = ctx.state;
    UserInterface &ui = ctx.ui;

    int index = -1;
    QString brand;
    if (!DataDirs::requireAliasInfo(state, ui, index, brand))
        return;
    const QString folder = state.directoryPaths[index];
    const QString alias = DataDirs::aliasName(index);
    const QString area = viewingFolder(folder);

    window.setAliasSelectionEnabled(false);
    ui.setNavigationEnabled(false, PnlView);
    // However the item ends: the window usable again, no extraction state left behind.
    const AtScopeEnd restore([&] {
        window.stopProcessingDots();
        state.overwriteMode = ModalResult::No;
        ctx.zip.closeArchive();
        ui.setNavigationEnabled(true, PnlView);
        ui.setLabelVisible(LblProcessing, false);
        window.setAliasSelectionEnabled(!state.viewingActive);
    });

    // Here the item always ends after the second question: the user starts it again.
    if (lockFileDialogue(ui, folder, alias, QStringLiteral("Click OK to exit this operation.")) !=
        LockOutcome::Clear)
        return;

    const int answer = ui.askLongMessage(
        QStringLiteral(
            "This procedure will extract your selected archive to a temporary directory for viewing. If "
            "files exist within this temporary directory they will be deleted.  After the files are "
            "extracted please enter polling to view your archived data.  When this archive program is "
            "closed your polling software will be reset to the default path and you will need to restart "
            "polling. You can also manually reset the path by clicking the Restore Path button.  Your "
            "current polling directory is: ") +
        folder + QStringLiteral(".  Your path will be changed to: ") + folder +
        QStringLiteral("\\Temporary Viewing Area. Do you want to continue?."));
    if (answer != ModalResult::Yes)
        return;

    state.overwriteMode = ModalResult::YesToAll;
    state.dotCounter = 0;
    window.startProcessingDots();
    const QString archive =
        ui.pickOpenFile(QString(), AllFilesFilter, QString(),
                        folder + QLatin1Char('\\') + brand + QStringLiteral(" Archive Folder"));
    if (archive.isEmpty())
        return;

    ui.setLabelText(LblProcessing, Processing);
    ui.setLabelVisible(LblProcessing, true);
    // A partial archive a killed job left ("AllFiles ....zip.Ab12Cd") is no archive to view.
    if (!archive.contains(QLatin1String("AllFiles")) || Leftovers::isLeftoverName(extractFileName(archive), Leftovers::archivePrefixes())) {
        ui.displayMessage(QStringLiteral(
            "File name does not conform to specified naming conventions.  Please select another file."));
        return;
    }

    // Held until the alias points at what was extracted.
    const JobLock lock(ctx, LblProcessing);
    if (!lock.held()) {
        ui.displayMessage(lock.failureText());
        return;
    }
    ui.setLabelText(LblProcessing, Processing);
    ui.setLabelVisible(LblProcessing, true);

    try {
        extractIntoViewingArea(ctx, archive, area);
    } catch (const NothingToView &nothing) {
        if (!nothing.message.isEmpty())
            ui.displayMessage(nothing.message);
        return;
    } catch (const ZipError &e) {
        ui.platformMessageBox(e.message(), ErrorCaption, UserInterface::MbOk, UserInterface::MbIconError);
        return;
    } catch (const std::exception &e) {
        ui.platformMessageBox(QString::fromLocal8Bit(e.what()), ErrorCaption, UserInterface::MbOk,
                              UserInterface::MbIconError);
        return;
    }

    window.stopProcessingDots();
    ui.setLabelText(LblProcessing, Done);
    // Marked before the switch: from then on no retention rule removes the archive being viewed.
    Retention::markViewed(ctx.settings.path(), area, archive);
    if (switchAlias(ctx.aliases, alias, area)) {
        state.viewingActive = true;
        // The time limit runs only while the alias really points at the Viewing Area.
        window.startTimeLimit(ViewTimeLimitMs);
        ui.displayMessage(QStringLiteral("Your polling software is now setup to view your extracted data. "
                                         "Please open Tessary Polling  When this "
                                         "archive program is closed your polling software will be reset to "
                                         "your default directory. You MUST "
                                         "restart Tessary Polling for these changes to take effect."));
    } else {
        ui.displayMessage(QStringLiteral("Your polling software could not be updated.  To view your files "
                                         "please restart your computer and try "
                                         "the update again; needed files may be in use."));
    }
}

// --- Delete Viewing Files --------------------------------------------------------------------

void deleteViewingFiles(FlowContext &ctx)
{
    AppState &state = ctx.state;
    UserInterface &ui = ctx.ui;
    if (state.viewingActive) {
        ui.displayMessage(QStringLiteral("You need to restore your data directory path for this option to "
                                         "work. Please click the Restore Path "
                                         "option."));
        return;
    }

    ui.setNavigationEnabled(false, PnlView);
    const AtScopeEnd restore([&] { ui.setNavigationEnabled(true, PnlView); });

    int index = -1;
    QString brand;
    if (!DataDirs::requireAliasInfo(state, ui, index, brand))
        return;
    const QString alias = DataDirs::aliasName(index);
    const QString area = viewingFolder(state.directoryPaths[index]);

    if (ui.askYesNo(QStringLiteral("Are you sure you want to delete your ") + alias +
                    QStringLiteral(" temporary viewing files?  This operation cannot be reversed.")) !=
        ModalResult::Yes)
        return;

    const JobLock lock(ctx, LblProcessing);
    if (!lock.held()) {
        ui.displayMessage(lock.failureText());
        return;
    }
    state.dotCounter = 0;
    ui.setLabelText(LblProcessing, Processing);
    ui.setLabelVisible(LblProcessing, true);
    const QString subfolders[] = {area + ProgramData, area + ProgramExports, area + Backup};
    for (const QString &folder : {area, subfolders[0], subfolders[1], subfolders[2]}) {
        deletePlainFiles(folder, QString(), [&] {
            stepDots(state, ui);
            ui.processEvents();
        });
    }
    for (const QString &folder : subfolders) {
        if (directoryExists(folder))
            removeFolder(folder);
    }
    if (directoryExists(area))
        removeFolder(area);

    ui.setLabelText(LblProcessing, Done);
    if (directoryExists(area)) {
        // Something in use (or a folder of the user's own) stayed: saying "deleted" would be untrue.
        ui.displayMessage(
            QStringLiteral("Some of your ") + alias +
            QStringLiteral(" temporary viewing files could not be deleted.  Please close your polling "
                           "software and try again."));
        return;
    }
    ui.displayMessage(QStringLiteral("Your ") + alias +
                      QStringLiteral(" temporary viewing files have been deleted."));
}

// --- Restore Path and the automatic reset ----------------------------------------------------

void restorePath(FlowContext &ctx, ViewingWindow &window)
{
    UserInterface &ui = ctx.ui;
    ui.setNavigationEnabled(false, UiPanel::None);
    window.stopTimeLimit();

    // With nothing asked, nothing refused: the view is over.
    int lastAnswer = ModalResult::Yes;
    const QList<int> viewing = viewingAliases(ctx.aliases);
    for (const int i : viewing) {
        lastAnswer = ui.askYesNo(
            QStringLiteral("Your ") + DataDirs::aliasName(i) +
            QStringLiteral(" data directory is set to a temporary viewing directory.  Do you want "
                           "to reset your path?"));
        if (lastAnswer != ModalResult::Yes)
            break;
        resetToDataDirectory(ctx, i);
    }
    if (viewing.isEmpty())
        ui.displayMessage(nothingToResetMessage());

    ui.setNavigationEnabled(true, UiPanel::None);
    if (lastAnswer == ModalResult::Yes) {
        ctx.state.viewingActive = false;
        window.enableGroupListsAndSelection();
    }
}

void autoResetPath(FlowContext &ctx, ViewingWindow &window)
{
    window.stopTimeLimit();
    if (window.showCountdown() != ModalResult::Yes) {
        window.startTimeLimit(ViewTimeLimitMs);
        return;
    }
    const QList<int> viewing = viewingAliases(ctx.aliases);
    for (const int i : viewing) {
        if (resetToDataDirectory(ctx, i))
            window.enableGroupListsAndSelection();
    }
    if (viewing.isEmpty())
        ctx.ui.displayMessage(nothingToResetMessage());
}

bool timeLimitTick(FlowContext &ctx, ViewingWindow &window, const ViewTimeLimit &limit)
{
    if (!limit.expired(ctx.clock.now()))
        return false;
    autoResetPath(ctx, window);
    return true;
}

// --- Start-up and close ----------------------------------------------------------------------

void startupCheck(AliasConfig &aliases, AppState &state, UserInterface &ui)
{
    const QString tail = QLatin1String(FolderName);
    for (int i = 0; i < RegisterAliasCount; ++i) {
        const QString alias = DataDirs::aliasName(i);
        if (!aliases.isAlias(alias))
            continue;
        const QString path = aliases.aliasPath(alias);
        // Only a PATH whose first "Temporary Viewing Area" ends it is one this program left behind.
        const qsizetype at = path.indexOf(tail);
        if (at < 0 || at + tail.size() != path.size())
            continue;
        const QString folder = path.left(std::max<qsizetype>(0, path.size() - tail.size() - 1));
        ui.displayMessage(
            QStringLiteral("Your ") + alias +
            QStringLiteral(" data directory  is set to a temporary viewing directory.  The path will be "
                           "restored to: ") +
            folder);
        if (resetAlias(aliases, alias, folder)) {
            ui.displayMessage(QStringLiteral("Your ") + alias +
                              QStringLiteral(" polling software has been reset to: ") + folder);
            state.directoryPaths[i] = folder;
        } else {
            ui.displayMessage(QStringLiteral("Your ") + alias +
                              QStringLiteral(" polling software could not be updated.  Email ") +
                              supportEmail() +
                              QStringLiteral(" for directions on manually changing your BDE path.  ") +
                              QStringLiteral("Be sure to write down the following path: ") + folder);
            state.directoryPaths[i] = path;
        }
    }
}

void closeCheck(FlowContext &ctx)
{
    for (const int i : viewingAliases(ctx.aliases)) {
        ctx.ui.displayMessage(
            QStringLiteral("Your ") + DataDirs::aliasName(i) +
            QStringLiteral(" data directory is set to a temporary viewing directory.  The path will be "
                           "restored to: ") +
            ctx.state.directoryPaths[i]);
        resetToDataDirectory(ctx, i);
    }
}

} // namespace ViewingArea
