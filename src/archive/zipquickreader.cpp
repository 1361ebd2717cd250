#include "archive/zipquickreader.h"

#include "platform/fileio.h"

#include <QFile>
#include <QtEndian>

#include <libdeflate.h>

#include <algorithm>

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

    // The end record is the last 22 bytes plus a comment of up to 64 KiB.
    const qint64 tailSize = qint64(std::min<quint64>(m_fileSize, EndSize + 0xffff));
    QByteArray tail(tailSize, Qt::Uninitialized);
    if (!readAt(m_fileSize - quint64(tailSize), tail.data(), tailSize))
        return false;
    qint64 end = -1;
    for (qint64 at = tailSize - EndSize; at >= 0; --at) {
        if (u32(tail.constData() + at) == EndSignature && at + EndSize + u16(tail.constData() + at + 20) == tailSize) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return false;
    const char *record = tail.constData() + end;
    const quint16 entries = u16(record + 10);
    const quint32 directorySize = u32(record + 12);
    const quint32 directoryStart = u32(record + 16);
    // Several disks or ZIP64 (its fields saturated): not read here.
    if (u16(record + 4) != 0 || u16(record + 6) != 0 || u16(record + 8) != entries || entries == 0xffff ||
        directorySize == 0xffffffff || directoryStart == 0xffffffff)
        return false;
    const quint64 endOffset = m_fileSize - quint64(tailSize) + quint64(end);
    if (quint64(directoryStart) + directorySize != endOffset)
        return false; // data before the archive, or a ZIP64 record between: libzip's business

    QByteArray directory(qsizetype(directorySize), Qt::Uninitialized);
    if (!readAt(directoryStart, directory.data(), directorySize))
        return false;
    m_entries.reserve(entries);
    qint64 at = 0;
    for (int i = 0; i < entries; ++i) {
        if (at + CentralHeaderSize > directory.size())
            return false;
        const char *h = directory.constData() + at;
        if (u32(h) != CentralHeaderSignature)
            return false;
        const quint16 nameLength = u16(h + 28);
        const qint64 recordSize = CentralHeaderSize + nameLength + u16(h + 30) + u16(h + 32);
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
        m_entries.append(entry);
        at += recordSize;
    }
    m_directoryStart = directoryStart;
    return at == directory.size();
}

const ZipQuickReader::Entry *ZipQuickReader::entry(qsizetype index) const
{
    return index >= 0 && index < m_entries.size() ? &m_entries.at(index) : nullptr;
}

ZipQuickReader::Result ZipQuickReader::read(qsizetype index, QByteArrayView *data)
{
    const Entry *e = entry(index);
    if (!e || (e->flags & EncryptedFlag) || (e->method != Stored && e->method != Deflated) ||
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
