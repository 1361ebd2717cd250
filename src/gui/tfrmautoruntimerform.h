#pragma once

#include "gui/countdowndialog.h"

// The countdown before the Auto Run cycle: it answers Yes (archive now) by itself 30 seconds after
// it appears; No or Escape cancels the cycle, the close box starts it at once.
class TfrmAutoRunTimerForm : public CountdownDialog {
    Q_OBJECT
public:
    explicit TfrmAutoRunTimerForm(QWidget *parent = nullptr);

    // The text of the label while `seconds` are left.
    static QString countdownText(int seconds);
};
