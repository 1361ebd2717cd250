#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Shortcuts as the freedesktop desktop does them: desktop entries (.desktop) for the menu and the
// desktop, a directory entry and a merged menu file that make a folder of the applications menu.
namespace Shortcuts {

struct Locations {
    QString applications;       // desktop entries of the menu
    QString desktopDirectories; // .directory files
    QString mergedMenus;        // applications-merged/*.menu
    QString desktop;            // the user's desktop
};

// System folders for a system-wide setup, the user's XDG folders otherwise.
Locations locations();

// A file-name-safe form of a display name: "KESTRUNE SYSTEMS" -> "kestrune-systems".
QString slug(const QString &name);

// One argument of an Exec line, quoted as the desktop entry format asks.
QString execArgument(const QString &arg);

// A desktop entry that runs the command (program and arguments) in the working folder.
QByteArray desktopEntry(const QString &name, const QString &comment, const QStringList &command,
                        const QString &workingFolder);
// Both name the installation they belong to, so that the uninstaller of another installation
// that uses the same menu folder leaves them alone.
QByteArray directoryEntry(const QString &name, const QString &owner);
// The menu file that shows the entries (desktop file ids) in a folder of the applications menu.
QByteArray menuFile(const QString &folderName, const QString &directoryFile, const QStringList &desktopIds,
                    const QString &owner);

// Names of the folders the applications menu already has (from the .directory files found).
QStringList existingMenuFolders();

} // namespace Shortcuts
