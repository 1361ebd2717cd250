/*
 * Shows the same folder picker as a system-styled dialog. The window background takes the button
 * colour and FolderPickerForm supplies the controls. placeControls lays them out again on every
 * resize, so the list grows with the window. On the first show the window moves to a fixed offset
 * on its screen instead of being centred, and its ignore-next-drive-change mark is separate from
 * the white picker's.
 */
#include "gui/tfrmfinddirectory.h"

#include "base/modalresult.h"
#include "gui/drivecombobox.h"
#include "gui/folderlist.h"
#include "gui/folderpickerform.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {

// Outer 334 x 206 on a classic Windows frame (4 px borders, 19 px caption).
constexpr QSize ClientSize{326, 179};
// The right column is 117 wide for the new-folder edit and button; the left column gets what
// remains.
constexpr int Margin = 8;
constexpr int RightColumn = 117;

} // namespace

TfrmFindDirectory::TfrmFindDirectory(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFindDirectory"));
    setWindowTitle(QString::fromLatin1(Caption));
    // Title, system menu and close button only, with no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);
    // The designed client size is also the minimum, so placeControls never works with a smaller
    // window.
    resize(ClientSize);
    setMinimumSize(ClientSize);

    m_form = new FolderPickerForm(this, ignoreNextDriveChange(), FolderPickerForm::Look::System);
    cboDrive = m_form->cboDrive;
    lstDir = m_form->lstDir;
    edtFolder = m_form->edtFolder;
    btnAdd = m_form->btnAdd;
    btnOK = m_form->btnOK;
    btnCancel = m_form->btnCancel;
    placeControls();

    // Here the add button comes before the field, the reverse of the white picker's order.
    m_form->setTabOrder(btnAdd, edtFolder);
}

QString TfrmFindDirectory::execute(QWidget *parent, const QString &startFolder)
{
    return executeFolderPicker<TfrmFindDirectory>(parent, startFolder);
}

bool &TfrmFindDirectory::ignoreNextDriveChange()
{
    static bool mark = false;
    return mark;
}

void TfrmFindDirectory::setStartFolder(const QString &folder)
{
    m_form->setStartFolder(folder);
}

QString TfrmFindDirectory::chosenFolder() const
{
    return m_form->chosenFolder();
}

void TfrmFindDirectory::reject()
{
    // Escape and the close box both end the dialog here, with ModalResult::Cancel.
    done(ModalResult::Cancel);
}

void TfrmFindDirectory::setVisible(bool visible)
{
    // At its designed place, not centred on the owner; placed before the first show.
    if (visible && !m_placed) {
        m_placed = true;
        // Uses the owner's screen when there is one, else the dialog's own; DesignedPosition is an
        // offset from that screen's available top left.
        if (QScreen *where = parentWidget() ? parentWidget()->screen() : screen())
            move(where->availableGeometry().topLeft() + DesignedPosition);
    }
    QDialog::setVisible(visible);
}

void TfrmFindDirectory::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeControls();
}

void TfrmFindDirectory::placeControls()
{
    // Drive, list, OK and Cancel in the left column; the new folder in the right one. The list
    // takes what a larger window gives.
    const int leftWidth = width() - 3 * Margin - RightColumn;
    const int rightX = width() - Margin - RightColumn;
    const int buttonsY = height() - Margin - 28;
    cboDrive->setGeometry(Margin, Margin, leftWidth, 24);
    lstDir->setGeometry(Margin, 38, leftWidth, buttonsY - 8 - 38);
    // With a left column of 185, each button is 88 wide: OK sits at 8 and Cancel at 105, so Cancel
    // ends at the column's edge, 193.
    const int buttonWidth = (leftWidth - Margin) / 2;
    btnOK->setGeometry(Margin, buttonsY, buttonWidth, 28);
    btnCancel->setGeometry(leftWidth + Margin - buttonWidth, buttonsY, buttonWidth, 28);
    edtFolder->setGeometry(rightX, Margin, RightColumn, 24);
    btnAdd->setGeometry(rightX, 38, RightColumn, 28);
}
