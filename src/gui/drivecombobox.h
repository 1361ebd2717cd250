#pragma once

#include <QComboBox>

// The drive choice of the folder pickers: one item a drive of the drive map ("c: [Local Disk]",
// "a:" for a drive without its medium). The item's data is the upper-case letter.
class DriveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveComboBox(QWidget *parent = nullptr);

    // Reads the drive map again; the shown drive stays when it is still there.
    void refreshDrives();

    QChar drive() const;
    // Shows a drive without announcing a change: only the user's choice is a drive change.
    void setDrive(QChar letter);

    // The item text of a drive: its letter, and its volume label or kind.
    static QString driveText(QChar letter);
};
