/*
 * Loads a table's records into memory so callers can browse, append, delete, search, read and
 * write field values, then saves every change by building new .db, .mb, .px and secondary index
 * files beside the old ones and swapping them in through one FileTransaction. ParadoxTableData
 * holds all state: records sit back to back in one arena of fixed-size slots, and the table order
 * is a list of chunks of slot numbers, so a delete or keyed insert shifts only one chunk. While a
 * table is open, its opener holds a flock on a per-table file in a hidden lock folder, shared
 * normally or exclusive for exclusive openings; a shared holder raises it to exclusive only around
 * a save, under a second guard lock. An append builds its record in editBuffer; post moves it into
 * the arena and the order, and its long blobs wait in pendingBlobs until the next save writes them
 * to the .mb. ParadoxField handles read and write values of the table's current record through the
 * same data.
 */
#include "paradox/paradoxtable.h"

#include "paradox/paradoxblob.h"
#include "paradox/paradoxfile.h"
#include "paradox/paradoxsecondary.h"
#include "platform/datetimetext.h"
#include "platform/filetransaction.h"
#include "platform/paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTimeZone>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A keyed insert that pushes a chunk past this size splits it in half, and open fills chunks with
// exactly this many slots (the last one fewer), so no chunk holds more than kChunkMax.
constexpr int kChunkMax = 1024;            // records per chunk of the in-memory order
constexpr qint64 kJulianDayZero = 1721425; // Julian day before 1 Jan 0001, day 0 of the format
// Timestamps are stored as milliseconds from day 0, so each day adds this many; for example, day 2
// at 00:00:01 is stored as 2 * 86400000 + 1000 = 172801000.
constexpr double kMsPerDay = 86400000.0;

// The machine's formats (four-digit years, so that a date read as text is written back as the
// same date), as the messages use them.
ParadoxTextFormats systemFormats()
{
    // textFormats falls back to these whenever setTextFormats was never called for the table.
    return {shortDateFormat(), longTimeFormat()};
}

// Finds a file in folder by name without regard to letter case.
QString findFile(const QString &folder, const QString &fileName)
{
    // The exact name is tried first, so the usual case needs no directory listing.
    const QString exact = QDir(folder).filePath(fileName);
    if (QFileInfo(exact).isFile())
        return exact;
    // The listing filters by the name itself; the comparison below then keeps only a hit equal to
    // fileName ignoring case, not names a wildcard in fileName would also match.
    const QStringList hits = QDir(folder).entryList(QStringList{fileName}, QDir::Files | QDir::Hidden);
    for (const QString &hit : hits)
        if (hit.compare(fileName, Qt::CaseInsensitive) == 0)
            return QDir(folder).filePath(hit);
    // An empty string means no such file; every caller tests isEmpty on the result.
    return QString();
}

// Temporary files an earlier version of this engine left when it was killed mid-write
// ("NAME.db.XXXXXX"); the archive categories would carry them.
void removeOldTemporaryFiles(const QString &folder, const QString &base)
{
    // Only the base, a dot, one of the three extensions, a dot and exactly six letters or digits
    // match: "ORDERS.db.a1B2c3" is removed, while "ORDERS.db" and "ORDERS.db.tmp" are kept. The
    // escaped base makes regex characters in a table name match literally.
    const QRegularExpression leftover(
        QStringLiteral("^%1\\.(db|px|mb)\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(base)),
        QRegularExpression::CaseInsensitiveOption);
    // The wildcard listing only narrows the candidates to names starting with the base; the
    // regular expression decides which ones go.
    for (const QString &name :
         QDir(folder).entryList({base + QStringLiteral(".*")}, QDir::Files | QDir::Hidden))
        if (leftover.match(name).hasMatch())
            QFile::remove(QDir(folder).filePath(name));
}

// Device, inode, size and modification time in nanoseconds of the .db; a file swapped in under the
// same name gets another inode, and a rewrite normally another size or time, so prepareWrite
// compares two of these to spot a change made behind this table's back.
struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    qint64 mtimeNs = 0;
    bool operator==(const FileIdentity &) const = default;
};

// nullopt when stat fails, for example because the file is gone; prepareWrite counts a missing
// identity as a change.
std::optional<FileIdentity> identityOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    // The modification time becomes one count of nanoseconds, e.g. 10 s and 5 ns give 10000000005.
    return FileIdentity{st.st_dev, st.st_ino, st.st_size,
                        qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

} // namespace

// All state of a ParadoxTable: settings that survive close (names, resolver, formats, exclusive
// flag, creation definitions) and the state of one opening, which reset() clears. Record bytes are
// reached only through slotData and the current position only through chunk and pos.
struct ParadoxTableData {
    // Settings.
    QString databaseName;
    QString tableName;
    ParadoxTable::AliasResolver resolver;
    std::optional<ParadoxTextFormats> formats;
    // Read by open to choose the lock kind and by emptyTable, which refuses unless it is set.
    bool exclusive = false;
    // Code page, sort order name and sort order for createTable; copyStructureFrom takes them from
    // an open table.
    int createCodePage = 437;
    QString createSortOrderName; // empty: "ascii"
    int createSortOrder = 0;
    // Creation definitions: used by createTable and reported by fieldDefs, fieldCount and
    // indexDefs only while the table is closed.
    QList<ParadoxFieldDef> defs;
    QList<ParadoxIndexDef> indexDefs;

    // Open table.
    bool open = false;
    // Resolved once by open; the data file, the sibling files and the secondary indexes are all
    // looked up in it.
    QString folder;
    // An empty pxPath or mbPath means open found no such file; prepareWrite gives it a sibling
    // name when it first writes one.
    QString dbPath, pxPath, mbPath;
    ParadoxHeader header;
    // Records back to back, header.recordSize bytes each, so slot n starts at n * recordSize.
    // Slots are added only at the end by post and dropped all at once by emptyTable, so a slot
    // number stays valid for the whole opening and a deleted record's bytes remain until the arena
    // is cleared.
    std::vector<char> arena;
    // The table order as slot numbers: the chunks read one after another give records 0 to
    // count-1. No chunk is ever left empty, because removeCurrent erases one that loses its last
    // slot.
    std::vector<std::vector<quint32>> chunks;
    // Slots in the order, which after deletes is fewer than the slots in the arena.
    qint64 count = 0;
    // chunk and pos name the current record; they are meaningful only while hasCurrent() holds.
    size_t chunk = 0;
    size_t pos = 0;
    bool eof = true;
    bool bof = true;
    // Append while a new record is built in editBuffer; Browse otherwise while open; Inactive when
    // closed.
    ParadoxTable::State state = ParadoxTable::State::Inactive;
    // One record of recordSize bytes while appending; locate also borrows it to convert a search
    // value and then puts the old contents back.
    QByteArray editBuffer;
    // Field number to the whole value of a blob longer than its leader, for the record being
    // appended, until post moves it to pendingBlobs.
    QHash<int, QByteArray> editBlobs;
    // For example, slot 3 and field 2 give the key 0x302; createTable allows at most 255 fields,
    // so a field number fits the low eight bits.
    QHash<quint64, QByteArray> pendingBlobs; // (slot << 8 | field) -> blob not yet in the .mb
    // The .mb loaded by open; blobOf reads through it and prepareWrite writes a new one from it.
    ParadoxBlobFile blobs;
    bool hasBlobFields = false;
    // Set by every change; saveTogether writes only tables with it set, and finishWrite clears it.
    bool modified = false;
    // Set by emptyTable so that the next save writes a compacted .mb, since no record refers to
    // the old blobs any more.
    bool emptied = false;
    // Names of the X and Y files found beside the table at open.
    QStringList secondary;
    // Rebuilt on every save; a problem reported by any one of them makes requireModifiable refuse
    // every change.
    std::vector<ParadoxSecondaryIndex> secondaryIndexes;
    void readSecondaryIndexes();
    // Why the primary index is missing or does not fit the data, or empty; reported by
    // primaryIndexProblem but not checked by requireModifiable, and cleared once a save has
    // rebuilt the .px.
    QString indexProblem;
    // Identity of the .db when open read it or finishWrite wrote it; prepareWrite compares it with
    // the file on disk.
    std::optional<FileIdentity> identity;
    // -1 when no table lock is held, including openings without a lock.
    int lockFd = -1;
    int lockFolderFd = -1; // the hidden lock folder beside the table
    // Name of the lock file whose exclusive lock serialises every change of the table lock between
    // shared and exclusive.
    QString guardName;
    // True when the opening took its table lock exclusively; lockForWrite and unlockAfterWrite
    // then do nothing.
    bool lockExclusive = false;
    bool lockless = false; // opened for reading in a folder this user may not write
    std::unique_ptr<QStringDecoder> decoder;
    // Mutable because the const encode() creates it on first use and drops it after a refused
    // text.
    mutable std::unique_ptr<QStringEncoder> encoder;
    // The name both decoder and encoder are made from; open falls back to IBM437 when the code
    // page's name is not known.
    QByteArray codec;
    // Compares two records by their key fields under the table's sort order, for keyed inserts and
    // the order check.
    ParadoxKeyOrder keyOrder;
    // Set once checkOrder found the stored order strictly increasing, so the whole-table scan runs
    // at most once per opening; emptyTable sets it because an empty table is in order.
    bool orderChecked = false;
    // Highest auto-increment value known, filled lazily by nextAutoIncrement and raised by post;
    // saved into the header on write.
    std::optional<qint64> maxAutoInc;
    // Stored values of one field and how often each occurs, so that a Locate of a value the
    // table does not hold (the usual case when merging) costs no pass over the table.
    int countedField = -1;
    // Key is the field's stored bytes; only the field named by countedField is counted.
    QHash<QByteArray, int> valueCounts;

    // Keeps valueCounts in step as a slot enters or leaves the order; a key is removed when its
    // count falls to zero, so contains() means at least one record holds that value. Does nothing
    // until locate has chosen a field.
    void countValue(quint32 slot, int delta)
    {
        if (countedField < 0)
            return;
        const ParadoxFieldLayout &f = header.fields[countedField];
        const QByteArray key(slotData(slot) + f.offset, f.bytes);
        int &n = valueCounts[key];
        n += delta;
        if (n <= 0)
            valueCounts.remove(key);
    }

    // --- helpers ---
    const char *slotData(quint32 slot) const
    {
        // size_t arithmetic keeps slot * recordSize from overflowing int; slot 3,000,000 with
        // 1000-byte records lies 3e9 bytes in.
        return arena.data() + size_t(slot) * size_t(header.recordSize);
    }
    char *slotData(quint32 slot) { return arena.data() + size_t(slot) * size_t(header.recordSize); }
    // False for an empty table and whenever chunk or pos points past the order.
    bool hasCurrent() const { return count > 0 && chunk < chunks.size() && pos < chunks[chunk].size(); }
    quint32 currentSlot() const { return chunks[chunk][pos]; }

    // While appending, the record being built counts as current, so field reads show the values
    // set so far; nullptr when there is no current record.
    const char *currentRecord() const
    {
        if (state == ParadoxTable::State::Append)
            return editBuffer.constData();
        if (!hasCurrent())
            return nullptr;
        return slotData(currentSlot());
    }

    ParadoxTextFormats textFormats() const { return formats ? *formats : systemFormats(); }

    QString where() const { return dbPath.isEmpty() ? tableName : dbPath; }

    // what completes a sentence after "Cannot": "delete" gives "Cannot delete: table X is not
    // open."
    void requireOpen(const char *what) const
    {
        if (!open)
            throw DatabaseError(
                QStringLiteral("Cannot %1: table %2 is not open.").arg(QLatin1String(what), tableName));
    }

    // Every save rebuilds every secondary index, so one that could not be read stops all changes.
    // The size test keeps a short raw header from being read past its end.
    void requireModifiable() const
    {
        for (const ParadoxSecondaryIndex &index : secondaryIndexes)
            if (!index.problem().isEmpty())
                throw DatabaseError(
                    QStringLiteral("Table %1 is not changed: its %2, so it could not be kept up "
                                   "to date.")
                        .arg(dbPath, index.problem()));
        if (header.raw.size() > 0x38 && header.raw[0x38] != 0)
            throw DatabaseError(QStringLiteral("Table %1 is write-protected.").arg(dbPath));
    }

    // Text ends at the first NUL within the n bytes, so the zero padding of a short value is not
    // decoded; resetState keeps state from the previous field out of this one.
    QString decode(const char *p, int n) const
    {
        const int len = int(qstrnlen(p, size_t(n)));
        decoder->resetState();
        return decoder->decode(QByteArrayView(p, len));
    }

    QByteArray encode(const QString &text, const QString &fieldName) const
    {
        // Looking a code page up by name is slow; one encoder serves the whole table. Some
        // encoders keep their error flag through resetState(), so a refused text drops the
        // encoder and the next text gets a fresh one.
        if (!encoder)
            encoder = std::make_unique<QStringEncoder>(codec.constData());
        encoder->resetState();
        QByteArray out = encoder->encode(text);
        const bool refused = encoder->hasError() || !encoder->isValid();
        if (refused)
            encoder.reset();
        // The encoder is already dropped, so the next text gets a fresh one even though this call
        // throws.
        if (refused)
            throw DatabaseError(
                QStringLiteral("The text for field %1 of %2 has characters code page %3 cannot hold.")
                    .arg(fieldName, dbPath)
                    .arg(header.codePage));
        return out;
    }

    QByteArray blobOf(int field, const char *rec) const;
    QVariant value(int field, const char *rec) const;
    void setValue(int field, const QVariant &v);

    void releaseLock();
    void takeLock(bool exclusiveLock);
    void takeTableLock(bool exclusiveLock);
    void lockForWrite();
    void unlockAfterWrite();
    void moveFirst();
    void moveLast();
    void removeCurrent();
    void insertSlot(quint32 slot);
    qint64 nextAutoIncrement();
    void checkOrder();
    // A write in two halves around the commit of the transaction that swaps the files in.
    struct Written {
        // The header as written; finishWrite makes it the table's own only once the transaction
        // has committed.
        ParadoxHeader header;
        // Set when a new .mb went into the transaction, so finishWrite loads it after the commit.
        bool blobs = false;
        std::vector<std::pair<char *, std::array<char, 10>>> oldPointers; // to undo on failure
    };
    void prepareWrite(FileTransaction &tx, Written &w);
    void undoWrite(Written &w);
    void finishWrite(Written &w);
    void reset();
};

// ---------------------------------------------------------------------------------------------
// Locking: an advisory lock per table on a file in the hidden folder ".tessary-locks" beside the
// tables (the folder's own lock files belong to the engine that wrote it, and the table's files
// are replaced on write). Every user of a Data Directory meets the same lock there; the folder
// takes the Data Directory's group and permissions, and nothing in it is reached through a link.
// Every opener holds the table's lock shared (or exclusive) while the table is open. Changing a
// lock from shared to exclusive and back is not atomic with flock (the old lock goes first), so
// every change of that lock happens while holding a second one, the guard: nobody can take the
// table lock in the gap, and a refused upgrade gets its shared lock back.
// A user who may not write the tables' folder cannot change a table there either: such a user
// opens for reading under the lock when it exists, and without it when nobody made it yet.

namespace {

const char LockFolderName[] = ".tessary-locks";

// The effective group is checked first, then the supplementary groups; getgroups(0) gives their
// number, and only the entries the second call filled are searched.
bool inGroup(gid_t gid)
{
    if (::getegid() == gid)
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(size_t(count), 0);
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Whether the folder's permission bits let this process write it. Root passes over them, but a
// folder nobody may write is taken as read-only for root too.
bool modeAllowsWrite(const struct stat &st)
{
    // Only one class of bits counts: the owner's for the owner even when group or other bits would
    // allow writing, then the group's, then everyone's, as the kernel decides.
    const uid_t uid = ::geteuid();
    if (uid == 0)
        return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    if (st.st_uid == uid)
        return (st.st_mode & S_IWUSR) != 0;
    if (inGroup(st.st_gid))
        return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

// Made by this process: give it the group and permissions of the folder it serves, whatever
// the umask, and, made by root, its owner too, so the folder's owner is never shut out of it.
// A failure (not a member of that group) leaves what the system gave it.
void takeOwnersRights(int fd, const struct stat &folder, mode_t bits)
{
    // uid_t(-1) leaves the owner unchanged for other users; root hands the file or folder to the
    // tables' folder's owner. bits 0666 keep the read and write bits of lock files, 07777 copies
    // every bit to the lock folder.
    if (::fchown(fd, ::geteuid() == 0 ? folder.st_uid : uid_t(-1), folder.st_gid) != 0) {
        // the file keeps its maker's group
    }
    ::fchmod(fd, folder.st_mode & bits);
}

// Opens a lock file in the lock folder, making it when create is set; never through a link.
int openLockFile(int folderFd, const QString &name, bool create, const struct stat &folder)
{
    // The first attempt opens an existing file; it returns on success, on any error but ENOENT, or
    // when creating was not asked for.
    const QByteArray file = QFile::encodeName(name);
    int fd = ::openat(folderFd, file.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT || !create)
        return fd;
    // O_EXCL lets only one of two racing processes create the file and set its rights; the other
    // gets EEXIST and opens the winner's file below. The file starts at 0600 until
    // takeOwnersRights widens it, and O_NOFOLLOW makes a link in its place fail instead of being
    // followed.
    fd = ::openat(folderFd, file.constData(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        takeOwnersRights(fd, folder, 0666);
        return fd;
    }
    if (errno == EEXIST)
        fd = ::openat(folderFd, file.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    return fd;
}

// Holds an exclusive flock on a guard file for its scope; flock waits without LOCK_NB, so a second
// guard holder waits until the first destructor closes the descriptor and so releases the lock.
// held() is false when the lock folder or guard file could not be opened.
class Guard {
public:
    Guard(int folderFd, const QString &name)
    {
        struct stat folder {};
        if (folderFd >= 0 && ::fstat(folderFd, &folder) == 0)
            m_fd = openLockFile(folderFd, name, true, folder);
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~Guard()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace

// The listing goes by path, but every removal goes through the lock folder's descriptor, opened
// with O_NOFOLLOW, and flags 0 never remove a folder; AT_REMOVEDIR then fails while anything is
// left in it.
void ParadoxTable::removeLockFolder(const QString &nativeFolder)
{
    const int folder = ::open(QFile::encodeName(nativeFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    const int locks = ::openat(folder, LockFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (locks >= 0) {
        // Every name in it is one of ours; a plain unlink removes a link, never what it names.
        QDir listing(QDir(nativeFolder).filePath(QLatin1String(LockFolderName)));
        const QStringList names = listing.entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString &name : names)
            ::unlinkat(locks, QFile::encodeName(name).constData(), 0);
        ::close(locks);
        ::unlinkat(folder, LockFolderName, AT_REMOVEDIR);
    }
    ::close(folder);
}

// Opens the tables' folder, decides whether this user may write it, opens or makes the lock
// folder, opens or makes the table's lock file, then takes the table lock under the guard. A
// shared opening by a user who may not write, or on a read-only disk, falls back to lockless when
// the folder or file does not exist.
void ParadoxTableData::takeLock(bool exclusiveLock)
{
    const QFileInfo table(dbPath);
    // Lowercase, so openers spelling the table in different case meet the same lock: "Orders.DB"
    // and "orders.db" both use "orders.lock".
    const QString name = table.completeBaseName().toLower();
    guardName = name + QStringLiteral(".guard");
    const auto cannotLock = [this](int error) {
        return DatabaseError(QStringLiteral("Cannot lock table %1: %2.")
                                 .arg(dbPath, QString::fromLocal8Bit(std::strerror(error))));
    };

    // The folder is held open by descriptor, so the lock folder is looked up inside that same
    // folder even if its path changes meanwhile.
    const int tableFolder = ::open(QFile::encodeName(table.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tableFolder < 0)
        throw cannotLock(errno);
    struct stat folder {};
    if (::fstat(tableFolder, &folder) != 0) {
        const int error = errno;
        ::close(tableFolder);
        throw cannotLock(error);
    }
    const bool mayWrite = modeAllowsWrite(folder);
    // Only users who may write the tables' folder make the lock folder; it starts at 0700 and then
    // takes the tables' folder's mode and group.
    lockFolderFd = ::openat(tableFolder, LockFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (lockFolderFd < 0 && errno == ENOENT && mayWrite) {
        const bool made = ::mkdirat(tableFolder, LockFolderName, 0700) == 0;
        // EEXIST means another process made it meanwhile; its folder is opened and its rights are
        // left as they are.
        if (made || errno == EEXIST) {
            lockFolderFd = ::openat(tableFolder, LockFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (lockFolderFd >= 0 && made)
                takeOwnersRights(lockFolderFd, folder, 07777);
        }
    }
    // Saved before close, which may change errno.
    const int folderError = errno;
    ::close(tableFolder);
    if (lockFolderFd < 0) {
        // Nobody who may change these tables has opened one yet (or nobody can: a read-only disk).
        if (!exclusiveLock && ((!mayWrite && (folderError == ENOENT || folderError == EACCES)) || folderError == EROFS)) {
            lockless = true;
            return;
        }
        throw cannotLock(folderError);
    }

    struct stat locks {};
    ::fstat(lockFolderFd, &locks);
    // A user who may not write only opens an existing lock file.
    lockFd = openLockFile(lockFolderFd, name + QStringLiteral(".lock"), mayWrite, locks);
    if (lockFd < 0) {
        const int error = errno;
        // releaseLock also closes the lock folder and clears lockless, so the fallback sets
        // lockless after it.
        releaseLock();
        if (!mayWrite && !exclusiveLock && error == ENOENT) {
            lockless = true;
            return;
        }
        throw cannotLock(error);
    }
    // A reader that may not write needs no guard: it never changes its lock.
    if (mayWrite) {
        // Taken before the table lock, so this opener cannot take its shared lock in the gap while
        // another holder changes its lock between shared and exclusive.
        const Guard guard(lockFolderFd, guardName);
        if (!guard.held()) {
            const int error = errno;
            releaseLock();
            throw cannotLock(error);
        }
        takeTableLock(exclusiveLock);
    } else {
        takeTableLock(exclusiveLock);
    }
}

void ParadoxTableData::takeTableLock(bool exclusiveLock)
{
    // LOCK_NB makes a conflicting lock fail at once with a message instead of waiting; everything
    // is released first, so a failed open holds nothing.
    if (::flock(lockFd, (exclusiveLock ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        releaseLock();
        throw DatabaseError(
            exclusiveLock ? QStringLiteral("Table %1 is in use; it cannot be opened exclusively.").arg(dbPath)
                          : QStringLiteral("Table %1 is opened exclusively by another user.").arg(dbPath));
    }
    lockExclusive = exclusiveLock;
}

// Nobody else may have the table open while its files are replaced.
void ParadoxTableData::lockForWrite()
{
    // An exclusive opening already keeps every other opener out.
    if (lockExclusive)
        return;
    // A lockless opening has no lock file to raise.
    if (lockless || lockFolderFd < 0)
        throw DatabaseError(
            QStringLiteral("Cannot lock table %1: its folder may not be written; the changes were not saved.").arg(dbPath));
    // Under the guard nobody else can change their lock while this one is raised; LOCK_NB makes a
    // shared holder elsewhere fail the save at once.
    const Guard guard(lockFolderFd, guardName);
    if (!guard.held())
        throw DatabaseError(QStringLiteral("Cannot lock table %1.").arg(dbPath));
    if (::flock(lockFd, LOCK_EX | LOCK_NB) == 0)
        return;
    // The failed upgrade may have dropped the shared lock; under the guard nobody else can
    // have taken it meanwhile.
    ::flock(lockFd, LOCK_SH | LOCK_NB);
    throw DatabaseError(
        QStringLiteral("Table %1 is in use by another user; the changes were not saved.").arg(dbPath));
}

// Lowers the lock back to shared under the guard so no other opener takes it in between. Does
// nothing for exclusive openings or when no lock is held.
void ParadoxTableData::unlockAfterWrite()
{
    if (lockExclusive || lockFd < 0)
        return;
    const Guard guard(lockFolderFd, guardName);
    ::flock(lockFd, LOCK_SH | LOCK_NB);
}

// Every descriptor is set to -1 after closing, so a second call, as the destructor makes after
// close, does nothing more.
void ParadoxTableData::releaseLock()
{
    if (lockFd >= 0) {
        ::flock(lockFd, LOCK_UN);
        ::close(lockFd);
    }
    if (lockFolderFd >= 0)
        ::close(lockFolderFd);
    lockFd = -1;
    lockFolderFd = -1;
    lockExclusive = false;
    lockless = false;
}

// ---------------------------------------------------------------------------------------------
// Record order.

void ParadoxTableData::moveFirst()
{
    // eof is set on an empty table, so a loop reading until eof does no pass.
    chunk = 0;
    pos = 0;
    bof = true;
    eof = count == 0;
}

// Leaves the last record current, with eof set and bof clear.
void ParadoxTableData::moveLast()
{
    if (count == 0) {
        moveFirst();
        return;
    }
    chunk = chunks.size() - 1;
    pos = chunks[chunk].size() - 1;
    eof = true;
    bof = false;
}

// Takes the current record out of the order (its bytes stay in the arena) and makes the following
// one current, or the new last one with eof set. For chunks [5,7][9] with 7 current, chunk 0
// becomes [5] and pos 1 lies past it, so chunk 1 pos 0 makes 9 current.
void ParadoxTableData::removeCurrent()
{
    std::vector<quint32> &c = chunks[chunk];
    const quint32 slot = c[pos];
    countValue(slot, -1);
    // Otherwise a deleted record's blobs would stay in memory and keep pendingBlobs non-empty,
    // which makes prepareWrite write a new .mb.
    if (!pendingBlobs.isEmpty())
        for (int f = 0; f < header.fields.size(); ++f)
            pendingBlobs.remove((quint64(slot) << 8) | quint64(f));
    c.erase(c.begin() + qsizetype(pos));
    --count;
    // An emptied chunk is erased, and pos 0 then points into the chunk that moved into its place.
    if (c.empty()) {
        chunks.erase(chunks.begin() + qsizetype(chunk));
        pos = 0;
    }
    // The order is now empty; both flags are set as moveFirst sets them.
    if (count == 0) {
        chunks.clear();
        chunk = pos = 0;
        eof = bof = true;
        return;
    }
    // The deleted record was the last of its chunk, so its successor is the first record of the
    // next chunk.
    if (chunk < chunks.size() && pos >= chunks[chunk].size()) {
        ++chunk;
        pos = 0;
    }
    if (chunk >= chunks.size()) {
        // The last record went: the new last one is current, at the end of the table.
        chunk = chunks.size() - 1;
        pos = chunks[chunk].size() - 1;
        eof = true;
    } else {
        eof = false;
    }
    bof = false;
}

// Puts a new record's slot in its place (key order for keyed tables, the end otherwise) and
// makes it current.
void ParadoxTableData::insertSlot(quint32 slot)
{
    // The first record of an empty order.
    if (chunks.empty())
        chunks.emplace_back();
    // The default place is the end of the last chunk: where every keyless record goes and where a
    // keyed record after all others goes, so appending in key order costs one comparison.
    size_t c = chunks.size() - 1;
    size_t p = chunks[c].size();
    if (header.keyFields > 0 && count > 0) {
        const char *rec = slotData(slot);
        const char *last = slotData(chunks.back().back());
        const int cmpLast = keyOrder.compare(rec, last);
        // Equal to the last key: a duplicate found without any search.
        if (cmpLast == 0)
            throw DatabaseError(
                QStringLiteral("Key violation: table %1 already has a record with this key.").arg(dbPath));
        if (cmpLast < 0) {
            // Last chunk whose first record is not after the new one.
            auto it = std::upper_bound(chunks.begin(), chunks.end(), rec,
                                       [&](const char *r, const std::vector<quint32> &ch) {
                                           return keyOrder.compare(r, slotData(ch.front())) < 0;
                                       });
            // upper_bound gives the first chunk whose first record sorts after rec, and the chunk
            // before it holds rec's place; with chunks starting at keys 10, 20 and 30, rec 25
            // gives c = 1. A rec before every first record goes to the front of chunk 0.
            c = it == chunks.begin() ? 0 : size_t(it - chunks.begin()) - 1;
            auto &ch = chunks[c];
            // upper_bound gives the first record after rec, so only the record just before that
            // position can carry the same key.
            auto at = std::upper_bound(ch.begin(), ch.end(), rec, [&](const char *r, quint32 s) {
                return keyOrder.compare(r, slotData(s)) < 0;
            });
            if (at != ch.begin() && keyOrder.compare(rec, slotData(*(at - 1))) == 0)
                throw DatabaseError(
                    QStringLiteral("Key violation: table %1 already has a record with this key.")
                        .arg(dbPath));
            p = size_t(at - ch.begin());
        }
    }
    // Keyless records open a new chunk when the last is full instead of splitting, so their chunks
    // stay full.
    if (header.keyFields == 0 && chunks[c].size() >= size_t(kChunkMax)) {
        chunks.emplace_back();
        c = chunks.size() - 1;
        p = 0;
    }
    chunks[c].insert(chunks[c].begin() + qsizetype(p), slot);
    ++count;
    // A keyed insert that overflows a chunk splits it into 512 and 513 slots, and the new position
    // follows into the second half; inserting at p = 700 gives c + 1 and p = 188.
    if (chunks[c].size() > size_t(kChunkMax)) {
        std::vector<quint32> tail(chunks[c].begin() + kChunkMax / 2, chunks[c].end());
        chunks[c].resize(kChunkMax / 2);
        chunks.insert(chunks.begin() + qsizetype(c) + 1, std::move(tail));
        if (p >= size_t(kChunkMax / 2)) {
            ++c;
            p -= size_t(kChunkMax / 2);
        }
    }
    chunk = c;
    pos = p;
    eof = bof = false;
}

// insertSlot's binary searches need the stored order to increase strictly under keyOrder, so a
// table whose records compare out of order, or equal, refuses appends; the scan runs once per
// opening, before the first append.
void ParadoxTableData::checkOrder()
{
    if (orderChecked || header.keyFields == 0)
        return;
    const char *previous = nullptr;
    for (const auto &ch : chunks)
        for (quint32 s : ch) {
            const char *rec = slotData(s);
            // previous >= rec also catches two records with equal keys.
            if (previous && keyOrder.compare(previous, rec) >= 0)
                throw DatabaseError(
                    QStringLiteral("Records cannot be added to %1: its records are not in an order this "
                                   "engine can reproduce (sort order \"%2\").")
                        .arg(dbPath, header.sortOrderName));
            previous = rec;
        }
    orderChecked = true;
}

// Starts from the header's stored counter and takes the highest value held by any auto-increment
// field of any record, once per opening. With the header at 40 and records holding 41 and 57 it
// returns 58; after post stores 58 the cache is 58, so the next call returns 59.
qint64 ParadoxTableData::nextAutoIncrement()
{
    if (!maxAutoInc) {
        qint64 highest = header.autoIncrement;
        for (const ParadoxFieldLayout &f : header.fields) {
            if (f.def.type != ParadoxFieldType::AutoIncrement)
                continue;
            for (const auto &ch : chunks)
                for (quint32 s : ch) {
                    const char *p = slotData(s) + f.offset;
                    // Null fields hold no value and are skipped.
                    if (!ParadoxCodec::isNull(f, slotData(s)))
                        highest = qMax(highest, ParadoxCodec::readInteger(p, 4));
                }
        }
        maxAutoInc = highest;
    }
    return *maxAutoInc + 1;
}

// ---------------------------------------------------------------------------------------------
// Values.

QByteArray ParadoxTableData::blobOf(int field, const char *rec) const
{
    // The record being appended takes its long blobs from editBlobs and an appended record not yet
    // saved from pendingBlobs; every other value, and any value that fits in the leader, falls
    // through to blobs.read with the record's leader and the pointer after it.
    const ParadoxFieldLayout &f = header.fields[field];
    const char *p = rec + f.offset;
    if (state == ParadoxTable::State::Append && rec == editBuffer.constData()) {
        auto it = editBlobs.constFind(field);
        if (it != editBlobs.constEnd())
            return *it;
    } else if (!pendingBlobs.isEmpty()) {
        // The slot comes from the record's offset in the arena: offset 600 with 200-byte records
        // is slot 3.
        const quint32 slot = quint32((rec - arena.data()) / header.recordSize);
        auto it = pendingBlobs.constFind((quint64(slot) << 8) | quint64(field));
        if (it != pendingBlobs.constEnd())
            return *it;
    }
    return blobs.read(p, f.leaderBytes(), p + f.leaderBytes(), f.def.name);
}

// Turns a field's stored bytes into a QVariant: null gives an invalid QVariant, and impossible
// dates, times and timestamps throw as damage instead of returning a wrong value.
QVariant ParadoxTableData::value(int field, const char *rec) const
{
    if (!rec)
        return QVariant();
    const ParadoxFieldLayout &f = header.fields[field];
    if (ParadoxCodec::isNull(f, rec))
        return QVariant();
    const char *p = rec + f.offset;
    auto damaged = [&](const QString &what) {
        return DatabaseError(
            QStringLiteral("Table %1 is damaged: field %2 %3.").arg(dbPath, f.def.name, what));
    };
    switch (f.def.type) {
    case ParadoxFieldType::Alpha:
        return decode(p, f.bytes);
    case ParadoxFieldType::Date: {
        // Day 1 is 1 Jan 0001, Julian day 1721426; 0 or less, or a year past 9999, counts as
        // damage.
        const qint64 days = ParadoxCodec::readInteger(p, 4);
        const QDate date = QDate::fromJulianDay(days + kJulianDayZero);
        if (days < 1 || !date.isValid() || date.year() > 9999)
            throw damaged(QStringLiteral("holds an impossible date (%1)").arg(days));
        return date;
    }
    case ParadoxFieldType::Short:
        return int(ParadoxCodec::readInteger(p, 2));
    case ParadoxFieldType::Long:
    case ParadoxFieldType::AutoIncrement:
        return int(ParadoxCodec::readInteger(p, 4));
    case ParadoxFieldType::Currency:
    case ParadoxFieldType::Number:
        return ParadoxCodec::readDouble(p);
    case ParadoxFieldType::Logical:
        // The high bit is ignored, so the 0x80 setValue writes for false reads as false and 0x81
        // as true.
        return (quint8(p[0]) & 0x7F) != 0;
    case ParadoxFieldType::Memo:
        decoder->resetState();
        // Memo bytes are decoded with the table's code page, like Alpha fields.
        return QString(decoder->decode(blobOf(field, rec)));
    case ParadoxFieldType::Binary:
    case ParadoxFieldType::FormattedMemo:
    case ParadoxFieldType::Ole:
    case ParadoxFieldType::Graphic:
        return blobOf(field, rec);
    case ParadoxFieldType::Time: {
        const qint64 ms = ParadoxCodec::readInteger(p, 4);
        if (ms < 0 || ms >= qint64(kMsPerDay))
            throw damaged(QStringLiteral("holds an impossible time (%1 ms)").arg(ms));
        return QTime::fromMSecsSinceStartOfDay(int(ms));
    }
    case ParadoxFieldType::Timestamp: {
        const double v = ParadoxCodec::readDouble(p);
        // v must be finite and at least one day in milliseconds; for v = 738000 * 86400000 +
        // 3600000, days is 738000 and ms is 3600000, which is 01:00.
        if (!std::isfinite(v) || v < kMsPerDay || v > 3652060.0 * kMsPerDay)
            throw damaged(QStringLiteral("holds an impossible timestamp"));
        // Rounded to whole milliseconds before being split into day and time of day.
        const qint64 total = qint64(std::llround(v));
        const qint64 days = total / qint64(kMsPerDay);
        const int ms = int(total % qint64(kMsPerDay));
        // The stored wall-clock time is carried as UTC so that no time zone conversion shifts it.
        return QDateTime(QDate::fromJulianDay(days + kJulianDayZero), QTime::fromMSecsSinceStartOfDay(ms),
                         Qt::UTC);
    }
    case ParadoxFieldType::Bcd:
        // def.size is the number of digits after the decimal point, as setValue's message says.
        return ParadoxCodec::readBcd(p, f.def.size);
    case ParadoxFieldType::Bytes:
        // The whole field is returned, trailing zero bytes included.
        return QByteArray(p, f.bytes);
    }
    return QVariant();
}

namespace {

// QDate and QDateTime values give their date; a string is tried in the table's date format, then
// in ISO form; any other type gives nullopt.
std::optional<QDate> toDate(const QVariant &v, const ParadoxTextFormats &formats)
{
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate();
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().date();
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        QDate d = QDate::fromString(s, formats.dateFormat);
        if (!d.isValid())
            d = QDate::fromString(s, Qt::ISODate);
        if (d.isValid())
            return d;
    }
    return std::nullopt;
}

// Like toDate: QTime and QDateTime give their time; a string is tried in the table's time format,
// then in ISO form with milliseconds.
std::optional<QTime> toTime(const QVariant &v, const ParadoxTextFormats &formats)
{
    if (v.metaType().id() == QMetaType::QTime)
        return v.toTime();
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().time();
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        QTime t = QTime::fromString(s, formats.timeFormat);
        if (!t.isValid())
            t = QTime::fromString(s, Qt::ISODateWithMs);
        if (t.isValid())
            return t;
    }
    return std::nullopt;
}

// Every result carries the wall-clock date and time marked UTC; a date alone, or a string holding
// only a date, gives midnight.
std::optional<QDateTime> toDateTime(const QVariant &v, const ParadoxTextFormats &formats)
{
    if (v.metaType().id() == QMetaType::QDateTime) {
        // The wall-clock date and time as given; tables keep no time zone.
        const QDateTime dt = v.toDateTime();
        return QDateTime(dt.date(), dt.time(), Qt::UTC);
    }
    if (v.metaType().id() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0), Qt::UTC);
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (auto d = toDate(s, formats))
            return QDateTime(*d, QTime(0, 0), Qt::UTC);
        // Date and time formats may hold spaces themselves ("d MMM yyyy", "h:mm:ss AP"): try
        // every space as the one between them.
        for (qsizetype space = s.indexOf(u' '); space >= 0; space = s.indexOf(u' ', space + 1)) {
            if (auto d = toDate(s.left(space), formats)) {
                if (auto t = toTime(s.mid(space + 1), formats))
                    return QDateTime(*d, *t, Qt::UTC);
            }
        }
        // The ISO form is tried last; any time zone it names is dropped and its wall-clock date
        // and time kept.
        QDateTime iso = QDateTime::fromString(s, Qt::ISODateWithMs);
        if (iso.isValid())
            return QDateTime(iso.date(), iso.time(), Qt::UTC);
    }
    return std::nullopt;
}

// The test setValue and locate use to decide whether to store null.
bool isNullVariant(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return true;
    return false;
}

} // namespace

// Stores a value into the field's bytes in editBuffer in the table's stored form, converting
// strings with the table's formats; a value the field cannot hold throws with the reason.
void ParadoxTableData::setValue(int field, const QVariant &v)
{
    const ParadoxFieldLayout &f = header.fields[field];
    char *p = editBuffer.data() + f.offset;
    const ParadoxTextFormats fmt = textFormats();
    auto wrong = [&](const QString &why) {
        return DatabaseError(QStringLiteral("'%1' is not a valid value for field %2 of %3: %4")
                                 .arg(v.toString(), f.def.name, dbPath, why));
    };
    // Auto-increment values are given only by post.
    if (f.def.type == ParadoxFieldType::AutoIncrement)
        throw DatabaseError(QStringLiteral("Field %1 of %2 cannot be modified.").arg(f.def.name, dbPath));
    // A long value set before is dropped, so setting a shorter or null value leaves no stale blob
    // for post to move.
    editBlobs.remove(field);
    // Null is stored as all-zero bytes.
    if (isNullVariant(v)) {
        std::memset(p, 0, size_t(f.bytes));
        return;
    }
    switch (f.def.type) {
    case ParadoxFieldType::Alpha: {
        const QByteArray bytes = encode(v.toString(), f.def.name);
        // Measured after encoding, so the limit counts bytes in the code page: a 10-byte field
        // holds 10 one-byte characters.
        if (bytes.size() > f.bytes)
            throw wrong(QStringLiteral("longer than the field's %1 characters").arg(f.bytes));
        // A NUL inside would end the text early when read back, since decode stops at the first
        // NUL.
        if (bytes.contains('\0'))
            throw wrong(QStringLiteral("text holds a NUL character"));
        std::memset(p, 0, size_t(f.bytes));
        std::memcpy(p, bytes.constData(), size_t(bytes.size()));
        return;
    }
    case ParadoxFieldType::Date: {
        const auto d = toDate(v, fmt);
        if (!d || !d->isValid() || d->year() < 1 || d->year() > 9999)
            throw wrong(QStringLiteral("not a date"));
        // The inverse of value(): 1 Jan 0001, Julian day 1721426, is stored as 1.
        ParadoxCodec::writeInteger(p, 4, d->toJulianDay() - kJulianDayZero);
        return;
    }
    case ParadoxFieldType::Short:
    case ParadoxFieldType::Long: {
        bool ok = false;
        qint64 n = 0;
        if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float) {
            const double d = v.toDouble();
            // A double is accepted only when whole and finite: 3.0 gives 3, 3.5 is refused.
            ok = std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15;
            n = qint64(d);
        } else if (v.metaType().id() == QMetaType::Bool) {
            ok = true;
            n = v.toBool() ? 1 : 0;
        } else {
            // Other types go through their text: " 42 " gives 42, "4.0" is refused.
            n = v.toString().trimmed().toLongLong(&ok);
        }
        // The range is symmetric: Short takes -32767 to 32767, so -32768 is refused; Long likewise
        // up to 2147483647.
        const qint64 limit = f.def.type == ParadoxFieldType::Short ? 32767 : 2147483647LL;
        if (!ok)
            throw wrong(QStringLiteral("not a whole number"));
        if (n < -limit || n > limit)
            throw wrong(QStringLiteral("out of range"));
        ParadoxCodec::writeInteger(p, f.bytes, n);
        return;
    }
    case ParadoxFieldType::Currency:
    case ParadoxFieldType::Number: {
        bool ok = false;
        double d =
            v.metaType().id() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            throw wrong(QStringLiteral("not a number"));
        ParadoxCodec::writeDouble(p, d);
        return;
    }
    case ParadoxFieldType::Logical: {
        bool b = false;
        if (v.metaType().id() == QMetaType::QString) {
            // Only these words, in any case and with spaces trimmed, are accepted; anything else
            // throws.
            const QString s = v.toString().trimmed().toLower();
            if (s == u"true" || s == u"t" || s == u"yes" || s == u"y" || s == u"1")
                b = true;
            else if (s == u"false" || s == u"f" || s == u"no" || s == u"n" || s == u"0")
                b = false;
            else
                throw wrong(QStringLiteral("not a logical value"));
        } else {
            b = v.toBool();
        }
        // Stored with the high bit set, 0x81 for true and 0x80 for false; value() reads only the
        // low seven bits.
        p[0] = char(b ? 0x81 : 0x80);
        return;
    }
    case ParadoxFieldType::Memo:
    case ParadoxFieldType::Binary:
    case ParadoxFieldType::FormattedMemo:
    case ParadoxFieldType::Ole:
    case ParadoxFieldType::Graphic: {
        // Memo text is encoded in the table's code page; the other blob types take the given
        // bytes.
        const QByteArray data =
            f.def.type == ParadoxFieldType::Memo ? encode(v.toString(), f.def.name) : v.toByteArray();
        std::memset(p, 0, size_t(f.bytes));
        // Empty data leaves the field all zeros, so an empty memo reads back as null.
        if (data.isEmpty())
            return;
        const int leader = f.leaderBytes();
        // The first bytes, up to the leader's size, stay in the record and the length goes four
        // bytes past the leader; with a 10-byte leader and 25 bytes of data, 10 bytes are copied,
        // 25 is written at offset 14, and the whole value waits in editBlobs. Data that fits in
        // the leader gets no editBlobs entry.
        std::memcpy(p, data.constData(), size_t(qMin<qsizetype>(leader, data.size())));
        qToLittleEndian<quint32>(quint32(data.size()), p + leader + 4);
        if (data.size() > leader)
            editBlobs.insert(field, data);
        return;
    }
    case ParadoxFieldType::Time: {
        const auto t = toTime(v, fmt);
        if (!t || !t->isValid())
            throw wrong(QStringLiteral("not a time"));
        // Milliseconds since midnight: 01:00:00 is stored as 3600000.
        ParadoxCodec::writeInteger(p, 4, t->msecsSinceStartOfDay());
        return;
    }
    case ParadoxFieldType::Timestamp: {
        const auto dt = toDateTime(v, fmt);
        if (!dt || !dt->isValid() || dt->date().year() < 1 || dt->date().year() > 9999)
            throw wrong(QStringLiteral("not a date and time"));
        // The inverse of value(): days since day 0 times milliseconds per day, plus the time of
        // day.
        const double ms =
            double(dt->date().toJulianDay() - kJulianDayZero) * kMsPerDay + dt->time().msecsSinceStartOfDay();
        ParadoxCodec::writeDouble(p, ms);
        return;
    }
    case ParadoxFieldType::Bcd: {
        // A double is first written with exactly def.size digits after the point, e.g. 12.5 with
        // size 2 becomes "12.50".
        QString text;
        if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float)
            text = QString::number(v.toDouble(), 'f', f.def.size);
        else
            text = v.toString();
        if (!ParadoxCodec::writeBcd(p, f.def.size, text))
            throw wrong(
                QStringLiteral("not a decimal number that fits %1 digits after the point").arg(f.def.size));
        return;
    }
    case ParadoxFieldType::Bytes: {
        const QByteArray data = v.toByteArray();
        // Shorter data is padded with zeros to the field's size.
        if (data.size() > f.bytes)
            throw wrong(QStringLiteral("longer than the field's %1 bytes").arg(f.bytes));
        std::memset(p, 0, size_t(f.bytes));
        std::memcpy(p, data.constData(), size_t(data.size()));
        return;
    }
    // Already refused at the top; named here only so the switch lists every type.
    case ParadoxFieldType::AutoIncrement:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Writing: new .mb, .db and .px files built completely beside the old ones, then swapped in as
// one file transaction, so a crash leaves the old table or the new one, whole, and the next
// opener finishes or discards an interrupted swap.

namespace {

// A ResourceError is reported as a full disk; every other error with the file's own text.
DatabaseError writeError(const QString &path, const QFileDevice &file)
{
    return DatabaseError(QStringLiteral("Could not write %1: %2")
                             .arg(path, file.error() == QFileDevice::ResourceError
                                            ? QStringLiteral("the disk is full.")
                                            : file.errorString()));
}

// Extension case follows the .db's: "ORDERS.DB" gives "ORDERS.PX", any other spelling such as
// "orders.db" gives "orders.px".
QString siblingPath(const QString &dbPath, const QString &folder, const char *lower, const char *upper)
{
    const QString ext =
        QString::fromLatin1(QFileInfo(dbPath).suffix() == QLatin1String("DB") ? upper : lower);
    return QDir(folder).filePath(QFileInfo(dbPath).completeBaseName() + ext);
}

constexpr qint64 kCompactMinimum = 64 * 1024; // smaller blob files are left to grow

} // namespace

// Writes one table's new files into tx: a .mb when needed, the .db, the .px for keyed tables and
// every secondary index. The live files change only at commit, but blob pointers in the records do
// change here; each old pointer is kept in w.oldPointers so undoWrite can put it back.
void ParadoxTableData::prepareWrite(FileTransaction &tx, Written &w)
{
    requireModifiable();
    // The .db must still be the file last read or written here, with the same size and time;
    // otherwise another program's change would be overwritten.
    const auto now = identityOf(dbPath);
    if (!now || !identity || !(*now == *identity))
        throw DatabaseError(
            QStringLiteral("Table %1 was changed by another program after it was opened; the changes "
                           "made here were not saved.")
                .arg(dbPath));

    if (hasBlobFields) {
        // Blobs the records still refer to, in the old file and new; when they would fill less
        // than half of a rewritten file the dead space is left behind.
        // Each blob field of each record, with the pointer after its leader and its pending blob.
        auto eachBlob = [&](const auto &visit) {
            // Visits every blob field of every record in table order, with the record, the field
            // number, the pointer after the leader and the pending blob or nullptr.
            for (const auto &ch : chunks)
                for (quint32 s : ch)
                    for (int f = 0; f < header.fields.size(); ++f) {
                        const ParadoxFieldLayout &fl = header.fields[f];
                        if (!fl.isBlob())
                            continue;
                        char *rec = slotData(s);
                        const auto pending = pendingBlobs.constFind((quint64(s) << 8) | quint64(f));
                        visit(rec, f, rec + fl.offset + fl.leaderBytes(),
                              pending == pendingBlobs.constEnd() ? nullptr : &*pending);
                    }
        };
        qint64 live = 0;
        // A blob counts as live when it is pending or the first four bytes of its pointer are
        // nonzero; its length is read four bytes further on.
        eachBlob([&](char *, int, char *ptr, const QByteArray *pending) {
            if (pending || qFromLittleEndian<quint32>(ptr) != 0)
                live += qFromLittleEndian<quint32>(ptr + 4) + 16;
        });
        // Compacts when the table was emptied, when no .mb exists, or when the .mb is over 64 KiB
        // and the live data plus 4096 would fill less than half of it: a 1 MiB file with 300 KiB
        // live gives 2 * 304 KiB = 608 KiB, under 1 MiB, so it is compacted.
        const bool compact = emptied || !blobs.exists() ||
                             (blobs.size() > kCompactMinimum && 2 * (live + 4096) < blobs.size());
        // Without compaction or pending blobs, the old .mb stays as it is and is not rewritten.
        w.blobs = compact || !pendingBlobs.isEmpty();
        if (w.blobs) {
            blobs.beginWrite(compact);
            eachBlob([&](char *rec, int f, char *ptr, const QByteArray *pending) {
                // Without compaction the blobs of the old file stay where they are.
                if (!pending && !(compact && qFromLittleEndian<quint32>(ptr) != 0))
                    return;
                // Read before append rewrites the pointer, so a blob of the old file is still
                // found through it.
                const QByteArray data = pending ? *pending : blobOf(f, rec);
                // The ten pointer bytes are saved before append rewrites them.
                std::array<char, 10> old;
                std::memcpy(old.data(), ptr, 10);
                w.oldPointers.emplace_back(ptr, old);
                blobs.append(data, ptr);
            });
            // The first blob of a table without a .mb gets a sibling name.
            if (mbPath.isEmpty())
                mbPath = siblingPath(dbPath, folder, ".mb", ".MB");
            // Goes to the transaction's new path; the live .mb is replaced only at commit.
            blobs.writeTo(tx.newFilePath(mbPath), mbPath);
        }
    }

    w.header = header;
    // The auto-increment high-water mark goes into the written header.
    if (maxAutoInc)
        w.header.autoIncrement = qint32(*maxAutoInc);
    size_t ci = 0, pi = 0;
    // Ignores its argument and walks the chunks, so writeDataFile must ask for the records in
    // order, at most count times; an earlier call leaves ci and pi on the next record.
    auto recordAt = [&](qint64) -> const char * {
        while (pi >= chunks[ci].size()) {
            ++ci;
            pi = 0;
        }
        return slotData(chunks[ci][pi++]);
    };
    std::vector<qint64> firsts;
    std::vector<int> counts;
    {
        QFile db(tx.newFilePath(dbPath));
        if (!db.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw writeError(dbPath, db);
        // firsts and counts come back per data block: the table position of the block's first
        // record and how many records the block holds.
        ParadoxFile::writeDataFile(db, w.header, count, recordAt, dbPath, &firsts, &counts);
        if (!db.flush())
            throw writeError(dbPath, db);
        db.close();
        if (db.error() != QFileDevice::NoError)
            throw writeError(dbPath, db);
    }

    // Key fields are the first fields of the record, so the key is their bytes taken together from
    // the record's start.
    if (header.keyFields > 0) {
        int keyBytes = 0;
        for (int i = 0; i < header.keyFields; ++i)
            keyBytes += header.fields[i].bytes;
        std::vector<QByteArray> keys;
        keys.reserve(firsts.size());
        // firsts holds record numbers in table order; walk the order once more to pick them.
        size_t k = 0;
        // firsts ascends, so one pass in table order picks each block's first record.
        qint64 n = 0;
        for (const auto &ch : chunks)
            for (quint32 s : ch) {
                if (k < firsts.size() && firsts[k] == n) {
                    keys.emplace_back(slotData(s), keyBytes);
                    ++k;
                }
                ++n;
            }
        // The old .px bytes are passed on to buildPrimaryIndex; a missing or unreadable one gives
        // an empty array.
        QByteArray oldPx;
        if (!pxPath.isEmpty()) {
            QFile f(pxPath);
            if (f.open(QIODevice::ReadOnly))
                oldPx = f.readAll();
        } else {
            // A table with keys but no .px gets one named after the .db.
            pxPath = siblingPath(dbPath, folder, ".px", ".PX");
        }
        const QByteArray pxBytes = ParadoxFile::buildPrimaryIndex(w.header, oldPx, keys, counts, pxPath);
        QFile px(tx.newFilePath(pxPath));
        if (!px.open(QIODevice::WriteOnly | QIODevice::Truncate) || px.write(pxBytes) != pxBytes.size() ||
            !px.flush())
            throw writeError(pxPath, px);
    }

    if (!secondaryIndexes.empty()) {
        // Each record's data block, for the block numbers the secondary indexes carry.
        std::vector<int> blockOfRecord;
        blockOfRecord.reserve(size_t(count));
        // Block numbers start at 1: counts {3, 2} give records 1, 1, 1, 2, 2.
        for (size_t b = 0; b < counts.size(); ++b)
            blockOfRecord.insert(blockOfRecord.end(), size_t(counts[b]), int(b + 1));
        std::vector<const char *> ordered;
        ordered.reserve(size_t(count));
        for (const auto &ch : chunks)
            for (quint32 s : ch)
                ordered.push_back(slotData(s));
        for (const ParadoxSecondaryIndex &index : secondaryIndexes) {
            QByteArray x, y;
            // Each index is rebuilt from every record in table order, with the block each record
            // was written to.
            index.build(
                w.header, count, [&](qint64 i) { return ordered[size_t(i)]; },
                [&](qint64 i) { return blockOfRecord[size_t(i)]; }, &x, &y);
            // FileTransactionError becomes DatabaseError so callers deal with one kind of error.
            try {
                tx.writeFile(index.xPath(), x);
                tx.writeFile(index.yPath(), y);
            } catch (const FileTransactionError &e) {
                throw DatabaseError(e.message());
            }
        }
    }
}

// Pairs each X file with its Y file, found without regard to case: the Y name replaces the
// suffix's first letter, so "ORDERS.X02" goes with "ORDERS.Y02"; a missing Y leaves yPath empty.
void ParadoxTableData::readSecondaryIndexes()
{
    secondaryIndexes.clear();
    for (const QString &name : secondary) {
        const QFileInfo fi(name);
        if (fi.suffix().startsWith(u'Y', Qt::CaseInsensitive))
            continue;
        const QString ySuffix = u'Y' + fi.suffix().mid(1);
        QString yPath = findFile(folder, fi.completeBaseName() + u'.' + ySuffix);
        secondaryIndexes.push_back(ParadoxSecondaryIndex::read(QDir(folder).filePath(name), yPath, header));
    }
    // A Y file without its X file is an index this engine cannot rebuild either.
    for (const QString &name : secondary) {
        const QFileInfo fi(name);
        // A Y file is read on its own, with an empty X path, only when no X file of the same
        // suffix exists.
        if (fi.suffix().startsWith(u'Y', Qt::CaseInsensitive) &&
            findFile(folder, fi.completeBaseName() + QStringLiteral(".X") + fi.suffix().mid(1)).isEmpty())
            secondaryIndexes.push_back(
                ParadoxSecondaryIndex::read(QString(), QDir(folder).filePath(name), header));
    }
}

// The records point to their blobs in the old .mb again.
void ParadoxTableData::undoWrite(Written &w)
{
    // Restores the pointers in reverse order of their change.
    for (auto it = w.oldPointers.rbegin(); it != w.oldPointers.rend(); ++it)
        std::memcpy(it->first, it->second.data(), 10);
    w.oldPointers.clear();
}

// Runs after the commit: adopts the written header and the new file's identity, forgets the
// pending blobs now stored, and clears indexProblem because the .px was just rebuilt.
void ParadoxTableData::finishWrite(Written &w)
{
    header = w.header;
    identity = identityOf(dbPath);
    pendingBlobs.clear();
    modified = false;
    emptied = false;
    indexProblem.clear();
    w.oldPointers.clear();
    readSecondaryIndexes(); // their new headers are the ones to keep next time
    if (w.blobs)
        blobs.load(mbPath); // the new file, now in place
}

// Back to closed while the settings stay, so open can be called again; the lock goes first.
void ParadoxTableData::reset()
{
    releaseLock();
    open = false;
    state = ParadoxTable::State::Inactive;
    arena.clear();
    arena.shrink_to_fit();
    chunks.clear();
    count = 0;
    editBuffer.clear();
    editBlobs.clear();
    pendingBlobs.clear();
    blobs = ParadoxBlobFile();
    modified = emptied = false;
    secondary.clear();
    secondaryIndexes.clear();
    indexProblem.clear();
    identity.reset();
    decoder.reset();
    encoder.reset();
    orderChecked = false;
    maxAutoInc.reset();
    countedField = -1;
    valueCounts.clear();
    dbPath.clear();
    pxPath.clear();
    mbPath.clear();
}

// =============================================================================================

ParadoxTable::ParadoxTable() : d(std::make_unique<ParadoxTableData>()) {}

// Delegates to the default constructor, which makes the data.
ParadoxTable::ParadoxTable(const QString &databaseName, const QString &tableName) : ParadoxTable()
{
    d->databaseName = databaseName;
    d->tableName = tableName;
}

// A failed save in close is only logged, and its changes are lost; releaseLock then drops any lock
// a failed close left.
ParadoxTable::~ParadoxTable()
{
    try {
        close();
    } catch (const DatabaseError &e) {
        qWarning("%s", qPrintable(e.message()));
    }
    d->releaseLock();
}

// The paths and lock of an open table come from these names, so they are fixed while it is open.
void ParadoxTable::setDatabaseName(const QString &aliasOrFolder)
{
    if (d->open)
        throw DatabaseError(QStringLiteral("Cannot change the database of open table %1.").arg(d->tableName));
    d->databaseName = aliasOrFolder;
}
QString ParadoxTable::databaseName() const
{
    return d->databaseName;
}

void ParadoxTable::setTableName(const QString &tableName)
{
    if (d->open)
        throw DatabaseError(QStringLiteral("Cannot rename open table %1.").arg(d->tableName));
    d->tableName = tableName;
}
QString ParadoxTable::tableName() const
{
    return d->tableName;
}

void ParadoxTable::setAliasResolver(AliasResolver resolver)
{
    d->resolver = std::move(resolver);
}

// The resolver is asked first, and an empty answer means the name is no alias; then the name is
// tried as a folder path.
QString ParadoxTable::folderPath() const
{
    if (d->databaseName.isEmpty())
        throw DatabaseError(QStringLiteral("Table %1 has no database name.").arg(d->tableName));
    if (d->resolver) {
        const QString folder = d->resolver(d->databaseName);
        if (!folder.isEmpty())
            return folder;
    }
    if (QFileInfo(d->databaseName).isDir())
        return d->databaseName;
    throw DatabaseError(
        QStringLiteral("Unknown database: \"%1\" is neither an alias nor a folder.").arg(d->databaseName));
}

// Works while closed and returns the expected path even when no data file exists.
QString ParadoxTable::dataFilePath() const
{
    const QString folder = folderPath();
    const QString found = findFile(folder, d->tableName + QStringLiteral(".db"));
    return found.isEmpty() ? QDir(folder).filePath(d->tableName + QStringLiteral(".db")) : found;
}

void ParadoxTable::setTextFormats(const ParadoxTextFormats &formats)
{
    d->formats = formats;
}
ParadoxTextFormats ParadoxTable::defaultTextFormats(const QLocale &locale)
{
    return {windowsShortDateFormat(locale), windowsLongTimeFormat(locale)};
}

ParadoxTextFormats ParadoxTable::textFormats() const
{
    return d->textFormats();
}

// The lock kind is chosen at open, so the flag is fixed while open.
void ParadoxTable::setExclusive(bool exclusive)
{
    if (d->open)
        throw DatabaseError(
            QStringLiteral("Cannot change the exclusive flag of open table %1.").arg(d->tableName));
    d->exclusive = exclusive;
}
bool ParadoxTable::exclusive() const
{
    return d->exclusive;
}

// Steps run in order: resolve the folder, finish an interrupted swap, remove old temporary files,
// lock, read header and records, set up code page, blobs, primary and secondary indexes; any
// failure resets and rethrows.
void ParadoxTable::open()
{
    if (d->open)
        return;
    // A name holding a path separator could reach outside the folder.
    if (d->tableName.isEmpty() || d->tableName.contains(u'/') || d->tableName.contains(u'\\'))
        throw DatabaseError(QStringLiteral("\"%1\" is not a valid table name.").arg(d->tableName));
    try {
        d->folder = folderPath();
        d->dbPath = findFile(d->folder, d->tableName + QStringLiteral(".db"));
        if (d->dbPath.isEmpty())
            throw DatabaseError(
                QStringLiteral("Table %1 does not exist in %2.").arg(d->tableName, d->folder));
        // A change another process could not finish is finished (or discarded) first.
        if (QFileInfo(QDir(d->folder).filePath(FileTransaction::workFolderName())).isDir()) {
            // Recovery may have replaced the data file, so its path is looked up again afterwards.
            const FileTransaction::Recovery recovery = FileTransaction::recover(d->folder);
            if (!recovery.errors.isEmpty())
                throw DatabaseError(QStringLiteral("An interrupted change of the tables in %1 could not be "
                                                   "completed, so table %2 is not opened: %3")
                                        .arg(toWindowsPath(d->folder), d->tableName, recovery.errors.join(u' ')));
            d->dbPath = findFile(d->folder, d->tableName + QStringLiteral(".db"));
            if (d->dbPath.isEmpty())
                throw DatabaseError(
                    QStringLiteral("Table %1 does not exist in %2.").arg(d->tableName, d->folder));
        }
        // Done before locking, by name only, so it touches no file of the table itself.
        removeOldTemporaryFiles(d->folder, QFileInfo(d->dbPath).completeBaseName());
        // Locked before reading, since a writer holds the lock exclusively while it swaps files
        // in.
        d->takeLock(d->exclusive);

        QFile file(d->dbPath);
        if (!file.open(QIODevice::ReadOnly))
            throw DatabaseError(
                QStringLiteral("Cannot open table %1: %2").arg(d->dbPath, file.errorString()));
        // Taken right after opening, before reading, so a later change by another program is seen
        // at save.
        d->identity = identityOf(d->dbPath);
        // The file is mapped while its records are copied out, so it is held in memory once.
        const qint64 fileSize = file.size();
        // An empty file is not mapped; a failed mapping falls back to reading the whole file.
        const uchar *mapped = fileSize > 0 ? file.map(0, fileSize) : nullptr;
        QByteArray readBytes;
        if (!mapped && fileSize > 0) {
            readBytes = file.readAll();
            if (file.error() != QFile::NoError)
                throw DatabaseError(
                    QStringLiteral("Cannot read table %1: %2").arg(d->dbPath, file.errorString()));
        }
        const QByteArrayView bytes = mapped ? QByteArrayView(reinterpret_cast<const char *>(mapped), fileSize)
                                            : QByteArrayView(readBytes);

        d->header = ParadoxFile::parseHeader(bytes, d->dbPath);
        ParadoxFile::readRecords(bytes, d->header, d->arena, d->dbPath);
        // Slot i is record i in file order.
        d->count = qint64(d->arena.size()) / d->header.recordSize;
        d->chunks.clear();
        // 2500 records give chunks of 1024, 1024 and 452.
        for (qint64 i = 0; i < d->count; i += kChunkMax) {
            std::vector<quint32> ch;
            const qint64 n = qMin<qint64>(kChunkMax, d->count - i);
            ch.reserve(size_t(kChunkMax));
            for (qint64 j = 0; j < n; ++j)
                ch.push_back(quint32(i + j));
            d->chunks.push_back(std::move(ch));
        }

        d->codec = ParadoxFile::codecName(d->header.codePage);
        d->decoder = std::make_unique<QStringDecoder>(d->codec.constData());
        // An unknown code page is read and written as IBM437.
        if (!d->decoder->isValid()) {
            d->codec = "IBM437";
            d->decoder = std::make_unique<QStringDecoder>(d->codec.constData());
        }
        // Built with the decoder, so key text is compared as decoded text.
        d->keyOrder = ParadoxKeyOrder(d->header, d->decoder.get());

        const QString base = QFileInfo(d->dbPath).completeBaseName();
        d->hasBlobFields = std::any_of(d->header.fields.begin(), d->header.fields.end(),
                                       [](const ParadoxFieldLayout &f) { return f.isBlob(); });
        d->mbPath = findFile(d->folder, base + QStringLiteral(".mb"));
        if (d->hasBlobFields)
            d->blobs.load(d->mbPath.isEmpty() ? QDir(d->folder).filePath(base + QStringLiteral(".mb"))
                                              : d->mbPath);

        d->pxPath = findFile(d->folder, base + QStringLiteral(".px"));
        // A keyed table without a usable .px still opens; the problem is kept for
        // primaryIndexProblem.
        if (d->header.keyFields > 0) {
            if (d->pxPath.isEmpty()) {
                d->indexProblem = QStringLiteral("the primary index file is missing");
            } else {
                QFile px(d->pxPath);
                if (!px.open(QIODevice::ReadOnly))
                    d->indexProblem = QStringLiteral("the primary index file cannot be read");
                else
                    d->indexProblem = ParadoxFile::checkPrimaryIndex(px.readAll(), bytes, d->header);
            }
        }
        // Unmapped only after every use of bytes, checkPrimaryIndex included; bytes is invalid
        // after this.
        if (mapped)
            file.unmap(const_cast<uchar *>(mapped));
        file.close();

        // X or Y, then G and a hex digit or two hex digits: "X02", "YG1".
        static const QRegularExpression secondaryName(QStringLiteral("^[XY](G[0-9A-F]|[0-9A-F]{2})$"),
                                                      QRegularExpression::CaseInsensitiveOption);
        const QStringList siblings =
            QDir(d->folder).entryList(QStringList{base + QStringLiteral(".*")}, QDir::Files);
        // Only siblings whose whole base equals the table's count, so "ORDERS.OLD.X02" is not
        // taken for ORDERS.
        for (const QString &s : siblings) {
            const QFileInfo fi(s);
            if (fi.completeBaseName().compare(base, Qt::CaseInsensitive) == 0 &&
                secondaryName.match(fi.suffix()).hasMatch())
                d->secondary << s;
        }
        d->readSecondaryIndexes();

        // Set last, so a throw anywhere above leaves the table closed.
        d->open = true;
        d->state = State::Browse;
        d->moveFirst();
    } catch (...) {
        // reset releases the lock and any partial state.
        d->reset();
        throw;
    }
}

void ParadoxTable::close()
{
    if (!d->open)
        return;
    // A record being built is posted before the save.
    if (d->state == State::Append)
        post();
    // On failure the table stays open with its changes, so the caller sees it and may retry.
    saveTogether({this});
    // Reached only after a save that succeeded.
    d->reset();
}

// Drops every unsaved change and the lock without writing.
void ParadoxTable::discard()
{
    d->reset();
}

// Saves while the table stays open.
void ParadoxTable::flush()
{
    d->requireOpen("save");
    saveTogether({this});
}

// Posts any pending append, keeps the modified tables, and saves them in one transaction made in
// the first changed table's folder; with nothing changed no transaction is made.
void ParadoxTable::saveTogether(const QList<ParadoxTable *> &tables)
{
    QList<ParadoxTable *> changed;
    for (ParadoxTable *t : tables) {
        t->d->requireOpen("save");
        if (t->d->state == State::Append)
            t->post();
        if (t->d->modified)
            changed << t;
    }
    if (changed.isEmpty())
        return;
    std::optional<FileTransaction> tx;
    try {
        tx.emplace(changed.first()->d->folder);
    } catch (const FileTransactionError &e) {
        throw DatabaseError(e.message() + QStringLiteral(" The changes were not saved."));
    }
    saveTogether(changed, *tx);
}

// Duplicates are dropped. Every changed table is locked before any file is built, then all are
// prepared, then committed at once, so every table is written or none; only after the commit are
// locks lowered and tables finished.
void ParadoxTable::saveTogether(const QList<ParadoxTable *> &tables, FileTransaction &tx)
{
    QList<ParadoxTableData *> changed;
    for (ParadoxTable *t : tables) {
        t->d->requireOpen("save");
        if (t->d->state == State::Append)
            t->post();
        if (t->d->modified && !changed.contains(t->d.get()))
            changed << t->d.get();
    }
    QList<ParadoxTableData *> locked;
    std::vector<ParadoxTableData::Written> written(size_t(changed.size()));
    // undoWrite on a table not prepared yet does nothing, since its oldPointers is empty; only
    // tables whose lock was raised are lowered.
    auto undo = [&] {
        for (qsizetype i = 0; i < changed.size(); ++i)
            changed[i]->undoWrite(written[size_t(i)]);
        for (ParadoxTableData *t : locked)
            t->unlockAfterWrite();
    };
    try {
        for (ParadoxTableData *t : changed) {
            t->lockForWrite();
            locked << t;
        }
        for (qsizetype i = 0; i < changed.size(); ++i)
            changed[i]->prepareWrite(tx, written[size_t(i)]);
        tx.commit();
    } catch (const FileTransactionError &e) {
        undo();
        throw DatabaseError(e.message() + QStringLiteral(" The changes were not saved."));
    } catch (...) {
        undo();
        throw;
    }
    // Locks go back to shared before finishing, since the files are already in place.
    for (ParadoxTableData *t : locked)
        t->unlockAfterWrite();
    QString failure;
    // One finishWrite failing does not skip the others; the last failure's message is thrown after
    // all ran.
    for (qsizetype i = 0; i < changed.size(); ++i) {
        try {
            changed[i]->finishWrite(written[size_t(i)]);
        } catch (const DatabaseError &e) {
            failure = e.message();
        }
    }
    if (!failure.isEmpty())
        throw DatabaseError(failure);
}

bool ParadoxTable::isOpen() const
{
    return d->open;
}
ParadoxTable::State ParadoxTable::state() const
{
    return d->state;
}
bool ParadoxTable::isModified() const
{
    return d->modified;
}

// Every move posts a record being built first.
void ParadoxTable::first()
{
    d->requireOpen("move");
    if (d->state == State::Append)
        post();
    d->moveFirst();
}

// At the last record next sets eof and stays on that record.
void ParadoxTable::next()
{
    d->requireOpen("move");
    if (d->state == State::Append)
        post();
    if (d->count == 0) {
        d->eof = true;
        return;
    }
    d->bof = false;
    if (d->pos + 1 < d->chunks[d->chunk].size()) {
        ++d->pos;
        d->eof = false;
    } else if (d->chunk + 1 < d->chunks.size()) {
        ++d->chunk;
        d->pos = 0;
        d->eof = false;
    } else {
        d->eof = true;
    }
}

// At the first record prior sets bof and stays on that record.
void ParadoxTable::prior()
{
    d->requireOpen("move");
    if (d->state == State::Append)
        post();
    if (d->count == 0) {
        d->bof = true;
        return;
    }
    d->eof = false;
    if (d->pos > 0) {
        --d->pos;
        d->bof = false;
    } else if (d->chunk > 0) {
        --d->chunk;
        d->pos = d->chunks[d->chunk].size() - 1;
        d->bof = false;
    } else {
        d->bof = true;
    }
}

void ParadoxTable::last()
{
    d->requireOpen("move");
    if (d->state == State::Append)
        post();
    d->moveLast();
}

// A closed table reports eof and bof, so a reading loop ends at once.
bool ParadoxTable::eof() const
{
    return !d->open || d->eof;
}
bool ParadoxTable::bof() const
{
    return !d->open || d->bof;
}
bool ParadoxTable::isEmpty() const
{
    return !d->open || d->count == 0;
}
qint64 ParadoxTable::recordCount() const
{
    return d->open ? d->count : 0;
}

// While closed, the creation definitions are counted.
int ParadoxTable::fieldCount() const
{
    return d->open ? int(d->header.fields.size()) : int(d->defs.size());
}

// Case-insensitive; -1 when closed or not found.
int ParadoxTable::fieldIndex(const QString &name) const
{
    if (d->open) {
        for (int i = 0; i < d->header.fields.size(); ++i)
            if (d->header.fields[i].def.name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
    }
    return -1;
}

// The handle keeps the table and the number; every use checks both again through layoutOf.
ParadoxField ParadoxTable::field(int index)
{
    d->requireOpen("read fields");
    if (index < 0 || index >= d->header.fields.size())
        throw DatabaseError(QStringLiteral("Table %1 has no field number %2.").arg(d->dbPath).arg(index));
    return ParadoxField(this, index);
}

ParadoxField ParadoxTable::fieldByName(const QString &name)
{
    d->requireOpen("read fields");
    const int index = fieldIndex(name);
    if (index < 0)
        throw DatabaseError(QStringLiteral("Field '%1' not found in table %2.").arg(name, d->dbPath));
    return ParadoxField(this, index);
}

// The same checks as requireModifiable, as a yes or no.
bool ParadoxTable::canModify() const
{
    if (!d->open)
        return false;
    try {
        d->requireModifiable();
    } catch (const DatabaseError &) {
        return false;
    }
    return true;
}

void ParadoxTable::deleteRecord()
{
    d->requireOpen("delete");
    // Deleting the record being appended only cancels it.
    if (d->state == State::Append) {
        cancel();
        return;
    }
    d->requireModifiable();
    if (!d->hasCurrent())
        throw DatabaseError(QStringLiteral("Cannot delete: table %1 has no current record.").arg(d->dbPath));
    d->removeCurrent();
    d->modified = true;
}

// Posts a pending record, then starts a new one; a keyed table's order is checked before the first
// append so an order this engine cannot reproduce refuses before anything is built.
void ParadoxTable::append()
{
    d->requireOpen("append");
    d->requireModifiable();
    if (d->state == State::Append)
        post();
    if (d->header.keyFields > 0)
        d->checkOrder();
    // All zeros: every field of the new record starts null.
    d->editBuffer = QByteArray(d->header.recordSize, '\0');
    d->editBlobs.clear();
    d->state = State::Append;
}

// Gives auto-increment values, checks the key fields, copies the record into a new slot, puts it
// in order (which may throw a key violation), then moves its long blobs to pendingBlobs.
void ParadoxTable::post()
{
    d->requireOpen("post");
    if (d->state != State::Append)
        return;
    // The table gives auto-increment fields their values.
    std::optional<qint64> assigned;
    for (const ParadoxFieldLayout &f : d->header.fields) {
        if (f.def.type != ParadoxFieldType::AutoIncrement)
            continue;
        // One value serves every auto-increment field of the record.
        if (!assigned)
            assigned = d->nextAutoIncrement();
        // When 2147483647 is already used, the next value 2147483648 is refused.
        if (*assigned > 2147483647LL)
            throw DatabaseError(
                QStringLiteral("The auto-increment values of %1 are used up.").arg(d->dbPath));
        ParadoxCodec::writeInteger(d->editBuffer.data() + f.offset, 4, *assigned);
    }
    // Key fields must hold a value.
    for (int i = 0; i < d->header.keyFields; ++i) {
        if (ParadoxCodec::isNull(d->header.fields[i], d->editBuffer.constData()))
            throw DatabaseError(QStringLiteral("Key field %1 of %2 must have a value.")
                                    .arg(d->header.fields[i].def.name, d->dbPath));
    }
    // The next free slot is the arena's slot count.
    const size_t slotCount = d->arena.size() / size_t(d->header.recordSize);
    if (slotCount >= 0xFFFFFFF0u)
        throw DatabaseError(QStringLiteral("Table %1 is full.").arg(d->dbPath));
    const quint32 slot = quint32(slotCount);
    // Copied first, because insertSlot compares the new record through slotData(slot).
    d->arena.insert(d->arena.end(), d->editBuffer.constData(),
                    d->editBuffer.constData() + d->header.recordSize);
    try {
        d->insertSlot(slot);
        d->countValue(slot, +1);
    } catch (...) {
        // A key violation removes the copied bytes again, so the arena ends with the last slot in
        // the order.
        d->arena.resize(size_t(slot) * size_t(d->header.recordSize));
        throw;
    }
    // Long blobs wait under the new slot's number until the next save.
    for (auto it = d->editBlobs.constBegin(); it != d->editBlobs.constEnd(); ++it)
        d->pendingBlobs.insert((quint64(slot) << 8) | quint64(it.key()), it.value());
    // The cache rises only after the record was placed.
    if (assigned)
        d->maxAutoInc = *assigned;
    d->editBlobs.clear();
    d->editBuffer.clear();
    d->state = State::Browse;
    d->modified = true;
}

// Nothing reaches the arena; outside Append nothing happens.
void ParadoxTable::cancel()
{
    if (d->state == State::Append) {
        d->editBuffer.clear();
        d->editBlobs.clear();
        d->state = State::Browse;
    }
}

// Only an exclusive opening may empty, so no other opener sees the records go; the arena is freed
// and the next save compacts the .mb.
void ParadoxTable::emptyTable()
{
    d->requireOpen("empty");
    if (!d->exclusive)
        throw DatabaseError(
            QStringLiteral("Table %1 must be opened exclusively to be emptied.").arg(d->dbPath));
    d->requireModifiable();
    cancel();
    d->arena.clear();
    d->chunks.clear();
    d->pendingBlobs.clear();
    d->valueCounts.clear();
    d->count = 0;
    d->emptied = true;
    d->modified = true;
    // An empty order is in key order, so appends need no check.
    d->orderChecked = true;
    d->moveFirst();
}

// A save always rebuilds the .px and secondary indexes from the records, so marking the table
// changed is enough.
void ParadoxTable::rebuildIndexes()
{
    d->requireOpen("rebuild the indexes of");
    d->requireModifiable();
    d->modified = true;
}

// Searches from the first record and makes the first match current; with no match the position is
// unchanged.
bool ParadoxTable::locate(const QString &fieldName, const QVariant &value, quint8 options)
{
    d->requireOpen("search");
    if (d->state == State::Append)
        post();
    const int index = fieldIndex(fieldName);
    if (index < 0)
        throw DatabaseError(QStringLiteral("Field '%1' not found in table %2.").arg(fieldName, d->dbPath));
    const ParadoxFieldLayout &f = d->header.fields[index];
    const bool text = f.def.type == ParadoxFieldType::Alpha || f.def.type == ParadoxFieldType::Memo;

    std::function<bool(const char *)> matches;
    QByteArray wanted;
    // Other fields are compared by stored bytes, the value first converted as setValue would store
    // it.
    if (!text && !f.isBlob()) {
        // Compare stored bytes: the value is converted exactly as a write would store it.
        QByteArray saved = d->editBuffer;
        // editBuffer is borrowed for the conversion and restored on every path.
        d->editBuffer = QByteArray(d->header.recordSize, '\0');
        try {
            // setValue refuses auto-increment fields, so a whole number within ±2147483647 is
            // written here; null leaves zeros.
            if (f.def.type == ParadoxFieldType::AutoIncrement) {
                bool ok = false;
                const qint64 n = value.toString().toLongLong(&ok);
                if (!isNullVariant(value) && (!ok || n < -2147483647LL || n > 2147483647LL)) {
                    d->editBuffer = saved;
                    return false;
                }
                if (!isNullVariant(value))
                    ParadoxCodec::writeInteger(d->editBuffer.data() + f.offset, 4, n);
            } else {
                d->setValue(index, value);
            }
        } catch (const DatabaseError &) {
            d->editBuffer = saved;
            return false; // a value the field cannot hold matches no record
        }
        wanted = d->editBuffer.mid(f.offset, f.bytes);
        d->editBuffer = saved;
        // Switching to another field counts the whole table once; later posts and deletes keep the
        // counts through countValue.
        if (d->countedField != index) {
            d->countedField = index;
            d->valueCounts.clear();
            for (const auto &ch : d->chunks)
                for (quint32 slot : ch)
                    d->countValue(slot, +1);
        }
        // A value no record holds returns false without a pass over the table.
        if (!d->valueCounts.contains(wanted))
            return false;
        // Captures f and wanted by reference; the lambda is used only before this call returns.
        matches = [&](const char *rec) {
            return std::memcmp(rec + f.offset, wanted.constData(), size_t(f.bytes)) == 0;
        };
    } else if (text) {
        // A null search value looks for the empty text, which null fields give since their invalid
        // value converts to an empty string.
        const QString needle = isNullVariant(value) ? QString() : value.toString();
        const Qt::CaseSensitivity cs = (options & CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        matches = [&, needle, cs](const char *rec) {
            const QString v = d->value(index, rec).toString();
            if (options & PartialKey)
                return v.startsWith(needle, cs);
            return v.compare(needle, cs) == 0;
        };
    } else {
        // Blobs are compared whole, as bytes.
        const QByteArray needle = value.toByteArray();
        matches = [&, needle](const char *rec) { return d->value(index, rec).toByteArray() == needle; };
    }
    // The first match in table order wins.
    for (size_t c = 0; c < d->chunks.size(); ++c)
        for (size_t p = 0; p < d->chunks[c].size(); ++p)
            if (matches(d->slotData(d->chunks[c][p]))) {
                d->chunk = c;
                d->pos = p;
                d->eof = d->bof = false;
                return true;
            }
    return false;
}

QList<ParadoxFieldDef> ParadoxTable::fieldDefs() const
{
    if (!d->open)
        return d->defs;
    QList<ParadoxFieldDef> defs;
    for (const ParadoxFieldLayout &f : d->header.fields)
        defs.append(f.def);
    return defs;
}

// While open only the primary index is reported, made of the first keyFields fields.
QList<ParadoxIndexDef> ParadoxTable::indexDefs() const
{
    if (!d->open)
        return d->indexDefs;
    QList<ParadoxIndexDef> defs;
    if (d->header.keyFields > 0) {
        ParadoxIndexDef primary;
        primary.options = ParadoxIndexDef::Primary | ParadoxIndexDef::Unique;
        for (int i = 0; i < d->header.keyFields; ++i)
            primary.fields << d->header.fields[i].def.name;
        defs.append(primary);
    }
    return defs;
}

// These feed createTable; an open table reports its own fields instead.
void ParadoxTable::setFieldDefs(const QList<ParadoxFieldDef> &defs)
{
    d->defs = defs;
}
void ParadoxTable::addFieldDef(const ParadoxFieldDef &def)
{
    d->defs.append(def);
}
void ParadoxTable::setIndexDefs(const QList<ParadoxIndexDef> &defs)
{
    d->indexDefs = defs;
}
void ParadoxTable::addIndexDef(const ParadoxIndexDef &def)
{
    d->indexDefs.append(def);
}
void ParadoxTable::setCodePage(int codePage)
{
    d->createCodePage = codePage;
}

// Checks the names and definitions, then writes the new table's files together in one transaction;
// an existing table is never replaced.
void ParadoxTable::createTable()
{
    if (d->open)
        throw DatabaseError(QStringLiteral("Table %1 must be closed to be created.").arg(d->tableName));
    const QString folder = folderPath();
    if (d->tableName.isEmpty() || d->tableName.contains(u'/') || d->tableName.contains(u'\\'))
        throw DatabaseError(QStringLiteral("\"%1\" is not a valid table name.").arg(d->tableName));
    if (!findFile(folder, d->tableName + QStringLiteral(".db")).isEmpty())
        throw DatabaseError(
            QStringLiteral("Table %1 already exists in %2; it is not replaced.").arg(d->tableName, folder));
    const QList<ParadoxFieldDef> &defs = d->defs;
    auto invalid = [&](const QString &why) {
        return DatabaseError(QStringLiteral("Cannot create table %1: %2").arg(d->tableName, why));
    };
    // At most 255 fields also keeps field numbers inside the eight bits of pendingBlobs keys.
    if (defs.isEmpty() || defs.size() > 255)
        throw invalid(QStringLiteral("a table needs 1 to 255 fields"));
    int recordSize = 0;
    QStringList seen;
    for (const ParadoxFieldDef &def : defs) {
        // A name has 1 to 25 characters, no NUL and none above 0xFF, and no other name equals it
        // ignoring case.
        if (def.name.isEmpty() || def.name.size() > 25 || def.name.contains(QChar(0)))
            throw invalid(QStringLiteral("field name '%1' is not valid").arg(def.name));
        if (seen.contains(def.name, Qt::CaseInsensitive))
            throw invalid(QStringLiteral("field name '%1' is used twice").arg(def.name));
        for (QChar c : def.name)
            if (c.unicode() > 0xFF)
                throw invalid(QStringLiteral("field name '%1' is not valid").arg(def.name));
        seen << def.name;
        // 0 means the type and size give no valid field.
        const int bytes = paradoxRecordBytes(def);
        if (bytes == 0)
            throw invalid(QStringLiteral("field '%1' has an invalid size %2").arg(def.name).arg(def.size));
        recordSize += bytes;
    }
    // The field bytes summed must not exceed 4090.
    if (recordSize > 4096 - 6)
        throw invalid(QStringLiteral("records of %1 bytes are too long").arg(recordSize));
    int keyFields = 0;
    // Only one primary index, made of the first fields in order: with fields ID, Name, Total the
    // index (ID, Name) is taken and (Name) refused.
    for (const ParadoxIndexDef &index : d->indexDefs) {
        if (!index.isPrimary())
            continue;
        if (keyFields)
            throw invalid(QStringLiteral("more than one primary index"));
        for (int i = 0; i < index.fields.size(); ++i)
            if (i >= defs.size() || index.fields[i].compare(defs[i].name, Qt::CaseInsensitive) != 0)
                throw invalid(QStringLiteral("the primary index must be made of the first fields in order"));
        keyFields = int(index.fields.size());
        if (keyFields == 0)
            throw invalid(QStringLiteral("the primary index has no fields"));
        // The layout is built only to ask whether the field is a blob.
        for (int i = 0; i < keyFields; ++i)
            if (ParadoxFieldLayout{defs[i], 0, 0}.isBlob())
                throw invalid(QStringLiteral("blob field '%1' cannot be a key").arg(defs[i].name));
    }
    // Unlike open, which falls back to IBM437, creation refuses a code page the decoder does not
    // know.
    QByteArray codec = ParadoxFile::codecName(d->createCodePage);
    if (!QStringDecoder(codec.constData()).isValid())
        throw invalid(QStringLiteral("code page %1 is not known").arg(d->createCodePage));

    const QString dbPath = QDir(folder).filePath(d->tableName + QStringLiteral(".db"));
    ParadoxHeader header =
        ParadoxFile::newHeader(defs, keyFields, QFileInfo(dbPath).fileName(), d->createCodePage,
                               d->createSortOrderName, d->createSortOrder);
    const bool blobs = std::any_of(header.fields.begin(), header.fields.end(),
                                   [](const ParadoxFieldLayout &f) { return f.isBlob(); });
    const QString base = QDir(folder).filePath(d->tableName);
    // The table's files appear together or not at all.
    try {
        FileTransaction tx(folder);
        if (blobs)
            tx.writeFile(base + QStringLiteral(".mb"), ParadoxBlobFile::emptyFile());
        // The empty index comes from the header with no keys, no old index and no blocks.
        if (keyFields > 0)
            tx.writeFile(base + QStringLiteral(".px"),
                         ParadoxFile::buildPrimaryIndex(header, {}, {}, {}, base + QStringLiteral(".px")));
        QFile db(tx.newFilePath(dbPath));
        if (!db.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw writeError(dbPath, db);
        header.raw[0x2D] = 0; // the write below counts the first change
        // No records, so recordAt is never called.
        ParadoxFile::writeDataFile(
            db, header, 0, [](qint64) -> const char * { return nullptr; }, dbPath, nullptr, nullptr);
        if (!db.flush())
            throw writeError(dbPath, db);
        db.close();
        tx.commit();
    } catch (const FileTransactionError &e) {
        // Only transaction errors get this wording; a writeError passes through as thrown.
        throw DatabaseError(QStringLiteral("Cannot create table %1: %2").arg(d->tableName, e.message()));
    }
}

// Copies fields, primary index, code page and sort order of an open table, so createTable then
// makes a table of the same layout.
void ParadoxTable::copyStructureFrom(const ParadoxTable &source)
{
    if (d->open)
        throw DatabaseError(QStringLiteral("Table %1 must be closed to take a structure.").arg(d->tableName));
    source.d->requireOpen("copy the structure of");
    d->defs = source.fieldDefs();
    d->indexDefs = source.indexDefs();
    d->createCodePage = source.d->header.codePage;
    d->createSortOrderName = source.d->header.sortOrderName;
    d->createSortOrder = source.d->header.sortOrder;
}

QString ParadoxTable::primaryIndexProblem() const
{
    return d->indexProblem;
}
QStringList ParadoxTable::secondaryIndexFiles() const
{
    return d->secondary;
}

int ParadoxTable::tableLevel() const
{
    return d->open ? d->header.tableLevel() : 0;
}
int ParadoxTable::codePage() const
{
    return d->open ? d->header.codePage : d->createCodePage;
}
int ParadoxTable::keyFieldCount() const
{
    return d->open ? d->header.keyFields : 0;
}
// 0 when closed; while open the first call may scan every record.
qint64 ParadoxTable::nextAutoIncrement() const
{
    if (!d->open)
        return 0;
    return d->nextAutoIncrement();
}
int ParadoxTable::blockSize() const
{
    return d->open ? d->header.blockSize : 0;
}
QString ParadoxTable::sortOrderName() const
{
    return d->open ? d->header.sortOrderName : QString();
}

// =============================================================================================

namespace {

// A field handle outlives neither its table's opening nor a reopen with other fields.
const ParadoxFieldLayout &layoutOf(const ParadoxTableData *d, int index)
{
    // Every field handle method goes through this, so a handle of a closed table, or a number the
    // reopened table lacks, throws.
    d->requireOpen("use a field of");
    if (index < 0 || index >= d->header.fields.size())
        throw DatabaseError(QStringLiteral("Table %1 has no field number %2.").arg(d->dbPath).arg(index));
    return d->header.fields[index];
}

} // namespace

QString ParadoxField::name() const
{
    return layoutOf(m_table->d.get(), m_index).def.name;
}
int ParadoxField::index() const
{
    return m_index;
}
ParadoxFieldType ParadoxField::type() const
{
    return layoutOf(m_table->d.get(), m_index).def.type;
}
ParadoxFieldDef ParadoxField::def() const
{
    return layoutOf(m_table->d.get(), m_index).def;
}

// No current record counts as null.
bool ParadoxField::isNull() const
{
    const ParadoxFieldLayout &f = layoutOf(m_table->d.get(), m_index);
    const char *rec = m_table->d->currentRecord();
    return !rec || ParadoxCodec::isNull(f, rec);
}

// layoutOf runs only for its checks.
QVariant ParadoxField::asVariant() const
{
    layoutOf(m_table->d.get(), m_index);
    return m_table->d->value(m_index, m_table->d->currentRecord());
}

// Null gives an empty string; dates and times use the table's text formats.
QString ParadoxField::asString() const
{
    const QVariant v = asVariant();
    if (!v.isValid())
        return QString();
    const ParadoxTextFormats fmt = m_table->d->textFormats();
    switch (type()) {
    case ParadoxFieldType::Date:
        return v.toDate().toString(fmt.dateFormat);
    case ParadoxFieldType::Time:
        return v.toTime().toString(fmt.timeFormat);
    case ParadoxFieldType::Timestamp: {
        const QDateTime dt = v.toDateTime();
        const QString date = dt.date().toString(fmt.dateFormat);
        // Midnight shows the date alone, and toDateTime reads a date alone back as midnight.
        if (dt.time() == QTime(0, 0))
            return date;
        return date + u' ' + dt.time().toString(fmt.timeFormat);
    }
    case ParadoxFieldType::Currency:
    case ParadoxFieldType::Number:
        // 15 significant digits: 0.1 shows as "0.1".
        return QString::number(v.toDouble(), 'g', 15);
    case ParadoxFieldType::Logical:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case ParadoxFieldType::Binary:
    case ParadoxFieldType::FormattedMemo:
    case ParadoxFieldType::Ole:
    case ParadoxFieldType::Graphic:
    case ParadoxFieldType::Bytes:
        // One character per byte.
        return QString::fromLatin1(v.toByteArray());
    default:
        return v.toString();
    }
}

// Null gives 0; numbers round to the nearest whole number (2.5 gives 3), text must be a whole
// number; anything else throws.
qint64 ParadoxField::asInteger() const
{
    const QVariant v = asVariant();
    if (!v.isValid())
        return 0;
    switch (type()) {
    case ParadoxFieldType::Short:
    case ParadoxFieldType::Long:
    case ParadoxFieldType::AutoIncrement:
        return v.toLongLong();
    case ParadoxFieldType::Currency:
    case ParadoxFieldType::Number: {
        const double dv = v.toDouble();
        // Beyond ±9.2e18 the value is refused instead of rounded.
        if (std::fabs(dv) > 9.2e18)
            break;
        return std::llround(dv);
    }
    case ParadoxFieldType::Logical:
        return v.toBool() ? 1 : 0;
    case ParadoxFieldType::Alpha:
    case ParadoxFieldType::Memo:
    case ParadoxFieldType::Bcd: {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
        break;
    }
    default:
        break;
    }
    throw DatabaseError(QStringLiteral("'%1' is not a valid integer value (field %2 of %3).")
                            .arg(asString(), name(), m_table->d->dbPath));
}

// Null gives an invalid QDateTime; a Date gives midnight, a Time the fixed base date in the code,
// and text is parsed as setValue would.
QDateTime ParadoxField::asDateTime() const
{
    const QVariant v = asVariant();
    if (!v.isValid())
        return QDateTime();
    switch (type()) {
    case ParadoxFieldType::Date:
        return QDateTime(v.toDate(), QTime(0, 0), Qt::UTC);
    case ParadoxFieldType::Time:
        return QDateTime(QDate(1899, 12, 30), v.toTime(), Qt::UTC);
    case ParadoxFieldType::Timestamp:
        return v.toDateTime();
    case ParadoxFieldType::Alpha:
    case ParadoxFieldType::Memo:
        if (auto dt = toDateTime(v, m_table->d->textFormats()))
            return *dt;
        break;
    default:
        break;
    }
    throw DatabaseError(QStringLiteral("'%1' is not a valid date and time (field %2 of %3).")
                            .arg(asString(), name(), m_table->d->dbPath));
}

void ParadoxField::setValue(const QVariant &value)
{
    ParadoxTableData *d = m_table->d.get();
    layoutOf(d, m_index);
    // Fields can be written only while a new record is being built.
    if (d->state != ParadoxTable::State::Append)
        throw DatabaseError(QStringLiteral("Table %1 is not in append mode; field %2 cannot be written.")
                                .arg(d->dbPath, name()));
    d->setValue(m_index, value);
}

// Only auto-increment fields refuse writes; the table's own state is not checked.
bool ParadoxField::canModify() const
{
    return type() != ParadoxFieldType::AutoIncrement;
}
