/*
 * Draws the installer's fixed-size backdrop window: a vertical gradient painted in paintEvent, an
 * embossed title across the top from the local Label3D class, and the advertisement picture
 * centred in the space below. Label3D paints its text three times at different offsets instead of
 * using a QLabel, so the light edge and the shadow come from the drawing order alone.
 */
#include "setup/tfrmtessaryinstall.h"

#include "setup/setupartwork.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

namespace {

// A raised three-dimensional caption: a light edge above-left and a shadow below-right.
class Label3D : public QWidget {
public:
    Label3D(const QString &text, QWidget *parent) : QWidget(parent), m_text(text) {}
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        // Inset 2 px so the shadow, drawn 2 px down and right, stays inside the widget.
        const QRect r = rect().adjusted(2, 2, -2, -2);
        p.setPen(QColor(255, 255, 255));
        p.drawText(r.translated(-1, -1), Qt::AlignCenter, m_text);
        p.setPen(QColor(80, 80, 120));
        // Drawn light, then shadow, then black, so the black text covers both and leaves only
        // their offset edges visible.
        p.drawText(r.translated(2, 2), Qt::AlignCenter, m_text);
        p.setPen(Qt::black);
        p.drawText(r, Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

} // namespace

TfrmTessaryInstall::TfrmTessaryInstall(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TfrmTessaryInstall"));
    setWindowTitle(QStringLiteral("Kestrune SYSTEMS PRESENTS"));
    // The size is fixed, so the positions below, computed from width() and height(), stay valid.
    setFixedSize(696, 485);

    auto *title = new Label3D(QStringLiteral("Tessary Archive Agent ~ Version 2"), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    title->setFont(SetupArtwork::arial(27, true));
    // A full-width rectangle with Label3D's AlignCenter centres the title horizontally.
    title->setGeometry(0, 18, width(), 44);

    auto *panel = new QLabel(this);
    panel->setObjectName(QStringLiteral("AdvertisePanel"));
    panel->setFixedSize(SetupArtwork::AdvertisementSize);
    // Centred horizontally, and vertically within the area below y 90: (696 − 400) / 2 = 148 and
    // 90 + (485 − 90 − 270) / 2 = 152 in integer arithmetic.
    panel->move((width() - panel->width()) / 2, 90 + (height() - 90 - panel->height()) / 2);
    panel->setPixmap(SetupArtwork::advertisement());
}

void TfrmTessaryInstall::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The same two colours as the side picture's gradient, so the backdrop matches the pages' side
    // picture.
    QLinearGradient backdrop(0, 0, 0, height());
    backdrop.setColorAt(0, QColor(167, 167, 255));
    backdrop.setColorAt(1, QColor(0, 0, 150));
    p.fillRect(rect(), backdrop);
}
