/*
 * Turns the SVG resources into pixmaps and icons. Every picture goes through renderPixels, which
 * registers the resources once and draws the SVG antialiased into a transparent pixmap. That
 * pixmap is the logical size times a device pixel ratio and is tagged with that ratio. Icons get
 * ratios 1 and 2, plain pixmaps the running application's ratio, and the application icon seven
 * square sizes at ratio 1.
 */
#include "gui/artwork.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

// The resources live in a static library: without this call the linker may drop them.
static void initArtworkResources()
{
    // A function-local static runs its initializer once per process, even when called from several
    // threads.
    static const bool done = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(done);
}

namespace Artwork {

namespace {

qreal screenRatio()
{
    // Without a QGuiApplication, for example a bare QCoreApplication or none at all, pictures
    // render at ratio 1.
    const auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    return app ? app->devicePixelRatio() : 1.0;
}

QPixmap renderPixels(const QString &resource, const QSize &logical, qreal ratio)
{
    initArtworkResources();
    QSvgRenderer renderer(resource);
    // A missing or invalid SVG, or an empty size, gives a null pixmap before any memory is
    // allocated.
    if (!renderer.isValid() || logical.isEmpty())
        return {};
    // For 32x32 at ratio 2 the pixmap has 64x64 device pixels, while the SVG is drawn into the
    // 32x32 logical rectangle.
    QPixmap pixmap(logical * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(logical)));
    return pixmap;
}

// Plain and double density, so the icon stays sharp wherever it is shown.
QIcon iconFrom(const QString &resource, const QSize &size)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        const QPixmap pixmap = renderPixels(resource, size, ratio);
        // If either density fails, the whole icon is null rather than half-filled.
        if (pixmap.isNull())
            return {};
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QPixmap render(const QString &resource, const QSize &size)
{
    return renderPixels(resource, size, screenRatio());
}

static QString navResource(int index)
{
    // Index 3 gives ":/icons/nav03.svg", padded to two digits with zeros.
    return QStringLiteral(":/icons/nav%1.svg").arg(index, 2, 10, QLatin1Char('0'));
}

QIcon navImage(int index)
{
    // Indexes outside 0..NavImageCount-1 give a null icon or pixmap without touching the
    // resources.
    if (index < 0 || index >= NavImageCount)
        return {};
    return iconFrom(navResource(index), NavImageSize);
}

QPixmap navPixmap(int index, const QSize &size)
{
    if (index < 0 || index >= NavImageCount)
        return {};
    return render(navResource(index), size);
}

QPixmap banner()
{
    return render(QStringLiteral(":/images/banner.svg"), BannerSize);
}

QPixmap bottomStrip()
{
    return render(QStringLiteral(":/images/bottomstrip.svg"), BottomStripSize);
}

QPixmap disc(Disc kind)
{
    return render(kind == Disc::Exclamation ? QStringLiteral(":/images/disc-exclamation.svg")
                                            : QStringLiteral(":/images/disc-question.svg"),
                  DiscSize);
}

QIcon glyph(Glyph kind)
{
    // In the order of the enumeration.
    static const char *const names[] = {"check", "cross", "checkall"};
    // The array is indexed by the enumerator's value, so its order must follow the enum.
    return iconFrom(QStringLiteral(":/glyphs/%1.svg").arg(QLatin1String(names[int(kind)])), QSize(16, 16));
}

QIcon groupIcon(Group group)
{
    // In the order of the enumeration.
    static const char *const names[] = {"archive", "restore", "delete",    "view",
                                        "merge",   "email",   "ftpupload", "ftpdownload"};
    return iconFrom(QStringLiteral(":/groups/%1.svg").arg(QLatin1String(names[int(group)])), QSize(16, 16));
}

QIcon appIcon()
{
    QIcon icon;
    // The sizes 16 through 256 are all rendered at ratio 1, letting the window system pick the
    // nearest size.
    for (const int side : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(renderPixels(QStringLiteral(":/images/appicon.svg"), QSize(side, side), 1.0));
    return icon;
}

QFont arial(int pixelSize, bool bold)
{
    QFont face(QStringLiteral("Arial"));
    face.setPixelSize(pixelSize);
    face.setBold(bold);
    return face;
}

} // namespace Artwork
