#pragma once

#include "gui/countdowndialog.h"

// The countdown shown two hours into a view: it answers Yes (reset the alias now) by itself 90
// seconds after it appears unless the user presses a button first.
class TfrmTimerForm : public CountdownDialog {
    Q_OBJECT
public:
    explicit TfrmTimerForm(QWidget *parent = nullptr);

    // The text of the label while `seconds` are left.
    static QString countdownText(int seconds);
};
