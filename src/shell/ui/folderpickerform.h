#pragma once

#include "shell/folderpicker.h"

#include <QObject>

class DriveComboBox;
class FolderList;
class QDialog;
class QLineEdit;
class QPushButton;

// The controls and behaviour the two folder pickers share, built into the picker dialog: the drive
// choice cboDrive, the folder list lstDir, the new-folder name edtFolder with "Make Folder" btnAdd,
// and OK and Cancel. The dialogs place them and call in from their own handlers.
class FolderPickerForm : public QObject {
    Q_OBJECT
public:
    enum class Look {
        Kestrune, // the agent's rounded buttons and Arial text on white
        System,   // the platform's own buttons and font
    };

    // ignoreNextChange: the dialog class's mark (see FolderPicker).
    FolderPickerForm(QDialog *dialog, bool &ignoreNextChange, Look look);

    DriveComboBox *cboDrive;
    FolderList *lstDir;
    QLineEdit *edtFolder;
    QPushButton *btnAdd;
    QPushButton *btnOK;
    QPushButton *btnCancel;

    FolderPicker &picker() { return m_picker; }

    void setStartFolder(const QString &folder) { m_startFolder = folder; }
    QString startFolder() const { return m_startFolder; }
    // The folder lstDir showed when OK was pressed; empty before that.
    QString chosenFolder() const { return m_chosenFolder; }

    // Bodies of the dialogs' handlers.
    void formShow();
    void driveChange();
    void makeFolder();
    void accept();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showDriveOfList();

    QDialog *m_dialog;
    FolderPicker m_picker;
    QString m_startFolder;
    QString m_chosenFolder;
};
