#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QFile;

// The .mb file of a table: blob data that does not fit a field's leader in the record.
//
// The file read from stays open and is read blob by blob, never held in memory whole. A write builds a new
// file beside it: either the old file with new blocks after it, or (compacting) a fresh file holding only the
// blobs given to it; the table swaps the new file in together with its new .db.
class ParadoxBlobFile {
public:
    ParadoxBlobFile();
    ~ParadoxBlobFile();
    ParadoxBlobFile(ParadoxBlobFile &&) noexcept;
    ParadoxBlobFile &operator=(ParadoxBlobFile &&) noexcept;

    // Opens the file; a missing file is an empty one. Raises DatabaseError when it cannot be
    // read or its header is not a blob file header.
    void load(const QString &path);
    bool exists() const { return m_size > 0; }
    qint64 size() const { return m_size; }

    // The blob a record's field refers to. pointer is the 10 bytes after the leader, leader the
    // leader bytes. Raises DatabaseError (naming the field) for any pointer that leads outside
    // the file or to a block that does not hold that blob.
    QByteArray read(const char *leader, int leaderBytes, const char *pointer, const QString &fieldName) const;

    // Starts writing a new file: the old one with blocks appended, or, when compact is set (or
    // there is no old file), a fresh file with the old header block.
    void beginWrite(bool compact);
    // Appends one blob and fills the 10-byte pointer that refers to it.
    void append(const QByteArray &blob, char *pointer);
    // Writes the new file to path; raises DatabaseError naming target on failure.
    void writeTo(const QString &path, const QString &target) const;
    // Bytes the new file will have.
    qint64 writtenSize() const;

    // Start a new, empty blob file (used when a table is created).
    static QByteArray emptyFile();

private:
    quint16 nextModification();
    // Bytes of the old file; false when they are not all there.
    bool readAt(qint64 offset, char *out, qint64 bytes) const;

    QString m_path;
    std::unique_ptr<QFile> m_file;
    qint64 m_size = 0;

    bool m_compact = false;
    QByteArray m_head;      // header block of the new file
    qint64 m_tailStart = 0; // where the appended blocks begin in the new file
    QByteArray m_tail;      // the appended blocks
    qint64 m_subBlock = -1; // offset (in the new file) of the shared block being filled
    int m_subNextEntry = 0;
    int m_subNextChunk = 0;
};
