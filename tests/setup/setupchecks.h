#pragma once

// Checks shared by the setup program's tests.

#include "platform/registry.h"
#include "setup/setupscript.h"
#include "setup/shortcuts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QString>

namespace SetupChecks {

inline QString setupProgram() { return QStringLiteral(TESSARY_BINARY_DIR "/TessaryAgentSetup"); }

// What desktop-file-validate says about a file; empty when it has nothing to say.
inline QString validate(const QString &path)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (tool.isEmpty())
        return QStringLiteral("desktop-file-validate is not installed (desktop-file-utils)");
    QProcess p;
    p.start(tool, {path});
    p.waitForFinished(30000);
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
    if (p.exitCode() != 0 && out.isEmpty())
        return QStringLiteral("desktop-file-validate failed");
    return out;
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The user's shortcut files for a menu folder, in the order menu agent, help, uninstall,
// directory entry, menu file, desktop.
inline QStringList shortcutFiles(const QString &home, const QString &menuFolder)
{
    const QString slug = Shortcuts::slug(menuFolder);
    const QString apps = home + QStringLiteral("/.local/share/applications/") + slug;
    return {apps + QStringLiteral("/tessary-archive-agent.desktop"),
            apps + QStringLiteral("/tessary-archive-agent-help.desktop"),
            apps + QStringLiteral("/uninstall-tessary-archive-agent.desktop"),
            home + QStringLiteral("/.local/share/desktop-directories/") + slug + QStringLiteral(".directory"),
            home + QStringLiteral("/.config/menus/applications-merged/") + slug + QStringLiteral(".menu"),
            home + QStringLiteral("/Desktop/tessary-archive-agent.desktop")};
}

// The Exec line of a desktop entry, its string escapes undone.
inline QString execLine(const QString &desktopFile)
{
    for (const QByteArray &line : readAll(desktopFile).split('\n'))
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5)).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    return {};
}

inline std::optional<QString> registryValue(const QString &key, const QString &ident)
{
    return Registry::readString(SetupScript::Hive, key, ident);
}

} // namespace SetupChecks
