#pragma once

#include "paradox/paradoxfile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

class FileTransaction;
class QStringDecoder;

// One secondary index of a keyed table, kept up to date when the table changes.
//
// Its .Xnn (or .XGn) file has the layout of a keyed data file: one record per table record,
// made of the index fields, the table's primary key and a last field ("Blk Num") with the
// number of the table's data block that holds the record, in index order (the index fields,
// each ascending or descending, then the primary key). Its .Ynn (or .YGn) file is the X file's
// own primary index. A rebuild keeps every header byte it does not write (index name, sort
// order, flags) and rewrites the records from the table's.
class ParadoxSecondaryIndex {
public:
    // Reads an index's files; problem() is not empty when it cannot be kept up to date here.
    static ParadoxSecondaryIndex read(const QString &xPath, const QString &yPath, const ParadoxHeader &table);

    QString problem() const { return m_problem; }
    QString xPath() const { return m_xPath; }
    QString yPath() const { return m_yPath; }

    // Builds the index files for the table's records: recordAt(i) is the i-th record in table
    // order and blockOf(i) the number of the data block it is written to. The files' bytes are
    // returned; the caller swaps them in.
    void build(const ParadoxHeader &table, qint64 count, const std::function<const char *(qint64)> &recordAt,
               const std::function<int(qint64)> &blockOf, QByteArray *xFile, QByteArray *yFile) const;

    // The X records (without the block number) in file order, for checks.
    static QList<QByteArray> entries(QByteArrayView xFile, const QString &path);
    // Empty when the index files agree with the table's data file: one entry per record, each
    // entry's block holds a record with its primary key, and the Y file matches the X file's
    // blocks; otherwise what does not agree.
    static QString check(QByteArrayView xFile, QByteArrayView yFile, QByteArrayView dbFile,
                         const QString &path);

private:
    struct Part {
        int offset; // in the X record
        int bytes;
        int source; // offset in the table's record
        bool collated;
        bool descending;
    };
    QString m_xPath;
    QString m_yPath;
    QString m_problem;
    ParadoxHeader m_x;
    QByteArray m_oldY;
    QList<Part> m_parts;
    int m_hintOffset = 0;
    QByteArray m_codec;
};
