#pragma once

#include <QByteArray>
#include <QList>

// Hostile ZIP archives built byte by byte (no tool writes them), for the tests of what an
// extraction refuses: entries that share their bytes, sizes that lie.
struct CraftedEntry {
    QByteArray name;
    QByteArray contents;     // deflated into the archive
    qint64 statedSize = -1;  // the size the headers give; -1: the real one
    int sameBytesAs = -1;    // an earlier entry whose local header and data this one's record points at
    qint64 shift = 0;        // with sameBytesAs: points that many bytes further
};

// Local headers with deflated data, then the central directory and its end record.
QByteArray craftZip(const QList<CraftedEntry> &entries);

// count directory records, "<stem><n>.DB", all pointing at one deflated entry of size zero bytes.
QByteArray overlappingZip(int count, const QByteArray &stem, qint64 size);
