/*
 * Draws and sizes a rounded push button and lets it close its dialog. setKind fills in the
 * caption, glyph and modal result, and for Cancel the cancel flag. The constructor connects
 * clicked to closeWithResult, which ends the enclosing QDialog with the modal result when it is
 * non-zero. cancelButtonOf finds a window's cancel-flagged button for code that handles Escape.
 * sizeHint and paintEvent share the padding, glyph and gap constants, so the painted content fits
 * the hinted size.
 */
#include "gui/shapebutton.h"

#include "base/modalresult.h"
#include "gui/artwork.h"

#include <QDialog>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionButton>

namespace {

// Corner radius; the focus ring uses it less 3, so its corners stay concentric with the border
// inset 3 px further in.
constexpr qreal Radius = 7.0;
// Glyph edge and icon size; the gap separates the glyph from the caption, and sizeHint adds the
// padding on each side of the content.
constexpr int GlyphSide = 16;
constexpr int GlyphGap = 6;
constexpr int SidePadding = 14;

const QColor Blue(0x1f, 0x5f, 0xa8);
const QColor DarkBlue(0x16, 0x3f, 0x73);
const QColor Outline(0x8a, 0x96, 0xa3);
const QColor Ink(0x1b, 0x2a, 0x3a);

} // namespace

ShapeButton::ShapeButton(QWidget *parent) : QPushButton(parent)
{
    QFont face(QStringLiteral("Arial"));
    face.setPixelSize(13);
    face.setBold(true);
    setFont(face);
    setIconSize(QSize(GlyphSide, GlyphSide));
    // WA_Hover makes the widget repaint on mouse enter and leave, which the hovered look in
    // paintEvent needs.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::ArrowCursor);
    // Every click goes through closeWithResult; buttons with a zero modal result, as Custom ones
    // have unless set, do nothing there.
    connect(this, &QPushButton::clicked, this, &ShapeButton::closeWithResult);
}

ShapeButton::ShapeButton(Kind kind, QWidget *parent) : ShapeButton(parent)
{
    setKind(kind);
}

void ShapeButton::setKind(Kind kind)
{
    // Custom keeps the caption, glyph and result already set, so a caller sets those itself.
    m_kind = kind;
    switch (kind) {
    case Kind::Ok:
        setText(QStringLiteral("OK"));
        setIcon(Artwork::glyph(Artwork::Glyph::Check));
        m_modalResult = ModalResult::Ok;
        break;
    case Kind::Cancel:
        setText(QStringLiteral("Cancel"));
        setIcon(Artwork::glyph(Artwork::Glyph::Cross));
        m_modalResult = ModalResult::Cancel;
        m_cancel = true;
        break;
    case Kind::Yes:
        // The ampersand gives Yes and No an Alt shortcut; sizeHint removes it before measuring.
        setText(QStringLiteral("&Yes"));
        setIcon(Artwork::glyph(Artwork::Glyph::Check));
        m_modalResult = ModalResult::Yes;
        break;
    case Kind::No:
        setText(QStringLiteral("&No"));
        setIcon(Artwork::glyph(Artwork::Glyph::Cross));
        m_modalResult = ModalResult::No;
        break;
    case Kind::Custom:
        break;
    }
}

void ShapeButton::closeWithResult()
{
    // Zero means no result, so the click is left to whatever else is connected.
    if (m_modalResult == 0)
        return;
    // window() is the top-level widget; a button outside a QDialog only emits clicked.
    if (auto *dialog = qobject_cast<QDialog *>(window()))
        dialog->done(m_modalResult);
}

ShapeButton *ShapeButton::cancelButtonOf(QWidget *window)
{
    if (!window)
        return nullptr;
    // findChildren searches the whole tree below the window, so buttons in nested panels count;
    // the first match in its order that is visible and enabled wins.
    const auto buttons = window->findChildren<ShapeButton *>();
    for (ShapeButton *button : buttons) {
        if (button->isCancel() && button->isVisible() && button->isEnabled())
            return button;
    }
    return nullptr;
}

QSize ShapeButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The width is worked out from the caption without its mnemonic ampersand, plus padding and
    // glyph. A caption 40 px wide with a glyph gives 40 + 28 + 22 = 90, and anything under 75 is
    // raised to 75.
    int width = metrics.horizontalAdvance(QString(text()).remove(QLatin1Char('&'))) + 2 * SidePadding;
    if (!icon().isNull())
        width += GlyphSide + GlyphGap;
    // The height is the font height plus 12, at least 27.
    return {qMax(width, 75), qMax(metrics.height() + 12, 27)};
}

QSize ShapeButton::minimumSizeHint() const
{
    // The same as sizeHint, so layouts never shrink the button below what its content needs.
    return sizeHint();
}

void ShapeButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const bool enabled = isEnabled();
    const bool pressed = isDown() || isChecked();
    const bool hovered = enabled && underMouse();
    // The default button gets a thicker border and its own caption colour, but not while it is
    // disabled.
    const bool emphasised = isDefault() && enabled;

    // Body: a quiet top-to-bottom gradient, lighter under the mouse, darker while pressed.
    const QRectF body = QRectF(rect()).adjusted(1.0, 1.0, -1.0, -1.0);
    QPainterPath shape;
    shape.addRoundedRect(body, Radius, Radius);

    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    // The order of states matters: disabled wins over pressed, and pressed over hovered; a checked
    // button draws as pressed.
    if (!enabled) {
        fill.setColorAt(0.0, QColor(0xf4, 0xf6, 0xf8));
        fill.setColorAt(1.0, QColor(0xe6, 0xea, 0xee));
    } else if (pressed) {
        fill.setColorAt(0.0, QColor(0xc6, 0xd8, 0xee));
        fill.setColorAt(1.0, QColor(0xdc, 0xe8, 0xf6));
    } else if (hovered) {
        fill.setColorAt(0.0, QColor(0xff, 0xff, 0xff));
        fill.setColorAt(1.0, QColor(0xd6, 0xe5, 0xf6));
    } else {
        fill.setColorAt(0.0, QColor(0xff, 0xff, 0xff));
        fill.setColorAt(0.5, QColor(0xf3, 0xf6, 0xfa));
        fill.setColorAt(1.0, QColor(0xdf, 0xe6, 0xee));
    }
    painter.fillPath(shape, fill);

    // Default or hovered buttons take Blue and others Outline, while disabled ones get a colour of
    // their own; the default button's pen is 1.6 wide.
    QPen border(enabled ? (emphasised || hovered ? Blue : Outline) : QColor(0xc3, 0xcb, 0xd3));
    border.setWidthF(emphasised ? 1.6 : 1.0);
    painter.setPen(border);
    painter.drawPath(shape);

    if (hasFocus()) {
        QPen ring(QColor(0x3f, 0x7f, 0xc8, 170));
        ring.setWidthF(1.0);
        ring.setStyle(Qt::DotLine);
        painter.setPen(ring);
        painter.drawRoundedRect(body.adjusted(3.0, 3.0, -3.0, -3.0), Radius - 3.0, Radius - 3.0);
    }

    // Glyph and caption, centred together; pressed content sinks by one pixel.
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style decides whether mnemonic underlines show; the same flags measure and draw the
    // caption, so the measured width matches what is painted.
    const bool showMnemonic = style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this);
    const int textFlags = Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine |
                          (showMnemonic ? Qt::TextShowMnemonic : Qt::TextHideMnemonic);

    const QFontMetrics metrics(font());
    const QString caption = text();
    const int captionWidth = metrics.boundingRect(QRect(), textFlags, caption).width();
    const bool hasGlyph = !icon().isNull();
    const int contentWidth = captionWidth + (hasGlyph ? GlyphSide + GlyphGap : 0);
    const int shift = pressed ? 1 : 0;
    // The glyph and caption are centred as one block. An 86 px button with 60 px of content starts
    // the block at x 13, or 14 when pressed.
    int x = (width() - contentWidth) / 2 + shift;
    const int centreY = height() / 2 + shift;

    if (hasGlyph) {
        const QIcon::Mode mode = enabled ? QIcon::Normal : QIcon::Disabled;
        icon().paint(&painter, QRect(x, centreY - GlyphSide / 2, GlyphSide, GlyphSide), Qt::AlignCenter,
                     mode);
        x += GlyphSide + GlyphGap;
    }
    painter.setPen(enabled ? (emphasised ? DarkBlue : Ink) : QColor(0x9a, 0xa4, 0xae));
    painter.setFont(font());
    // The rectangle has 2 px to spare past the measured width, so rounding cannot clip the last
    // letter; the full height is used for vertical centring.
    painter.drawText(QRect(x, 0 + shift, captionWidth + 2, height()), textFlags, caption);
}
