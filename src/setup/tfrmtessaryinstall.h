#pragma once

#include <QWidget>

class QLabel;

// The setup program's main window: a gradient backdrop with the product title along its top and
// the advertisement panel in front. It stays behind the wizard's pages while they run.
class TfrmTessaryInstall : public QWidget {
    Q_OBJECT
public:
    explicit TfrmTessaryInstall(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
