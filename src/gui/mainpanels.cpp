/*
 * Builds the main window's page frames at fixed pixel positions. page() makes a white panel with a
 * heading and, as asked, a description, a hidden processing label and meter captions. Child names
 * are derived from the panel name, so the builders below can fetch them with findChild and move,
 * resize or rename them. The builders then add check lists, shape buttons, line edits and date
 * editors, and return the widgets callers need in small structs. The object names given here are
 * the names other code uses to find these controls.
 */
#include "gui/mainpanels.h"

#include "gui/artwork.h"
#include "gui/pagewidgets.h"

#include <QButtonGroup>
#include <QDateTimeEdit>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace MainPanels {

using PageWidgets::button;
using PageWidgets::checkList;
using PageWidgets::label;

// For name "pnlArchive" the children are "pnlArchiveHeading", "pnlArchiveDescription",
// "pnlArchiveItemCaption" and "pnlArchiveTotalCaption". The processing label takes processingLabel
// itself as its name and starts hidden until a job shows it.
QFrame *page(QWidget *parent, const QString &name, const QString &heading, const QString &description,
             const QString &processingLabel, bool meterCaptions)
{
    QFrame *panel = PageWidgets::whitePanel(parent, name, PageGeometry);
    auto *title = label(panel, name + QStringLiteral("Heading"), heading, QRect(16, 6, 440, 26), Artwork::arial(19, true));
    title->setStyleSheet(QStringLiteral("color: #1f3f66;"));
    // An empty description makes no label. Every builder below that looks the description up with
    // findChild passes a non-empty one, since findChild would find nothing otherwise.
    if (!description.isEmpty()) {
        auto *text = label(panel, name + QStringLiteral("Description"), description, QRect(16, 40, 440, 112),
                           Artwork::arial(13));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    // Restore Select and Brackwater pass an empty name and get no processing label.
    if (!processingLabel.isEmpty()) {
        auto *processing = label(panel, processingLabel, QStringLiteral("Processing"), QRect(16, 196, 440, 20),
                                 Artwork::arial(13, true));
        processing->setStyleSheet(QStringLiteral("color: #1f5fa8;"));
        processing->hide();
    }
    // The two captions sit side by side above the item and total progress areas; Delete, FTP and
    // Brackwater pages have none.
    if (meterCaptions) {
        label(panel, name + QStringLiteral("ItemCaption"), QStringLiteral("Item Progress"), QRect(14, 234, 177, 14),
              Artwork::arial(11));
        label(panel, name + QStringLiteral("TotalCaption"), QStringLiteral("Archive Progress"),
              QRect(228, 234, 171, 14), Artwork::arial(11));
    }
    return panel;
}

// Descriptions: two quoted parts joined without anything between them.

QFrame *archive(QWidget *parent)
{
    // The archive page gets both meter captions and the processing label "lblProcessingArchive".
    return page(parent, QStringLiteral("pnlArchive"), QStringLiteral("Archive"),
                QStringLiteral("This option archives Log, Setup, Report, All Program, All Files and PLU/UPC Files data "
                               "from the selected Tessary Polling data directory. Use the menu on the left to select "
                               "which files to archive.")
                    + QStringLiteral(" You may also archive Inventory, Snapwell and Ferrow Interface V2 data."),
                QStringLiteral("lblProcessingArchive"), true);
}

QFrame *restore(QWidget *parent)
{
    return page(parent, QStringLiteral("pnlRestore"), QStringLiteral("Restore"),
                QStringLiteral("This option restores Setup, Report, All Program, All Files and PLU/UPC Files data from "
                               "previously created archives to the selected Tessary Polling data directory. Use the "
                               "menu on the left to select which files to restore.")
                    + QStringLiteral(" You may also restore archived Inventory, Snapwell and Ferrow Interface V2 data."),
                QStringLiteral("lblProcessingRestore"), true);
}

// Delete shows no meter captions, only its heading, description and hidden processing label.
QFrame *deleteFiles(QWidget *parent)
{
    return page(parent, QStringLiteral("pnlDelete"), QStringLiteral("Delete"),
                QStringLiteral("This option allows you to delete Log, All Report, or Select Report files from the "
                               "selected Tessary Polling data directory. Use the menu on the left to select which "
                               "files to delete."),
                QStringLiteral("lblProcessingDelete"), false);
}

QFrame *view(QWidget *parent)
{
    // The View page's processing label is plain "lblProcessing", without a page suffix.
    return page(parent, QStringLiteral("pnlView"), QStringLiteral("View"),
                QStringLiteral("This option allows you to view previously created All Files archives through the use "
                               "of a viewing folder and Tessary Polling.")
                    + QStringLiteral(" Restore Path resets the Tessary Polling data path from the viewing folder back "
                                     "to the original setting. Delete Viewing Files deletes the contents of the "
                                     "viewing folder."),
                QStringLiteral("lblProcessing"), true);
}

QFrame *merge(QWidget *parent)
{
    return page(parent, QStringLiteral("pnlMerge"), QStringLiteral("Merge"),
                QStringLiteral("This option allows you to merge report data from a previously created AllFiles or "
                               "Report archive with your current Polling report directory.  This process will append "
                               "all new entries, from the archive,")
                    + QStringLiteral(" to the end of current report list.  It may take a few minutes to transfer all "
                                     "the necessary data."),
                QStringLiteral("lblProcessingMerge"), true);
}

QFrame *email(QWidget *parent)
{
    return page(parent, QStringLiteral("pnlEmail"), QStringLiteral("E-Mail"),
                QStringLiteral("This option allows you to archive and e-mail Log, Setup, Report, All Program and All "
                               "Files data from the selected Tessary Polling data directory. Use the menu on the left "
                               "to select which files to archive.")
                    + QStringLiteral(" You may also archive and e-mail Inventory, Snapwell and Ferrow Interface V2 "
                                     "data."),
                QStringLiteral("lblProcessingEmail"), true);
}

QFrame *ftp(QWidget *parent)
{
    // FTP has no description and no meter captions: a heading and a hidden "lblProcessingFTP"
    // only.
    return page(parent, QStringLiteral("pnlFTP"), QStringLiteral("FTP Station"), QString(),
                QStringLiteral("lblProcessingFTP"), false);
}

RestoreSelect restoreSelect(QWidget *parent)
{
    RestoreSelect p;
    // No processing label here, so only the description is looked up below.
    p.frame = page(parent, QStringLiteral("pnlRestoreSelect"), QStringLiteral("Restore - Select Program Files"),
                   QStringLiteral("This option will generate a list of all available programs from previously created "
                                  "All Program and All Files archives.")
                       + QStringLiteral(" Click the Get File List button to populate the selection list. Click the "
                                        "Restore Files Button to restore the chosen files to the selected Tessary "
                                        "Polling data directory."),
                   QString(), true);
    // The description shrinks to 76 pixels high so the check list at y 132 and the buttons beside
    // it fit under it.
    p.frame->findChild<QLabel *>(QStringLiteral("pnlRestoreSelectDescription"))->setGeometry(16, 36, 440, 76);
    p.fileList = checkList(p.frame, QStringLiteral("chkFileList"), QStringLiteral("Program File List"),
                           QRect(16, 132, 250, 96));
    // The buttons keep the names fcShapeBtn2 and fcShapeBtn1, with Get File List above Restore
    // Files.
    p.getFileList =
        button(p.frame, QStringLiteral("fcShapeBtn2"), QStringLiteral("&Get File List"), QRect(290, 140, 150, 28));
    p.restoreFiles =
        button(p.frame, QStringLiteral("fcShapeBtn1"), QStringLiteral("Restore Files"), QRect(290, 180, 150, 28));
    return p;
}

SelectReports selectReports(QWidget *parent)
{
    SelectReports p;
    p.frame = page(parent, QStringLiteral("pnlSelectReports"), QStringLiteral("Delete - Selected Reports"),
                   QStringLiteral("This option will delete all report files from the selected Tessary Polling data "
                                  "directory within the selected date range. Set the desired range and click the "
                                  "Delete Reports button."),
                   QStringLiteral("lblProcessingSelected"), false);
    // After this rename the description answers to "lblDeleteSelect"; a lookup by
    // "pnlSelectReportsDescription" no longer finds it.
    p.frame->findChild<QLabel *>(QStringLiteral("pnlSelectReportsDescription"))
        ->setObjectName(QStringLiteral("lblDeleteSelect"));
    label(p.frame, QStringLiteral("lblStartDate"), QStringLiteral("Start Date"), QRect(16, 116, 150, 16),
          Artwork::arial(12, true));
    label(p.frame, QStringLiteral("lblEndDate"), QStringLiteral("End Date"), QRect(180, 116, 150, 16),
          Artwork::arial(12, true));
    // Begin and end editors sit side by side under their captions, 164 pixels apart.
    p.begin = new QDateTimeEdit(p.frame);
    p.begin->setObjectName(QStringLiteral("dtpBegin"));
    p.begin->setGeometry(16, 134, 150, 24);
    p.end = new QDateTimeEdit(p.frame);
    p.end->setObjectName(QStringLiteral("dtpEnd"));
    p.end->setGeometry(180, 134, 150, 24);
    for (QDateTimeEdit *dtp : {p.begin, p.end}) {
        dtp->setCalendarPopup(true);
        // Both editors show the day, short month name and four-digit year, and open a calendar
        // popup.
        dtp->setDisplayFormat(QStringLiteral("dd MMM yyyy"));
    }
    p.deleteReports =
        button(p.frame, QStringLiteral("fcShapeBtn3"), QStringLiteral("Delete Reports"), QRect(344, 132, 112, 28));
    // The red "Delete in Progress" line starts hidden; only the caller shows it during a delete.
    auto *blink = label(p.frame, QStringLiteral("lblBlink"), QStringLiteral("Delete in Progress ........"),
                        QRect(16, 172, 300, 18), Artwork::arial(13, true));
    blink->setStyleSheet(QStringLiteral("color: #b02a2a;"));
    blink->hide();
    return p;
}

namespace {

// Field order is the order of the brace lists in archivePlu, emailPlu and restorePlu: panel,
// heading, description, list, processing label, then each button's name and caption.
struct ProgramIdTexts {
    QString name, heading, text, list, processing, btnSel, selText, btnAll, allText;
};

// Shared layout of the three Program ID pages. The description is cut to 56 pixels high, the
// processing label moves beside the buttons at (290, 196), the list sits on the left and the two
// buttons stack on the right.
ProgramIds programIdPage(QWidget *parent, const ProgramIdTexts &t)
{
    ProgramIds p;
    p.frame = page(parent, t.name, t.heading, t.text, t.processing, true);
    p.frame->findChild<QLabel *>(t.name + QStringLiteral("Description"))->setGeometry(16, 36, 440, 56);
    // findChild by t.processing relies on every caller passing a non-empty processing name, which
    // all three do.
    p.frame->findChild<QLabel *>(t.processing)->setGeometry(290, 196, 170, 20);
    p.list = checkList(p.frame, t.list, QStringLiteral("Program Id List"), QRect(16, 112, 250, 116));
    p.selected = button(p.frame, t.btnSel, t.selText, QRect(290, 116, 150, 28));
    p.all = button(p.frame, t.btnAll, t.allText, QRect(290, 154, 150, 28));
    // Only the restore page has a Get button; the archive and e-mail pages leave fileList null.
    p.fileList = nullptr;
    return p;
}

} // namespace

ProgramIds archivePlu(QWidget *parent)
{
    return programIdPage(
        parent, {QStringLiteral("pnlArchivePLU"), QStringLiteral("Archive - PLU/UPC Files"),
                 QStringLiteral("This option archives PLU/UPC Files data from the selected Tessary Polling data "
                                "directory. Select the Program Ids to archive or click Archive All."),
                 QStringLiteral("lstArchivePLU"), QStringLiteral("lblProcessingPLUArchive"),
                 QStringLiteral("btnArchiveSelPLUs"), QStringLiteral("Archive Selected"),
                 QStringLiteral("btnArchiveALLPLUs"), QStringLiteral("Archive All")});
}

ProgramIds emailPlu(QWidget *parent)
{
    return programIdPage(
        parent, {QStringLiteral("pnlEmailPLU"), QStringLiteral("Archive/EMail - PLU/UPC Files"),
                 QStringLiteral("This option Archives/Emails PLU/UPC Files data from the selected Tessary Polling "
                                "data directory. Select the Program Ids to EMail or click EMail All."),
                 QStringLiteral("lstEmailPLU"), QStringLiteral("lblProcessingEmailPLU"), QStringLiteral("btnEmailSel"),
                 QStringLiteral("EMail Selected"), QStringLiteral("btnEmailAll"), QStringLiteral("EMail All")});
}

ProgramIds restorePlu(QWidget *parent)
{
    ProgramIds p = programIdPage(
        parent, {QStringLiteral("pnlRestorePLU"), QStringLiteral("Restore - PLU/UPC Files"),
                 QStringLiteral("This option restores PLU/UPC Files data to the selected Tessary Polling data "
                                "directory. Click Get Program IDs, select Program IDs and click Restore Selected or "
                                "Restore All"),
                 QStringLiteral("lstRestorePLU"), QStringLiteral("lblProcessingRestorePLU"),
                 QStringLiteral("btnRestoreSel"), QStringLiteral("Restore Selected"), QStringLiteral("btnRestoreAll"),
                 QStringLiteral("Restore All")});
    // Both buttons move down one 38-pixel slot, to 154 and 192, so Get Program IDs takes the top
    // slot at 116.
    p.selected->move(290, 154);
    p.all->move(290, 192);
    p.fileList =
        button(p.frame, QStringLiteral("btnFileList"), QStringLiteral("Get Program IDs"), QRect(290, 116, 150, 28));
    return p;
}

namespace {

struct SourceTexts {
    QString name, heading, radio, label, edit, browse, archive, processing;
};

// Shared layout of the Snapwell and Ferrow archive pages. The source radio group is at the top
// left with its buttons collected into p.buttons, Archive is at the top right, and the custom
// location edit with Browse is below.
SourcePage sourcePage(QWidget *parent, const SourceTexts &t)
{
    SourcePage p;
    p.frame = page(parent, t.name, t.heading, QString(), t.processing, true);
    // The same group title " Archive Files From: " is used on both pages; only the object names
    // differ.
    p.choice = PageWidgets::sourceChoice(p.frame, t.radio, QStringLiteral(" Archive Files From: "), &p.buttons);
    p.choice->setGeometry(16, 44, 250, 76);
    p.locationLabel = label(p.frame, t.label, QStringLiteral("Custom Data Location"), QRect(16, 132, 300, 16),
                            Artwork::arial(12, true));
    p.location = new QLineEdit(p.frame);
    p.location->setObjectName(t.edit);
    p.location->setGeometry(16, 150, 330, 24);
    p.browse = button(p.frame, t.browse, QStringLiteral("Browse"), QRect(356, 148, 90, 28));
    p.archive = button(p.frame, t.archive, QStringLiteral("Archive"), QRect(296, 60, 150, 32));
    return p;
}

} // namespace

SourcePage snapwell(QWidget *parent)
{
    return sourcePage(parent, {QStringLiteral("pnlCaptureArchive"), QStringLiteral("Archive Snapwell"),
                               QStringLiteral("rgpCapPathOption"), QStringLiteral("lblLocation"),
                               QStringLiteral("edtCapLocation"), QStringLiteral("btnCapBrowse"),
                               QStringLiteral("btnCaptureArchive"), QStringLiteral("lblProcessingCaptureArchive")});
}

SourcePage ferrow(QWidget *parent)
{
    return sourcePage(parent, {QStringLiteral("pnlFerrowArchive"), QStringLiteral("Archive Ferrow Interface V2"),
                               QStringLiteral("rgpFerrowPathOption"), QStringLiteral("lblFerrowLocation"),
                               QStringLiteral("edtFerrowLocation"), QStringLiteral("btnFerrowBrowse"),
                               QStringLiteral("btnFerrowArchive"), QStringLiteral("lblProcessingFerrowArchive")});
}

Brackwater brackwater(QWidget *parent)
{
    Brackwater p;
    // Brackwater has no description, processing label or meter captions, and its frame is moved to
    // (130, 214) at 302x217, replacing the geometry page() gave it.
    p.frame = page(parent, QStringLiteral("pnlBrackwater"), QStringLiteral("Archive Brackwater"), QString(), QString(),
                   false);
    p.frame->setGeometry(130, 214, 302, 217);
    label(p.frame, QStringLiteral("lblBrackwaterLocation"), QStringLiteral("Custom Data Location"),
          QRect(16, 52, 270, 16), Artwork::arial(12, true));
    p.location = new QLineEdit(p.frame);
    p.location->setObjectName(QStringLiteral("edtBrackwaterArchive"));
    p.location->setGeometry(16, 70, 270, 24);
    // The browse button keeps the name "fcShapeBtn5" and sits left of Archive on one row at y 104.
    p.browse = button(p.frame, QStringLiteral("fcShapeBtn5"), QStringLiteral("Browse"), QRect(16, 104, 90, 28));
    p.archive =
        button(p.frame, QStringLiteral("btnArchiveBrackwater"), QStringLiteral("Archive"), QRect(136, 104, 150, 28));
    return p;
}

} // namespace MainPanels
