#include "gui/tfrmmain.h"

#include "gui/ftppage.h"
#include "gui/tfrmftp.h"

#include "archive/archivecategories.h"
#include "archive/archivejob.h"
#include "archive/leftovers.h"
#include "archive/programidarchive.h"
#include "archive/zipcomponent.h"
#include "archive/zipeventhandlers.h"
#include "datadirs/aliasconfig.h"
#include "datadirs/datadirectories.h"
#include "datadirs/siblingsources.h"
#include "gui/tfrmautorunopt.h"
#include "gui/tfrmautoruntimerform.h"
#include "gui/tfrmtimerform.h"
#include "gui/tfrmemail.h"
#include "mail/archivemail.h"
#include "platform/paths.h"
#include "restore/programrestore.h"
#include "restore/restorejob.h"
#include "restore/restorerecovery.h"
#include "platform/clock.h"
#include "reports/reportdelete.h"
#include "reports/reportmerge.h"
#include "gui/platformmessagebox.h"
#include "autorun/autoruncycle.h"
#include "autorun/autorunftp.h"
#include "autorun/mainsettings.h"
#include "autorun/rundriver.h"
#include "autorun/runlog.h"
#include "autorun/archivecare.h"
#include "gui/tfrmretention.h"
#include "gui/tfrmverifyresults.h"
#include "base/busyguard.h"
#include "base/settingsfile.h"
#include "gui/artwork.h"
#include "gui/messagedialogs.h"
#include "gui/mainpanels.h"
#include "gui/outlookbar.h"
#include "gui/tfrmabout.h"
#include "gui/tfrmpathoption.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <thread>

namespace {

const QString Caption = QStringLiteral("Kestrune SYSTEMS - Tessary Archive Agent");
constexpr int ClientWidth = 593;
constexpr int ClientHeight = 515;

struct NavItem {
    const char *text;
    int image;
};

// The ten categories of the Archive group, shared by the E-Mail and FTP groups.
const NavItem ArchiveItems[] = {
    {"Log Files", 4},  {"Setup Files", 6}, {"Report Files", 0},   {"All Program Files", 1},
    {"All Files", 3},  {"PLU/UPC Files", 16}, {"Inventory", 12}, {"Snapwell", 13},
    {"Ferrow Interface V2", 14}, {"Brackwater", 17},
};
const NavItem RestoreItems[] = {
    {"Setup Files", 6}, {"Report Files", 0}, {"All Program Files", 1}, {"All Files", 3},
    {"Select Program Files", 11}, {"PLU/UPC Files", 16}, {"Inventory", 12}, {"Snapwell", 13},
    {"Ferrow Interface V2", 14}, {"Brackwater", 17},
};
const NavItem DeleteItems[] = {{"Log Files", 4}, {"All Report Files", 0}, {"Select Reports", 11}};
const NavItem ViewItems[] = {{"View All Files", 5}, {"Delete Viewing Files", 8}, {"Restore Path", 10}};
const NavItem MergeItems[] = {{"AllPolls/Reports", 15}};
constexpr int BlankImage = 100;

int radioIndex(QGroupBox *box)
{
    for (QButtonGroup *group : box->findChildren<QButtonGroup *>())
        return group->checkedId();
    return -1;
}

void setRadioIndex(QGroupBox *box, int index)
{
    for (QButtonGroup *group : box->findChildren<QButtonGroup *>()) {
        // As a radio group takes an index: above the last item is the last, below 0 is none.
        index = std::min(index, int(group->buttons().size()) - 1);
        if (QAbstractButton *b = group->button(index)) {
            b->setChecked(true);
        } else if (QAbstractButton *checked = group->checkedButton()) {
            group->setExclusive(false);
            checked->setChecked(false);
            group->setExclusive(true);
        }
    }
}

// Fills a check list with unchecked items.
void fillCheckList(QListWidget *list, const QStringList &items)
{
    list->clear();
    for (const QString &text : items) {
        auto *item = new QListWidgetItem(text, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

// The texts of a list's items, all or the checked ones, in list order.
QStringList listTexts(const QListWidget *list, bool checkedOnly)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        if (!checkedOnly || list->item(i)->checkState() == Qt::Checked)
            texts << list->item(i)->text();
    }
    return texts;
}

} // namespace

TfrmMain::TfrmMain(AliasConfig &aliases, Clock &clock, const QString &settingsPath, QWidget *parent)
    : QMainWindow(parent), m_aliases(aliases), m_clock(clock), m_settingsPath(settingsPath)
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

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(1000); // each tick asks the clock whether the two hours are up
    connect(m_timer1, &QTimer::timeout, this, &TfrmMain::Timer1Timer);
    m_timer2 = new QTimer(this);
    m_timer2->setObjectName(QStringLiteral("Timer2"));
    m_timer2->setInterval(1000);
    connect(m_timer2, &QTimer::timeout, this, &TfrmMain::Timer2Timer);
    m_timer3 = new QTimer(this);
    m_timer3->setObjectName(QStringLiteral("Timer3"));
    m_timer3->setInterval(1000);
    connect(m_timer3, &QTimer::timeout, this, &TfrmMain::Timer3Timer);
    m_timer4 = new QTimer(this);
    m_timer4->setObjectName(QStringLiteral("Timer4"));
    m_timer4->setInterval(1000);
    m_timer4->setSingleShot(true);
    connect(m_timer4, &QTimer::timeout, this, &TfrmMain::Timer4Timer);

    buildNavigation();
    buildPanels();
    buildMenus();

    m_meterItem = new QProgressBar(client);
    m_meterItem->setObjectName(QStringLiteral("AbMeterItem"));
    m_meterItem->setGeometry(136, 472, 177, 16);
    m_meterTotal = new QProgressBar(client);
    m_meterTotal->setObjectName(QStringLiteral("AbMeterTotal"));
    m_meterTotal->setGeometry(350, 472, 171, 16);
    for (QProgressBar *meter : {m_meterItem, m_meterTotal}) {
        meter->setRange(0, 100);
        meter->setValue(0);
        meter->setTextVisible(false);
        meter->setStyleSheet(QStringLiteral(
            "QProgressBar { background: white; border: 1px solid #7f9db9; border-radius: 2px; }"
            "QProgressBar::chunk { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #5b9be6,"
            " stop:1 #1f5fa8); }"));
        meter->raise();
    }
    strip->lower();

    // The one ZIP component; its handlers work on this window's state and feed the two meters.
    m_zip = std::make_unique<ZipComponent>();
    m_zip->setObjectName(QStringLiteral("AbZipKitArchive"));
    m_zipHandlers = std::make_unique<ZipEventHandlers>(m_state, *this, ZipEventHandlers::fallbackPasswordIn(m_settingsPath));
    m_zipHandlers->attach(*m_zip);
    adjustSize();
    setFixedSize(sizeHint());
}

TfrmMain::~TfrmMain() = default;

FlowContext TfrmMain::flowContext()
{
    const AutoRun::SettingsReading settings = AutoRun::readSettings(m_settingsPath);
    // Working on defaults is said, once for each new reason (FormShow said the first one).
    if (settings.status != AutoRun::SettingsReading::Status::Unreadable) {
        m_settingsProblem.clear();
    } else if (settings.reason != m_settingsProblem) {
        m_settingsProblem = settings.reason;
        displayMessage(AutoRun::settingsProblemText(settings) +
                       QStringLiteral(" This operation works with the default options."));
    }
    return FlowContext{m_state, *this, *m_zip, m_aliases, m_clock, settings.values, ArchiveMail::mailStep()};
}

void TfrmMain::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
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

    const auto attachPopup = [this](QWidget *w) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint &pos) { m_popup->exec(w->mapToGlobal(pos)); });
    };
    attachPopup(m_bar->groupButton(GroupArchive));
    for (int g : {GroupArchive, GroupRestore, GroupDelete, GroupView, GroupEmail, GroupFtpUpload, GroupFtpDownload})
        attachPopup(m_bar->list(g));
}

void TfrmMain::buildNavigation()
{
    m_bar = new OutlookBar(centralWidget());
    m_bar->setGeometry(0, 103, 121, 389);

    const auto addItems = [this](int group, const NavItem *items, int count, bool blank) {
        for (int i = 0; i < count; ++i)
            m_bar->addItem(group, QString::fromLatin1(items[i].text), items[i].image);
        if (blank)
            m_bar->addItem(group, QString(), BlankImage);
    };
    m_bar->addGroup(QStringLiteral("barArchive"), QStringLiteral("Archive"),
                    QStringLiteral("This shows the different options for archiving files."),
                    QStringLiteral("ArchiveList"));
    addItems(GroupArchive, ArchiveItems, 10, true);
    m_bar->addGroup(QStringLiteral("barRestore"), QStringLiteral("Restore"),
                    QStringLiteral("This shows the different options for restoring files."),
                    QStringLiteral("RestoreList"));
    addItems(GroupRestore, RestoreItems, 10, true);
    m_bar->addGroup(QStringLiteral("barDelete"), QStringLiteral("Delete"),
                    QStringLiteral("This shows the different options for deleting files."),
                    QStringLiteral("DeleteList"));
    addItems(GroupDelete, DeleteItems, 3, false);
    m_bar->addGroup(QStringLiteral("barView"), QStringLiteral("View"),
                    QStringLiteral("This shows the different options for viewing files."), QStringLiteral("ViewList"));
    addItems(GroupView, ViewItems, 3, false);
    m_bar->addGroup(QStringLiteral("barMerge"), QStringLiteral("Merge"), QString(), QStringLiteral("MergeList"));
    addItems(GroupMerge, MergeItems, 1, false);
    m_bar->addGroup(QStringLiteral("barEmail"), QStringLiteral("E-Mail"), QString(), QStringLiteral("EmailList"));
    addItems(GroupEmail, ArchiveItems, 10, true);
    m_bar->addGroup(QStringLiteral("barFTPUpload"), QStringLiteral("FTP Upload"), QString(),
                    QStringLiteral("FTPUploadList"));
    addItems(GroupFtpUpload, ArchiveItems, 10, true);
    m_bar->addGroup(QStringLiteral("barFTPDownload"), QStringLiteral("FTP Download"), QString(),
                    QStringLiteral("FTPDownloadList"));
    addItems(GroupFtpDownload, ArchiveItems, 10, true);
    m_bar->setOpenGroup(GroupEmail);

    connect(m_bar, &OutlookBar::groupClicked, this, [this](int group) {
        switch (group) {
        case GroupArchive: barArchiveClick(); break;
        case GroupRestore: barRestoreClick(); break;
        case GroupDelete: barDeleteClick(); break;
        case GroupView: barViewClick(); break;
        case GroupMerge: barMergeClick(); break;
        case GroupEmail: barEmailClick(); break;
        default: barFTPClick(); break;
        }
    });
    connect(m_bar, &OutlookBar::itemClicked, this, &TfrmMain::onNavigationItem);
}

void TfrmMain::addPage(QFrame *page)
{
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
    connect(m_aliasButtons, &QButtonGroup::idClicked, this, [this](int id) {
        m_state.aliasSelected = id;
        rgpAliasSelectionClick();
    });

    // White behind the stacked panels, so a smaller one (Brackwater) sits on the same page colour.
    auto *backdrop = new QFrame(client);
    backdrop->setObjectName(QStringLiteral("pnlBackdrop"));
    backdrop->setGeometry(MainPanels::PageGeometry.adjusted(0, -2, 0, 0));
    backdrop->setAutoFillBackground(true);
    QPalette white = backdrop->palette();
    white.setColor(QPalette::Window, Qt::white);
    backdrop->setPalette(white);

    addPage(MainPanels::archive(client));
    addPage(MainPanels::restore(client));

    const MainPanels::RestoreSelect select = MainPanels::restoreSelect(client);
    addPage(select.frame);
    m_chkFileList = select.fileList;
    connect(select.getFileList, &QPushButton::clicked, this, &TfrmMain::fcShapeBtn2Click);
    connect(select.restoreFiles, &QPushButton::clicked, this, &TfrmMain::fcShapeBtn1Click);

    addPage(MainPanels::deleteFiles(client));

    const MainPanels::SelectReports reports = MainPanels::selectReports(client);
    addPage(reports.frame);
    m_dtpBegin = reports.begin;
    m_dtpEnd = reports.end;
    connect(reports.deleteReports, &QPushButton::clicked, this, &TfrmMain::btnSelRepsClick);

    addPage(MainPanels::view(client));
    addPage(MainPanels::merge(client));
    addPage(MainPanels::email(client));

    const MainPanels::ProgramIds archivePlu = MainPanels::archivePlu(client);
    addPage(archivePlu.frame);
    m_lstArchivePLU = archivePlu.list;
    connect(archivePlu.selected, &QPushButton::clicked, this, &TfrmMain::btnArchiveSelPLUsClick);
    connect(archivePlu.all, &QPushButton::clicked, this, &TfrmMain::btnArchiveALLPLUsClick);

    const MainPanels::ProgramIds emailPlu = MainPanels::emailPlu(client);
    addPage(emailPlu.frame);
    m_lstEmailPLU = emailPlu.list;
    connect(emailPlu.selected, &QPushButton::clicked, this, &TfrmMain::btnEmailSelClick);
    connect(emailPlu.all, &QPushButton::clicked, this, &TfrmMain::btnEmailAllClick);

    const MainPanels::ProgramIds restorePlu = MainPanels::restorePlu(client);
    addPage(restorePlu.frame);
    m_lstRestorePLU = restorePlu.list;
    connect(restorePlu.fileList, &QPushButton::clicked, this, &TfrmMain::btnFileListClick);
    connect(restorePlu.selected, &QPushButton::clicked, this, &TfrmMain::btnRestoreSelClick);
    connect(restorePlu.all, &QPushButton::clicked, this, &TfrmMain::btnRestoreAllClick);

    // Sibling products: the source choice, the custom location and the Archive button.
    m_snapwell = MainPanels::snapwell(client);
    addPage(m_snapwell.frame);
    m_rgpCapPathOption = m_snapwell.choice;
    m_edtCapLocation = m_snapwell.location;
    connect(m_snapwell.buttons, &QButtonGroup::idClicked, this, &TfrmMain::rgpCapPathOptionClick);
    connect(m_snapwell.browse, &QPushButton::clicked, this, &TfrmMain::btnCapBrowseClick);
    connect(m_snapwell.archive, &QPushButton::clicked, this, &TfrmMain::btnCaptureArchiveClick);

    m_ferrow = MainPanels::ferrow(client);
    addPage(m_ferrow.frame);
    m_rgpFerrowPathOption = m_ferrow.choice;
    m_edtFerrowLocation = m_ferrow.location;
    connect(m_ferrow.buttons, &QButtonGroup::idClicked, this, &TfrmMain::rgpFerrowPathOptionClick);
    connect(m_ferrow.browse, &QPushButton::clicked, this, &TfrmMain::btnFerrowBrowseClick);
    connect(m_ferrow.archive, &QPushButton::clicked, this, &TfrmMain::btnFerrowArchiveClick);

    const MainPanels::Brackwater brackwater = MainPanels::brackwater(client);
    addPage(brackwater.frame);
    m_edtBrackwaterArchive = brackwater.location;
    connect(brackwater.browse, &QPushButton::clicked, this, &TfrmMain::fcShapeBtn5Click);
    connect(brackwater.archive, &QPushButton::clicked, this, &TfrmMain::btnArchiveBrackwaterClick);

    QFrame *ftp = MainPanels::ftp(client);
    addPage(ftp);
    m_ftpPage = new FtpPage(*this, ftp);

    for (const UiLabel label : AllUiLabels)
        m_uiLabels.insert(label, findChild<QLabel *>(widgetName(label)));

    showPanel(panel(QStringLiteral("pnlEmail")));
}

QWidget *TfrmMain::panel(const QString &name) const
{
    return m_panels.value(name);
}

void TfrmMain::showPanel(QWidget *p)
{
    if (!p)
        return;
    for (QWidget *other : std::as_const(m_panels)) {
        if (other != p)
            other->hide();
    }
    p->show();
    p->raise();
    m_front = p;
    // The meters are shared by every panel: a finished job's full bars belong to no other one.
    for (QProgressBar *meter : {m_meterItem, m_meterTotal}) {
        if (meter)
            meter->setValue(0);
    }
}

bool TfrmMain::FormCreate()
{
    m_state.programIdList.clear();
    m_state.restoreWorkList.clear();
    m_state.overwriteMode = ModalResult::No;
    // Whole days: both bounds at the start of today.
    const QDateTime today(m_clock.now().date(), QTime(0, 0));
    m_dtpBegin->setDateTime(today);
    m_dtpEnd->setDateTime(today);
    m_state.chosenArchive = QStringLiteral("Not Set");
    m_state.chosenBrand = QStringLiteral("Not Set");
    m_state.chosenPanel.reset();
    m_state.wrongPassword = false;
    m_state.passwordWarned = false;
    m_state.viewingActive = false;
    for (int g : {GroupArchive, GroupRestore, GroupDelete})
        m_bar->list(g)->setEnabled(true);
    if (!DataDirs::findDataDirectories(m_aliases, m_state))
        return false;
    ViewingArea::startupCheck(m_aliases, m_state, *this);
    syncAliasChoice();
    return true;
}

void TfrmMain::syncAliasChoice()
{
    auto *layout = static_cast<QGridLayout *>(m_rgpAliasSelection->layout());
    for (QAbstractButton *b : m_aliasButtons->buttons()) {
        m_aliasButtons->removeButton(b);
        delete b;
    }
    // Two columns filled top to bottom, as the radio group lays out its items.
    const int rows = (m_state.aliasChoice.size() + 1) / 2;
    for (int i = 0; i < m_state.aliasChoice.size(); ++i) {
        auto *radio = new QRadioButton(m_state.aliasChoice.at(i), m_rgpAliasSelection);
        radio->setObjectName(QStringLiteral("rgpAliasSelection%1").arg(i));
        radio->setFont(Artwork::arial(13, true));
        m_aliasButtons->addButton(radio, i);
        layout->addWidget(radio, rows ? i % rows : 0, rows ? i / rows : 0);
    }
    m_aliasButtons->setExclusive(false);
    for (QAbstractButton *b : m_aliasButtons->buttons())
        b->setChecked(m_aliasButtons->id(b) == m_state.aliasSelected);
    m_aliasButtons->setExclusive(true);
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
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
    MainSettings::applyOnShow(m_state, settings.values);
    // Restores cut short by an earlier run are finished or undone, and the user hears of it.
    for (const QString &line : Restore::recoverInterrupted(m_state, m_aliases).lines)
        displayMessage(line);
    Leftovers::tidyAtStartup(m_state, m_aliases);
    syncSourceControls();
    syncAliasChoice();
    m_bar->setOpenGroup(GroupEmail);
    barEmailClick();
    m_ftpPage->FormShow();
    if (settings.status == AutoRun::SettingsReading::Status::Unreadable) {
        m_settingsProblem = settings.reason;
        displayMessage(AutoRun::settingsProblemText(settings) +
                       QStringLiteral(" The Auto Run is not started, and the window works with the default "
                                      "options until the file can be read."));
    }
    // A store hears of a scheduled Auto Run that stopped working before it needs an archive; the
    // countdown is armed once the warning was read.
    if (const auto warning = AutoRun::staleRunWarning(settings.values, m_settingsPath, m_clock))
        displayMessage(*warning);
    if (m_state.autoRun.active)
        m_timer4->start();
}

void TfrmMain::syncSourceControls()
{
    setRadioIndex(m_rgpCapPathOption, m_state.capPathType);
    m_edtCapLocation->setText(m_state.capPath);
    setRadioIndex(m_rgpFerrowPathOption, m_state.ferrowPathType);
    m_edtFerrowLocation->setText(m_state.ferrowPath);
    m_edtBrackwaterArchive->setText(m_state.brackwaterPath);
    rgpCapPathOptionClick();
    rgpFerrowPathOptionClick();
}

void TfrmMain::readSourceControls()
{
    m_state.capPathType = std::max(0, radioIndex(m_rgpCapPathOption));
    m_state.capPath = m_edtCapLocation->text();
    m_state.ferrowPathType = std::max(0, radioIndex(m_rgpFerrowPathOption));
    m_state.ferrowPath = m_edtFerrowLocation->text();
    m_state.brackwaterPath = m_edtBrackwaterArchive->text();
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
    FormClose();
    event->accept();
}

void TfrmMain::closeWhenJobEnds()
{
    if (!m_closeWhenIdle) {
        m_closeWhenIdle = new QTimer(this);
        m_closeWhenIdle->setInterval(200);
        connect(m_closeWhenIdle, &QTimer::timeout, this, [this] {
            if (m_state.busy || m_state.autoRunMode)
                return;
            m_closeWhenIdle->stop();
            if (m_closeNote)
                m_closeNote->close();
            close();
        });
    }
    m_closeWhenIdle->start();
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
    connect(note, &QObject::destroyed, this, [this] { m_closeNote = nullptr; });
    m_closeNote = note;
    note->show();
}

void TfrmMain::FormClose()
{
    if (m_closed)
        return;
    m_closed = true;
    {
        FlowContext ctx = flowContext();
        ViewingArea::closeCheck(ctx);
    }
    m_state.programIdList.clear();
    m_state.restoreWorkList.clear();
    m_state.createdFiles.reset();
    m_state.emailedFiles.reset();
    m_state.uploadedFiles.reset();
    m_state.downloadedFiles.reset();
    m_state.autoRunErrors.reset();
    m_ftpPage->FormClose(); // every transfer is logged out
    readSourceControls();
    SettingsFile settings(m_settingsPath);
    QString error;
    if (!MainSettings::writeCloseDown(m_state, settings, &error))
        displayMessage(QStringLiteral("The settings could not be saved to ") + settings.path() +
                       QStringLiteral(": ") + error);
}

// --- Group buttons ---------------------------------------------------------------------------

void TfrmMain::clearRestoreLists()
{
    m_chkFileList->clear();
    m_lstRestorePLU->clear();
    // An emptied list shows no archive to restore from.
    m_state.chosenPanel.reset();
}

void TfrmMain::refuseWhileViewing(Group group, const QString &message)
{
    m_bar->list(group)->setEnabled(false);
    displayMessage(message);
}

void TfrmMain::barArchiveClick()
{
    m_state.emailMode = false;
    if (m_state.viewingActive) {
        refuseWhileViewing(GroupArchive, QStringLiteral(
            "You need to restore your data directory path before you can use any of the Archive options. "
            "Please return to the View menu and click the Restore Path option."));
        return;
    }
    clearRestoreLists();
    showPanel(panel(QStringLiteral("pnlArchive")));
}

void TfrmMain::barRestoreClick()
{
    if (m_state.viewingActive) {
        refuseWhileViewing(GroupRestore, QStringLiteral(
            "You need to restore your data directory path before you can use any of the Restore options. "
            "Please return to the View menu and click the Restore Path option."));
        return;
    }
    showPanel(panel(QStringLiteral("pnlRestore")));
}

void TfrmMain::barDeleteClick()
{
    if (m_state.viewingActive) {
        refuseWhileViewing(GroupDelete, QStringLiteral(
            "You need to restore your data directory path before you can use any of the Delete options. "
            "Please return to the View menu and click the Restore Path option."));
        return;
    }
    clearRestoreLists();
    showPanel(panel(QStringLiteral("pnlDelete")));
}

void TfrmMain::barViewClick()
{
    clearRestoreLists();
    showPanel(panel(QStringLiteral("pnlView")));
}

void TfrmMain::barMergeClick()
{
    if (m_state.viewingActive) {
        refuseWhileViewing(GroupMerge, QStringLiteral(
            "You need to restore your data directory path before you can use the Merge option. "
            "Please return to the View menu and click the Restore Path option."));
        return;
    }
    clearRestoreLists();
    showPanel(panel(QStringLiteral("pnlMerge")));
}

void TfrmMain::barEmailClick()
{
    if (m_state.viewingActive) {
        refuseWhileViewing(GroupEmail, QStringLiteral(
            "You need to restore your data directory path before you can use any of the Email options. "
            "Please return to the View menu and click the Restore Path option."));
        return;
    }
    clearRestoreLists();
    showPanel(panel(QStringLiteral("pnlEmail")));
}

void TfrmMain::barFTPClick()
{
    if (m_state.viewingActive) {
        const Group group = m_bar->openGroup() == GroupFtpDownload ? GroupFtpDownload : GroupFtpUpload;
        refuseWhileViewing(group, QStringLiteral(
            "You need to restore your data directory path before you can use any of the FTP options. "
            "Please return to the View menu and click the Restore Path option."));
        return;
    }
    clearRestoreLists();
    m_ftpPage->opened();
}

void TfrmMain::fcOutlookBarFTPUploadListItemClick(int item)
{
    QListWidget *list = m_bar->list(GroupFtpUpload);
    if (item >= 0 && item < list->count())
        m_ftpPage->fcOutlookBarFTPUploadListItemClick(OutlookBar::standardText(list->item(item)));
}

void TfrmMain::fcOutlookBarFTPDownloadListItemClick(int item)
{
    QListWidget *list = m_bar->list(GroupFtpDownload);
    if (item >= 0 && item < list->count())
        m_ftpPage->fcOutlookBarFTPDownloadListItemClick(OutlookBar::standardText(list->item(item)));
}

void TfrmMain::mnuFtpOptionsClick()
{
    TfrmFtp dialog(m_settingsPath, this);
    dialog.exec();
}

void TfrmMain::onNavigationItem(int group, int item)
{
    QListWidget *list = m_bar->list(group);
    if (item < 0 || item >= list->count() || OutlookBar::standardText(list->item(item)).isEmpty())
        return; // the blank padding item starts nothing
    if (group == GroupArchive) {
        switch (item) {
        case 0: fcOutlookBarArchiveListItems0Click(); break;
        case 1: fcOutlookBarArchiveListItems1Click(); break;
        case 2: fcOutlookBarArchiveListItems2Click(); break;
        case 3: fcOutlookBarArchiveListItems3Click(); break;
        case 4: fcOutlookBarArchiveListItems4Click(); break;
        case 5: fcOutlookBarArchiveListItems8Click(); break;
        case 6: fcOutlookBarArchiveListItems5Click(); break;
        case 7: showPanel(panel(QStringLiteral("pnlCaptureArchive"))); break;
        case 8: showPanel(panel(QStringLiteral("pnlFerrowArchive"))); break;
        case 9: showPanel(panel(QStringLiteral("pnlBrackwater"))); break;
        default: break;
        }
    } else if (group == GroupEmail) {
        switch (item) {
        case 0: fcOutlookBarEmailListItems0Click(); break;
        case 1: fcOutlookBarEmailListItems1Click(); break;
        case 2: fcOutlookBarEmailListItems2Click(); break;
        case 3: fcOutlookBarEmailListItems3Click(); break;
        case 4: fcOutlookBarEmailListItems4Click(); break;
        case 5: fcOutlookBarEmailListItems8Click(); break;
        case 6: fcOutlookBarEmailListItems5Click(); break;
        case 7: fcOutlookBarEmailListItems6Click(); break;
        case 8: fcOutlookBarEmailListItems7Click(); break;
        case 9: fcOutlookBarEmailListItems9Click(); break;
        default: break;
        }
    } else if (group == GroupRestore) {
        switch (item) {
        case 0: fcOutlookBarRestoreListItems0Click(); break;
        case 1: fcOutlookBarRestoreListItems1Click(); break;
        case 2: fcOutlookBarRestoreListItems2Click(); break;
        case 3: fcOutlookBarRestoreListItems3Click(); break;
        case 4: fcOutlookBarRestoreListItems4Click(); break;
        case 5: fcOutlookBarRestoreListItems5Click(); break;
        case 6: fcOutlookBarRestoreListItems6Click(); break;
        case 7: fcOutlookBarRestoreListItems7Click(); break;
        case 8: fcOutlookBarRestoreListItems8Click(); break;
        case 9: fcOutlookBarRestoreListItems9Click(); break;
        default: break;
        }
    } else if (group == GroupView) {
        FlowContext ctx = flowContext();
        if (item == 0)
            ViewingArea::viewAllFiles(ctx, *this);
        else if (item == 1)
            ViewingArea::deleteViewingFiles(ctx);
        else if (item == 2)
            ViewingArea::restorePath(ctx, *this);
    } else if (group == GroupDelete) {
        if (item == 0)
            fcOutlookBarDeleteListItems0Click();
        else if (item == 1)
            fcOutlookBarDeleteListItems1Click();
        else if (item == 2)
            fcOutlookBarDeleteListItems2Click();
    } else if (group == GroupMerge && item == 0) {
        fcOutlookBarMergeListItems0Click();
    } else if (group == GroupFtpUpload) {
        fcOutlookBarFTPUploadListItemClick(item);
    } else if (group == GroupFtpDownload) {
        fcOutlookBarFTPDownloadListItemClick(item);
    }
    Q_EMIT navigationItemClicked(group, item);
}

// --- Directory choice and sibling sources ----------------------------------------------------

void TfrmMain::rgpAliasSelectionClick()
{
    clearRestoreLists();
}

void TfrmMain::rgpCapPathOptionClick()
{
    const bool custom = radioIndex(m_rgpCapPathOption) != 0;
    for (QWidget *w : std::initializer_list<QWidget *>{m_snapwell.locationLabel, m_snapwell.location, m_snapwell.browse})
        w->setEnabled(custom);
}

void TfrmMain::rgpFerrowPathOptionClick()
{
    const bool custom = radioIndex(m_rgpFerrowPathOption) != 0;
    for (QWidget *w : std::initializer_list<QWidget *>{m_ferrow.locationLabel, m_ferrow.location, m_ferrow.browse})
        w->setEnabled(custom);
}

void TfrmMain::btnCapBrowseClick()
{
    const QString file = pickOpenFile(QStringLiteral("Please find Snapwell .EXE"),
                                      QStringLiteral("Executable Files|*.EXE"), QStringLiteral("exe"),
                                      m_edtCapLocation->text());
    if (file.isEmpty())
        return;
    const QString folder = SiblingSources::folderFromPickedExe(file, QStringLiteral("Snapwell"));
    if (!file.contains(QLatin1String("Snapwell"))) {
        displayMessage(QStringLiteral("The application selected is not a valid Snapwell application"));
        m_edtCapLocation->clear();
        return;
    }
    m_edtCapLocation->setText(folder);
}

void TfrmMain::btnFerrowBrowseClick()
{
    const QString file = pickOpenFile(QStringLiteral("Please find FerrowInterfaceV2.EXE"),
                                      QStringLiteral("Executable Files|*.EXE"), QStringLiteral("exe"),
                                      m_edtFerrowLocation->text());
    if (file.isEmpty())
        return;
    if (!file.contains(QLatin1String("FerrowInterfaceV2"))) {
        displayMessage(QStringLiteral("The application selected is not a valid Ferrow Interface V2 application"));
        m_edtFerrowLocation->clear();
        return;
    }
    m_edtFerrowLocation->setText(SiblingSources::folderFromPickedExe(file, QStringLiteral("FerrowInterfaceV2")));
}

void TfrmMain::fcShapeBtn5Click()
{
    const QString file = pickOpenFile(QStringLiteral("Please find Brackwater Files"),
                                      QStringLiteral("Database Files|*.dat"), QStringLiteral("exe"),
                                      m_edtBrackwaterArchive->text());
    if (file.isEmpty())
        return;
    const QString folder = SiblingSources::folderFromPickedDataFile(file);
    m_edtBrackwaterArchive->setText(folder);
    m_edtBrackwaterArchive->setCursorPosition(0); // the start of a path tells more than its end
    m_ftpPage->edtCapLocationFtp->setText(folder);
}

// --- Timers and display modes ----------------------------------------------------------------

void TfrmMain::Timer1Timer()
{
    FlowContext ctx = flowContext();
    ViewingArea::timer1Tick(ctx, *this, m_viewLimit);
}

void TfrmMain::startTimer1(int intervalMs)
{
    m_viewLimit.start(m_clock.now(), intervalMs);
    m_timer1->start();
}

void TfrmMain::stopTimer1()
{
    m_viewLimit.stop();
    m_timer1->stop();
}

void TfrmMain::startTimer2()
{
    m_timer2->start();
}

void TfrmMain::stopTimer2()
{
    m_timer2->stop();
}

void TfrmMain::setAliasSelectionEnabled(bool enabled)
{
    m_rgpAliasSelection->setEnabled(enabled);
}

void TfrmMain::enableGroupListsAndSelection()
{
    for (int g : {GroupArchive, GroupRestore, GroupDelete, GroupMerge, GroupEmail, GroupFtpUpload, GroupFtpDownload})
        m_bar->list(g)->setEnabled(true);
    m_rgpAliasSelection->setEnabled(true);
}

int TfrmMain::showCountdown()
{
    TfrmTimerForm form(this);
    return form.exec();
}

void TfrmMain::Timer2Timer()
{
    if (m_state.dotCounter >= 20) {
        setLabelText(UiLabel::Processing, QStringLiteral("Processing"));
        m_state.dotCounter = 0;
    } else {
        setLabelText(UiLabel::Processing, labelText(UiLabel::Processing) + QLatin1Char('.'));
        ++m_state.dotCounter;
    }
    processEvents();
}

void TfrmMain::Timer3Timer()
{
    if (m_state.archivingDotCounter >= 20) {
        setLabelText(UiLabel::ProcessingArchive, QStringLiteral("Archiving"));
        m_state.archivingDotCounter = 0;
    } else {
        setLabelText(UiLabel::ProcessingArchive, labelText(UiLabel::ProcessingArchive) + QLatin1Char('.'));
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
    if (dialog.exec() == QDialog::Accepted) {
        m_state.pathType = dialog.pathType();
        m_state.path = dialog.path();
    }
}

void TfrmMain::fcOutlookBarArchiveListItems0Click()
{
    FlowContext ctx = flowContext();
    ArchiveJob::run(ctx, ArchiveCategories::logFiles());
}

void TfrmMain::fcOutlookBarArchiveListItems1Click()
{
    FlowContext ctx = flowContext();
    ArchiveJob::run(ctx, ArchiveCategories::setupFiles());
}

void TfrmMain::fcOutlookBarArchiveListItems2Click()
{
    FlowContext ctx = flowContext();
    ArchiveJob::run(ctx, ArchiveCategories::reportFiles());
}

void TfrmMain::fcOutlookBarDeleteListItems0Click()
{
    FlowContext ctx = flowContext();
    ReportDelete::deleteLogFiles(ctx);
}

void TfrmMain::fcOutlookBarDeleteListItems1Click()
{
    FlowContext ctx = flowContext();
    ReportDelete::deleteAllReportFiles(ctx);
}

void TfrmMain::fcOutlookBarDeleteListItems2Click()
{
    FlowContext ctx = flowContext();
    ReportDelete::selectReports(ctx);
}

void TfrmMain::btnSelRepsClick()
{
    FlowContext ctx = flowContext();
    ReportDelete::deleteReports(ctx, m_dtpBegin->date(), m_dtpEnd->date());
}

void TfrmMain::fcOutlookBarMergeListItems0Click()
{
    FlowContext ctx = flowContext();
    ReportMerge::mergeAllPollsReports(ctx);
}

void TfrmMain::fcOutlookBarArchiveListItems3Click()
{
    FlowContext ctx = flowContext();
    ArchiveJob::run(ctx, ArchiveCategories::allProgramFiles());
}

void TfrmMain::fcOutlookBarArchiveListItems4Click()
{
    FlowContext ctx = flowContext();
    ArchiveJob::run(ctx, ArchiveCategories::allFiles());
}

void TfrmMain::fcOutlookBarArchiveListItems5Click()
{
    FlowContext ctx = flowContext();
    // An Inventory alias whose PATH cannot be read ends the program, with the usual close-down.
    if (ArchiveJob::run(ctx, ArchiveCategories::inventory()).closeWindow)
        close();
}

void TfrmMain::fcOutlookBarArchiveListItems8Click()
{
    FlowContext ctx = flowContext();
    ProgramIdArchive::fillProgramIdList(ctx, [this](const QStringList &ids) { fillCheckList(m_lstArchivePLU, ids); });
}

void TfrmMain::btnCaptureArchiveClick()
{
    readSourceControls();
    FlowContext ctx = flowContext();
    ArchiveJob::run(ctx, ArchiveCategories::snapwell());
}

void TfrmMain::btnFerrowArchiveClick()
{
    readSourceControls();
    FlowContext ctx = flowContext();
    ArchiveJob::run(ctx, ArchiveCategories::ferrowInterfaceV2());
}

void TfrmMain::btnArchiveBrackwaterClick()
{
    readSourceControls();
    FlowContext ctx = flowContext();
    ArchiveJob::run(ctx, ArchiveCategories::brackwater());
}

void TfrmMain::btnArchiveSelPLUsClick()
{
    FlowContext ctx = flowContext();
    ProgramIdArchive::archiveSelected(ctx, listTexts(m_lstArchivePLU, true));
}

void TfrmMain::btnArchiveALLPLUsClick()
{
    FlowContext ctx = flowContext();
    ProgramIdArchive::archiveAll(ctx);
}

// --- Restore group ---------------------------------------------------------------------------

void TfrmMain::runRestore(int member)
{
    // A Restore Job starts with the program lists empty and its own panel in front; "Setup Files"
    // does nothing at all while another job holds Busy.
    if (Restore::memberDefinition(Restore::Member(member)).busyGuard && m_state.busy)
        return;
    clearRestoreLists();
    panel(QStringLiteral("pnlRestoreSelect"))->hide();
    FlowContext ctx = flowContext();
    Restore::run(ctx, Restore::Member(member));
}

void TfrmMain::fcOutlookBarRestoreListItems0Click() { runRestore(int(Restore::Member::SetupFiles)); }
void TfrmMain::fcOutlookBarRestoreListItems1Click() { runRestore(int(Restore::Member::ReportFiles)); }
void TfrmMain::fcOutlookBarRestoreListItems2Click() { runRestore(int(Restore::Member::AllProgramFiles)); }
void TfrmMain::fcOutlookBarRestoreListItems3Click() { runRestore(int(Restore::Member::AllFiles)); }

void TfrmMain::fcOutlookBarRestoreListItems4Click()
{
    FlowContext ctx = flowContext();
    ProgramRestore::openPanel(ctx, ProgramRestore::Panel::SelectProgramFiles);
}

void TfrmMain::fcOutlookBarRestoreListItems5Click()
{
    FlowContext ctx = flowContext();
    ProgramRestore::openPanel(ctx, ProgramRestore::Panel::PluUpcFiles);
}

void TfrmMain::fcOutlookBarRestoreListItems6Click() { runRestore(int(Restore::Member::Inventory)); }
void TfrmMain::fcOutlookBarRestoreListItems7Click() { runRestore(int(Restore::Member::Snapwell)); }
void TfrmMain::fcOutlookBarRestoreListItems8Click() { runRestore(int(Restore::Member::FerrowInterfaceV2)); }
void TfrmMain::fcOutlookBarRestoreListItems9Click() { runRestore(int(Restore::Member::Brackwater)); }

void TfrmMain::fcShapeBtn2Click()
{
    FlowContext ctx = flowContext();
    ProgramRestore::getList(ctx, ProgramRestore::Panel::SelectProgramFiles,
                            [this](const QStringList &ids) { fillCheckList(m_chkFileList, ids); });
}

void TfrmMain::fcShapeBtn1Click()
{
    FlowContext ctx = flowContext();
    ProgramRestore::restore(ctx, ProgramRestore::Button::RestoreFiles, listTexts(m_chkFileList, false),
                            listTexts(m_chkFileList, true));
}

void TfrmMain::btnFileListClick()
{
    FlowContext ctx = flowContext();
    ProgramRestore::getList(ctx, ProgramRestore::Panel::PluUpcFiles,
                            [this](const QStringList &ids) { fillCheckList(m_lstRestorePLU, ids); });
}

void TfrmMain::btnRestoreSelClick()
{
    FlowContext ctx = flowContext();
    ProgramRestore::restore(ctx, ProgramRestore::Button::RestoreSelected, listTexts(m_lstRestorePLU, false),
                            listTexts(m_lstRestorePLU, true));
}

void TfrmMain::btnRestoreAllClick()
{
    FlowContext ctx = flowContext();
    ProgramRestore::restore(ctx, ProgramRestore::Button::RestoreAll, {}, {});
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

void TfrmMain::mnuVerifyArchivesClick()
{
    BusyGuard busy(m_state);
    if (!busy.acquired())
        return;
    const FlowContext ctx = flowContext();
    const QStringList passwords = ArchiveCare::zipPasswords(ctx.settings, m_settingsPath);
    // Reading large archives takes a while: off the GUI thread, the window painted meanwhile.
    QList<ArchiveVerify::Result> results;
    std::atomic<bool> done = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QStringList folders = ArchiveCare::archiveFolders(m_state, m_aliases);
    std::thread worker([&] {
        for (const QString &folder : folders)
            results.append(ArchiveVerify::verifyPath(folder, passwords));
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    worker.join();
    QApplication::restoreOverrideCursor();
    TfrmVerifyResults dialog(results, this);
    dialog.exec();
}

void TfrmMain::Timer4Timer()
{
    m_timer4->stop();
    // A job the user started in the meantime finishes first; the cycle follows.
    if (m_state.busy) {
        m_timer4->start();
        return;
    }
    // Read before the countdown: a cycle on defaults would run what nobody chose.
    AutoRun::RunDriver driver(m_settingsPath, m_clock);
    if (!driver.settings().read()) {
        displayMessage(AutoRun::settingsProblemText(driver.settings()) +
                       QStringLiteral(" The Auto Run did not start."));
        return;
    }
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
    std::optional<FlowContext> ctx;
    steps.prepare = [this, &ctx](const SettingsValues &settings, AutoRun::RunResult &) {
        ctx.emplace(FlowContext{m_state, *this, *m_zip, m_aliases, m_clock, settings, ArchiveMail::mailStep()});
        return &*ctx;
    };
    // The same handlers the clicks drive: the panel buttons of the sibling products take what the
    // user may have typed into their source fields.
    steps.adjust = [this](AutoRun::Registry &registry) {
        for (const AutoRun::Phase phase : {AutoRun::Phase::Archive, AutoRun::Phase::Email}) {
            for (const AutoRun::Category category :
                 {AutoRun::Category::Capture, AutoRun::Category::Ferrow, AutoRun::Category::Brackwater}) {
                AutoRun::Runner archive = *registry.find(phase, category);
                registry.add(phase, category, [this, archive](FlowContext &c) {
                    readSourceControls();
                    archive(c);
                });
            }
        }
    };
    steps.hooks.beforeUpload = [this](FlowContext &) {
        m_bar->setOpenGroup(GroupFtpUpload);
        barFTPClick();
    };
    // The window does not wait for its transfers: their rows go on, the summary says which still run.
    steps.hooks.beforeSummary = [&driver](FlowContext &c) {
        AutoRun::noteFtpOutcomes(c.state, driver.ftpLog(), AutoRun::StillRunning::Mark);
    };
    steps.cycleEnded = [](const AutoRun::CycleResult &, AutoRun::RunResult &result) {
        if (!result.stopped.isEmpty())
            result.summary = QStringLiteral("ERROR: The Auto Run stopped: ") + result.stopped;
    };
    // Recorded like an unattended run, so the stale-run warning knows this cycle too.
    const AutoRun::RunResult result = driver.run(m_ftpPage->station(), steps);
    if (!result.stopped.isEmpty()) {
        platformMessageBox((QStringList(QStringLiteral("The Auto Run stopped: ") + result.stopped) + result.notes)
                               .join(QStringLiteral("\r\n")),
                           QGuiApplication::applicationDisplayName(), MbOk, MbIconError);
        return;
    }
    QString summary = result.summary;
    for (const QString &note : result.notes)
        summary += note + QStringLiteral("\r\n");
    platformMessageBox(summary, QGuiApplication::applicationDisplayName(), MbOk, MbIconNone);
}

void TfrmMain::mnuEmailOptionClick()
{
    TfrmEMail dialog(m_settingsPath, this);
    dialog.exec();
}

void TfrmMain::startEmailItem(UiPanel target, bool setsEmailMode)
{
    showPanel(panel(target));
    if (setsEmailMode)
        m_state.emailMode = true;
    m_state.createdFiles.emplace();
    m_state.emailedFiles.emplace();
    m_state.autoRunErrors.emplace();
}

void TfrmMain::fcOutlookBarEmailListItems0Click()
{
    startEmailItem(UiPanel::Email);
    fcOutlookBarArchiveListItems0Click();
}

void TfrmMain::fcOutlookBarEmailListItems1Click()
{
    startEmailItem(UiPanel::Email);
    fcOutlookBarArchiveListItems1Click();
}

void TfrmMain::fcOutlookBarEmailListItems2Click()
{
    startEmailItem(UiPanel::Email);
    fcOutlookBarArchiveListItems2Click();
}

void TfrmMain::fcOutlookBarEmailListItems3Click()
{
    startEmailItem(UiPanel::Email);
    fcOutlookBarArchiveListItems3Click();
}

void TfrmMain::fcOutlookBarEmailListItems4Click()
{
    startEmailItem(UiPanel::Email);
    fcOutlookBarArchiveListItems4Click();
}

void TfrmMain::fcOutlookBarEmailListItems5Click()
{
    startEmailItem(UiPanel::Email);
    fcOutlookBarArchiveListItems5Click();
}

void TfrmMain::fcOutlookBarEmailListItems6Click()
{
    // The Snapwell panel's archive button then archives and mails.
    startEmailItem(UiPanel::Email);
    showPanel(panel(UiPanel::CaptureArchive));
}

void TfrmMain::fcOutlookBarEmailListItems7Click()
{
    startEmailItem(UiPanel::Email);
    showPanel(panel(UiPanel::FerrowArchive));
}

void TfrmMain::fcOutlookBarEmailListItems9Click()
{
    startEmailItem(UiPanel::Brackwater);
}

void TfrmMain::fcOutlookBarEmailListItems8Click()
{
    startEmailItem(UiPanel::EmailPLU, false);
    FlowContext ctx = flowContext();
    ProgramIdArchive::fillProgramIdList(
        ctx, [this](const QStringList &ids) { fillCheckList(m_lstEmailPLU, ids); }, ProgramIdArchive::ProgramIdPage::email());
}

void TfrmMain::btnEmailAllClick()
{
    m_state.emailMode = true;
    btnArchiveALLPLUsClick();
}

void TfrmMain::btnEmailSelClick()
{
    m_state.emailMode = true;
    ArchiveCategory category = ProgramIdArchive::selectedPluFiles(listTexts(m_lstEmailPLU, true));
    category.panel = UiPanel::EmailPLU;
    category.processingLabelEmail = UiLabel::ProcessingEmailPLU;
    FlowContext ctx = flowContext();
    ArchiveJob::run(ctx, category);
}

void TfrmMain::mnuHelpClick()
{
    // The manual beside the executable: the Windows help file where it exists, else the HTML one.
    const QDir dir(QCoreApplication::applicationDirPath());
    for (const char *name : {"TESSARY_ARCHIVE_AGENT_HELP.HLP", "TESSARY_ARCHIVE_AGENT_HELP.html"}) {
        if (dir.exists(QLatin1String(name))) {
            const QString manual = dir.filePath(QLatin1String(name));
            // With no program to open it, the user is at least told where it is.
            if (!QDesktopServices::openUrl(QUrl::fromLocalFile(manual)))
                displayMessage(QStringLiteral("The help could not be opened here.  The manual is ") +
                               QDir::toNativeSeparators(manual) +
                               QStringLiteral("; please open it with a web browser."));
            return;
        }
    }
    displayMessage(QStringLiteral("The help file TESSARY_ARCHIVE_AGENT_HELP could not be found beside the program."));
}

// --- The flows' view of the window -----------------------------------------------------------

void TfrmMain::SetNavigationEnabled(bool enabled, QWidget *p)
{
    m_bar->setEnabled(enabled);
    m_pnlMain->setEnabled(enabled);
    if (p)
        p->setEnabled(enabled);
}

void TfrmMain::setNavigationEnabled(bool enabled, UiPanel target)
{
    SetNavigationEnabled(enabled, panel(target));
}

void TfrmMain::displayMessage(const QString &text)
{
    MessageDialogs::displayMessage(this, text);
}

int TfrmMain::askYesNo(const QString &text)
{
    return MessageDialogs::askYesNo(this, text);
}

int TfrmMain::askLongMessage(const QString &text)
{
    return MessageDialogs::askLongMessage(this, text);
}

int TfrmMain::askQuestionAll(const QString &text)
{
    return MessageDialogs::askQuestionAll(this, text);
}

int TfrmMain::platformMessageBox(const QString &text, const QString &caption, int buttons, int icon)
{
    return showPlatformMessageBox(this, text, caption, buttons, icon);
}

QString TfrmMain::pickOpenFile(const QString &title, const QString &filter, const QString &defaultExt,
                               const QString &startFolder)
{
    // "Name|pattern|Name|pattern" filters become Qt's "Name (pattern);;..." form.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << parts.at(i) + QStringLiteral(" (") + parts.at(i + 1).split(QLatin1Char(';')).join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    // Opens at the given folder, or the nearest one of it that exists; never in the process's
    // working folder.
    QString start = startFolder.isEmpty() ? QString() : toNativePath(startFolder);
    if (QDir::isRelativePath(start))
        start.clear();
    while (!start.isEmpty() && !QFileInfo(start).isDir()) {
        const QString up = QFileInfo(start).absolutePath();
        start = up == start ? QString() : up;
    }
    QFileDialog dialog(this, title, start.isEmpty() ? QDir::homePath() : start);
    dialog.setNameFilters(filters);
    // The names are shown as given ("All Files Archives (*.zip)"), the patterns only filter.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(defaultExt);
    dialog.setOption(QFileDialog::DontUseNativeDialog, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    // Back in the Windows form through the drive map, as every path the flows keep.
    return toWindowsPath(dialog.selectedFiles().constFirst());
}

QString TfrmMain::labelText(UiLabel target) const
{
    const QLabel *l = label(target);
    return l ? l->text() : QString();
}

void TfrmMain::setLabelText(UiLabel target, const QString &text)
{
    if (QLabel *l = label(target))
        l->setText(text);
}

void TfrmMain::setLabelVisible(UiLabel target, bool visible)
{
    if (QLabel *l = label(target))
        l->setVisible(visible);
}

void TfrmMain::setMeter(Meter meter, int percent)
{
    (meter == ItemMeter ? m_meterItem : m_meterTotal)->setValue(std::clamp(percent, 0, 100));
}

void TfrmMain::bringPanelToFront(UiPanel target)
{
    showPanel(panel(target));
}

void TfrmMain::processEvents()
{
    QCoreApplication::processEvents();
}

bool TfrmMain::showCancellableWait(const QString &text)
{
    if (text.isEmpty()) {
        delete m_wait;
        return false;
    }
    if (!m_wait) {
        m_wait = new QProgressDialog(text, QStringLiteral("Cancel"), 0, 0, this);
        m_wait->setObjectName(QStringLiteral("dlgWait"));
        m_wait->setWindowTitle(QStringLiteral("Sending E-mail"));
        m_wait->setWindowModality(Qt::WindowModal);
        m_wait->setAutoReset(false);
        m_wait->setAutoClose(false);
        m_wait->setMinimumDuration(0);
        m_wait->show();
    } else if (m_wait->labelText() != text) {
        m_wait->setLabelText(text);
    }
    return m_wait->wasCanceled();
}
