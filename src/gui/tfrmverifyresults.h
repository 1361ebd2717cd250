#pragma once

#include "archive/archiveverify.h"
#include "gui/kestrunedialog.h"

class QLabel;
class QListWidget;
class ShapeButton;

// "Verify Archives": the result of reading the agent's archives whole, one line per archive as
// --verify prints it (the bad ones first and in red), and the count.
class TfrmVerifyResults : public KestruneDialog {
    Q_OBJECT
public:
    static constexpr char Caption[] = "Verify Archives";

    TfrmVerifyResults(const QList<ArchiveVerify::Result> &results, QWidget *parent = nullptr);

    QLabel *lblSummary;
    QListWidget *lstResults;
    ShapeButton *btnOK;
};
