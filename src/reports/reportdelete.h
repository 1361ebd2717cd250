#pragma once

#include "base/uitargets.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

struct FlowContext;

// The Delete group: log tables, every report file, and the polls of a date range with their
// report lines, from the selected Data Directory's folder.
namespace ReportDelete {

inline constexpr UiPanel PnlDelete = UiPanel::Delete;
inline constexpr UiPanel PnlSelectReports = UiPanel::SelectReports;
inline constexpr UiLabel LblProcessingDelete = UiLabel::ProcessingDelete;
inline constexpr UiLabel LblProcessingSelected = UiLabel::ProcessingSelected;
inline constexpr UiLabel LblBlink = UiLabel::DeleteBlink;

// The twenty files "Log Files" deletes, in order.
const QStringList &logFileList();

// The "Log Files" and "All Report Files" items.
void deleteLogFiles(FlowContext &ctx);
void deleteAllReportFiles(FlowContext &ctx);
// The "Select Reports" item: true when the Select Reports panel is to be shown (it has been
// brought to the front through the user-interface seam).
bool selectReports(FlowContext &ctx);
// The "Delete Reports" button: deletes the polls taken from begin to end (whole days, both
// included) and their report rows.
void deleteReports(FlowContext &ctx, const QDate &begin, const QDate &end);

// A failure that stopped a delete or merge; nothing was changed. The message names the row or
// the table.
class ReportError : public std::runtime_error {
public:
    explicit ReportError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The data side of "Delete Reports": in the folder (native path), every AllPolls row whose poll
// day lies from begin to end and every report row of those polls go, as one change. perPoll runs
// after each poll found. Returns the number of polls deleted. Raises ReportError or
// DatabaseError with every table as it was.
int deletePollsBetween(const QString &folder, const QDate &begin, const QDate &end,
                       const std::function<void()> &perPoll = {});

} // namespace ReportDelete
