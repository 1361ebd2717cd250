#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

class QButtonGroup;
class QFont;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QWidget;

// The pieces every page of the main window is made of, in the agent's one look.
namespace PageWidgets {

QLabel *label(QWidget *parent, const QString &name, const QString &text, const QRect &geometry, const QFont &font);
// A rounded button, as the dialogs have them.
QPushButton *button(QWidget *parent, const QString &name, const QString &text, const QRect &geometry);
// A list with its caption label just above it.
QListWidget *checkList(QWidget *parent, const QString &name, const QString &caption, const QRect &geometry);
// A radio group of the default and the custom data locations; its buttons have the ids 0 and 1.
QGroupBox *sourceChoice(QWidget *parent, const QString &name, const QString &title, QButtonGroup **buttons);
// A hidden white frame without a border.
QFrame *whitePanel(QWidget *parent, const QString &name, const QRect &geometry);

// Checks a radio group's button by index, as a radio group takes an index: above the last item is
// the last, below 0 is none.
void checkRadioIndex(QButtonGroup *group, int index);
// Fills a check list with unchecked items.
void fillCheckList(QListWidget *list, const QStringList &items);
// The texts of a list's items, all or the checked ones, in list order.
QStringList listTexts(const QListWidget *list, bool checkedOnly);

} // namespace PageWidgets
