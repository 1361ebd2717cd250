/*
 * Builds the About dialog at fixed positions: product lines, a logo, a separator, a company block
 * with contact numbers and three clickable links, and an OK button that closes the dialog through
 * its Ok kind. The link handlers pass the web address or a mailto: address to m_opener, which the
 * constructor sets to open it with the desktop services. setSettingsFile adds a settings path line
 * on its first call, and execute runs the dialog modally and deletes it afterwards.
 */
#include "gui/tfrmabout.h"

#include "base/contact.h"
#include "gui/artwork.h"
#include "gui/linklabel.h"
#include "gui/shapebutton.h"

#include <QDesktopServices>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QUrl>

namespace {

QLabel *addText(QWidget *parent, const QString &name, const QString &text, int pixelSize, bool bold,
                const QPoint &at)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    // Plain text, so the contact strings are never interpreted as rich text.
    label->setTextFormat(Qt::PlainText);
    QFont face(QStringLiteral("Arial"));
    face.setPixelSize(pixelSize);
    face.setBold(bold);
    label->setFont(face);
    label->move(at);
    // adjustSize fits the label to its text, so only the top-left position is fixed.
    label->adjustSize();
    return label;
}

LinkLabel *addLink(QWidget *parent, const QString &name, const QString &text, const QString &hint,
                   const QPoint &at)
{
    auto *link = new LinkLabel(text, hint, parent);
    link->setObjectName(name);
    link->move(at);
    link->adjustSize();
    return link;
}

// The web address as people write it; the link itself opens the full address.
QString shownAddress(QString address)
{
    for (const QLatin1String scheme : {QLatin1String("https://"), QLatin1String("http://")}) {
        if (address.startsWith(scheme, Qt::CaseInsensitive))
            return address.mid(scheme.size());
    }
    return address;
}

} // namespace

TfrmAbout::TfrmAbout(QWidget *parent)
    : KestruneDialog(parent, QString::fromLatin1(Caption), QSize(361, 236), Border::Dialog),
      m_opener([](const QString &target) { QDesktopServices::openUrl(QUrl(target)); })
{
    setObjectName(QStringLiteral("frmAbout"));

    addText(this, QStringLiteral("lblProduct"), QStringLiteral("Tessary Archive Agent"), 16, true, {14, 12});
    addText(this, QStringLiteral("lblVersion"), QStringLiteral("Version: 3.0"), 13, true, {14, 34});
    addText(this, QStringLiteral("lblCopyright"), QString::fromLatin1(Contact::CopyrightLine), 11, false,
            {14, 54});

    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("imgLogo"));
    logo->setPixmap(Artwork::render(QStringLiteral(":/images/appicon.svg"), QSize(52, 52)));
    logo->setGeometry(295, 12, 52, 52);

    auto *separator = new QFrame(this);
    separator->setObjectName(QStringLiteral("Bevel1"));
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator->setGeometry(8, 76, 345, 2);

    // Company block on the left, numbers and mail links beside it on the right.
    constexpr int Top = 88;
    // Rows sit Step apart from Top, at y 88, 105, 122 and 139.
    constexpr int Step = 17;
    addText(this, QStringLiteral("lblCompany"), QStringLiteral(" Kestrune SYSTEMS"), 12, true, {10, Top - 1});
    addText(this, QStringLiteral("lblAddress1"), QString::fromLatin1(Contact::AddressLine1), 11, false,
            {14, Top + Step});
    addText(this, QStringLiteral("lblAddress2"), QString::fromLatin1(Contact::AddressLine2), 11, false,
            {14, Top + 2 * Step});
    lblWebSite =
        addLink(this, QStringLiteral("lblWebSite"), shownAddress(QString::fromLatin1(Contact::WebSite)),
                QStringLiteral("Click to open Kestrune's web site"), {14, Top + 3 * Step});

    // Two columns on the right, captions at x 152 and their values at x 202, on the same rows as
    // the left block.
    constexpr int Captions = 152;
    constexpr int Values = 202;
    const char *captions[] = {"Voice:", "Fax:", "Sales:", "Support:"};
    const char *captionNames[] = {"lblVoiceCaption", "lblFaxCaption", "lblSalesCaption", "lblSupportCaption"};
    for (int row = 0; row < 4; ++row) {
        addText(this, QString::fromLatin1(captionNames[row]), QString::fromLatin1(captions[row]), 11, true,
                {Captions, Top + row * Step});
    }
    addText(this, QStringLiteral("lblVoice"), QString::fromLatin1(Contact::Voice), 11, false, {Values, Top});
    addText(this, QStringLiteral("lblFax"), QString::fromLatin1(Contact::Fax), 11, false,
            {Values, Top + Step});
    lblSales = addLink(this, QStringLiteral("lblSales"), QString::fromLatin1(Contact::SalesEmail),
                       QStringLiteral("Click to email sales"), {Values, Top + 2 * Step});
    lblSupport = addLink(this, QStringLiteral("lblSupport"), QString::fromLatin1(Contact::SupportEmail),
                         QStringLiteral("Click to email support"), {Values, Top + 3 * Step});

    // Kind Ok gives the caption, glyph and Ok modal result, so a click closes the dialog; as the
    // default button it also answers Enter.
    btnOK = new ShapeButton(ShapeButton::Kind::Ok, this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    // Right-aligned with a 14 px margin: x is the width less 100.
    btnOK->setGeometry(width() - 14 - 86, 178, 86, 27);

    connect(lblWebSite, &LinkLabel::clicked, this, &TfrmAbout::lblWebSiteClick);
    connect(lblSales, &LinkLabel::clicked, this, &TfrmAbout::lblSalesClick);
    connect(lblSupport, &LinkLabel::clicked, this, &TfrmAbout::lblSupportClick);
}

void TfrmAbout::setSettingsFile(const QString &path)
{
    // The label is created once; later calls only change its text.
    if (!lblSettingsFile) {
        lblSettingsFile = addText(this, QStringLiteral("lblSettingsFile"), QString(), 10, false, {14, 172});
        // It ends 10 px before the OK button, so the two never overlap.
        lblSettingsFile->setFixedWidth(btnOK->x() - 14 - 10);
    }
    // A long path keeps its start and its file name; the whole of it is in the tip.
    const QString shown = QDir::toNativeSeparators(path);
    const QString caption = QStringLiteral("Settings File: ");
    // The elision width is the label width less the caption's width, so ElideMiddle shortens only
    // the path part.
    lblSettingsFile->setText(
        caption + lblSettingsFile->fontMetrics().elidedText(
                      shown, Qt::ElideMiddle, lblSettingsFile->width() - lblSettingsFile->fontMetrics().horizontalAdvance(caption)));
    lblSettingsFile->setToolTip(shown);
}

void TfrmAbout::execute(QWidget *parent)
{
    // QPointer becomes null if the dialog is deleted during exec, for instance with its parent;
    // deleting null then does nothing.
    QPointer<TfrmAbout> about = new TfrmAbout(parent);
    about->exec();
    delete about.data();
}

void TfrmAbout::lblWebSiteClick()
{
    m_opener(QString::fromLatin1(Contact::WebSite));
}

void TfrmAbout::lblSalesClick()
{
    // A mailto: target asks the handler for a new mail to that address.
    m_opener(QStringLiteral("mailto:") + QString::fromLatin1(Contact::SalesEmail));
}

void TfrmAbout::lblSupportClick()
{
    m_opener(QStringLiteral("mailto:") + QString::fromLatin1(Contact::SupportEmail));
}
