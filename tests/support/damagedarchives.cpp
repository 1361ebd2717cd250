/*
 * Builds a set of archives of a small table folder, one good and the others damaged in one way
 * each, for tests of how extraction handles them. Set's constructor writes the tables and zips
 * them with zipFolder. It then damages the results with patch, a file resize or a miscounted table
 * header. digest lets tests compare extracted files with their sources.
 */
#include "support/damagedarchives.h"

#include "support/polltables.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

namespace DamagedArchives {

namespace {

// A keyed report table (".db" and ".px") and a text file.
void writeTables(const QString &folder)
{
    QList<PollTables::ReportRow> report;
    // 40 rows, four per value of the first key: i = 5 gives 2 and 2.
    for (int i = 0; i < 40; ++i)
        report.append({i / 4 + 1, i % 4 + 1, QStringLiteral("line %1 of the report").arg(i)});
    PollTables::makeReportTable(folder, QStringLiteral("Report1"), report);
    QFile text(folder + QStringLiteral("/colors.txt"));
    if (text.open(QIODevice::WriteOnly))
        text.write(QByteArray("colours of the register\r\n").repeated(200));
}

// Offset of the first entry's data: after its local header, name and extra field.
qint64 firstDataOffset(const QString &archive)
{
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray header = file.read(30);
    const auto u16 = [&header](int at) { return int(quint8(header[at])) | int(quint8(header[at + 1])) << 8; };
    // 30 bytes of fixed header, then the name and the extra field, whose lengths sit at offsets 26
    // and 28. A 21-byte name with a 9-byte extra field puts the data at 60. Returns -1 when the
    // file cannot be opened.
    return 30 + u16(26) + u16(28);
}

// Adds n to the record count in a table's header (offset 6, little-endian).
void miscount(const QString &dbPath, int n)
{
    QFile file(dbPath);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(6))
        return;
    QByteArray count = file.read(4);
    // Only the lowest byte changes, with no carry into the others: a low byte of 40 with n = 5
    // becomes 45.
    count[0] = char(quint8(count[0]) + n);
    file.seek(6);
    file.write(count);
}

} // namespace

QByteArray digest(const QString &path)
{
    QFile file(path);
    // Empty when the file cannot be opened, so two missing files give equal digests.
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

bool zipFolder(const QString &folder, const QString &archive, const QString &password)
{
    int code = 0;
    // ZIP_TRUNCATE replaces an existing archive of the same name.
    zip_t *zip = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip)
        return false;
    // Files only, in name order, each stored under "tmpArchive/", so entry order follows the
    // sorted listing.
    for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        zip_source_t *source = zip_source_file(zip, QFile::encodeName(folder + u'/' + name).constData(), 0, -1);
        const zip_int64_t index =
            source ? zip_file_add(zip, ("tmpArchive/" + name).toUtf8().constData(), source, 0) : -1;
        if (index < 0) {
            zip_source_free(source);
            // Discarding writes nothing, so a failed add leaves no half-written archive.
            zip_discard(zip);
            return false;
        }
        if (!password.isEmpty())
            zip_file_set_encryption(zip, zip_uint64_t(index), ZIP_EM_TRAD_PKWARE, password.toLatin1().constData());
    }
    // libzip writes the archive only at zip_close, so its result decides the whole call.
    return zip_close(zip) == 0;
}

bool patch(const QString &path, qint64 offset, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.seek(offset) && file.write(bytes) == bytes.size();
}

Set::Set()
{
    const QString tables = dir.filePath(QStringLiteral("tables"));
    const QString archives = dir.filePath(QStringLiteral("archives"));
    QDir().mkpath(tables);
    QDir().mkpath(archives);
    writeTables(tables);
    good = archives + QStringLiteral("/a-good.zip");
    truncated = archives + QStringLiteral("/b-truncated.zip");
    flipped = archives + QStringLiteral("/c-flipped.zip");
    wrongPassword = archives + QStringLiteral("/d-wrong-password.zip");
    tableDamaged = archives + QStringLiteral("/e-table.zip");
    zipFolder(tables, good, Password);
    zipFolder(tables, truncated, Password);
    // Halving the file cuts off its end, where the end record sits.
    QFile(truncated).resize(QFileInfo(truncated).size() / 2);
    // Not encrypted, so the flipped bytes meet the inflater and the CRC, not the password.
    zipFolder(tables, flipped);
    // Three bytes changed 40 bytes into the first entry's compressed data.
    patch(flipped, firstDataOffset(flipped) + 40, "\x5a\xa5\x5a");
    // The same tables, encrypted with a password other than Password.
    zipFolder(tables, wrongPassword, QStringLiteral("another one"));
    // A copy of the tables, so "tables" stays whole for tests that take its files.
    const QString damaged = dir.filePath(QStringLiteral("tables-damaged"));
    QDir().mkpath(damaged);
    for (const QString &name : QDir(tables).entryList(QDir::Files))
        QFile::copy(tables + u'/' + name, damaged + u'/' + name);
    const QString db = QDir(damaged).entryList({QStringLiteral("*.db")}, QDir::Files).value(0);
    // The first ".db" table of the copy gets a record count 5 higher than its real one.
    miscount(damaged + u'/' + db, 5);
    zipFolder(damaged, tableDamaged, Password);
}

QString Set::folder() const
{
    return QFileInfo(good).path();
}

} // namespace DamagedArchives
