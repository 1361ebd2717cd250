/*
 * Lists the Program IDs found in a Data Directory's "Program Data" folder and builds the archive
 * categories for its PLU and UPC files. programId cuts a file name down to its ID, and
 * addProgramId keeps the list sorted and free of case-insensitive duplicates. fillProgramIdList
 * fills state.programIdList through both and hands the result to the page. allPluFiles and
 * selectedPluFiles start from one shared PLU category and differ only in their file groups, which
 * ArchiveJob::run archives.
 */
#include "archive/programidarchive.h"

#include "datadirs/datadirectories.h"
#include "platform/filesearch.h"
#include "platform/paths.h"
#include "platform/wildcard.h"
#include "base/userinterface.h"

#include <algorithm>

namespace ProgramIdArchive {

namespace {

constexpr UiPanel PanelName = UiPanel::ArchivePLU;
const QString ProgramData = QStringLiteral("Program Data");
const QString PluMask = QStringLiteral("*PLU*.*");
const QString UpcMask = QStringLiteral("*UPC*.*");
const QString NoDirectoryLine = QStringLiteral("ERROR: Auto Archiving/Emailing PLU Files");

// Holds the panel, labels and failure reporting shared by both PLU categories; allPluFiles adds
// its e-mail label and event hook on top.
ArchiveCategory pluCategory()
{
    ArchiveCategory c = ArchiveCategory::forRow(CategoryId::PLU);
    c.panel = PanelName;
    c.bringsPanelToFront = false;
    c.encryptsInEmailMode = false;
    c.processingLabel = UiLabel::ProcessingPLUArchive;
    c.failureReport = ArchiveCategory::FailureReport::MessageInEveryMode;
    c.failureMessage = ArchiveJob::failureText();
    return c;
}

// Each group searches "Program Data" and shows the processing label; take decides which of the
// found names go in.
ArchiveFileGroup programDataSearch(std::function<bool(const QString &name)> take)
{
    ArchiveFileGroup group;
    group.kind = ArchiveFileGroup::Kind::Search;
    group.folder = ProgramData;
    group.processingLabel = true;
    group.take = std::move(take);
    return group;
}

// The files of one Program ID: "<id>.<rest>" where the rest matches the mask ("*PLU*.*").
ArchiveFileGroup idSearch(const QString &id, const QString &mask)
{
    // The dot is part of start, so ID "0001" takes "0001.tPLU.DB" but not "00012.tPLU.DB". The
    // mask is matched against the rest after the dot, here "tPLU.DB".
    const QString start = id + u'.';
    return programDataSearch([start, mask](const QString &name) {
        return name.startsWith(start, Qt::CaseInsensitive) && Wildcard::matches(name.mid(start.size()), mask);
    });
}

} // namespace

QString programId(const QString &fileName)
{
    QList<int> dots;
    for (int i = 0; i < fileName.size(); ++i) {
        if (fileName.at(i) == u'.')
            dots.append(i);
    }
    // For dot k, this measures the text after the following dot, or after dot k itself when it is
    // the last one. For "Store.1.PLU.DB" (dots at 5, 7 and 11, length 14): k=0 gives 14-7-1=6,
    // which is too long; k=1 gives 14-11-1=2, so the ID is left(7), "Store.1". A name with no dot,
    // or a last extension longer than three characters, gives an empty ID.
    for (int k = 0; k < dots.size(); ++k) {
        const int next = k + 1 < dots.size() ? dots.at(k + 1) : dots.at(k);
        if (fileName.size() - next - 1 <= 3)
            return fileName.left(dots.at(k));
    }
    return {};
}

void addProgramId(QStringList &list, const QString &id)
{
    // lower_bound needs the list to be sorted already by this same case-insensitive order.
    const auto less = [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    };
    const auto at = std::lower_bound(list.begin(), list.end(), id, less);
    // Only the element at the insertion point can equal id when case is ignored, so one comparison
    // finds a duplicate; the spelling added first stays.
    if (at != list.end() && QString::compare(*at, id, Qt::CaseInsensitive) == 0)
        return;
    list.insert(at, id);
}

ProgramIdPage ProgramIdPage::email()
{
    ProgramIdPage page;
    page.panel = UiPanel::EmailPLU;
    page.emptyMessage = QStringLiteral("The selected archive did not contain any PLU files.");
    page.lineInAutoRun = false;
    return page;
}

bool fillProgramIdList(FlowContext &ctx, const std::function<void(const QStringList &items)> &showItems,
                       UiPanel panel, const QString &noDirectoryLine)
{
    ProgramIdPage page;
    page.panel = panel;
    page.noDirectoryLine = noDirectoryLine;
    return fillProgramIdList(ctx, showItems, page);
}

bool fillProgramIdList(FlowContext &ctx, const std::function<void(const QStringList &items)> &showItems,
                       const ProgramIdPage &page)
{
    AppState &state = ctx.state;
    UserInterface &ui = ctx.ui;
    if (page.panel != UiPanel::None)
        ui.bringPanelToFront(page.panel);
    ui.setNavigationEnabled(false, page.panel);
    // Enable's destructor turns navigation back on whenever the function returns, including the
    // early returns.
    struct Enable {
        UserInterface &ui;
        UiPanel panel;
        ~Enable() { ui.setNavigationEnabled(true, panel); }
    } enable{ui, page.panel};

    // When lineInAutoRun is false, a selection index outside aliasChoice shows the message and
    // returns before requireSelectedDirectory is reached.
    if (!page.lineInAutoRun && !(state.aliasSelected >= 0 && state.aliasSelected < state.aliasChoice.size())) {
        ui.displayMessage(DataDirs::noDirectoryMessage());
        return false;
    }
    if (!DataDirs::requireSelectedDirectory(state, ui,
                                            page.noDirectoryLine.isEmpty() ? NoDirectoryLine : page.noDirectoryLine))
        return false;
    // The list is cleared only after both checks pass, so a failed check leaves the previous list
    // in place.
    state.programIdList.clear();
    int defaults = 0;
    int index = -1;
    QString brand;
    DataDirs::getAliasInfo(state, index, brand);
    ui.processEvents();

    // index starts at -1; if it is still negative, directory stays empty and the list ends up
    // empty, which is then reported in a message.
    const QString directory = index >= 0 ? state.directoryPaths[index] : QString();
    if (!directory.isEmpty()) {
        const QString folder = windowsJoin(directory, ProgramData);
        for (const QString &mask : {PluMask, UpcMask}) {
            for (const FoundFile &entry : findEntries(folder, mask, FileAttr::AnyFile)) {
                const QString id = programId(entry.name);
                if (id.isEmpty())
                    continue;
                addProgramId(state.programIdList, id);
                // defaults counts Default files, not IDs, so each matching file raises it.
                if (id.toUpper() == QLatin1String("DEFAULT"))
                    ++defaults;
            }
        }
    }
    // A few Default files come with every program; only a set of its own makes Default a program.
    if (defaults >= 1 && defaults <= 4) {
        // Only with one to four Default files are all spellings of Default removed. With none
        // there is nothing to remove, and with five or more Default stays.
        state.programIdList.removeIf([](const QString &id) {
            return QString::compare(id, QLatin1String("Default"), Qt::CaseInsensitive) == 0;
        });
    }
    if (showItems)
        showItems(state.programIdList);
    if (state.programIdList.isEmpty())
        ui.displayMessage(page.emptyMessage);
    return true;
}

const ArchiveCategory &allPluFiles()
{
    // Built once, on the first call, and shared by every later call.
    static const ArchiveCategory category = [] {
        ArchiveCategory c = pluCategory();
        c.processingLabelEmail = UiLabel::ProcessingEmailPLU;
        const auto matching = [](const QString &mask) {
            return programDataSearch([mask](const QString &name) { return Wildcard::matches(name, mask); });
        };
        c.groups = {matching(PluMask), matching(UpcMask)};
        // The only event handled is Started, which resets archivingDotCounter; other events are
        // ignored.
        c.onEvent = [](FlowContext &ctx, ArchiveEvent event, const ArchiveSite &, int) {
            if (event == ArchiveEvent::Started)
                ctx.state.archivingDotCounter = 0;
        };
        return c;
    }();
    return category;
}

ArchiveCategory selectedPluFiles(const QStringList &programIds)
{
    ArchiveCategory c = pluCategory();
    // Neither a missing directory nor a failure has a line of its own: both are said in a message.
    c.texts.failed.clear();
    // For IDs "A" and "B" the groups come out as A PLU, B PLU, A UPC, B UPC.
    for (const QString &id : programIds)
        c.groups.append(idSearch(id, PluMask));
    for (const QString &id : programIds)
        c.groups.append(idSearch(id, UpcMask));
    return c;
}

ArchiveOutcome archiveAll(FlowContext &ctx, const ArchiveEnvironment &environment)
{
    return ArchiveJob::run(ctx, allPluFiles(), environment);
}

ArchiveOutcome archiveSelected(FlowContext &ctx, const QStringList &checkedIds,
                               const ArchiveEnvironment &environment)
{
    // Unlike the static category of allPluFiles, a new category is built on each call from the
    // checked IDs.
    return ArchiveJob::run(ctx, selectedPluFiles(checkedIds), environment);
}

} // namespace ProgramIdArchive
