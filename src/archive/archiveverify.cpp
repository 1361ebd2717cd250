/*
 * Checks a ZIP archive the way a restore would read it, without restoring anything. verify opens
 * the archive read-only and reads every non-folder entry through readEntry, trying each non-empty
 * password in order on encrypted ones. Table files are unpacked into one numbered temporary
 * subfolder per stored folder. Once every entry has read cleanly, each unpacked .db goes through
 * tableProblem. The first failure anywhere ends the check with a Result holding its message.
 * verifyPath runs verify on one file, or on each .zip that archivesIn lists in a folder.
 */
#include "archive/archiveverify.h"

#include "archive/zipcomponent.h"
#include "paradox/databaseerror.h"
#include "paradox/paradoxtable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <zip.h>

#include <memory>

namespace ArchiveVerify {

namespace {

QString libzipText(int code)
{
    // Builds a zip_error_t from the bare code so libzip's own message text can be copied out, then
    // frees it before returning.
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// Files of a table: the data file, its blobs, its primary and secondary indexes.
bool isTableFile(const QString &name)
{
    // The suffix is upper-cased, so the match ignores case; besides DB, PX and MB, any
    // three-letter suffix starting with X or Y counts, e.g. "XG0" or "YG0".
    const QString suffix = QFileInfo(name).suffix().toUpper();
    return suffix == u"DB" || suffix == u"PX" || suffix == u"MB" ||
           (suffix.size() == 3 && (suffix.startsWith(u'X') || suffix.startsWith(u'Y')));
}

// WrongPassword is reported only when opening the entry fails with a password error; any failure
// later while reading counts as Damaged.
enum class ReadResult { Ok, WrongPassword, Damaged };

// Reads one entry to its end (libzip checks the CRC there), into target when it is open.
ReadResult readEntry(zip_t *archive, zip_uint64_t index, const QByteArray *password, zip_uint64_t size,
                     QFile *target, QString *problem)
{
    // A null password opens the entry without one, and an encrypted entry opened that way fails
    // with a no-password error, which also maps to WrongPassword.
    zip_file_t *file = password ? zip_fopen_index_encrypted(archive, index, 0, password->constData())
                                : zip_fopen_index(archive, index, 0);
    if (!file) {
        // The archive's error is cleared after its code is taken, so a later entry's failure is
        // not reported with this one's code.
        const int code = zip_error_code_zip(zip_get_error(archive));
        zip_error_clear(archive);
        *problem = libzipText(code);
        return code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD ? ReadResult::WrongPassword
                                                                     : ReadResult::Damaged;
    }
    // zip_fclose runs on every return path below.
    const std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> closer(file, zip_fclose);
    // One 256 KiB buffer is reused for every chunk; the loop ends when zip_fread returns 0 at the
    // entry's end.
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    zip_uint64_t total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer.data(), zip_uint64_t(buffer.size()));
        if (n < 0) {
            *problem = QString::fromLocal8Bit(zip_file_strerror(file));
            return ReadResult::Damaged;
        }
        if (n == 0)
            break;
        total += zip_uint64_t(n);
        // With no target the data is only read and counted; a short write counts as Damaged, so a
        // half-unpacked table is never checked.
        if (target && target->write(buffer.constData(), n) != n) {
            *problem = QStringLiteral("it cannot be unpacked for the table check: %1").arg(target->errorString());
            return ReadResult::Damaged;
        }
    }
    // The count is compared with the size from the entry's stat: a stat size of 1000 with 900
    // bytes read gives "900 bytes instead of 1000".
    if (total != size) {
        *problem = QStringLiteral("%1 bytes instead of %2").arg(total).arg(size);
        return ReadResult::Damaged;
    }
    return ReadResult::Ok;
}

// Opens a table with the engine and reads every record and field; empty when it all agrees.
QString tableProblem(const QString &folder, const QString &tableName)
{
    try {
        ParadoxTable table(folder, tableName);
        table.open();
        qint64 seen = 0;
        // isEmpty is tested first so a table without records makes no pass; otherwise the walk
        // runs until eof.
        for (table.first(); !table.isEmpty() && !table.eof(); table.next()) {
            for (int f = 0; f < table.fieldCount(); ++f)
                table.field(f).asVariant();
            ++seen;
            // The walk stops one record past the header's count, so blocks holding more records
            // than counted still end the loop and fail the comparison below.
            if (seen > table.recordCount())
                break;
        }
        QString problem;
        if (seen != table.recordCount())
            problem = QStringLiteral("its header counts %1 records, its blocks hold %2")
                          .arg(table.recordCount())
                          .arg(seen);
        else
            problem = table.primaryIndexProblem();
        table.discard();
        return problem;
    } catch (const DatabaseError &e) {
        // Engine errors from opening or walking the table become the problem text.
        return e.message();
    }
}

} // namespace

QString Result::line() const
{
    if (ok)
        return QStringLiteral("OK  %1  (%2 entries, %3 tables)").arg(QDir::toNativeSeparators(path)).arg(entries).arg(tables);
    return QStringLiteral("BAD  %1: %2").arg(QDir::toNativeSeparators(path), problem);
}

Result verify(const QString &nativePath, const QStringList &passwords)
{
    Result result;
    result.path = nativePath;
    // Marks the result failed, stores the problem and returns a copy, so each early return below
    // keeps the entries counted so far.
    const auto bad = [&result](const QString &problem) {
        result.ok = false;
        result.problem = problem;
        return result;
    };
    if (!QFileInfo(nativePath).isFile())
        return bad(QStringLiteral("it does not exist"));

    int code = 0;
    // ZIP_CHECKCONS asks libzip for its stricter consistency checks on opening, so a damaged
    // archive structure already fails here.
    zip_t *archive = zip_open(QFile::encodeName(nativePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive)
        return bad(QStringLiteral("it cannot be opened: %1").arg(libzipText(code)));
    // Read only and never written back.
    const std::unique_ptr<zip_t, void (*)(zip_t *)> closer(archive, zip_discard);

    // The temporary folder and everything unpacked into it are removed when work goes out of
    // scope, on every return.
    QTemporaryDir work;
    if (!work.isValid())
        return bad(QStringLiteral("no temporary folder for the table check: %1").arg(work.errorString()));
    QList<QByteArray> keys;
    // Empty passwords are dropped, so a list of only empty strings leaves keys empty, and an
    // encrypted entry then fails before any read.
    for (const QString &password : passwords) {
        if (!password.isEmpty())
            keys.append(ZipComponent::passwordBytes(password));
    }

    // Entries of one stored folder unpack together, so a table finds its own .px and .mb.
    QHash<QString, QString> folders; // stored folder -> work subfolder
    QStringList tables;              // "<subfolder>/<name without extension>"
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0)
            return bad(QStringLiteral("entry %1 cannot be read: %2").arg(i + 1).arg(QString::fromLocal8Bit(zip_strerror(archive))));
        const QString stored = QString::fromUtf8(stat.name);
        // Folder entries carry no data and are neither read nor counted.
        if (stored.endsWith(u'/'))
            continue;
        const QString name = ZipComponent::bareName(stored);
        if (name.isEmpty())
            return bad(QStringLiteral("the entry \"%1\" has no usable file name").arg(stored));
        // The stored folder is what remains after as many characters as the bare name has are cut
        // from the end; if the bare name of "data/CUST.DB" is "CUST.DB", the folder is "data/".
        const QString storedFolder = stored.left(stored.size() - name.size());
        if (!folders.contains(storedFolder)) {
            // Subfolders are numbered 0, 1, 2… in order of first appearance, so stored folder
            // names never become paths on disk.
            const QString sub = QString::number(folders.size());
            folders.insert(storedFolder, sub);
            QDir(work.path()).mkdir(sub);
        }
        const QString target = work.path() + u'/' + folders.value(storedFolder) + u'/' + name;
        const bool keep = isTableFile(name);
        // An entry counts as encrypted only when libzip reports an encryption method and that
        // method is not ZIP_EM_NONE.
        const bool encrypted = (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE;
        if (encrypted && keys.isEmpty())
            return bad(QStringLiteral("%1 is encrypted and no ZIP password is set").arg(stored));

        QString problem;
        ReadResult read = ReadResult::Damaged;
        // An unencrypted entry is read once without a password; an encrypted one is tried with
        // each key in order until one reads fully.
        const qsizetype tries = encrypted ? keys.size() : 1;
        for (qsizetype k = 0; k < tries; ++k) {
            // The target is reopened with truncation on each try, so a failed password leaves no
            // partial data for the next one.
            QFile file(target);
            if (keep && !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return bad(QStringLiteral("it cannot be unpacked for the table check: %1").arg(file.errorString()));
            read = readEntry(archive, zip_uint64_t(i), encrypted ? &keys.at(k) : nullptr, stat.size,
                             keep ? &file : nullptr, &problem);
            if (read == ReadResult::Ok)
                break;
        }
        // problem holds only the message of the last try.
        if (read != ReadResult::Ok) {
            // A wrong password mostly fails at the check byte, but now and then only at the CRC.
            if (encrypted)
                return bad(QStringLiteral("%1: wrong password or damaged archive (%2)").arg(stored, problem));
            return bad(QStringLiteral("%1: %2").arg(stored, problem));
        }
        ++result.entries;
        // Only a .db, in any case, starts a table; its completeBaseName ("CUST" from "CUST.DB") is
        // joined to its subfolder number, giving e.g. "0/CUST".
        if (keep && QFileInfo(name).suffix().compare(u"DB", Qt::CaseInsensitive) == 0)
            tables.append(folders.value(storedFolder) + u'/' + QFileInfo(name).completeBaseName());
    }

    // Tables are checked only after every entry has read cleanly, so each one finds its .px and
    // .mb already unpacked beside it.
    for (const QString &table : std::as_const(tables)) {
        const qsizetype slash = table.indexOf(u'/');
        // The first slash splits the subfolder number from the table name.
        const QString problem = tableProblem(work.path() + u'/' + table.left(slash), table.mid(slash + 1));
        if (!problem.isEmpty())
            return bad(QStringLiteral("the table %1 is damaged: %2").arg(table.mid(slash + 1), problem));
        ++result.tables;
    }
    result.ok = true;
    return result;
}

QStringList archivesIn(const QString &nativeFolder)
{
    QDir dir(nativeFolder);
    // Only plain files directly in the folder are listed, hidden ones included, sorted by name
    // regardless of case.
    const QFileInfoList found =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    QStringList paths;
    for (const QFileInfo &info : found) {
        if (info.suffix().compare(u"zip", Qt::CaseInsensitive) == 0)
            paths.append(info.absoluteFilePath());
    }
    return paths;
}

QList<Result> verifyPath(const QString &nativePath, const QStringList &passwords)
{
    QList<Result> results;
    // A path that is neither a folder nor a file still goes to verify, which reports that it does
    // not exist; a folder without archives gives an empty list.
    if (QFileInfo(nativePath).isDir()) {
        for (const QString &archive : archivesIn(nativePath))
            results.append(verify(archive, passwords));
    } else {
        results.append(verify(nativePath, passwords));
    }
    return results;
}

} // namespace ArchiveVerify
