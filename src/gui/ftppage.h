#pragma once

#include "base/categorytable.h"

#include <QObject>
#include <QString>

#include <memory>

class FtpRecords;
class QButtonGroup;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollBar;
class MainWindowHost;
class tFtpControl;
struct FtpStation;

// The FTP page of the main window (pnlFTP): the transfer list with its scroll bar, the capture
// side panel (Snapwell, Ferrow Interface V2, Brackwater) and the PLU/UPC side panel, and the
// handlers of the FTP Upload and FTP Download lists. Owns the transfer owner from the window's
// show handler to its close handler.
class FtpPage : public QObject {
    Q_OBJECT
public:
    FtpPage(MainWindowHost &window, QFrame *pnlFTP);
    ~FtpPage() override;

    void FormShow();  // creates the transfer owner
    void FormClose(); // frees it, which logs every transfer out

    tFtpControl *control() const { return m_control.get(); }
    FtpRecords *records() const { return m_records; }
    // The transfer owner (created when missing) and the rows, for flows started from the window.
    FtpStation station();

    // barFTPUploadClick once the Viewing Area check passed.
    void opened();
    // A category of the FTP Upload or FTP Download list.
    void uploadItemClicked(CategoryId id);
    void downloadItemClicked(CategoryId id);

    QFrame *pnlFtpCapture;
    QGroupBox *rgpCapPathOptionFtp;
    QLabel *lblLocationFtp;
    QLineEdit *edtCapLocationFtp;
    QPushButton *btnCapBrowseFtp;
    QPushButton *btnCaptureFtp;
    QFrame *pnlFtpPLU;
    QListWidget *lstFtpPLU;
    QPushButton *btnFtpSelect;
    QPushButton *btnFtpAll;
    QScrollBar *sbFtp;

public Q_SLOTS:
    void btnCaptureFtpClick();
    void btnFtpSelectClick();
    void btnFtpAllClick();
    void rgpCapPathOptionClick();
    void btnCapBrowseFtpClick();
    void sbFtpChange(int position);
    void pnlRecordsClick();

protected:
    // FormMouseWheel: the wheel moves the scroll bar one step while the bar has the focus.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitRecords(int rightEdge);
    void fitScrollRange();
    void rowAdded();
    int captureIndex() const;
    // The sibling product the capture side panel shows now.
    CategoryId m_captureProduct = CategoryId::Brackwater;
    void setCaptureIndex(int index);

    MainWindowHost &m_window;
    QFrame *m_page;
    FtpRecords *m_records;
    QButtonGroup *m_capButtons;
    std::unique_ptr<tFtpControl> m_control;
};
