#pragma once

#include "base/uitargets.h"
#include "restore/restorejob.h"

#include <QString>
#include <QStringList>

#include <functional>

struct FlowContext;

// "Select Program Files" and "PLU/UPC Files": the programs of an All Program, All Files or PLU
// archive listed by Program ID, and the files of the checked ones (or of all PLU and UPC files) put
// back into "Program Data" of the Data Directory the archive was read for. The files are proved and
// swapped in as the Restore Job does.
namespace ProgramRestore {

enum class Panel {
    SelectProgramFiles, // pnlRestoreSelect: chkFileList, "&Get File List", "Restore Files"
    PluUpcFiles,        // pnlRestorePLU: lstRestorePLU, "Get Program IDs", "Restore Selected", "Restore All"
};

// The panel in the window.
UiPanel panelOf(Panel panel);

// The Program ID of an archive item: the file name's text before the first of its dots that has
// at most three characters after the dot that follows it (or no dot after it). Empty when the file
// name has no dot. "tmpArchive/1234.tEcrPrgPlu.DB" and "tmp.Archive/1234.tEcrPrgPlu.DB" give "1234".
QString itemProgramId(const QString &itemName);

// The Restore item of the panel: with a Data Directory selected and its lock files clear, the
// panel comes to the front; false otherwise (the user was told why).
bool openPanel(FlowContext &ctx, Panel panel);

// "&Get File List" / "Get Program IDs": reads the Program IDs of a chosen archive into
// ProgramIdList (program files, or PLU and UPC files), remembers the archive and the directory's
// brand, and hands the list to showItems for the panel's check list, all unchecked. "Default" is
// left out when one to four of the items are Default's.
void getList(FlowContext &ctx, Panel panel, const std::function<void(const QStringList &items)> &showItems);

enum class Button {
    RestoreFiles,    // fcShapeBtn1 of pnlRestoreSelect
    RestoreSelected, // btnRestoreSel of pnlRestorePLU
    RestoreAll,      // btnRestoreAll of pnlRestorePLU
};

// A restore button. listEntries: every entry of the panel's check list; checked: those checked, in
// list order (both unused by "Restore All").
Restore::Outcome restore(FlowContext &ctx, Button button, const QStringList &listEntries, const QStringList &checked,
                         const Restore::Environment &environment = {});

} // namespace ProgramRestore
