#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QLockFile;

struct InstallOptions {
    QString destination;      // the folder that receives the files
    bool programFiles = true; // the "Archive Agent Program" group
    bool helpFiles = true;    // the "Help Files" group
    QString menuFolder;       // folder of the applications menu; empty: the default one
    QString uninstallerSource; // program copied as the uninstaller (the setup program itself)
    bool replaceOther = false; // uninstall a copy installed in another folder first
};

struct CopyProgress {
    QString file; // installed name of the file being copied
    qint64 fileDone = 0;
    qint64 fileSize = 0;
    qint64 totalDone = 0;
    qint64 totalSize = 0;
};

// Carries out the installation. Every change is written aside first and recorded in a journal in
// the destination folder; a failure or a cancel undoes what this run did and keeps what was
// there before, and a run killed half-way is finished or undone by recover().
namespace Installer {

using ProgressFn = std::function<void(const CopyProgress &)>;

// Text returned when the run was cancelled.
QString cancelledText();

// The folder of an installation in another place than destination (its uninstall entry is
// registered), else empty.
QString otherInstallation(const QString &destination);

// Empty on success, else the reason the installation did not happen (nothing of it is left).
// Refused while another installation exists elsewhere, unless options.replaceOther.
QString install(const InstallOptions &options, const ProgressFn &progress = {},
                const std::atomic<bool> *cancel = nullptr);

// Finishes (after its last step) or undoes (before it) a run interrupted in this folder.
// True when there was one.
bool recover(const QString &destination);

// Journal file of a run in progress, inside the destination folder.
QString journalPath(const QString &destination);

// Keeps a second setup or uninstaller away from the folder while one works in it (released by
// the system when its process dies). Null when another one holds it.
std::unique_ptr<QLockFile> lockFolder(const QString &destination);
QString busyText();

} // namespace Installer
