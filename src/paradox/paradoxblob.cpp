/*
 * Reads blobs out of a blob file and builds a replacement file in memory. The file is a row of 4
 * KiB blocks: block 0 is the header, a large blob fills a run of blocks of its own, and blobs
 * under 2048 bytes share a block through a table of 64 five-byte entries that point at 16-byte
 * chunks. A record's blob pointer holds the block offset with 0xFF or the table index in its low
 * byte, then the length and a modification number. Writing takes beginWrite, then append for each
 * blob, then writeTo; without compacting, the old blocks are copied unchanged and the new ones
 * follow them.
 */
#include "paradox/paradoxblob.h"

#include "platform/fileio.h"

#include "paradox/databaseerror.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

#include <unistd.h>

namespace {

constexpr int kChunk = 4096;     // blob files grow in 4 KiB blocks
constexpr int kSingleHeader = 9; // type, size, length, modification
constexpr int kSubHeader = 12;   // type, size, then bytes the engine keeps for itself
constexpr int kSubEntries = 64;
// The 64 five-byte entries end at 12 + 320 = 332 bytes, so shared data starts at the next 16-byte
// mark, 0x150 = 336.
constexpr int kSubDataStart = 0x150;
constexpr int kSubLimit = 2048; // smaller blobs share a block
constexpr quint8 kTypeHeader = 0;
constexpr quint8 kTypeSingle = 2;
constexpr quint8 kTypeSub = 3;

} // namespace

ParadoxBlobFile::ParadoxBlobFile() = default;
ParadoxBlobFile::~ParadoxBlobFile() = default;
ParadoxBlobFile::ParadoxBlobFile(ParadoxBlobFile &&) noexcept = default;
ParadoxBlobFile &ParadoxBlobFile::operator=(ParadoxBlobFile &&) noexcept = default;

// A missing or empty file is not an error: m_size stays 0, and read throws only when a record
// points into it. Otherwise the file stays open read-only for later reads.
void ParadoxBlobFile::load(const QString &path)
{
    m_path = path;
    m_file.reset();
    m_size = 0;
    auto file = std::make_unique<QFile>(path);
    if (!file->exists())
        return;
    if (!file->open(QIODevice::ReadOnly))
        throw DatabaseError(QStringLiteral("Cannot read blob file %1: %2").arg(path, file->errorString()));
    const qint64 size = file->size();
    if (size == 0)
        return;
    m_file = std::move(file);
    m_size = size;
    char type = 0;
    if (m_size < kChunk || !readAt(0, &type, 1) || quint8(type) != kTypeHeader)
        throw DatabaseError(
            QStringLiteral("Blob file %1 is damaged: it has no valid header block.").arg(path));
}

bool ParadoxBlobFile::readAt(qint64 offset, char *out, qint64 bytes) const
{
    if (!m_file || offset < 0 || bytes < 0 || offset + bytes > m_size)
        return false;
    return readAllAt(m_file->handle(), out, bytes, offset);
}

QByteArray ParadoxBlobFile::read(const char *leader, int leaderBytes, const char *pointer,
                                 const QString &fieldName) const
{
    const quint32 offset = qFromLittleEndian<quint32>(pointer);
    const quint32 length = qFromLittleEndian<quint32>(pointer + 4);
    auto damaged = [&](const QString &what) {
        return DatabaseError(
            QStringLiteral("Blob file %1 is damaged (field %2): %3").arg(m_path, fieldName, what));
    };
    if (length == 0)
        return QByteArray();
    // Offset 0 means the blob lives in the record's leader bytes, not in the file.
    if (offset == 0) {
        if (length > quint32(leaderBytes))
            throw damaged(QStringLiteral("a blob of %1 bytes is said to fit a leader of %2")
                              .arg(length)
                              .arg(leaderBytes));
        return QByteArray(leader, int(length));
    }
    // The low byte picks the blob and the rest is the block's file offset. Example: 0x3001 is
    // entry 1 of the shared block at 12288, and 0x20FF is the single blob starting at 8192.
    const quint32 index = offset & 0xFF;
    const qint64 block = qint64(offset & ~0xFFu);
    if (m_size == 0)
        throw DatabaseError(QStringLiteral("Blob file %1 is missing, but field %2 refers to a blob in it.")
                                .arg(m_path, fieldName));
    // Rejects block 0, which is the header, and any block that does not fit whole in the file.
    if (block + kChunk > m_size || block < kChunk)
        throw damaged(
            QStringLiteral("blob pointer %1 is outside the file (%2 bytes)").arg(block).arg(m_size));
    // The block's header with its table of shared blobs.
    char b[kSubHeader + 5 * kSubEntries];
    if (!readAt(block, b, sizeof b))
        throw damaged(QStringLiteral("block at %1 cannot be read").arg(block));
    const quint8 type = quint8(b[0]);
    const qint64 blockBytes = qint64(qFromLittleEndian<quint16>(b + 1)) * kChunk;
    qint64 start = 0;
    if (index == 0xFF) {
        if (type != kTypeSingle)
            throw damaged(QStringLiteral("block at %1 is of type %2, not a blob block").arg(block).arg(type));
        const quint32 stored = qFromLittleEndian<quint32>(b + 3);
        if (stored != length)
            throw damaged(QStringLiteral("blob at %1 holds %2 bytes, the record expects %3")
                              .arg(block)
                              .arg(stored)
                              .arg(length));
        // Example: a 5000-byte blob needs 5009 bytes with its header, so its block count must be
        // at least 2 (8192 bytes).
        if (qint64(length) + kSingleHeader > blockBytes || block + kSingleHeader + qint64(length) > m_size)
            throw damaged(QStringLiteral("blob at %1 runs past its block").arg(block));
        start = block + kSingleHeader;
    } else {
        if (type != kTypeSub)
            throw damaged(
                QStringLiteral("block at %1 is of type %2, not a shared blob block").arg(block).arg(type));
        if (index >= kSubEntries)
            throw damaged(QStringLiteral("blob index %1 is out of range").arg(index));
        // An entry holds the start in 16-byte units, the chunk count, the modification number and
        // the bytes used in the last chunk; a zero start or zero last count marks a deleted entry.
        const char *e = b + kSubHeader + 5 * int(index);
        const int at = quint8(e[0]) * 16;
        const int chunks = quint8(e[1]);
        const int last = quint8(e[4]);
        if (at == 0 || last == 0)
            throw damaged(QStringLiteral("blob %1 of block %2 has been deleted").arg(index).arg(block));
        // Example: 3 chunks with 8 bytes in the last one hold (3 - 1) * 16 + 8 = 40 bytes.
        const qint64 stored = qint64(chunks - 1) * 16 + last;
        if (chunks == 0 || last > 16 || stored != qint64(length))
            throw damaged(QStringLiteral("blob %1 of block %2 holds %3 bytes, the record expects %4")
                              .arg(index)
                              .arg(block)
                              .arg(stored)
                              .arg(length));
        if (at < kSubDataStart || at + qint64(length) > kChunk)
            throw damaged(QStringLiteral("blob %1 of block %2 runs past its block").arg(index).arg(block));
        start = block + at;
    }
    QByteArray out(qsizetype(length), Qt::Uninitialized);
    if (!readAt(start, out.data(), length))
        throw damaged(QStringLiteral("blob at %1 cannot be read").arg(start));
    return out;
}

// Builds block 0 alone for a file that has no blocks yet. The modification counter at offset 3
// starts at 1, and the values at 0x10 and 0x12 are kSubEntries and kSubLimit.
QByteArray ParadoxBlobFile::emptyFile()
{
    // Header block as the engine writes it: sizes of blocks and of shared-block chunks.
    QByteArray h(kChunk, '\0');
    h[0] = char(kTypeHeader);
    qToLittleEndian<quint16>(1, h.data() + 1);
    qToLittleEndian<quint16>(1, h.data() + 3);
    qToLittleEndian<quint16>(0x1000, h.data() + 0x0B);
    qToLittleEndian<quint16>(0x1000, h.data() + 0x0D);
    h[0x0F] = 0x10;
    qToLittleEndian<quint16>(kSubEntries, h.data() + 0x10);
    qToLittleEndian<quint16>(kSubLimit, h.data() + 0x12);
    return h;
}

void ParadoxBlobFile::beginWrite(bool compact)
{
    m_compact = compact || m_size == 0;
    m_head = QByteArray(kChunk, '\0');
    if (m_size == 0 || !readAt(0, m_head.data(), kChunk))
        m_head = emptyFile();
    // The old blocks keep their places; new ones start at the next whole block.
    m_tailStart = m_compact ? kChunk : (m_size + kChunk - 1) / kChunk * kChunk;
    m_tail.clear();
    // No shared block is open, so the first small blob starts a new one; old shared blocks never
    // get new entries.
    m_subBlock = -1;
}

qint64 ParadoxBlobFile::writtenSize() const
{
    return m_tailStart + m_tail.size();
}

// Writes to path while errors name target. The header goes first, carrying the counter that append
// has raised, then the kept old blocks, then the new tail.
void ParadoxBlobFile::writeTo(const QString &path, const QString &target) const
{
    QFile out(path);
    auto failed = [&](const QFileDevice &device) {
        return DatabaseError(QStringLiteral("Could not write blob file %1: %2")
                                 .arg(target, device.error() == QFileDevice::ResourceError
                                                  ? QStringLiteral("the disk is full.")
                                                  : device.errorString()));
    };
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(m_head) != m_head.size())
        throw failed(out);
    if (!m_compact) {
        QByteArray chunk;
        // Copies in pieces of up to 1 MiB; bytes past the old end, up to m_tailStart, are written
        // as zeros. Example: old size 10000 and m_tailStart 12288 give one 8192-byte piece, 5904
        // bytes of it read from the file.
        for (qint64 at = kChunk; at < m_tailStart; at += chunk.size()) {
            chunk.resize(qsizetype(qMin<qint64>(1 << 20, m_tailStart - at)));
            const qint64 have = qMax<qint64>(0, qMin<qint64>(chunk.size(), m_size - at));
            chunk.fill('\0');
            if (have > 0 && !readAt(at, chunk.data(), have))
                throw DatabaseError(QStringLiteral("Could not read blob file %1 to copy it: %2")
                                        .arg(m_path, m_file->errorString()));
            if (out.write(chunk) != chunk.size())
                throw failed(out);
        }
    }
    if (out.write(m_tail) != m_tail.size() || !out.flush())
        throw failed(out);
    out.close();
    if (out.error() != QFileDevice::NoError)
        throw failed(out);
}

quint16 ParadoxBlobFile::nextModification()
{
    // The counter wraps from 0xFFFF to 1 and never reaches 0. Each appended blob gets its own
    // value, stored in the header, in its block or entry, and in the record's pointer.
    quint16 mod = qFromLittleEndian<quint16>(m_head.constData() + 3);
    mod = quint16(mod == 0xFFFF ? 1 : mod + 1);
    qToLittleEndian<quint16>(mod, m_head.data() + 3);
    return mod;
}

void ParadoxBlobFile::append(const QByteArray &blob, char *pointer)
{
    const quint16 mod = nextModification();
    const qint64 length = blob.size();
    if (writtenSize() > 0x7FFFFF00LL - length - 2 * kChunk)
        throw DatabaseError(QStringLiteral("Blob file %1 would grow beyond its largest size.").arg(m_path));
    quint32 offset = 0;
    if (length < kSubLimit) {
        const int chunks = int((length + 15) / 16);
        // A new shared block is needed when none is open, when all 64 entries are used (the index
        // has gone below 0), or when the chunks would run past 4096. Example: 100 bytes take 7
        // chunks, so the first such blob sits at 336 and the next at 448.
        const bool fits = m_subBlock >= 0 && m_subNextEntry >= 0 && m_subNextChunk + chunks * 16 <= kChunk;
        if (!fits) {
            m_subBlock = writtenSize();
            QByteArray block(kChunk, '\0');
            block[0] = char(kTypeSub);
            qToLittleEndian<quint16>(1, block.data() + 1);
            m_tail.append(block);
            m_subNextEntry = kSubEntries - 1; // the engine fills the entries from the last one down
            m_subNextChunk = kSubDataStart;
        }
        char *b = m_tail.data() + (m_subBlock - m_tailStart);
        char *e = b + kSubHeader + 5 * m_subNextEntry;
        e[0] = char(m_subNextChunk / 16);
        e[1] = char(chunks);
        qToLittleEndian<quint16>(mod, e + 2);
        e[4] = char(length - qint64(chunks - 1) * 16);
        std::memcpy(b + m_subNextChunk, blob.constData(), size_t(length));
        // Blocks start at multiples of 4096, because m_tailStart and every tail block are whole
        // blocks, so the low byte is free for the entry index.
        offset = quint32(m_subBlock) | quint32(m_subNextEntry);
        m_subNextChunk += chunks * 16;
        --m_subNextEntry;
    } else {
        // Example: 5000 bytes plus the 9-byte header need (5009 + 4095) / 4096 = 2 blocks, and the
        // count must fit the 16-bit field.
        const qint64 blocks = (length + kSingleHeader + kChunk - 1) / kChunk;
        if (blocks > 0xFFFF)
            throw DatabaseError(
                QStringLiteral("A blob of %1 bytes is too large for %2.").arg(length).arg(m_path));
        const qint64 at = writtenSize();
        QByteArray block(blocks * kChunk, '\0');
        block[0] = char(kTypeSingle);
        qToLittleEndian<quint16>(quint16(blocks), block.data() + 1);
        qToLittleEndian<quint32>(quint32(length), block.data() + 3);
        qToLittleEndian<quint16>(mod, block.data() + 7);
        std::memcpy(block.data() + kSingleHeader, blob.constData(), size_t(length));
        m_tail.append(block);
        offset = quint32(at) | 0xFFu;
    }
    qToLittleEndian<quint32>(offset, pointer);
    qToLittleEndian<quint32>(quint32(length), pointer + 4);
    qToLittleEndian<quint16>(mod, pointer + 8);
}
