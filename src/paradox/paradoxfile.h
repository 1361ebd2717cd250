#pragma once

#include "paradox/paradoxdefs.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <QIODevice>

#include <functional>
#include <vector>

// One field as laid out in a record.
struct ParadoxFieldLayout {
    ParadoxFieldDef def;
    int offset = 0; // in the record
    int bytes = 0;  // in the record
    bool isBlob() const;
    int leaderBytes() const { return isBlob() ? bytes - 10 : 0; }
};

// The parts of a .db header this engine reads or writes; raw keeps every byte as read so the
// ones it does not interpret are written back unchanged.
struct ParadoxHeader {
    QByteArray raw;
    int recordSize = 0;
    int headerSize = 0;
    int fileType = 0; // 0 keyed .db, 2 unkeyed .db
    int blockSize = 0;
    quint32 numRecords = 0;
    int firstBlock = 0;
    int fileVersion = 0; // byte at 0x39
    int numFields = 0;
    int keyFields = 0;
    int codePage = 437;
    int sortOrder = 0;
    QString sortOrderName;
    qint32 autoIncrement = 0;
    QList<ParadoxFieldLayout> fields;

    int tableLevel() const;
    bool hasExtendedHeader() const { return fileVersion >= 5; }
};

// Key comparison of two records of one table, in the order the engine keeps them.
class ParadoxKeyOrder {
public:
    ParadoxKeyOrder() = default;
    ParadoxKeyOrder(const ParadoxHeader &header, QStringDecoder *decoder);
    int compare(const char *a, const char *b) const;

private:
    struct Part {
        int offset;
        int bytes;
        bool collated;
    };
    QList<Part> m_parts;
    QStringDecoder *m_decoder = nullptr;
};

// Reading and writing the files of a Paradox table (format only; no policy).
class ParadoxFile {
public:
    // Parses and checks a .db header; raises DatabaseError naming path for anything that does
    // not add up (sizes, counts, field types, names outside the header).
    static ParadoxHeader parseHeader(QByteArrayView file, const QString &path);
    // Appends the records of the block chain to arena, in chain order. Checks every block
    // pointer, the per-block counts and the total against the header; a loop is an error.
    static void readRecords(QByteArrayView file, const ParadoxHeader &header, std::vector<char> &arena,
                            const QString &path);

    // Writes a .db file: raw header with counts updated, then the records packed into blocks.
    // recordAt(i) gives the i-th record of count in table order. Returns the first record of
    // every block (for the primary index) through blockFirsts when not null.
    static void writeDataFile(QIODevice &out, ParadoxHeader &header, qint64 count,
                              const std::function<const char *(qint64)> &recordAt, const QString &path,
                              std::vector<qint64> *blockFirsts, std::vector<int> *blockCounts);

    // Builds the .px for a keyed table from the first record of every data block. oldPx is the
    // existing index file (its header bytes are kept) or empty.
    static QByteArray buildPrimaryIndex(const ParadoxHeader &header, QByteArrayView oldPx,
                                        const std::vector<QByteArray> &blockKeys,
                                        const std::vector<int> &blockCounts, const QString &path);
    // Empty string when the .px matches the data file's blocks; otherwise what does not match.
    static QString checkPrimaryIndex(QByteArrayView px, QByteArrayView db, const ParadoxHeader &header);

    // A header for a new, empty level 7 table; an empty sort order name is "ascii" (id 0).
    static ParadoxHeader newHeader(const QList<ParadoxFieldDef> &fields, int keyFields,
                                   const QString &fileName, int codePage, const QString &sortOrderName = {},
                                   int sortOrder = 0);

    // Code page names usable by QStringDecoder/QStringEncoder.
    static QByteArray codecName(int codePage);
};

// Conversion between stored field bytes and values.
class ParadoxCodec {
public:
    static bool isNull(const ParadoxFieldLayout &f, const char *rec);
    static qint64 readInteger(const char *p, int bytes); // sign-flipped big endian
    static void writeInteger(char *p, int bytes, qint64 value);
    static double readDouble(const char *p);
    static void writeDouble(char *p, double value);
    static QString readBcd(const char *p, int precision);
    // Raises nothing; returns false when text is not a decimal that fits.
    static bool writeBcd(char *p, int precision, const QString &text);
};
