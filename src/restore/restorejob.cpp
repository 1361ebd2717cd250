/*
 * Restores one archive picked by the user into a target folder, following the settings of a
 * per-category MemberDefinition. buildMembers assembles the definitions once, memberDefinition
 * looks them up by category, and run hands one of them to a Job. Job::run works through a fixed
 * sequence: busy guard, target folder, confirmation, open dialog, name check, job lock, opening
 * the archive with its password, register-type check, creating the folders, planning, proving the
 * password, collecting deletions, and finally Extraction's remove, decide and commit. The shared
 * AppState flags set at the start are put back by AtEnd on every exit. Thrown Failure, ZipError
 * and std::exception values are turned by finish into an Outcome and a shown message.
 */
#include "restore/restorejob.h"

#include "archive/archivecategories.h"
#include "archive/registertype.h"
#include "archive/zipcomponent.h"
#include "datadirs/datadirectories.h"
#include "datadirs/siblingsources.h"
#include "view/viewingarea.h"
#include "platform/filesearch.h"
#include "platform/paths.h"
#include "platform/wildcard.h"
#include "reports/reportfiles.h"
#include "restore/restoreextraction.h"
#include "base/appstate.h"
#include "base/busyguard.h"
#include "base/flowcontext.h"
#include "base/joblock.h"
#include "base/modalresult.h"
#include "base/sentence.h"
#include "base/userinterface.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>
#include <optional>


namespace Restore {

namespace {

constexpr UiPanel PnlRestore = UiPanel::Restore;
constexpr UiLabel LblProcessing = UiLabel::ProcessingRestore;
const QString Processing = QStringLiteral("Processing");
// Caption of every error box that finish and findTarget raise.
const QString ErrorCaption = QStringLiteral("Tessary Archive Agent");
const QString ProgramData = QStringLiteral("Program Data");
const QString ProgramExports = QStringLiteral("Program Exports");

// Shared by All Files, Inventory, Ferrow and Brackwater; Report has its own wording.
const QString DeleteAllFilesQuestion =
    QStringLiteral("This procedure will first delete all your data files and replace them with the files from "
                   "the selected archive.  Do you want to continue?");

// Builds the open dialog's "Name|mask" pairs; for example filterFor("Setup Archives",
// "setup*.zip") gives "Setup Archives (*.zip)|setup*.zip|PKZip Archives (*.zip)|*.ZIP|Self
// Extracting Archives (*.exe)|*.EXE|All Files|*.*". allFiles only changes the caption of the last
// pair.
QString filterFor(const char *name, const char *mask, const char *allFiles = "All Files")
{
    return QString::fromLatin1(name) + QStringLiteral(" (*.zip)|") + QString::fromLatin1(mask) +
           QStringLiteral("|PKZip Archives (*.zip)|*.ZIP|Self Extracting Archives (*.exe)|*.EXE|") +
           QString::fromLatin1(allFiles) + QStringLiteral("|*.*");
}

// One restore folder with an empty relative path, which is the target folder itself, and the mask
// "*.*", so every entry lands directly in the target folder.
QList<ArchiveCategories::RestoreFolder> everythingIntoFolder()
{
    return {{QString(), {QStringLiteral("*.*")}}};
}

// Fills the fields taken from the category table. dialogFolder stays BrandArchiveFolder unless the
// caller overrides it.
MemberDefinition makeMember(CategoryId category, MemberDefinition::Target target)
{
    MemberDefinition definition;
    definition.category = category;
    definition.item = CategoryTable::caption(category);
    // The archive's name must hold what the category's archives are named by.
    definition.namePart = CategoryTable::ftpWord(category);
    definition.target = target;
    return definition;
}

// The eight definitions, one per Member enumerator; each sets only the fields that differ from the
// struct defaults. Members without a confirmation (Setup, All Program, Snapwell) keep
// Deletion::Nothing, so a restore deletes nothing unless the user has said Yes.
QList<MemberDefinition> buildMembers()
{
    using T = MemberDefinition::Target;
    using D = MemberDefinition::Deletion;
    using F = MemberDefinition::DialogFolder;
    QList<MemberDefinition> list;

    MemberDefinition setup = makeMember(CategoryId::Setup, T::DataDirectory);
    setup.createsDialogFolder = true;
    setup.filter = filterFor("Setup Archives", "setup*.zip");
    setup.extraction = everythingIntoFolder();
    setup.asksPerFile = true;
    setup.resetsGroup = true;
    // Only Setup sets busyGuard, so only its run can return Busy.
    setup.busyGuard = true;
    list.append(setup);

    MemberDefinition report = makeMember(CategoryId::Report, T::DataDirectory);
    report.confirmation =
        QStringLiteral("This procedure will first delete all your report files and replace them with the files "
                       "from the selected archive.  Do you want to continue?");
    report.deletion = D::ReportFiles;
    report.createsDialogFolder = true;
    report.filter = filterFor("Report Archives", "Report*.zip");
    report.extraction = everythingIntoFolder();
    report.wrongPasswordText = QStringLiteral("Wrong password.  No files have been extracted.");
    list.append(report);

    MemberDefinition allProgram = makeMember(CategoryId::AllPrgs, T::DataDirectory);
    allProgram.createsDialogFolder = true;
    allProgram.filter = filterFor("All Program Archives", "AllProgram*.zip");
    // Program files go into "Program Data" and Machine.* into the folder itself; resultFolders
    // names both of these in the result message.
    allProgram.extraction = {{ProgramData, {QStringLiteral("*.tEcrPrg*.*"), QStringLiteral("*.EcrPrg*.*")}},
                             {QString(), {QStringLiteral("Machine.*")}}};
    allProgram.asksPerFile = true;
    allProgram.resultFolders = {QString(), ProgramData};
    allProgram.resetsGroup = true;
    list.append(allProgram);

    MemberDefinition allFiles = makeMember(CategoryId::AllFiles, T::DataDirectory);
    allFiles.confirmation = DeleteAllFilesQuestion;
    allFiles.deletion = D::FolderAndProgramData;
    allFiles.filter = filterFor("All Files Archives", "AllFiles*.zip");
    // settingsTextsOnlyInFolder makes plan skip the settings texts under "Program Exports" and
    // makes filesToDelete remove any copies already there.
    allFiles.extraction = ArchiveCategories::allFilesRestorePlan();
    allFiles.settingsTextsOnlyInFolder = true;
    allFiles.wrongPasswordText = QStringLiteral("Wrong password.  No files were extracted.");
    allFiles.processingLabel = true;
    list.append(allFiles);

    MemberDefinition inventory = makeMember(CategoryId::Inventory, T::Inventory);
    inventory.confirmation = DeleteAllFilesQuestion;
    inventory.deletion = D::Folder;
    inventory.dialogFolder = F::InventoryArchiveFolder;
    inventory.filter = filterFor("Inventory Archives", "InventoryFiles*.zip", "ALL Files");
    inventory.extraction = everythingIntoFolder();
    inventory.wrongPasswordText = QStringLiteral("Wrong Password.  No files were extracted.");
    inventory.processingLabel = true;
    list.append(inventory);

    MemberDefinition snapwell = makeMember(CategoryId::Capture, T::Snapwell);
    snapwell.dialogFolder = F::Fixed;
    snapwell.fixedDialogFolder = QString::fromLatin1(ArchiveCategories::SnapwellArchiveFolder);
    snapwell.filter = filterFor("Snapwell Archives", "Snapwell*.zip", "ALL Files");
    snapwell.extraction = everythingIntoFolder();
    snapwell.asksPerFile = true;
    snapwell.processingLabel = true;
    list.append(snapwell);

    MemberDefinition ferrow = makeMember(CategoryId::Ferrow, T::Ferrow);
    ferrow.confirmation = DeleteAllFilesQuestion;
    ferrow.deletion = D::Folder;
    ferrow.dialogFolder = F::Fixed;
    ferrow.fixedDialogFolder = QString::fromLatin1(ArchiveCategories::FerrowArchiveFolder);
    ferrow.filter = filterFor("FerrowInterfaceV2 Archives", "FerrowInterfaceV2*.zip", "ALL Files");
    ferrow.extraction = everythingIntoFolder();
    ferrow.wrongPasswordText = QStringLiteral("Wrong password.  No files were extracted.");
    ferrow.processingLabel = true;
    list.append(ferrow);

    MemberDefinition brackwater = makeMember(CategoryId::Brackwater, T::Brackwater);
    brackwater.confirmation = DeleteAllFilesQuestion;
    brackwater.deletion = D::DatFiles;
    brackwater.dialogFolder = F::Fixed;
    brackwater.fixedDialogFolder = QString::fromLatin1(ArchiveCategories::BrackwaterArchiveFolder);
    brackwater.filter = filterFor("Brackwater Archives", "Brackwater*.zip", "ALL Files");
    brackwater.extraction = everythingIntoFolder();
    brackwater.wrongPasswordText = QStringLiteral("Wrong password.  No files were extracted.");
    brackwater.processingLabel = true;
    list.append(brackwater);

    return list;
}

// One restore run, holding references to the context, state, UI, definition and environment; it
// must not outlive them. The fields are filled as run proceeds: m_inventoryPath before findTarget,
// m_folder and m_brand by findTarget, and m_archive by the dialog.
class Job {
public:
    Job(FlowContext &ctx, const MemberDefinition &definition, const Environment &env)
        : m_ctx(ctx), m_state(ctx.state), m_ui(ctx.ui), m_member(definition), m_env(env)
    {
    }

    Outcome run();

private:
    bool findTarget();
    QString dialogFolder() const;
    // An empty relative path means the target folder itself, so no separator is appended.
    QString folderOf(const QString &relative) const
    {
        return relative.isEmpty() ? m_folder : windowsJoin(m_folder, relative);
    }
    void plan(Extraction &extraction) const;
    QStringList filesToDelete() const;
    void addDot();
    QString resultMessage(int extracted) const;
    Outcome finish(Outcome::Status status, const QString &message, bool asError);

    FlowContext &m_ctx;
    AppState &m_state;
    UserInterface &m_ui;
    const MemberDefinition &m_member;
    const Environment &m_env;

    QString m_folder; // target folder, Windows form
    // Set only for the DataDirectory target; used by BrandArchiveFolder.
    QString m_brand;
    // Set by run for the Inventory target with no trailing backslash; findTarget and dialogFolder
    // add their own separator.
    QString m_inventoryPath;
    QString m_archive;

};

// Sets m_folder for the member's target. A false result makes run stop with a default Outcome and
// no message of its own.
bool Job::findTarget()
{
    switch (m_member.target) {
    case MemberDefinition::Target::DataDirectory: {
        int index = -1;
        // Fills index and m_brand; the folder is then read from directoryPaths at that index.
        if (!DataDirs::requireAliasInfo(m_state, m_ui, index, m_brand))
            return false;
        m_folder = m_state.directoryPaths[index];
        // The lock-file check can still refuse after the folder is known.
        return ViewingArea::checkLockFiles(m_ctx, index);
    }
    case MemberDefinition::Target::Inventory:
        m_folder = m_inventoryPath + QLatin1Char('\\');
        return true;
    case MemberDefinition::Target::Snapwell:
    // Both products are located the same way. Ferrow's files live in its "DATA" subfolder, while
    // Snapwell's live in the program folder itself.
    case MemberDefinition::Target::Ferrow: {
        const bool snapwell = m_member.target == MemberDefinition::Target::Snapwell;
        const auto product = snapwell ? SiblingSources::Product::Snapwell : SiblingSources::Product::Ferrow;
        const int pathType = snapwell ? m_state.capPathType : m_state.ferrowPathType;
        const QString program = SiblingSources::sourceFolder(product, pathType,
                                                             snapwell ? m_state.capPath : m_state.ferrowPath);
        if (!SiblingSources::holdsProduct(product, program)) {
            m_ui.displayMessage(SiblingSources::failureMessage(product, pathType));
            return false;
        }
        m_folder = snapwell ? program : windowsJoin(program, QStringLiteral("DATA"));
        return true;
    }
    case MemberDefinition::Target::Brackwater:
        m_folder = m_state.brackwaterPath;
        // An empty Brackwater path is refused here, before any dialog opens.
        if (m_folder.isEmpty()) {
            m_ui.platformMessageBox(QStringLiteral("No Brackwater folder is set on the Brackwater page."),
                                    ErrorCaption, UserInterface::MbOk, UserInterface::MbIconError);
            return false;
        }
        return true;
    }
    // Reached only for a Target value outside the enum.
    return false;
}

// Initial folder of the open dialog. For example, m_folder "C:\Data" and brand "B" give "C:\Data\B
// Archive Folder".
QString Job::dialogFolder() const
{
    switch (m_member.dialogFolder) {
    case MemberDefinition::DialogFolder::BrandArchiveFolder:
        return m_folder + QLatin1Char('\\') + m_brand + QStringLiteral(" Archive Folder");
    case MemberDefinition::DialogFolder::InventoryArchiveFolder:
        return m_inventoryPath + QStringLiteral("\\Inventory Archive Folder");
    case MemberDefinition::DialogFolder::Fixed:
        return m_member.fixedDialogFolder;
    }
    return QString();
}

// Every entry each folder's masks take, in extraction order.
void Job::plan(Extraction &extraction) const
{
    // Entries are added folder by folder, and within a folder in mask order.
    for (const ArchiveCategories::RestoreFolder &folder : m_member.extraction) {
        // All Files: the settings texts belong in the folder, never in "Program Exports".
        const bool exportsFolder = folder.folder.compare(ProgramExports, Qt::CaseInsensitive) == 0;
        const QStringList skip = m_member.settingsTextsOnlyInFolder && exportsFolder
                                     ? ArchiveCategories::settingsTexts()
                                     : QStringList();
        // The skip list is empty for every folder except "Program Exports", and there only for All
        // Files.
        for (const QString &mask : folder.masks)
            extraction.add(folderOf(folder.folder), mask, skip);
    }
}

// Native paths of the files to delete before extraction. Paths are compared in native form, so the
// chosen archive is left out even when it sits in the folder being cleared.
QStringList Job::filesToDelete() const
{
    QStringList names;
    const QString archive = Extraction::nativeOf(m_archive);
    // Lists the folder's entries matching mask and skips directories. A non-empty restoredKinds
    // keeps only names matching one of its masks; for example, with {"Machine.*"}, Machine.ini is
    // kept and Notes.txt is skipped.
    const auto take = [&](const QString &windowsFolder, const QString &mask, const QStringList &restoredKinds = {}) {
        for (const FoundFile &file : findEntries(windowsFolder, mask, FileAttr::AnyFile)) {
            if (file.attributes & FileAttr::Directory)
                continue;
            if (!restoredKinds.isEmpty() &&
                std::none_of(restoredKinds.cbegin(), restoredKinds.cend(),
                             [&](const QString &kind) { return Wildcard::matches(file.name, kind); }))
                continue;
            const QString native = Extraction::nativeOf(windowsJoin(windowsFolder, file.name));
            if (native != archive) // the archive being restored is never deleted by its own restore
                names.append(native);
        }
    };
    switch (m_member.deletion) {
    case MemberDefinition::Deletion::Nothing:
        break;
    case MemberDefinition::Deletion::ReportFiles:
        // reportFilesIn yields names relative to m_folder, so they are joined before being
        // compared with the archive.
        for (const QString &name : ReportFiles::reportFilesIn(m_folder)) {
            const QString native = Extraction::nativeOf(windowsJoin(m_folder, name));
            if (native != archive)
                names.append(native);
        }
        break;
    case MemberDefinition::Deletion::FolderAndProgramData:
        // Only the kinds of file the restore puts back: the archive also holds the log tables and
        // other files that no mask extracts, and deleting those would lose them for good.
        for (const QString &relative : {QString(), ProgramData}) {
            QStringList kinds;
            for (const ArchiveCategories::RestoreFolder &folder : m_member.extraction) {
                if (folder.folder.compare(relative, Qt::CaseInsensitive) == 0)
                    kinds += folder.masks;
            }
            take(folderOf(relative), QStringLiteral("*.*"), kinds);
        }
        break;
    case MemberDefinition::Deletion::Folder:
        take(m_folder, QStringLiteral("*.*"));
        break;
    case MemberDefinition::Deletion::DatFiles:
        take(m_folder, QStringLiteral("*.dat"));
        break;
    }
    // Copies of the settings texts under "Program Exports" are deleted, because plan never
    // extracts them there.
    if (m_member.settingsTextsOnlyInFolder) {
        for (const QString &name : ArchiveCategories::settingsTexts()) {
            const QString path = windowsJoin(folderOf(ProgramExports), name);
            if (fileExists(path))
                names.append(Extraction::nativeOf(path));
        }
    }
    return names;
}

// Progress tick called once per deleted file, only for members with a processing label. On the
// 20th tick, counting from run's reset, the label returns to "Processing" and the count restarts
// at 0; otherwise a dot is appended.
void Job::addDot()
{
    if (!m_member.processingLabel)
        return;
    ++m_state.dotCounter;
    if (m_state.dotCounter >= 20) {
        m_ui.setLabelText(LblProcessing, Processing);
        m_state.dotCounter = 0;
    } else {
        m_ui.setLabelText(LblProcessing, m_ui.labelText(LblProcessing) + QLatin1Char('.'));
    }
    // Lets the window repaint between deletions.
    m_ui.processEvents();
}

// For example, m_folder "C:\Data", resultFolders {"", "Program Data"} and 12 extracted give "12
// files have been extracted to: C:\Data and C:\Data\Program Data".
QString Job::resultMessage(int extracted) const
{
    QStringList folders;
    for (const QString &relative : m_member.resultFolders)
        folders.append(relative.isEmpty() ? m_folder : m_folder + QLatin1Char('\\') + relative);
    const QString named = QString::number(extracted) + QStringLiteral(" files have been extracted to: ") +
                          folders.join(QStringLiteral(" and "));
    if (m_member.asksPerFile) {
        // For members that ask per file, zero extracted files or a wrong password both read as the
        // user's own choice.
        if (extracted <= 0 || m_state.wrongPassword)
            return QStringLiteral("You have chosen not to restore any of your archived files.");
        return named;
    }
    // A member that replaces everything reports "0 files have been extracted to: ..." when nothing
    // was extracted and the password was right.
    return m_state.wrongPassword ? m_member.wrongPasswordText : named;
}

// Errors go to a platform error box and other non-empty messages to displayMessage. Either way the
// message is kept in the Outcome, and extracted stays at its default.
Outcome Job::finish(Outcome::Status status, const QString &message, bool asError)
{
    if (asError)
        m_ui.platformMessageBox(message, ErrorCaption, UserInterface::MbOk, UserInterface::MbIconError);
    else if (!message.isEmpty())
        m_ui.displayMessage(message);
    Outcome outcome;
    outcome.status = status;
    outcome.message = message;
    return outcome;
}

Outcome Job::run()
{
    // Only Setup takes the busy guard. If the guard is not acquired, the run returns Busy with no
    // message and no state changed.
    std::optional<BusyGuard> busy;
    if (m_member.busyGuard) {
        busy.emplace(m_state);
        if (!busy->acquired())
            return {Outcome::Busy, 0, QString()};
    }

    // The inventory path is read first because findTarget and dialogFolder both use it.
    if (m_member.target == MemberDefinition::Target::Inventory) {
        const std::optional<QString> path = ArchiveCategories::readInventoryPath(m_ctx.aliases);
        if (!path || path->isEmpty()) {
            m_ui.displayMessage(ArchiveCategories::inventoryMissingMessage());
            return {};
        }
        m_inventoryPath = excludeTrailingBackslash(*path);
        if (!ViewingArea::checkLockFiles(m_ctx, DataDirs::InventoryIndex))
            return {};
    }

    // Cleared for each run, so a wrong password from an earlier restore cannot colour this run's
    // result message.
    m_state.wrongPassword = false;
    m_state.passwordWarned = false;
    m_ui.bringPanelToFront(PnlRestore);
    if (m_member.asksPerFile)
        m_state.declinedCount = 0;
    if (m_member.resetsGroup) {
        m_state.lastGroupName = QStringLiteral("Not Set");
        m_state.replaceGroup = true;
    }

    m_ui.setNavigationEnabled(false, PnlRestore);
    // On every way out: the window usable again and no overwrite state left for the next extraction.
    struct AtEnd {
        Job &job;
        // atEnd is declared before the try, so this destructor runs on every return and on every
        // exception. It runs after finish has shown its message, while navigation is still
        // disabled and the archive still open.
        ~AtEnd()
        {
            job.m_ctx.zip.closeArchive();
            job.m_ctx.zip.resetMeter();
            job.m_state.overwriteMode = ModalResult::No;
            if (job.m_member.resetsGroup)
                job.m_state.replaceGroup = false;
            job.m_ui.setNavigationEnabled(true, PnlRestore);
        }
    } atEnd{*this};

    // Stays 0 on any failure path.
    int extracted = 0;
    try {
        if (!findTarget())
            return {};
        if (!m_member.confirmation.isEmpty()) {
            if (m_ui.askYesNo(m_member.confirmation) != ModalResult::Yes)
                return {};
            // Only after a Yes. AtEnd puts overwriteMode back to No.
            m_state.overwriteMode = ModalResult::YesToAll;
        }

        // Computed after findTarget because it needs m_folder, m_brand or m_inventoryPath.
        const QString initial = dialogFolder();
        if (m_member.createsDialogFolder)
            forceDirectories(initial);
        m_state.dotCounter = 0;
        m_archive = m_ui.pickOpenFile(QString(), m_member.filter, QString(), initial);
        // An empty path means the dialog was cancelled; nothing has changed yet.
        if (m_archive.isEmpty())
            return {};
        // The test runs on the whole path, so the word also passes when it appears in a folder
        // name.
        if (!m_archive.contains(m_member.namePart)) {
            return finish(Outcome::Refused,
                          QStringLiteral("File name does not conform to specified naming conventions.  Please "
                                         "select another file."),
                          false);
        }

        // Held until the files are in place: a scheduled run must not stage or archive the data
        // while it is being replaced.
        const JobLock lock(m_ctx, LblProcessing);
        if (!lock.held())
            return finish(Outcome::NotRun, lock.failureText(), false);
        if (m_member.processingLabel) {
            m_ui.setLabelText(LblProcessing, Processing);
            m_ui.setLabelVisible(LblProcessing, true);
        }
        m_ui.processEvents();

        // Checked after taking the lock; from here on, errors are thrown and turned into Outcomes
        // by the catch blocks below.
        if (!fileExists(m_archive))
            throw Failure{Outcome::Failed, QStringLiteral("The archive %1 does not exist.").arg(m_archive)};
        try {
            m_ctx.zip.setFileName(m_archive);
        } catch (const ZipError &e) {
            // A ZipError when opening the archive is reported as Damaged, not Failed.
            throw Failure{Outcome::Damaged, endSentence(e.message()) + QStringLiteral(" No files were changed.")};
        }
        QString secretError;
        const std::optional<QString> password = m_env.archivePassword(m_ctx, &secretError);
        // Without the saved password an encrypted archive would only look damaged.
        if (!password)
            throw Failure{Outcome::Failed, endSentence(secretError) + QStringLiteral(" No files were changed.")};
        // An empty password means the archive is read without one.
        if (!password->isEmpty())
            m_ctx.zip.setPassword(*password);
        // Only Data Directory restores check the archive's register type against the brand;
        // declining ends the run with a default Outcome.
        if (m_member.target == MemberDefinition::Target::DataDirectory &&
            !RegisterType::confirm(m_ui, RegisterType::ofEntries(m_ctx.zip.entries()), m_brand,
                                   RegisterType::Operation::Restore))
            return {};

        // Every extraction folder is created before planning, and a failure names the folder.
        for (const ArchiveCategories::RestoreFolder &folder : m_member.extraction) {
            if (!forceDirectories(folderOf(folder.folder)))
                throw Failure{Outcome::Failed,
                            QStringLiteral("The folder %1 cannot be created. No files were changed.")
                                .arg(folderOf(folder.folder))};
        }
        Extraction extraction(m_ctx, m_env, m_archive, m_folder);
        plan(extraction);
        // A wrong password is told before any question about the files.
        extraction.provePassword();
        // Collected after planning, so the planned count can be compared with the deletions.
        const QStringList deletions = filesToDelete();
        // Refuses an archive with no matching entries when files would be deleted, so the folder
        // is never emptied with nothing to put back. With nothing to delete, the run goes on and
        // reports 0.
        if (extraction.planned() == 0 && !deletions.isEmpty())
            throw Failure{Outcome::Failed, QStringLiteral("The archive %1 holds no files for %2. No files were changed.")
                                               .arg(m_archive, m_member.item)};
        // addDot advances the processing label during removal.
        extraction.remove(deletions, [this] { addDot(); });
        extraction.decide();
        // The count returned by commit becomes the Outcome's extracted.
        extracted = extraction.commit();
    } catch (const Failure &failure) {
        // A wrong password is shown as a plain message built by resultMessage with 0 files, not as
        // an error box.
        if (failure.status == Outcome::WrongPassword)
            return finish(Outcome::WrongPassword, resultMessage(0), false);
        return finish(failure.status, failure.message, true);
    } catch (const ZipError &e) {
        // A ZipError raised after opening the archive is reported as Failed.
        return finish(Outcome::Failed, endSentence(e.message()) + QStringLiteral(" No files were changed."), true);
    } catch (const std::exception &e) {
        return finish(Outcome::Failed, endSentence(QString::fromLocal8Bit(e.what())), true);
    }

    if (m_member.processingLabel)
        m_ui.setLabelText(LblProcessing, QStringLiteral("Done"));
    // finish leaves extracted at its default, so the count is set afterwards.
    Outcome outcome = finish(Outcome::Restored, resultMessage(extracted), false);
    outcome.extracted = extracted;
    return outcome;
}

} // namespace

// Built once from the category table's rows marked Member, in table order.
const QList<Member> &members()
{
    static const QList<Member> list = [] {
        QList<Member> ids;
        for (const CategoryRow &row : CategoryTable::rows())
            if (row.restore == CategoryRestore::Member)
                ids.append(Member(int(row.id)));
        return ids;
    }();
    return list;
}

// The static list is built on first use, and the returned pointer stays valid for the program's
// lifetime; null when no definition has the category.
const MemberDefinition *memberDefinition(CategoryId category)
{
    static const QList<MemberDefinition> definitions = buildMembers();
    for (const MemberDefinition &definition : definitions)
        if (definition.category == category)
            return &definition;
    return nullptr;
}

const MemberDefinition &memberDefinition(Member member)
{
    // Each of Member's eight enumerators has a definition in buildMembers, so this lookup is never
    // null.
    return *memberDefinition(memberCategory(member));
}

Outcome run(FlowContext &ctx, Member member, const Environment &environment)
{
    // The Job is a temporary that lives until run returns.
    return Job(ctx, memberDefinition(member), environment).run();
}

Outcome run(FlowContext &ctx, CategoryId category, const Environment &environment)
{
    const MemberDefinition *definition = memberDefinition(category);
    // A category without a definition gives a default Outcome, and nothing is shown or changed.
    return definition ? Job(ctx, *definition, environment).run() : Outcome();
}

} // namespace Restore
