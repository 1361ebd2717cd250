#pragma once

#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

// The agent's pictures, kept as SVG in the resources and rendered at the size asked for.
namespace Artwork {

// Navigation item images, indexes 0..17 of the main window's image list.
inline constexpr int NavImageCount = 18;
inline constexpr QSize NavImageSize{32, 32};
inline constexpr QSize BannerSize{593, 105};
inline constexpr QSize BottomStripSize{593, 25};
inline constexpr QSize DiscSize{73, 73};

enum class Disc { Exclamation, Question };
enum class Glyph { Check, Cross, CheckAll };
enum class Group { Archive, Restore, Delete, View, Merge, Email, FtpUpload, FtpDownload };

// A null icon for an index outside the list (the padding items use 100).
QIcon navImage(int index);
QPixmap navPixmap(int index, const QSize &size = NavImageSize);

QPixmap banner();      // imgTopBanner
QPixmap bottomStrip(); // Image2
QPixmap disc(Disc kind);
QIcon glyph(Glyph kind);
QIcon groupIcon(Group group);

// Arial at a pixel size, the face of the agent's dialogs.
QFont arial(int pixelSize, bool bold = false);
QIcon appIcon();

// Renders any SVG of the resources (":/icons/nav00.svg") at a logical size, sharp on high-density
// screens; a null pixmap when the file is missing or not valid SVG.
QPixmap render(const QString &resource, const QSize &size);

} // namespace Artwork
