/*
 * Puts a FolderPickerForm in the agent's own dialog frame. The form creates the drive box, folder
 * list, new-folder row and buttons; this class exposes them, places them at fixed spots and
 * forwards the start folder and the result. Its ignore-next-drive-change mark is a single static,
 * so a value set during one opening is still there at the next.
 */
#include "gui/tfrmdriveselect.h"

#include "gui/drivecombobox.h"
#include "gui/folderlist.h"
#include "gui/folderpickerform.h"

#include <QLineEdit>
#include <QPushButton>

TfrmDriveSelect::TfrmDriveSelect(QWidget *parent)
    : KestruneDialog(parent, QString::fromLatin1(Caption), QSize(344, 225), Border::Dialog)
{
    setObjectName(QStringLiteral("frmDriveSelect"));
    m_form = new FolderPickerForm(this, ignoreNextDriveChange(), FolderPickerForm::Look::Kestrune);
    cboDrive = m_form->cboDrive;
    lstDir = m_form->lstDir;
    edtFolder = m_form->edtFolder;
    btnAdd = m_form->btnAdd;
    btnOK = m_form->btnOK;
    btnCancel = m_form->btnCancel;

    // New-folder row on top, the drive across the full width, the list, then OK and Cancel.
    edtFolder->setGeometry(8, 10, 229, 24);
    btnAdd->setGeometry(243, 8, 93, 27);
    cboDrive->setGeometry(8, 40, 329, 24);
    lstDir->setGeometry(8, 68, 329, 97);
    btnOK->setGeometry(81, 171, 86, 27);
    btnCancel->setGeometry(177, 171, 86, 27);

    // Puts the add button straight after the new-folder field, matching the top row's
    // left-to-right order.
    m_form->setTabOrder(edtFolder, btnAdd);
}

QString TfrmDriveSelect::execute(QWidget *parent, const QString &startFolder)
{
    return executeFolderPicker<TfrmDriveSelect>(parent, startFolder);
}

// A function-local static: one flag for the whole class, created on first use and handed by
// reference to each new form.
bool &TfrmDriveSelect::ignoreNextDriveChange()
{
    static bool mark = false;
    return mark;
}

void TfrmDriveSelect::setStartFolder(const QString &folder)
{
    m_form->setStartFolder(folder);
}

QString TfrmDriveSelect::chosenFolder() const
{
    return m_form->chosenFolder();
}
