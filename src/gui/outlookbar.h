#pragma once

#include <QFrame>
#include <QList>

class QListWidget;
class QPushButton;
class QVariantAnimation;

// A vertical outlook-style bar: one button per group, exactly one group open, and the open group's
// item list between the buttons above it and the buttons below it.
class OutlookBar : public QFrame {
    Q_OBJECT
public:
    enum DisplayMode { TextOnly, IconsAndText, IconsOnly };

    explicit OutlookBar(QWidget *parent = nullptr);

    // Adds a group whose button is named `buttonName` and whose list is named `listName`.
    int addGroup(const QString &buttonName, const QString &caption, const QString &hint,
                 const QString &listName);
    // Adds an item to a group's list; an image index beyond the image list shows no picture.
    void addItem(int group, const QString &text, int imageIndex);

    int groupCount() const { return m_groups.size(); }
    QPushButton *groupButton(int group) const { return m_groups.at(group).button; }
    QListWidget *list(int group) const { return m_groups.at(group).list; }
    int openGroup() const { return m_open; }

    // Opens a group's list (with the bar's short slide) without announcing a click.
    void setOpenGroup(int group);

    // The display modes of the pop-up menu; `keepTextGroups` keep their texts in IconsOnly mode.
    void setDisplayMode(DisplayMode mode, const QList<int> &keepTextGroups);
    DisplayMode displayMode() const { return m_mode; }

    static QString standardText(const class QListWidgetItem *item);

Q_SIGNALS:
    void groupClicked(int group);
    void itemClicked(int group, int item);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Group {
        QPushButton *button = nullptr;
        QListWidget *list = nullptr;
    };
    void layoutGroups(double slide);

    QList<Group> m_groups;
    int m_open = -1;
    int m_previous = -1;
    DisplayMode m_mode = IconsAndText;
    QVariantAnimation *m_animation = nullptr;
};
