#pragma once

#include <QDialog>

class DriveComboBox;
class FolderList;
class FolderPickerForm;
class QLineEdit;
class QPushButton;

// "Find Directory": picks the FTP download folder. The twin of TfrmDriveSelect in the platform's
// own look: resizable, button-coloured, placed where it was designed. The result is the folder
// the list shows when OK is pressed.
class TfrmFindDirectory : public QDialog {
    Q_OBJECT
public:
    static constexpr char Caption[] = "Find Directory";
    // Where the window's top-left corner was designed to be, from the screen's usable area.
    static constexpr QPoint DesignedPosition{192, 133};

    explicit TfrmFindDirectory(QWidget *parent = nullptr);

    // Shows a fresh picker at startFolder, modally, and frees it. The folder chosen with OK, or
    // "" when cancelled.
    static QString execute(QWidget *parent, const QString &startFolder);

    // Where the list starts when the dialog is shown (the caller gives "C:\" for none).
    void setStartFolder(const QString &folder);
    // The folder the list showed when OK was pressed; "" otherwise.
    QString chosenFolder() const;

    // The class's ignore-next-drive-change mark, shared by every opening.
    static bool &ignoreNextDriveChange();

    void setVisible(bool visible) override;

    DriveComboBox *cboDrive;
    FolderList *lstDir;
    QLineEdit *edtFolder;
    QPushButton *btnAdd;
    QPushButton *btnOK;
    QPushButton *btnCancel;

public Q_SLOTS:
    // Escape and the close box give Cancel (2).
    void reject() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeControls();

    FolderPickerForm *m_form;
    bool m_placed = false;
};
