/*
 * Draws the setup's pictures with QPainter at run time instead of loading image files. Each
 * picture fills its fixed size from the header with a gradient, then adds copies of the box emblem
 * from drawBox, then text set with the shared font helper. drawBox changes the caller's pen and
 * brush and leaves them changed, so each caller sets its own pen again before drawing anything
 * after a box.
 */
#include "setup/setupartwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace SetupArtwork {

QFont arial(int pixels, bool bold, bool italic)
{
    // The size is set in pixels, not points, so the text keeps its size inside the fixed-size
    // pixmaps whatever the screen resolution.
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// An archive box with a lid and a label, the product's emblem.
static void drawBox(QPainter &p, const QRectF &r)
{
    // The lid takes 22% of the box height; for the side picture's lower box, 84 tall, that is
    // 18.48 px, and the body starts that far down.
    const qreal lid = r.height() * 0.22;
    QLinearGradient body(r.topLeft(), r.bottomRight());
    body.setColorAt(0, QColor(255, 214, 140));
    body.setColorAt(1, QColor(214, 134, 40));
    p.setPen(QPen(QColor(90, 50, 10), 1.5));
    p.setBrush(body);
    // The body is inset 4 px on each side, so the full-width lid drawn next overhangs it; the lid
    // is 4 px taller than lid, so it overlaps the top of the body.
    p.drawRoundedRect(QRectF(r.left() + 4, r.top() + lid, r.width() - 8, r.height() - lid), 4, 4);
    p.setBrush(QColor(250, 150, 25));
    p.drawRoundedRect(QRectF(r.left(), r.top(), r.width(), lid + 4), 4, 4);
    p.setBrush(Qt::white);
    // The label is 44% of the width, centred, and starts a fifth of the height below the lid; for
    // the 80 by 70 box that is 35.2 wide and 14 tall.
    const QRectF label(r.center().x() - r.width() * 0.22, r.top() + lid + r.height() * 0.2, r.width() * 0.44,
                       r.height() * 0.2);
    p.drawRoundedRect(label, 3, 3);
    p.setPen(QPen(QColor(0, 0, 150), 1.2));
    for (int i = 1; i <= 2; ++i) {
        // Two rules, at one third and two thirds of the label's height, each inset 5 px from both
        // ends.
        const qreal y = label.top() + label.height() * i / 3.0;
        p.drawLine(QPointF(label.left() + 5, y), QPointF(label.right() - 5, y));
    }
}

QPixmap sidePicture()
{
    // A new pixmap's contents are undefined, so the gradient fill below must cover every pixel
    // before anything else is drawn.
    QPixmap pm(SidePictureSize);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, pm.height());
    g.setColorAt(0, QColor(167, 167, 255));
    g.setColorAt(1, QColor(0, 0, 150));
    p.fillRect(pm.rect(), g);
    // Both boxes are centred on x 68, half of the 136 px width: 28 + 80/2 and 20 + 96/2.
    drawBox(p, QRectF(28, 60, 80, 70));
    drawBox(p, QRectF(20, 140, 96, 84));
    p.setPen(Qt::white);
    p.setFont(arial(15, true));
    // The text band starts at y 250, below the lower box that ends at 224, and spans the full
    // width so AlignHCenter centres both lines.
    p.drawText(QRectF(0, 250, pm.width(), 60), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("TESSARY\nARCHIVE AGENT"));
    return pm;
}

QPixmap advertisement()
{
    QPixmap pm(AdvertisementSize);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, pm.width(), pm.height());
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, QColor(214, 222, 255));
    p.fillRect(pm.rect(), g);
    p.setPen(QPen(QColor(0, 0, 150), 2));
    p.setBrush(Qt::NoBrush);
    // The border is inset 1 px and drawn with a 2 px pen, so the whole stroke, from 0 to 2, stays
    // inside the pixmap.
    p.drawRect(QRectF(1, 1, pm.width() - 2, pm.height() - 2));

    drawBox(p, QRectF(26, 70, 130, 116));
    // A register receipt going into the box.
    p.setPen(QPen(QColor(120, 120, 120), 1));
    p.setBrush(Qt::white);
    QPainterPath receipt;
    // The receipt runs from y 20 to 76 and so overlaps the box's lid, which starts at 70; it is
    // drawn after the box so it sits in front.
    receipt.addRect(QRectF(66, 20, 50, 56));
    p.drawPath(receipt);
    p.setPen(QColor(160, 160, 160));
    // Six rules, at y 30, 38, 46, 54, 62 and 70, all inside the receipt's bottom edge at 76.
    for (int y = 30; y < 72; y += 8)
        p.drawLine(72, y, 110, y);

    p.setFont(arial(24, true));
    p.setPen(QColor(0, 0, 150));
    p.drawText(QRectF(176, 28, 214, 64), Qt::AlignLeft | Qt::TextWordWrap, QStringLiteral("Keep your polling data safe"));
    p.setFont(arial(14));
    p.setPen(QColor(30, 30, 30));
    const char *lines[] = {"Dated archives, by category", "Restores, whole or by program",
                           "Report clean-up and merge", "E-mail and FTP", "Unattended runs"};
    qreal y = 110;
    // Each row is 24 px below the last, so the five rows start at 110 through 206 and end at 224,
    // above the footer text at height − 26 = 244.
    for (const char *l : lines) {
        p.setBrush(QColor(250, 150, 25));
        p.setPen(Qt::NoPen);
        // The dot's centre is 8 px into the 18 px row, close to the row's middle, where the text
        // is vertically centred.
        p.drawEllipse(QPointF(184, y + 8), 4, 4);
        p.setPen(QColor(30, 30, 30));
        p.drawText(QRectF(196, y, 200, 18), Qt::AlignLeft | Qt::AlignVCenter, QLatin1String(l));
        y += 24;
    }
    p.setFont(arial(11, false, true));
    p.setPen(QColor(0, 0, 150));
    p.drawText(QRectF(0, pm.height() - 26, pm.width() - 12, 18), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Kestrune SYSTEMS"));
    return pm;
}

} // namespace SetupArtwork
