/*
 * Maps the fixed alias table onto a loaded AliasConfig and keeps the data-directory choice in
 * AppState. findDataDirectories fills directoryPaths and aliasChoice. selectSavedAlias and the
 * require* checks work on aliasSelected as an index into aliasChoice, and addAutoRunError collects
 * Auto Run messages in a sorted list. aliasChoice holds only register aliases (table indexes below
 * InventoryIndex), so getAliasInfo recovers the table index by comparing the selected name with
 * each register entry.
 */
#include "datadirs/datadirectories.h"

#include "datadirs/aliasconfig.h"
#include "base/userinterface.h"

#include <algorithm>
#include <exception>

namespace DataDirs {

QString aliasName(int index)
{
    return QString::fromLatin1(AliasTable[index].alias);
}

QString brandWord(int index)
{
    return QString::fromLatin1(AliasTable[index].brand);
}

static QString pathParameter(const QStringList &params)
{
    for (const QString &line : params) {
        if (line.startsWith(QLatin1String("PATH="), Qt::CaseInsensitive))
            return line.mid(5);
    }
    return QString();
}

bool findDataDirectories(const AliasConfig &aliases, AppState &state)
{
    state.aliasChoice.clear();
    state.aliasSelected = -1;
    try {
        for (int i = 0; i < AppState::AliasCount; ++i) {
            const QString name = aliasName(i);
            if (aliases.isAlias(name)) {
                state.directoryPaths[i] = pathParameter(aliases.getAliasParams(name));
                // The inventory alias gets its path read but is never offered as a data directory
                // choice.
                if (i < InventoryIndex)
                    state.aliasChoice.append(name);
            } else {
                state.directoryPaths[i].clear();
            }
            // Set as soon as any register alias is found. It stays -1 when there is none, which
            // makes the function return false after the loop.
            if (!state.aliasChoice.isEmpty())
                state.aliasSelected = 0;
        }
    } catch (const std::exception &) {
        return false;
    }
    if (state.aliasSelected < 0)
        return false;
    // With exactly one register alias it stays selected; with two or more, the user or
    // selectSavedAlias has to choose.
    if (state.aliasChoice.size() > 1)
        state.aliasSelected = -1;
    return true;
}

bool getAliasInfo(const AppState &state, int &index, QString &brand)
{
    if (state.aliasSelected < 0 || state.aliasSelected >= state.aliasChoice.size())
        return false;
    const QString &text = state.aliasChoice.at(state.aliasSelected);
    for (int i = 0; i < InventoryIndex; ++i) {
        // The comparison is exact and case-sensitive against the same table names that aliasChoice
        // was filled from.
        if (text == aliasName(i)) {
            index = i;
            brand = brandWord(i);
            return true;
        }
    }
    return false;
}

QString noDirectoryMessage()
{
    return QStringLiteral("Please select a data directory.");
}

bool requireAliasInfo(const AppState &state, UserInterface &ui, int &index, QString &brand)
{
    if (getAliasInfo(state, index, brand))
        return true;
    ui.displayMessage(noDirectoryMessage());
    return false;
}

bool requireSelectedDirectory(AppState &state, UserInterface &ui, const QString &autoRunErrorLine)
{
    if (state.aliasSelected >= 0 && state.aliasSelected < state.aliasChoice.size())
        return true;
    if (state.autoRunMode)
        addAutoRunError(state, autoRunErrorLine);
    else
        ui.displayMessage(noDirectoryMessage());
    return false;
}

void selectSavedAlias(AppState &state, int aliasType)
{
    // A saved value past the end is clamped, so 5 with three choices selects index 2.
    if (aliasType < 0 || state.aliasChoice.isEmpty())
        state.aliasSelected = -1;
    else
        state.aliasSelected = std::min<int>(aliasType, state.aliasChoice.size() - 1);
}

void addAutoRunError(AppState &state, const QString &line)
{
    if (!state.autoRunErrors)
        state.autoRunErrors.emplace();
    QStringList &list = *state.autoRunErrors;
    // Sorted without regard to case; a line already there (ignoring case) is not added again.
    const auto pos = std::lower_bound(list.begin(), list.end(), line, [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    // lower_bound gives the case-insensitive insertion point, and an equal entry there is a
    // duplicate, so "Error A" is skipped when "error a" is already listed.
    if (pos != list.end() && QString::compare(*pos, line, Qt::CaseInsensitive) == 0)
        return;
    list.insert(pos, line);
}

} // namespace DataDirs
