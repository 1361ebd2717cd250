#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct libdeflate_decompressor;

// Reads small stored or deflated entries straight from an archive file: the central directory is
// read once, then each entry with one read and one inflate of the whole buffer, checked against
// its CRC and size. It spares extraction of many small files libzip's set-up per entry. It reads
// only what it is sure of; the caller leaves anything else (encryption, ZIP64, other methods,
// large entries) to libzip and compares each record with what libzip says before using it.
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

    // Reads the central directory; false when the file cannot be read or its layout is not the
    // plain one this reader knows (then it reads nothing).
    bool open(const QString &nativePath);
    qsizetype count() const { return m_entries.size(); }
    // The record of the index-th entry of the central directory; null past the end.
    const Entry *entry(qsizetype index) const;

    enum class Result {
        Ok,
        NotHandled, // leave it to libzip
        DataError,  // the data is damaged: it does not inflate, or its CRC or size is wrong
    };
    // The whole entry, checked; *data stays valid until the next read.
    Result read(qsizetype index, QByteArrayView *data);

private:
    bool readAt(quint64 offset, char *into, qint64 length) const;

    int m_fd = -1;
    quint64 m_fileSize = 0;
    quint64 m_directoryStart = 0; // entries' data ends where the central directory begins
    QList<Entry> m_entries;
    libdeflate_decompressor *m_decompressor = nullptr;
    QByteArray m_packed;
    QByteArray m_unpacked;
};
