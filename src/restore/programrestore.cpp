/*
 * Lists the Program IDs held by a chosen archive and restores the files of chosen IDs (or all PLU
 * and UPC files) into the "Program Data" folder of a Data Directory. getList opens the archive and
 * fills programIdList. It records the archive, brand and panel in the shared AppState, and restore
 * checks that record before it runs. restore then takes the job lock and drives a
 * Restore::Extraction through add, provePassword, decide and commit. A Frame held by each entry
 * point turns the panel's navigation off for the call and restores the window state on every exit,
 * exceptions included.
 */
#include "restore/programrestore.h"

#include "archive/programidarchive.h"
#include "archive/registertype.h"
#include "archive/zipcomponent.h"
#include "datadirs/datadirectories.h"
#include "view/viewingarea.h"
#include "platform/filesearch.h"
#include "platform/paths.h"
#include "restore/restoreextraction.h"
#include "base/appstate.h"
#include "base/flowcontext.h"
#include "base/joblock.h"
#include "base/modalresult.h"
#include "base/sentence.h"
#include "base/userinterface.h"

namespace ProgramRestore {

namespace {

// Marks a value not chosen yet; restore refuses to run while chosenArchive or chosenBrand equals
// it.
const QString NotSet = QStringLiteral("Not Set");
const QString ErrorCaption = QStringLiteral("Tessary Archive Agent");

// The window usable again on every way out, and no overwrite state left for the next extraction.
class Frame {
public:
    // Navigation of the panel is off for as long as the frame lives.
    Frame(FlowContext &ctx, UiPanel panel, bool restoring) : m_ctx(ctx), m_panel(panel), m_restoring(restoring)
    {
        m_ctx.ui.setNavigationEnabled(false, m_panel);
    }
    // replaceGroup is cleared only for a restore frame, since restore is the call that sets it to
    // true; getList leaves it alone.
    ~Frame()
    {
        m_ctx.zip.closeArchive();
        m_ctx.state.overwriteMode = ModalResult::No;
        if (m_restoring)
            m_ctx.state.replaceGroup = false;
        m_ctx.ui.setNavigationEnabled(true, m_panel);
    }
    Frame(const Frame &) = delete;
    Frame &operator=(const Frame &) = delete;

private:
    FlowContext &m_ctx;
    UiPanel m_panel;
    // True for the frame of restore.
    bool m_restoring;
};

// Number of entries of any file kind matching "*.*" in folder; restore compares it before and
// after extraction to choose its final message.
int countEntries(const QString &folder)
{
    return int(findEntries(folder, QStringLiteral("*.*"), FileAttr::AnyFile).size());
}

// Index of a register brand ("CRS" 0 ... "TEC" 3); the first directory for anything else.
int brandIndex(const QString &brand)
{
    for (int index = 0; index < 4; ++index) {
        if (DataDirs::brandWord(index) == brand)
            return index;
    }
    return 0;
}

} // namespace

// Select Program Files maps to the RestoreSelect panel; any other Panel maps to RestorePLU.
UiPanel panelOf(Panel panel)
{
    return panel == Panel::SelectProgramFiles ? UiPanel::RestoreSelect : UiPanel::RestorePLU;
}

QString itemProgramId(const QString &itemName)
{
    // The walk starts in the file name: a dot of the folder part would make a folder's name the ID.
    const qsizetype slash = std::max(itemName.lastIndexOf(u'/'), itemName.lastIndexOf(u'\\'));
    // lastIndexOf gives -1 when there is no separator, so mid(0) keeps the whole name.
    const QString name = itemName.mid(slash + 1);
    qsizetype current = name.indexOf(u'.');
    // A name without a dot yields an empty ID, which getList skips.
    if (current < 0)
        return QString();
    // Moves past each dot whose next dot leaves more than three characters after it. For
    // "12.34.PrgPlu.DB" (dots at 2, 5, 12), the dot at 5 leaves 9 characters, so current moves to
    // 5. The dot at 12 leaves 2, so the loop stops and the ID is "12.34".
    for (;;) {
        const qsizetype next = name.indexOf(u'.', current + 1);
        if (next < 0 || name.size() - next - 1 <= 3)
            break;
        current = next;
    }
    return name.left(current);
}

// Both panels check lock files here, whereas getList checks them only for program files; a failed
// check returns false.
bool openPanel(FlowContext &ctx, Panel panel)
{
    int index = -1;
    QString brand;
    if (!DataDirs::requireAliasInfo(ctx.state, ctx.ui, index, brand))
        return false;
    if (!ViewingArea::checkLockFiles(ctx, index))
        return false;
    ctx.ui.bringPanelToFront(panelOf(panel));
    return true;
}

void getList(FlowContext &ctx, Panel panel, const std::function<void(const QStringList &items)> &showItems)
{
    AppState &state = ctx.state;
    UserInterface &ui = ctx.ui;
    // Built before any check so every early return below re-enables navigation and closes the
    // archive.
    const Frame frame(ctx, panelOf(panel), false);
    int index = -1;
    QString brand;
    if (!DataDirs::requireAliasInfo(state, ui, index, brand))
        return;
    // The old list is cleared before the remaining checks, so a cancelled call leaves
    // programIdList empty.
    state.programIdList.clear();
    const bool programFiles = panel == Panel::SelectProgramFiles;
    if (programFiles && !ViewingArea::checkLockFiles(ctx, index))
        return;
    if (ui.askYesNo(QStringLiteral("This procedure will display a list of programs from within an archive.You will "
                                   "need to select a program ID to restore.  Do you want to continue?")) !=
        ModalResult::Yes)
        return;

    // Every extraction prompt is answered yes while listing; the Frame puts overwriteMode back to
    // No when the call ends.
    state.overwriteMode = ModalResult::YesToAll;
    // The brand's archive folder inside the selected Data Directory, created when absent before
    // the file picker starts in it.
    const QString archiveFolder = state.directoryPaths[index] + QLatin1Char('\\') + brand + QStringLiteral(" Archive Folder");
    forceDirectories(archiveFolder);
    // Caption and pattern pairs separated by "|"; the PLU panel offers PLU archives first.
    const QString filter =
        programFiles ? QStringLiteral("Program Archive (*.zip)|All*.zip|PKZip Archives (*.zip)|*.ZIP|Self Extracting "
                                      "Archives (*.exe)|*.EXE|All Files|*.*")
                     : QStringLiteral("PLU Archive (*.zip)|PLU*.zip|Program Archive (*.zip)|All*.zip|PKZip Archives "
                                      "(*.zip)|*.ZIP|Self Extracting Archives (*.exe)|*.EXE|All Files|*.*");
    const QString archive = ui.pickOpenFile(QString(), filter, QString(), archiveFolder);
    if (archive.isEmpty())
        return;

    try {
        if (!fileExists(archive))
            throw ZipError(QStringLiteral("The archive %1 does not exist.").arg(archive));
        ctx.zip.setFileName(archive);
        // The archive, brand and panel are recorded only once setFileName has succeeded.
        state.chosenArchive = archive;
        state.chosenBrand = brand;
        state.chosenPanel = panelOf(panel);
        int defaults = 0;
        const int count = ctx.zip.count();
        for (int i = 0; i < count; ++i) {
            const QString item = ctx.zip.entryName(i);
            const QString upper = item.toUpper();
            // Items are chosen by their upper-cased name: "PRG" for program files, "PLU" or "UPC"
            // otherwise. For example, "1234.tEcrPrgPlu.DB" qualifies on both panels.
            const bool taken = programFiles ? upper.contains(QLatin1String("PRG"))
                                            : upper.contains(QLatin1String("PLU")) || upper.contains(QLatin1String("UPC"));
            if (!taken)
                continue;
            const QString id = itemProgramId(item);
            if (id.isEmpty())
                continue;
            ProgramIdArchive::addProgramId(state.programIdList, id);
            // Counts qualifying items whose ID is Default in any case, so several files of one
            // Default count separately.
            if (id.compare(QLatin1String("DEFAULT"), Qt::CaseInsensitive) == 0)
                ++defaults;
        }
        // The check list is emptied before the filtered list is shown.
        showItems({});
        // Default is dropped only when one to four items carried it; with five or more it stays in
        // the list.
        if (defaults >= 1 && defaults <= 4)
            state.programIdList.removeIf(
                [](const QString &id) { return id.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0; });
        showItems(state.programIdList);
        if (state.programIdList.isEmpty())
            ui.displayMessage(QStringLiteral("The selected archive did not contain any program files."));
    } catch (const std::exception &) {
        // Every std::exception from opening or reading the archive gets this one message, whatever
        // its cause.
        ui.displayMessage(QStringLiteral(
            "File name does not conform to specified naming conventions.  Please select another file."));
    }
}

// Returns an Outcome whose message, when set, is also what the user was shown.
Restore::Outcome restore(FlowContext &ctx, Button button, const QStringList &listEntries, const QStringList &checked,
                         const Restore::Environment &environment)
{
    AppState &state = ctx.state;
    UserInterface &ui = ctx.ui;
    const bool all = button == Button::RestoreAll;
    const bool files = button == Button::RestoreFiles;
    // The restoring Frame clears replaceGroup, which is set to true below, when the call ends.
    const Frame frame(ctx, panelOf(files ? Panel::SelectProgramFiles : Panel::PluUpcFiles), true);
    Restore::Outcome outcome;
    // Shows text, stores it with status in outcome, and returns a copy so callers can return it at
    // once.
    const auto say = [&](Restore::Outcome::Status status, const QString &text) {
        ui.displayMessage(text);
        outcome.status = status;
        outcome.message = text;
        return outcome;
    };

    int selected = -1;
    QString selectedBrand;
    // This only requires that some Data Directory is selected; the directory restored into is the
    // archive's, found by brand below.
    if (!DataDirs::getAliasInfo(state, selected, selectedBrand))
        return say(Restore::Outcome::NotRun, DataDirs::noDirectoryMessage());
    // Per-restore flags start fresh; the final message reads replaceConfirmed and wrongPassword.
    state.replaceGroup = true;
    state.lastGroupName = NotSet;
    state.replaceConfirmed = false;
    state.wrongPassword = false;
    state.passwordWarned = false;

    bool holdsDefault = false;
    // Restore All uses neither listEntries nor checked.
    if (!all) {
        state.restoreWorkList = checked;
        // When the list itself offers Default, Default is restored only if checked; otherwise its
        // files are added after the chosen ones.
        holdsDefault = listEntries.contains(QStringLiteral("DEFAULT"), Qt::CaseInsensitive);
        if (state.restoreWorkList.isEmpty())
            return say(Restore::Outcome::NotRun,
                       QStringLiteral("Please select a program(s) to restore or click on the Restore Select Program "
                                      "Files button to populate your selection list. "));
    }
    // The archive's own Data Directory, whatever is selected now.
    const int index = brandIndex(state.chosenBrand);
    // A lock-file failure returns NotRun with an empty message.
    if (files && !ViewingArea::checkLockFiles(ctx, index))
        return outcome;
    // A panel restores only the archive its own list was read from.
    const UiPanel own = panelOf(files ? Panel::SelectProgramFiles : Panel::PluUpcFiles);
    // For example, a list read on the Select Program Files panel records RestoreSelect, so the PLU
    // panel's buttons refuse to restore it.
    if (state.chosenArchive == NotSet || state.chosenBrand == NotSet || state.chosenPanel != own)
        return say(Restore::Outcome::NotRun,
                   all ? QStringLiteral("The software restore path is not set.  Please click the Restore PLU/UPC Files "
                                        "button again.")
                       : QStringLiteral("The software restore path is not set.  Please click the Restore Select "
                                        "Program Files button again."));

    // The lock is held until the call returns, covering extraction and the final count.
    const JobLock lock(ctx);
    if (!lock.held())
        return say(Restore::Outcome::NotRun, lock.failureText());

    const QString folder = state.directoryPaths[index];
    const QString programData = folder + QStringLiteral("\\Program Data");
    // Counted before anything is extracted, for comparison with after.
    const int before = countEntries(programData);
    try {
        QString secretError;
        // No value means the saved password could not be read; an empty one leaves the archive's
        // password unset.
        const std::optional<QString> password = environment.archivePassword(ctx, &secretError);
        if (!password)
            throw Restore::Failure{Restore::Outcome::Failed,
                                   endSentence(secretError) + QStringLiteral(" No files were changed.")};
        if (!password->isEmpty())
            ctx.zip.setPassword(*password);
        // The archive may have gone since getList ran.
        if (!fileExists(state.chosenArchive))
            throw ZipError(QStringLiteral("The archive %1 does not exist.").arg(state.chosenArchive));
        // A failure to open the chosen archive is reported as Damaged rather than Failed.
        try {
            ctx.zip.setFileName(state.chosenArchive);
        } catch (const ZipError &e) {
            throw Restore::Failure{Restore::Outcome::Damaged, endSentence(e.message()) + QStringLiteral(" No files were changed.")};
        }
        // Declining the register-type confirmation ends the restore as NotRun with no message.
        if (!RegisterType::confirm(ui, RegisterType::ofEntries(ctx.zip.entries()), state.chosenBrand,
                                   RegisterType::Operation::Restore)) {
            ctx.zip.resetMeter();
            return outcome;
        }
        if (!forceDirectories(programData))
            throw Restore::Failure{Restore::Outcome::Failed,
                                   QStringLiteral("The folder %1 cannot be created.").arg(programData)};
        // Entries are planned into Program Data, while the extraction's root is the whole Data
        // Directory.
        ctx.zip.setBaseDirectory(programData);

        Restore::Extraction extraction(ctx, environment, state.chosenArchive, folder);
        // Overwrite questions start without a blanket answer; a NoToAll given in decide keeps
        // Default out below.
        state.overwriteMode = ModalResult::No;
        if (all) {
            // Restore All plans every entry whose name holds PLU or UPC after a dot, for all IDs.
            extraction.add(programData, QStringLiteral("*.*PLU*"));
            extraction.add(programData, QStringLiteral("*.*UPC*"));
        } else if (files) {
            // Each checked ID takes every file named ID followed by any extension.
            for (const QString &id : std::as_const(state.restoreWorkList))
                extraction.add(programData, id + QStringLiteral(".*"));
        } else {
            // PLU masks go first, then UPC; an entry matching both is planned once, because add
            // merges by target.
            for (const QString &id : std::as_const(state.restoreWorkList))
                extraction.add(programData, id + QStringLiteral(".*PLU*"));
            for (const QString &id : std::as_const(state.restoreWorkList))
                extraction.add(programData, id + QStringLiteral(".*UPC*"));
        }
        // Passwords are proved before any overwrite question is asked.
        extraction.provePassword();
        extraction.decide();
        // Only entries added for Default are proved and asked about here, since provePassword and
        // decide skip files already handled.
        if (!all && !holdsDefault && state.overwriteMode != ModalResult::NoToAll) {
            extraction.add(programData, QStringLiteral("Default.*"));
            extraction.provePassword();
            extraction.decide();
        }
        // One commit writes and swaps in the chosen files and Default together.
        outcome.extracted = extraction.commit();
        outcome.status = Restore::Outcome::Restored;
    } catch (const Restore::Failure &failure) {
        // A wrong password gets no error box here; its status is kept and the summary message
        // below still runs.
        if (failure.status != Restore::Outcome::WrongPassword) {
            ui.platformMessageBox(failure.message, ErrorCaption, UserInterface::MbOk, UserInterface::MbIconError);
            outcome.status = failure.status;
            outcome.message = failure.message;
            ctx.zip.resetMeter();
            return outcome;
        }
        outcome.status = Restore::Outcome::WrongPassword;
    } catch (const std::exception &e) {
        // Any other exception's text becomes the message, ending with the no-change sentence.
        const QString text = endSentence(QString::fromLocal8Bit(e.what())) + QStringLiteral(" No files were changed.");
        ui.platformMessageBox(text, ErrorCaption, UserInterface::MbOk, UserInterface::MbIconError);
        outcome.status = Restore::Outcome::Failed;
        outcome.message = text;
        ctx.zip.resetMeter();
        return outcome;
    }
    // Reached on success and on a wrong password alike.
    ctx.zip.resetMeter();
    const int after = countEntries(programData);

    const Restore::Outcome::Status status = outcome.status;
    // A confirmed replacement gives the restored message unless a password was refused.
    if (state.replaceConfirmed && !state.wrongPassword) {
        return say(status, files ? QStringLiteral("Your selected program files have been restored.  You may need to "
                                                  "create machine(s) with the selected program IDs in order to link to "
                                                  "your data.")
                                 : QStringLiteral("Your selected PLU/UPC files have been restored.  You may need to "
                                                  "create machine(s) with the selected program IDs in order to link to "
                                                  "your data."));
    }
    // No rise in the entry count, e.g. 12 before and 12 after, reads as nothing replaced; so does
    // a refused password on the program files panel.
    if (after <= before || (files && state.wrongPassword))
        return say(status, QStringLiteral("You have chosen not to replace any of your archived files."));
    // More entries than before means new files were added.
    return say(status, QStringLiteral("New files, with your selected program ID, have been added to your directory.  "
                                      "You may need to create machine(s) with the selected program IDs in order to "
                                      "link to your data."));
}

} // namespace ProgramRestore
