#include "archive/zipquickreader.h"

#include "platform/fileio.h"

#include <QFile>
#include <QtEndian>

#include <libdeflate.h>

#include <algorithm>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr quint32 LocalHeaderSignature = 0x04034b50;
constexpr quint32 CentralHeaderSignature = 0x02014b50;
constexpr quint32 EndSignature = 0x06054b50;
constexpr qint64 LocalHeaderSize = 30;
constexpr qint64 CentralHeaderSize = 46;
constexpr qint64 EndSize = 22;
constexpr quint32 Locator64Signature = 0x07064b50;
constexpr quint32 End64Signature = 0x06064b50;
constexpr qint64 Locator64Size = 20;
constexpr qint64 End64Size = 56;
constexpr quint32 Saturated = 0xffffffff;
constexpr quint16 Zip64ExtraId = 0x0001;
constexpr quint16 Stored = 0;
constexpr quint16 Deflated = 8;
constexpr quint16 EncryptedFlag = 0x0001;

quint16 u16(const char *p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 u32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

quint64 u64(const char *p)
{
    return qFromLittleEndian<quint64>(p);
}

// A field that did not fit in 32 bits is in the ZIP64 extra field, in this order: size, packed
// size, local header offset; only the fields that overflowed are there.
void readZip64Fields(const char *extra, qint64 length, ZipQuickReader::Entry *entry)
{
    if (entry->size != Saturated && entry->compressedSize != Saturated && entry->localOffset != Saturated)
        return;
    while (length >= 4) {
        const quint16 id = u16(extra);
        const qint64 fieldLength = u16(extra + 2);
        if (4 + fieldLength > length)
            return;
        if (id == Zip64ExtraId) {
            const char *value = extra + 4;
            qint64 left = fieldLength;
            for (quint64 *field : {&entry->size, &entry->compressedSize, &entry->localOffset}) {
                if (*field != Saturated)
                    continue;
                if (left < 8)
                    return;
                *field = u64(value);
                value += 8;
                left -= 8;
            }
            return;
        }
        extra += 4 + fieldLength;
        length -= 4 + fieldLength;
    }
}

} // namespace

ZipQuickReader::~ZipQuickReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_decompressor)
        libdeflate_free_decompressor(m_decompressor);
}

bool ZipQuickReader::readAt(quint64 offset, char *into, qint64 length) const
{
    return readAllAt(m_fd, into, length, qint64(offset));
}

bool ZipQuickReader::open(const QString &nativePath)
{
    m_fd = ::open(QFile::encodeName(nativePath).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || st.st_size < EndSize)
        return false;
    m_fileSize = quint64(st.st_size);

    // The end record is the last 22 bytes plus a comment of up to 64 KiB. A comment may hold the
    // signature too: the last record whose directory reads whole is the one, as for libzip; the
    // caller compares with libzip's entries. A few tries only, so a tail of signatures costs little.
    const qint64 tailSize = qint64(std::min<quint64>(m_fileSize, EndSize + 0xffff));
    QByteArray tail(tailSize, Qt::Uninitialized);
    if (!readAt(m_fileSize - quint64(tailSize), tail.data(), tailSize))
        return false;
    int tries = 0;
    for (qint64 at = tailSize - EndSize; at >= 0 && tries < 8; --at) {
        if (u32(tail.constData() + at) != EndSignature)
            continue;
        ++tries;
        if (readDirectory(tail, at))
            return true;
    }
    return false;
}

bool ZipQuickReader::readDirectory(const QByteArray &tail, qint64 end)
{
    m_entries.clear();
    const char *record = tail.constData() + end;
    const quint64 endOffset = m_fileSize - quint64(tail.size()) + quint64(end);
    const qint64 commentEnd = end + EndSize + u16(record + 20);
    if (commentEnd > tail.size())
        return false;
    quint64 entries = u16(record + 10);
    quint64 directorySize = u32(record + 12);
    quint64 directoryStart = u32(record + 16);
    bool otherDisks = u16(record + 4) != 0 || u16(record + 6) != 0 || u16(record + 8) != entries;
    quint64 directoryLimit = endOffset;
    bool zip64 = false;
    char locator[Locator64Size];
    if (endOffset >= quint64(Locator64Size) &&
        readAt(endOffset - Locator64Size, locator, Locator64Size) && u32(locator) == Locator64Signature) {
        // ZIP64: the real counts, size and place of the directory are in the record the locator names.
        const quint64 recordAt = u64(locator + 8);
        char record64[End64Size];
        if (u32(locator + 4) != 0 || u32(locator + 16) > 1 || endOffset < quint64(Locator64Size + End64Size) ||
            recordAt > endOffset - Locator64Size - End64Size ||
            !readAt(recordAt, record64, End64Size) || u32(record64) != End64Signature)
            return false;
        otherDisks = u32(record64 + 16) != 0 || u32(record64 + 20) != 0 || u64(record64 + 24) != u64(record64 + 32);
        entries = u64(record64 + 32);
        directorySize = u64(record64 + 40);
        directoryStart = u64(record64 + 48);
        directoryLimit = recordAt;
        zip64 = true;
    }
    if (otherDisks || directoryStart > directoryLimit || directorySize > directoryLimit - directoryStart ||
        entries > directorySize / CentralHeaderSize || directorySize > quint64(std::numeric_limits<qsizetype>::max() / 2))
        return false;

    QByteArray directory(qsizetype(directorySize), Qt::Uninitialized);
    if (!readAt(directoryStart, directory.data(), qint64(directorySize)))
        return false;
    m_entries.reserve(qsizetype(entries));
    qint64 at = 0;
    for (quint64 i = 0; i < entries; ++i) {
        if (at + CentralHeaderSize > directory.size())
            return false;
        const char *h = directory.constData() + at;
        if (u32(h) != CentralHeaderSignature)
            return false;
        const quint16 nameLength = u16(h + 28);
        const quint16 extraLength = u16(h + 30);
        const qint64 recordSize = CentralHeaderSize + nameLength + extraLength + u16(h + 32);
        if (at + recordSize > directory.size())
            return false;
        Entry entry;
        entry.flags = u16(h + 8);
        entry.method = u16(h + 10);
        entry.crc = u32(h + 16);
        entry.compressedSize = u32(h + 20);
        entry.size = u32(h + 24);
        entry.localOffset = u32(h + 42);
        entry.name = QByteArray(h + CentralHeaderSize, nameLength);
        readZip64Fields(h + CentralHeaderSize + nameLength, extraLength, &entry);
        m_entries.append(entry);
        at += recordSize;
    }
    if (at != directory.size()) {
        m_entries.clear();
        return false;
    }
    m_directoryStart = directoryStart;
    // Quick reads only where the directory ends right at its end record and the comment at the
    // end of the file, as nearly every writer lays an archive out.
    m_plain = !zip64 && directoryStart + directorySize == endOffset && commentEnd == tail.size();
    return true;
}

std::optional<ZipQuickReader::Overlap> ZipQuickReader::overlap() const
{
    struct Span {
        quint64 start;
        quint64 end;
        qsizetype index;
    };
    QList<Span> spans;
    spans.reserve(m_entries.size());
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry &e = m_entries.at(i);
        // The local header's own name and extra lengths place the data; without a readable header
        // the central name's length stands in (such an entry fails when it is read anyway).
        quint64 header = quint64(LocalHeaderSize + e.name.size());
        char h[LocalHeaderSize];
        if (m_fileSize >= quint64(LocalHeaderSize) && e.localOffset <= m_fileSize - LocalHeaderSize &&
            readAt(e.localOffset, h, LocalHeaderSize) &&
            u32(h) == LocalHeaderSignature)
            header = quint64(LocalHeaderSize) + u16(h + 26) + u16(h + 28);
        // Past the end of the file is past the directory too; no sum may wrap.
        const quint64 end = e.localOffset > m_fileSize || e.compressedSize > m_fileSize
                                ? m_fileSize + 1
                                : e.localOffset + header + e.compressedSize;
        spans.append({e.localOffset, end, i});
    }
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) {
        return a.start != b.start ? a.start < b.start : a.index < b.index;
    });
    quint64 reach = 0; // the furthest end of the entries so far
    qsizetype widest = -1;
    for (const Span &span : std::as_const(spans)) {
        if (widest >= 0 && span.start < reach)
            return Overlap{std::min(widest, span.index), std::max(widest, span.index)};
        if (span.end > m_directoryStart)
            return Overlap{span.index, -1};
        if (span.end > reach) {
            reach = span.end;
            widest = span.index;
        }
    }
    return std::nullopt;
}

const ZipQuickReader::Entry *ZipQuickReader::entry(qsizetype index) const
{
    return index >= 0 && index < m_entries.size() ? &m_entries.at(index) : nullptr;
}

ZipQuickReader::Result ZipQuickReader::read(qsizetype index, QByteArrayView *data)
{
    const Entry *e = entry(index);
    if (!e || !m_plain || (e->flags & EncryptedFlag) || (e->method != Stored && e->method != Deflated) ||
        e->compressedSize > MaxEntrySize || e->size > MaxEntrySize ||
        e->compressedSize == 0xffffffff || e->size == 0xffffffff || e->localOffset == 0xffffffff)
        return Result::NotHandled;
    if (e->method == Stored && e->compressedSize != e->size)
        return Result::DataError;

    // The local header and the data in one read, when the local names and extras are as long as
    // the central ones (they almost always are); a second read otherwise.
    const qint64 guess = LocalHeaderSize + e->name.size() + 64;
    const qint64 wanted = guess + qint64(e->compressedSize);
    if (e->localOffset + LocalHeaderSize > m_directoryStart)
        return Result::DataError;
    const qint64 length = qint64(std::min<quint64>(quint64(wanted), m_directoryStart - e->localOffset));
    if (m_packed.size() < wanted)
        m_packed.resize(wanted);
    if (!readAt(e->localOffset, m_packed.data(), length))
        return Result::NotHandled; // let libzip read it and say what is wrong
    const char *h = m_packed.constData();
    if (u32(h) != LocalHeaderSignature)
        return Result::DataError;
    const qint64 dataStart = LocalHeaderSize + u16(h + 26) + u16(h + 28);
    if (e->localOffset + quint64(dataStart) + e->compressedSize > m_directoryStart)
        return Result::DataError;
    const char *packed = h + dataStart;
    if (dataStart + qint64(e->compressedSize) > length) {
        // Longer local fields than guessed: read the data where it is.
        if (m_packed.size() < qint64(e->compressedSize))
            m_packed.resize(qint64(e->compressedSize));
        if (!readAt(e->localOffset + quint64(dataStart), m_packed.data(), qint64(e->compressedSize)))
            return Result::NotHandled;
        packed = m_packed.constData();
    }

    const char *unpacked = packed;
    if (e->method == Deflated) {
        if (!m_decompressor && !(m_decompressor = libdeflate_alloc_decompressor()))
            return Result::NotHandled;
        if (m_unpacked.size() < qint64(e->size) || m_unpacked.isEmpty())
            m_unpacked.resize(std::max<qint64>(qint64(e->size), 1));
        size_t produced = 0;
        if (libdeflate_deflate_decompress(m_decompressor, packed, size_t(e->compressedSize), m_unpacked.data(),
                                          size_t(e->size), &produced) != LIBDEFLATE_SUCCESS ||
            produced != e->size)
            return Result::DataError;
        unpacked = m_unpacked.constData();
    }
    if (quint32(libdeflate_crc32(0, unpacked, size_t(e->size))) != e->crc)
        return Result::DataError;
    *data = QByteArrayView(unpacked, qsizetype(e->size));
    return Result::Ok;
}
