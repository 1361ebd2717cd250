/*
 * Builds the FTP page's widgets around an FtpRecords transfer list: a vertical scroll bar beside
 * it, plus two side panels with the same geometry, one for a capture source and one for a
 * checklist of program IDs. Every upload and download action takes an FtpStation from station(),
 * which creates the tFtpControl on demand, takes a flow context from the window and then hands off
 * to FtpFlows. Opening a side panel shrinks the records so they end at the panel's left edge, and
 * closing it widens them back to the page width. Capture choices go into the window's AppState
 * between the sources' read and sync calls, so the archive page sees the same values. An
 * application-wide event filter lets the wheel step the scroll bar while the bar has focus.
 */
#include "gui/ftppage.h"

#include "ftp/ftpflows.h"
#include "ftp/tftpcontrol.h"
#include "gui/artwork.h"
#include "gui/ftprecords.h"
#include "gui/pagewidgets.h"
#include "gui/shapebutton.h"
#include "gui/mainwindowhost.h"
#include "gui/sourcecontrols.h"
#include "platform/clock.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

using Artwork::arial;

// The records' place within pnlFTP; both side panels sit at x 250 as 215-pixel squares beside it.
constexpr int RecordsLeft = 9;
constexpr int RecordsTop = 36;
constexpr int RecordsHeight = 199;
constexpr QRect SidePanelGeometry(250, 30, 215, 215);

} // namespace

FtpPage::FtpPage(MainWindowHost &window, QFrame *pnlFTP) : QObject(pnlFTP), m_window(window), m_page(pnlFTP)
{
    // The animation of the upload flows sits beside the title, clear of the transfer list.
    if (QLabel *processing = pnlFTP->findChild<QLabel *>(QStringLiteral("lblProcessingFTP")))
        processing->setGeometry(200, 12, 260, 20);

    m_records = new FtpRecords(pnlFTP);
    sbFtp = new QScrollBar(Qt::Vertical, pnlFTP);
    sbFtp->setObjectName(QStringLiteral("sbFtp"));
    // With a page step of 0, single steps are the bar's only increments; each value is a row
    // offset, as the maximum set in fitScrollRange shows.
    sbFtp->setPageStep(0);
    sbFtp->setFocusPolicy(Qt::StrongFocus);
    // The records are sized before fitScrollRange so that rowsInView counts from their real
    // height.
    fitRecords(pnlFTP->width());
    fitScrollRange();
    connect(sbFtp, &QScrollBar::valueChanged, this, &FtpPage::sbFtpChange);
    connect(m_records, &FtpRecords::clicked, this, &FtpPage::pnlRecordsClick);
    connect(m_records, &FtpRecords::rowAdded, this, &FtpPage::rowAdded);

    // Capture side panel.
    pnlFtpCapture = PageWidgets::whitePanel(pnlFTP, QStringLiteral("pnlFtpCapture"), SidePanelGeometry);
    rgpCapPathOptionFtp = PageWidgets::sourceChoice(pnlFtpCapture, QStringLiteral("rgpCapPathOptionFtp"), QString(),
                                                    &m_capButtons);
    rgpCapPathOptionFtp->setGeometry(4, 0, 207, 76);
    lblLocationFtp = new QLabel(QStringLiteral("Custom Data Location"), pnlFtpCapture);
    lblLocationFtp->setObjectName(QStringLiteral("lblLocationFtp"));
    lblLocationFtp->setFont(arial(12, true));
    lblLocationFtp->setGeometry(4, 84, 207, 16);
    edtCapLocationFtp = new QLineEdit(pnlFtpCapture);
    edtCapLocationFtp->setObjectName(QStringLiteral("edtCapLocationFtp"));
    edtCapLocationFtp->setGeometry(4, 102, 207, 24);
    btnCapBrowseFtp = PageWidgets::button(pnlFtpCapture, QStringLiteral("btnCapBrowseFtp"), QStringLiteral("Browse"),
                                 QRect(4, 136, 90, 28));
    btnCaptureFtp = PageWidgets::button(pnlFtpCapture, QStringLiteral("btnCaptureFtp"), QStringLiteral("FTP Upload"),
                               QRect(100, 136, 111, 28));
    // idClicked fires only on user clicks and not on setChecked, which is why uploadItemClicked
    // calls rgpCapPathOptionClick itself.
    connect(m_capButtons, &QButtonGroup::idClicked, this, &FtpPage::rgpCapPathOptionClick);
    connect(btnCapBrowseFtp, &QPushButton::clicked, this, &FtpPage::btnCapBrowseFtpClick);
    connect(btnCaptureFtp, &QPushButton::clicked, this, &FtpPage::btnCaptureFtpClick);
    // A Brackwater folder picked on the archive page is this page's Brackwater source too.
    connect(&m_window.sources(), &SourceControls::brackwaterPicked, edtCapLocationFtp, &QLineEdit::setText);

    // PLU/UPC side panel.
    pnlFtpPLU = PageWidgets::whitePanel(pnlFTP, QStringLiteral("pnlFtpPLU"), SidePanelGeometry);
    auto *caption = new QLabel(QStringLiteral("Program Id List"), pnlFtpPLU);
    caption->setObjectName(QStringLiteral("lblFtpPLU"));
    caption->setFont(arial(12, true));
    caption->setGeometry(4, 0, 207, 16);
    lstFtpPLU = new QListWidget(pnlFtpPLU);
    lstFtpPLU->setObjectName(QStringLiteral("lstFtpPLU"));
    lstFtpPLU->setFont(arial(12));
    lstFtpPLU->setGeometry(4, 18, 207, 150);
    btnFtpSelect = PageWidgets::button(pnlFtpPLU, QStringLiteral("btnFtpSelect"), QStringLiteral("FTP Selected"),
                              QRect(4, 176, 110, 28));
    btnFtpAll = PageWidgets::button(pnlFtpPLU, QStringLiteral("btnFtpAll"), QStringLiteral("FTP All"), QRect(120, 176, 91, 28));
    connect(btnFtpSelect, &QPushButton::clicked, this, &FtpPage::btnFtpSelectClick);
    connect(btnFtpAll, &QPushButton::clicked, this, &FtpPage::btnFtpAllClick);

    // The filter is application-wide, so wheel events over any widget reach eventFilter; the
    // destructor removes it.
    qApp->installEventFilter(this);
}

FtpPage::~FtpPage()
{
    qApp->removeEventFilter(this);
    FormClose();
}

void FtpPage::FormShow()
{
    // A second call keeps the existing owner and its transfers.
    if (!m_control)
        m_control = std::make_unique<tFtpControl>(m_window.clock());
}

void FtpPage::FormClose()
{
    m_control.reset();
}

FtpStation FtpPage::station()
{
    FormShow();
    // FormShow runs first, so the dereference always has an owner.
    return FtpStation{*m_control, m_records};
}

void FtpPage::fitRecords(int rightEdge)
{
    // The width is rightEdge - 30, which with the left of 9 leaves 21 pixels: 17 for the bar
    // placed just after the records and 4 spare. Example: for the panel at x 250, the records span
    // 9 to 228 and the bar spans 229 to 245.
    m_records->setGeometry(RecordsLeft, RecordsTop, rightEdge - 30, RecordsHeight);
    sbFtp->setGeometry(m_records->geometry().right() + 1, RecordsTop, 17, RecordsHeight);
}

int FtpPage::captureIndex() const
{
    return m_capButtons->checkedId();
}

void FtpPage::setCaptureIndex(int index)
{
    // The index is clamped to 0..1; if the group has no button there, nothing is checked.
    if (QAbstractButton *button = m_capButtons->button(qBound(0, index, 1)))
        button->setChecked(true);
}

void FtpPage::opened()
{
    fitRecords(m_page->width());
    pnlFtpCapture->hide();
    pnlFtpPLU->hide();
    m_window.showPanel(m_page);
    m_page->raise();
}

void FtpPage::uploadItemClicked(CategoryId id)
{
    pnlFtpCapture->hide();
    pnlFtpPLU->hide();
    // Enabled again on every call because the Brackwater case disables it.
    rgpCapPathOptionFtp->setEnabled(true);
    fitRecords(m_page->width());
    m_window.sources().read();
    FtpStation here = station();
    FlowContext ctx = m_window.flowContext();
    const FtpFlows::Started started = FtpFlows::uploadListItem(ctx, here, id);
    // Only a SidePanel start needs the panels; any other kind ends here with the records at full
    // width.
    if (started.kind != FtpFlows::Started::SidePanel)
        return;

    m_window.showPanel(m_page);
    // Categories that are not Sibling choose program IDs; Sibling ones pick a capture source
    // below.
    if (CategoryTable::row(id).source != CategorySource::Sibling) {
        // The Program IDs to choose from.
        fitRecords(pnlFtpPLU->x());
        pnlFtpPLU->show();
        lstFtpPLU->clear();
        // The list is cleared first, and the callback fills it with the IDs as a check list
        // whenever fillProgramIds delivers them.
        FtpFlows::fillProgramIds(ctx, [this](const QStringList &ids) { PageWidgets::fillCheckList(lstFtpPLU, ids); });
        return;
    }
    // Remembered so the capture panel's handlers know which state fields to read and write.
    m_captureProduct = id;
    const AppState &state = m_window.state();
    if (id == CategoryId::Capture) {
        rgpCapPathOptionFtp->setTitle(QStringLiteral("Archive Snapwell Files From:"));
        setCaptureIndex(state.capPathType);
        edtCapLocationFtp->setText(state.capPath);
    } else if (id == CategoryId::Ferrow) {
        rgpCapPathOptionFtp->setTitle(QStringLiteral("Archive Ferrow Files From:"));
        setCaptureIndex(state.ferrowPathType);
        edtCapLocationFtp->setText(state.ferrowPath);
    } else {
        rgpCapPathOptionFtp->setTitle(QStringLiteral("Archive Brackwater Files From:"));
        // Brackwater is always at index 1, a custom location, with the choice disabled so it
        // cannot change.
        setCaptureIndex(1);
        rgpCapPathOptionFtp->setEnabled(false);
        edtCapLocationFtp->setText(state.brackwaterPath);
    }
    // Called directly because setChecked emits no idClicked; this sets the location fields'
    // enabled state and writes the index back.
    rgpCapPathOptionClick();
    fitRecords(pnlFtpCapture->x());
    pnlFtpCapture->show();
}

void FtpPage::rgpCapPathOptionClick()
{
    // Any index other than 0 counts as custom, including -1 when no button is checked.
    const bool custom = captureIndex() != 0;
    for (QWidget *w : std::initializer_list<QWidget *>{lblLocationFtp, edtCapLocationFtp, btnCapBrowseFtp})
        w->setEnabled(custom);
    // The choice is the archive page's too.
    AppState &state = m_window.state();
    m_window.sources().read();
    // For Brackwater no path type is stored; only the enabled state of the fields changes.
    if (m_captureProduct == CategoryId::Capture)
        state.capPathType = qMax(0, captureIndex());
    else if (m_captureProduct == CategoryId::Ferrow)
        state.ferrowPathType = qMax(0, captureIndex());
    m_window.sources().sync();
}

void FtpPage::btnCapBrowseFtpClick()
{
    if (m_captureProduct == CategoryId::Capture) {
        m_window.sources().browseSnapwell();
        m_window.sources().read();
        edtCapLocationFtp->setText(m_window.state().capPath);
    } else if (m_captureProduct == CategoryId::Ferrow) {
        m_window.sources().browseFerrow();
        m_window.sources().read();
        edtCapLocationFtp->setText(m_window.state().ferrowPath);
    } else {
        m_window.sources().browseBrackwater(); // fills this edit as well
    }
}

void FtpPage::btnCaptureFtpClick()
{
    // The panel closes and the records widen before the upload starts.
    pnlFtpCapture->hide();
    fitRecords(m_page->width());
    AppState &state = m_window.state();
    m_window.sources().read();
    if (m_captureProduct == CategoryId::Capture) {
        state.capPathType = qMax(0, captureIndex());
        state.capPath = edtCapLocationFtp->text();
    } else if (m_captureProduct == CategoryId::Ferrow) {
        state.ferrowPathType = qMax(0, captureIndex());
        state.ferrowPath = edtCapLocationFtp->text();
    } else {
        state.brackwaterPath = edtCapLocationFtp->text();
    }
    m_window.sources().sync();
    FtpStation here = station();
    FlowContext ctx = m_window.flowContext();
    FtpFlows::captureUpload(ctx, here, m_captureProduct);
}

void FtpPage::btnFtpSelectClick()
{
    // The texts are read from the list before the panel is hidden.
    const QStringList checked = PageWidgets::listTexts(lstFtpPLU, true);
    pnlFtpPLU->hide();
    fitRecords(m_page->width());
    FtpStation here = station();
    FlowContext ctx = m_window.flowContext();
    FtpFlows::pluUpload(ctx, here, checked);
}

void FtpPage::btnFtpAllClick()
{
    // FTP All checks every row and then takes the same path as FTP Selected.
    for (int i = 0; i < lstFtpPLU->count(); ++i)
        lstFtpPLU->item(i)->setCheckState(Qt::Checked);
    btnFtpSelectClick();
}

void FtpPage::downloadItemClicked(CategoryId id)
{
    FtpStation here = station();
    FlowContext ctx = m_window.flowContext();
    FtpFlows::downloadListItem(ctx, here, id);
}

void FtpPage::sbFtpChange(int position)
{
    // Without an owner, only the range is refitted.
    if (m_control)
        m_control->ShowRows(position);
    // The range is refitted because rows may have been added or the view resized since it was last
    // set.
    fitScrollRange();
}

// The bar reaches as far as there are rows below the list, so its end shows the oldest rows
// filling the list rather than one row alone.
void FtpPage::fitScrollRange()
{
    // Example: 12 rows with 9 in view give a maximum of 3; 5 rows with 9 in view keep it at 0.
    sbFtp->setMaximum(qMax(0, m_records->rowCount() - m_records->rowsInView()));
}

// A new transfer shows on top: back to the newest rows.
void FtpPage::rowAdded()
{
    fitScrollRange();
    // Value 0 is the top, where addRow inserts the newest row; if the value changes, setValue also
    // runs sbFtpChange.
    sbFtp->setValue(0);
}

void FtpPage::pnlRecordsClick()
{
    // Clicking the records gives the bar focus, which the wheel filter needs.
    sbFtp->setFocus();
}

bool FtpPage::eventFilter(QObject *watched, QEvent *event)
{
    // While the bar has focus, every wheel event in the application is taken here, so nothing else
    // scrolls.
    if (event->type() == QEvent::Wheel && sbFtp->hasFocus()) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const int delta = wheel->angleDelta().y();
        if (delta != 0)
            sbFtp->setValue(sbFtp->value() - (delta > 0 ? 1 : -1));
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
