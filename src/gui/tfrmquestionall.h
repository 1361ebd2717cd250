#pragma once

#include "gui/messagedialog.h"

// The per-file overwrite question: Yes To All (10), Yes (6), No or Escape (7), No To All (9),
// close box (2).
class TfrmQuestionAll : public MessageDialog {
    Q_OBJECT
public:
    explicit TfrmQuestionAll(QWidget *parent = nullptr);

    ShapeButton *btnYesAll;
    ShapeButton *fcShapeBtn1;
    ShapeButton *fcShapeBtn2;
    ShapeButton *btnNoAll;
};
