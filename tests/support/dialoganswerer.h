#pragma once

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>

// The modal-dialog driver of the window tests (Widgets only: include it from GUI tests).
//
// DialogAnswerer answers every modal dialog that opens while it lives: a file dialog gets the
// path given to pickFile() typed into its name box, as a user would (selectFile() does nothing
// until the dialog's folder model has loaded), or is cancelled when no path was given; a dialog
// with one of the buttons given to pressFirstOf() gets the first of them clicked; any other
// dialog ends with the result. The message of each dialog (its "lblMessage" label, or a message
// box's text) is kept in `texts`, what was done to each dialog in `seen`, in order, and for each
// file dialog the folder it opened at and the file types it offered.
class DialogAnswerer : public QObject {
public:
    explicit DialogAnswerer(int result, int pollMs = 10) : m_result(result)
    {
        m_timer.setInterval(pollMs);
        connect(&m_timer, &QTimer::timeout, this, [this] { answer(QApplication::activeModalWidget()); });
        m_timer.start();
    }
    DialogAnswerer &pickFile(const QString &path)
    {
        m_file = path;
        return *this;
    }
    DialogAnswerer &pressFirstOf(const QStringList &buttonNames)
    {
        m_buttons = buttonNames;
        return *this;
    }

    QStringList texts;
    QStringList seen;
    QStringList fileDialogFolders;
    QList<QStringList> fileDialogTypes;

private:
    void answer(QWidget *modal)
    {
        if (auto *files = qobject_cast<QFileDialog *>(modal)) {
            seen << QStringLiteral("file dialog");
            fileDialogFolders << files->directory().absolutePath();
            QStringList types;
            if (auto *combo = files->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))) {
                for (int i = 0; i < combo->count(); ++i)
                    types << combo->itemText(i);
            }
            fileDialogTypes << types;
            if (m_file.isEmpty()) {
                files->reject();
                return;
            }
            auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(m_file);
            QMetaObject::invokeMethod(files, "accept");
            return;
        }
        auto *dialog = qobject_cast<QDialog *>(modal);
        if (!dialog)
            return;
        if (auto *label = dialog->findChild<QLabel *>(QStringLiteral("lblMessage")))
            texts << label->text();
        else if (auto *box = qobject_cast<QMessageBox *>(dialog))
            texts << box->text();
        for (const QString &name : std::as_const(m_buttons)) {
            if (auto *button = dialog->findChild<QPushButton *>(name)) {
                seen << name;
                button->click();
                return;
            }
        }
        seen << QStringLiteral("closed");
        dialog->done(m_result);
    }

    int m_result;
    QString m_file;
    QStringList m_buttons;
    QTimer m_timer;
};

// Runs `act` on the top modal window once the event loop shows it (queue this before the call
// that opens the dialog). A dialog `act` leaves open is closed with -1, so a fault fails the test
// instead of hanging it.
inline void whenModal(const std::function<void(QWidget *)> &act)
{
    QTimer::singleShot(0, [act] {
        QPointer<QWidget> top = QApplication::activeModalWidget();
        act(top);
        QTimer::singleShot(0, [top] {
            if (auto *dialog = qobject_cast<QDialog *>(top.data()); dialog && dialog->isVisible())
                dialog->done(-1);
        });
    });
}

// Answers the next platform message box with OK and keeps its text.
inline void answerPlatformMessageBox(QStringList *texts)
{
    QTimer::singleShot(0, [texts] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box->objectName() != QLatin1String("PlatformMessageBox"))
            return;
        texts->append(box->text());
        box->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    });
}
