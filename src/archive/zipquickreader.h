#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct libdeflate_decompressor;

// Reads an archive file without libzip. The central directory is read once (ZIP64 included), so
// a caller can see where each entry lies in the file, which libzip does not tell: entries that
// share bytes are how an archive of a few kilobytes unpacks to gigabytes.
// Small stored or deflated entries of a plain archive are also read here, each with one read and
// one inflate of the whole buffer, checked against its CRC and size: it spares extraction of many
// small files libzip's set-up per entry. It reads only what it is sure of; the caller leaves
// anything else (encryption, ZIP64, other methods, large entries) to libzip and compares each
// record with what libzip says before using it.
class ZipQuickReader {
public:
    struct Entry {
        QByteArray name; // as stored, not decoded
        quint64 localOffset = 0;
        quint64 compressedSize = 0;
        quint64 size = 0;
        quint32 crc = 0;
        quint16 method = 0;
        quint16 flags = 0;
    };
    // Entries larger than this (packed or unpacked) are left to libzip.
    static constexpr quint64 MaxEntrySize = 4 * 1024 * 1024;

    ZipQuickReader() = default;
    ~ZipQuickReader();
    ZipQuickReader(const ZipQuickReader &) = delete;
    ZipQuickReader &operator=(const ZipQuickReader &) = delete;

    // Reads the central directory; false when the file cannot be read or holds no whole one.
    bool open(const QString &nativePath);
    qsizetype count() const { return m_entries.size(); }
    // The record of the index-th entry of the central directory; null past the end.
    const Entry *entry(qsizetype index) const;
    // No ZIP64, nothing between the directory and its end record: read() may read entries.
    bool plain() const { return m_plain; }

    // Two entries whose local headers and data share bytes of the file, by index; second is -1 when
    // the first reaches into the central directory or past the end of the file.
    struct Overlap {
        qsizetype first = -1;
        qsizetype second = -1;
    };
    // The first overlap in file order; none for an archive whose entries each have their own bytes.
    std::optional<Overlap> overlap() const;

    enum class Result {
        Ok,
        NotHandled, // leave it to libzip
        DataError,  // the data is damaged: it does not inflate, or its CRC or size is wrong
    };
    // The whole entry, checked; *data stays valid until the next read. Only in a plain archive.
    Result read(qsizetype index, QByteArrayView *data);

private:
    bool readAt(quint64 offset, char *into, qint64 length) const;
    bool readDirectory(const QByteArray &tail, qint64 end);

    int m_fd = -1;
    quint64 m_fileSize = 0;
    quint64 m_directoryStart = 0; // entries' data ends where the central directory begins
    bool m_plain = false;
    QList<Entry> m_entries;
    libdeflate_decompressor *m_decompressor = nullptr;
    QByteArray m_packed;
    QByteArray m_unpacked;
};
