#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One entry of a remote directory listing.
struct FtpListEntry {
    QString name;
    bool isDirectory = false;
    bool isLink = false;
    qint64 size = -1; // -1 when the listing gives none
};

// Parses the text a server sends for LIST: Unix "ls -l" style and Windows (DOS) style lines, in
// any mix. Lines of neither style ("total 12", banners) are skipped, and so are "." and "..".
// Names come back exactly as listed (spaces kept); a link's " -> target" is cut off. Names are
// UTF-8 where the line is valid UTF-8, else Latin-1.
QList<FtpListEntry> parseFtpListing(const QByteArray &listing);
// One line, without its line end; false when it is no entry.
bool parseFtpListLine(const QString &line, FtpListEntry *entry);
