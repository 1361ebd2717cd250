#pragma once

#include <QString>

// The labels and panels of the main window that flows move. A flow names them by these
// enumerators, so a target the window lacks cannot be named; the window maps each to its widget.

enum class UiLabel {
    Processing,               // View
    ProcessingArchive,
    ProcessingRestore,
    ProcessingRestorePLU,
    ProcessingDelete,
    ProcessingSelected,       // Delete - Selected Reports
    DeleteBlink,              // "Delete in Progress ........"
    ProcessingMerge,
    ProcessingEmail,
    ProcessingPLUArchive,
    ProcessingEmailPLU,
    ProcessingCaptureArchive,
    ProcessingFerrowArchive,
    ProcessingFTP,
};

enum class UiPanel {
    None, // no panel: only the navigation bar and the directory choice
    Archive,
    Restore,
    RestoreSelect,
    RestorePLU,
    Delete,
    SelectReports,
    View,
    Merge,
    Email,
    ArchivePLU,
    EmailPLU,
    CaptureArchive,
    FerrowArchive,
    Brackwater,
    FTP,
};

// Every enumerator, for the window's check that each one has its widget.
inline constexpr UiLabel AllUiLabels[] = {
    UiLabel::Processing, UiLabel::ProcessingArchive, UiLabel::ProcessingRestore,
    UiLabel::ProcessingRestorePLU, UiLabel::ProcessingDelete, UiLabel::ProcessingSelected,
    UiLabel::DeleteBlink, UiLabel::ProcessingMerge, UiLabel::ProcessingEmail,
    UiLabel::ProcessingPLUArchive, UiLabel::ProcessingEmailPLU, UiLabel::ProcessingCaptureArchive,
    UiLabel::ProcessingFerrowArchive, UiLabel::ProcessingFTP,
};
inline constexpr UiPanel AllUiPanels[] = {
    UiPanel::None, UiPanel::Archive, UiPanel::Restore, UiPanel::RestoreSelect, UiPanel::RestorePLU,
    UiPanel::Delete, UiPanel::SelectReports, UiPanel::View, UiPanel::Merge, UiPanel::Email,
    UiPanel::ArchivePLU, UiPanel::EmailPLU, UiPanel::CaptureArchive, UiPanel::FerrowArchive,
    UiPanel::Brackwater, UiPanel::FTP,
};

// The window's object names ("lblProcessingArchive", "pnlArchive"; empty for UiPanel::None), which
// the logs of the scripted and console user interfaces show too.
QString widgetName(UiLabel label);
QString widgetName(UiPanel panel);
