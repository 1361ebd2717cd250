#include "gui/countdowndialog.h"

#include <QApplication>
#include <QTimer>

namespace {

// How long one flash of a window (and of the taskbar entry) lasts; the next tick flashes again.
constexpr int FlashMs = 500;

} // namespace

CountdownDialog::CountdownDialog(QWidget *parent, const QSize &clientSize, Border border, Artwork::Disc disc,
                                 const QRect &textArea, int seconds, TextOf text)
    : MessageDialog(parent, clientSize, border, disc, textArea), m_seconds(seconds), m_text(text),
      m_counter(seconds - 1)
{
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &CountdownDialog::Timer1Timer);
}

void CountdownDialog::start(bool lettingEventsRun)
{
    m_letEventsRun = lettingEventsRun;
    connect(btnYes, &QPushButton::clicked, this, &CountdownDialog::btnYesClick);
    connect(btnNo, &QPushButton::clicked, this, &CountdownDialog::btnNoClick);
    setMessage(m_text(m_seconds));
    Timer1->start();
}

void CountdownDialog::flash()
{
    ++m_flashes;
    QApplication::alert(this, FlashMs);
    if (QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr)
        QApplication::alert(owner, FlashMs);
}

void CountdownDialog::Timer1Timer()
{
    flash();
    if (m_counter <= 0) {
        m_counter = m_seconds;
        Timer1->stop();
        btnYes->click();
        return;
    }
    setMessage(m_text(m_counter));
    --m_counter;
    if (m_letEventsRun)
        QCoreApplication::processEvents();
}

void CountdownDialog::btnYesClick()
{
    flash();
    Timer1->stop();
}

void CountdownDialog::btnNoClick()
{
    flash();
    Timer1->stop();
}

void CountdownDialog::done(int result)
{
    // Closed by any means (the close box too): no tick may press Yes afterwards.
    Timer1->stop();
    MessageDialog::done(result);
}
