/*
 * Writes ZIP archives field by field in little-endian order. For each entry it writes either a
 * local header with its deflated data or, for an entry that reuses an earlier one, no bytes at
 * all, only a copied record. It then writes one central directory record per entry and the end
 * record. The Record list links the two passes: it carries each entry's CRC, sizes and header
 * offset from where the local header is written to the directory that repeats them.
 */
#include "support/craftedzip.h"

#include <QtEndian>

#include <libdeflate.h>

#include <vector>

namespace {

void put16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

QByteArray deflated(const QByteArray &contents)
{
    // Level 9. The buffer is sized by libdeflate's bound for this input, and the result is cut to
    // the bytes actually written.
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(9);
    std::vector<char> out(libdeflate_deflate_compress_bound(compressor, size_t(contents.size())));
    const size_t n = libdeflate_deflate_compress(compressor, contents.constData(), size_t(contents.size()),
                                                 out.data(), out.size());
    libdeflate_free_compressor(compressor);
    return QByteArray(out.data(), qsizetype(n));
}

struct Record {
    QByteArray name;
    quint32 crc = 0;
    quint32 packed = 0;
    quint32 size = 0;
    quint32 offset = 0;
};

} // namespace

QByteArray craftZip(const QList<CraftedEntry> &entries)
{
    QByteArray out;
    QList<Record> records;
    for (const CraftedEntry &entry : entries) {
        // Copies the earlier entry's record under the new name, so CRC and sizes match those
        // shared bytes; only the offset moves, by shift. sameBytesAs indexes records, which gains
        // one element per entry, so it is the earlier entry's position.
        if (entry.sameBytesAs >= 0) {
            Record record = records.at(entry.sameBytesAs);
            record.name = entry.name;
            record.offset += quint32(entry.shift);
            records.append(record);
            continue;
        }
        const QByteArray data = deflated(entry.contents);
        Record record;
        record.name = entry.name;
        // The CRC always covers the real contents, while statedSize can put a size into both
        // headers that disagrees with them.
        record.crc = quint32(libdeflate_crc32(0, entry.contents.constData(), size_t(entry.contents.size())));
        record.packed = quint32(data.size());
        record.size = quint32(entry.statedSize >= 0 ? entry.statedSize : entry.contents.size());
        record.offset = quint32(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);     // version needed
        put16(out, 0);      // flags
        put16(out, 8);      // deflated
        put16(out, 0);      // time
        put16(out, 0x5a66); // date: 2025-03-06
        put32(out, record.crc);
        put32(out, record.packed);
        put32(out, record.size);
        put16(out, quint16(record.name.size()));
        put16(out, 0);
        out += record.name;
        out += data;
        records.append(record);
    }
    // The directory starts right after the last entry's data; its start and length go into the end
    // record.
    const quint32 directoryStart = quint32(out.size());
    for (const Record &record : std::as_const(records)) {
        put32(out, 0x02014b50);
        put16(out, 20); // made by
        put16(out, 20); // needed
        put16(out, 0);
        put16(out, 8);
        put16(out, 0);
        put16(out, 0x5a66);
        put32(out, record.crc);
        put32(out, record.packed);
        put32(out, record.size);
        put16(out, quint16(record.name.size()));
        put16(out, 0); // extra
        put16(out, 0); // comment
        put16(out, 0); // disk
        put16(out, 0); // internal attributes
        put32(out, 0); // external attributes
        put32(out, record.offset);
        out += record.name;
    }
    const quint32 directorySize = quint32(out.size()) - directoryStart;
    put32(out, 0x06054b50);
    // Disk numbers zero, the entry count twice (this disk and total), the directory size and
    // start, and an empty comment.
    put16(out, 0);
    put16(out, 0);
    put16(out, quint16(records.size()));
    put16(out, quint16(records.size()));
    put32(out, directorySize);
    put32(out, directoryStart);
    put16(out, 0);
    return out;
}

QByteArray overlappingZip(int count, const QByteArray &stem, qint64 size)
{
    QList<CraftedEntry> entries;
    // Only entry 1 carries data. Every later entry repeats its record at offset 0, so count 3 with
    // stem "T" gives T1.DB, T2.DB and T3.DB, all pointing at one local header.
    for (int i = 1; i <= count; ++i) {
        CraftedEntry entry;
        entry.name = stem + QByteArray::number(i) + ".DB";
        if (i == 1)
            entry.contents = QByteArray(qsizetype(size), '\0');
        else
            entry.sameBytesAs = 0;
        entries.append(entry);
    }
    return craftZip(entries);
}
