#pragma once

#include <QString>

#include "gui/kestrunedialog.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class ShapeButton;

// "Destination Path Options": where archives go, [Data] "PathType" (0 the Archive Folder,
// 1 the custom folder) and "Path". OK stores both in the Settings File and closes with OK (1);
// the caller then takes pathType() and path(). Cancel writes and changes nothing.
//
//   TfrmPathOption dlg(this);
//   if (dlg.exec() == QDialog::Accepted) { state.pathType = dlg.pathType(); state.path = dlg.path(); }
class TfrmPathOption : public KestruneDialog {
    Q_OBJECT
public:
    static constexpr char Caption[] = "Destination Path Options";

    // settingsPath: the Settings File the dialog reads and writes.
    explicit TfrmPathOption(const QString &settingsPath, QWidget *parent = nullptr);

    // The values OK stored; before that, what the dialog shows.
    int pathType() const;
    QString path() const;

    // The checked item of rgpPathOption, -1 for none.
    int radioIndex() const;

    QGroupBox *rgpPathOption;
    QLabel *lblLocation;
    QLineEdit *edtLocation;
    ShapeButton *btnBrowse;
    ShapeButton *btnOK;
    ShapeButton *btnCancel;

private Q_SLOTS:
    void FormCreate();
    void rgpPathOptionClick();
    void btnBrowseClick();
    void btnOKClick();

private:
    const QString m_settingsPath;
    void setRadioIndex(int index);

    QButtonGroup *m_items;
    bool m_stored = false;
    int m_pathType = 0;
    QString m_path;
};
