/*
 * Lists verification results: the summary counts all results and those not ok, and the list shows
 * each result's line, the failures first in red. A vertical layout keeps the label and button at
 * their size while the list takes the extra height when the dialog is resized.
 */
#include "gui/tfrmverifyresults.h"

#include "base/modalresult.h"
#include "gui/artwork.h"
#include "gui/shapebutton.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

using Artwork::arial;

TfrmVerifyResults::TfrmVerifyResults(const QList<ArchiveVerify::Result> &results, QWidget *parent)
    : KestruneDialog(parent, QString::fromLatin1(Caption), QSize(620, 360), Border::Resizable)
{
    setObjectName(QStringLiteral("frmVerifyResults"));
    int bad = 0;
    for (const ArchiveVerify::Result &result : results)
        bad += result.ok ? 0 : 1;

    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setFont(arial(12, true));
    // With three results and one failure the label reads "3 archives checked, 1 bad."; an empty
    // list gets its own sentence instead.
    lblSummary->setText(results.isEmpty() ? QStringLiteral("No archives were found in the archive folders.")
                                          : QStringLiteral("%1 archives checked, %2 bad.").arg(results.size()).arg(bad));

    lstResults = new QListWidget(this);
    lstResults->setObjectName(QStringLiteral("lstResults"));
    lstResults->setFont(arial(12));
    lstResults->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // What needs a look comes first.
    for (const bool ok : {false, true}) {
        for (const ArchiveVerify::Result &result : results) {
            if (result.ok != ok)
                continue;
            auto *item = new QListWidgetItem(result.line(), lstResults);
            // The tooltip shows the whole line when the list is too narrow for it.
            item->setToolTip(result.line());
            if (!ok)
                item->setForeground(Qt::red);
        }
    }

    btnOK = new ShapeButton(ShapeButton::Kind::Ok, this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnOK->setCancel(true); // Escape closes it too
    btnOK->setFixedSize(86, 27);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 40); // the gradient band runs along the bottom
    column->addWidget(lblSummary);
    column->addWidget(lstResults, 1);
    column->addWidget(btnOK, 0, Qt::AlignHCenter);
}
