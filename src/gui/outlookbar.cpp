/*
 * Builds a navigation bar from groups, each a checkable button in one exclusive button group plus
 * an icon-mode list. setOpenGroup chooses the visible list. layoutGroups stacks the buttons up to
 * the open group at the top and the rest at the bottom, fitting the open list between them. A
 * short animation feeds layoutGroups fractions from 0 to 1 to slide from the previous layout.
 * Items keep their text and image index in custom roles, so setDisplayMode can rebuild their text,
 * icon and height for any mode.
 */
#include "gui/outlookbar.h"

#include "gui/artwork.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QVariantAnimation>

#include <algorithm>

namespace {
constexpr int ButtonHeight = 25;
// Items keep their full text and image index in these roles because the shown text or icon is
// cleared in some modes and must be restored from here.
constexpr int ImageRole = Qt::UserRole;
constexpr int TextRole = Qt::UserRole + 1;
// The slide lasts 7 × 15 = 105 milliseconds.
constexpr int AnimationSteps = 7;
} // namespace

OutlookBar::OutlookBar(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setObjectName(QStringLiteral("fcOutlookBar1"));
    setStyleSheet(QStringLiteral(
        "OutlookBar { background: #4a6f9c; border: 1px solid #2c4a70; }"
        "QPushButton[outlookGroup=\"true\"] { font: bold 12px 'Arial'; color: #10253f;"
        "  border: 1px solid #2c4a70; border-radius: 4px;"
        "  background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #f4f8fd, stop:1 #c6d7ec); }"
        "QPushButton[outlookGroup=\"true\"]:hover { background: qlineargradient(x1:0,y1:0,x2:0,y2:1,"
        "  stop:0 #ffffff, stop:1 #d8e6f6); }"
        "QPushButton[outlookGroup=\"true\"]:checked { color: #ffffff; background: qlineargradient("
        "  x1:0,y1:0,x2:0,y2:1, stop:0 #3d7cc9, stop:1 #1f5fa8); }"
        "QPushButton[outlookGroup=\"true\"]:disabled { color: #8a98aa; }"
        "QListWidget { background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 #e4edf7, stop:1 #f5f8fc);"
        "  border: none; color: #10253f; font: 11px 'Arial'; outline: 0; }"
        "QListWidget::item { border-radius: 4px; padding: 2px; }"
        "QListWidget::item:hover { background: rgba(31,95,168,30); }"
        "QListWidget::item:selected { background: rgba(31,95,168,60); color: #10253f; }"
        "QListWidget:disabled { color: #8a98aa; }"
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
        "QScrollBar::handle:vertical { background: #9fb6d3; border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));

    auto *exclusive = new QButtonGroup(this);
    exclusive->setExclusive(true);
    // The exclusive group is kept as a dynamic property, not a member; addGroup reads it back to
    // add each button, so only one button is checked at a time.
    setProperty("buttonGroup", QVariant::fromValue(static_cast<QObject *>(exclusive)));

    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(AnimationSteps * 15);
    // Each animation value from 0 to 1 lays the bar out at that fraction of the slide.
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { layoutGroups(v.toDouble()); });
}

int OutlookBar::addGroup(const QString &buttonName, const QString &caption, const QString &hint,
                         const QString &listName)
{
    Group g;
    g.button = new QPushButton(caption, this);
    g.button->setObjectName(buttonName);
    g.button->setProperty("outlookGroup", true);
    g.button->setCheckable(true);
    g.button->setToolTip(hint);
    g.button->setFocusPolicy(Qt::NoFocus);
    qobject_cast<QButtonGroup *>(property("buttonGroup").value<QObject *>())->addButton(g.button);

    g.list = new QListWidget(this);
    g.list->setObjectName(listName);
    g.list->setViewMode(QListView::IconMode);
    g.list->setFlow(QListView::TopToBottom);
    g.list->setWrapping(false);
    g.list->setMovement(QListView::Static);
    g.list->setResizeMode(QListView::Adjust);
    g.list->setIconSize(QSize(32, 32));
    g.list->setSpacing(5); // two neighbours' halves make the 10-pixel item spacing
    g.list->setWordWrap(true);
    g.list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g.list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    g.list->setSelectionMode(QAbstractItemView::SingleSelection);
    g.list->setFrameShape(QFrame::NoFrame);
    g.list->hide();

    // The index is taken before appending, so it equals this group's position and is what both
    // signals report for it.
    const int index = m_groups.size();
    m_groups.append(g);
    connect(g.button, &QPushButton::clicked, this, [this, index] {
        setOpenGroup(index);
        Q_EMIT groupClicked(index);
    });
    connect(g.list, &QListWidget::itemClicked, this, [this, index](QListWidgetItem *item) {
        Q_EMIT itemClicked(index, m_groups.at(index).list->row(item));
    });
    // The new group is placed at once but not opened; m_open stays -1 until setOpenGroup is
    // called.
    layoutGroups(1.0);
    return index;
}

namespace {

// An item's height for the mode: the icon (when shown) above as many lines as its text wraps to
// in the list's width, so "Select Program Files" or "Ferrow Interface V2" is never cut.
int itemHeight(const QListWidget *list, int width, const QString &shownText, bool icon)
{
    // An icon takes 32 pixels plus a 6-pixel gap. Text adds its wrapped height within the width
    // less 8, plus 8: two 13-pixel lines under an icon give 38 + 26 + 8 = 72. The floor is 44 with
    // an icon and 24 without.
    int height = icon ? 32 + 6 : 0;
    if (!shownText.isEmpty()) {
        const QRect lines = QFontMetrics(list->font())
                                .boundingRect(QRect(0, 0, width - 8, 1000), Qt::AlignHCenter | Qt::TextWordWrap,
                                              shownText);
        height += lines.height() + 8;
    }
    return std::max(height, icon ? 44 : 24);
}

} // namespace

void OutlookBar::addItem(int group, const QString &text, int imageIndex)
{
    auto *item = new QListWidgetItem(m_groups.at(group).list);
    item->setData(ImageRole, imageIndex);
    item->setData(TextRole, text);
    item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
    const QString shown = m_mode == IconsOnly ? QString() : text;
    // The width is the bar's width less 24 so items fit inside the list. The floor is 44 for an
    // empty padding item and 58 for one with text.
    item->setSizeHint(QSize(width() - 24, std::max(text.isEmpty() ? 44 : 58,
                                                   itemHeight(m_groups.at(group).list, width() - 24, shown,
                                                              m_mode != TextOnly))));
    if (text.isEmpty())
        item->setFlags(Qt::ItemIsEnabled); // padding only: never selected
    item->setText(m_mode == TextOnly || m_mode == IconsAndText ? text : QString());
    if (m_mode != TextOnly)
        item->setIcon(Artwork::navImage(imageIndex));
    else
        item->setText(text);
}

QString OutlookBar::standardText(const QListWidgetItem *item)
{
    return item->data(TextRole).toString();
}

void OutlookBar::setOpenGroup(int group)
{
    // Indexes out of range are ignored.
    if (group < 0 || group >= m_groups.size())
        return;
    // Checked even when the group is already open, so the button state follows a call from code as
    // well as a click.
    m_groups.at(group).button->setChecked(true);
    if (group == m_open)
        return;
    m_previous = m_open;
    m_open = group;
    // The old and new lists both stay visible so the slide shows them moving together;
    // layoutGroups hides the old one when the slide ends.
    for (int i = 0; i < m_groups.size(); ++i)
        m_groups.at(i).list->setVisible(i == m_open || i == m_previous);
    // The slide runs only when the bar is on screen and another group was open. On the first open,
    // or while the bar is hidden, it jumps straight to the final layout.
    if (isVisible() && m_previous >= 0) {
        m_animation->stop();
        m_animation->start();
    } else {
        layoutGroups(1.0);
    }
}

void OutlookBar::setDisplayMode(DisplayMode mode, const QList<int> &keepTextGroups)
{
    m_mode = mode;
    for (int g = 0; g < m_groups.size(); ++g) {
        QListWidget *list = m_groups.at(g).list;
        // keepText matters only in IconsOnly; in the other modes every item shows its text.
        const bool keepText = keepTextGroups.contains(g);
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem *item = list->item(i);
            const QString text = item->data(TextRole).toString();
            item->setIcon(mode == TextOnly ? QIcon() : Artwork::navImage(item->data(ImageRole).toInt()));
            item->setText(mode == IconsOnly && !keepText ? QString() : text);
            const bool showsText = !item->text().isEmpty();
            // The floors are 24 in TextOnly, 58 for an item still showing text and 44 for an icon
            // alone.
            const int least = mode == TextOnly ? 24 : (showsText ? 58 : 44);
            item->setSizeHint(QSize(width() - 24, std::max(least, itemHeight(list, width() - 24, item->text(),
                                                                             mode != TextOnly))));
        }
        // A zero icon size in TextOnly removes the space an empty icon would take.
        list->setIconSize(mode == TextOnly ? QSize(0, 0) : QSize(32, 32));
        // A list not shown keeps its old layout otherwise, and shows rows of the old height later.
        list->doItemsLayout();
    }
}

void OutlookBar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    layoutGroups(1.0);
}

void OutlookBar::layoutGroups(double slide)
{
    // One-pixel frame on each side, so the content area is 2 pixels smaller in each direction.
    const int w = width() - 2;
    const int h = height() - 2;
    const int n = m_groups.size();
    // The list area is what the buttons leave: a bar 252 high with eight groups gives h 250 and
    // 250 - 8 × 25 = 50. A bar too short gives 0.
    const int listHeight = std::max(0, h - n * ButtonHeight);
    // Buttons above and including the open group sit at the top, the rest at the bottom; during the
    // slide the buttons between the old and the new open group travel across the list area.
    for (int i = 0; i < n; ++i) {
        // A button at or above the given open group stacks from the top; a button below it is
        // pushed down by the list height.
        const auto top = [&](int open) { return i <= open ? i * ButtonHeight : i * ButtonHeight + listHeight; };
        const int to = top(m_open);
        const int from = m_previous >= 0 ? top(m_previous) : to;
        // Opening group 5 after group 2 moves buttons 3 to 5 from 125, 150 and 175 to 75, 100 and
        // 125. At slide 0.5, button 3 is at 125 + (-50 × 0.5) = 100.
        const int y = from + int((to - from) * slide);
        m_groups.at(i).button->setGeometry(1, 1 + y, w, ButtonHeight);
    }
    if (m_open < 0)
        return;
    const int openTop = m_groups.at(m_open).button->geometry().bottom() + 1;
    // The last group's list reaches the bar's bottom edge, 1 + h.
    const int openBottom = m_open + 1 < n ? m_groups.at(m_open + 1).button->geometry().top() : 1 + h;
    m_groups.at(m_open).list->setGeometry(1, openTop, w, std::max(0, openBottom - openTop));
    if (m_previous >= 0 && m_previous != m_open) {
        QListWidget *old = m_groups.at(m_previous).list;
        const int oldTop = m_groups.at(m_previous).button->geometry().bottom() + 1;
        const int oldBottom =
            m_previous + 1 < n ? m_groups.at(m_previous + 1).button->geometry().top() : 1 + h;
        old->setGeometry(1, oldTop, w, std::max(0, oldBottom - oldTop));
        // At the end of the slide the old list is hidden and m_previous cleared, so later layouts,
        // such as on resize, place every button at its final position.
        if (slide >= 1.0) {
            old->hide();
            m_previous = -1;
        }
    }
}
