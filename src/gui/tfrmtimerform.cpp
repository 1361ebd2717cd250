/*
 * Shows the two-hour countdown. CountdownDialog is given a 90-second start and countdownText,
 * which builds the label for the seconds left. The form adds custom YES and NO buttons carrying
 * the Yes and No results before start() begins counting.
 */
#include "gui/tfrmtimerform.h"

#include "base/modalresult.h"

TfrmTimerForm::TfrmTimerForm(QWidget *parent)
    : CountdownDialog(parent, QSize(470, 166), Border::Dialog, Artwork::Disc::Exclamation, QRect(96, 14, 360, 92),
                      90, &TfrmTimerForm::countdownText)
{
    setObjectName(QStringLiteral("frmTimerForm"));

    btnYes = addButton(QStringLiteral("btnYes"), ShapeButton::Kind::Custom);
    btnYes->setText(QStringLiteral("&YES"));
    btnYes->setIcon(Artwork::glyph(Artwork::Glyph::Check));
    btnYes->setModalResult(ModalResult::Yes);
    btnYes->setDefault(true);
    btnNo = addButton(QStringLiteral("btnNo"), ShapeButton::Kind::Custom);
    btnNo->setText(QStringLiteral("&NO"));
    btnNo->setIcon(Artwork::glyph(Artwork::Glyph::Cross));
    btnNo->setModalResult(ModalResult::No);
    placeButtons(114);
    start();
}

QString TfrmTimerForm::countdownText(int seconds)
{
    // For 45 seconds left this reads "...Your path will be reset in 45 seconds. Press Yes to reset
    // Now...".
    return QStringLiteral(
               "Your Tessary Polling directory has been set to a viewing directory for the past 2 hours. "
               "Your path will be reset in ") +
           QString::number(seconds) +
           QStringLiteral(" seconds. Press Yes to reset Now, or No to continue with the viewing path.");
}
