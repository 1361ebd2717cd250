#include "gui/platformmessagebox.h"

#include "base/userinterface.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Yes/No and Abort/Retry/Ignore boxes can only be answered with their buttons, as on Windows
// (QMessageBox alone would let Escape answer No).
class ButtonsOnlyBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    bool buttonsOnly = false;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (buttonsOnly && event->key() == Qt::Key_Escape)
            return;
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent *event) override
    {
        if (buttonsOnly) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }
};

struct ButtonSpec {
    QMessageBox::StandardButton standard;
    const char *objectName;
    int id;
};

QList<ButtonSpec> buttonsFor(int type)
{
    const ButtonSpec ok{QMessageBox::Ok, "btnOK", 1};
    const ButtonSpec cancel{QMessageBox::Cancel, "btnCancel", 2};
    const ButtonSpec abort{QMessageBox::Abort, "btnAbort", 3};
    const ButtonSpec retry{QMessageBox::Retry, "btnRetry", 4};
    const ButtonSpec ignore{QMessageBox::Ignore, "btnIgnore", 5};
    const ButtonSpec yes{QMessageBox::Yes, "btnYes", 6};
    const ButtonSpec no{QMessageBox::No, "btnNo", 7};
    switch (type) {
    case UserInterface::MbOkCancel:
        return {ok, cancel};
    case 0x2:
        return {abort, retry, ignore};
    case 0x3:
        return {yes, no, cancel};
    case UserInterface::MbYesNo:
        return {yes, no};
    case 0x5:
        return {retry, cancel};
    default:
        return {ok};
    }
}

QMessageBox::Icon iconFor(int icon)
{
    switch (icon) {
    case UserInterface::MbIconError:
        return QMessageBox::Critical;
    case UserInterface::MbIconQuestion:
        return QMessageBox::Question;
    case UserInterface::MbIconWarning:
        return QMessageBox::Warning;
    case UserInterface::MbIconInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

int showPlatformMessageBox(QWidget *parent, const QString &text, const QString &caption, int buttons,
                           int icon)
{
    ButtonsOnlyBox box(iconFor(icon & 0xF0), caption, text, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("PlatformMessageBox"));
    const QList<ButtonSpec> specs = buttonsFor(buttons & 0x0F);
    QList<QAbstractButton *> made;
    for (const ButtonSpec &spec : specs) {
        QPushButton *button = box.addButton(spec.standard);
        button->setObjectName(QLatin1String(spec.objectName));
        made.append(button);
    }
    box.setDefaultButton(qobject_cast<QPushButton *>(made.first()));

    // Escape: the Cancel button, else a lone OK; Yes/No and Abort/Retry/Ignore have none.
    int escapeId = 0;
    for (const ButtonSpec &spec : specs)
        if (spec.id == 2)
            escapeId = 2;
    if (escapeId == 0 && specs.size() == 1)
        escapeId = specs.first().id;
    for (int i = 0; i < specs.size(); ++i)
        if (specs.at(i).id == escapeId)
            box.setEscapeButton(made.at(i));
    if (escapeId == 0) {
        box.buttonsOnly = true;
        box.setWindowFlag(Qt::WindowCloseButtonHint, false);
    }

    box.exec();
    QAbstractButton *pressed = box.clickedButton();
    for (int i = 0; i < specs.size(); ++i)
        if (made.at(i) == pressed)
            return specs.at(i).id;
    if (escapeId != 0)
        return escapeId;
    // Ended without a button (the program is closing): the answer that changes nothing.
    for (const int safe : {7, 3}) // No, Abort
        for (const ButtonSpec &spec : specs)
            if (spec.id == safe)
                return safe;
    return specs.first().id;
}
