#pragma once

#include <QString>

#include "base/appstate.h"
#include "gui/kestrunedialog.h"

class QCheckBox;
class QGroupBox;
class ShapeButton;

// "AutoRun Options": what the Auto Run does at the next start, one check box per category and
// phase ([AutoRun], [AutoEmail], [AutoUp], [AutoDown] of the Settings File). The e-mail column is
// open only once the e-mail options were saved ("EmailOptsOK"). OK writes all its keys at once;
// Cancel and the close box write nothing.
class TfrmAutoRunOpt : public KestruneDialog {
    Q_OBJECT
public:
    static constexpr char Caption[] = "AutoRun Options";
    static constexpr int RowCount = CategoryCount; // one row per category, in the table's order

    // settingsPath: the Settings File the dialog reads and writes.
    explicit TfrmAutoRunOpt(const QString &settingsPath, QWidget *parent = nullptr);

    // What the check boxes say now, as the keys store it.
    AutoRunFlags flags() const;

    QCheckBox *chkActive;
    QGroupBox *grpAutoRun;
    QCheckBox *chkLargeFiles;
    // [AutoRun] "VerifyBeforeSend": each new archive is read back before it is mailed or uploaded.
    QCheckBox *chkVerifyBeforeSend;
    ShapeButton *btnOK;
    ShapeButton *btnCancel;

private Q_SLOTS:
    void FormCreate();
    void btnOKClick();

private:
    const QString m_settingsPath;
    // The four check boxes of a row: archive, e-mail, upload, download.
    struct Row {
        QCheckBox *archive;
        QCheckBox *email;
        QCheckBox *up;
        QCheckBox *down;
        bool AutoRunSection::*key;
    };
    Row m_rows[RowCount];
};
