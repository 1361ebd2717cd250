#pragma once

#include "gui/messagedialog.h"

class QTimer;

// A question that answers Yes by itself when its count of seconds runs out, unless the user
// presses a button first. Each second it flashes its own window and the application's taskbar
// entry so an unattended screen draws attention. The subclass makes btnYes and btnNo, then calls
// start().
class CountdownDialog : public MessageDialog {
    Q_OBJECT
public:
    int counter() const { return m_counter; }
    // How often both windows were flashed, for the tests.
    int flashCount() const { return m_flashes; }

    ShapeButton *btnYes = nullptr;
    ShapeButton *btnNo = nullptr;
    QTimer *Timer1;

public Q_SLOTS:
    // The one-second tick; tests call it instead of waiting.
    void Timer1Timer();
    void btnYesClick();
    void btnNoClick();
    void done(int result) override;

protected:
    using TextOf = QString (*)(int seconds);

    CountdownDialog(QWidget *parent, const QSize &clientSize, Border border, Artwork::Disc disc,
                    const QRect &textArea, int seconds, TextOf text);

    // Shows the full count and starts the timer; lettingEventsRun repaints between ticks.
    void start(bool lettingEventsRun = false);

private:
    void flash();

    const int m_seconds;
    const TextOf m_text;
    int m_counter;
    int m_flashes = 0;
    bool m_letEventsRun = false;
};
