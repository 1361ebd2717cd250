/*
 * Gives each main-window label and panel enumerator the object name of its widget, with one switch
 * per enum. Most names are the enumerator with "lbl" or "pnl" in front. These strings are the
 * window's object names and also show in the logs of the scripted and console user interfaces, so
 * renaming one changes both.
 */
#include "base/uitargets.h"

// No default: a new enumerator without its name does not compile (-Werror=switch).
QString widgetName(UiLabel label)
{
    switch (label) {
    case UiLabel::Processing: return QStringLiteral("lblProcessing");
    case UiLabel::ProcessingArchive: return QStringLiteral("lblProcessingArchive");
    case UiLabel::ProcessingRestore: return QStringLiteral("lblProcessingRestore");
    case UiLabel::ProcessingRestorePLU: return QStringLiteral("lblProcessingRestorePLU");
    case UiLabel::ProcessingDelete: return QStringLiteral("lblProcessingDelete");
    case UiLabel::ProcessingSelected: return QStringLiteral("lblProcessingSelected");
    // This is the one name that drops "Processing" ("lblBlink"), so names cannot be built from the
    // enumerators' spelling.
    case UiLabel::DeleteBlink: return QStringLiteral("lblBlink");
    case UiLabel::ProcessingMerge: return QStringLiteral("lblProcessingMerge");
    case UiLabel::ProcessingEmail: return QStringLiteral("lblProcessingEmail");
    case UiLabel::ProcessingPLUArchive: return QStringLiteral("lblProcessingPLUArchive");
    case UiLabel::ProcessingEmailPLU: return QStringLiteral("lblProcessingEmailPLU");
    case UiLabel::ProcessingCaptureArchive: return QStringLiteral("lblProcessingCaptureArchive");
    case UiLabel::ProcessingFerrowArchive: return QStringLiteral("lblProcessingFerrowArchive");
    case UiLabel::ProcessingFTP: return QStringLiteral("lblProcessingFTP");
    }
    // Reached only for a value outside the enumerators, such as an integer cast to UiLabel; the
    // caller then gets an empty name.
    return {};
}

QString widgetName(UiPanel panel)
{
    switch (panel) {
    // Gives an empty name, as does an out-of-range value below, so an empty result does not tell
    // the two apart.
    case UiPanel::None: return {};
    case UiPanel::Archive: return QStringLiteral("pnlArchive");
    case UiPanel::Restore: return QStringLiteral("pnlRestore");
    case UiPanel::RestoreSelect: return QStringLiteral("pnlRestoreSelect");
    case UiPanel::RestorePLU: return QStringLiteral("pnlRestorePLU");
    case UiPanel::Delete: return QStringLiteral("pnlDelete");
    case UiPanel::SelectReports: return QStringLiteral("pnlSelectReports");
    case UiPanel::View: return QStringLiteral("pnlView");
    case UiPanel::Merge: return QStringLiteral("pnlMerge");
    case UiPanel::Email: return QStringLiteral("pnlEmail");
    case UiPanel::ArchivePLU: return QStringLiteral("pnlArchivePLU");
    case UiPanel::EmailPLU: return QStringLiteral("pnlEmailPLU");
    case UiPanel::CaptureArchive: return QStringLiteral("pnlCaptureArchive");
    case UiPanel::FerrowArchive: return QStringLiteral("pnlFerrowArchive");
    case UiPanel::Brackwater: return QStringLiteral("pnlBrackwater");
    case UiPanel::FTP: return QStringLiteral("pnlFTP");
    }
    return {};
}
