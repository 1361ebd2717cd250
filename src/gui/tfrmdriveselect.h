#pragma once

#include "gui/kestrunedialog.h"

class DriveComboBox;
class FolderList;
class FolderPickerForm;
class QLineEdit;
class QPushButton;

// "Select Directory": picks the custom archive destination, in the agent's white look. The
// result is the folder the list shows when OK is pressed.
class TfrmDriveSelect : public KestruneDialog {
    Q_OBJECT
public:
    static constexpr char Caption[] = "Select Directory";

    explicit TfrmDriveSelect(QWidget *parent = nullptr);

    // Shows a fresh picker at startFolder, modally, and frees it. The folder chosen with OK, or
    // "" when cancelled.
    static QString execute(QWidget *parent, const QString &startFolder);

    // Where the list starts when the dialog is shown.
    void setStartFolder(const QString &folder);
    // The folder the list showed when OK was pressed; "" otherwise.
    QString chosenFolder() const;

    // The class's ignore-next-drive-change mark, shared by every opening.
    static bool &ignoreNextDriveChange();

    DriveComboBox *cboDrive;
    FolderList *lstDir;
    QLineEdit *edtFolder;
    QPushButton *btnAdd;
    QPushButton *btnOK;
    QPushButton *btnCancel;

private:
    FolderPickerForm *m_form;
};
