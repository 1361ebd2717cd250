#pragma once

#include "gui/messagedialog.h"

// Yes/No question. Yes gives Yes (6). No closes the form like the close box does, so it gives
// Cancel (2) and never No (7); callers take Cancel as the "No" answer.
class TfrmYesNo : public MessageDialog {
    Q_OBJECT
public:
    explicit TfrmYesNo(QWidget *parent = nullptr);

    ShapeButton *fcShapeBtn1;
    ShapeButton *fcShapeBtn2;

private Q_SLOTS:
    void fcShapeBtn2Click();
};
