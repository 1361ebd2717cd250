/*
 * Rebuilds and checks the secondary index files of a keyed table. read validates the X and Y files
 * and maps each X field to a field of the table's record. It stores a problem text instead of
 * throwing, and build relies on the parts, header and old Y bytes that read stored. build copies
 * the mapped bytes of every table record plus its block number, sorts them, writes the X file
 * through writeDataFile, and builds the Y file with buildPrimaryIndex from the X file's block
 * first keys. check reads all three files back and compares each X entry's block number with the
 * block that actually holds its primary key.
 */
#include "paradox/paradoxsecondary.h"

#include "paradox/databaseerror.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

// Offset of the file type byte; parseIndexData zeroes it so parseHeader reads the X header like a
// keyed (type 0) data file.
constexpr int kFileType = 0x04;
// High bit of a stored field number marks a descending field; the remaining bits are the 1-based
// table field number.
constexpr quint16 kDescending = 0x8000;

// On failure the result is empty and error is set; callers test error rather than the bytes,
// because an empty file also reads as empty.
QByteArray readFile(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return {};
    }
    return f.readAll();
}

// X files are laid out as keyed data files apart from their file type.
ParadoxHeader parseIndexData(QByteArrayView bytes, const QString &path)
{
    if (bytes.size() <= kFileType)
        throw DatabaseError(QStringLiteral("Index file %1 is damaged: it is too short.").arg(path));
    // Works on a copy of at most the first 0x10000 bytes, so the type byte can be changed without
    // touching the caller's data.
    QByteArray copy = bytes.first(qMin<qsizetype>(bytes.size(), 0x10000)).toByteArray();
    const char type = copy[kFileType];
    copy[kFileType] = 0;
    ParadoxHeader h = ParadoxFile::parseHeader(copy, path);
    // Puts the real type back into raw, so read can check it and a rewrite keeps it.
    h.raw[kFileType] = type;
    return h;
}

// The field numbers stored after the field names of a level 4+ header.
QList<int> fieldNumbers(const ParadoxHeader &h)
{
    const int infoStart = 0x78;
    // Skips the 2-byte field infos, 4 bytes, a 4-byte entry per field and a version-dependent
    // block; e.g. 3 fields at version 12 gives 120+6+4+12+261 = 403, where the NUL-terminated
    // field names start.
    int pos = infoStart + 2 * h.numFields + 4 + 4 * h.numFields + (h.fileVersion >= 12 ? 261 : 79);
    // If the names run past raw, the next loop fails its size check and returns an empty list.
    for (int i = 0; i < h.numFields && pos < h.raw.size(); ++i) {
        const qsizetype end = h.raw.indexOf('\0', pos);
        if (end < 0)
            return {};
        pos = int(end) + 1;
    }
    QList<int> numbers;
    for (int i = 0; i < h.numFields; ++i, pos += 2) {
        if (pos + 2 > h.raw.size())
            return {};
        numbers << qFromLittleEndian<quint16>(h.raw.constData() + pos);
    }
    return numbers;
}

} // namespace

ParadoxSecondaryIndex ParadoxSecondaryIndex::read(const QString &xPath, const QString &yPath,
                                                  const ParadoxHeader &table)
{
    ParadoxSecondaryIndex index;
    index.m_xPath = xPath;
    index.m_yPath = yPath;
    const QString name = QFileInfo(xPath.isEmpty() ? yPath : xPath).fileName();
    // Records why the index cannot be kept and returns it with the paths set; read never throws
    // for these cases.
    auto refuse = [&](const QString &why) {
        index.m_problem = QStringLiteral("secondary index %1 %2").arg(name, why);
        return index;
    };
    if (xPath.isEmpty())
        return refuse(QStringLiteral("has only its .Y file"));
    if (yPath.isEmpty())
        return refuse(QStringLiteral("has no index file of its own (.Y)"));
    if (table.keyFields == 0)
        return refuse(QStringLiteral("belongs to a table without a primary key"));
    QString error;
    const QByteArray x = readFile(xPath, &error);
    if (!error.isEmpty())
        return refuse(QStringLiteral("cannot be read: %1").arg(error));
    index.m_oldY = readFile(yPath, &error);
    if (!error.isEmpty())
        return refuse(QStringLiteral("cannot be read: %1").arg(error));
    try {
        index.m_x = parseIndexData(x, xPath);
    } catch (const DatabaseError &e) {
        return refuse(QStringLiteral("is damaged (%1)").arg(e.message()));
    }
    const ParadoxHeader &h = index.m_x;
    const int type = quint8(h.raw[kFileType]);
    if (type != 3 && type != 5 && type != 6 && type != 8)
        return refuse(QStringLiteral("is of an unknown kind (%1)").arg(type));
    if (!h.hasExtendedHeader())
        return refuse(QStringLiteral("is of a table level this engine does not rebuild"));
    // An X record is the index fields, then the table's primary key fields, then one Short block
    // number; e.g. 5 X fields with a 2-field table key leave 2 index fields.
    const int indexFields = h.numFields - 1 - table.keyFields;
    const ParadoxFieldLayout &hint = h.fields.last();
    if (indexFields < 1 || h.keyFields != h.numFields - 1 || hint.def.type != ParadoxFieldType::Short)
        return refuse(QStringLiteral("has a layout this engine does not know"));
    const QList<int> numbers = fieldNumbers(h);
    if (numbers.size() != h.numFields)
        return refuse(QStringLiteral("has no field numbers"));
    const bool ascii = h.sortOrderName.isEmpty() ||
                       h.sortOrderName.compare(QLatin1String("ascii"), Qt::CaseInsensitive) == 0;
    for (int j = 0; j < h.keyFields; ++j) {
        // Index fields come from their stored numbers; key parts map to the table's leading key
        // fields, e.g. with 2 index fields j = 3 takes table field 1.
        const int source = j < indexFields ? (numbers[j] & ~kDescending) - 1 : j - indexFields;
        if (source < 0 || source >= table.fields.size())
            return refuse(QStringLiteral("names field %1, which the table does not have").arg(source + 1));
        const ParadoxFieldLayout &from = table.fields[source];
        const ParadoxFieldLayout &to = h.fields[j];
        // Type and width must match, so the bytes can be copied verbatim into the X record.
        if (from.def.type != to.def.type || from.bytes != to.bytes || from.isBlob())
            return refuse(QStringLiteral("does not match the table's field %1").arg(from.def.name));
        // Only Alpha parts under a non-ascii sort order compare as text, and only index fields can
        // be descending; primary key parts always sort ascending.
        index.m_parts.append({to.offset, to.bytes, from.offset,
                              !ascii && to.def.type == ParadoxFieldType::Alpha,
                              j < indexFields && (numbers[j] & kDescending) != 0});
    }
    index.m_hintOffset = hint.offset;
    index.m_codec = ParadoxFile::codecName(table.codePage);
    return index;
}

void ParadoxSecondaryIndex::build(const ParadoxHeader &table, qint64 count,
                                  const std::function<const char *(qint64)> &recordAt,
                                  const std::function<int(qint64)> &blockOf, QByteArray *xFile,
                                  QByteArray *yFile) const
{
    Q_UNUSED(table);
    const int size = m_x.recordSize;
    // Zero-filled, so bytes not covered by a part stay zero in every X record.
    std::vector<char> records(size_t(count) * size_t(size), '\0');
    for (qint64 i = 0; i < count; ++i) {
        char *x = records.data() + size_t(i) * size_t(size);
        const char *rec = recordAt(i);
        for (const Part &p : m_parts)
            std::memcpy(x + p.offset, rec + p.source, size_t(p.bytes));
        // The block number goes in the stored 2-byte integer format of the Short field.
        ParadoxCodec::writeInteger(x + m_hintOffset, 2, blockOf(i));
    }

    QStringDecoder decoder(m_codec.constData());
    // Decodes a field up to its first NUL or its full width.
    auto text = [&](const char *p, int bytes) {
        return QString(decoder.decode(QByteArrayView(p, qsizetype(qstrnlen(p, size_t(bytes))))));
    };
    // Collated parts compare case-insensitively; ties, or an invalid decoder, fall back to raw
    // bytes so the order stays strict. The primary key parts come last, which settles ties between
    // equal index values.
    auto less = [&](qint64 a, qint64 b) {
        const char *ra = records.data() + size_t(a) * size_t(size);
        const char *rb = records.data() + size_t(b) * size_t(size);
        for (const Part &p : m_parts) {
            int c = 0;
            if (p.collated && decoder.isValid())
                c = text(ra + p.offset, p.bytes).compare(text(rb + p.offset, p.bytes), Qt::CaseInsensitive);
            if (c == 0)
                c = std::memcmp(ra + p.offset, rb + p.offset, size_t(p.bytes));
            if (c != 0)
                return p.descending ? c > 0 : c < 0;
        }
        return false;
    };
    std::vector<qint64> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // Sorts record numbers, not the records themselves; order[i] is the record written i-th.
    std::sort(order.begin(), order.end(), less);

    // A copy, because writeDataFile updates the header's counts and build is const.
    ParadoxHeader x = m_x;
    QBuffer out(xFile);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    std::vector<qint64> firsts;
    std::vector<int> counts;
    ParadoxFile::writeDataFile(
        out, x, count,
        [&](qint64 i) -> const char * { return records.data() + size_t(order[size_t(i)]) * size_t(size); },
        m_xPath, &firsts, &counts);

    std::vector<QByteArray> keys;
    keys.reserve(firsts.size());
    // firsts are positions in the written order, so each is mapped through order. Each key is the
    // X record up to the block number field.
    for (qint64 first : firsts)
        keys.emplace_back(records.data() + size_t(order[size_t(first)]) * size_t(size), m_hintOffset);
    *yFile = ParadoxFile::buildPrimaryIndex(x, m_oldY, keys, counts, m_yPath);
}

QList<QByteArray> ParadoxSecondaryIndex::entries(QByteArrayView xFile, const QString &path)
{
    const ParadoxHeader h = parseIndexData(xFile, path);
    std::vector<char> arena;
    ParadoxFile::readRecords(xFile, h, arena, path);
    QList<QByteArray> out;
    // Every byte before the last field's offset belongs to the index and key fields, so each entry
    // leaves out the block number.
    const int hint = h.fields.last().offset;
    for (size_t at = 0; at < arena.size(); at += size_t(h.recordSize))
        out << QByteArray(arena.data() + at, hint);
    return out;
}

QString ParadoxSecondaryIndex::check(QByteArrayView xFile, QByteArrayView yFile, QByteArrayView dbFile,
                                     const QString &path)
{
    try {
        const ParadoxHeader table = ParadoxFile::parseHeader(dbFile, path);
        const ParadoxHeader x = parseIndexData(xFile, path);
        // The Y file is checked against the X file treated as a data file.
        const QString yProblem = ParadoxFile::checkPrimaryIndex(yFile, xFile, x);
        if (!yProblem.isEmpty())
            return QStringLiteral("its .Y file: %1").arg(yProblem);
        if (x.numRecords != table.numRecords)
            return QStringLiteral("it has %1 entries for %2 records").arg(x.numRecords).arg(table.numRecords);
        // Primary keys by data block, in the table's file.
        int keyBytes = 0;
        // The table's key fields lead its record, so the key is the first keyBytes bytes.
        for (int i = 0; i < table.keyFields; ++i)
            keyBytes += table.fields[i].bytes;
        QHash<QByteArray, int> blockOfKey;
        // Follows the block chain from firstBlock; the guard stops after 0x10000 blocks if a loop
        // exists. Each block starts with the next block number at 0 and the last record's offset
        // at 4.
        for (int block = table.firstBlock, guard = 0; block != 0 && guard < 0x10000; ++guard) {
            const qint64 at = table.headerSize + qint64(block - 1) * table.blockSize;
            if (at + 6 > dbFile.size())
                return QStringLiteral("the table's blocks cannot be followed");
            const int last = qFromLittleEndian<qint16>(dbFile.data() + at + 4);
            // A negative last offset means an empty block; e.g. last 40 with recordSize 20 reads
            // offsets 0, 20 and 40.
            for (int off = 0; last >= 0 && off <= last; off += table.recordSize)
                blockOfKey.insert(QByteArray(dbFile.data() + at + 6 + off, keyBytes), block);
            block = qFromLittleEndian<quint16>(dbFile.data() + at);
        }
        std::vector<char> arena;
        ParadoxFile::readRecords(xFile, x, arena, path);
        // The primary key begins at the first X field after the index fields.
        const int keyAt = x.fields[x.numFields - 1 - table.keyFields].offset;
        const int hintAt = x.fields.last().offset;
        for (size_t at = 0; at < arena.size(); at += size_t(x.recordSize)) {
            const QByteArray key(arena.data() + at + keyAt, keyBytes);
            const int hint = int(ParadoxCodec::readInteger(arena.data() + at + hintAt, 2));
            // A key that no table block holds reads as -1.
            if (blockOfKey.value(key, -1) != hint)
                return QStringLiteral("entry %1 points to block %2, its record is in block %3")
                    .arg(at / size_t(x.recordSize) + 1)
                    .arg(hint)
                    .arg(blockOfKey.value(key, -1));
        }
    } catch (const DatabaseError &e) {
        // Parse and read errors become the returned problem text rather than propagating.
        return e.message();
    }
    return QString();
}
