#pragma once

#include <QString>
#include <QTemporaryDir>

// Archives for the verification tests, one of each kind of damage, each holding a keyed report
// table (".db", ".px") and a text file stored as the archive job stores them ("tmpArchive/...").
namespace DamagedArchives {

inline const QString Password = QStringLiteral("Secret7");

// Writes an archive of the files of a folder, encrypted with password when one is given.
bool zipFolder(const QString &folder, const QString &archive, const QString &password = {});
// Changes bytes of a file in place.
bool patch(const QString &path, qint64 offset, const QByteArray &bytes);
// SHA-256 of a file's bytes.
QByteArray digest(const QString &path);

// In one folder, in name order: a good archive, a truncated one, one with bytes of its first
// entry's data flipped (not encrypted), one with another password, one whose table's header
// counts more records than it holds. All but the third use Password. The whole table and the
// text are in the subfolder "tables".
struct Set {
    QTemporaryDir dir;
    QString good, truncated, flipped, wrongPassword, tableDamaged;
    Set();
    QString folder() const;
};

} // namespace DamagedArchives
