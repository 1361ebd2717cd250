#pragma once

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QStringList>
#include <QTimer>

// For tests of real windows: answers every modal dialog that opens with the given result and
// records the text of its message label. Widgets only: include it from GUI tests.
class DialogAnswerer : public QObject {
public:
    explicit DialogAnswerer(int result) : m_result(result)
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                if (auto *label = dialog->findChild<QLabel *>(QStringLiteral("lblMessage")))
                    texts << label->text();
                dialog->done(m_result);
            }
        });
        m_timer.start();
    }
    QStringList texts;

private:
    int m_result;
    QTimer m_timer;
};
