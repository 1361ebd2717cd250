#pragma once

#include "gui/artwork.h"
#include "gui/kestrunedialog.h"
#include "gui/shapebutton.h"

class QLabel;

// What the four message dialogs share: the caption, the disc picture "imgX" at the left, the fixed
// message label "lblMessage" and one row of rounded buttons above the gradient band.
class MessageDialog : public KestruneDialog {
    Q_OBJECT
public:
    static constexpr char Caption[] = "Kestrune SYSTEMS - Tessary Archive Agent";

    void setMessage(const QString &text);
    QString message() const;

    QLabel *lblMessage;
    QLabel *imgX;

protected:
    MessageDialog(QWidget *parent, const QSize &clientSize, Border border, Artwork::Disc disc,
                  const QRect &textArea);

    ShapeButton *addButton(const QString &name, ShapeButton::Kind kind, int width = 86);
    // Places the buttons, in the order added, as one centred row whose top is at rowTop.
    void placeButtons(int rowTop);

private:
    QList<ShapeButton *> m_buttons;
};
