/*
 * Moves the [Data] and Auto Run settings between the Settings File and the application state.
 * applyOnShow reads them into the state when the window is first shown, and writeCloseDown writes
 * the close-down keys back in one batch. applyOnShow also takes "PathType" and "Path", which
 * writeCloseDown does not write.
 */
#include "autorun/mainsettings.h"

#include "datadirs/datadirectories.h"
#include "base/settingsfile.h"

namespace MainSettings {

void applyOnShow(AppState &state, const SettingsReader &file)
{
    const Settings::DataSettings data = Settings::readDataSection(file);
    state.capPathType = data.capPathType;
    state.capPath = data.capPath;
    state.ferrowPathType = data.ferrowPathType;
    state.ferrowPath = data.ferrowPath;
    state.brackwaterPath = data.brackwaterPath;
    state.pathType = data.pathType;
    state.path = data.path;
    state.autoRun = Settings::readAutoRunFlags(file);
    DataDirs::selectSavedAlias(state, data.aliasType);
}

bool writeCloseDown(const AppState &state, SettingsFile &file, QString *error)
{
    Settings::DataSettings data;
    // An index outside aliasChoice is stored as -1: with two choices, aliasSelected 2 or -5 both
    // write -1.
    data.aliasType = state.aliasSelected >= 0 && state.aliasSelected < state.aliasChoice.size()
                         ? state.aliasSelected
                         : -1;
    data.capPathType = state.capPathType;
    data.capPath = state.capPath;
    data.ferrowPathType = state.ferrowPathType;
    data.ferrowPath = state.ferrowPath;
    data.brackwaterPath = state.brackwaterPath;
    SettingsFile::Batch batch = file.beginWrite();
    Settings::writeDataCloseDown(batch, data);
    // Nothing counts as written until commit succeeds; on failure the batch's error text is passed
    // out when error is not null.
    if (batch.commit())
        return true;
    if (error)
        *error = batch.errorString();
    return false;
}

} // namespace MainSettings
