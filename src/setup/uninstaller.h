#pragma once

#include <QString>
#include <QStringList>

struct UninstallResult {
    QString error;     // empty when it ran
    QStringList kept;  // installed things changed since, left in place
};

// Removes what the installations into the folder put on the system, by the manifest there: files
// and shortcuts still as installed, registry values still as written, then the folders the
// installations created when they are empty. Anything else stays.
namespace Uninstaller {
UninstallResult uninstall(const QString &installFolder);
}
