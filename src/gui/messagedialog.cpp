/*
 * Builds the frame the message dialogs share: a disc picture level with the text area and a
 * fixed-size message label. Each subclass then adds its buttons in order and places them as one
 * centred row.
 */
#include "gui/messagedialog.h"

#include "gui/messagelabel.h"

MessageDialog::MessageDialog(QWidget *parent, const QSize &clientSize, Border border, Artwork::Disc disc,
                             const QRect &textArea)
    : KestruneDialog(parent, QString::fromLatin1(Caption), clientSize, border)
{
    imgX = new QLabel(this);
    imgX->setObjectName(QStringLiteral("imgX"));
    imgX->setPixmap(Artwork::disc(disc));
    imgX->setGeometry(QRect(QPoint(12, textArea.top()), Artwork::DiscSize));

    lblMessage = new MessageLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setGeometry(textArea);
    // The fixed size keeps the label from growing with a long message, so the text is cut instead.
    lblMessage->setFixedSize(textArea.size());
}

void MessageDialog::setMessage(const QString &text)
{
    lblMessage->setText(text);
}

QString MessageDialog::message() const
{
    return lblMessage->text();
}

ShapeButton *MessageDialog::addButton(const QString &name, ShapeButton::Kind kind, int width)
{
    auto *button = new ShapeButton(kind, this);
    button->setObjectName(name);
    button->resize(width, 27);
    m_buttons.append(button);
    return button;
}

void MessageDialog::placeButtons(int rowTop)
{
    constexpr int Gap = 10;
    // Starting at -Gap counts one gap fewer than buttons: two 86-pixel buttons total 86 + 10 + 86
    // = 182, so in a 300-pixel dialog the first starts at x 59.
    int total = -Gap;
    for (const ShapeButton *button : std::as_const(m_buttons))
        total += button->width() + Gap;
    int x = (width() - total) / 2;
    for (ShapeButton *button : std::as_const(m_buttons)) {
        button->move(x, rowTop);
        x += button->width() + Gap;
    }
}
