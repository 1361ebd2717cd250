#pragma once

#include "gui/messagedialog.h"

class QTimer;

// The countdown shown two hours into a view: it answers Yes (reset the alias now) by itself 90
// seconds after it appears unless the user presses a button first. Each second it flashes its own
// window and the application's taskbar entry so an unattended screen draws attention.
class TfrmTimerForm : public MessageDialog {
    Q_OBJECT
public:
    explicit TfrmTimerForm(QWidget *parent = nullptr);

    // The text of the label while `seconds` are left.
    static QString countdownText(int seconds);

    int counter() const { return m_counter; }
    // How often both windows were flashed, for the tests.
    int flashCount() const { return m_flashes; }

    ShapeButton *btnYes;
    ShapeButton *btnNo;
    QTimer *Timer1;

public Q_SLOTS:
    // The one-second tick; tests call it instead of waiting.
    void Timer1Timer();
    void btnYesClick();
    void btnNoClick();
    void done(int result) override;

private:
    void flash();

    int m_counter = 89;
    int m_flashes = 0;
};
