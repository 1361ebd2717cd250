#pragma once

#include <QString>

class QWidget;

// The platform's standard message box with the Windows MB_* button and icon values of
// UserInterface (MbOk, MbOkCancel, MbYesNo; MbIconError, ...). Also MB_ABORTRETRYIGNORE (2),
// MB_YESNOCANCEL (3) and MB_RETRYCANCEL (5). Returns the pressed button's ID: IDOK 1,
// IDCANCEL 2, IDABORT 3, IDRETRY 4, IDIGNORE 5, IDYES 6, IDNO 7. The first button is the
// default, the second with MbDefButton2. Escape (or closing the box) answers Cancel where there is one and OK for a lone OK
// button; Yes/No and Abort/Retry/Ignore boxes, as on Windows, only close through a button.
// Buttons carry the object names "btnOK", "btnCancel", "btnAbort", "btnRetry", "btnIgnore",
// "btnYes", "btnNo"; the box itself is "PlatformMessageBox".
int showPlatformMessageBox(QWidget *parent, const QString &text, const QString &caption, int buttons,
                           int icon);
