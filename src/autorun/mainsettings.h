#pragma once

#include "base/appstate.h"

#include <QString>

class SettingsFile;
class SettingsReader;

// What the main window takes from the Settings File when first shown and gives back at close-down.
namespace MainSettings {

// Reads the sibling sources, "PathType", "Path" and the 42 Auto Run flags into the state and
// applies "AliasType" to the directory choice.
void applyOnShow(AppState &state, const SettingsReader &file);

// Writes the [Data] keys of close-down: "AliasType" (-1 when none is selected) and the sources.
bool writeCloseDown(const AppState &state, SettingsFile &file, QString *error);

} // namespace MainSettings
