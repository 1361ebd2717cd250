#pragma once

#include <QRect>
#include <QString>

class QButtonGroup;
class QDateTimeEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

// The pages of the main window's page area. Each builder makes one page, hidden, and returns the
// widgets the window works with, so the window connects them directly.
namespace MainPanels {

inline constexpr QRect PageGeometry(122, 216, 471, 249);

// A white page with its heading, its description, its hidden "Processing" label and the
// captions of the two meters, as the flows' pages have them.
QFrame *page(QWidget *parent, const QString &name, const QString &heading, const QString &description,
             const QString &processingLabel, bool meterCaptions);

// The pages that only describe their group: Archive, Restore, Delete, View, Merge, E-Mail.
QFrame *archive(QWidget *parent);
QFrame *restore(QWidget *parent);
QFrame *deleteFiles(QWidget *parent);
QFrame *view(QWidget *parent);
QFrame *merge(QWidget *parent);
QFrame *email(QWidget *parent);
QFrame *ftp(QWidget *parent);

struct RestoreSelect {
    QFrame *frame;
    QListWidget *fileList;
    QPushButton *getFileList;
    QPushButton *restoreFiles;
};
RestoreSelect restoreSelect(QWidget *parent);

struct SelectReports {
    QFrame *frame;
    QDateTimeEdit *begin;
    QDateTimeEdit *end;
    QPushButton *deleteReports;
};
SelectReports selectReports(QWidget *parent);

// The PLU/UPC pages: the Program Id list and its buttons.
struct ProgramIds {
    QFrame *frame;
    QListWidget *list;
    QPushButton *selected;
    QPushButton *all;
    QPushButton *fileList; // "Get Program IDs", on the restore page only
};
ProgramIds archivePlu(QWidget *parent);
ProgramIds emailPlu(QWidget *parent);
ProgramIds restorePlu(QWidget *parent);

// The sibling products' pages: where to archive from, the custom location and Archive.
struct SourcePage {
    QFrame *frame;
    QGroupBox *choice;
    QButtonGroup *buttons;
    QLabel *locationLabel;
    QLineEdit *location;
    QPushButton *browse;
    QPushButton *archive;
};
SourcePage snapwell(QWidget *parent);
SourcePage ferrow(QWidget *parent);

struct Brackwater {
    QFrame *frame;
    QLineEdit *location;
    QPushButton *browse;
    QPushButton *archive;
};
Brackwater brackwater(QWidget *parent);

} // namespace MainPanels
