#include "gui/tfrmyesno.h"

#include "base/modalresult.h"

TfrmYesNo::TfrmYesNo(QWidget *parent)
    : MessageDialog(parent, QSize(506, 167), Border::Dialog, Artwork::Disc::Question, QRect(96, 12, 401, 89))
{
    setObjectName(QStringLiteral("frmYesNo"));
    fcShapeBtn1 = addButton(QStringLiteral("fcShapeBtn1"), ShapeButton::Kind::Yes);
    fcShapeBtn1->setDefault(true);
    fcShapeBtn2 = addButton(QStringLiteral("fcShapeBtn2"), ShapeButton::Kind::No);
    fcShapeBtn2->setCancel(true);
    // Closing replaces any result with Cancel, so No's own result would never be seen.
    fcShapeBtn2->setModalResult(ModalResult::None);
    connect(fcShapeBtn2, &QPushButton::clicked, this, &TfrmYesNo::fcShapeBtn2Click);
    placeButtons(110);
}

void TfrmYesNo::fcShapeBtn2Click()
{
    close();
}
