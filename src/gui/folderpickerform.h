#pragma once

#include "base/folderpicker.h"
#include "base/modalresult.h"

#include <QObject>
#include <QString>

class DriveComboBox;
class FolderList;
class QDialog;
class QLineEdit;
class QPushButton;
class QWidget;

// The controls and handlers the two folder pickers share, built into the picker dialog: the drive
// choice cboDrive, the folder list lstDir, the new-folder name edtFolder with "Make Folder" btnAdd,
// and OK and Cancel. The dialogs give the look, place the controls and set the tab order.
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

    // Tab order: cboDrive, lstDir, OK, Cancel, then the two new-folder controls in the order given.
    void setTabOrder(QWidget *fifth, QWidget *sixth);

    void setStartFolder(const QString &folder) { m_startFolder = folder; }
    // The folder lstDir showed when OK was pressed; empty before that.
    QString chosenFolder() const { return m_chosenFolder; }

public Q_SLOTS:
    // Sets the list to the start folder when the dialog is first shown.
    void FormShow();
    void cboDriveChange();
    void btnAddClick();
    void btnOKClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showDriveOfList();

    QDialog *m_dialog;
    FolderPicker m_picker;
    QString m_startFolder;
    QString m_chosenFolder;
    bool m_shown = false;
};

// Shows a fresh picker dialog at startFolder, modally, and frees it: the folder chosen with OK,
// or "" when cancelled.
template <class Picker> QString executeFolderPicker(QWidget *parent, const QString &startFolder)
{
    Picker picker(parent);
    picker.setStartFolder(startFolder);
    if (picker.exec() != ModalResult::Ok)
        return {};
    return picker.chosenFolder();
}
