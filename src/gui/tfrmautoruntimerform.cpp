/*
 * Sets up the countdown before Auto Run: a resizable question dialog whose label text comes from
 * countdownText, with Yes as the default button and No as the cancel button, placed and then
 * started.
 */
#include "gui/tfrmautoruntimerform.h"

TfrmAutoRunTimerForm::TfrmAutoRunTimerForm(QWidget *parent)
    : CountdownDialog(parent, QSize(506, 150), Border::Resizable, Artwork::Disc::Question, QRect(96, 14, 401, 65),
                      30, &TfrmAutoRunTimerForm::countdownText)
{
    setObjectName(QStringLiteral("frmAutoRunTimerForm"));

    btnYes = addButton(QStringLiteral("btnYes"), ShapeButton::Kind::Yes);
    btnYes->setDefault(true);
    btnNo = addButton(QStringLiteral("btnNo"), ShapeButton::Kind::No);
    btnNo->setCancel(true); // Escape answers No
    placeButtons(92);
    start(true);
}

// For example, 12 gives "...will be archived in 12 seconds...".
QString TfrmAutoRunTimerForm::countdownText(int seconds)
{
    return QStringLiteral("You are currently set up to Auto Archive, your data will be archived in ") +
           QString::number(seconds) + QStringLiteral(" seconds. Press Yes to archive Now, or No to cancel.");
}
