#pragma once

#include <QString>
#include <QStringList>

// Reads an archive whole, as a restore would, without restoring anything: it opens, every entry
// decrypts with one of the passwords given and passes its CRC, and every Paradox table inside (a
// ".db" with its ".px" and ".mb") opens with our engine with a header, record count and primary
// index that agree. The archive is only read; table files are unpacked into a temporary folder.
namespace ArchiveVerify {

struct Result {
    QString path;     // native path of the archive
    bool ok = false;
    QString problem;  // what is wrong; empty when ok
    int entries = 0;  // entries read
    int tables = 0;   // tables opened
    // "OK  <path>  (N entries, M tables)" or "BAD  <path>: <problem>"
    QString line() const;
};

// passwords: tried in order for an encrypted entry (the [EMail] "Password" in force first).
Result verify(const QString &nativePath, const QStringList &passwords);

// The ".zip" files directly in a folder (any letter case), in name order; native paths.
QStringList archivesIn(const QString &nativeFolder);

// Verifies an archive, or each archive of a folder.
QList<Result> verifyPath(const QString &nativePath, const QStringList &passwords);

} // namespace ArchiveVerify
