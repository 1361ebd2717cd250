#pragma once

#include <QFont>
#include <QPixmap>
#include <QSize>

// The setup program's pictures, drawn rather than shipped.
namespace SetupArtwork {
inline constexpr QSize SidePictureSize{136, 340};
inline constexpr QSize AdvertisementSize{400, 270};

// Arial at a pixel size, as every text of the setup is set.
QFont arial(int pixels, bool bold = false, bool italic = false);

QPixmap sidePicture();    // the wizard side picture shared by the pages
QPixmap advertisement();  // the picture of the advertisement panel
} // namespace SetupArtwork
