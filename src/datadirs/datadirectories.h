#pragma once

#include "base/appstate.h"

#include <QString>

class AliasConfig;
class UserInterface;

namespace DataDirs {

struct AliasEntry {
    const char *alias;
    const char *brand; // empty for the inventory alias
};

inline constexpr int InventoryIndex = 4;
inline constexpr AliasEntry AliasTable[AppState::AliasCount] = {
    {"TESSARY_CRS_DATA", "CRS"},
    {"TESSARY_SAMSUNG_DATA", "Samsung"},
    {"TESSARY_SHARP_DATA", "Sharp"},
    {"TESSARY_TEC_DATA", "TEC"},
    {"Tessary Inventory", ""},
};

QString aliasName(int index);
QString brandWord(int index);

// Reads every alias's PATH into the state and fills the directory choice. Returns false when the
// program must end: no register alias exists or the engine failed while they were read.
bool findDataDirectories(const AliasConfig &aliases, AppState &state);

// The selected directory's alias table index (0..3) and brand word; false when nothing is selected
// or the selected text is not one of the register aliases.
bool getAliasInfo(const AppState &state, int &index, QString &brand);

// "Please select a data directory.": what a flow that needs a Data Directory says without one.
QString noDirectoryMessage();

// getAliasInfo for a flow that needs the Data Directory: false, with noDirectoryMessage() shown in
// every mode, when none is selected.
bool requireAliasInfo(const AppState &state, UserInterface &ui, int &index, QString &brand);

// The shared "is a directory selected" check: reports and returns false when none is.
// In Auto Run Mode the given error line goes to AutoRunErrors instead of a message.
bool requireSelectedDirectory(AppState &state, UserInterface &ui, const QString &autoRunErrorLine);

// Applies a saved "AliasType" to the choice: beyond the last item selects the last, negative none.
void selectSavedAlias(AppState &state, int aliasType);

// Adds a line to the sorted Auto Run error list (once, ignoring case), creating the list when absent.
void addAutoRunError(AppState &state, const QString &line);

} // namespace DataDirs
