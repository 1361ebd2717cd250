#pragma once

#include "base/uitargets.h"

#include <QString>

#include <functional>

struct FlowContext;

// The Merge group: brings the polls of a Report or All Files archive that the live data does not
// hold back into the live AllPolls, each with its report rows renumbered to its new "Poll ID".
namespace ReportMerge {

inline constexpr UiPanel PnlMerge = UiPanel::Merge;
inline constexpr UiLabel LblProcessingMerge = UiLabel::ProcessingMerge;

// "<folder>\Temporary Merge Area".
QString mergeAreaFolder(const QString &dataDirectory);

// The "AllPolls/Reports" item.
void mergeAllPollsReports(FlowContext &ctx);

// Empties and removes the selected Data Directory's Merge Area, a dot per file on the label.
void clearMergeArea(FlowContext &ctx);

// Removes the Merge Area a killed merge left in a Data Directory's folder. Only while holding the
// job lock (a merge holds it as long as its Merge Area exists).
void removeAbandonedMergeArea(const QString &dataDirectory);

struct MergeEvents {
    // An archived row with an empty "Poll Date" was skipped (its "Poll ID" as text).
    std::function<void(const QString &pollId)> skipped;
    // A poll was appended to the live AllPolls.
    std::function<void()> appended;
};

struct MergeResult {
    bool noAllPolls = false; // the archive holds no usable AllPolls: nothing was merged
    int merged = 0;          // appended polls whose report table was found on both sides
    int appended = 0;        // polls appended to the live AllPolls
};

// The data side: merges the tables unpacked into mergeArea into liveFolder (both native paths),
// as one change: every live table as before, or every one as after. Raises ReportError or
// DatabaseError (nothing changed) for anything but a missing archived AllPolls.
MergeResult mergeTables(const QString &liveFolder, const QString &mergeArea, const MergeEvents &events = {});

} // namespace ReportMerge
