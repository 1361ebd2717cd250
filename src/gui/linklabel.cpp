/*
 * A plain-text label drawn as a link (11-pixel underlined blue Arial, hand cursor, the hint as
 * tooltip). It emits clicked() when a left press is followed by a left release inside its rect.
 */
#include "gui/linklabel.h"

#include <QMouseEvent>

LinkLabel::LinkLabel(const QString &text, const QString &hint, QWidget *parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setToolTip(hint);
    setCursor(Qt::PointingHandCursor);
    QFont face(QStringLiteral("Arial"));
    face.setPixelSize(11);
    face.setUnderline(true);
    setFont(face);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, Qt::blue);
    setPalette(colours);
}

void LinkLabel::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the label, or one without a left press on it first, is not a click.
    const bool click =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        Q_EMIT clicked();
}
