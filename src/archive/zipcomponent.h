#pragma once

#include "platform/eventpace.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>

struct zip;
struct zip_file;
struct ZipSaveProgress;
class ZipQuickReader;

// A failure of the ZIP component: the archive cannot be opened or written, a file cannot be added,
// or entries could not be extracted (each listed in failedEntries as "name: reason").
class ZipError : public std::exception {
public:
    explicit ZipError(const QString &message, const QStringList &failedEntries = {});
    const QString &message() const { return m_message; }
    const QStringList &failedEntries() const { return m_failed; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QStringList m_failed;
    QByteArray m_utf8;
};

// Outcome of one extractFiles call.
struct ZipExtractResult {
    int extracted = 0;  // entries written into the base folder
    int declined = 0;   // existing files the overwrite confirmation kept
    QStringList failed; // "stored name: reason" for entries not written
};

// One stored file of an archive, as a caller that plans its own extraction sees it.
struct ZipEntry {
    int index = -1;
    QString stored; // name as stored
    QString bare;   // name it is extracted under; empty when the stored name gives none that is safe
    qint64 size = 0;
    qint64 packed = 0; // bytes it takes in the archive
    qint64 mtime = -1; // seconds since the epoch; -1 when not stored
    bool encrypted = false;
};

// One ZIP archive at a time: opened or started by file name, filled with files, saved, extracted.
// Paths are in the system's Windows form and go through toNativePath for every file operation.
// Entries are deflated at level 6 and, while a password is set, encrypted with traditional
// PKWARE encryption. Extraction writes each entry into the base folder under its bare name only,
// through a temporary file that replaces the target after the whole entry was read and checked.
class ZipComponent : public QObject {
    Q_OBJECT
public:
    // Asked before an existing file is replaced; gets the file's path, returns whether to replace.
    using ConfirmOverwriteHandler = std::function<bool(const QString &existingFile)>;
    // Asked when an encrypted entry does not open with the current password; returns one more
    // password to try for that entry.
    using NeedPasswordHandler = std::function<QString()>;

    explicit ZipComponent(QObject *parent = nullptr);
    ~ZipComponent() override;

    void setBaseDirectory(const QString &windowsPath);
    QString baseDirectory() const { return m_baseDirectory; }

    // Opens the archive, or starts a new empty one when the file does not exist (written by save).
    // An open archive is released first, unsaved additions discarded; the password is kept.
    // An empty name releases the archive. Throws ZipError when the file is not a readable archive.
    void setFileName(const QString &archiveWindowsPath);
    QString fileName() const { return m_fileName; }

    // Applies to files added and entries extracted afterwards, until clearPassword or closeArchive.
    void setPassword(const QString &password);
    QString password() const { return m_password; }
    void clearPassword();

    // Adds one file; its entry name is the path without drive and leading backslash, "." segments
    // dropped, "/" as separator ("C:\tmpArchive\History.DB" gives "tmpArchive/History.DB"). An
    // entry of the same name is replaced. The search attributes of the original interface are
    // accepted and have no effect: one named file is always added. Throws ZipError when the file
    // cannot be read or no archive is open.
    void addFiles(const QString &fullWindowsPath, int searchAttributes = 0);
    // Adds a file the caller has just made and nobody else writes (a staging copy): its native
    // path, the name addFiles would store for its Windows path, its size and modification time
    // (seconds since the epoch), stored as given without looking at the file again.
    void addStagedFile(const QString &nativePath, const QString &storedName, qint64 size, qint64 mtime);

    // Writes the archive (temporary file, then rename) on a worker thread while the caller's event
    // loop keeps running without user input, so the window stays painted and the meters move.
    // Returns when the file is written; throws ZipError (the archive stays as it was) otherwise.
    void save();

    // How save deflates, for every component of the process: negative (the default) on one thread
    // per core ahead of libzip, n > 0 on n threads, 0 by libzip alone inside zip_close (one entry
    // after the other). The archive holds the same entries, names, sizes, times and flags either way.
    static void setCompressionThreads(int threads);

    // Releases the archive (unsaved additions are discarded), clears the file name and the password,
    // so a later archive is never encrypted with this job's password.
    void closeArchive();

    // Extracts the entries whose bare name matches the Windows wildcard mask into the base folder,
    // each with the modification time it was stored with; stored folders are skipped. Refused
    // whole, before anything is written, as checkExtraction refuses (ZipError). Encrypted
    // entries that still fail after the need-password handler answered (a wrong password, or damage
    // that cannot be told from one) are left out and listed in the result: that handler is their
    // report. Throws ZipError, after all other entries were done, when an entry was damaged, had an
    // unsafe name or could not be written, or needed a password with no handler set.
    ZipExtractResult extractFiles(const QString &mask);

    int count() const;
    QString entryName(int index) const;

    // The stored files (not folders) of the archive, in archive order.
    QList<ZipEntry> entries() const;
    // Those whose name after its last separator matches the Windows wildcard mask: what
    // extractFiles(mask) extracts, for a caller that checks the room for several masks first.
    QList<ZipEntry> entries(const QString &mask) const;

    // How writing one entry ended.
    enum class EntryResult { Ok, PasswordRefused, DataError, WriteError };
    // Writes one entry to a native path with the password in force, checked against its CRC, with
    // its stored time; no temporary file and no sync, for callers that write new files aside and
    // sync once. A file left half-written is removed. error gets the reason of a WriteError. Data
    // beyond the entry's stated size is damage. Throws ZipError when the archive's entries share
    // bytes; the caller checks the room for all it writes with checkExtraction first.
    EntryResult writeEntry(const ZipEntry &entry, const QString &nativeTarget, QString *error);
    // Whether the password in force gets past an encrypted entry's check bytes (Ok for an entry
    // that is not encrypted), without reading its data: PasswordRefused, DataError or Ok.
    EntryResult checkPassword(const ZipEntry &entry);

    // Refuses, before anything is written, an extraction that would unpack a zip bomb: entries of
    // the archive that share bytes of the file (a few kilobytes read again and again), or entries
    // to be written that need more than the free space of the folder (Windows or native path) or,
    // beyond ExpansionFloor in all, unpack to more than ExpansionLimit times their packed size.
    // Throws ZipError saying which.
    void checkExtraction(const QList<ZipEntry> &entries, const QString &folder);
    // The agent's data packs to a tenth or so; deflate stops near 1:1030, where a bomb of zeros sits.
    static constexpr qint64 ExpansionFloor = 64 * 1024 * 1024;
    static constexpr qint64 ExpansionLimit = 200;

    // The text of a stored name that masks are matched against: what follows its last separator.
    static QString maskedName(const QString &storedName);

    // The two handlers, asked on behalf of a caller that plans its own extraction: whether an
    // existing file is to be replaced (true without a handler), and the warning of a refused
    // password (returns the handler's password; empty without a handler).
    bool confirmOverwrite(const QString &existingFile);
    QString needPassword();

    // Sets the item meter back to 0.
    void resetMeter();

    void setConfirmOverwriteHandler(ConfirmOverwriteHandler handler)
    {
        m_confirmOverwrite = std::move(handler);
    }
    void setNeedPasswordHandler(NeedPasswordHandler handler) { m_needPassword = std::move(handler); }

    // The entry name addFiles stores for a path.
    static QString storedName(const QString &fullWindowsPath);
    // Traditional PKWARE keys are built from bytes: the system's single-byte code page where the
    // text fits in it (what archives made on Windows use), UTF-8 otherwise.
    static QByteArray passwordBytes(const QString &password);
    // The name an entry is extracted under, or an empty text when the stored name gives none that
    // is safe (empty, ".", "..", a drive or stream prefix, control characters).
    static QString bareName(const QString &storedName);

Q_SIGNALS:
    // Percentages 0..100 of the current entry and of the whole archive, emitted on change.
    void itemProgress(int percent);
    void totalProgress(int percent);

private:
    using Attempt = EntryResult;

    void requireArchive() const;
    bool reopenSaved() const;
    void addEntry(const QString &nativePath, const QString &storedName, qint64 size, qint64 mtime,
                  const QString &shownPath);
    void releaseArchive();
    // shownPath names the archive in a failure: the path the user knows it by.
    void openArchive(const QString &nativePath, bool mustExist, const QString &shownPath);
    Attempt extractEntry(qint64 index, const QString &target, const QByteArray &password, qint64 size,
                         qint64 mtime, QString *error);
    // Opens a new file for an entry: its descriptor with its path in *path, or -1 with *error set.
    using FileMaker = std::function<int(QString *path, QString *error)>;
    Attempt extractInto(qint64 index, const QByteArray &password, qint64 size, qint64 mtime,
                        const FileMaker &makeFile, QString *madePath, QString *error);
    bool quickReadable(qint64 index);
    ZipQuickReader *fileReader();
    void checkLayout();
    zip_file *openEntry(qint64 index, const QByteArray &password, Attempt *refusal);
    Attempt copyEntry(zip_file *file, int fd, const QString &path, qint64 size, qint64 mtime,
                      QString *error);
    void reportItem(qint64 done, qint64 size);
    void reportTotal(qint64 done, qint64 size);

    mutable struct zip *m_zip = nullptr;
    mutable bool m_reopenAfterSave = false; // saved and not read back yet
    QString m_fileName;
    QString m_nativeFileName;
    QString m_baseDirectory;
    QString m_password;
    ConfirmOverwriteHandler m_confirmOverwrite;
    NeedPasswordHandler m_needPassword;
    std::unique_ptr<ZipSaveProgress> m_saveProgress;
    int m_itemPercent = -1;
    int m_totalPercent = -1;
    QByteArray m_readBuffer; // one for every entry extracted
    std::unique_ptr<ZipQuickReader> m_quick; // small entries of the archive as it is on disk
    bool m_quickTried = false;
    bool m_layoutChecked = false; // the archive on disk has no entries that share bytes
    EventPace m_events;      // extraction lets events run at this pace
};
