#pragma once

#include "archive/archivejob.h"

#include <QString>
#include <QStringList>

#include <functional>

// The PLU/UPC page: the Program IDs of the register programs in a Data Directory's "Program Data",
// and archives of all PLU and UPC files or of those of chosen Program IDs (Archive Job, prefix
// "PLU "). The e-mail and FTP variants use the same rule and categories.
namespace ProgramIdArchive {

// The part of a file name before the first dot for which the text after the next dot (or, at the
// last dot, the text after that dot) is at most three characters: "Default.PLU" gives "Default",
// "0001.tPLU.DB" gives "0001", "Store.1.PLU.DB" gives "Store.1". Empty when there is none.
QString programId(const QString &fileName);

// Adds an ID to a list kept sorted without regard to case, unless it holds the ID already (in
// any letter case).
void addProgramId(QStringList &list, const QString &id);

// Fills ProgramIdList from the selected Data Directory's "Program Data" (files matching "*PLU*.*",
// then "*UPC*.*") and hands the items to showItems for the page's list, which shows them unchecked.
// "Default" stays only when five or more of the files are Default's. With the page in front and
// the window disabled meanwhile; an empty list is said in a message. With no directory selected
// the list is left as it is and false is returned.
// The page the list is shown on; the e-mail page differs in its panel and its messages.
struct ProgramIdPage {
    UiPanel panel = UiPanel::ArchivePLU; // None: the page that holds the list stays in front
    QString emptyMessage = QStringLiteral("The selected archive did not contain any program files.");
    // No directory selected: in Auto Run Mode a line instead of the message (the e-mail page
    // always shows the message).
    bool lineInAutoRun = true;
    QString noDirectoryLine; // empty: the archive page's line

    static ProgramIdPage email();
};
bool fillProgramIdList(FlowContext &ctx, const std::function<void(const QStringList &items)> &showItems,
                       const ProgramIdPage &page);
// The FTP page passes UiPanel::None (its list is on the FTP page, which stays in front) and a
// line of its own.
bool fillProgramIdList(FlowContext &ctx, const std::function<void(const QStringList &items)> &showItems,
                       UiPanel panel = UiPanel::ArchivePLU, const QString &noDirectoryLine = {});

// "Archive All": every PLU and UPC file of "Program Data". Never encrypted by the e-mail password.
const ArchiveCategory &allPluFiles();
// "Archive Selected": for each ID in order the files "<id>.*PLU*.*", then for each the UPC files.
ArchiveCategory selectedPluFiles(const QStringList &programIds);

ArchiveOutcome archiveAll(FlowContext &ctx,
                          const ArchiveEnvironment &environment = {});
ArchiveOutcome archiveSelected(FlowContext &ctx, const QStringList &checkedIds,
                               const ArchiveEnvironment &environment = {});

} // namespace ProgramIdArchive
