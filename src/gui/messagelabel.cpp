/*
 * Paints the message text itself instead of using QLabel's painting, so line breaks, wrapping and
 * the cut at the bottom follow the rules stated on the class.
 */
#include "gui/messagelabel.h"

#include <QPainter>
#include <QTextLayout>

MessageLabel::MessageLabel(QWidget *parent) : QLabel(parent)
{
    QFont face(QStringLiteral("Arial"));
    face.setPixelSize(13);
    setFont(face);
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextInteractionFlags(Qt::NoTextInteraction);
}

void MessageLabel::paintEvent(QPaintEvent *)
{
    QString shown = text();
    // "\r\n" is replaced first; otherwise each of its two characters would become a separator and
    // leave an empty line.
    shown.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    shown.replace(QLatin1Char('\r'), QChar::LineSeparator);
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);

    QPainter painter(this);
    painter.setClipRect(contentsRect());
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));

    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    // Long words break inside, so a path wider than the label still wraps.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTextLayout layout(shown, font());
    layout.setTextOption(option);

    const QRect area = contentsRect();
    qreal y = area.top();
    layout.beginLayout();
    // Lines are laid out only while their top lies inside the rectangle. The last one may hang
    // past the bottom and is cut by the clip, and the rest of the text is never laid out.
    while (y < area.bottom() + 1) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(area.width());
        line.setPosition(QPointF(area.left(), y));
        y += line.height();
    }
    layout.endLayout();
    // Line positions already include the rectangle's offsets, so the layout is drawn at the
    // origin.
    layout.draw(&painter, QPointF(0, 0));
}
