#pragma once

#include <QString>

#include <optional>

// String values of the system registry. On Windows this is the registry itself; elsewhere each
// hive is an INI file (QSettings), kept in $TESSARY_REGISTRY_DIR when set, else in /etc/tessary-registry
// for root and $XDG_CONFIG_HOME/tessary-registry for everyone else. Keys are written as on
// Windows ("SOFTWARE\Microsoft\Windows\Help"); a leading "\" is ignored.
namespace Registry {

enum class Hive { LocalMachine, CurrentUser };

QString hiveName(Hive hive); // "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"

// The INI file that stands for a hive (empty on Windows).
QString hiveFile(Hive hive);

// Nothing when the key or the value does not exist or cannot be read.
std::optional<QString> readString(Hive hive, const QString &key, const QString &ident);

// False when the value could not be stored (read-only file, no space, no access).
bool writeString(Hive hive, const QString &key, const QString &ident, const QString &value);

// Removes the value, and the key with it when nothing else is left in it. False when the
// change could not be stored; a value that was not there is no failure.
bool deleteValue(Hive hive, const QString &key, const QString &ident);

} // namespace Registry
