#pragma once

#include "datadirs/aliasconfig.h"
#include "gui/tfrmmain.h"

#include <QFile>
#include <QTest>

#include <memory>

// Starts the main window as the program does: the alias configuration aliasText is written to
// aliasFile and loaded into `aliases` (kept by the caller for the window's life), the window is
// created on the Settings File settingsPath and shown. Null when a step fails. Widgets only: include it from GUI tests.
inline std::unique_ptr<TfrmMain> startMainWindow(const QString &aliasFile, const QByteArray &aliasText,
                                                 std::unique_ptr<AliasConfig> &aliases, Clock &clock,
                                                 const QString &settingsPath)
{
    QFile file(aliasFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(aliasText) != aliasText.size())
        return nullptr;
    file.close();
    aliases = std::make_unique<AliasConfig>();
    aliases->load(aliasFile);
    auto window = std::make_unique<TfrmMain>(*aliases, clock, settingsPath);
    if (!window->FormCreate())
        return nullptr;
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    return window;
}
