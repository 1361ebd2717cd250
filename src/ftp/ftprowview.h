#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// One transfer's row in the transfer list, as the window draws it. The transfer keeps the row's
// state itself and tells the view each change; a transfer without a view (tests, the unattended
// run) just keeps the state.
class FtpRowView {
public:
    virtual ~FtpRowView() = default; // removes the row from the list
    virtual void setStatusText(const QString &text) = 0;
    virtual void setRed(bool red) = 0;
    virtual void setProgressMaximum(qint64 maximum) = 0;
    virtual void setProgressPosition(qint64 position) = 0;
    virtual void setAbortEnabled(bool enabled) = 0;
    virtual void setRowVisible(bool visible) = 0;
    // Selected remote entries that were not downloaded ("name: reason"), for the row's tooltip.
    virtual void setFileProblems(const QStringList &lines) = 0;
};

// The transfer list (pnlRecords): makes the rows, newest at the top.
class FtpRowHost {
public:
    virtual ~FtpRowHost() = default;
    // abortCaption is "Abort Upload" or "Abort Download"; onAbort runs when its button is pressed.
    virtual std::unique_ptr<FtpRowView> addRow(const QString &caption, const QString &brand,
                                               const QString &abortCaption,
                                               std::function<void()> onAbort) = 0;
};
