#pragma once

#include "platform/filesearch.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

// What the two folder pickers do apart from drawing: the folder their list shows, the drive change
// with its probe, and "Make Folder". Folders are in Windows form ("C:\Backup", a root is "C:\").
class FolderPicker {
public:
    using Probe = std::function<DriveProbe(QChar letter)>;
    using Notify = std::function<void(const QString &text)>;

    static constexpr char NoDiskText[] = "No disk in drive!";

    // ignoreNextChange is the dialog class's mark: it outlives every opening of that dialog.
    // noDisk shows "No disk in drive!" in the platform's message box.
    FolderPicker(bool &ignoreNextChange, Notify noDisk, Probe probe = &probeDrive);

    // Shows a folder. One that does not exist shows its nearest existing parent; a path that is
    // not on a drive, or on a drive that does not answer, shows "C:\" (or the first drive that
    // answers). Existing parts take their spelling on disk.
    void setFolder(const QString &windowsPath);

    QString folder() const;
    QChar drive() const { return m_drive; }
    // "C:\", "Backup", "2005": the root and each folder down to the shown one.
    QStringList components() const;
    // Names of the shown folder's subfolders, hidden ones left out, in the system's order.
    QStringList subfolders() const;

    // Moves up to a component (0 is the root) or down into a subfolder.
    void openComponent(int index);
    void openSubfolder(const QString &name);

    enum class DriveChange {
        Ignored, // the mark was set: cleared, nothing probed, the list stays
        Moved,   // the drive answered; the list shows its folder there
        NoDisk,  // the message was shown, the list stays and the mark is set
    };
    DriveChange changeDrive(QChar letter);

    // Creates the shown folder + "\" + name with every missing parent; true when a new folder
    // was made. An empty name, an existing folder or one that cannot be made do nothing and say
    // nothing. The shown folder stays.
    bool makeFolder(const QString &name);

private:
    bool show(QChar letter, const QStringList &parts);

    bool &m_ignoreNextChange;
    Notify m_noDisk;
    Probe m_probe;
    QChar m_drive = u'C';
    QStringList m_parts; // below the root, as spelled on disk
    // The folder last shown on each drive, where a drive change returns to.
    QHash<QChar, QStringList> m_lastOnDrive;
};
