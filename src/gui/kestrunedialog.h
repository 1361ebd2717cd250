#pragma once

#include <QDialog>

class GradientBand;

// The white, screen-centred dialog of the agent with the gradient band along its bottom edge
// (object name "Image1"). Escape clicks the cancel button when there is one and does nothing
// otherwise; the title-bar close box gives Cancel (2).
class KestruneDialog : public QDialog {
    Q_OBJECT
public:
    enum class Border { Dialog, Resizable };

    KestruneDialog(QWidget *parent, const QString &caption, const QSize &clientSize, Border border);

    GradientBand *band() const { return m_band; }

    void setVisible(bool visible) override;

public Q_SLOTS:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    GradientBand *m_band;
    bool m_placed = false;
};
