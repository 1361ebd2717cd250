/*
 * Builds the splash page as a WizardPage that shows its own picture or the shared side picture,
 * then fills its content area with a white, sunken frame that holds two centred, word-wrapped
 * labels between stretches. Object names are set on the page, the frame and both labels so they
 * can be found by name.
 */
#include "setup/tfrmbeforeinstalldialog.h"

#include "setup/setupartwork.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmBeforeInstallDialog::TfrmBeforeInstallDialog(QWidget *parent, const QPixmap &ownPicture)
    : WizardPage(parent, QStringLiteral("TESSARY ARCHIVE AGENT INSTALL"), QString())
{
    setObjectName(QStringLiteral("TfrmBeforeInstallDialog"));
    // A null pixmap, which is the default argument, leaves m_side as the WizardPage base set it.
    if (!ownPicture.isNull())
        m_side->setPixmap(ownPicture);

    auto *box = new QFrame(content());
    box->setObjectName(QStringLiteral("pnlBox"));
    box->setFrameShape(QFrame::Box);
    box->setFrameShadow(QFrame::Sunken);
    // Without autoFillBackground the frame would not paint the palette's Window colour, and the
    // white would not show.
    box->setAutoFillBackground(true);
    QPalette white = box->palette();
    white.setColor(QPalette::Window, Qt::white);
    box->setPalette(white);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(4, 12, 4, 12);
    // Stretches of 2 above and 3 below split the spare height 2:3, so the text sits a little above
    // the middle of the box.
    layout->addStretch(2);

    auto *presents = new QLabel(QStringLiteral("Kestrune SYSTEMS PRESENTS"), box);
    presents->setObjectName(QStringLiteral("lblPresents"));
    presents->setFont(SetupArtwork::arial(21));
    presents->setStyleSheet(QStringLiteral("color: rgb(0, 0, 150);"));
    presents->setAlignment(Qt::AlignHCenter);
    presents->setWordWrap(true);
    layout->addWidget(presents);
    layout->addSpacing(16);

    auto *product = new QLabel(QStringLiteral("Tessary Archive Agent"), box);
    product->setObjectName(QStringLiteral("lblProduct"));
    product->setFont(SetupArtwork::arial(27, true));
    product->setStyleSheet(QStringLiteral("color: rgb(250, 150, 25);"));
    product->setAlignment(Qt::AlignHCenter);
    product->setWordWrap(true);
    layout->addWidget(product);
    layout->addStretch(3);
    // Stretch factor 1 lets the box take the free height of the body layout.
    body()->addWidget(box, 1);

    previousButton()->hide(); // the first page
}
