#pragma once

#include "view/viewingarea.h"
#include "base/appstate.h"
#include "base/flowcontext.h"
#include "base/userinterface.h"
#include "gui/mainpanels.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <memory>

class AliasConfig;
class FtpPage;
class Clock;
class ZipComponent;
class ZipEventHandlers;
class OutlookBar;
class QButtonGroup;
class QDateTimeEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QProgressDialog;
class QPushButton;
class QRadioButton;
class QTimer;

// The agent's one window: owns the run-time state, shows the navigation bar, the directory choice
// and one panel per operation, and answers the flows' questions with the real dialogs.
class TfrmMain : public QMainWindow, public UserInterface, public ViewingArea::ViewingWindow {
    Q_OBJECT
public:
    // settingsPath: the Settings File of this run, as main chose it.
    TfrmMain(AliasConfig &aliases, Clock &clock, const QString &settingsPath, QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Finds the Data Directories; false means the program must end without showing anything.
    bool FormCreate();

    AppState &state() { return m_state; }
    AliasConfig &aliases() { return m_aliases; }
    Clock &clock() { return m_clock; }
    QString settingsPath() const { return m_settingsPath; }
    ZipComponent &zip() { return *m_zip; }
    // What the flows started from this window work with; the Settings File is read here, once per
    // flow. A file that cannot be read gives the defaults, and the user hears of each new reason.
    FlowContext flowContext();
    OutlookBar *outlookBar() const { return m_bar; }
    QWidget *panel(const QString &name) const;
    QWidget *panel(UiPanel panel) const { return this->panel(widgetName(panel)); }
    // The widget of a flow's label; null only if the window lacks it (its tests check every one).
    QLabel *label(UiLabel label) const { return m_uiLabels.value(label); }
    QWidget *frontPanel() const { return m_front; }
    void showPanel(QWidget *panel);

    // Group indexes of the navigation bar, top to bottom.
    enum Group { GroupArchive, GroupRestore, GroupDelete, GroupView, GroupMerge, GroupEmail,
                 GroupFtpUpload, GroupFtpDownload };

    // UserInterface
    void displayMessage(const QString &text) override;
    int askYesNo(const QString &text) override;
    int askLongMessage(const QString &text) override;
    int askQuestionAll(const QString &text) override;
    int platformMessageBox(const QString &text, const QString &caption, int buttons, int icon) override;
    QString pickOpenFile(const QString &title, const QString &filter, const QString &defaultExt,
                         const QString &startFolder) override;
    QString labelText(UiLabel label) const override;
    void setLabelText(UiLabel label, const QString &text) override;
    void setLabelVisible(UiLabel label, bool visible) override;
    void setMeter(Meter meter, int percent) override;
    void setNavigationEnabled(bool enabled, UiPanel panel) override;
    void processEvents() override;
    bool showCancellableWait(const QString &text) override;
    void bringPanelToFront(UiPanel panel) override;

    // ViewingWindow
    void startTimer1(int intervalMs) override;
    void stopTimer1() override;
    void startTimer2() override;
    void stopTimer2() override;
    void setAliasSelectionEnabled(bool enabled) override;
    void enableGroupListsAndSelection() override;
    int showCountdown() override;

public Q_SLOTS:
    void FormShow();
    void SetNavigationEnabled(bool enabled, QWidget *panel);

    // Group buttons.
    void barArchiveClick();
    void barRestoreClick();
    void barDeleteClick();
    void barViewClick();
    void barMergeClick();
    void barEmailClick();
    void barFTPClick();
    // The FTP page's lists and menu item; the page holds the rest (gui/ftppage.h).
    void fcOutlookBarFTPUploadListItemClick(int item);
    void fcOutlookBarFTPDownloadListItemClick(int item);
    void mnuFtpOptionsClick();

    void rgpAliasSelectionClick();
    void rgpCapPathOptionClick();
    void rgpFerrowPathOptionClick();
    void btnCapBrowseClick();
    void btnFerrowBrowseClick();
    void fcShapeBtn5Click();

    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    // The Auto Run cycle, once, a second after the first show when "Active" is on.
    void Timer4Timer();
    void mnuAutoRunClick();
    void mnuRetentionClick();
    void mnuVerifyArchivesClick();

    void mnuViewTextOnlyClick();
    void mnuViewIconsTextClick();
    void mnuViewIconsOnlyClick();
    void mnuAboutClick();
    void mnuDataPathClick();
    void fcOutlookBarArchiveListItems0Click();
    void fcOutlookBarArchiveListItems1Click();
    void fcOutlookBarArchiveListItems2Click();
    void fcOutlookBarArchiveListItems3Click();
    void fcOutlookBarArchiveListItems4Click();
    void fcOutlookBarArchiveListItems5Click();
    void fcOutlookBarArchiveListItems8Click();
    void btnCaptureArchiveClick();
    void btnFerrowArchiveClick();
    void btnArchiveBrackwaterClick();
    void btnArchiveSelPLUsClick();
    void btnArchiveALLPLUsClick();
    void fcOutlookBarDeleteListItems0Click();
    void fcOutlookBarDeleteListItems1Click();
    void fcOutlookBarDeleteListItems2Click();
    void btnSelRepsClick();
    void fcOutlookBarMergeListItems0Click();
    void mnuHelpClick();
    void mnuEmailOptionClick();

    // The E-mail group: each item archives its category in EmailMode and mails the archive.
    void fcOutlookBarEmailListItems0Click();
    void fcOutlookBarEmailListItems1Click();
    void fcOutlookBarEmailListItems2Click();
    void fcOutlookBarEmailListItems3Click();
    void fcOutlookBarEmailListItems4Click();
    void fcOutlookBarEmailListItems5Click();
    void fcOutlookBarEmailListItems6Click();
    void fcOutlookBarEmailListItems7Click();
    void fcOutlookBarEmailListItems8Click();
    void fcOutlookBarEmailListItems9Click();
    void btnEmailSelClick();
    void btnEmailAllClick();

    // Restore group: the items in list order, the program panels' buttons.
    void fcOutlookBarRestoreListItems0Click();
    void fcOutlookBarRestoreListItems1Click();
    void fcOutlookBarRestoreListItems2Click();
    void fcOutlookBarRestoreListItems3Click();
    void fcOutlookBarRestoreListItems4Click();
    void fcOutlookBarRestoreListItems5Click();
    void fcOutlookBarRestoreListItems6Click();
    void fcOutlookBarRestoreListItems7Click();
    void fcOutlookBarRestoreListItems8Click();
    void fcOutlookBarRestoreListItems9Click();
    void fcShapeBtn2Click();
    void fcShapeBtn1Click();
    void btnFileListClick();
    void btnRestoreSelClick();
    void btnRestoreAllClick();

Q_SIGNALS:
    // An item of a group's list was clicked (after the blank padding item was filtered out).
    void navigationItemClicked(int group, int item);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    friend class FtpPage;
    void buildMenus();
    // What every e-mail item does first: its panel in front, EmailMode, fresh result lists.
    void startEmailItem(UiPanel panel, bool setsEmailMode = true);
    void buildNavigation();
    void buildPanels();
    void addPage(QFrame *page);
    void syncAliasChoice();
    void syncSourceControls();
    void readSourceControls();
    void clearRestoreLists();
    void runRestore(int member);
    void refuseWhileViewing(Group group, const QString &message);
    void onNavigationItem(int group, int item);
    void FormClose();
    void closeWhenJobEnds();

    AliasConfig &m_aliases;
    Clock &m_clock;
    const QString m_settingsPath;
    AppState m_state;
    // The handlers outlive the component that calls them.
    std::unique_ptr<ZipEventHandlers> m_zipHandlers;
    std::unique_ptr<ZipComponent> m_zip;
    ViewingArea::ViewTimeLimit m_viewLimit;
    FtpPage *m_ftpPage = nullptr;
    bool m_shown = false;
    bool m_closed = false;
    // Why the Settings File could not be read, as last said; empty while it reads.
    QString m_settingsProblem;

    OutlookBar *m_bar = nullptr;
    QFrame *m_pnlMain = nullptr;
    QGroupBox *m_rgpAliasSelection = nullptr;
    QButtonGroup *m_aliasButtons = nullptr;
    QHash<QString, QWidget *> m_panels;
    QHash<UiLabel, QLabel *> m_uiLabels;
    QWidget *m_front = nullptr;
    QProgressBar *m_meterItem = nullptr;
    QProgressBar *m_meterTotal = nullptr;
    QPointer<QProgressDialog> m_wait; // "Sending ..." with Cancel while a mail server is waited for
    QMenu *m_popup = nullptr;

    // Sibling-product source controls.
    QGroupBox *m_rgpCapPathOption = nullptr;
    QGroupBox *m_rgpFerrowPathOption = nullptr;
    QLineEdit *m_edtCapLocation = nullptr;
    QLineEdit *m_edtFerrowLocation = nullptr;
    QLineEdit *m_edtBrackwaterArchive = nullptr;
    MainPanels::SourcePage m_snapwell{};
    MainPanels::SourcePage m_ferrow{};

    QListWidget *m_chkFileList = nullptr;
    QListWidget *m_lstRestorePLU = nullptr;
    QListWidget *m_lstArchivePLU = nullptr;
    QListWidget *m_lstEmailPLU = nullptr;
    QDateTimeEdit *m_dtpBegin = nullptr;
    QDateTimeEdit *m_dtpEnd = nullptr;

    QTimer *m_timer1 = nullptr;
    QTimer *m_timer2 = nullptr;
    QTimer *m_timer3 = nullptr;
    QTimer *m_timer4 = nullptr;
    // A close asked for while a job ran: the window waits for Busy to clear, then closes.
    QTimer *m_closeWhenIdle = nullptr;
    QWidget *m_closeNote = nullptr;
};
