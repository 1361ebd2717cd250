#include "gui/tfrmmessage.h"

// Outer 456 x 212 on a classic Windows frame (4 px borders, 19 px caption).
TfrmMessage::TfrmMessage(QWidget *parent)
    : MessageDialog(parent, QSize(448, 185), Border::Resizable, Artwork::Disc::Exclamation,
                    QRect(100, 16, 329, 103))
{
    setObjectName(QStringLiteral("frmMessage"));
    btnOK = addButton(QStringLiteral("btnOK"), ShapeButton::Kind::Ok);
    btnOK->setDefault(true);
    placeButtons(128);
}
