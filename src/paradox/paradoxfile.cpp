/*
 * Reads, checks and writes Paradox table files (.db) and their primary indexes (.px). parseHeader
 * validates a data file's header and field descriptors into a ParadoxHeader that keeps the raw
 * header bytes. readRecords follows the block chain and copies every record into one arena.
 * writeDataFile patches the counts in that raw header and lays records into fresh chained blocks,
 * optionally reporting each block's first record and count; buildPrimaryIndex takes those counts,
 * plus a first key per block from the caller, and builds a multi-level index. checkPrimaryIndex
 * compares an existing index with the data, newHeader composes a header for a new table, and
 * ParadoxKeyOrder and ParadoxCodec compare and encode field values in their stored byte forms.
 */
#include "paradox/paradoxfile.h"

#include "paradox/databaseerror.h"

#include <QIODevice>
#include <QtEndian>

#include <cstring>

namespace {

// Fixed header offsets (little endian).
constexpr int kRecordSize = 0x00;
constexpr int kHeaderSize = 0x02;
constexpr int kFileType = 0x04;
constexpr int kBlockCode = 0x05;
constexpr int kNumRecords = 0x06;
constexpr int kBlocksInUse = 0x0A;
constexpr int kFileBlocks = 0x0C;
constexpr int kFirstBlock = 0x0E;
constexpr int kLastBlock = 0x10;
constexpr int kNumFields = 0x21;
constexpr int kKeyFields = 0x23;
constexpr int kEncryption1 = 0x25;
constexpr int kSortOrder = 0x29;
constexpr int kChangeCount1 = 0x2D;
constexpr int kWriteProtected = 0x38;
constexpr int kFileVersion = 0x39;
constexpr int kMaxBlocks = 0x3A;
constexpr int kAutoInc = 0x49;
constexpr int kFirstFreeBlock = 0x4D;
constexpr int kEncryption2 = 0x5C;
constexpr int kCodePage = 0x6A;
// These three offsets apply only to index headers, where they hold the root block, the level count
// and a copy of the data file's change counter.
constexpr int kPxRoot = 0x1E;
constexpr int kPxLevels = 0x20;
constexpr int kPxDataChangeCount = 0x2C;
// Every block, data or index, starts with three 16-bit words: the next block number, the previous
// block number, and the offset of its last record or entry.
constexpr int kBlockHeader = 6;
// Block numbers are stored in 16 bits, so a file holds at most this many blocks.
constexpr int kMaxBlocksInFile = 0xFFFF;

// These readers and writers do no bounds checks; callers must make sure that at plus the value's
// width is within the buffer.
quint16 u16(QByteArrayView d, int at)
{
    return qFromLittleEndian<quint16>(d.data() + at);
}
qint16 s16(QByteArrayView d, int at)
{
    return qFromLittleEndian<qint16>(d.data() + at);
}
quint32 u32(QByteArrayView d, int at)
{
    return qFromLittleEndian<quint32>(d.data() + at);
}
void put16(QByteArray &d, int at, quint16 v)
{
    qToLittleEndian<quint16>(v, d.data() + at);
}
void put32(QByteArray &d, int at, quint32 v)
{
    qToLittleEndian<quint32>(v, d.data() + at);
}

// Every structural check in the data-file reader ends here, so a damaged file always surfaces as a
// DatabaseError that names the path.
[[noreturn]] void fail(const QString &path, const QString &what)
{
    throw DatabaseError(
        QStringLiteral("Table file %1 is damaged or not a Paradox table: %2").arg(path, what));
}

// The code is the block size in KiB (blockSize = code * 1024), so the allowed sizes run from 1 KiB
// to 32 KiB.
bool validBlockCode(int code)
{
    return code == 1 || code == 2 || code == 3 || code == 4 || code == 8 || code == 16 || code == 32;
}

// Record bytes for a stored (type, size byte) pair; 0 when the pair is impossible.
int storedBytes(quint8 type, quint8 size)
{
    // Fixed-size types must carry exactly their width in the size byte. Memo needs at least 11
    // bytes, one leader byte plus the 10-byte pointer, while the other blob types may have no
    // leader at all. Bcd always takes 17 bytes, one byte of sign and precision plus 16 bytes of
    // digits, whatever its stored precision. Example: Memo with size byte 30 takes 30 record
    // bytes.
    switch (static_cast<ParadoxFieldType>(type)) {
    case ParadoxFieldType::Alpha:
    case ParadoxFieldType::Bytes:
        return size >= 1 ? size : 0;
    case ParadoxFieldType::Date:
    case ParadoxFieldType::Long:
    case ParadoxFieldType::Time:
    case ParadoxFieldType::AutoIncrement:
        return size == 4 ? 4 : 0;
    case ParadoxFieldType::Short:
        return size == 2 ? 2 : 0;
    case ParadoxFieldType::Currency:
    case ParadoxFieldType::Number:
    case ParadoxFieldType::Timestamp:
        return size == 8 ? 8 : 0;
    case ParadoxFieldType::Logical:
        return size == 1 ? 1 : 0;
    case ParadoxFieldType::Memo:
        return size >= 11 && size <= 250 ? size : 0;
    case ParadoxFieldType::FormattedMemo:
    case ParadoxFieldType::Binary:
    case ParadoxFieldType::Ole:
    case ParadoxFieldType::Graphic:
        return size >= 10 && size <= 250 ? size : 0;
    case ParadoxFieldType::Bcd:
        return size <= 32 ? 17 : 0;
    }
    return 0;
}

// Turns a stored size byte back into the size a user gives: blob types drop the 10-byte pointer,
// so Memo 30 becomes 20 and Graphic 10 becomes 0; Bcd's stored byte is already its precision.
int userSize(quint8 type, quint8 size)
{
    switch (static_cast<ParadoxFieldType>(type)) {
    case ParadoxFieldType::Alpha:
    case ParadoxFieldType::Bytes:
    case ParadoxFieldType::Bcd:
        return size;
    case ParadoxFieldType::Memo:
    case ParadoxFieldType::FormattedMemo:
    case ParadoxFieldType::Binary:
    case ParadoxFieldType::Ole:
    case ParadoxFieldType::Graphic:
        return size - 10;
    default:
        return 0;
    }
}

// The size byte written into field descriptors, which is the inverse of userSize: Bcd stores its
// precision, not its 17 record bytes, and every other type stores its record width, so Memo 20 is
// written as 30.
quint8 storedSize(const ParadoxFieldDef &def)
{
    switch (def.type) {
    case ParadoxFieldType::Bcd:
        return quint8(def.size);
    default:
        return quint8(paradoxRecordBytes(def));
    }
}

// Field descriptors, which are pairs of type and size bytes, begin at 0x78 in files of version 5
// and later and at 0x58 before that.
int fieldInfoStart(int fileVersion)
{
    return fileVersion >= 5 ? 0x78 : 0x58;
}
// Width of the table-name area in the header, which sits between the name pointers and the field
// names.
int tableNameBytes(int fileVersion)
{
    return fileVersion >= 12 ? 261 : 79;
}

} // namespace

// Values outside the enum fall through the switch and get "?".
QString paradoxTypeLetter(ParadoxFieldType type)
{
    switch (type) {
    case ParadoxFieldType::Alpha:
        return QStringLiteral("A");
    case ParadoxFieldType::Date:
        return QStringLiteral("D");
    case ParadoxFieldType::Short:
        return QStringLiteral("S");
    case ParadoxFieldType::Long:
        return QStringLiteral("I");
    case ParadoxFieldType::Currency:
        return QStringLiteral("$");
    case ParadoxFieldType::Number:
        return QStringLiteral("N");
    case ParadoxFieldType::Logical:
        return QStringLiteral("L");
    case ParadoxFieldType::Memo:
        return QStringLiteral("M");
    case ParadoxFieldType::Binary:
        return QStringLiteral("B");
    case ParadoxFieldType::FormattedMemo:
        return QStringLiteral("F");
    case ParadoxFieldType::Ole:
        return QStringLiteral("O");
    case ParadoxFieldType::Graphic:
        return QStringLiteral("G");
    case ParadoxFieldType::Time:
        return QStringLiteral("T");
    case ParadoxFieldType::Timestamp:
        return QStringLiteral("@");
    case ParadoxFieldType::AutoIncrement:
        return QStringLiteral("+");
    case ParadoxFieldType::Bcd:
        return QStringLiteral("#");
    case ParadoxFieldType::Bytes:
        return QStringLiteral("Y");
    }
    return QStringLiteral("?");
}

// Values outside the enum fall through the switch and get "Unknown".
QString paradoxTypeName(ParadoxFieldType type)
{
    switch (type) {
    case ParadoxFieldType::Alpha:
        return QStringLiteral("Alpha");
    case ParadoxFieldType::Date:
        return QStringLiteral("Date");
    case ParadoxFieldType::Short:
        return QStringLiteral("Short");
    case ParadoxFieldType::Long:
        return QStringLiteral("Long Integer");
    case ParadoxFieldType::Currency:
        return QStringLiteral("Money");
    case ParadoxFieldType::Number:
        return QStringLiteral("Number");
    case ParadoxFieldType::Logical:
        return QStringLiteral("Logical");
    case ParadoxFieldType::Memo:
        return QStringLiteral("Memo");
    case ParadoxFieldType::Binary:
        return QStringLiteral("Binary");
    case ParadoxFieldType::FormattedMemo:
        return QStringLiteral("Formatted Memo");
    case ParadoxFieldType::Ole:
        return QStringLiteral("OLE");
    case ParadoxFieldType::Graphic:
        return QStringLiteral("Graphic");
    case ParadoxFieldType::Time:
        return QStringLiteral("Time");
    case ParadoxFieldType::Timestamp:
        return QStringLiteral("Timestamp");
    case ParadoxFieldType::AutoIncrement:
        return QStringLiteral("Autoincrement");
    case ParadoxFieldType::Bcd:
        return QStringLiteral("BCD");
    case ParadoxFieldType::Bytes:
        return QStringLiteral("Bytes");
    }
    return QStringLiteral("Unknown");
}

// Works from a user's definition rather than a stored size byte. Memo needs at least one leader
// byte, so its minimum matches storedBytes' 11. Fixed types pass their canonical width through
// storedBytes so those widths are decided in one place, and a type value outside the enum reaches
// storedBytes' default of 0. Example: Memo size 240 gives 250, the largest width storedBytes
// accepts.
int paradoxRecordBytes(const ParadoxFieldDef &def)
{
    switch (def.type) {
    case ParadoxFieldType::Alpha:
    case ParadoxFieldType::Bytes:
        return def.size >= 1 && def.size <= 255 ? def.size : 0;
    case ParadoxFieldType::Memo:
        return def.size >= 1 && def.size <= 240 ? def.size + 10 : 0;
    case ParadoxFieldType::FormattedMemo:
    case ParadoxFieldType::Binary:
    case ParadoxFieldType::Ole:
    case ParadoxFieldType::Graphic:
        return def.size >= 0 && def.size <= 240 ? def.size + 10 : 0;
    case ParadoxFieldType::Bcd:
        return def.size >= 0 && def.size <= 32 ? 17 : 0;
    default:
        return storedBytes(quint8(def.type), quint8(def.type == ParadoxFieldType::Short     ? 2
                                                    : def.type == ParadoxFieldType::Logical ? 1
                                                    : (def.type == ParadoxFieldType::Currency ||
                                                       def.type == ParadoxFieldType::Number ||
                                                       def.type == ParadoxFieldType::Timestamp)
                                                        ? 8
                                                        : 4));
    }
}

// Blob fields keep only a leader and a 10-byte pointer in the record; the rest of their data lives
// in the .mb file.
bool ParadoxFieldLayout::isBlob() const
{
    switch (def.type) {
    case ParadoxFieldType::Memo:
    case ParadoxFieldType::Binary:
    case ParadoxFieldType::FormattedMemo:
    case ParadoxFieldType::Ole:
    case ParadoxFieldType::Graphic:
        return true;
    default:
        return false;
    }
}

// Maps the header's file version to a table level: versions up to 4 give 3, 5 to 9 give 4, 10 and
// 11 give 5, and anything higher, which parseHeader limits to 12, gives 7.
int ParadoxHeader::tableLevel() const
{
    if (fileVersion <= 4)
        return 3;
    if (fileVersion <= 9)
        return 4;
    if (fileVersion <= 11)
        return 5;
    return 7;
}

// Windows code pages get "windows-" names, a few East Asian pages get their common names, 0 counts
// as 437, and every other number is taken as an IBM page, so 850 gives "IBM850".
QByteArray ParadoxFile::codecName(int codePage)
{
    switch (codePage) {
    case 874:
    case 1250:
    case 1251:
    case 1252:
    case 1253:
    case 1254:
    case 1255:
    case 1256:
    case 1257:
    case 1258:
        return "windows-" + QByteArray::number(codePage);
    case 932:
        return "Shift_JIS";
    case 936:
        return "GBK";
    case 949:
        return "windows-949";
    case 950:
        return "Big5";
    case 0:
        return "IBM437";
    default:
        return "IBM" + QByteArray::number(codePage);
    }
}

ParadoxHeader ParadoxFile::parseHeader(QByteArrayView d, const QString &path)
{
    // 0x58 bytes cover every fixed offset read before the extended-header check, so the reads
    // below stay inside d; kCodePage is read only after headerSize, at most d.size(), is known to
    // reach 0x78.
    if (d.size() < 0x58)
        fail(path, QStringLiteral("the file is shorter than a table header (%1 bytes)").arg(d.size()));
    ParadoxHeader h;
    h.recordSize = u16(d, kRecordSize);
    h.headerSize = u16(d, kHeaderSize);
    h.fileType = quint8(d[kFileType]);
    const int code = quint8(d[kBlockCode]);
    h.numRecords = u32(d, kNumRecords);
    h.firstBlock = u16(d, kFirstBlock);
    h.fileVersion = quint8(d[kFileVersion]);
    h.numFields = s16(d, kNumFields);
    h.keyFields = s16(d, kKeyFields);
    h.sortOrder = quint8(d[kSortOrder]);

    // Type 0 is a keyed table and type 2 an unkeyed one; the check below ties the type to the key
    // count.
    if (h.fileType != 0 && h.fileType != 2)
        fail(path, QStringLiteral("file type %1 is not a table data file").arg(h.fileType));
    if (h.fileVersion < 3 || h.fileVersion > 12)
        fail(path, QStringLiteral("unknown file version %1").arg(h.fileVersion));
    if (!validBlockCode(code))
        fail(path, QStringLiteral("unknown block size code %1").arg(code));
    // Example: code 2 gives 2048-byte blocks.
    h.blockSize = code * 1024;
    // headerSize must fit inside d because later reads index up to it and raw is cut to that
    // length.
    if (h.headerSize < 0x58 + 6 || h.headerSize > d.size())
        fail(path, QStringLiteral("header size %1 does not fit the file (%2 bytes)")
                       .arg(h.headerSize)
                       .arg(d.size()));
    if (h.numFields < 1 || h.numFields > 255)
        fail(path, QStringLiteral("field count %1 is out of range").arg(h.numFields));
    if (h.keyFields < 0 || h.keyFields > h.numFields)
        fail(path, QStringLiteral("key field count %1 is out of range").arg(h.keyFields));
    if ((h.fileType == 0) != (h.keyFields > 0))
        fail(path, QStringLiteral("file type %1 does not agree with %2 key fields")
                       .arg(h.fileType)
                       .arg(h.keyFields));
    // A record must fit in one block after the 6-byte block header, so with 2048-byte blocks the
    // limit is 2042 bytes.
    if (h.recordSize < 1 || h.recordSize > h.blockSize - kBlockHeader)
        fail(path, QStringLiteral("record size %1 does not fit a block of %2 bytes")
                       .arg(h.recordSize)
                       .arg(h.blockSize));

    const bool extended = h.hasExtendedHeader();
    // The extended header's fields (encryption, code page) end at 0x78, where the field
    // definitions begin; a shorter header is damaged, not encrypted.
    if (extended && h.headerSize < fieldInfoStart(h.fileVersion))
        fail(path,
             QStringLiteral("header size %1 is too small for a table of this version").arg(h.headerSize));
    // A short header keeps the encryption word at 0x25 and an extended one at 0x5C; any nonzero
    // value is refused with its own message rather than reported as damage.
    const quint32 enc = (extended) ? u32(d, kEncryption2) : u32(d, kEncryption1);
    if (enc != 0)
        throw DatabaseError(
            QStringLiteral("Table %1 is encrypted (password protected); it cannot be read.").arg(path));
    if (extended) {
        h.codePage = u16(d, kCodePage);
        if (h.codePage == 0)
            h.codePage = 437;
    }
    h.autoIncrement = qint32(u32(d, kAutoInc));

    const int infoStart = fieldInfoStart(h.fileVersion);
    // pos starts just past the two-byte descriptors; for example, 3 fields in a version 12 file
    // give 0x78 + 6 = 0x7E.
    int pos = infoStart + 2 * h.numFields;
    if (pos > h.headerSize)
        fail(path, QStringLiteral("field definitions run past the header"));
    // Each field's offset is the sum of the widths before it, and the widths must add up to
    // recordSize exactly.
    int offset = 0;
    for (int i = 0; i < h.numFields; ++i) {
        const quint8 type = quint8(d[infoStart + 2 * i]);
        const quint8 size = quint8(d[infoStart + 2 * i + 1]);
        const int bytes = storedBytes(type, size);
        if (bytes == 0)
            fail(path, QStringLiteral("field %1 has unknown type %2 or impossible size %3")
                           .arg(i + 1)
                           .arg(type)
                           .arg(size));
        ParadoxFieldLayout f;
        f.def.type = static_cast<ParadoxFieldType>(type);
        f.def.size = userSize(type, size);
        f.offset = offset;
        f.bytes = bytes;
        offset += bytes;
        h.fields.append(f);
    }
    if (offset != h.recordSize)
        fail(path, QStringLiteral("field lengths add up to %1 bytes but records have %2")
                       .arg(offset)
                       .arg(h.recordSize));

    // Names follow the name pointers and the table name.
    pos += 4 + 4 * h.numFields + tableNameBytes(h.fileVersion);
    // Each name is a NUL-terminated Latin-1 string that must end inside the header; an empty name
    // is refused, so two NULs in a row count as damage.
    for (int i = 0; i < h.numFields; ++i) {
        int end = pos;
        while (end < h.headerSize && d[end] != '\0')
            ++end;
        if (end >= h.headerSize)
            fail(path, QStringLiteral("field names run past the header"));
        h.fields[i].def.name = QString::fromLatin1(d.data() + pos, end - pos);
        if (h.fields[i].def.name.isEmpty())
            fail(path, QStringLiteral("field %1 has no name").arg(i + 1));
        pos = end + 1;
    }
    // Field numbers, then the sort order's name (data files of level 4 and later).
    if (extended && pos + 2 * h.numFields < h.headerSize) {
        // This skips the two-byte field numbers. The sort order name is optional: with no
        // terminator inside the header, sortOrderName keeps its default.
        int at = pos + 2 * h.numFields;
        int end = at;
        while (end < h.headerSize && d[end] != '\0')
            ++end;
        if (end < h.headerSize)
            h.sortOrderName = QString::fromLatin1(d.data() + at, end - at);
    }
    // Key fields are the first keyFields fields. Blob fields are refused as keys because index
    // keys copy record bytes directly, and a blob's record bytes hold only a leader and a pointer.
    for (int i = 0; i < h.keyFields; ++i) {
        if (h.fields[i].isBlob())
            fail(path, QStringLiteral("key field %1 is a blob field").arg(h.fields[i].def.name));
    }
    // raw keeps the header byte for byte so that writeDataFile can patch counts in place and carry
    // every part this parser does not read.
    h.raw = d.first(h.headerSize).toByteArray();
    return h;
}

void ParadoxFile::readRecords(QByteArrayView d, const ParadoxHeader &h, std::vector<char> &arena,
                              const QString &path)
{
    // Counts a partly present last block as a block. Example: a 2048-byte header followed by 5000
    // bytes, with 2048-byte blocks, gives (5000 + 2047) / 2048 = 3.
    const qint64 physical = (d.size() - h.headerSize + h.blockSize - 1) / h.blockSize;
    // First block 0 means the table has no data blocks, which is only valid with a record count of
    // 0.
    if (h.firstBlock == 0) {
        if (h.numRecords != 0)
            fail(path, QStringLiteral("header counts %1 records but has no data block").arg(h.numRecords));
        return;
    }
    // A table can hold at most 65535 blocks of at most (blockSize - 6) / recordSize records.
    const qint64 perBlock = (h.blockSize - kBlockHeader) / h.recordSize;
    // Capping numRecords by what the file can physically hold keeps a damaged count from forcing a
    // huge reserve on the next line.
    if (qint64(h.numRecords) > perBlock * physical)
        fail(path, QStringLiteral("header counts %1 records, more than the file can hold").arg(h.numRecords));
    // Records are appended after whatever the arena already holds; it is not cleared.
    arena.reserve(arena.size() + size_t(h.numRecords) * size_t(h.recordSize));

    // Indexed by block number from 1 to physical. Marking each visited block stops a looping
    // chain, so the walk takes at most physical steps.
    std::vector<bool> seen(size_t(physical) + 1, false);
    qint64 total = 0;
    int block = h.firstBlock;
    int previous = 0;
    while (block != 0) {
        if (block > physical)
            fail(path, QStringLiteral("block pointer %1 is beyond the end of the file (%2 blocks)")
                           .arg(block)
                           .arg(physical));
        if (seen[size_t(block)])
            fail(path, QStringLiteral("the block chain loops back to block %1").arg(block));
        seen[size_t(block)] = true;
        // Blocks are numbered from 1, and block n starts at headerSize + (n - 1) * blockSize.
        const qint64 at = h.headerSize + qint64(block - 1) * h.blockSize;
        if (at + kBlockHeader > d.size())
            fail(path, QStringLiteral("block %1 is cut off").arg(block));
        const int next = u16(d, int(at));
        const int lastOffset = s16(d, int(at + 4));
        Q_UNUSED(previous);
        qint64 count = 0;
        // The last-record offset is relative to the block's data. It must be a multiple of
        // recordSize, and the last record must fit in the block; then count = offset / recordSize
        // + 1, so recordSize 50 and offset 100 give 3 records.
        if (lastOffset >= 0) {
            if (lastOffset % h.recordSize != 0 || lastOffset + h.recordSize > h.blockSize - kBlockHeader)
                fail(
                    path,
                    QStringLiteral("block %1 has an impossible record offset %2").arg(block).arg(lastOffset));
            count = lastOffset / h.recordSize + 1;
        } else if (lastOffset != -h.recordSize && lastOffset != -1) {
            // An empty block stores minus the record size; anything else negative is damage.
            if (lastOffset < -h.recordSize)
                fail(
                    path,
                    QStringLiteral("block %1 has an impossible record offset %2").arg(block).arg(lastOffset));
        }
        // Records must actually be present in d even when the file's last block is otherwise cut
        // short.
        const qint64 end = at + kBlockHeader + count * h.recordSize;
        if (end > d.size())
            fail(path, QStringLiteral("records of block %1 run past the end of the file").arg(block));
        total += count;
        // The running total is checked after every block, so an overfull chain fails at the first
        // block that exceeds the header's count.
        if (total > qint64(h.numRecords))
            fail(
                path,
                QStringLiteral("the blocks hold more records than the header counts (%1)").arg(h.numRecords));
        const char *src = d.data() + at + kBlockHeader;
        arena.insert(arena.end(), src, src + count * h.recordSize);
        previous = block;
        block = next;
    }
    // After the chain ends, the total must equal the header's count, so a chain that is too short
    // is also rejected.
    if (total != qint64(h.numRecords))
        fail(path, QStringLiteral("the blocks hold %1 records but the header counts %2")
                       .arg(total)
                       .arg(h.numRecords));
}

// Takes records in order through recordAt(0..count-1) and packs perBlock of them into each block,
// so every block but the last is full. It patches h.raw in place before writing it. Example:
// 4096-byte blocks and 100-byte records give perBlock 40, so 85 records fill 3 blocks holding 40,
// 40 and 5.
void ParadoxFile::writeDataFile(QIODevice &out, ParadoxHeader &h, qint64 count,
                                const std::function<const char *(qint64)> &recordAt, const QString &path,
                                std::vector<qint64> *blockFirsts, std::vector<int> *blockCounts)
{
    const qint64 perBlock = (h.blockSize - kBlockHeader) / h.recordSize;
    const qint64 blocks = (count + perBlock - 1) / perBlock;
    // The block limit is checked before any byte is written to out.
    if (blocks > kMaxBlocksInFile)
        throw DatabaseError(
            QStringLiteral("Table %1 would need %2 blocks of %3 bytes; a table holds at most %4.")
                .arg(path)
                .arg(blocks)
                .arg(h.blockSize)
                .arg(kMaxBlocksInFile));
    QByteArray &raw = h.raw;
    put32(raw, kNumRecords, quint32(count));
    put16(raw, kBlocksInUse, quint16(blocks));
    put16(raw, kFileBlocks, quint16(blocks));
    // Blocks are written as 1..blocks with no free list, so the first block is 1 (or 0 when there
    // are no records) and the last and maximum block equal the count.
    put16(raw, kFirstBlock, quint16(blocks ? 1 : 0));
    put16(raw, kLastBlock, quint16(blocks));
    put16(raw, kMaxBlocks, quint16(blocks));
    put16(raw, kFirstFreeBlock, 0);
    // The change counter byte goes up by one on each write and wraps at 256; buildPrimaryIndex
    // copies it into the index header.
    raw[kChangeCount1] = char(quint8(raw[kChangeCount1]) + 1);
    // The auto-increment value is written back only to extended headers or when it is nonzero.
    if (h.hasExtendedHeader() || h.autoIncrement != 0)
        put32(raw, kAutoInc, quint32(h.autoIncrement));
    if (out.write(raw) != raw.size())
        throw DatabaseError(QStringLiteral("Could not write %1: %2").arg(path, out.errorString()));

    // One buffer serves every block; the fill below clears the previous block's records so unused
    // tail bytes are zero.
    QByteArray block(h.blockSize, '\0');
    qint64 next = 0;
    for (qint64 b = 1; b <= blocks; ++b) {
        const qint64 n = qMin(perBlock, count - next);
        block.fill('\0');
        // Links each block to the next (0 ends the chain) and the previous (0 for the first). n is
        // at least 1 inside this loop, so the last-record offset is never negative here.
        put16(block, 0, quint16(b < blocks ? b + 1 : 0));
        put16(block, 2, quint16(b - 1));
        put16(block, 4, quint16(qint16((n - 1) * h.recordSize)));
        // blockFirsts receives the index of each block's first record and blockCounts its record
        // count; together they give the per-block data that buildPrimaryIndex needs.
        if (blockFirsts)
            blockFirsts->push_back(next);
        if (blockCounts)
            blockCounts->push_back(int(n));
        for (qint64 i = 0; i < n; ++i)
            std::memcpy(block.data() + kBlockHeader + i * h.recordSize, recordAt(next + i),
                        size_t(h.recordSize));
        next += n;
        if (out.write(block) != block.size())
            throw DatabaseError(QStringLiteral("Could not write %1: %2").arg(path, out.errorString()));
    }
}

namespace {

// Index entries carry their numbers as sign-flipped big-endian shorts.
void putIndexShort(char *p, int value)
{
    // Example: 1 becomes 0x8001, stored as bytes 80 01, and 0 becomes 80 00; flipping the sign bit
    // lets the bytes sort in numeric order.
    const quint16 v = quint16(value) ^ 0x8000;
    p[0] = char(v >> 8);
    p[1] = char(v & 0xFF);
}
int indexShort(const char *p)
{
    // Undoes putIndexShort, returning 0..65535; for example, bytes 80 05 give 5.
    return int(quint16((quint8(p[0]) << 8) | quint8(p[1])) ^ 0x8000);
}

int keyBytes(const ParadoxHeader &h)
{
    // Key fields are the first fields and sit at consecutive offsets, so this sum is the length of
    // the record prefix that forms the key.
    int n = 0;
    for (int i = 0; i < h.keyFields; ++i)
        n += h.fields[i].bytes;
    return n;
}

} // namespace

// Each entry is the key followed by three index shorts: the block number, the record count and a
// 0. A compatible old index header is reused with its block size kept and its change counter
// bumped; otherwise a fresh 0x800-byte header with 2048-byte blocks is built. The tree is built
// bottom up, level by level, and blocks are numbered in the order written, so the leaves come
// first and the root last.
QByteArray ParadoxFile::buildPrimaryIndex(const ParadoxHeader &h, QByteArrayView oldPx,
                                          const std::vector<QByteArray> &blockKeys,
                                          const std::vector<int> &blockCounts, const QString &path)
{
    const int kb = keyBytes(h);
    const int entry = kb + 6;
    QByteArray header;
    int blockCode = 0;
    // Primary indexes (.px) are of type 1; the indexes of secondary index files (.Ynn, .YGn)
    // of types 4 and 7 have the same layout.
    const int oldType = oldPx.size() > kFileType ? quint8(oldPx[kFileType]) : 0;
    // The old header is reused only when its sizes and block code are usable and its entry size
    // equals the current key's entry size; any other old file gets a fresh header.
    if (oldPx.size() >= 0x58 + 2 && (oldType == 1 || oldType == 4 || oldType == 7) &&
        u16(oldPx, kHeaderSize) <= oldPx.size() && u16(oldPx, kHeaderSize) >= 0x58 &&
        u16(oldPx, kRecordSize) == entry && validBlockCode(quint8(oldPx[kBlockCode]))) {
        header = oldPx.first(u16(oldPx, kHeaderSize)).toByteArray();
        blockCode = quint8(oldPx[kBlockCode]);
        header[kChangeCount1] = char(quint8(header[kChangeCount1]) + 1);
    } else {
        // A fresh index header laid out as the engine's: counts, then the key fields' types.
        header = QByteArray(0x800, '\0');
        put16(header, kRecordSize, quint16(entry));
        put16(header, kHeaderSize, 0x800);
        header[kFileType] = 1;
        blockCode = 2;
        put16(header, kNumFields, quint16(h.keyFields));
        header[kSortOrder] = char(h.sortOrder);
        header[kChangeCount1] = 1;
        header[kFileVersion] = char(h.fileVersion);
        header[kBlockCode] = char(blockCode);
        int pos = 0x58;
        for (int i = 0; i < h.keyFields; ++i) {
            header[pos++] = char(quint8(h.fields[i].def.type));
            header[pos++] = char(storedSize(h.fields[i].def));
        }
    }
    const int blockSize = blockCode * 1024;
    const int perBlock = (blockSize - kBlockHeader) / entry;
    // Each index block passes one entry up to the next level, so with one entry per block a level
    // would never shrink and the loop below would not end.
    if (perBlock < 2)
        throw DatabaseError(
            QStringLiteral("The primary key of %1 is too long for its index blocks.").arg(path));

    // Levels of entries: level 1 points to data blocks, each higher level to index blocks.
    struct Entry {
        QByteArray key;
        int block;
        int count;
    };
    std::vector<Entry> level;
    level.reserve(blockKeys.size());
    // blockKeys and blockCounts run in parallel, and entry i points to data block i + 1, matching
    // writeDataFile's numbering; blockCounts must hold at least as many items as blockKeys.
    for (size_t i = 0; i < blockKeys.size(); ++i)
        level.push_back({blockKeys[i], int(i + 1), blockCounts[i]});

    QByteArray body;
    int nextBlock = 1;
    int levels = 0;
    int root = 1;
    qint64 totalEntries = 0;
    std::vector<std::pair<int, int>> chain; // index block numbers in file order
    // Example: 2048-byte blocks and a 10-byte key give 16-byte entries and 127 entries per block,
    // so 300 data blocks make 3 level-1 blocks (127, 127, 46) and then one level-2 block; the root
    // is block 4 and there are 2 levels. With no data blocks the loop is skipped and the index has
    // no blocks.
    while (!level.empty()) {
        ++levels;
        std::vector<Entry> upper;
        for (size_t start = 0; start < level.size(); start += size_t(perBlock)) {
            const size_t n = qMin(level.size() - start, size_t(perBlock));
            QByteArray block(blockSize, '\0');
            // Uses the same last-offset convention as data blocks: (entries - 1) * entry size.
            put16(block, 4, quint16(qint16((int(n) - 1) * entry)));
            int sum = 0;
            for (size_t i = 0; i < n; ++i) {
                const Entry &e = level[start + i];
                char *p = block.data() + kBlockHeader + int(i) * entry;
                std::memcpy(p, e.key.constData(), size_t(kb));
                putIndexShort(p + kb, e.block);
                // The stored count is capped at 0x7FFF, while the sum passed up to the next level
                // is not capped.
                putIndexShort(p + kb + 2, qMin(e.count, 0x7FFF));
                putIndexShort(p + kb + 4, 0);
                sum += e.count;
            }
            totalEntries += qint64(n);
            const int number = nextBlock++;
            upper.push_back({level[start].key, number, sum});
            body.append(block);
        }
        // A level that fits in one block makes that block the root; with a single data block the
        // root is the one leaf block and there is one level.
        if (upper.size() == 1) {
            root = upper.front().block;
            break;
        }
        level = std::move(upper);
    }
    const int blocks = nextBlock - 1;
    if (blocks > kMaxBlocksInFile)
        throw DatabaseError(QStringLiteral("The primary index of %1 would be too large.").arg(path));
    // One chain through all index blocks in file order.
    for (int b = 1; b <= blocks; ++b) {
        // Chain words are filled in only after every level is built, because the total block count
        // is not known before then.
        char *p = body.data() + (b - 1) * blockSize;
        qToLittleEndian<quint16>(quint16(b < blocks ? b + 1 : 0), p);
        qToLittleEndian<quint16>(quint16(b - 1), p + 2);
    }
    header[kBlockCode] = char(blockCode);
    // The engine keeps the data file's change counter in its index header (as of the last time
    // the two were in step).
    header[kPxDataChangeCount] = h.raw.size() > kChangeCount1 ? h.raw[kChangeCount1] : char(0);
    // An index header's count is the number of entries over all levels: 300 + 3 = 303 in the
    // example above.
    put32(header, kNumRecords, quint32(totalEntries));
    put16(header, kBlocksInUse, quint16(blocks));
    put16(header, kFileBlocks, quint16(blocks));
    put16(header, kFirstBlock, quint16(blocks ? 1 : 0));
    put16(header, kLastBlock, quint16(blocks));
    put16(header, kMaxBlocks, quint16(blocks));
    put16(header, kPxRoot, quint16(root));
    header[kPxLevels] = char(blocks ? levels : 0);
    put16(header, kFirstFreeBlock, 0);
    return header + body;
}

// Returns an empty string when the index matches the data, and otherwise a description of the
// first mismatch; it does not throw. It collects each non-empty data block's first key and count
// in chain order, walks the index tree depth-first to its level-1 entries, and compares the two
// lists item by item, then the record total.
QString ParadoxFile::checkPrimaryIndex(QByteArrayView px, QByteArrayView db, const ParadoxHeader &h)
{
    if (h.keyFields == 0)
        return QStringLiteral("the table is not keyed");
    const int kb = keyBytes(h);
    const int entry = kb + 6;
    if (px.size() < 0x58)
        return QStringLiteral("the index file is too short");
    const int pxType = quint8(px[kFileType]);
    if (pxType != 1 && pxType != 4 && pxType != 7)
        return QStringLiteral("not a primary index file");
    if (u16(px, kRecordSize) != entry)
        return QStringLiteral("index entries are %1 bytes, the key needs %2")
            .arg(u16(px, kRecordSize))
            .arg(entry);
    const int hs = u16(px, kHeaderSize);
    const int code = quint8(px[kBlockCode]);
    if (!validBlockCode(code) || hs < 0x58 || hs > px.size())
        return QStringLiteral("the index header is damaged");
    const int bs = code * 1024;
    // The engine may leave the last block cut short when its tail is unused.
    const qint64 physical = (px.size() - hs + bs - 1) / bs;

    // Data blocks in chain order: first key, block number, record count.
    struct Block {
        QByteArray key;
        int block;
        int count;
    };
    std::vector<Block> dataBlocks;
    int block = h.firstBlock;
    int guard = 0;
    // No visited set is kept here; the guard stops a looping chain after 65536 steps.
    while (block != 0 && guard++ <= kMaxBlocksInFile) {
        const qint64 at = h.headerSize + qint64(block - 1) * h.blockSize;
        if (at + kBlockHeader > db.size())
            return QStringLiteral("data block %1 is out of range").arg(block);
        const int lastOffset = s16(db, int(at + 4));
        // Empty data blocks are skipped, so the index is expected to list only blocks that hold
        // records.
        const int count = lastOffset >= 0 ? lastOffset / h.recordSize + 1 : 0;
        if (count > 0)
            dataBlocks.push_back({db.sliced(at + kBlockHeader, kb).toByteArray(), block, count});
        block = u16(db, int(at));
    }

    // Walk the tree from the root down, collecting level-1 entries in order.
    const int levels = quint8(px[kPxLevels]);
    const int root = u16(px, kPxRoot);
    // For an empty table the index is valid only if it counts no entries at all.
    if (dataBlocks.empty())
        return u32(px, kNumRecords) == 0 ? QString()
                                         : QStringLiteral("the index lists entries for an empty table");
    if (levels < 1 || levels > 16 || root < 1 || root > physical)
        return QStringLiteral("the index root or level count is out of range");
    std::vector<Block> leaves;
    // level counts down from the header's level count to 1, where entries are leaves pointing to
    // data blocks; depth bounds the recursion at 16 even if entries point back up the tree.
    std::function<QString(int, int, int)> walk = [&](int b, int level, int depth) -> QString {
        if (b < 1 || b > physical || depth > 16)
            return QStringLiteral("index block %1 is out of range").arg(b);
        const qint64 at = hs + qint64(b - 1) * bs;
        if (at + kBlockHeader > px.size())
            return QStringLiteral("index block %1 is cut off").arg(b);
        const int lastOffset = s16(px, int(at + 4));
        // Uses the same offset rules as data blocks, but an index block with no entries (negative
        // offset) counts as damaged here.
        if (lastOffset < 0 || lastOffset % entry != 0 || lastOffset + entry > bs - kBlockHeader ||
            at + kBlockHeader + lastOffset + entry > px.size())
            return QStringLiteral("index block %1 is damaged").arg(b);
        const int n = lastOffset / entry + 1;
        for (int i = 0; i < n; ++i) {
            const char *p = px.data() + at + kBlockHeader + i * entry;
            const int target = indexShort(p + kb);
            if (level == 1) {
                leaves.push_back({QByteArray(p, kb), target, indexShort(p + kb + 2)});
                // Stops as soon as the index lists more leaves than there are data blocks, which
                // also bounds the leaves list.
                if (leaves.size() > dataBlocks.size())
                    return QStringLiteral("the index lists more blocks than the table has");
            } else {
                const QString err = walk(target, level - 1, depth + 1);
                if (!err.isEmpty())
                    return err;
            }
        }
        return QString();
    };
    const QString err = walk(root, levels, 0);
    if (!err.isEmpty())
        return err;
    if (leaves.size() != dataBlocks.size())
        return QStringLiteral("the index lists %1 data blocks, the table has %2")
            .arg(leaves.size())
            .arg(dataBlocks.size());
    qint64 indexed = 0;
    for (size_t i = 0; i < leaves.size(); ++i) {
        // Leaves must follow the chain order exactly: same block, same first key and same count,
        // one position at a time.
        if (leaves[i].block != dataBlocks[i].block)
            return QStringLiteral("index entry %1 points to block %2, the table's block is %3")
                .arg(i + 1)
                .arg(leaves[i].block)
                .arg(dataBlocks[i].block);
        if (leaves[i].key != dataBlocks[i].key)
            return QStringLiteral("index entry %1 has a key that differs from its block's first record")
                .arg(i + 1);
        if (leaves[i].count != dataBlocks[i].count)
            return QStringLiteral("index entry %1 counts %2 records, its block holds %3")
                .arg(i + 1)
                .arg(leaves[i].count)
                .arg(dataBlocks[i].count);
        indexed += leaves[i].count;
    }
    // A stale index can agree block by block and still count fewer records in all.
    if (indexed != qint64(h.numRecords))
        return QStringLiteral("the index counts %1 records, the table has %2").arg(indexed).arg(h.numRecords);
    return QString();
}

ParadoxHeader ParadoxFile::newHeader(const QList<ParadoxFieldDef> &fields, int keyFields,
                                     const QString &fileName, int codePage, const QString &sortOrderName,
                                     int sortOrder)
{
    // A new table is always version 12 with 4096-byte blocks; it is keyed (type 0) when keyFields
    // is positive. With no sort order name the table uses "ascii" and sort order 0, whatever
    // sortOrder was passed.
    ParadoxHeader h;
    h.fileVersion = 12;
    h.fileType = keyFields > 0 ? 0 : 2;
    h.blockSize = 4096;
    h.numFields = int(fields.size());
    h.keyFields = keyFields;
    h.codePage = codePage;
    h.sortOrderName = sortOrderName.isEmpty() ? QStringLiteral("ascii") : sortOrderName;
    h.sortOrder = sortOrderName.isEmpty() ? 0 : sortOrder;
    const QByteArray sortName = h.sortOrderName.toLatin1();
    // Field offsets are laid out as parseHeader computes them, each one the sum of the widths
    // before it; an invalid definition contributes 0 bytes.
    int offset = 0;
    for (const ParadoxFieldDef &def : fields) {
        ParadoxFieldLayout f;
        f.def = def;
        f.offset = offset;
        f.bytes = paradoxRecordBytes(def);
        offset += f.bytes;
        h.fields.append(f);
    }
    h.recordSize = offset;

    QByteArray names;
    for (const ParadoxFieldDef &def : fields)
        names += def.name.toLatin1() + '\0';
    const int infoStart = fieldInfoStart(h.fileVersion);
    // This matches parseHeader's name position: 2 descriptor bytes plus 4 name-pointer bytes per
    // field (6 * n), 4 more bytes, then the table name area.
    const int namesAt = infoStart + 6 * h.numFields + 4 + tableNameBytes(h.fileVersion);
    // Room for the names, two-byte field numbers and the sort name plus a terminator; the header
    // is rounded up to a multiple of 0x800, so for example 0x8A3 bytes needed become 0x1000.
    const int needed = namesAt + int(names.size()) + 2 * h.numFields + int(sortName.size()) + 2;
    h.headerSize = ((needed + 0x7FF) / 0x800) * 0x800;

    QByteArray &raw = h.raw;
    raw = QByteArray(h.headerSize, '\0');
    put16(raw, kRecordSize, quint16(h.recordSize));
    put16(raw, kHeaderSize, quint16(h.headerSize));
    raw[kFileType] = char(h.fileType);
    raw[kBlockCode] = char(h.blockSize / 1024);
    put16(raw, 0x12, 3);
    put16(raw, kNumFields, quint16(h.numFields));
    put16(raw, kKeyFields, quint16(keyFields));
    put32(raw, kEncryption1, 0xFF00FF00u);
    raw[kSortOrder] = char(h.sortOrder);
    raw[kChangeCount1] = 1;
    raw[kChangeCount1 + 1] = 1;
    raw[kWriteProtected] = 0;
    raw[kFileVersion] = char(h.fileVersion);
    raw[0x3E] = 0x1F;
    raw[0x3F] = 0x0F;
    raw[0x56] = 0x20;
    put16(raw, 0x58, 0x010C);
    put16(raw, 0x5A, 0x010C);
    put16(raw, 0x64, quint16(h.numFields + 1));
    // The code page is written as given; parseHeader later reads 0 as 437.
    put16(raw, kCodePage, quint16(codePage));
    raw[0x6C] = 1;
    raw[0x6D] = 1;
    put16(raw, 0x70, 1);
    int pos = infoStart;
    for (const ParadoxFieldDef &def : fields) {
        raw[pos++] = char(quint8(def.type));
        raw[pos++] = char(storedSize(def));
    }
    pos += 4 + 4 * h.numFields;
    // The name is cut to one byte less than its area, and raw is zero-filled, so the name always
    // ends in a NUL.
    const QByteArray tableName = fileName.toLatin1().left(tableNameBytes(h.fileVersion) - 1);
    std::memcpy(raw.data() + pos, tableName.constData(), size_t(tableName.size()));
    pos = namesAt;
    std::memcpy(raw.data() + pos, names.constData(), size_t(names.size()));
    pos += int(names.size());
    // Field numbers 1..n follow the names, then the sort order name, whose terminating NUL comes
    // from the zero fill included in needed.
    for (int i = 0; i < h.numFields; ++i) {
        put16(raw, pos, quint16(i + 1));
        pos += 2;
    }
    std::memcpy(raw.data() + pos, sortName.constData(), size_t(sortName.size()));
    return h;
}

// ---------------------------------------------------------------------------------------------

ParadoxKeyOrder::ParadoxKeyOrder(const ParadoxHeader &header, QStringDecoder *decoder) : m_decoder(decoder)
{
    // Alpha key fields are compared as text only when the table's sort order is not plain ascii;
    // every other part is compared byte by byte.
    const bool ascii = header.sortOrder == 0 ||
                       header.sortOrderName.compare(QLatin1String("ascii"), Qt::CaseInsensitive) == 0;
    for (int i = 0; i < header.keyFields; ++i) {
        const ParadoxFieldLayout &f = header.fields[i];
        m_parts.append({f.offset, f.bytes, !ascii && f.def.type == ParadoxFieldType::Alpha});
    }
}

int ParadoxKeyOrder::compare(const char *a, const char *b) const
{
    // Compares part by part in key order and returns a value with memcmp's sign convention. A
    // collated part compares decoded text case-insensitively first, and a tie such as "abc"
    // against "ABC" falls back to the raw bytes, so records compare equal only when their key
    // bytes are equal. Without a decoder, only raw bytes are compared.
    for (const Part &p : m_parts) {
        if (p.collated && m_decoder) {
            auto text = [&](const char *r) {
                const char *s = r + p.offset;
                // Alpha text ends at the first NUL or at the field width, whichever comes first.
                const int n = int(qstrnlen(s, size_t(p.bytes)));
                return QString(m_decoder->decode(QByteArrayView(s, n)));
            };
            const int c = text(a).compare(text(b), Qt::CaseInsensitive);
            if (c != 0)
                return c;
        }
        const int c = std::memcmp(a + p.offset, b + p.offset, size_t(p.bytes));
        if (c != 0)
            return c;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------

bool ParadoxCodec::isNull(const ParadoxFieldLayout &f, const char *rec)
{
    // An Alpha field is null when its first byte is 0, so an empty string and a null read the
    // same. A blob field is null when the length word, 6 bytes before the field's end, is 0. Any
    // other field is null only when all its bytes are zero; encoded numbers flip the sign bit, so
    // a stored value of 0 is never all zero bytes.
    const char *p = rec + f.offset;
    if (f.def.type == ParadoxFieldType::Alpha)
        return p[0] == '\0';
    if (f.isBlob()) {
        const quint32 length = qFromLittleEndian<quint32>(p + f.bytes - 6);
        return length == 0;
    }
    for (int i = 0; i < f.bytes; ++i)
        if (p[i] != '\0')
            return false;
    return true;
}

// Values are big-endian with the top bit flipped. Example with 2 bytes: 80 05 gives 0x8005 ^
// 0x8000 = 5, and 7F FF gives 0xFFFF, which has the sign bit set and extends to -1.
qint64 ParadoxCodec::readInteger(const char *p, int bytes)
{
    quint64 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | quint8(p[i]);
    const quint64 sign = quint64(1) << (bytes * 8 - 1);
    v ^= sign;
    // Sign-extend.
    if (v & sign)
        return qint64(v | ~((sign << 1) - 1));
    return qint64(v);
}

void ParadoxCodec::writeInteger(char *p, int bytes, qint64 value)
{
    // Flipping the sign bit makes the unsigned byte order match numeric order, so memcmp sorts
    // keys correctly; -1 in 4 bytes is stored as 7F FF FF FF.
    quint64 v = quint64(value) ^ (quint64(1) << (bytes * 8 - 1));
    for (int i = bytes - 1; i >= 0; --i) {
        p[i] = char(v & 0xFF);
        v >>= 8;
    }
}

// Big-endian doubles: positive values are stored with the top bit set and negative values fully
// inverted. Example: 1.0 (0x3FF0...) is stored as 0xBFF0..., and -1.0 (0xBFF0...) as 0x400F FF...;
// reading that back finds the top bit clear and inverts it to 0xBFF0..., which is -1.0.
double ParadoxCodec::readDouble(const char *p)
{
    quint64 v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | quint8(p[i]);
    if (v & (quint64(1) << 63))
        v ^= (quint64(1) << 63);
    else
        v = ~v;
    double d;
    std::memcpy(&d, &v, 8);
    return d;
}

void ParadoxCodec::writeDouble(char *p, double value)
{
    quint64 v;
    std::memcpy(&v, &value, 8);
    // This encoding makes larger doubles produce larger unsigned byte strings, so memcmp orders
    // Number and Money keys.
    if (v & (quint64(1) << 63))
        v = ~v;
    else
        v ^= (quint64(1) << 63);
    for (int i = 7; i >= 0; --i) {
        p[i] = char(v & 0xFF);
        v >>= 8;
    }
}

QString ParadoxCodec::readBcd(const char *p, int precision)
{
    // Byte 0's top bit is set for positive values. The next 16 bytes hold 32 digit nibbles,
    // inverted for negative values, and the last precision digits are the fraction.
    const bool positive = quint8(p[0]) & 0x80;
    QString digits;
    digits.reserve(32);
    for (int i = 1; i < 17; ++i) {
        quint8 b = quint8(p[i]);
        if (!positive)
            b = quint8(~b);
        const int hi = b >> 4;
        const int lo = b & 0x0F;
        // Stop at the first nibble that is not a digit (seen in files written from floating point).
        if (hi > 9)
            break;
        digits += QChar(u'0' + hi);
        if (lo > 9)
            break;
        digits += QChar(u'0' + lo);
    }
    // Digits missing after an early stop are treated as zeros.
    digits = digits.leftJustified(32, u'0');
    // Example: precision 2 with digits ending in "12345" gives whole "...123" and fraction "45",
    // so "123.45"; leading zeros are stripped to at least one digit and trailing fraction zeros
    // are dropped.
    QString whole = digits.left(32 - precision);
    QString fraction = digits.mid(32 - precision);
    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    QString text = fraction.isEmpty() ? whole : whole + u'.' + fraction;
    // A negative zero is shown as "0", never "-0".
    if (!positive && text != QLatin1String("0"))
        text.prepend(u'-');
    return text;
}

bool ParadoxCodec::writeBcd(char *p, int precision, const QString &input)
{
    // Returns false, leaving p unspecified, for text that has no digits, contains a character
    // other than a digit after one optional sign and one point, needs more than 32 - precision
    // whole digits, or has nonzero digits beyond the precision.
    QString text = input.trimmed();
    bool negative = false;
    if (text.startsWith(u'-') || text.startsWith(u'+')) {
        negative = text.startsWith(u'-');
        text.remove(0, 1);
    }
    const qsizetype dot = text.indexOf(u'.');
    QString whole = dot < 0 ? text : text.left(dot);
    QString fraction = dot < 0 ? QString() : text.mid(dot + 1);
    // A lone "." or a bare sign has neither whole nor fraction digits and is rejected; "5." and
    // ".5" are accepted.
    if (whole.isEmpty() && fraction.isEmpty())
        return false;
    for (QChar c : QString(whole + fraction))
        if (c < u'0' || c > u'9')
            return false;
    while (whole.startsWith(u'0'))
        whole.remove(0, 1);
    if (fraction.size() > precision) {
        // Digits beyond the field's precision must be zero; nothing is rounded away silently.
        for (QChar c : fraction.mid(precision))
            if (c != u'0')
                return false;
        fraction.truncate(precision);
    }
    if (whole.size() > 32 - precision)
        return false;
    const QString digits =
        whole.rightJustified(32 - precision, u'0') + fraction.leftJustified(precision, u'0');
    bool allZero = true;
    for (QChar c : digits)
        allZero = allZero && c == u'0';
    // Zero is always stored as positive, so "-0" and "0" encode the same bytes.
    if (allZero)
        negative = false;
    // Byte 0 holds the sign in bit 7 (set for positive), 0x40, and the precision in the low bits
    // (up to 32). Example: "-12.5" with precision 2 gives 0x42, followed by 30 whole digits ending
    // in "12" and the fraction "50", with every digit byte inverted.
    p[0] = char(0x40 | precision | (negative ? 0 : 0x80));
    for (int i = 0; i < 16; ++i) {
        quint8 b = quint8(((digits[2 * i].unicode() - u'0') << 4) | (digits[2 * i + 1].unicode() - u'0'));
        if (negative)
            b = quint8(~b);
        p[1 + i] = char(b);
    }
    return true;
}
