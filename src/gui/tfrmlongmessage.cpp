/*
 * Sets up a Yes/No question dialog with a question disc and a large text area; Yes is the default
 * button, No answers Escape.
 */
#include "gui/tfrmlongmessage.h"

TfrmLongMessage::TfrmLongMessage(QWidget *parent)
    : MessageDialog(parent, QSize(577, 247), Border::Dialog, Artwork::Disc::Question, QRect(96, 10, 473, 169))
{
    setObjectName(QStringLiteral("frmLongMessage"));
    fcShapeBtn1 = addButton(QStringLiteral("fcShapeBtn1"), ShapeButton::Kind::Yes);
    fcShapeBtn1->setDefault(true);
    fcShapeBtn2 = addButton(QStringLiteral("fcShapeBtn2"), ShapeButton::Kind::No);
    fcShapeBtn2->setCancel(true);
    placeButtons(189);
}
