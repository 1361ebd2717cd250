/*
 * Shows a FolderPicker's path as a flat list: one open-folder row for each path component, each
 * one indent step deeper, followed by the last component's subfolders at the next depth. Each row
 * stores its depth under LevelRole, and IndentDelegate reads it to shift the painted rect and
 * widen the size hint. A double-click and Enter both go through openRow, which asks the picker to
 * move, rebuilds the list with refresh and then emits folderChanged. Callers also use refresh
 * after changing the picker themselves.
 */
#include "gui/folderlist.h"

#include "base/folderpicker.h"

#include <QKeyEvent>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {

// The depth of a row below the root, stored as item data; a row without it reads as depth 0.
constexpr int LevelRole = Qt::UserRole;
// Pixels of indent per depth step: a row at depth 2 starts 2 + 2 * 12 = 26 pixels right of the
// row's left edge.
constexpr int Indent = 12;

// Indents each row by its depth below the root.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem shifted(option);
        shifted.rect.setLeft(option.rect.left() + 2 + index.data(LevelRole).toInt() * Indent);
        QStyledItemDelegate::paint(painter, shifted, index);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The width grows by the same offset paint adds, so the hint still covers the indented
        // text.
        return {size.width() + 2 + index.data(LevelRole).toInt() * Indent, size.height()};
    }
};

} // namespace

FolderList::FolderList(FolderPicker &picker, QWidget *parent) : QListWidget(parent), m_picker(picker)
{
    setItemDelegate(new IndentDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(16, 16));
    // All rows share one height, which lets the view size them without measuring each one.
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { openRow(row(item)); });
}

QString FolderList::folder() const
{
    return m_picker.folder();
}

void FolderList::refresh(bool keepSelection)
{
    // The current row's text and depth are taken before clear() deletes the items; depth -1 when
    // nothing is current matches no row.
    const int previousRow = currentRow();
    const QString previousText = currentItem() ? currentItem()->text() : QString();
    const int previousLevel = currentItem() ? currentItem()->data(LevelRole).toInt() : -1;

    clear();
    const QStringList path = m_picker.components();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    // Rows 0 to path.size() - 1 are the path components, so openRow treats any row below
    // components().size() as a component.
    for (int level = 0; level < path.size(); ++level) {
        auto *item = new QListWidgetItem(open, path.at(level), this);
        item->setData(LevelRole, level);
    }
    const int depth = int(path.size());
    for (const QString &name : m_picker.subfolders()) {
        auto *item = new QListWidgetItem(closed, name, this);
        item->setData(LevelRole, depth);
    }

    // The default is the shown folder's own row, the last component; with an empty path this is
    // -1, which leaves no current row.
    int select = depth - 1;
    // Rows are matched by text and depth rather than by row number, so a selected subfolder stays
    // selected when a new folder shifts the rows; with no match the default stays.
    if (keepSelection && previousRow >= 0) {
        for (int r = 0; r < count(); ++r) {
            if (item(r)->text() == previousText && item(r)->data(LevelRole).toInt() == previousLevel) {
                select = r;
                break;
            }
        }
    }
    setCurrentRow(select);
    scrollToItem(currentItem());
}

void FolderList::openRow(int row)
{
    QListWidgetItem *target = item(row);
    if (!target)
        return;
    const int components = int(m_picker.components().size());
    if (row < components)
        m_picker.openComponent(row);
    else
        m_picker.openSubfolder(target->text());
    // The list is rebuilt before folderChanged, so listeners already see the new rows.
    refresh();
    Q_EMIT folderChanged();
}

void FolderList::keyPressEvent(QKeyEvent *event)
{
    // Return and keypad Enter both open the current row and are accepted, so the key goes no
    // further, neither to the base list nor to the dialog's default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openRow(currentRow());
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}
