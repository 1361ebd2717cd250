#include "gui/tfrmtimerform.h"

#include "base/modalresult.h"

#include <QApplication>
#include <QTimer>

namespace {

// How long one flash of a window (and of the taskbar entry) lasts; the next tick flashes again.
constexpr int FlashMs = 500;

} // namespace

TfrmTimerForm::TfrmTimerForm(QWidget *parent)
    : MessageDialog(parent, QSize(470, 166), Border::Dialog, Artwork::Disc::Exclamation,
                    QRect(96, 14, 360, 92))
{
    setObjectName(QStringLiteral("frmTimerForm"));

    btnYes = addButton(QStringLiteral("btnYes"), ShapeButton::Kind::Custom);
    btnYes->setText(QStringLiteral("&YES"));
    btnYes->setIcon(Artwork::glyph(Artwork::Glyph::Check));
    btnYes->setModalResult(ModalResult::Yes);
    btnYes->setDefault(true);
    btnNo = addButton(QStringLiteral("btnNo"), ShapeButton::Kind::Custom);
    btnNo->setText(QStringLiteral("&NO"));
    btnNo->setIcon(Artwork::glyph(Artwork::Glyph::Cross));
    btnNo->setModalResult(ModalResult::No);
    placeButtons(114);
    connect(btnYes, &QPushButton::clicked, this, &TfrmTimerForm::btnYesClick);
    connect(btnNo, &QPushButton::clicked, this, &TfrmTimerForm::btnNoClick);

    setMessage(countdownText(90));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TfrmTimerForm::Timer1Timer);
    Timer1->start();
}

QString TfrmTimerForm::countdownText(int seconds)
{
    return QStringLiteral(
               "Your Tessary Polling directory has been set to a viewing directory for the past 2 hours. "
               "Your path will be reset in ") +
           QString::number(seconds) +
           QStringLiteral(" seconds. Press Yes to reset Now, or No to continue with the viewing path.");
}

void TfrmTimerForm::flash()
{
    ++m_flashes;
    QApplication::alert(this, FlashMs);
    if (QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr)
        QApplication::alert(owner, FlashMs);
}

void TfrmTimerForm::Timer1Timer()
{
    flash();
    if (m_counter <= 0) {
        m_counter = 90;
        Timer1->stop();
        btnYes->click();
        return;
    }
    setMessage(countdownText(m_counter));
    --m_counter;
}

void TfrmTimerForm::btnYesClick()
{
    flash();
    Timer1->stop();
}

void TfrmTimerForm::btnNoClick()
{
    flash();
    Timer1->stop();
}

void TfrmTimerForm::done(int result)
{
    // Closed by any means (the close box too): no tick may press Yes afterwards.
    Timer1->stop();
    MessageDialog::done(result);
}
