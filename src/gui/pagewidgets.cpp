/*
 * Builds the standard widgets of the main window's pages and moves values between them and plain
 * data. Each builder creates its widget as a child of the given parent, which then owns it, sets
 * its object name and geometry, and returns it for the caller to wire up. checkRadioIndex and the
 * two list helpers work on what sourceChoice and checkList make. sourceChoice gives its buttons
 * the ids 0 and 1, so an index is also an id. fillCheckList puts in checkable items and listTexts
 * reads their texts back.
 */
#include "gui/pagewidgets.h"

#include "gui/artwork.h"
#include "gui/shapebutton.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

namespace PageWidgets {

// The parent owns the new label through Qt's parent-child tree, so the returned pointer is only
// for further setup and needs no deleting.
QLabel *label(QWidget *parent, const QString &name, const QString &text, const QRect &geometry, const QFont &font)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(font);
    label->setGeometry(geometry);
    return label;
}

QPushButton *button(QWidget *parent, const QString &name, const QString &text, const QRect &geometry)
{
    // A ShapeButton, so it paints its own rounded look; the font set here replaces the one its
    // constructor sets.
    auto *button = new ShapeButton(parent);
    button->setText(text);
    button->setObjectName(name);
    button->setFont(Artwork::arial(13, true));
    button->setGeometry(geometry);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QListWidget *checkList(QWidget *parent, const QString &name, const QString &caption, const QRect &geometry)
{
    // The caption sits 18 px above the list in a 16 px high label named after the list plus
    // "Label". For example, a list with top 100 gets its caption from y 82 to 98, leaving a 2 px
    // gap.
    label(parent, name + QStringLiteral("Label"), caption,
          QRect(geometry.left(), geometry.top() - 18, geometry.width(), 16), Artwork::arial(12, true));
    auto *list = new QListWidget(parent);
    list->setObjectName(name);
    list->setGeometry(geometry);
    list->setFont(Artwork::arial(12));
    return list;
}

QGroupBox *sourceChoice(QWidget *parent, const QString &name, const QString &title, QButtonGroup **buttons)
{
    auto *box = new QGroupBox(title, parent);
    box->setObjectName(name);
    box->setFont(Artwork::arial(12, true));
    auto *layout = new QVBoxLayout(box);
    *buttons = new QButtonGroup(box);
    const char *items[] = {"Default Data Locations", "Custom Data Locations"};
    for (int i = 0; i < 2; ++i) {
        auto *radio = new QRadioButton(QString::fromLatin1(items[i]), box);
        // Each radio button is named after the box with its index appended, and its id in the
        // group equals that index.
        radio->setObjectName(name + QString::number(i));
        radio->setFont(Artwork::arial(12));
        layout->addWidget(radio);
        (*buttons)->addButton(radio, i);
    }
    return box;
}

QFrame *whitePanel(QWidget *parent, const QString &name, const QRect &geometry)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setGeometry(geometry);
    // Without auto-fill the palette's Window colour would not be painted and the panel would show
    // its parent's background.
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Qt::white);
    panel->setPalette(palette);
    panel->setFrameShape(QFrame::NoFrame);
    panel->hide();
    return panel;
}

void checkRadioIndex(QButtonGroup *group, int index)
{
    // QButtonGroup::button looks the value up as an id, so index and id are treated as one, as in
    // the groups from sourceChoice. With two buttons, index 5 becomes 1; an empty group gives -1,
    // which finds no button.
    index = qMin(index, int(group->buttons().size()) - 1);
    if (QAbstractButton *item = group->button(index)) {
        item->setChecked(true);
    } else if (QAbstractButton *checked = group->checkedButton()) {
        // An exclusive group refuses to uncheck its checked button, so exclusivity is switched off
        // for the uncheck and back on after; a negative index thus leaves no button checked.
        group->setExclusive(false);
        checked->setChecked(false);
        group->setExclusive(true);
    }
}

void fillCheckList(QListWidget *list, const QStringList &items)
{
    // Clearing deletes the previous items, so any earlier item pointers become invalid.
    list->clear();
    for (const QString &text : items) {
        auto *item = new QListWidgetItem(text, list);
        // The list owns each item created with it as parent; adding the user-checkable flag is
        // what shows a checkbox.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

QStringList listTexts(const QListWidget *list, bool checkedOnly)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        // With checkedOnly false every item's text is taken whatever its check state.
        if (!checkedOnly || list->item(i)->checkState() == Qt::Checked)
            texts << list->item(i)->text();
    }
    return texts;
}

} // namespace PageWidgets
