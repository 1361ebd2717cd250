#pragma once

#include <QString>

#include "base/categorytable.h"
#include "gui/kestrunedialog.h"

class QGroupBox;
class QSpinBox;
class ShapeButton;

// "Archive Retention": per category how many days of archives and how many archives to keep
// ([Retention] "<Key>Days" and "<Key>Count"; 0 keeps all). OK writes two keys per category at once;
// Cancel and the close box write nothing.
class TfrmRetention : public KestruneDialog {
    Q_OBJECT
public:
    static constexpr char Caption[] = "Archive Retention";
    static constexpr int RowCount = CategoryCount; // one row per category, in the table's order

    explicit TfrmRetention(const QString &settingsPath, QWidget *parent = nullptr);

    QGroupBox *grpRetention;
    // Per row, in the order of the Auto Run options: spnLogDays, spnLogCount, ...
    QSpinBox *days[RowCount];
    QSpinBox *counts[RowCount];
    ShapeButton *btnOK;
    ShapeButton *btnCancel;

private Q_SLOTS:
    void FormCreate();
    void btnOKClick();

private:
    const QString m_settingsPath;
};
