#pragma once

#include "base/settingsfile.h"

#include <QString>

class QWidget;

// The Settings File as an options dialog reads it when it opens. One that cannot be read is said
// over the dialog, and its values are then the defaults, which the dialog must not save over the
// file (saveable is false). A missing file gives the defaults in silence: the first save makes it.
struct OptionsReading {
    SettingsValues values;
    bool saveable = true;
};
OptionsReading readOptions(QWidget *dialog, const QString &settingsPath);
