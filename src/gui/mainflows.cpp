/*
 * Maps navigation items to flows and runs the pages' buttons. At construction three passes fill
 * one table from (group, item) to a closure: archive and e-mail, restore, then delete, view, merge
 * and FTP. runItem looks up a pair and calls its closure. Each button method builds a fresh
 * FlowContext from the host and calls the archive, restore, report or viewing code, reading from
 * or filling the lists in MainFlowWidgets.
 */
#include "gui/mainflows.h"

#include "archive/archivejob.h"
#include "archive/categoryrules.h"
#include "archive/programidarchive.h"
#include "base/appstate.h"
#include "gui/ftppage.h"
#include "gui/mainwindowhost.h"
#include "gui/outlookbar.h"
#include "gui/pagewidgets.h"
#include "gui/sourcecontrols.h"
#include "reports/reportdelete.h"
#include "reports/reportmerge.h"
#include "restore/programrestore.h"
#include "restore/restorejob.h"
#include "view/viewingarea.h"

#include <QDateTimeEdit>
#include <QListWidget>

using PageWidgets::fillCheckList;
using PageWidgets::listTexts;

MainFlows::MainFlows(MainWindowHost &host, ViewingArea::ViewingWindow &viewing, FtpPage &ftp, OutlookBar &bar,
                     const MainFlowWidgets &widgets, std::function<void()> closeWindow)
    : m_host(host), m_viewing(viewing), m_ftp(ftp), m_bar(bar), m_widgets(widgets),
      m_closeWindow(std::move(closeWindow))
{
    addArchiveAndEmailItems();
    addRestoreItems();
    addOtherItems();
}

void MainFlows::add(int group, int item, std::function<void()> flow)
{
    // A second add with the same group and item replaces the first flow.
    m_items[{group, item}] = std::move(flow);
}

void MainFlows::runItem(int group, int item)
{
    const auto found = m_items.find({group, item});
    // A pair with no entry is ignored, so padding items need no flow.
    if (found != m_items.end())
        found->second();
}

// The Program ID e-mail item passes false and leaves emailMode alone; emailSelectedPlus and
// emailAllPlus set it when their button is pressed. The three result records are made afresh on
// every e-mail item, before any job runs.
void MainFlows::startEmailItem(UiPanel target, bool setsEmailMode)
{
    m_host.showPanel(m_host.panel(target));
    AppState &state = m_host.state();
    if (setsEmailMode)
        state.emailMode = true;
    state.createdFiles.emplace();
    state.emailedFiles.emplace();
    state.autoRunErrors.emplace();
}

// Three cases, checked in order. A sibling category only brings its page to the front. A category
// with a side panel fills the archive Program ID list. Every other category runs an ArchiveJob on
// its rule.
std::function<void()> MainFlows::archiveItem(CategoryId id)
{
    const CategoryRow &row = CategoryTable::row(id);
    if (row.source == CategorySource::Sibling) {
        // A sibling product archives from its page, once its source is chosen there.
        const UiPanel page = siblingPage(id);
        return [this, page] { m_host.showPanel(m_host.panel(page)); };
    }
    if (row.sidePanel) {
        // The Program IDs to choose from first.
        return [this] {
            FlowContext ctx = m_host.flowContext();
            ProgramIdArchive::fillProgramIdList(
                ctx, [this](const QStringList &ids) { fillCheckList(m_widgets.archivePlu, ids); });
        };
    }
    return [this, id] {
        FlowContext ctx = m_host.flowContext();
        // An Inventory alias whose PATH cannot be read ends the program, with the usual close-down.
        if (ArchiveJob::run(ctx, archiveRule(id)).closeWindow)
            m_closeWindow();
    };
}

UiPanel MainFlows::siblingPage(CategoryId id)
{
    // Any category other than Capture and Ferrow falls to the Brackwater page.
    switch (id) {
    case CategoryId::Capture:
        return UiPanel::CaptureArchive;
    case CategoryId::Ferrow:
        return UiPanel::FerrowArchive;
    default:
        return UiPanel::Brackwater;
    }
}

void MainFlows::addArchiveAndEmailItems()
{
    // The Archive and E-Mail lists show the categories in one order; an e-mail item runs the
    // archive item in EmailMode, which mails what the job made.
    const QList<NavigationItem> items = CategoryTable::archiveListItems();
    // The category is dereferenced without a check, so every entry of archiveListItems must carry
    // one. Item numbers are list positions, shared by the Archive and E-Mail groups.
    for (int item = 0; item < items.size(); ++item) {
        const CategoryId id = *items.at(item).category;
        const CategoryRow &row = CategoryTable::row(id);
        // The closure is built once; the e-mail item below keeps its own copy and calls it after
        // startEmailItem.
        std::function<void()> archive = archiveItem(id);
        add(GroupArchive, item, archive);
        // A sibling category goes to the else branch even if it has a side panel. Its e-mail item
        // shows the E-Mail panel, then its archive closure brings the sibling page to the front.
        if (row.sidePanel && row.source != CategorySource::Sibling) {
            // The e-mail page has its own Program ID list.
            add(GroupEmail, item, [this] {
                startEmailItem(UiPanel::EmailPLU, false);
                FlowContext ctx = m_host.flowContext();
                ProgramIdArchive::fillProgramIdList(
                    ctx, [this](const QStringList &ids) { fillCheckList(m_widgets.emailPlu, ids); },
                    ProgramIdArchive::ProgramIdPage::email());
            });
        } else {
            add(GroupEmail, item, [this, archive] {
                startEmailItem(UiPanel::Email);
                archive();
            });
        }
    }
}

// The busy check comes before anything is cleared, so a guarded category leaves the lists and
// panels as they were while Busy is set.
void MainFlows::runRestore(CategoryId category)
{
    // A Restore Job starts with the program lists empty and its own panel in front; "Setup Files"
    // does nothing at all while another job holds Busy.
    if (Restore::memberDefinition(category)->busyGuard && m_host.state().busy)
        return;
    clearRestoreLists();
    m_host.panel(UiPanel::RestoreSelect)->hide();
    FlowContext ctx = m_host.flowContext();
    Restore::run(ctx, category);
}

void MainFlows::addRestoreItems()
{
    // Makes a flow that opens the given ProgramRestore panel with a context built when the item
    // runs.
    const auto programs = [this](ProgramRestore::Panel page) {
        return [this, page] {
            FlowContext ctx = m_host.flowContext();
            ProgramRestore::openPanel(ctx, page);
        };
    };
    const QList<NavigationItem> items = CategoryTable::restoreListItems();
    for (int item = 0; item < items.size(); ++item) {
        const std::optional<CategoryId> id = items.at(item).category;
        // An entry without a category opens Select Program Files; a category restored by Program
        // IDs opens the PLU/UPC page; any other category runs a Restore Job.
        if (!id)
            add(GroupRestore, item, programs(ProgramRestore::Panel::SelectProgramFiles));
        else if (CategoryTable::row(*id).restore == CategoryRestore::ProgramIds)
            add(GroupRestore, item, programs(ProgramRestore::Panel::PluUpcFiles));
        else
            add(GroupRestore, item, [this, category = *id] { runRestore(category); });
    }
}

void MainFlows::addOtherItems()
{
    // Wraps a free flow function so that each run gets a fresh FlowContext.
    const auto withContext = [this](void (*flow)(FlowContext &)) {
        return [this, flow] {
            FlowContext ctx = m_host.flowContext();
            flow(ctx);
        };
    };
    add(GroupDelete, 0, withContext(&ReportDelete::deleteLogFiles));
    add(GroupDelete, 1, withContext(&ReportDelete::deleteAllReportFiles));
    add(GroupDelete, 2, [this] {
        FlowContext ctx = m_host.flowContext();
        ReportDelete::selectReports(ctx);
    });
    add(GroupView, 0, [this] {
        FlowContext ctx = m_host.flowContext();
        ViewingArea::viewAllFiles(ctx, m_viewing);
    });
    add(GroupView, 1, withContext(&ViewingArea::deleteViewingFiles));
    add(GroupView, 2, [this] {
        FlowContext ctx = m_host.flowContext();
        ViewingArea::restorePath(ctx, m_viewing);
    });
    add(GroupMerge, 0, withContext(&ReportMerge::mergeAllPollsReports));
    // The FTP lists hand the item's category to the FTP page, which starts the transfer.
    const QList<NavigationItem> items = CategoryTable::archiveListItems();
    // The upload and download lists use the Archive list's positions, so item n of each refers to
    // the same category.
    for (int item = 0; item < items.size(); ++item) {
        const CategoryId id = *items.at(item).category;
        add(GroupFtpUpload, item, [this, id] { m_ftp.uploadItemClicked(id); });
        add(GroupFtpDownload, item, [this, id] { m_ftp.downloadItemClicked(id); });
    }
}

// Both restore check lists are emptied together; a list filled for one archive must not be used
// after the source changes.
void MainFlows::clearRestoreLists()
{
    m_widgets.restoreFiles->clear();
    m_widgets.restorePlu->clear();
    // An emptied list shows no archive to restore from.
    m_host.state().chosenPanel.reset();
}

void MainFlows::archiveSnapwell()
{
    // sources().read() runs before the context is built. Unlike the list item in archiveItem, this
    // button does not act on the job's closeWindow result.
    m_host.sources().read();
    FlowContext ctx = m_host.flowContext();
    ArchiveJob::run(ctx, archiveRule(CategoryId::Capture));
}

void MainFlows::archiveFerrow()
{
    m_host.sources().read();
    FlowContext ctx = m_host.flowContext();
    ArchiveJob::run(ctx, archiveRule(CategoryId::Ferrow));
}

void MainFlows::archiveBrackwater()
{
    m_host.sources().read();
    FlowContext ctx = m_host.flowContext();
    ArchiveJob::run(ctx, archiveRule(CategoryId::Brackwater));
}

void MainFlows::archiveSelectedPlus()
{
    FlowContext ctx = m_host.flowContext();
    // The texts are taken with listTexts(..., true) from the archive Program ID list.
    ProgramIdArchive::archiveSelected(ctx, listTexts(m_widgets.archivePlu, true));
}

void MainFlows::archiveAllPlus()
{
    FlowContext ctx = m_host.flowContext();
    ProgramIdArchive::archiveAll(ctx);
}

void MainFlows::emailSelectedPlus()
{
    m_host.state().emailMode = true;
    // The category built from the e-mail list is pointed at the e-mail PLU panel and its
    // processing label, so the job's progress shows on that page.
    ArchiveCategory category = ProgramIdArchive::selectedPluFiles(listTexts(m_widgets.emailPlu, true));
    category.panel = UiPanel::EmailPLU;
    category.processingLabelEmail = UiLabel::ProcessingEmailPLU;
    FlowContext ctx = m_host.flowContext();
    ArchiveJob::run(ctx, category);
}

void MainFlows::emailAllPlus()
{
    m_host.state().emailMode = true;
    // This goes through the archive path unchanged; only emailMode differs from Archive All.
    archiveAllPlus();
}

void MainFlows::getRestoreFileList()
{
    FlowContext ctx = m_host.flowContext();
    ProgramRestore::getList(ctx, ProgramRestore::Panel::SelectProgramFiles,
                            [this](const QStringList &ids) { fillCheckList(m_widgets.restoreFiles, ids); });
}

void MainFlows::restoreFiles()
{
    FlowContext ctx = m_host.flowContext();
    // ProgramRestore::restore is given the file list's texts twice, once with listTexts(...,
    // false) and once with (..., true).
    ProgramRestore::restore(ctx, ProgramRestore::Button::RestoreFiles, listTexts(m_widgets.restoreFiles, false),
                            listTexts(m_widgets.restoreFiles, true));
}

void MainFlows::getRestorePluList()
{
    FlowContext ctx = m_host.flowContext();
    ProgramRestore::getList(ctx, ProgramRestore::Panel::PluUpcFiles,
                            [this](const QStringList &ids) { fillCheckList(m_widgets.restorePlu, ids); });
}

void MainFlows::restoreSelectedPlus()
{
    FlowContext ctx = m_host.flowContext();
    ProgramRestore::restore(ctx, ProgramRestore::Button::RestoreSelected, listTexts(m_widgets.restorePlu, false),
                            listTexts(m_widgets.restorePlu, true));
}

void MainFlows::restoreAllPlus()
{
    FlowContext ctx = m_host.flowContext();
    // Restore All passes two empty lists; the Button value is what tells restore to take every
    // Program ID.
    ProgramRestore::restore(ctx, ProgramRestore::Button::RestoreAll, {}, {});
}

void MainFlows::deleteReportsBetween()
{
    FlowContext ctx = m_host.flowContext();
    // Only the date parts of the two editors are passed; their times are not read.
    ReportDelete::deleteReports(ctx, m_widgets.reportsBegin->date(), m_widgets.reportsEnd->date());
}
