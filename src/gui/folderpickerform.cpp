/*
 * Builds the shared controls of a folder picker dialog and wires them to one FolderPicker, whose
 * warnings appear as platform message boxes over the dialog. The form filters the dialog's events,
 * so the first Show event runs FormShow, which sets the picker to the start folder and loads the
 * drives and the list. After that, the drive choice, the list and Make Folder all act on the
 * picker, and their handlers then refresh the list or the drive shown. OK copies the picker's
 * folder into the chosen folder before ending the dialog with Ok.
 */
#include "gui/folderpickerform.h"

#include "gui/platformmessagebox.h"
#include "base/modalresult.h"
#include "gui/artwork.h"
#include "gui/drivecombobox.h"
#include "gui/folderlist.h"
#include "gui/shapebutton.h"
#include "base/userinterface.h"

#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

using Artwork::arial;

// The picker gets the mark by reference, together with a callback that shows its text as a warning
// box titled with the application's display name.
FolderPickerForm::FolderPickerForm(QDialog *dialog, bool &ignoreNextChange, Look look)
    : QObject(dialog), m_dialog(dialog), m_picker(ignoreNextChange, [dialog](const QString &text) {
          showPlatformMessageBox(dialog, text, QGuiApplication::applicationDisplayName(), UserInterface::MbOk,
                                 UserInterface::MbIconWarning);
      })
{
    cboDrive = new DriveComboBox(dialog);
    cboDrive->setObjectName(QStringLiteral("cboDrive"));
    lstDir = new FolderList(m_picker, dialog);
    lstDir->setObjectName(QStringLiteral("lstDir"));
    edtFolder = new QLineEdit(dialog);
    edtFolder->setObjectName(QStringLiteral("edtFolder"));
    edtFolder->setPlaceholderText(QStringLiteral("New folder name"));
    // One filter watches both objects: the name field for Enter and the dialog for its first Show.
    edtFolder->installEventFilter(this);
    dialog->installEventFilter(this);

    if (look == Look::Kestrune) {
        for (QWidget *w : {static_cast<QWidget *>(cboDrive), static_cast<QWidget *>(lstDir),
                           static_cast<QWidget *>(edtFolder)})
            w->setFont(arial(12));
        auto *ok = new ShapeButton(ShapeButton::Kind::Ok, dialog);
        ok->setModalResult(ModalResult::None); // closed by btnOKClick, after the folder is taken
        auto *cancel = new ShapeButton(ShapeButton::Kind::Cancel, dialog);
        auto *add = new ShapeButton(dialog);
        add->setText(QStringLiteral("Make Folder"));
        btnOK = ok;
        btnCancel = cancel;
        btnAdd = add;
    } else {
        btnOK = new QPushButton(Artwork::glyph(Artwork::Glyph::Check), QStringLiteral("OK"), dialog);
        btnCancel = new QPushButton(Artwork::glyph(Artwork::Glyph::Cross), QStringLiteral("Cancel"), dialog);
        btnAdd = new QPushButton(QStringLiteral("Make Folder"), dialog);
        // Only the System buttons get a Cancel handler here.
        connect(btnCancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(ModalResult::Cancel); });
    }
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    // No button becomes default on focus, so OK, the one default button, gets Enter unless a
    // control takes the key first, as the list and the name field do.
    for (QPushButton *button : {btnOK, btnCancel, btnAdd})
        button->setAutoDefault(false);
    btnOK->setDefault(true);

    connect(lstDir, &FolderList::folderChanged, this, &FolderPickerForm::showDriveOfList);
    connect(cboDrive, &QComboBox::currentIndexChanged, this, &FolderPickerForm::cboDriveChange);
    connect(btnAdd, &QPushButton::clicked, this, &FolderPickerForm::btnAddClick);
    connect(btnOK, &QPushButton::clicked, this, &FolderPickerForm::btnOKClick);
}

void FolderPickerForm::setTabOrder(QWidget *fifth, QWidget *sixth)
{
    // Six widgets give five pairs: cboDrive to lstDir, lstDir to OK, OK to Cancel, Cancel to
    // fifth, and fifth to sixth.
    QWidget *const chain[] = {cboDrive, lstDir, btnOK, btnCancel, fifth, sixth};
    for (size_t i = 0; i + 1 < std::size(chain); ++i)
        QWidget::setTabOrder(chain[i], chain[i + 1]);
}

void FolderPickerForm::FormShow()
{
    // The picker is set first because the drive list, the folder list and the drive choice all
    // read from it.
    m_picker.setFolder(m_startFolder);
    cboDrive->refreshDrives();
    lstDir->refresh();
    showDriveOfList();
    cboDrive->setFocus();
}

void FolderPickerForm::cboDriveChange()
{
    const QChar chosen = cboDrive->drive();
    // A null QChar from drive() leaves both the picker and the list alone.
    if (chosen.isNull())
        return;
    // The list is rebuilt only when the picker reports Moved.
    if (m_picker.changeDrive(chosen) == FolderPicker::DriveChange::Moved)
        lstDir->refresh();
    // The choice always names the list's drive, also when the list stayed.
    showDriveOfList();
}

void FolderPickerForm::btnAddClick()
{
    m_picker.makeFolder(edtFolder->text());
    // With keepSelection, the row that was selected is found again by its text and depth instead
    // of jumping back to the shown folder's row.
    lstDir->refresh(true);
}

void FolderPickerForm::btnOKClick()
{
    // The folder is taken before done(), so chosenFolder is already set when exec returns.
    m_chosenFolder = m_picker.folder();
    m_dialog->done(ModalResult::Ok);
}

void FolderPickerForm::showDriveOfList()
{
    cboDrive->setDrive(m_picker.drive());
}

bool FolderPickerForm::eventFilter(QObject *watched, QEvent *event)
{
    // m_shown limits FormShow to the first Show, so hiding and showing the dialog again keeps the
    // user's place.
    if (watched == m_dialog && event->type() == QEvent::Show && !m_shown) {
        m_shown = true;
        FormShow();
    }
    // Enter in the name field makes the folder instead of closing the dialog.
    if (watched == edtFolder && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnAdd->click();
            // Returning true consumes the key before the line edit or the dialog sees it.
            return true;
        }
    }
    // Every other event passes on unchanged, including the dialog's Show.
    return QObject::eventFilter(watched, event);
}
