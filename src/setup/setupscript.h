#pragma once

#include "platform/registry.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the setup program installs, and where: the installation script.
namespace SetupScript {

inline const QString CompanyName = QStringLiteral("Kestrune SYSTEMS");
inline const QString ProductName = QStringLiteral("Tessary Archive Agent");
inline const QString Version = QStringLiteral("1.0");
inline const QString DestinationBelowProgramFolder = QStringLiteral("KESTRUNE SYSTEMS/TESSARY ARCHIVE AGENT");
inline const QString DefaultMenuFolder = QStringLiteral("KESTRUNE SYSTEMS");

inline const QString HelpKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\Help");
inline const QString UninstallKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + ProductName;
inline constexpr Registry::Hive Hive = Registry::Hive::LocalMachine;

// Name of the list of installed things the uninstaller works from, beside it.
inline const QString ManifestName = QStringLiteral("uninstall.manifest");

QString exeSuffix(); // ".exe" on Windows, "" elsewhere
QString agentFileName();
QString uninstallerFileName();
QString helpFileName();
QString readmeFileName();

struct File {
    QString name;     // installed as, in the destination folder
    QString resource; // where the setup program carries it
    bool executable = false;
    bool registerAsHelp = false;
};

struct FileGroup {
    QString name;
    QString description;
    QList<File> files; // in their order
};

enum GroupIndex { ProgramGroup = 0, HelpGroup = 1 };

// The groups in their order.
QList<FileGroup> fileGroups();

// True when the setup installs for every user (run by root, unless TESSARY_SETUP_SCOPE=user):
// system folders for the program, the menu and the registry; else the user's own.
bool systemWide();

// Platform's program folder: Program Files on Windows; /opt system-wide, ~/.local/opt otherwise.
QString programFolder();
QString defaultDestination();

// The registry value that names an installed help file: its installed name in upper case.
QString helpIdent(const QString &installedName);
QString uninstallString(const QString &destination);

} // namespace SetupScript
