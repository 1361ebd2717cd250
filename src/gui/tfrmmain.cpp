/*
 * Builds and drives the main window: a fixed-size client area with a banner, a bar of button
 * groups on the left, a stack of named pages of which one is shown, two progress meters and the
 * menus. Group clicks go through openGroup, which picks a page or refuses while an archive is
 * viewed. Item clicks go to MainFlows, which works on the shared state m_state through a
 * FlowContext. The first show applies the settings, recovers interrupted restores and may arm the
 * Auto Run timer. Closing waits for any running job before FormClose writes the settings back, and
 * autoRunDue runs one Auto Run cycle after a countdown.
 */
#include "gui/tfrmmain.h"

#include "archive/zipcomponent.h"
#include "archive/zipeventhandlers.h"
#include "autorun/archivecare.h"
#include "autorun/autoruncycle.h"
#include "autorun/autorunftp.h"
#include "autorun/mainsettings.h"
#include "autorun/rundriver.h"
#include "autorun/runlog.h"
#include "archive/leftovers.h"
#include "base/busyguard.h"
#include "base/categorytable.h"
#include "base/sentence.h"
#include "base/settingsfile.h"
#include "datadirs/aliasconfig.h"
#include "datadirs/datadirectories.h"
#include "ftp/ftpflows.h"
#include "gui/artwork.h"
#include "gui/ftppage.h"
#include "gui/mainflows.h"
#include "gui/mainpanels.h"
#include "gui/mainwindowui.h"
#include "gui/outlookbar.h"
#include "gui/platformmessagebox.h"
#include "gui/sourcecontrols.h"
#include "gui/tfrmabout.h"
#include "gui/tfrmautorunopt.h"
#include "gui/tfrmautoruntimerform.h"
#include "gui/tfrmemail.h"
#include "gui/tfrmftp.h"
#include "gui/tfrmpathoption.h"
#include "gui/tfrmretention.h"
#include "gui/tfrmverifyresults.h"
#include "gui/viewingside.h"
#include "mail/archivemail.h"
#include "platform/clock.h"
#include "restore/restorerecovery.h"
#include "view/viewingarea.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <thread>

namespace {

const QString Caption = QStringLiteral("Kestrune SYSTEMS - Tessary Archive Agent");
// The client area's fixed size in pixels. The banner, pages and bottom strip are placed against
// it, the strip taking the last 25 rows (y 490 to 515).
constexpr int ClientWidth = 593;
constexpr int ClientHeight = 515;

// One fixed entry of the navigation bar: its text and the image index handed to OutlookBar.
struct NavItem {
    const char *text;
    int image;
};

const NavItem DeleteItems[] = {{"Log Files", 4}, {"All Report Files", 0}, {"Select Reports", 11}};
const NavItem ViewItems[] = {{"View All Files", 5}, {"Delete Viewing Files", 8}, {"Restore Path", 10}};
const NavItem MergeItems[] = {{"AllPolls/Reports", 15}};
// Image index given to the empty padding item that ends each category list.
constexpr int BlankImage = 100;

} // namespace

// m_ui is created in the initializer list, before the body uses it. Navigation is built before the
// panels because buildPanels hands the bar to ViewingSide and MainFlows; the menus come last
// because the popup attaches to the bar.
TfrmMain::TfrmMain(AliasConfig &aliases, Clock &clock, const QString &settingsPath, QWidget *parent)
    : QMainWindow(parent), m_aliases(aliases), m_clock(clock), m_settingsPath(settingsPath),
      m_ui(std::make_unique<MainWindowUi>(*this, *this))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(Caption);
    setWindowIcon(Artwork::appIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(ClientWidth, ClientHeight);
    client->setAutoFillBackground(true);
    setCentralWidget(client);

    auto *banner = new QLabel(client);
    banner->setObjectName(QStringLiteral("imgTopBanner"));
    banner->setGeometry(0, 0, ClientWidth, 105);
    banner->setPixmap(Artwork::banner());
    auto *strip = new QLabel(client);
    strip->setObjectName(QStringLiteral("Image2"));
    strip->setGeometry(0, ClientHeight - 25, ClientWidth, 25);
    strip->setPixmap(Artwork::bottomStrip());

    m_archivingDotsTimer = new QTimer(this);
    m_archivingDotsTimer->setObjectName(QStringLiteral("tmrArchivingDots"));
    // Repeats every second while running; each tick goes to archivingDotsTick.
    m_archivingDotsTimer->setInterval(1000);
    connect(m_archivingDotsTimer, &QTimer::timeout, this, &TfrmMain::archivingDotsTick);
    m_autoRunTimer = new QTimer(this);
    m_autoRunTimer->setObjectName(QStringLiteral("tmrAutoRun"));
    m_autoRunTimer->setInterval(1000);
    // Single-shot: FormShow starts it when the Auto Run is active, and autoRunDue restarts it only
    // to wait for a busy job, so each start gives one attempt a second later.
    m_autoRunTimer->setSingleShot(true);
    connect(m_autoRunTimer, &QTimer::timeout, this, &TfrmMain::autoRunDue);

    buildNavigation();
    buildPanels();
    buildMenus();

    auto *meterItem = new QProgressBar(client);
    meterItem->setObjectName(QStringLiteral("AbMeterItem"));
    meterItem->setGeometry(136, 472, 177, 16);
    auto *meterTotal = new QProgressBar(client);
    meterTotal->setObjectName(QStringLiteral("AbMeterTotal"));
    meterTotal->setGeometry(350, 472, 171, 16);
    for (QProgressBar *meter : {meterItem, meterTotal}) {
        meter->setRange(0, 100);
        meter->setValue(0);
        meter->setTextVisible(false);
        meter->setStyleSheet(QStringLiteral(
            "QProgressBar { background: white; border: 1px solid #7f9db9; border-radius: 2px; }"
            "QProgressBar::chunk { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #5b9be6,"
            " stop:1 #1f5fa8); }"));
        // The meters are raised above anything created before them, and the bottom strip goes to
        // the back of the stacking order.
        meter->raise();
    }
    strip->lower();
    // attach needs the meters, the bar and the main frame, so it runs once all exist.
    m_ui->attach(meterItem, meterTotal, m_bar, m_pnlMain);

    // The one ZIP component; its handlers work on this window's state and feed the two meters.
    m_zip = std::make_unique<ZipComponent>();
    m_zip->setObjectName(QStringLiteral("AbZipKitArchive"));
    m_zipHandlers = std::make_unique<ZipEventHandlers>(m_state, *m_ui, ZipEventHandlers::fallbackPasswordIn(m_settingsPath));
    m_zipHandlers->attach(*m_zip);
    // The window is sized once to its contents, client area plus menu bar, and then fixed, in line
    // with the fixed-size window flags.
    adjustSize();
    setFixedSize(sizeHint());
}

TfrmMain::~TfrmMain() = default;

FlowContext TfrmMain::flowContext()
{
    // Settings are read afresh for every operation, so options saved by the option dialogs apply
    // to the next one.
    const AutoRun::SettingsReading settings = AutoRun::readSettings(m_settingsPath);
    // Working on defaults is said, once for each new reason (FormShow said the first one).
    if (settings.status != AutoRun::SettingsReading::Status::Unreadable) {
        // A readable file clears the remembered reason, so a later failure is reported again even
        // with the same reason. While one reason persists, operations stay silent after the first
        // report.
        m_settingsProblem.clear();
    } else if (settings.reason != m_settingsProblem) {
        m_settingsProblem = settings.reason;
        m_ui->displayMessage(AutoRun::settingsProblemText(settings) +
                             QStringLiteral(" This operation works with the default options."));
    }
    return FlowContext{m_state, *m_ui, *m_zip, m_aliases, m_clock, settings.values, ArchiveMail::mailStep()};
}

void TfrmMain::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    // Exit goes through closeEvent like the close box, so a running job still keeps the window
    // open.
    QAction *exit = file->addAction(QStringLiteral("E&xit"), this, &QWidget::close);
    exit->setObjectName(QStringLiteral("mnuExit"));

    QMenu *options = menuBar()->addMenu(QStringLiteral("&Options"));
    options->setObjectName(QStringLiteral("mnuOptions"));
    options->addAction(QStringLiteral("Data &Path"), this, &TfrmMain::mnuDataPathClick)
        ->setObjectName(QStringLiteral("mnuDataPath"));
    options->addAction(QStringLiteral("Auto Run Options"), this, &TfrmMain::mnuAutoRunClick)
        ->setObjectName(QStringLiteral("mnuAutoRunOptions"));
    options->addAction(QStringLiteral("E-mail Options"), this, &TfrmMain::mnuEmailOptionClick)
        ->setObjectName(QStringLiteral("mnuEmailOptions"));
    options->addAction(QStringLiteral("FTP Options"), this, &TfrmMain::mnuFtpOptionsClick)
        ->setObjectName(QStringLiteral("mnuFtpOptions"));
    options->addSeparator();
    options->addAction(QStringLiteral("Archive Retention"), this, &TfrmMain::mnuRetentionClick)
        ->setObjectName(QStringLiteral("mnuRetention"));
    options->addAction(QStringLiteral("Verify Archives\u2026"), this, &TfrmMain::mnuVerifyArchivesClick)
        ->setObjectName(QStringLiteral("mnuVerifyArchives"));

    QMenu *help = menuBar()->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("mnuHelpMenu"));
    help->addAction(QStringLiteral("&Help"), this, &TfrmMain::mnuHelpClick)->setObjectName(QStringLiteral("mnuHelp"));
    help->addAction(QStringLiteral("&About"), this, &TfrmMain::mnuAboutClick)->setObjectName(QStringLiteral("mnuAbout"));

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenu"));
    m_popup->addAction(QStringLiteral("View Text Only"), this, &TfrmMain::mnuViewTextOnlyClick)
        ->setObjectName(QStringLiteral("mnuViewTextOnly"));
    // A doubled ampersand shows as one.
    m_popup->addAction(QStringLiteral("View Icons && Text"), this, &TfrmMain::mnuViewIconsTextClick)
        ->setObjectName(QStringLiteral("mnuViewIconsText"));
    m_popup->addAction(QStringLiteral("View Icons Only"), this, &TfrmMain::mnuViewIconsOnlyClick)
        ->setObjectName(QStringLiteral("mnuViewIconsOnly"));

    // Each widget gets its own handler, which opens the shared view-mode popup at the right-click
    // point, mapped to screen coordinates.
    const auto attachPopup = [this](QWidget *w) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint &pos) { m_popup->exec(w->mapToGlobal(pos)); });
    };
    attachPopup(m_bar->groupButton(GroupArchive));
    // The popup goes on the Archive group button and on the item lists of the seven groups named;
    // the View and Merge lists do not get it.
    for (int g : {GroupArchive, GroupRestore, GroupDelete, GroupView, GroupEmail, GroupFtpUpload, GroupFtpDownload})
        attachPopup(m_bar->list(g));
}

void TfrmMain::buildNavigation()
{
    m_bar = new OutlookBar(centralWidget());
    m_bar->setGeometry(0, 103, 121, 389);

    // Adds a group's fixed items; count must match the array's length, as the 3, 3 and 1 below do.
    const auto addItems = [this](int group, const NavItem *items, int count) {
        for (int i = 0; i < count; ++i)
            m_bar->addItem(group, QString::fromLatin1(items[i].text), items[i].image);
    };
    // The category lists come from the category table; the blank item pads the end of the list.
    const auto addCategoryItems = [this](int group, const QList<NavigationItem> &items) {
        for (const NavigationItem &item : items)
            m_bar->addItem(group, QString::fromLatin1(item.text), item.icon);
        // The empty text marks the padding item, which clickItem ignores.
        m_bar->addItem(group, QString(), BlankImage);
    };
    m_bar->addGroup(QStringLiteral("barArchive"), QStringLiteral("Archive"),
                    QStringLiteral("This shows the different options for archiving files."),
                    QStringLiteral("ArchiveList"));
    addCategoryItems(GroupArchive, CategoryTable::archiveListItems());
    m_bar->addGroup(QStringLiteral("barRestore"), QStringLiteral("Restore"),
                    QStringLiteral("This shows the different options for restoring files."),
                    QStringLiteral("RestoreList"));
    addCategoryItems(GroupRestore, CategoryTable::restoreListItems());
    m_bar->addGroup(QStringLiteral("barDelete"), QStringLiteral("Delete"),
                    QStringLiteral("This shows the different options for deleting files."),
                    QStringLiteral("DeleteList"));
    addItems(GroupDelete, DeleteItems, 3);
    m_bar->addGroup(QStringLiteral("barView"), QStringLiteral("View"),
                    QStringLiteral("This shows the different options for viewing files."), QStringLiteral("ViewList"));
    addItems(GroupView, ViewItems, 3);
    m_bar->addGroup(QStringLiteral("barMerge"), QStringLiteral("Merge"), QString(), QStringLiteral("MergeList"));
    addItems(GroupMerge, MergeItems, 1);
    m_bar->addGroup(QStringLiteral("barEmail"), QStringLiteral("E-Mail"), QString(), QStringLiteral("EmailList"));
    // The E-Mail group and both FTP groups offer the same category items as Archive.
    addCategoryItems(GroupEmail, CategoryTable::archiveListItems());
    m_bar->addGroup(QStringLiteral("barFTPUpload"), QStringLiteral("FTP Upload"), QString(),
                    QStringLiteral("FTPUploadList"));
    addCategoryItems(GroupFtpUpload, CategoryTable::archiveListItems());
    m_bar->addGroup(QStringLiteral("barFTPDownload"), QStringLiteral("FTP Download"), QString(),
                    QStringLiteral("FTPDownloadList"));
    addCategoryItems(GroupFtpDownload, CategoryTable::archiveListItems());
    // E-Mail opens first, matching the pnlEmail page shown at the end of buildPanels; FormShow
    // opens it again.
    m_bar->setOpenGroup(GroupEmail);

    connect(m_bar, &OutlookBar::groupClicked, this, &TfrmMain::openGroup);
    connect(m_bar, &OutlookBar::itemClicked, this, &TfrmMain::clickItem);
}

void TfrmMain::addPage(QFrame *page)
{
    // Pages are keyed by object name; panel() and GroupPages look them up by these names, so each
    // must be unique and match GroupPages' panel strings.
    m_panels.insert(page->objectName(), page);
}

void TfrmMain::buildPanels()
{
    auto *client = centralWidget();
    m_pnlMain = new QFrame(client);
    m_pnlMain->setObjectName(QStringLiteral("pnlMain"));
    m_pnlMain->setGeometry(124, 103, 469, 115);
    m_rgpAliasSelection = new QGroupBox(QStringLiteral(" Selected Data Directory "), m_pnlMain);
    m_rgpAliasSelection->setObjectName(QStringLiteral("rgpAliasSelection"));
    m_rgpAliasSelection->setFont(Artwork::arial(13, true));
    m_rgpAliasSelection->setGeometry(6, 6, 457, 103);
    new QGridLayout(m_rgpAliasSelection);
    m_aliasButtons = new QButtonGroup(this);
    // Ids are positions in m_state.aliasChoice (see syncAliasChoice), so the id is stored as the
    // selection. m_flows is created at the end of this method; the handler reaches it only on a
    // click, after construction.
    connect(m_aliasButtons, &QButtonGroup::idClicked, this, [this](int id) {
        m_state.aliasSelected = id;
        // Another directory: the restore pages' program lists belong to the one before.
        m_flows->clearRestoreLists();
    });

    // White behind the stacked panels, so a smaller one (Brackwater) sits on the same page colour.
    auto *backdrop = new QFrame(client);
    backdrop->setObjectName(QStringLiteral("pnlBackdrop"));
    // Starts two pixels above the page area and is filled white behind the pages.
    backdrop->setGeometry(MainPanels::PageGeometry.adjusted(0, -2, 0, 0));
    backdrop->setAutoFillBackground(true);
    QPalette white = backdrop->palette();
    white.setColor(QPalette::Window, Qt::white);
    backdrop->setPalette(white);

    // Collects the lists and date pickers the flows work on; all are handed to MainFlows at the
    // end.
    MainFlowWidgets widgets;
    addPage(MainPanels::archive(client));
    addPage(MainPanels::restore(client));

    const MainPanels::RestoreSelect select = MainPanels::restoreSelect(client);
    addPage(select.frame);
    widgets.restoreFiles = select.fileList;
    // Like every lambda here, this reaches m_flows only when clicked, after the end of this method
    // has created it.
    connect(select.getFileList, &QPushButton::clicked, this, [this] { m_flows->getRestoreFileList(); });
    connect(select.restoreFiles, &QPushButton::clicked, this, [this] { m_flows->restoreFiles(); });

    addPage(MainPanels::deleteFiles(client));

    const MainPanels::SelectReports reports = MainPanels::selectReports(client);
    addPage(reports.frame);
    widgets.reportsBegin = reports.begin;
    widgets.reportsEnd = reports.end;
    connect(reports.deleteReports, &QPushButton::clicked, this, [this] { m_flows->deleteReportsBetween(); });

    addPage(MainPanels::view(client));
    addPage(MainPanels::merge(client));
    addPage(MainPanels::email(client));

    const MainPanels::ProgramIds archivePlu = MainPanels::archivePlu(client);
    addPage(archivePlu.frame);
    widgets.archivePlu = archivePlu.list;
    connect(archivePlu.selected, &QPushButton::clicked, this, [this] { m_flows->archiveSelectedPlus(); });
    connect(archivePlu.all, &QPushButton::clicked, this, [this] { m_flows->archiveAllPlus(); });

    const MainPanels::ProgramIds emailPlu = MainPanels::emailPlu(client);
    addPage(emailPlu.frame);
    widgets.emailPlu = emailPlu.list;
    connect(emailPlu.selected, &QPushButton::clicked, this, [this] { m_flows->emailSelectedPlus(); });
    connect(emailPlu.all, &QPushButton::clicked, this, [this] { m_flows->emailAllPlus(); });

    const MainPanels::ProgramIds restorePlu = MainPanels::restorePlu(client);
    addPage(restorePlu.frame);
    widgets.restorePlu = restorePlu.list;
    connect(restorePlu.fileList, &QPushButton::clicked, this, [this] { m_flows->getRestorePluList(); });
    connect(restorePlu.selected, &QPushButton::clicked, this, [this] { m_flows->restoreSelectedPlus(); });
    connect(restorePlu.all, &QPushButton::clicked, this, [this] { m_flows->restoreAllPlus(); });

    // Sibling products: the source choice, the custom location and the Archive button.
    const MainPanels::SourcePage snapwell = MainPanels::snapwell(client);
    addPage(snapwell.frame);
    connect(snapwell.archive, &QPushButton::clicked, this, [this] { m_flows->archiveSnapwell(); });
    const MainPanels::SourcePage ferrow = MainPanels::ferrow(client);
    addPage(ferrow.frame);
    connect(ferrow.archive, &QPushButton::clicked, this, [this] { m_flows->archiveFerrow(); });
    const MainPanels::Brackwater brackwater = MainPanels::brackwater(client);
    addPage(brackwater.frame);
    connect(brackwater.archive, &QPushButton::clicked, this, [this] { m_flows->archiveBrackwater(); });
    // FormShow calls its sync. Its read is called in FormClose and before each sibling-product
    // archive step of the Auto Run.
    m_sources = new SourceControls(m_state, *m_ui, snapwell, ferrow, brackwater, this);

    QFrame *ftp = MainPanels::ftp(client);
    addPage(ftp);
    m_ftpPage = new FtpPage(*this, ftp);
    m_viewing = new ViewingSide(*this, *this, *m_ui, *m_bar, *m_rgpAliasSelection);
    // MainFlows gets the widgets the item flows need, and a callback that closes this window.
    m_flows = std::make_unique<MainFlows>(*this, *m_viewing, *m_ftpPage, *m_bar, widgets, [this] { close(); });

    // The E-Mail page is the first one shown.
    showPanel(panel(QStringLiteral("pnlEmail")));
}

QWidget *TfrmMain::panel(const QString &name) const
{
    // Null for an unknown name; showPanel ignores null.
    return m_panels.value(name);
}

QWidget *TfrmMain::panel(UiPanel target) const
{
    // widgetName gives the page name for the target.
    return panel(widgetName(target));
}

void TfrmMain::showPanel(QWidget *p)
{
    if (!p)
        return;
    // One page at a time: every other page is hidden, the chosen one raised and remembered in
    // m_front, and the meters reset.
    for (QWidget *other : std::as_const(m_panels)) {
        if (other != p)
            other->hide();
    }
    p->show();
    p->raise();
    m_front = p;
    m_ui->resetMeters();
}

// Resets the per-run state and the date pickers, then looks for the data directories. When none
// are found it returns false, and the start-up check and the alias buttons are left untouched.
bool TfrmMain::FormCreate()
{
    m_state.programIdList.clear();
    m_state.restoreWorkList.clear();
    m_state.overwriteMode = ModalResult::No;
    // Whole days: both bounds at the start of today.
    const QDateTime today(m_clock.now().date(), QTime(0, 0));
    // Both pickers get today at 00:00 whatever the time now, for example at 15:42.
    for (const char *name : {"dtpBegin", "dtpEnd"})
        findChild<QDateTimeEdit *>(QLatin1String(name))->setDateTime(today);
    m_state.chosenArchive = QStringLiteral("Not Set");
    m_state.chosenBrand = QStringLiteral("Not Set");
    m_state.chosenPanel.reset();
    m_state.wrongPassword = false;
    m_state.passwordWarned = false;
    m_state.viewingActive = false;
    // These lists may have been disabled by openGroup while an archive was viewed.
    for (int g : {GroupArchive, GroupRestore, GroupDelete})
        m_bar->list(g)->setEnabled(true);
    if (!DataDirs::findDataDirectories(m_aliases, m_state))
        return false;
    ViewingArea::startupCheck(m_aliases, m_state, *m_ui);
    syncAliasChoice();
    return true;
}

void TfrmMain::syncAliasChoice()
{
    // The grid layout was installed on the group in buildPanels.
    auto *layout = static_cast<QGridLayout *>(m_rgpAliasSelection->layout());
    // Old buttons are taken out of the group and deleted, so ids restart at 0 for the new choices.
    for (QAbstractButton *b : m_aliasButtons->buttons()) {
        m_aliasButtons->removeButton(b);
        delete b;
    }
    // Two columns filled top to bottom, as the radio group lays out its items.
    const int rows = (m_state.aliasChoice.size() + 1) / 2;
    // Example: five choices give rows = 3. Choices 0 to 2 fill column 0, rows 0 to 2, and choices
    // 3 and 4 fill column 1, rows 0 and 1. With no choices rows is 0 and the loop does not run.
    for (int i = 0; i < m_state.aliasChoice.size(); ++i) {
        auto *radio = new QRadioButton(m_state.aliasChoice.at(i), m_rgpAliasSelection);
        radio->setObjectName(QStringLiteral("rgpAliasSelection%1").arg(i));
        radio->setFont(Artwork::arial(13, true));
        m_aliasButtons->addButton(radio, i);
        layout->addWidget(radio, rows ? i % rows : 0, rows ? i / rows : 0);
    }
    // Exclusivity is off while the checks are set, because an exclusive group will not uncheck its
    // checked button. Each button then checks only if its id equals aliasSelected, and none is
    // checked when no id matches.
    m_aliasButtons->setExclusive(false);
    for (QAbstractButton *b : m_aliasButtons->buttons())
        b->setChecked(m_aliasButtons->id(b) == m_state.aliasSelected);
    m_aliasButtons->setExclusive(true);
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // m_shown limits centring and FormShow to the first show. Centring moves the window's own
    // centre onto the centre of the screen's usable area.
    if (!m_shown) {
        m_shown = true;
        // Centred on the screen, as the window was designed.
        if (QScreen *screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
        FormShow();
    }
}

void TfrmMain::FormShow()
{
    // One reading for the start-up. A file that cannot be read is not taken as defaults in silence.
    const AutoRun::SettingsReading settings = AutoRun::readSettings(m_settingsPath);
    // The one reading is applied to m_state first; the steps after it work from that state.
    MainSettings::applyOnShow(m_state, settings.values);
    // Restores cut short by an earlier run are finished or undone, and the user hears of it.
    for (const QString &line : Restore::recoverInterrupted(m_state, m_aliases).lines)
        m_ui->displayMessage(line);
    Leftovers::tidyAtStartup(m_state, m_aliases);
    m_sources->sync();
    syncAliasChoice();
    m_bar->setOpenGroup(GroupEmail);
    // The E-Mail group is opened through its click handler, which shows pnlEmail and clears the
    // restore lists as a user click would.
    barEmailClick();
    m_ftpPage->FormShow();
    if (settings.status == AutoRun::SettingsReading::Status::Unreadable) {
        // Stored so flowContext does not repeat this reason on the first operation.
        m_settingsProblem = settings.reason;
        m_ui->displayMessage(AutoRun::settingsProblemText(settings) +
                             QStringLiteral(" The Auto Run is not started, and the window works with the default "
                                            "options until the file can be read."));
    }
    // A store hears of a scheduled Auto Run that stopped working before it needs an archive; the
    // countdown is armed once the warning was read.
    if (const auto warning = AutoRun::staleRunWarning(settings.values, m_settingsPath, m_clock))
        m_ui->displayMessage(*warning);
    if (m_state.autoRun.active)
        m_autoRunTimer->start();
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // Hidden now, a running job would go on unseen and its result never be shown: the window
    // stays, says so, and closes once the job has ended.
    // The Auto Run cycle counts as one job: its later steps need the lists and the transfer owner.
    if (m_state.busy || m_state.autoRunMode) {
        event->ignore();
        closeWhenJobEnds();
        return;
    }
    // FormClose runs only once nothing is running; accepting the event lets the window close.
    FormClose();
    event->accept();
}

void TfrmMain::closeWhenJobEnds()
{
    // The polling timer is made once and reused by later close attempts; every 200 ms it checks
    // whether the job and any Auto Run cycle have ended.
    if (!m_closeWhenIdle) {
        m_closeWhenIdle = new QTimer(this);
        m_closeWhenIdle->setInterval(200);
        connect(m_closeWhenIdle, &QTimer::timeout, this, [this] {
            if (m_state.busy || m_state.autoRunMode)
                return;
            m_closeWhenIdle->stop();
            if (m_closeNote)
                m_closeNote->close();
            // close() goes through closeEvent again, which now finds nothing running and runs
            // FormClose.
            close();
        });
    }
    m_closeWhenIdle->start();
    // At most one note is up at a time; another close attempt only restarts the poll.
    if (m_closeNote)
        return;
    // Not modal: the job keeps running while the note is up.
    auto *note = new QMessageBox(QMessageBox::Information, QStringLiteral("Tessary Archive Agent"),
                                 QStringLiteral("Please wait: an operation is still running.  The program will "
                                                "close by itself when it has finished."),
                                 QMessageBox::Ok, this);
    note->setObjectName(QStringLiteral("dlgCloseWhenDone"));
    note->setWindowModality(Qt::NonModal);
    note->setAttribute(Qt::WA_DeleteOnClose);
    // The note deletes itself when closed, and m_closeNote is cleared then, so a later attempt
    // shows a new note and the timer never closes a deleted one.
    connect(note, &QObject::destroyed, this, [this] { m_closeNote = nullptr; });
    m_closeNote = note;
    note->show();
}

void TfrmMain::FormClose()
{
    // m_closed makes the close-down run at most once.
    if (m_closed)
        return;
    m_closed = true;
    {
        // The context lives only for closeCheck, inside its own block. flowContext may report an
        // unreadable settings file on the way.
        FlowContext ctx = flowContext();
        ViewingArea::closeCheck(ctx);
    }
    // The job lists and result lists are freed before the settings are written.
    m_state.programIdList.clear();
    m_state.restoreWorkList.clear();
    m_state.createdFiles.reset();
    m_state.emailedFiles.reset();
    m_state.uploadedFiles.reset();
    m_state.downloadedFiles.reset();
    m_state.autoRunErrors.reset();
    m_ftpPage->FormClose(); // every transfer is logged out
    // The sibling-product pages are read into m_state first, so writeCloseDown works from what the
    // user typed.
    m_sources->read();
    SettingsFile settings(m_settingsPath);
    QString error;
    // A failed write is only reported; the window still closes.
    if (!MainSettings::writeCloseDown(m_state, settings, &error))
        m_ui->displayMessage(QStringLiteral("The settings could not be saved to ") + settings.path() +
                       QStringLiteral(": ") + error);
}

// --- Group buttons ---------------------------------------------------------------------------

namespace {

// The page each group button shows, and what it says instead while an archive is being viewed
// (nothing for View itself).
struct GroupPage {
    int group;
    const char *panel;
    const char *refusedOptions; // "any of the Archive options"
};
// openGroup indexes this table by group number and never reads the group field, so row i must
// describe group i. A null panel sends the group to the FTP page, and a null refusedOptions lets
// the group open while an archive is viewed.
const GroupPage GroupPages[] = {
    {GroupArchive, "pnlArchive", "any of the Archive options"},
    {GroupRestore, "pnlRestore", "any of the Restore options"},
    {GroupDelete, "pnlDelete", "any of the Delete options"},
    {GroupView, "pnlView", nullptr},
    {GroupMerge, "pnlMerge", "the Merge option"},
    {GroupEmail, "pnlEmail", "any of the Email options"},
    {GroupFtpUpload, nullptr, "any of the FTP options"},
    {GroupFtpDownload, nullptr, "any of the FTP options"},
};

} // namespace

void TfrmMain::openGroup(int group)
{
    const GroupPage &page = GroupPages[group];
    // Opening Archive leaves e-mail mode, even when the group is then refused.
    if (group == GroupArchive)
        m_state.emailMode = false;
    // While an archive is viewed, only View opens. A refused group's item list is disabled;
    // FormCreate enables the Archive, Restore and Delete lists again.
    if (m_state.viewingActive && page.refusedOptions) {
        m_bar->list(group)->setEnabled(false);
        m_ui->displayMessage(QStringLiteral("You need to restore your data directory path before you can use %1. "
                                            "Please return to the View menu and click the Restore Path option.")
                                 .arg(QLatin1String(page.refusedOptions)));
        return;
    }
    // The restore pages keep their program lists only while the Restore group is open.
    if (group != GroupRestore)
        m_flows->clearRestoreLists();
    // Groups with a page show it; the two FTP groups have none in the table and hand over to the
    // FTP page.
    if (page.panel)
        showPanel(panel(QLatin1String(page.panel)));
    else
        m_ftpPage->opened();
}

void TfrmMain::barArchiveClick() { openGroup(GroupArchive); }
void TfrmMain::barRestoreClick() { openGroup(GroupRestore); }
void TfrmMain::barDeleteClick() { openGroup(GroupDelete); }
void TfrmMain::barViewClick() { openGroup(GroupView); }
void TfrmMain::barMergeClick() { openGroup(GroupMerge); }
void TfrmMain::barEmailClick() { openGroup(GroupEmail); }
// The FTP button opens the download group only when that group is already the open one; otherwise
// it opens upload.
void TfrmMain::barFTPClick() { openGroup(m_bar->openGroup() == GroupFtpDownload ? GroupFtpDownload : GroupFtpUpload); }

void TfrmMain::clickItem(int group, int item)
{
    QListWidget *list = m_bar->list(group);
    // Out-of-range indexes and a group with no list are ignored as well.
    if (!list || item < 0 || item >= list->count() || OutlookBar::standardText(list->item(item)).isEmpty())
        return; // the blank padding item starts nothing
    m_flows->runItem(group, item);
}

// --- Menus and timers --------------------------------------------------------------------------

void TfrmMain::archivingDotsTick()
{
    // Each tick adds one dot to the label. After 20 dots, the next tick puts back the bare
    // "Archiving" and counting starts again, so the label cycles from no dots to twenty.
    if (m_state.archivingDotCounter >= 20) {
        m_ui->setLabelText(UiLabel::ProcessingArchive, QStringLiteral("Archiving"));
        m_state.archivingDotCounter = 0;
    } else {
        m_ui->setLabelText(UiLabel::ProcessingArchive, m_ui->labelText(UiLabel::ProcessingArchive) + QLatin1Char('.'));
        ++m_state.archivingDotCounter;
    }
}

void TfrmMain::mnuViewTextOnlyClick()
{
    m_bar->setDisplayMode(OutlookBar::TextOnly, {});
}

void TfrmMain::mnuViewIconsTextClick()
{
    m_bar->setDisplayMode(OutlookBar::IconsAndText, {});
}

void TfrmMain::mnuViewIconsOnlyClick()
{
    m_bar->setDisplayMode(OutlookBar::IconsOnly, {GroupFtpUpload, GroupFtpDownload});
}

void TfrmMain::mnuAboutClick()
{
    TfrmAbout about(this);
    about.setSettingsFile(m_settingsPath);
    about.exec();
}

void TfrmMain::mnuDataPathClick()
{
    TfrmPathOption dialog(m_settingsPath, this);
    // The data path changes only when the dialog is accepted; Cancel leaves m_state as it was.
    if (dialog.exec() == QDialog::Accepted) {
        m_state.pathType = dialog.pathType();
        m_state.path = dialog.path();
    }
}

void TfrmMain::mnuFtpOptionsClick()
{
    // The dialog writes its own options; nothing in m_state changes here, and later operations see
    // the options through flowContext's fresh reading.
    TfrmFtp dialog(m_settingsPath, this);
    dialog.exec();
}

void TfrmMain::mnuAutoRunClick()
{
    TfrmAutoRunOpt dialog(m_settingsPath, this);
    dialog.exec();
}

void TfrmMain::mnuRetentionClick()
{
    TfrmRetention dialog(m_settingsPath, this);
    dialog.exec();
}

void TfrmMain::mnuEmailOptionClick()
{
    TfrmEMail dialog(m_settingsPath, this);
    dialog.exec();
}

void TfrmMain::mnuVerifyArchivesClick()
{
    // When the guard cannot be acquired, nothing is checked.
    BusyGuard busy(m_state);
    if (!busy.acquired())
        return;
    const FlowContext ctx = flowContext();
    QString secretError;
    // A non-empty secretError means stored passwords could not be read; the check still runs with
    // the list returned.
    const QStringList passwords = ArchiveCare::zipPasswords(ctx.settings, m_settingsPath, &secretError);
    if (!secretError.isEmpty())
        m_ui->displayMessage(endSentence(secretError) +
                             QStringLiteral(" Encrypted archives are checked with the fallback password only."));
    // Reading large archives takes a while: off the GUI thread, the window painted meanwhile.
    QList<ArchiveVerify::Result> results;
    // Only the worker writes results, and they are read only after join. done is atomic because
    // the GUI thread polls it while the worker runs.
    std::atomic<bool> done = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QStringList folders = ArchiveCare::archiveFolders(m_state, m_aliases);
    std::thread worker([&] {
        for (const QString &folder : folders)
            results.append(ArchiveVerify::verifyPath(folder, passwords));
        done = true;
    });
    // The GUI thread processes events for at most 50 ms at a time until the worker sets done, so
    // the window keeps painting; join then waits for the thread to end.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    worker.join();
    QApplication::restoreOverrideCursor();
    TfrmVerifyResults dialog(results, this);
    dialog.exec();
}

void TfrmMain::autoRunDue()
{
    // The timer is single-shot; stopping it first means it stays stopped through the countdown and
    // the cycle.
    m_autoRunTimer->stop();
    // A job the user started in the meantime finishes first; the cycle follows.
    if (m_state.busy) {
        // Retried one second later, as often as needed, until no job is running.
        m_autoRunTimer->start();
        return;
    }
    // Read before the countdown: a cycle on defaults would run what nobody chose.
    AutoRun::RunDriver driver(m_settingsPath, m_clock);
    if (!driver.settings().read()) {
        m_ui->displayMessage(AutoRun::settingsProblemText(driver.settings()) +
                             QStringLiteral(" The Auto Run did not start."));
        // The timer is not restarted, so no further attempt is made from here.
        return;
    }
    // The result lists are created before the countdown; a No frees them again.
    AutoRun::createResultLists(m_state);
    int answer = ModalResult::None;
    {
        TfrmAutoRunTimerForm countdown(this);
        answer = countdown.exec();
    }
    if (answer == ModalResult::No) {
        AutoRun::freeResultLists(m_state);
        return;
    }

    AutoRun::RunSteps steps;
    // prepare builds the context inside ctx, which lives until this function returns, so the
    // pointer it hands back stays valid for the whole run.
    std::optional<FlowContext> ctx;
    steps.prepare = [this, &ctx](const SettingsValues &settings, AutoRun::RunResult &) {
        ctx.emplace(FlowContext{m_state, *m_ui, *m_zip, m_aliases, m_clock, settings, ArchiveMail::mailStep()});
        return &*ctx;
    };
    // The same handlers the clicks drive: the panel buttons of the sibling products take what the
    // user may have typed into their source fields.
    steps.adjust = [this](AutoRun::Registry &registry) {
        for (const AutoRun::Phase phase : {AutoRun::Phase::Archive, AutoRun::Phase::Email}) {
            for (const CategoryRow &row : CategoryTable::rows()) {
                if (row.source != CategorySource::Sibling)
                    continue;
                // Each sibling-product runner in both phases is replaced by a wrapper. The wrapper
                // first reads the source pages into m_state, then calls the original runner,
                // captured by value.
                AutoRun::Runner archive = *registry.find(phase, row.id);
                registry.add(phase, row.id, [this, archive](FlowContext &c) {
                    m_sources->read();
                    archive(c);
                });
            }
        }
    };
    steps.hooks.beforeUpload = [this](FlowContext &) {
        // Opens FTP Upload the way a click would: barFTPClick finds upload open and opens it.
        m_bar->setOpenGroup(GroupFtpUpload);
        barFTPClick();
    };
    // The window does not wait for its transfers: their rows go on, the summary says which still run.
    steps.hooks.beforeSummary = [&driver](FlowContext &c) {
        AutoRun::noteFtpOutcomes(c.state, driver.ftpLog(), AutoRun::StillRunning::Mark);
    };
    steps.cycleEnded = [](const AutoRun::CycleResult &, AutoRun::RunResult &result) {
        // A stopped cycle's summary becomes an error line that says why it stopped.
        if (!result.stopped.isEmpty())
            result.summary = QStringLiteral("ERROR: The Auto Run stopped: ") + result.stopped;
    };
    // Recorded like an unattended run, so the stale-run warning knows this cycle too.
    const AutoRun::RunResult result = driver.run(m_ftpPage->station(), steps);
    if (!result.stopped.isEmpty()) {
        // A stopped run shows only the error and the notes, one per line; the normal summary is
        // not shown.
        m_ui->platformMessageBox((QStringList(QStringLiteral("The Auto Run stopped: ") + result.stopped) + result.notes)
                                     .join(QStringLiteral("\r\n")),
                                 QGuiApplication::applicationDisplayName(), UserInterface::MbOk,
                                 UserInterface::MbIconError);
        return;
    }
    QString summary = result.summary;
    // Each note is added after the summary, each ending its own line.
    for (const QString &note : result.notes)
        summary += note + QStringLiteral("\r\n");
    m_ui->platformMessageBox(summary, QGuiApplication::applicationDisplayName(), UserInterface::MbOk,
                             UserInterface::MbIconNone);
}

void TfrmMain::mnuHelpClick()
{
    // The manual beside the executable: the Windows help file where it exists, else the HTML one.
    const QDir dir(QCoreApplication::applicationDirPath());
    // The first name that exists wins; only when neither exists is the not-found message shown.
    for (const char *name : {"TESSARY_ARCHIVE_AGENT_HELP.HLP", "TESSARY_ARCHIVE_AGENT_HELP.html"}) {
        if (dir.exists(QLatin1String(name))) {
            const QString manual = dir.filePath(QLatin1String(name));
            // With no program to open it, the user is at least told where it is.
            if (!QDesktopServices::openUrl(QUrl::fromLocalFile(manual)))
                m_ui->displayMessage(QStringLiteral("The help could not be opened here.  The manual is ") +
                               QDir::toNativeSeparators(manual) +
                               QStringLiteral("; please open it with a web browser."));
            return;
        }
    }
    m_ui->displayMessage(QStringLiteral("The help file TESSARY_ARCHIVE_AGENT_HELP could not be found beside the program."));
}
