#pragma once

#include "gui/messagedialog.h"

// Information message with one OK button (result OK, 1); the only message dialog that can be
// resized, and its label keeps its size when it is.
class TfrmMessage : public MessageDialog {
    Q_OBJECT
public:
    explicit TfrmMessage(QWidget *parent = nullptr);

    ShapeButton *btnOK;
};
