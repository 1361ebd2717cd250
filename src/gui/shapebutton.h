#pragma once

#include <QPushButton>

// A rounded push button in the agent's look (bold Arial 13 px). A button of kind Ok, Cancel, Yes or
// No carries the standard caption, glyph and modal result of that kind; Cancel also answers Escape. A non-zero modal result closes the dialog it
// sits in with that result when clicked; the cancel flag makes the dialog's Escape key click it.
class ShapeButton : public QPushButton {
    Q_OBJECT
public:
    enum class Kind { Custom, Ok, Cancel, Yes, No };

    explicit ShapeButton(QWidget *parent = nullptr);
    ShapeButton(Kind kind, QWidget *parent);

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);

    int modalResult() const { return m_modalResult; }
    void setModalResult(int result) { m_modalResult = result; }

    bool isCancel() const { return m_cancel; }
    void setCancel(bool cancel) { m_cancel = cancel; }

    // The visible, enabled cancel button among the children of a window, or null.
    static ShapeButton *cancelButtonOf(QWidget *window);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void closeWithResult();

    Kind m_kind = Kind::Custom;
    int m_modalResult = 0;
    bool m_cancel = false;
};
