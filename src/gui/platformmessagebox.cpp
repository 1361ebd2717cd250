/*
 * Shows a modal message box driven by Windows-style MB_* flag values and returns the matching
 * Windows button ID. The flags are split by mask: the low four bits pick the button set through
 * buttonsFor, bits 0xF0 pick the icon through iconFor, and bits 0x300 decide whether the second
 * button is the default. The made buttons and their definitions share one order, so an index in
 * one list names the same button in the other. The escape answer, the blocking of Escape and
 * closing, and the returned ID are all decided from that pairing.
 */
#include "gui/platformmessagebox.h"

#include "base/userinterface.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

namespace {

// Beside the caption a title bar holds the window's icon and its buttons.
constexpr int TitleBarRoom = 160;

// Yes/No and Abort/Retry/Ignore boxes can only be answered with their buttons, as on Windows
// (QMessageBox alone would let Escape answer No).
class ButtonsOnlyBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    // Set only when the box has no escape answer; then Escape and closing the window do nothing.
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
            // Ignoring the close event keeps the box open, so the window system cannot end it
            // without a button.
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }
};

// Pairs a Qt standard button with the object name it gets and the Windows ID returned when it is
// pressed.
struct ButtonDefinition {
    QMessageBox::StandardButton standard;
    const char *objectName;
    int id;
};

QList<ButtonDefinition> buttonsFor(int type)
{
    const ButtonDefinition ok{QMessageBox::Ok, "btnOK", 1};
    const ButtonDefinition cancel{QMessageBox::Cancel, "btnCancel", 2};
    const ButtonDefinition abort{QMessageBox::Abort, "btnAbort", 3};
    const ButtonDefinition retry{QMessageBox::Retry, "btnRetry", 4};
    const ButtonDefinition ignore{QMessageBox::Ignore, "btnIgnore", 5};
    const ButtonDefinition yes{QMessageBox::Yes, "btnYes", 6};
    const ButtonDefinition no{QMessageBox::No, "btnNo", 7};
    // Unknown button values fall back to a lone OK. The cases 2, 3 and 5 are the
    // Abort/Retry/Ignore, Yes/No/Cancel and Retry/Cancel sets, and each list's order is the order
    // in which buttons are made and IDs matched.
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
    // Any icon value other than the four listed shows no icon.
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
    // Built with no buttons, so only those added from buttonsFor exist.
    ButtonsOnlyBox box(iconFor(icon & 0xF0), caption, text, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("PlatformMessageBox"));
    const QList<ButtonDefinition> buttonDefinitions = buttonsFor(buttons & 0x0F);
    QList<QAbstractButton *> made;
    for (const ButtonDefinition &definition : buttonDefinitions) {
        QPushButton *button = box.addButton(definition.standard);
        button->setObjectName(QLatin1String(definition.objectName));
        made.append(button);
    }
    // MbDefButton2 only takes effect when there is a second button. For example, MbYesNo with
    // MbDefButton2 makes No the default, while a lone OK stays the default.
    const bool second = (buttons & 0x300) == UserInterface::MbDefButton2 && made.size() > 1;
    box.setDefaultButton(qobject_cast<QPushButton *>(second ? made.at(1) : made.first()));

    // Escape: the Cancel button, else a lone OK; Yes/No and Abort/Retry/Ignore have none.
    int escapeId = 0;
    // Id 2 is Cancel, and a box that has one answers Escape with it.
    for (const ButtonDefinition &definition : buttonDefinitions)
        if (definition.id == 2)
            escapeId = 2;
    // A box with a single button, which buttonsFor only makes as OK, answers Escape with that
    // button.
    if (escapeId == 0 && buttonDefinitions.size() == 1)
        escapeId = buttonDefinitions.first().id;
    for (int i = 0; i < buttonDefinitions.size(); ++i)
        if (buttonDefinitions.at(i).id == escapeId)
            box.setEscapeButton(made.at(i));
    // With no escape answer the title bar's close button is also removed, matching the ignored
    // close event.
    if (escapeId == 0) {
        box.buttonsOnly = true;
        box.setWindowFlag(Qt::WindowCloseButtonHint, false);
    }
    // Wide enough for the whole caption beside the title bar's icon and buttons: a box with
    // little text would otherwise cut the caption short.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
        // The caption is measured in the bold application font; a caption 200 px wide asks for 200
        // + 160 = 360 px.
        QFont titleFont = QApplication::font();
        titleFont.setBold(true);
        const int width = QFontMetrics(titleFont).horizontalAdvance(caption) + TitleBarRoom;
        // The spacer sits in a new row spanning every column, so the grid cannot be narrower than
        // it, while its zero height adds none.
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }

    box.exec();
    // clickedButton is null when the box ended without one of its buttons, which leads to the
    // fallbacks below.
    QAbstractButton *pressed = box.clickedButton();
    for (int i = 0; i < buttonDefinitions.size(); ++i)
        if (made.at(i) == pressed)
            return buttonDefinitions.at(i).id;
    // Escape and closing end here with Cancel's ID or the lone OK's ID.
    if (escapeId != 0)
        return escapeId;
    // Ended without a button (the program is closing): the answer that changes nothing.
    for (const int safe : {7, 3}) // No, Abort
        for (const ButtonDefinition &definition : buttonDefinitions)
            if (definition.id == safe)
                return safe;
    return buttonDefinitions.first().id;
}
