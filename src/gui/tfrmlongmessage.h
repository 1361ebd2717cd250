#pragma once

#include "gui/messagedialog.h"

// Yes/No question with room for a long explanation: Yes (6), No or Escape (7), close box (2).
class TfrmLongMessage : public MessageDialog {
    Q_OBJECT
public:
    explicit TfrmLongMessage(QWidget *parent = nullptr);

    ShapeButton *fcShapeBtn1;
    ShapeButton *fcShapeBtn2;
};
