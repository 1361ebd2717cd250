#pragma once

#include "base/appstate.h"
#include "base/flowcontext.h"
#include "gui/mainwindowhost.h"

#include <QHash>
#include <QMainWindow>

#include <memory>

class AliasConfig;
class Clock;
class FtpPage;
class MainFlows;
class MainWindowUi;
class OutlookBar;
class QButtonGroup;
class QCloseEvent;
class QFrame;
class QGroupBox;
class QMenu;
class QProgressBar;
class QTimer;
class SourceControls;
class ViewingSide;
class ZipComponent;
class ZipEventHandlers;

// The agent's one window, the frame: it owns the run-time state, builds the menus, the navigation
// bar, the directory choice and one page per operation, and hands each click to its flow. The
// flows see it through its user-interface adapter (ui()); viewing an archive has its own side
// (viewing()), and the FTP page its own class.
class TfrmMain : public QMainWindow, public MainWindowHost {
    Q_OBJECT
public:
    // settingsPath: the Settings File of this run, as main chose it.
    TfrmMain(AliasConfig &aliases, Clock &clock, const QString &settingsPath, QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Finds the Data Directories; false means the program must end without showing anything.
    bool FormCreate();

    using Group = NavigationGroup;
    using enum NavigationGroup;

    // MainWindowHost
    AppState &state() override { return m_state; }
    Clock &clock() override { return m_clock; }
    // A Settings File that cannot be read gives the defaults, and the user hears of each new reason.
    FlowContext flowContext() override;
    QWidget *panel(UiPanel panel) const override;
    void showPanel(QWidget *panel) override;
    SourceControls &sources() override { return *m_sources; }

    AliasConfig &aliases() { return m_aliases; }
    QString settingsPath() const { return m_settingsPath; }
    ZipComponent &zip() { return *m_zip; }
    MainWindowUi &ui() { return *m_ui; }
    ViewingSide &viewing() { return *m_viewing; }
    FtpPage &ftpPage() { return *m_ftpPage; }
    MainFlows &flows() { return *m_flows; }
    OutlookBar *outlookBar() const { return m_bar; }
    QWidget *panel(const QString &name) const;
    QWidget *frontPanel() const { return m_front; }

    // A click on an item of a group's list, as the navigation bar gives it.
    void clickItem(int group, int item);

public Q_SLOTS:
    void FormShow();

    // Group buttons: the group's page, or why not while an archive is viewed.
    void openGroup(int group);
    void barArchiveClick();
    void barRestoreClick();
    void barDeleteClick();
    void barViewClick();
    void barMergeClick();
    void barEmailClick();
    void barFTPClick();

    // One more dot on the archive pages' "Archiving" label, back to none after twenty.
    void archivingDotsTick();
    // The Auto Run cycle, once, a second after the first show when "Active" is on.
    void autoRunDue();

    void mnuDataPathClick();
    void mnuAutoRunClick();
    void mnuEmailOptionClick();
    void mnuFtpOptionsClick();
    void mnuRetentionClick();
    void mnuVerifyArchivesClick();
    void mnuHelpClick();
    void mnuAboutClick();
    void mnuViewTextOnlyClick();
    void mnuViewIconsTextClick();
    void mnuViewIconsOnlyClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    void buildNavigation();
    void buildPanels();
    void addPage(QFrame *page);
    void syncAliasChoice();
    void FormClose();
    void closeWhenJobEnds();

    AliasConfig &m_aliases;
    Clock &m_clock;
    const QString m_settingsPath;
    AppState m_state;
    std::unique_ptr<MainWindowUi> m_ui;
    // The handlers outlive the component that calls them.
    std::unique_ptr<ZipEventHandlers> m_zipHandlers;
    std::unique_ptr<ZipComponent> m_zip;
    std::unique_ptr<MainFlows> m_flows;
    ViewingSide *m_viewing = nullptr;
    SourceControls *m_sources = nullptr;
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
    QWidget *m_front = nullptr;
    QMenu *m_popup = nullptr;

    QTimer *m_archivingDotsTimer = nullptr;
    QTimer *m_autoRunTimer = nullptr;
    // A close asked for while a job ran: the window waits for Busy to clear, then closes.
    QTimer *m_closeWhenIdle = nullptr;
    QWidget *m_closeNote = nullptr;
};
