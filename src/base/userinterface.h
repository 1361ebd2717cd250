#pragma once

#include "base/uitargets.h"

#include <QString>

// Everything a flow needs from the person at the screen. The main window answers with real dialogs,
// tests with scripted answers, the unattended run by printing and never blocking.
class UserInterface {
public:
    virtual ~UserInterface() = default;

    // The four message dialogs; results are ModalResult values.
    virtual void displayMessage(const QString &text) = 0;
    virtual int askYesNo(const QString &text) = 0;
    virtual int askLongMessage(const QString &text) = 0;
    virtual int askQuestionAll(const QString &text) = 0;

    // The platform's standard message box. Buttons and icon follow the Windows MB_* values;
    // the result is the pressed button's ID (IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7). The first
    // button is the default unless MbDefButton2 is added to the buttons.
    enum BoxButtons { MbOk = 0x0, MbOkCancel = 0x1, MbYesNo = 0x4, MbDefButton2 = 0x100 };
    enum BoxIcon { MbIconNone = 0x0, MbIconError = 0x10, MbIconQuestion = 0x20,
                   MbIconWarning = 0x30, MbIconInformation = 0x40 };
    virtual int platformMessageBox(const QString &text, const QString &caption,
                                   int buttons = MbOk, int icon = MbIconNone) = 0;

    // File and folder choice; an empty result means the user cancelled.
    virtual QString pickOpenFile(const QString &title, const QString &filter,
                                 const QString &defaultExt, const QString &startFolder) = 0;

    // Labels and meters of the main window.
    virtual QString labelText(UiLabel label) const = 0;
    virtual void setLabelText(UiLabel label, const QString &text) = 0;
    virtual void setLabelVisible(UiLabel label, bool visible) = 0;
    enum Meter { ItemMeter, TotalMeter };
    virtual void setMeter(Meter meter, int percent) = 0;

    // Enables or disables the navigation bar, the directory choice and the panel (None: no panel).
    virtual void setNavigationEnabled(bool enabled, UiPanel panel) = 0;

    // Brings the panel in front of the others; nothing happens where there are no panels.
    virtual void bringPanelToFront(UiPanel panel) { (void)panel; }

    // Lets pending window events run, so long work keeps the window painted.
    virtual void processEvents() = 0;

    // A wait on something outside the program that the person may stop (a mail server that does
    // not answer): shows the text with a way to cancel, updated by each call, until a call with an
    // empty text. True once the person asked to stop. Where nobody can answer: never.
    virtual bool showCancellableWait(const QString &text)
    {
        (void)text;
        return false;
    }
};
