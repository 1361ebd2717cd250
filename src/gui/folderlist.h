#pragma once

#include <QListWidget>

class FolderPicker;

// The folder list of the pickers, drawn as the Windows one: the root and each folder down to the
// shown one as open folders, indented step by step, then the shown folder's subfolders. A
// double-click or Enter opens the item; a single click only selects it.
class FolderList : public QListWidget {
    Q_OBJECT
public:
    explicit FolderList(FolderPicker &picker, QWidget *parent = nullptr);

    // The folder shown ("C:\Backup").
    QString folder() const;

    // Reads the shown folder again. With keepSelection a selected item stays selected;
    // otherwise the shown folder's own item is.
    void refresh(bool keepSelection = false);

    // Opens the item at a row, as a double-click does.
    void openRow(int row);

Q_SIGNALS:
    // The shown folder changed through the list itself.
    void folderChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    FolderPicker &m_picker;
};
