#pragma once

#include <QString>

#include "gui/kestrunedialog.h"

#include <memory>

class FtpClient;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class ShapeButton;

// "FTP Options": the FTP site ([FTP]: the maker's site or a custom one, with a test log-in and a
// browser for the remote folder, the custom name, passive data connections) and the download
// options ([FTPDown]), and whether the site is reached over TLS. OK and the close box store everything; Cancel and Escape store nothing.
class TfrmFtp : public KestruneDialog {
    Q_OBJECT
public:
    static constexpr char Caption[] = "FTP Options";

    // settingsPath: the Settings File the dialog reads and writes.
    explicit TfrmFtp(const QString &settingsPath, QWidget *parent = nullptr);
    ~TfrmFtp() override;

    QTabWidget *pageControl;
    // "FTP Setup"
    QGroupBox *rgpFTPSite;
    QLineEdit *edtUrl;
    QLineEdit *edtPath;
    QLineEdit *edtUserName;
    QLineEdit *edtPassword;
    QPushButton *btnLogIn;
    QPushButton *btnLogOff;
    QListWidget *ftpClientDirectory;
    QLineEdit *edtCustomName;
    QCheckBox *cbxPassive;
    QComboBox *cboSecurity; // [FTP] Security: plain FTP, explicit or implicit TLS
    // "FTP Download Setup"
    QGroupBox *rgpDownPathOpt;
    QLineEdit *edtDownPath;
    QPushButton *btnDownPath;
    QCheckBox *cbxDownloadAll;
    QCheckBox *cbxToday;
    QCheckBox *cbxYesterday;
    QCheckBox *cbxPrevWeek;
    QCheckBox *cbxName;
    QLabel *lblNames;
    QListWidget *lbxNames;
    QLineEdit *edtName;
    QPushButton *btnAdd;
    QPushButton *btnDelete;
    ShapeButton *btnOK;
    ShapeButton *btnCancel;

    int siteIndex() const;
    int downPathIndex() const;
    void setSiteIndex(int index);
    void setDownPathIndex(int index);
    // Where the store of OK failed, the reason; empty otherwise.
    QString saveError() const { return m_saveError; }

public Q_SLOTS:
    void FormShow();
    bool FormCloseQuery();
    void rgpFTPSiteClick();
    void btnLogInClick();
    void btnLogOffClick();
    void ftpClientDirectoryMouseDown();
    void btnAddClick();
    void btnDeleteClick();
    void cbxDownloadAllClick();
    void cbxTodayClick();
    void cbxYesterdayClick();
    void cbxPrevWeekClick();
    void cbxNameClick();
    void rgpDownPathOptClick();
    void btnDownPathClick();
    void btnCancelClick();
    void done(int result) override;

private:
    const QString m_settingsPath;
    void listDirectories();
    void setLoginEnabled(bool enabled);

    QButtonGroup *m_site;
    QButtonGroup *m_downPath;
    std::unique_ptr<FtpClient> m_client;
    bool m_cancelled = false;
    bool m_closing = false;
    bool m_passwordUnread = false; // the saved password could not be read when the dialog opened
    QString m_saveError;
    QString m_caFile; // [FTP] CAFile, kept as it was read (no control edits it)
};
