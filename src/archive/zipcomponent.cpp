#include "archive/zipcomponent.h"

#include "archive/deflatepipeline.h"
#include "archive/zipquickreader.h"
#include "base/sentence.h"

#include "platform/diskspace.h"
#include "platform/fileio.h"
#include "platform/paths.h"
#include "platform/placementbatch.h"
#include "platform/wildcard.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMap>
#include <QSet>
#include <QSaveFile>

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <optional>
#include <thread>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

// A file added and not yet written: where it is, and its place in the save's deflate plan.
struct PendingFile {
    QString nativePath;
    qint64 sizeWhenAdded = 0;
    // A staging copy nobody else writes: its size and time as the caller gave them (-1: ask the file).
    qint64 mtime = -1;
    int planned = -1; // entry of the running save's pipeline; -1: libzip deflates it itself
};

// Byte counts of one save, shared by the file sources while zip_close runs on the worker thread.
struct ZipSaveProgress {
    std::function<void(int item, int total)> post; // queues the percentages to the owner's thread
    QMap<zip_uint64_t, std::shared_ptr<PendingFile>> pending; // by archive index: zip_close's order
    DeflatePipeline *pipeline = nullptr;                       // while a save deflates ahead
    qint64 totalBytes = 0;
    qint64 doneBytes = 0;
    int lastItem = -1;
    int lastTotal = -1;
    std::chrono::steady_clock::time_point lastPost;

    void report(qint64 itemDone, qint64 itemSize)
    {
        const int item = itemSize > 0 ? int(std::min<qint64>(100, itemDone * 100 / itemSize)) : 100;
        const int total = totalBytes > 0 ? int(std::min<qint64>(100, doneBytes * 100 / totalBytes)) : 100;
        if (item == lastItem && total == lastTotal)
            return;
        // Every step of the whole goes to the window; the item meter of thousands of small files
        // going 0 to 100 at most a few dozen times a second, not twice per file.
        const auto now = std::chrono::steady_clock::now();
        if (total == lastTotal && lastItem >= 0 && now - lastPost < std::chrono::milliseconds(40))
            return;
        lastItem = item;
        lastTotal = total;
        lastPost = now;
        post(item, total);
    }
};

namespace {

constexpr int CompressionLevel = 6;
// Deflate threads of a save: negative for one per core, 0 for libzip's own deflate in zip_close.
std::atomic<int> compressionThreads{-1};
constexpr qint64 ChunkSize = 256 * 1024;
// Extracted files placed per sync. A full batch grows on (up to the larger count) while the batch
// before is still being placed, so a slow sync means fewer syncs, not a wait.
constexpr qsizetype PlacementFiles = 2000;
constexpr qsizetype PlacementFilesWhileBusy = 8000;
constexpr qint64 PlacementBytes = 256 * 1024 * 1024;
const QString WrongPasswordOrDamaged = QStringLiteral("wrong password or damaged archive");
const QString UnsafeName = QStringLiteral("unsafe entry name, not extracted");

QString libzipMessage(zip_error_t *error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

QString libzipOpenMessage(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = libzipMessage(&error);
    zip_error_fini(&error);
    return text;
}

} // namespace

QByteArray ZipComponent::passwordBytes(const QString &password)
{
    for (QChar c : password) {
        if (c.unicode() > 0xff)
            return password.toUtf8();
    }
    return password.toLatin1();
}

namespace {

// One file on disk read by libzip while the archive is written. Opened, read and closed on the
// thread that runs zip_close; sizes and times are taken when libzip asks, so a file changed after
// it was added is stored as it is at save time.
struct FileSource {
    std::shared_ptr<PendingFile> pending;
    ZipSaveProgress *progress = nullptr;
    std::unique_ptr<QFile> file;
    qint64 size = 0;
    qint64 read = 0;
    zip_error_t error;
};

int pipelineError(DeflatePipeline::Failure failure)
{
    switch (failure) {
    case DeflatePipeline::Failure::None:
        return ZIP_ER_OK;
    case DeflatePipeline::Failure::Open:
        return ZIP_ER_OPEN;
    case DeflatePipeline::Failure::Read:
        return ZIP_ER_READ;
    case DeflatePipeline::Failure::Memory:
        return ZIP_ER_MEMORY;
    case DeflatePipeline::Failure::Internal:
        break;
    }
    return ZIP_ER_INTERNAL;
}

zip_int64_t fileSourceCallback(void *userdata, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto *source = static_cast<FileSource *>(userdata);
    // While a save deflates ahead, this entry's data is its finished deflate stream.
    DeflatePipeline *pipeline = source->pending->planned >= 0 ? source->progress->pipeline : nullptr;
    const int planned = source->pending->planned;
    switch (command) {
    case ZIP_SOURCE_OPEN:
        if (pipeline) {
            const int code = pipelineError(pipeline->open(planned));
            if (code != ZIP_ER_OK) {
                zip_error_set(&source->error, code, 0);
                return -1;
            }
            source->size = pipeline->plannedSize(planned);
            source->read = 0;
            source->progress->report(0, source->size);
            return 0;
        }
        source->file = std::make_unique<QFile>(source->pending->nativePath);
        if (!source->file->open(QIODevice::ReadOnly)) {
            zip_error_set(&source->error, ZIP_ER_OPEN, 0);
            source->file.reset();
            return -1;
        }
        source->size = source->file->size();
        source->read = 0;
        source->progress->report(0, source->size);
        return 0;
    case ZIP_SOURCE_READ: {
        if (pipeline) {
            DeflatePipeline::Failure failure = DeflatePipeline::Failure::None;
            const qint64 n = pipeline->read(planned, static_cast<char *>(data),
                                            qint64(std::min<zip_uint64_t>(length, ChunkSize)), &failure);
            if (n < 0) {
                zip_error_set(&source->error, pipelineError(failure), 0);
                return -1;
            }
            const qint64 consumed = pipeline->consumedInput(planned);
            source->progress->doneBytes += consumed - source->read;
            source->read = consumed;
            source->progress->report(source->read, source->size);
            return n;
        }
        const qint64 n =
            source->file->read(static_cast<char *>(data), qint64(std::min<zip_uint64_t>(length, ChunkSize)));
        if (n < 0) {
            zip_error_set(&source->error, ZIP_ER_READ, 0);
            return -1;
        }
        source->read += n;
        source->progress->doneBytes += n;
        source->progress->report(source->read, source->size);
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        if (pipeline)
            pipeline->close(planned);
        source->file.reset();
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = static_cast<zip_stat_t *>(data);
        zip_stat_init(st);
        if (source->pending->mtime >= 0) {
            st->size = zip_uint64_t(source->pending->sizeWhenAdded);
            st->mtime = time_t(source->pending->mtime);
        } else {
            // One stat of the file: Qt's local-time conversion of the time would read the time
            // zone for every entry.
            struct stat file;
            if (::stat(QFile::encodeName(source->pending->nativePath).constData(), &file) != 0 ||
                !S_ISREG(file.st_mode)) {
                zip_error_set(&source->error, ZIP_ER_OPEN, 0);
                return -1;
            }
            st->size = zip_uint64_t(file.st_size);
            st->mtime = time_t(file.st_mtime);
        }
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        if (pipeline) {
            // Already deflated: libzip copies the stream as it is (and encrypts it when asked).
            st->size = zip_uint64_t(pipeline->plannedSize(planned));
            st->comp_method = ZIP_CM_DEFLATE;
            st->encryption_method = ZIP_EM_NONE;
            st->valid |= ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
            if (pipeline->complete(planned)) {
                st->crc = pipeline->crc(planned);
                st->comp_size = zip_uint64_t(pipeline->compressedSize(planned));
                st->valid |= ZIP_STAT_CRC | ZIP_STAT_COMP_SIZE;
            }
        }
        return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&source->error);
        delete source;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// An archive without entries: only the end-of-central-directory record.
QByteArray emptyArchive()
{
    QByteArray bytes(22, '\0');
    bytes[0] = 'P';
    bytes[1] = 'K';
    bytes[2] = 5;
    bytes[3] = 6;
    return bytes;
}

// Why a write failed, in words a user can act on: a full disk is said as such.
QString writeFailure(int code, const QString &target, qint64 stillToWrite)
{
    const std::optional<qint64> free = freeSpace(QFileInfo(target).absolutePath());
    if (code == ENOSPC || code == EDQUOT || (free && *free < stillToWrite))
        return QStringLiteral("the disk is full");
    return QString::fromLocal8Bit(std::strerror(code));
}

// Sizes an archive states, as signed counts: no hostile 64-bit value turns negative.
qint64 clampedSize(zip_uint64_t size)
{
    return qint64(std::min<zip_uint64_t>(size, zip_uint64_t(std::numeric_limits<qint64>::max())));
}

qint64 saturatedSum(qint64 a, qint64 b)
{
    return b > std::numeric_limits<qint64>::max() - a ? std::numeric_limits<qint64>::max() : a + b;
}

QString sizeText(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// The stored time of an entry, on the new file; none when the archive kept none.
void setModificationTime(int fd, qint64 mtime)
{
    if (mtime >= 0) {
        const timespec times[2] = {{0, UTIME_OMIT}, {time_t(mtime), 0}};
        ::futimens(fd, times);
    }
}

} // namespace

ZipError::ZipError(const QString &message, const QStringList &failedEntries)
    : m_message(message), m_failed(failedEntries), m_utf8(message.toUtf8())
{
}

ZipComponent::ZipComponent(QObject *parent)
    : QObject(parent), m_saveProgress(std::make_unique<ZipSaveProgress>())
{
    m_saveProgress->post = [this](int item, int total) {
        QMetaObject::invokeMethod(
            this,
            [this, item, total] {
                reportItem(item, 100);
                reportTotal(total, 100);
            },
            Qt::QueuedConnection);
    };
}

ZipComponent::~ZipComponent()
{
    releaseArchive();
}

void ZipComponent::setBaseDirectory(const QString &windowsPath)
{
    m_baseDirectory = windowsPath;
}

void ZipComponent::setFileName(const QString &archiveWindowsPath)
{
    releaseArchive();
    m_fileName.clear();
    m_nativeFileName.clear();
    if (archiveWindowsPath.isEmpty())
        return;
    const QString native = toNativePath(archiveWindowsPath);
    openArchive(native, false, archiveWindowsPath);
    m_fileName = archiveWindowsPath;
    m_nativeFileName = native;
}

void ZipComponent::openArchive(const QString &nativePath, bool mustExist, const QString &shownPath)
{
    int code = ZIP_ER_OK;
    zip_t *archive = zip_open(QFile::encodeName(nativePath).constData(), mustExist ? 0 : ZIP_CREATE, &code);
    if (!archive)
        throw ZipError(QStringLiteral("The archive %1 cannot be opened: %2")
                           .arg(shownPath, endSentence(libzipOpenMessage(code))));
    m_zip = archive;
    m_saveProgress->pending.clear();
    m_quick.reset();
    m_quickTried = false;
    m_layoutChecked = false;
}

void ZipComponent::releaseArchive()
{
    m_reopenAfterSave = false;
    if (m_zip) {
        zip_discard(m_zip);
        m_zip = nullptr;
    }
    m_saveProgress->pending.clear();
    m_quick.reset();
    m_quickTried = false;
    m_layoutChecked = false;
}

bool ZipComponent::reopenSaved() const
{
    if (!m_zip && m_reopenAfterSave) {
        m_reopenAfterSave = false;
        const_cast<ZipComponent *>(this)->openArchive(m_nativeFileName, true, m_fileName);
    }
    return m_zip != nullptr;
}

void ZipComponent::requireArchive() const
{
    if (!reopenSaved())
        throw ZipError(QStringLiteral("No archive is open."));
}

void ZipComponent::setPassword(const QString &password)
{
    m_password = password;
}

void ZipComponent::clearPassword()
{
    m_password.clear();
}

void ZipComponent::closeArchive()
{
    releaseArchive();
    m_fileName.clear();
    m_nativeFileName.clear();
    m_password.clear();
}

QString ZipComponent::storedName(const QString &fullWindowsPath)
{
    QString path = fullWindowsPath;
    path.replace(u'\\', u'/');
    if (path.size() >= 2 && path.at(1) == u':' && path.at(0).isLetter())
        path.remove(0, 2);
    QStringList segments;
    for (const QString &segment : path.split(u'/', Qt::SkipEmptyParts)) {
        if (segment == QLatin1String("."))
            continue;
        if (segment == QLatin1String("..")) {
            if (!segments.isEmpty())
                segments.removeLast();
            continue;
        }
        segments.append(segment);
    }
    return segments.join(u'/');
}

QString ZipComponent::bareName(const QString &storedName)
{
    const qsizetype cut = std::max(storedName.lastIndexOf(u'/'), storedName.lastIndexOf(u'\\'));
    const QString bare = storedName.mid(cut + 1);
    bool onlyDotsAndSpaces = true;
    for (QChar c : bare) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u':')
            return {};
        if (QStringView(u"<>\"|?*").contains(c))
            return {};
        if (c != u'.' && c != u' ')
            onlyDotsAndSpaces = false;
    }
    // Windows drops trailing dots and spaces, so "..." or ". ." would name the parent folder.
    if (bare.isEmpty() || onlyDotsAndSpaces)
        return {};
    return bare;
}

void ZipComponent::addFiles(const QString &fullWindowsPath, int /*searchAttributes*/)
{
    requireArchive();
    const QString native = toNativePath(fullWindowsPath);
    const QFileInfo info(native);
    if (!info.isFile() || !info.isReadable())
        throw ZipError(QStringLiteral("The file %1 cannot be read, so it was not added to the archive.")
                           .arg(fullWindowsPath));
    const QString name = storedName(fullWindowsPath);
    if (name.isEmpty())
        throw ZipError(
            QStringLiteral("The file %1 has no name to store in the archive.").arg(fullWindowsPath));
    addEntry(native, name, info.size(), -1, fullWindowsPath);
}

void ZipComponent::addStagedFile(const QString &nativePath, const QString &storedName, qint64 size, qint64 mtime)
{
    requireArchive();
    if (storedName.isEmpty())
        throw ZipError(QStringLiteral("The file %1 has no name to store in the archive.").arg(nativePath));
    addEntry(nativePath, storedName, size, mtime, nativePath);
}

void ZipComponent::addEntry(const QString &native, const QString &name, qint64 size, qint64 mtime,
                            const QString &shownPath)
{
    auto pending = std::make_shared<PendingFile>();
    pending->nativePath = native;
    pending->sizeWhenAdded = size;
    pending->mtime = mtime;
    auto *state = new FileSource;
    state->pending = pending;
    state->progress = m_saveProgress.get();
    zip_error_init(&state->error);
    zip_source_t *source = zip_source_function(m_zip, fileSourceCallback, state);
    if (!source) {
        zip_error_fini(&state->error);
        delete state;
        throw ZipError(QStringLiteral("The file %1 cannot be added: %2")
                           .arg(shownPath, libzipMessage(zip_get_error(m_zip))));
    }
    const zip_int64_t index =
        zip_file_add(m_zip, name.toUtf8().constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        throw ZipError(QStringLiteral("The file %1 cannot be added: %2")
                           .arg(shownPath, libzipMessage(zip_get_error(m_zip))));
    }
    bool ok = zip_set_file_compression(m_zip, zip_uint64_t(index), ZIP_CM_DEFLATE, CompressionLevel) == 0;
    if (ok && !m_password.isEmpty())
        ok = zip_file_set_encryption(m_zip, zip_uint64_t(index), ZIP_EM_TRAD_PKWARE,
                                     passwordBytes(m_password).constData()) == 0;
    if (!ok) {
        const QString reason = libzipMessage(zip_get_error(m_zip));
        zip_delete(m_zip, zip_uint64_t(index));
        m_saveProgress->pending.remove(zip_uint64_t(index));
        throw ZipError(QStringLiteral("The file %1 cannot be added: %2").arg(shownPath, reason));
    }
    m_saveProgress->pending.insert(zip_uint64_t(index), pending);
}

void ZipComponent::setCompressionThreads(int threads)
{
    compressionThreads = threads;
}

void ZipComponent::save()
{
    requireArchive();
    if (zip_get_num_entries(m_zip, 0) == 0) {
        // libzip writes no file for an archive without entries; the caller still expects one.
        if (!QFileInfo::exists(m_nativeFileName)) {
            QSaveFile out(m_nativeFileName);
            if (!out.open(QIODevice::WriteOnly) || out.write(emptyArchive()) != 22 || !out.commit())
                throw ZipError(QStringLiteral("The archive %1 cannot be written: %2")
                                   .arg(m_fileName, out.errorString()));
            releaseArchive();
            openArchive(m_nativeFileName, true, m_fileName);
        }
        return;
    }

    ZipSaveProgress &progress = *m_saveProgress;
    progress.totalBytes = 0;
    for (const auto &pending : std::as_const(progress.pending))
        progress.totalBytes += pending->sizeWhenAdded;
    progress.doneBytes = 0;
    progress.lastItem = progress.lastTotal = -1;

    // The files are deflated ahead on every core, in the order zip_close takes them.
    std::unique_ptr<DeflatePipeline> pipeline;
    if (const int threads = compressionThreads.load(); threads != 0) {
        QStringList paths;
        QList<qint64> sizes; // known for staging copies; -1: the pipeline reads it from the file
        for (const auto &pending : std::as_const(progress.pending)) {
            pending->planned = int(paths.size());
            paths.append(pending->nativePath);
            sizes.append(pending->mtime >= 0 ? pending->sizeWhenAdded : -1);
        }
        DeflatePipeline::Options options;
        options.workers = std::max(0, threads);
        options.level = CompressionLevel;
        try {
            pipeline = std::make_unique<DeflatePipeline>(paths, options, sizes);
            progress.pipeline = pipeline.get();
        } catch (const std::exception &) {
            // No threads or memory to spare: libzip deflates the files itself, as slowly as ever.
            for (const auto &pending : std::as_const(progress.pending))
                pending->planned = -1;
        }
    }
    const auto endPipeline = [&] {
        progress.pipeline = nullptr;
        for (const auto &pending : std::as_const(progress.pending))
            pending->planned = -1;
        pipeline.reset();
    };

    // Hand the archive to the worker; events served meanwhile find no archive open.
    zip_t *archive = std::exchange(m_zip, nullptr);
    int result = 0;
    QString failure;
    const auto close = [&] {
        result = zip_close(archive);
        if (result != 0)
            failure = libzipMessage(zip_get_error(archive));
    };
    if (QCoreApplication::instance()) {
        QEventLoop loop;
        std::thread worker([&] {
            close();
            QMetaObject::invokeMethod(
                &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
        });
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        worker.join();
    } else {
        close();
    }

    endPipeline();

    if (result != 0) {
        // libzip leaves the archive open and unchanged; the file on disk is as it was.
        m_zip = archive;
        throw ZipError(QStringLiteral("The archive %1 cannot be written: %2").arg(m_fileName, failure));
    }
    m_saveProgress->pending.clear();
    reportTotal(1, 1);
    // Read back on its first use: a caller that checks the archive on its own and closes it
    // does not read the directory of thousands of entries twice.
    m_reopenAfterSave = true;
}

int ZipComponent::count() const
{
    try {
        if (!reopenSaved())
            return 0;
    } catch (const ZipError &) {
        return 0;
    }
    return int(zip_get_num_entries(m_zip, 0));
}

QString ZipComponent::entryName(int index) const
{
    requireArchive();
    const char *name = zip_get_name(m_zip, zip_uint64_t(index), ZIP_FL_ENC_GUESS);
    if (!name)
        throw ZipError(QStringLiteral("The archive %1 has no entry %2.").arg(m_fileName).arg(index));
    return QString::fromUtf8(name);
}

void ZipComponent::resetMeter()
{
    m_itemPercent = 0;
    Q_EMIT itemProgress(0);
}

void ZipComponent::reportItem(qint64 done, qint64 size)
{
    const int percent = size > 0 ? int(std::min<qint64>(100, done * 100 / size)) : 100;
    if (percent != m_itemPercent) {
        m_itemPercent = percent;
        Q_EMIT itemProgress(percent);
    }
}

void ZipComponent::reportTotal(qint64 done, qint64 size)
{
    const int percent = size > 0 ? int(std::min<qint64>(100, done * 100 / size)) : 100;
    if (percent != m_totalPercent) {
        m_totalPercent = percent;
        Q_EMIT totalProgress(percent);
    }
}

ZipExtractResult ZipComponent::extractFiles(const QString &mask)
{
    requireArchive();
    const FolderListingScope listings;
    if (m_baseDirectory.isEmpty())
        throw ZipError(QStringLiteral("No folder is set to extract %1 into.").arg(m_fileName));

    QList<ZipEntry> entries;
    ZipExtractResult result;
    QStringList problems; // failures the caller must hear of through ZipError
    qint64 totalBytes = 0;
    for (const ZipEntry &entry : this->entries(mask)) {
        if (entry.bare.isEmpty()) {
            problems.append(entry.stored + QStringLiteral(": ") + UnsafeName);
            continue;
        }
        entries.append(entry);
        totalBytes = saturatedSum(totalBytes, entry.size);
    }
    checkExtraction(entries, m_baseDirectory);

    // Checked entries wait beside their targets and go in place a batch at a time: one sync per
    // batch, not per file, on a second thread while the next batch is written. Whatever was
    // checked is placed, also when a later entry fails, and all of it before this returns.
    auto batch = std::make_unique<PlacementBatch>();
    BackgroundPlacement placement;
    QSet<QString> handedOver; // targets of this call: a second entry for one is asked about
    const auto placeBatch = [&](bool last) {
        if (batch->size() > 0) {
            placement.start(std::move(batch));
            batch = std::make_unique<PlacementBatch>();
        }
        if (last) {
            QStringList failures;
            result.extracted -= placement.finish(&failures);
            problems.append(failures);
        }
    };
    // The base folder is found once; each bare name (never a separator in it) is looked up in it.
    const QString nativeFolder = toNativePath(m_baseDirectory);
    qint64 doneBytes = 0;
    reportTotal(0, totalBytes);
    m_events.restart();
    try {
        for (const ZipEntry &entry : std::as_const(entries)) {
            reportItem(0, entry.size);
            const QString target = windowsJoin(m_baseDirectory, entry.bare);
            const QString existing = existingName(nativeFolder, entry.bare);
            const QString nativeTarget =
                nativeFolder + (nativeFolder.endsWith(u'/') ? QString() : QStringLiteral("/")) +
                (existing.isNull() ? entry.bare : existing);
            if ((!existing.isNull() || handedOver.contains(nativeTarget)) && m_confirmOverwrite &&
                !m_confirmOverwrite(target)) {
                ++result.declined;
            } else {
                QString error;
                const auto makeFile = [&](QString *path, QString *reason) {
                    return batch->createNewFile(nativeTarget, path, reason);
                };
                const auto attemptWith = [&](const QString &password) {
                    QString aside;
                    const Attempt attempt = extractInto(qint64(entry.index), passwordBytes(password), entry.size,
                                                        entry.mtime, makeFile, &aside, &error);
                    if (attempt == Attempt::Ok) {
                        batch->add(aside, nativeTarget, target, entry.size);
                        handedOver.insert(nativeTarget);
                    } else if (!aside.isEmpty()) {
                        PlacementBatch::discard(aside);
                    }
                    return attempt;
                };
                Attempt attempt = attemptWith(m_password);
                bool askedForPassword = false;
                if (entry.encrypted && (attempt == Attempt::PasswordRefused || attempt == Attempt::DataError) &&
                    m_needPassword) {
                    askedForPassword = true;
                    attempt = attemptWith(m_needPassword());
                }
                switch (attempt) {
                case Attempt::Ok:
                    ++result.extracted;
                    break;
                case Attempt::PasswordRefused:
                case Attempt::DataError:
                    if (askedForPassword)
                        result.failed.append(entry.stored + QStringLiteral(": ") + WrongPasswordOrDamaged);
                    else
                        problems.append(entry.stored + QStringLiteral(": ") + WrongPasswordOrDamaged);
                    break;
                case Attempt::WriteError:
                    problems.append(target + QStringLiteral(": ") + error);
                    break;
                }
            }
            if ((batch->size() >= PlacementFiles && !placement.busy()) ||
                batch->size() >= PlacementFilesWhileBusy || batch->bytes() >= PlacementBytes)
                placeBatch(false);
            doneBytes += entry.size;
            reportItem(entry.size, entry.size);
            reportTotal(doneBytes, totalBytes);
            if (m_events.due())
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    } catch (...) {
        placeBatch(true);
        throw;
    }
    placeBatch(true);
    reportTotal(1, 1);

    result.failed.append(problems);
    if (!problems.isEmpty()) {
        throw ZipError(QStringLiteral("Some files were not extracted from %1:\n%2")
                           .arg(m_fileName, problems.join(u'\n')),
                       result.failed);
    }
    return result;
}

QList<ZipEntry> ZipComponent::entries() const
{
    requireArchive();
    QList<ZipEntry> list;
    const zip_int64_t entryCount = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < entryCount; ++i) {
        zip_stat_t st;
        if (zip_stat_index(m_zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            continue;
        const QString stored = QString::fromUtf8(st.name);
        if (stored.endsWith(u'/') || stored.endsWith(u'\\'))
            continue;
        ZipEntry entry;
        entry.index = int(i);
        entry.stored = stored;
        entry.bare = bareName(stored);
        entry.size = (st.valid & ZIP_STAT_SIZE) ? clampedSize(st.size) : 0;
        entry.packed = (st.valid & ZIP_STAT_COMP_SIZE) ? clampedSize(st.comp_size) : 0;
        entry.mtime = (st.valid & ZIP_STAT_MTIME) ? qint64(st.mtime) : -1;
        entry.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        list.append(entry);
    }
    return list;
}

QList<ZipEntry> ZipComponent::entries(const QString &mask) const
{
    QList<ZipEntry> list = entries();
    list.removeIf([&](const ZipEntry &entry) { return !Wildcard::matches(maskedName(entry.stored), mask); });
    return list;
}

ZipComponent::EntryResult ZipComponent::writeEntry(const ZipEntry &entry, const QString &nativeTarget,
                                                   QString *error)
{
    requireArchive();
    checkLayout();
    reportItem(0, entry.size);
    QString reason;
    const EntryResult result = extractEntry(entry.index, nativeTarget, passwordBytes(m_password), entry.size,
                                            entry.mtime, &reason);
    if (error)
        *error = reason;
    return result;
}

ZipComponent::EntryResult ZipComponent::checkPassword(const ZipEntry &entry)
{
    requireArchive();
    if (!entry.encrypted)
        return EntryResult::Ok;
    Attempt refusal = Attempt::Ok;
    zip_file_t *file = openEntry(entry.index, passwordBytes(m_password), &refusal);
    if (!file)
        return refusal;
    zip_fclose(file);
    return EntryResult::Ok;
}

QString ZipComponent::maskedName(const QString &storedName)
{
    const qsizetype cut = std::max(storedName.lastIndexOf(u'/'), storedName.lastIndexOf(u'\\'));
    return storedName.mid(cut + 1);
}

void ZipComponent::checkExtraction(const QList<ZipEntry> &entries, const QString &folder)
{
    requireArchive();
    checkLayout();
    qint64 total = 0;
    qint64 packed = 0;
    for (const ZipEntry &entry : entries) {
        total = saturatedSum(total, entry.size);
        packed = saturatedSum(packed, entry.packed);
    }
    if (total > ExpansionFloor && total / std::max<qint64>(packed, 1) > ExpansionLimit)
        throw ZipError(QStringLiteral("The archive %1 is refused: its files would unpack to %2 from %3, more than "
                                      "%4 times their packed size, as archives made to fill a disk do.")
                           .arg(m_fileName, sizeText(total), sizeText(packed))
                           .arg(ExpansionLimit));
    const std::optional<qint64> free = freeSpace(folder);
    if (free && total > *free)
        throw ZipError(QStringLiteral("The archive %1 is refused: its files need %2 in %3, but only %4 is free "
                                      "there.")
                           .arg(m_fileName, sizeText(total), toWindowsPath(folder), sizeText(*free)));
}

// libzip does not say where an entry lies in the file; the file's own directory does, once it
// is known to list what libzip lists.
void ZipComponent::checkLayout()
{
    if (m_layoutChecked)
        return;
    const zip_int64_t stored = zip_get_num_entries(m_zip, ZIP_FL_UNCHANGED);
    if (stored > 0) {
        const ZipQuickReader *reader = fileReader();
        const ZipError unreadable(
            QStringLiteral("The archive %1 cannot be extracted: its directory cannot be read.").arg(m_fileName));
        if (!reader || reader->count() != stored)
            throw unreadable;
        for (zip_int64_t i = 0; i < stored; ++i) {
            zip_stat_t st;
            const ZipQuickReader::Entry *record = reader->entry(i);
            if (zip_stat_index(m_zip, zip_uint64_t(i), ZIP_FL_UNCHANGED | ZIP_FL_ENC_RAW, &st) != 0 ||
                (st.valid & (ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE)) !=
                    (ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE) ||
                record->name != st.name || record->size != st.size || record->compressedSize != st.comp_size)
                throw unreadable;
        }
        if (const std::optional<ZipQuickReader::Overlap> overlap = reader->overlap()) {
            const auto name = [this](qsizetype index) {
                const char *text = zip_get_name(m_zip, zip_uint64_t(index), ZIP_FL_UNCHANGED | ZIP_FL_ENC_GUESS);
                return text ? QString::fromUtf8(text) : QString::number(index + 1);
            };
            if (overlap->second < 0)
                throw ZipError(QStringLiteral("The archive %1 is refused: the data of its entry %2 runs into the "
                                              "archive's directory.")
                                   .arg(m_fileName, name(overlap->first)));
            throw ZipError(QStringLiteral("The archive %1 is refused: its entries %2 and %3 share the same bytes of "
                                          "the file, as archives made to fill a disk do.")
                               .arg(m_fileName, name(overlap->first), name(overlap->second)));
        }
    }
    m_layoutChecked = true;
}

bool ZipComponent::confirmOverwrite(const QString &existingFile)
{
    return m_confirmOverwrite ? m_confirmOverwrite(existingFile) : true;
}

QString ZipComponent::needPassword()
{
    return m_needPassword ? m_needPassword() : QString();
}

ZipComponent::Attempt ZipComponent::extractEntry(qint64 index, const QString &target,
                                                 const QByteArray &password, qint64 size, qint64 mtime,
                                                 QString *error)
{
    // The caller's new file (never a live one), removed again when anything fails.
    const auto makeFile = [&](QString *path, QString *reason) {
        *path = target;
        const int fd =
            ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0)
            *reason = writeFailure(errno, target, size);
        return fd;
    };
    QString made;
    const Attempt attempt = extractInto(index, password, size, mtime, makeFile, &made, error);
    if (attempt != Attempt::Ok && !made.isEmpty())
        ::unlink(QFile::encodeName(made).constData());
    return attempt;
}

// Reads the entry (small unencrypted ones straight from the file, the rest through libzip) and
// writes it into a file makeFile opens once the entry is known to open; closes that file. *madePath
// names it (empty when none was made): the caller removes it unless the result is Ok.
ZipComponent::Attempt ZipComponent::extractInto(qint64 index, const QByteArray &password, qint64 size,
                                                qint64 mtime, const FileMaker &makeFile, QString *madePath,
                                                QString *error)
{
    madePath->clear();
    QByteArrayView data;
    bool quick = false;
    if (quickReadable(index)) {
        switch (m_quick->read(index, &data)) {
        case ZipQuickReader::Result::Ok:
            quick = true;
            break;
        case ZipQuickReader::Result::DataError:
            return Attempt::DataError;
        case ZipQuickReader::Result::NotHandled:
            break;
        }
    }
    zip_file_t *file = nullptr;
    if (!quick) {
        Attempt refusal = Attempt::Ok;
        file = openEntry(index, password, &refusal);
        if (!file)
            return refusal;
    }
    QString path;
    const int fd = makeFile(&path, error);
    if (fd < 0) {
        if (file)
            zip_fclose(file);
        return Attempt::WriteError;
    }
    *madePath = path;
    Attempt attempt = Attempt::Ok;
    if (!quick) {
        attempt = copyEntry(file, fd, path, size, mtime, error);
    } else if (!writeAll(fd, data.data(), data.size())) {
        *error = writeFailure(errno, path, size);
        attempt = Attempt::WriteError;
    } else {
        setModificationTime(fd, mtime);
    }
    if (::close(fd) != 0 && attempt == Attempt::Ok) {
        *error = writeFailure(errno, path, 0);
        attempt = Attempt::WriteError;
    }
    return attempt;
}

// Whether the quick reader may read the entry: the archive is the one on disk, unchanged, and the
// entry's record there says what libzip says of it.
bool ZipComponent::quickReadable(qint64 index)
{
    if (!m_saveProgress->pending.isEmpty() || m_nativeFileName.isEmpty())
        return false;
    if (!fileReader() || !m_quick->plain() || m_quick->count() != zip_get_num_entries(m_zip, ZIP_FL_UNCHANGED) ||
        zip_get_num_entries(m_zip, 0) != m_quick->count())
        return false;
    const ZipQuickReader::Entry *record = m_quick->entry(index);
    zip_stat_t st;
    if (!record || zip_stat_index(m_zip, zip_uint64_t(index), ZIP_FL_ENC_RAW, &st) != 0)
        return false;
    constexpr zip_uint64_t needed = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC |
                                    ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    return (st.valid & needed) == needed && st.encryption_method == ZIP_EM_NONE && st.size == record->size &&
           st.comp_size == record->compressedSize && st.crc == record->crc && st.comp_method == record->method &&
           record->name == st.name;
}

// The archive file's own directory, read once per opened archive; null when it cannot be read.
ZipQuickReader *ZipComponent::fileReader()
{
    if (!m_quickTried) {
        m_quickTried = true;
        auto reader = std::make_unique<ZipQuickReader>();
        if (!m_nativeFileName.isEmpty() && reader->open(m_nativeFileName))
            m_quick = std::move(reader);
    }
    return m_quick.get();
}

zip_file_t *ZipComponent::openEntry(qint64 index, const QByteArray &password, Attempt *refusal)
{
    zip_file_t *file = zip_fopen_index_encrypted(m_zip, zip_uint64_t(index), 0,
                                                 password.isEmpty() ? nullptr : password.constData());
    if (!file) {
        const int code = zip_error_code_zip(zip_get_error(m_zip));
        zip_error_clear(m_zip);
        *refusal = (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD) ? Attempt::PasswordRefused
                                                                           : Attempt::DataError;
    }
    return file;
}

// Reads the entry into the open new file (libzip checks the CRC at the end), then gives the file
// its stored time. Closes the entry; the file stays open for the caller.
ZipComponent::Attempt ZipComponent::copyEntry(zip_file_t *file, int fd, const QString &path, qint64 size,
                                              qint64 mtime, QString *error)
{
    if (m_readBuffer.isEmpty())
        m_readBuffer.resize(int(ChunkSize));
    char *buffer = m_readBuffer.data();
    qint64 written = 0;
    int sinceEvents = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, zip_uint64_t(ChunkSize));
        if (n < 0) {
            zip_fclose(file);
            return Attempt::DataError;
        }
        if (n == 0)
            break;
        // libzip reads on to the end of the stream: a stated size that lies must not fill the disk.
        if (n > size - written) {
            zip_fclose(file);
            return Attempt::DataError;
        }
        if (!writeAll(fd, buffer, n)) {
            *error = writeFailure(errno, path, size - written);
            zip_fclose(file);
            return Attempt::WriteError;
        }
        written += n;
        const int before = m_itemPercent;
        reportItem(written, size);
        if (m_itemPercent != before && ++sinceEvents % 4 == 0)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    if (zip_fclose(file) != 0 || written != size)
        return Attempt::DataError;
    setModificationTime(fd, mtime);
    return Attempt::Ok;
}
