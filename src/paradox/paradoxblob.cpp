#include "paradox/paradoxblob.h"

#include "paradox/databaseerror.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

namespace {

constexpr int kChunk = 4096;     // blob files grow in 4 KiB blocks
constexpr int kSingleHeader = 9; // type, size, length, modification
constexpr int kSubHeader = 12;   // type, size, then bytes the engine keeps for itself
constexpr int kSubEntries = 64;
constexpr int kSubDataStart = 0x150;
constexpr int kSubLimit = 2048; // smaller blobs share a block
constexpr quint8 kTypeHeader = 0;
constexpr quint8 kTypeSingle = 2;
constexpr quint8 kTypeSub = 3;

} // namespace

void ParadoxBlobFile::load(const QString &path)
{
    m_path = path;
    m_data.clear();
    QFile f(path);
    if (!f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly))
        throw DatabaseError(QStringLiteral("Cannot read blob file %1: %2").arg(path, f.errorString()));
    m_data = f.readAll();
    if (f.error() != QFile::NoError)
        throw DatabaseError(QStringLiteral("Cannot read blob file %1: %2").arg(path, f.errorString()));
    if (m_data.isEmpty())
        return;
    if (m_data.size() < kChunk || quint8(m_data[0]) != kTypeHeader)
        throw DatabaseError(
            QStringLiteral("Blob file %1 is damaged: it has no valid header block.").arg(path));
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
    if (offset == 0) {
        if (length > quint32(leaderBytes))
            throw damaged(QStringLiteral("a blob of %1 bytes is said to fit a leader of %2")
                              .arg(length)
                              .arg(leaderBytes));
        return QByteArray(leader, int(length));
    }
    const quint32 index = offset & 0xFF;
    const qint64 block = qint64(offset & ~0xFFu);
    if (m_data.isEmpty())
        throw DatabaseError(QStringLiteral("Blob file %1 is missing, but field %2 refers to a blob in it.")
                                .arg(m_path, fieldName));
    if (block + kChunk > m_data.size() || block < kChunk)
        throw damaged(
            QStringLiteral("blob pointer %1 is outside the file (%2 bytes)").arg(block).arg(m_data.size()));
    const char *b = m_data.constData() + block;
    const quint8 type = quint8(b[0]);
    const qint64 blockBytes = qint64(qFromLittleEndian<quint16>(b + 1)) * kChunk;
    if (index == 0xFF) {
        if (type != kTypeSingle)
            throw damaged(QStringLiteral("block at %1 is of type %2, not a blob block").arg(block).arg(type));
        const quint32 stored = qFromLittleEndian<quint32>(b + 3);
        if (stored != length)
            throw damaged(QStringLiteral("blob at %1 holds %2 bytes, the record expects %3")
                              .arg(block)
                              .arg(stored)
                              .arg(length));
        if (qint64(length) + kSingleHeader > blockBytes ||
            block + kSingleHeader + qint64(length) > m_data.size())
            throw damaged(QStringLiteral("blob at %1 runs past its block").arg(block));
        return QByteArray(b + kSingleHeader, qsizetype(length));
    }
    if (type != kTypeSub)
        throw damaged(
            QStringLiteral("block at %1 is of type %2, not a shared blob block").arg(block).arg(type));
    if (index >= kSubEntries)
        throw damaged(QStringLiteral("blob index %1 is out of range").arg(index));
    const char *e = b + kSubHeader + 5 * int(index);
    const int start = quint8(e[0]) * 16;
    const int chunks = quint8(e[1]);
    const int last = quint8(e[4]);
    if (start == 0 || last == 0)
        throw damaged(QStringLiteral("blob %1 of block %2 has been deleted").arg(index).arg(block));
    const qint64 stored = qint64(chunks - 1) * 16 + last;
    if (chunks == 0 || last > 16 || stored != qint64(length))
        throw damaged(QStringLiteral("blob %1 of block %2 holds %3 bytes, the record expects %4")
                          .arg(index)
                          .arg(block)
                          .arg(stored)
                          .arg(length));
    if (start < kSubDataStart || start + qint64(length) > kChunk)
        throw damaged(QStringLiteral("blob %1 of block %2 runs past its block").arg(index).arg(block));
    return QByteArray(b + start, qsizetype(length));
}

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

void ParadoxBlobFile::beginWrite()
{
    m_out = m_data.isEmpty() ? emptyFile() : m_data;
    if (m_out.size() % kChunk)
        m_out.append(QByteArray(kChunk - m_out.size() % kChunk, '\0'));
    m_subBlock = -1;
    m_changed = m_data.isEmpty();
}

quint16 ParadoxBlobFile::nextModification()
{
    quint16 mod = qFromLittleEndian<quint16>(m_out.constData() + 3);
    mod = quint16(mod == 0xFFFF ? 1 : mod + 1);
    qToLittleEndian<quint16>(mod, m_out.data() + 3);
    return mod;
}

void ParadoxBlobFile::append(const QByteArray &blob, char *pointer)
{
    m_changed = true;
    const quint16 mod = nextModification();
    const qint64 length = blob.size();
    if (qint64(m_out.size()) > 0x7FFFFF00LL - length - 2 * kChunk)
        throw DatabaseError(QStringLiteral("Blob file %1 would grow beyond its largest size.").arg(m_path));
    quint32 offset = 0;
    if (length < kSubLimit) {
        const int chunks = int((length + 15) / 16);
        const bool fits = m_subBlock >= 0 && m_subNextEntry >= 0 && m_subNextChunk + chunks * 16 <= kChunk;
        if (!fits) {
            m_subBlock = m_out.size();
            QByteArray block(kChunk, '\0');
            block[0] = char(kTypeSub);
            qToLittleEndian<quint16>(1, block.data() + 1);
            m_out.append(block);
            m_subNextEntry = kSubEntries - 1; // the engine fills the entries from the last one down
            m_subNextChunk = kSubDataStart;
        }
        char *b = m_out.data() + m_subBlock;
        char *e = b + kSubHeader + 5 * m_subNextEntry;
        e[0] = char(m_subNextChunk / 16);
        e[1] = char(chunks);
        qToLittleEndian<quint16>(mod, e + 2);
        e[4] = char(length - qint64(chunks - 1) * 16);
        std::memcpy(b + m_subNextChunk, blob.constData(), size_t(length));
        offset = quint32(m_subBlock) | quint32(m_subNextEntry);
        m_subNextChunk += chunks * 16;
        --m_subNextEntry;
    } else {
        const qint64 blocks = (length + kSingleHeader + kChunk - 1) / kChunk;
        if (blocks > 0xFFFF)
            throw DatabaseError(
                QStringLiteral("A blob of %1 bytes is too large for %2.").arg(length).arg(m_path));
        const qint64 at = m_out.size();
        QByteArray block(blocks * kChunk, '\0');
        block[0] = char(kTypeSingle);
        qToLittleEndian<quint16>(quint16(blocks), block.data() + 1);
        qToLittleEndian<quint32>(quint32(length), block.data() + 3);
        qToLittleEndian<quint16>(mod, block.data() + 7);
        std::memcpy(block.data() + kSingleHeader, blob.constData(), size_t(length));
        m_out.append(block);
        offset = quint32(at) | 0xFFu;
    }
    qToLittleEndian<quint32>(offset, pointer);
    qToLittleEndian<quint32>(quint32(length), pointer + 4);
    qToLittleEndian<quint16>(mod, pointer + 8);
}

void ParadoxBlobFile::commitWritten(const QString &path)
{
    m_path = path;
    m_data = m_out;
    m_out.clear();
    m_changed = false;
    m_subBlock = -1;
}
