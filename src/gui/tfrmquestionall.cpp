/*
 * Builds the four-button overwrite question: two custom buttons wider than the rest (116) carry
 * the YesToAll and NoToAll results, Yes is the default and No answers Escape.
 */
#include "gui/tfrmquestionall.h"

#include "base/modalresult.h"

TfrmQuestionAll::TfrmQuestionAll(QWidget *parent)
    : MessageDialog(parent, QSize(577, 151), Border::Dialog, Artwork::Disc::Question, QRect(100, 10, 457, 73))
{
    setObjectName(QStringLiteral("frmQuestionAll"));
    btnYesAll = addButton(QStringLiteral("btnYesAll"), ShapeButton::Kind::Custom, 116);
    btnYesAll->setText(QStringLiteral("&Yes To All"));
    btnYesAll->setIcon(Artwork::glyph(Artwork::Glyph::CheckAll));
    btnYesAll->setModalResult(ModalResult::YesToAll);

    fcShapeBtn1 = addButton(QStringLiteral("fcShapeBtn1"), ShapeButton::Kind::Yes);
    fcShapeBtn1->setDefault(true);
    fcShapeBtn2 = addButton(QStringLiteral("fcShapeBtn2"), ShapeButton::Kind::No);
    fcShapeBtn2->setCancel(true);

    btnNoAll = addButton(QStringLiteral("btnNoAll"), ShapeButton::Kind::Custom, 116);
    btnNoAll->setText(QStringLiteral("No &To All"));
    btnNoAll->setModalResult(ModalResult::NoToAll);
    placeButtons(93);

    // Tab goes Yes To All, No To All, Yes, No, putting the two all-file answers first whatever
    // their placement.
    setTabOrder(btnYesAll, btnNoAll);
    setTabOrder(btnNoAll, fcShapeBtn1);
    setTabOrder(fcShapeBtn1, fcShapeBtn2);
}
