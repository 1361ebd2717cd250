#pragma once

#include <QWidget>

// The blue-to-white band along the bottom of the agent's white dialogs. It keeps itself aligned to
// its parent's bottom edge across the full width, also when the parent is resized.
class GradientBand : public QWidget {
    Q_OBJECT
public:
    static constexpr int DefaultHeight = 22;

    explicit GradientBand(QWidget *parent, int height = DefaultHeight);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followParent();
};
