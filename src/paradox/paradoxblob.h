#pragma once

#include <QByteArray>
#include <QString>

// The .mb file of a table: blob data that does not fit a field's leader in the record.
//
// Writing never changes a block that is already in the file: new blobs go into blocks appended
// at its end. So until the new .db replaces the old one, the old .db still finds all its blobs
// in the new .mb (the order the table writes its files in relies on this).
class ParadoxBlobFile {
public:
    // Loads the file (the whole of it); a missing file is an empty one. Raises DatabaseError when
    // it cannot be read or its header is not a blob file header.
    void load(const QString &path);
    bool exists() const { return !m_data.isEmpty(); }
    const QByteArray &bytes() const { return m_data; }

    // The blob a record's field refers to. pointer is the 10 bytes after the leader, leader the
    // leader bytes. Raises DatabaseError (naming the field) for any pointer that leads outside
    // the file or to a block that does not hold that blob.
    QByteArray read(const char *leader, int leaderBytes, const char *pointer, const QString &fieldName) const;

    // Starts writing: the new file is the old one (padded to whole 4 KiB blocks) or a fresh header.
    void beginWrite();
    // Appends one blob and fills the 10-byte pointer that refers to it.
    void append(const QByteArray &blob, char *pointer);
    // The file to write (old content with the new blocks after it).
    const QByteArray &written() const { return m_out; }
    bool changed() const { return m_changed; }
    // After the written file has replaced the old one: it becomes the file read from.
    void commitWritten(const QString &path);

    // Start a new, empty blob file (used when the table is emptied or created).
    static QByteArray emptyFile();

private:
    quint16 nextModification();

    QString m_path;
    QByteArray m_data;
    QByteArray m_out;
    qint64 m_subBlock = -1; // offset of the sub-allocated block being filled
    int m_subNextEntry = 0;
    int m_subNextChunk = 0;
    bool m_changed = false;
};
