/*
 * Removes an installation from a folder by the manifest found there. It takes the folder lock,
 * calls Installer::recover on the folder and reads the manifest. Each file whose SHA-256 no longer
 * matches, and each registry value no longer holding the text written, is kept and listed, and the
 * rest are deleted. Any deletion that fails ends the run before the uninstaller, the manifest,
 * emptied hive files and folders are touched. Folders go in the reverse of the manifest's order,
 * and rmdir leaves any that are not empty.
 */
#include "setup/uninstaller.h"

#include "platform/registry.h"
#include "setup/installer.h"
#include "setup/manifest.h"
#include "setup/setupscript.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>

namespace Uninstaller {

// Hex digest of the file's content, or an empty array when the file cannot be opened, so an
// unreadable file never matches a recorded non-empty hash and is kept.
static QByteArray sha256(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

UninstallResult uninstall(const QString &installFolder)
{
    UninstallResult result;
    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(installFolder));
    // The lock is held for the whole run through the lifetime of this object; when another run
    // holds it, nothing is touched.
    const auto lock = Installer::lockFolder(folder);
    if (!lock) {
        result.error = Installer::busyText();
        return result;
    }
    Installer::recover(folder);
    const QString manifestPath = QDir(folder).filePath(SetupScript::ManifestName);
    const std::optional<Manifest> manifest = Manifest::read(manifestPath);
    if (!manifest) {
        result.error = QStringLiteral("No installation was found in ") + QDir::toNativeSeparators(folder);
        return result;
    }
    // The uninstaller itself goes last, so that a run cut short can be started again.
    const QString self = QDir(folder).filePath(SetupScript::uninstallerFileName());
    QStringList failed;
    for (const ManifestFile &f : manifest->files) {
        // The uninstaller is skipped here and removed at the end; a file that is already gone is
        // neither kept nor counted as a failure.
        if (f.path == self || !QFileInfo::exists(f.path))
            continue;
        // A file edited since installation hashes differently and stays in place, reported in
        // kept.
        if (sha256(f.path) != f.sha256)
            result.kept << QDir::toNativeSeparators(f.path);
        else if (!QFile::remove(f.path))
            failed << QDir::toNativeSeparators(f.path);
    }
    for (const ManifestRegistry &r : manifest->registry) {
        const auto hive = Registry::Hive(r.hive);
        // A value that is no longer present is passed over; only one still equal to the written
        // text is deleted.
        const std::optional<QString> now = Registry::readString(hive, r.key, r.ident);
        if (!now)
            continue;
        if (*now != r.value)
            result.kept << Registry::hiveName(hive) + QLatin1Char('\\') + r.key + QLatin1Char('\\') + r.ident;
        else if (!Registry::deleteValue(hive, r.key, r.ident))
            failed << Registry::hiveName(hive) + QLatin1Char('\\') + r.key + QLatin1Char('\\') + r.ident;
    }
    // Returning here leaves the uninstaller and the manifest in place, so a second run reads the
    // same manifest and retries only what is still there.
    if (!failed.isEmpty()) {
        result.error = QStringLiteral("These could not be removed:\n") + failed.join(QLatin1Char('\n'));
        return result;
    }
    // A hive file the removed values have left empty goes too (its folder below, when the
    // installation made it).
    for (const ManifestRegistry &r : manifest->registry) {
        const QString hive = Registry::hiveFile(Registry::Hive(r.hive));
        // An empty path means the hive has no file behind it. Several manifest entries can name
        // one hive; once its file is removed, isFile is false for the later entries.
        if (!hive.isEmpty() && QFileInfo(hive).isFile() && QSettings(hive, QSettings::IniFormat).allKeys().isEmpty())
            QFile::remove(hive);
    }
    QFile::remove(self);
    QFile::remove(manifestPath);
    // rmdir fails without a word on a folder that still holds kept files, so those folders stay.
    for (auto it = manifest->dirs.crbegin(); it != manifest->dirs.crend(); ++it)
        QDir().rmdir(*it);
    return result;
}

} // namespace Uninstaller
