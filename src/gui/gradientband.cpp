/*
 * Paints a band with a left-to-right blue-to-white gradient and a top-to-bottom sheen, and keeps
 * it on its parent's bottom edge. The constructor installs the band as an event filter on the
 * parent, so each parent Resize runs followParent again.
 */
#include "gui/gradientband.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

GradientBand::GradientBand(QWidget *parent, int height) : QWidget(parent)
{
    setFixedHeight(height);
    // Both fills cover the whole rect, so Qt need not clear the background before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (parent)
        parent->installEventFilter(this);
    followParent();
}

void GradientBand::followParent()
{
    // With a 400x300 parent and height 22, the band goes to (0, 278, 400, 22); without a parent it
    // stays where it is.
    if (QWidget *owner = parentWidget())
        setGeometry(0, owner->height() - height(), owner->width(), height());
}

bool GradientBand::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        followParent();
    return QWidget::eventFilter(watched, event);
}

void GradientBand::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF area = rect();

    QLinearGradient across(area.topLeft(), area.topRight());
    across.setColorAt(0.0, QColor(0x1f, 0x5f, 0xa8));
    across.setColorAt(0.45, QColor(0x6f, 0xa0, 0xdc));
    across.setColorAt(1.0, Qt::white);
    painter.fillRect(area, across);

    // A soft sheen on the upper half gives the band some depth.
    QLinearGradient down(area.topLeft(), area.bottomLeft());
    down.setColorAt(0.0, QColor(255, 255, 255, 70));
    down.setColorAt(0.5, QColor(255, 255, 255, 0));
    down.setColorAt(1.0, QColor(0, 0, 0, 18));
    painter.fillRect(area, down);
}
