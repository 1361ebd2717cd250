#pragma once

#include "ftp/ftprowview.h"

#include <QFrame>

class QScrollArea;
class QVBoxLayout;

// The transfer list of the FTP page (pnlRecords): one row per transfer, newest at the top, each
// with its caption, a progress bar, its abort button, the status text and the brand. A row turns
// red on an error; the entries a download did not bring home are in the row's tooltip.
class FtpRecords : public QFrame, public FtpRowHost {
    Q_OBJECT
public:
    explicit FtpRecords(QWidget *parent = nullptr);

    std::unique_ptr<FtpRowView> addRow(const QString &caption, const QString &brand, const QString &abortCaption,
                                       std::function<void()> onAbort) override;

    int rowCount() const;
    // How many whole rows the list shows at once.
    int rowsInView() const;

Q_SIGNALS:
    // A click on the list or on a row outside its bar and button (pnlRecordsClick).
    void clicked();
    void rowAdded();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QScrollArea *m_scroll;
    QVBoxLayout *m_rows;
};
