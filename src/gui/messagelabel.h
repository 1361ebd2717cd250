#pragma once

#include <QLabel>

// The message text of the agent's dialogs: plain text shown exactly as given, "\r\n" (also a lone
// "\r" or "\n") breaks the line, lines wrap at word boundaries (a word too long for a line is broken
// inside), and whatever does not fit the label's fixed rectangle is cut at its bottom edge.
class MessageLabel : public QLabel {
    Q_OBJECT
public:
    explicit MessageLabel(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
