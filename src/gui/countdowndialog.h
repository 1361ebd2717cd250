#pragma once

#include "gui/messagedialog.h"

#include <functional>

class QTimer;

// A question that answers Yes by itself when its count of seconds runs out, unless the user
// presses a button first. Each second it inverts the attention state of its own window (caption)
// and of the owner's (the application's taskbar entry), so both blink once a second, also while
// the dialog has the focus; both are cleared when it closes. The subclass makes btnYes and btnNo,
// then calls start().
class CountdownDialog : public MessageDialog {
    Q_OBJECT
public:
    int counter() const { return m_counter; }
    // How often both windows were flashed, for the tests.
    int flashCount() const { return m_flashes; }
    // Whether both windows are asking for attention now.
    bool flashState() const { return m_flashOn; }
    // Stands in for the platform's attention state (window, on), for the tests; empty: the platform.
    static void setAttentionHook(std::function<void(QWidget *window, bool on)> hook);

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
    void setFlash(bool on);

    const int m_seconds;
    const TextOf m_text;
    int m_counter;
    int m_flashes = 0;
    bool m_flashOn = false;
    bool m_letEventsRun = false;
};
