/*
 * Builds and runs the FTP options dialog. Controls sit on two tabs at fixed pixel positions.
 * FormShow fills them from the settings file while the dialog is constructed. On the way out, done
 * runs FormCloseQuery once, which writes everything back unless m_cancelled is set. The site radio
 * group and the download-path radio group decide which fields are enabled, and the date check
 * boxes clear each other. Log In creates a fresh FtpClient whose signals report the log-in and
 * fill the remote folder list; clicking a folder there copies its path into the Path field.
 */
#include "gui/tfrmftp.h"

#include "base/contact.h"
#include "base/modalresult.h"
#include "base/settingsfile.h"
#include "base/userinterface.h"
#include "ftp/ftpclient.h"
#include "ftp/tftp.h"
#include "gui/artwork.h"
#include "gui/optionsreading.h"
#include "gui/platformmessagebox.h"
#include "gui/secretfield.h"
#include "gui/shapebutton.h"
#include "gui/tfrmfinddirectory.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace {

using Artwork::arial;

// Builds a titled group of radio buttons laid out in one row, named name0, name1 and so on. Each
// button's id in the returned QButtonGroup is its position in items, so checkedId() gives the
// chosen index, or -1 while none is checked.
QGroupBox *radioGroup(QWidget *parent, const QString &name, const QString &title, const QStringList &items,
                      QButtonGroup **buttons, const QRect &geometry)
{
    auto *group = new QGroupBox(title, parent);
    group->setObjectName(name);
    group->setFont(arial(12, true));
    group->setGeometry(geometry);
    auto *row = new QHBoxLayout(group);
    row->setContentsMargins(14, 4, 8, 6);
    *buttons = new QButtonGroup(group);
    for (int i = 0; i < items.size(); ++i) {
        auto *radio = new QRadioButton(items.at(i), group);
        radio->setObjectName(name + QString::number(i));
        radio->setFont(arial(12));
        row->addWidget(radio);
        (*buttons)->addButton(radio, i);
    }
    return group;
}

// A labelled edit with its label on the left.
QLineEdit *labelledEdit(QWidget *parent, const QString &name, const QString &label, int x, int y, int labelWidth,
                        int editWidth)
{
    auto *caption = new QLabel(label, parent);
    // The label's name is the edit's name plus "Label"; cbxNameClick relies on this to find the
    // name field's label as edtNameLabel.
    caption->setObjectName(name + QStringLiteral("Label"));
    caption->setFont(arial(12));
    // The 16-pixel label sits 4 pixels below the top of the 24-pixel edit so the two texts line
    // up; the edit starts right where labelWidth ends.
    caption->setGeometry(x, y + 4, labelWidth, 16);
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setFont(arial(12));
    edit->setGeometry(x + labelWidth, y, editWidth, 24);
    // The buddy lets a shortcut in the label's text, if it has one, move focus to the edit.
    caption->setBuddy(edit);
    return edit;
}

QPushButton *button(QWidget *parent, const QString &name, const QString &text, const QRect &geometry)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setFont(arial(12));
    b->setGeometry(geometry);
    // Not auto-default: with focus on one of these buttons, Enter still goes to the dialog's
    // default button instead of pressing this one.
    b->setAutoDefault(false);
    return b;
}

QCheckBox *checkBox(QWidget *parent, const QString &name, const QString &text, int y)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setFont(arial(12));
    // All check boxes share the left edge and size; only y differs, 28 pixels apart at the call
    // sites (26, 54, 82, 110, 138).
    box->setGeometry(14, y, 210, 20);
    return box;
}

// The names list sorts as a Windows list box does: without regard to letter case.
class NameItem : public QListWidgetItem {
public:
    NameItem(const QString &text, QListWidget *list) : QListWidgetItem(text, list) {}
    // QListWidget calls this when sorting is on, as it is for lbxNames. Here "apple" sorts before
    // "Banana", where a case-sensitive compare would put "Banana" first.
    bool operator<(const QListWidgetItem &other) const override
    {
        return QString::compare(text(), other.text(), Qt::CaseInsensitive) < 0;
    }
};

// Clamps the index to the group's range before checking: with two buttons a stored 5 checks button
// 1 and a stored -1 checks button 0, so an out-of-range setting still leaves one choice checked.
// setChecked emits no idClicked, so callers needing the enable rules run the click handler
// themselves.
void checkIndex(QButtonGroup *group, int index)
{
    if (QAbstractButton *item = group->button(qBound(0, index, int(group->buttons().size()) - 1)))
        item->setChecked(true);
}

} // namespace

// Lays out both tabs and connects the controls, then calls FormShow, so the dialog already holds
// the stored options when the constructor returns.
TfrmFtp::TfrmFtp(const QString &settingsPath, QWidget *parent)
    : KestruneDialog(parent, QString::fromLatin1(Caption), QSize(504, 433), Border::Dialog),
      m_settingsPath(settingsPath)
{
    setObjectName(QStringLiteral("frmFtp"));

    pageControl = new QTabWidget(this);
    pageControl->setObjectName(QStringLiteral("PageControl1"));
    pageControl->setFont(arial(12));
    pageControl->setGeometry(8, 8, 488, 366);

    // ---- FTP Setup ----
    auto *setup = new QWidget;
    setup->setObjectName(QStringLiteral("tsFtpSetup"));
    pageControl->addTab(setup, QStringLiteral("FTP Setup"));
    rgpFTPSite = radioGroup(setup, QStringLiteral("rgpFTPSite"), QStringLiteral("FTP Site "),
                            {QStringLiteral("Kestrune Default FTP Site"), QStringLiteral("Custom FTP Site")}, &m_site,
                            QRect(8, 6, 464, 52));

    auto *login = new QGroupBox(QStringLiteral("FTP Login Settings"), setup);
    login->setObjectName(QStringLiteral("grpLogin"));
    login->setFont(arial(12, true));
    login->setGeometry(8, 64, 464, 172);
    edtUrl = labelledEdit(login, QStringLiteral("edtUrl"), QStringLiteral("Domain:"), 12, 24, 80, 240);
    edtPath = labelledEdit(login, QStringLiteral("edtPath"), QStringLiteral("Path:"), 12, 54, 80, 240);
    edtUserName = labelledEdit(login, QStringLiteral("edtUserName"), QStringLiteral("User Name:"), 12, 84, 80, 240);
    edtPassword = labelledEdit(login, QStringLiteral("edtPassword"), QStringLiteral("Password:"), 12, 114, 80, 240);
    edtPassword->setEchoMode(QLineEdit::Password);
    btnLogIn = button(login, QStringLiteral("btnLogIn"), QStringLiteral("Log In"), QRect(350, 24, 100, 26));
    btnLogOff = button(login, QStringLiteral("btnLogOff"), QStringLiteral("Log Out"), QRect(350, 56, 100, 26));
    cbxPassive = new QCheckBox(QStringLiteral("Passive Transfers (PASV)"), login);
    cbxPassive->setObjectName(QStringLiteral("cbxPassive"));
    cbxPassive->setFont(arial(12));
    cbxPassive->setToolTip(QStringLiteral("Use passive data connections when a firewall blocks active (PORT) ones"));
    cbxPassive->setGeometry(92, 144, 240, 20);
    auto *securityLabel = new QLabel(QStringLiteral("Security:"), login);
    securityLabel->setObjectName(QStringLiteral("cboSecurityLabel"));
    securityLabel->setFont(arial(12));
    securityLabel->setGeometry(350, 92, 100, 16);
    cboSecurity = new QComboBox(login);
    cboSecurity->setObjectName(QStringLiteral("cboSecurity"));
    cboSecurity->setFont(arial(12));
    // The row order here is the stored security value. FormShow selects row
    // int(ftpSecurity(ftp.security)), FormCloseQuery saves currentIndex(), and btnLogInClick turns
    // the row back into an FtpSecurity.
    cboSecurity->addItems({QStringLiteral("Plain FTP"), QStringLiteral("Explicit TLS"), QStringLiteral("Implicit TLS")});
    cboSecurity->setToolTip(QStringLiteral("Plain FTP sends the password and the archives in clear. Explicit TLS "
                                           "(AUTH TLS) protects them on the usual port; Implicit TLS on port 990"));
    cboSecurity->setGeometry(350, 110, 104, 24);
    securityLabel->setBuddy(cboSecurity);

    ftpClientDirectory = new QListWidget(setup);
    ftpClientDirectory->setObjectName(QStringLiteral("ftpClientDirectory"));
    ftpClientDirectory->setFont(arial(12));
    ftpClientDirectory->setGeometry(8, 242, 464, 52);
    ftpClientDirectory->setToolTip(
        QStringLiteral("Click a folder to take it as the Path; double-click to open it"));
    // The remote folder list stays hidden until Log In is pressed, and is hidden again on Log Out
    // or a failed log-in.
    ftpClientDirectory->hide();
    edtCustomName =
        labelledEdit(setup, QStringLiteral("edtCustomName"), QStringLiteral("Custom Name:"), 20, 302, 92, 240);

    // ---- FTP Download Setup ----
    auto *download = new QWidget;
    download->setObjectName(QStringLiteral("tsFtpDownload"));
    pageControl->addTab(download, QStringLiteral("FTP Download Setup"));
    rgpDownPathOpt = radioGroup(download, QStringLiteral("rgpDownPathOpt"), QStringLiteral("Downloading Path Option"),
                                {QStringLiteral("Current Data Path"), QStringLiteral("Custom Data Path")},
                                &m_downPath, QRect(8, 6, 464, 52));
    auto *pathGroup = new QGroupBox(QStringLiteral("Download Path"), download);
    pathGroup->setObjectName(QStringLiteral("grpDownPath"));
    pathGroup->setFont(arial(12, true));
    pathGroup->setGeometry(8, 64, 464, 62);
    edtDownPath = labelledEdit(pathGroup, QStringLiteral("edtDownPath"), QStringLiteral("Path:"), 12, 26, 40, 232);
    btnDownPath = button(pathGroup, QStringLiteral("btnDownPath"), QStringLiteral("Search for Download Path"),
                         QRect(292, 25, 162, 26));

    auto *options = new QGroupBox(QStringLiteral("Download Option"), download);
    options->setObjectName(QStringLiteral("grpDownOption"));
    options->setFont(arial(12, true));
    options->setGeometry(8, 132, 464, 196);
    cbxDownloadAll = checkBox(options, QStringLiteral("cbxDownloadAll"), QStringLiteral("Download All Dates"), 26);
    cbxToday = checkBox(options, QStringLiteral("cbxToday"), QStringLiteral("Download Today's Data"), 54);
    cbxYesterday = checkBox(options, QStringLiteral("cbxYesterday"), QStringLiteral("Download Yesterday's Data"), 82);
    cbxPrevWeek = checkBox(options, QStringLiteral("cbxPrevWeek"), QStringLiteral("Download Previous Week"), 110);
    cbxName = checkBox(options, QStringLiteral("cbxName"), QStringLiteral("Download By Names"), 138);
    lblNames = new QLabel(QStringLiteral("Names :"), options);
    lblNames->setObjectName(QStringLiteral("lblNames"));
    lblNames->setFont(arial(12));
    lblNames->setGeometry(240, 22, 100, 16);
    lbxNames = new QListWidget(options);
    lbxNames->setObjectName(QStringLiteral("lbxNames"));
    lbxNames->setFont(arial(12));
    lbxNames->setGeometry(240, 40, 212, 82);
    lbxNames->setSortingEnabled(true);
    lbxNames->setSelectionMode(QAbstractItemView::ExtendedSelection);
    edtName = labelledEdit(options, QStringLiteral("edtName"), QStringLiteral("Name:"), 240, 128, 48, 164);
    btnAdd = button(options, QStringLiteral("btnAdd"), QStringLiteral("Add Name"), QRect(240, 160, 102, 26));
    btnDelete = button(options, QStringLiteral("btnDelete"), QStringLiteral("Delete Name"), QRect(350, 160, 102, 26));

    btnOK = new ShapeButton(ShapeButton::Kind::Ok, this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setModalResult(ModalResult::Ok);
    btnOK->setDefault(true);
    btnOK->setGeometry(154, 384, 90, 27);
    btnCancel = new ShapeButton(ShapeButton::Kind::Cancel, this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(260, 384, 90, 27);
    // Both shape buttons lose auto-default after OK was made the default, so moving focus onto
    // Cancel does not make Cancel the button that Enter presses.
    for (ShapeButton *b : {btnOK, btnCancel})
        b->setAutoDefault(false);

    // idClicked comes from clicks, not from setChecked; the enable rules therefore run on user
    // clicks, and setSiteIndex and setDownPathIndex call the handlers themselves.
    connect(m_site, &QButtonGroup::idClicked, this, [this] { rgpFTPSiteClick(); });
    connect(m_downPath, &QButtonGroup::idClicked, this, [this] { rgpDownPathOptClick(); });
    connect(btnLogIn, &QPushButton::clicked, this, &TfrmFtp::btnLogInClick);
    connect(btnLogOff, &QPushButton::clicked, this, &TfrmFtp::btnLogOffClick);
    // The pressed item is made current before the slot runs, because ftpClientDirectoryMouseDown
    // works from currentItem().
    connect(ftpClientDirectory, &QListWidget::itemPressed, this, [this](QListWidgetItem *item) {
        ftpClientDirectory->setCurrentItem(item);
        ftpClientDirectoryMouseDown();
    });
    connect(ftpClientDirectory, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        // A double-click opens the folder only while the client reports itself idle; otherwise it
        // is ignored. ".." is sent as it is, and any other name is joined to the current directory
        // with a backslash: double-clicking logs while in \pub asks for \pub\logs.
        if (m_client && m_client->isIdle()) {
            const QString here = m_client->currentDirectory();
            m_client->changeDir(item->text() == QLatin1String("..") ? QStringLiteral("..")
                                                                    : here + u'\\' + item->text());
        }
    });
    connect(btnAdd, &QPushButton::clicked, this, &TfrmFtp::btnAddClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmFtp::btnDeleteClick);
    // These use clicked, which the setChecked calls in FormShow do not emit, so loading the stored
    // boxes does not run the clearing rules.
    connect(cbxDownloadAll, &QCheckBox::clicked, this, &TfrmFtp::cbxDownloadAllClick);
    connect(cbxToday, &QCheckBox::clicked, this, &TfrmFtp::cbxTodayClick);
    connect(cbxYesterday, &QCheckBox::clicked, this, &TfrmFtp::cbxYesterdayClick);
    connect(cbxPrevWeek, &QCheckBox::clicked, this, &TfrmFtp::cbxPrevWeekClick);
    connect(cbxName, &QCheckBox::clicked, this, &TfrmFtp::cbxNameClick);
    connect(btnDownPath, &QPushButton::clicked, this, &TfrmFtp::btnDownPathClick);
    // Cancel is caught on pressed, which comes before clicked, so m_cancelled is already true
    // before anything the click itself sets off reaches done().
    connect(btnCancel, &QPushButton::pressed, this, &TfrmFtp::btnCancelClick);

    FormShow();
}

TfrmFtp::~TfrmFtp() = default;

int TfrmFtp::siteIndex() const
{
    // Ids follow the item order: 0 is the default site, 1 the custom site, -1 when nothing is
    // checked.
    return m_site->checkedId();
}

int TfrmFtp::downPathIndex() const
{
    // 0 is Current Data Path, 1 Custom Data Path, -1 when nothing is checked.
    return m_downPath->checkedId();
}

void TfrmFtp::setSiteIndex(int index)
{
    // checkIndex clamps the index and emits nothing, so the click handler is run here. It applies
    // the same enabling a user click would, and for the default site the same default login
    // values.
    checkIndex(m_site, index);
    rgpFTPSiteClick();
}

void TfrmFtp::setDownPathIndex(int index)
{
    // Runs the download-path enable rules that a user click on the radio group would run.
    checkIndex(m_downPath, index);
    rgpDownPathOptClick();
}

void TfrmFtp::FormShow()
{
    // reading.saveable decides at the end of this method whether any way out of the dialog may
    // write the file.
    const OptionsReading reading = readOptions(this, m_settingsPath);
    const SettingsValues &values = reading.values;
    const Settings::FtpDownSettings down = Settings::readFtpDownSection(values);
    checkIndex(m_downPath, down.downCust);
    edtDownPath->setText(down.downPath);
    cbxDownloadAll->setChecked(down.all);
    cbxToday->setChecked(down.today);
    cbxYesterday->setChecked(down.yesterday);
    cbxPrevWeek->setChecked(down.prevWeek);
    cbxName->setChecked(down.byName);
    // Cleared first so the stored names replace anything already listed; as NameItems they sort
    // without regard to case.
    lbxNames->clear();
    for (const QString &name : down.names)
        new NameItem(name, lbxNames);

    const Settings::FtpSettings ftp = Settings::readFtpSection(values);
    // The site is set with checkIndex, not setSiteIndex, so rgpFTPSiteClick does not run: the
    // stored login fields appear as stored even for the default site, and setLoginEnabled below
    // only disables them.
    checkIndex(m_site, ftp.custom);
    edtUserName->setText(ftp.userName);
    edtUrl->setText(ftp.url);
    edtPath->setText(ftp.path);
    edtPassword->setText(ftp.password);
    QString secretError;
    // The failure of readSecret itself, not the text shown, sets m_passwordUnread. The field is
    // then marked by showUnreadSecret, and FormCloseQuery keeps the stored password unless a new
    // one is typed.
    m_passwordUnread = !values.readSecret(Settings::SectionFtp, Settings::KeyPassword, {}, &secretError);
    if (m_passwordUnread)
        showUnreadSecret(edtPassword, secretError);
    edtCustomName->setText(ftp.customName);
    cbxPassive->setChecked(ftp.passive);
    cboSecurity->setCurrentIndex(int(ftpSecurity(ftp.security)));
    // The CA file has no control: it is carried from this reading into each log-in and back into
    // the write.
    m_caFile = ftp.caFile;

    // Applies the download-path rules without a click: the path is emptied when the stored choice
    // is the current data path, and the path field and its browse button are usable only for a
    // custom path.
    const bool customPath = downPathIndex() == 1;
    if (!customPath)
        edtDownPath->clear();
    edtDownPath->setEnabled(customPath);
    btnDownPath->setEnabled(customPath);
    // Called directly so the name controls are shown or hidden to match the stored Download By
    // Names box.
    cbxNameClick();
    setLoginEnabled(siteIndex() == 1);
    // Every way out saves, but defaults shown for a file that cannot be read must not replace it.
    m_cancelled = !reading.saveable;
    // With OK disabled and m_cancelled set, no way out of the dialog writes the unreadable file.
    btnOK->setEnabled(reading.saveable);
}

void TfrmFtp::setLoginEnabled(bool enabled)
{
    // Only these six follow the site choice; the custom name, the security choice and the passive
    // box stay usable for either site.
    for (QWidget *w : std::initializer_list<QWidget *>{edtUrl, edtPath, edtUserName, edtPassword, btnLogIn, btnLogOff})
        w->setEnabled(enabled);
}

void TfrmFtp::rgpFTPSiteClick()
{
    // Choosing the custom site only enables the fields and keeps whatever they hold.
    if (siteIndex() == 1) {
        setLoginEnabled(true);
        return;
    }
    // The default site disables the fields and overwrites them. User name and path come from a
    // default-constructed FtpSettings, and the domain and password from the Contact constants.
    // FormCloseQuery saves these values as they stand.
    setLoginEnabled(false);
    const Settings::FtpSettings defaults;
    edtUserName->setText(defaults.userName);
    edtUrl->setText(QString::fromLatin1(Contact::FtpSite));
    edtPath->setText(defaults.path);
    edtPassword->setText(QString::fromLatin1(Contact::SupportEmail));
}

void TfrmFtp::btnLogInClick()
{
    // Each press starts from an empty list and a new client. Assigning m_client destroys any
    // earlier client, and with it the connections made to that client.
    ftpClientDirectory->clear();
    ftpClientDirectory->show();
    m_client = std::make_unique<FtpClient>();
    m_client->setPassiveMode(true);
    m_client->setBrowseAfterLogin(true);
    const FtpSecurity security = ftpSecurity(cboSecurity->currentIndex());
    m_client->setSecurity(security);
    m_client->setCaFile(m_caFile);
    // Implicit TLS is encrypted from the first byte, so its default port is 990; plain FTP and
    // explicit TLS use 21.
    m_client->setDefaultPort(security == FtpSecurity::Implicit ? 990 : 21);
    m_client->setStallTimeout(30000);
    m_client->setLoginTimeout(30000);
    // Connected is said only once the site has taken the log-in; a refused log-in, a site that
    // cannot be reached and one that never answers all say that the log-in failed, with the reason.
    auto loginFailed = [this](const QString &reason) {
        ftpClientDirectory->hide();
        showPlatformMessageBox(this,
                               QStringLiteral("There was an error Logging in to the FTP Site") +
                                   (reason.isEmpty() ? QString() : QStringLiteral("\n\n") + reason),
                               QApplication::applicationName(), UserInterface::MbOk, UserInterface::MbIconError);
    };
    connect(m_client.get(), &FtpClient::loginError, this,
            [loginFailed](int, const QString &text) { loginFailed(text); });
    // An ftpError counts as a log-in failure only before the client is logged in. The reason is
    // shown without the message's first four characters, and the client is logged out. An ftpError
    // after a successful log-in is ignored here.
    connect(m_client.get(), &FtpClient::ftpError, this, [this, loginFailed](int, const QString &text) {
        if (m_client && !m_client->isLoggedIn()) {
            loginFailed(text.mid(4));
            m_client->logout();
        }
    });
    // statusChanged drives the rest: Login reports the connection, a Timeout before log-in is a
    // failure, and every DirList refills the remote folder list from the client's entries.
    connect(m_client.get(), &FtpClient::statusChanged, this, [this, loginFailed](FtpStatus status, const QString &) {
        if (status == FtpStatus::Login)
            showPlatformMessageBox(this, QStringLiteral("You are now Connected to the FTP Site"),
                                   QApplication::applicationName(), UserInterface::MbOk,
                                   UserInterface::MbIconInformation);
        else if (status == FtpStatus::Timeout && m_client && !m_client->isLoggedIn())
            loginFailed(QStringLiteral("The site did not answer."));
        else if (status == FtpStatus::DirList)
            listDirectories();
    });
    m_client->login(edtUrl->text(), edtUserName->text(), edtPassword->text(), QString());
}

void TfrmFtp::listDirectories()
{
    // The list is rebuilt from scratch each time; with no client it stays empty.
    ftpClientDirectory->clear();
    if (!m_client)
        return;
    // A ".." row is offered only when currentDirectory() is not empty. Of the client's entries,
    // only directories are listed.
    if (!m_client->currentDirectory().isEmpty())
        ftpClientDirectory->addItem(QStringLiteral(".."));
    for (const FtpListEntry &entry : m_client->entries())
        if (entry.isDirectory)
            ftpClientDirectory->addItem(entry.name);
}

void TfrmFtp::ftpClientDirectoryMouseDown()
{
    // The click takes the folder clicked, as the browser's tooltip says; ".." takes the parent.
    QListWidgetItem *item = ftpClientDirectory->currentItem();
    if (!m_client || !item)
        return;
    // Example in \pub\data: clicking logs gives \pub\data\logs and the Path field \pub\data\logs\,
    // while ".." cuts at the last backslash to \pub and gives \pub\. With no backslash,
    // lastIndexOf gives -1, qMax turns it into 0, and the Path field becomes a single backslash.
    QString folder = m_client->currentDirectory();
    if (item->text() == QLatin1String(".."))
        folder.truncate(qMax<qsizetype>(0, folder.lastIndexOf(u'\\')));
    else
        folder += u'\\' + item->text();
    edtPath->setText(folder + u'\\');
}

void TfrmFtp::btnLogOffClick()
{
    // The client object is kept after logging out; the next Log In replaces it.
    if (m_client)
        m_client->logout();
    ftpClientDirectory->hide();
}

void TfrmFtp::btnAddClick()
{
    const QString name = edtName->text();
    // Empty names are ignored. MatchFixedString compares without regard to case, so "bob" is not
    // added beside "Bob". The edit is cleared either way.
    if (!name.isEmpty() && lbxNames->findItems(name, Qt::MatchFixedString).isEmpty())
        new NameItem(name, lbxNames);
    edtName->clear();
}

void TfrmFtp::btnDeleteClick()
{
    // Deleting a QListWidgetItem takes it out of its list. With extended selection this removes
    // every selected name at once, and nothing when none is selected.
    qDeleteAll(lbxNames->selectedItems());
}

void TfrmFtp::cbxDownloadAllClick()
{
    // These rules act only on checking. All clears the three date boxes; Today and Yesterday each
    // clear All and Previous Week, so those two may be checked together; Previous Week clears the
    // other three. Unchecking changes nothing else, and Download By Names is outside these rules.
    if (!cbxDownloadAll->isChecked())
        return;
    cbxToday->setChecked(false);
    cbxYesterday->setChecked(false);
    cbxPrevWeek->setChecked(false);
}

void TfrmFtp::cbxTodayClick()
{
    if (!cbxToday->isChecked())
        return;
    cbxDownloadAll->setChecked(false);
    cbxPrevWeek->setChecked(false);
}

void TfrmFtp::cbxYesterdayClick()
{
    if (!cbxYesterday->isChecked())
        return;
    cbxDownloadAll->setChecked(false);
    cbxPrevWeek->setChecked(false);
}

void TfrmFtp::cbxPrevWeekClick()
{
    if (!cbxPrevWeek->isChecked())
        return;
    cbxDownloadAll->setChecked(false);
    cbxToday->setChecked(false);
    cbxYesterday->setChecked(false);
}

void TfrmFtp::cbxNameClick()
{
    // The name controls show only while Download By Names is checked; the names in the list are
    // kept and saved either way.
    const bool shown = cbxName->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{lblNames, lbxNames, edtName, btnAdd, btnDelete})
        w->setVisible(shown);
    // No member holds the field's label. labelledEdit named it edtNameLabel, and it is looked up
    // under the field's parent.
    if (QWidget *label = edtName->parentWidget()->findChild<QLabel *>(QStringLiteral("edtNameLabel")))
        label->setVisible(shown);
}

void TfrmFtp::rgpDownPathOptClick()
{
    // Only Custom Data Path (id 1) enables the path field and its browse button.
    const bool custom = downPathIndex() == 1;
    if (custom)
        edtDownPath->clear();
    edtDownPath->setEnabled(custom);
    btnDownPath->setEnabled(custom);
}

void TfrmFtp::btnDownPathClick()
{
    const QString start = edtDownPath->text().isEmpty() ? QStringLiteral("C:\\") : edtDownPath->text();
    const QString folder = TfrmFindDirectory::execute(nullptr, start);
    if (!folder.isEmpty())
        edtDownPath->setText(folder);
}

void TfrmFtp::btnCancelClick()
{
    m_cancelled = true;
}

bool TfrmFtp::FormCloseQuery()
{
    // Cancel, or a settings file FormShow could not read, ends here with nothing written.
    if (m_cancelled)
        return true;
    // An open log-in is closed before the settings are written.
    if (m_client)
        m_client->logout();
    SettingsFile file(m_settingsPath);
    // Both sections go into one batch, which only commit writes.
    SettingsFile::Batch batch = file.beginWrite();
    Settings::FtpDownSettings down;
    down.downCust = downPathIndex();
    down.downPath = edtDownPath->text();
    down.all = cbxDownloadAll->isChecked();
    down.today = cbxToday->isChecked();
    down.yesterday = cbxYesterday->isChecked();
    down.prevWeek = cbxPrevWeek->isChecked();
    down.byName = cbxName->isChecked();
    // Names are saved in list order, which is the case-insensitive sorted order.
    for (int i = 0; i < lbxNames->count(); ++i)
        down.names.append(lbxNames->item(i)->text());
    Settings::writeFtpDownSection(batch, down);
    Settings::FtpSettings ftp;
    ftp.custom = siteIndex();
    ftp.userName = edtUserName->text();
    ftp.url = edtUrl->text();
    ftp.path = edtPath->text();
    ftp.password = edtPassword->text();
    ftp.customName = edtCustomName->text();
    ftp.passive = cbxPassive->isChecked();
    // The combo row is saved as the security value, the same number FormShow turns back into a
    // row.
    ftp.security = cboSecurity->currentIndex();
    ftp.caFile = m_caFile;
    Settings::writeFtpSection(batch, ftp);
    // A saved password that could not be read stays as it is unless it was typed anew.
    if (m_passwordUnread && !edtPassword->isModified())
        batch.drop(Settings::SectionFtp, Settings::KeyPassword);
    // A failed commit keeps its reason for saveError() and reports it. A successful commit may
    // still carry a notice, which is shown as information.
    if (!batch.commit()) {
        m_saveError = batch.errorString();
        showPlatformMessageBox(this,
                               QStringLiteral("The FTP options could not be saved: %1\nThe previous options are "
                                              "still in effect.")
                                   .arg(m_saveError),
                               QApplication::applicationName(), UserInterface::MbOk, UserInterface::MbIconError);
    } else if (!batch.notice().isEmpty()) {
        showPlatformMessageBox(this, batch.notice(), QApplication::applicationName(), UserInterface::MbOk,
                               UserInterface::MbIconInformation);
    }
    // Returns true in every case, so nothing here refuses the close.
    return true;
}

void TfrmFtp::done(int result)
{
    // Every way out but Cancel and Escape saves, the close box included.
    if (!m_closing) {
        // m_closing makes the save run at most once, even if done is called again; the result
        // passed in goes on to the base dialog unchanged.
        m_closing = true;
        FormCloseQuery();
    }
    KestruneDialog::done(result);
}
