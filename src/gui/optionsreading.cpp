/*
 * Reads the Settings File for an options dialog and decides whether the dialog may later save over
 * it.
 */
#include "gui/optionsreading.h"

#include "autorun/rundriver.h"
#include "base/userinterface.h"
#include "gui/platformmessagebox.h"

#include <QGuiApplication>

OptionsReading readOptions(QWidget *dialog, const QString &settingsPath)
{
    AutoRun::SettingsReading reading = AutoRun::readSettings(settingsPath);
    // Every status except Unreadable, a missing file included, returns the values read as
    // saveable.
    if (reading.status != AutoRun::SettingsReading::Status::Unreadable)
        return {std::move(reading.values), true};
    // The problem text is shown with a note that defaults are displayed and saving is blocked;
    // only this path returns saveable false.
    showPlatformMessageBox(dialog,
                           AutoRun::settingsProblemText(reading) +
                               QStringLiteral(" The options shown are the defaults; they cannot be saved until the "
                                              "file can be read."),
                           QGuiApplication::applicationDisplayName(), UserInterface::MbOk, UserInterface::MbIconError);
    return {std::move(reading.values), false};
}
