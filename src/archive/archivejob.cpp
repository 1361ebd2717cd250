#include "archive/archivejob.h"

#include "archive/archiveverify.h"
#include "archive/leftoverfiles.h"
#include "archive/retention.h"
#include "archive/staging.h"
#include "archive/zipcomponent.h"
#include "base/busyguard.h"
#include "base/contact.h"
#include "base/joblock.h"
#include "base/settingsfile.h"
#include "base/userinterface.h"
#include "datadirs/datadirectories.h"
#include "platform/clock.h"
#include "platform/datetimetext.h"
#include "platform/diskspace.h"
#include "platform/fileattributes.h"
#include "platform/filesearch.h"
#include "platform/eventpace.h"
#include "platform/paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>

#include <zip.h>

#include <exception>
#include <system_error>
#include <thread>

namespace {

constexpr int NameAttempts = 3;
const QString ProcessingText = QStringLiteral("Processing");

// A failure whose own text tells the user more than the standard one; reported in every mode.
struct DetailedFailure {
    QString message;
    QString file = {}; // the file that failed, named in the Auto Run line too
};

// A failure reported with the category's standard text or line.
struct StandardFailure {
    QString reason;
};

bool countsByAttributes(int attributes)
{
    return attributes != FileAttr::Hidden && attributes != (FileAttr::Hidden | FileAttr::Archive);
}

// Size of a file found by a directory search on its path.
std::optional<qint64> searchedSize(const QString &path)
{
    const QList<FoundFile> found = findEntries(extractFilePath(path), extractFileName(path));
    for (const FoundFile &file : found) {
        if (!(file.attributes & FileAttr::Directory))
            return file.size;
    }
    return std::nullopt;
}

bool samePath(const QString &a, const QString &b)
{
    if (QString::compare(a, b, Qt::CaseInsensitive) == 0)
        return true;
    const QFileInfo left(toNativePath(a));
    const QFileInfo right(toNativePath(b));
    if (left.exists() && right.exists())
        return left.canonicalFilePath() == right.canonicalFilePath();
    return left.absoluteFilePath() == right.absoluteFilePath();
}

// Opens the saved archive afresh and checks it holds exactly the entries added; for a staged copy
// (size known, >= 0) the stored size must be the copy's. Entries are matched by their stored name.
bool verifyArchive(const QString &nativePath, const QHash<QString, qint64> &expected, QString *problem)
{
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(nativePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        *problem =
            QStringLiteral("it cannot be opened: %1").arg(QString::fromLocal8Bit(zip_error_strerror(&error)));
        zip_error_fini(&error);
        return false;
    }
    QStringList faults;
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    if (entries != expected.size())
        faults.append(QStringLiteral("%1 entries instead of %2").arg(entries).arg(expected.size()));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat(archive, it.key().toUtf8().constData(), 0, &stat) != 0)
            faults.append(QStringLiteral("%1 is missing").arg(it.key()));
        else if (it.value() >= 0 && (!(stat.valid & ZIP_STAT_SIZE) || qint64(stat.size) != it.value()))
            faults.append(QStringLiteral("%1 has %2 bytes instead of %3")
                              .arg(it.key())
                              .arg(qint64(stat.size))
                              .arg(it.value()));
    }
    zip_discard(archive);
    *problem = faults.join(QStringLiteral(", "));
    return faults.isEmpty();
}

class Job {
public:
    Job(FlowContext &ctx, const ArchiveCategory &category, const ArchiveEnvironment &env)
        : m_ctx(ctx), m_state(ctx.state), m_ui(ctx.ui), m_zip(ctx.zip), m_category(category), m_env(env)
    {
    }

    ArchiveOutcome run();

private:
    // Steps of the guarded block.
    bool resolveSite();
    void makeArchive();
    void takeGroup(int index);
    void takeFile(int index, const QString &source, const QString &name, int attributes);
    QString stagingSubfolder(const ArchiveFileGroup &group) const;
    void addStaged(const Staging::Copier::Copy &copy, const QString &name, int group);
    void addHeldEntries();
    void clearStagingSubfolders();
    void saveAndVerify();
    void deliver();
    void moveToDestination();
    bool verifiedForSending();
    void applyRetention();
    void report();

    void fail(const std::exception_ptr &error);
    void event(ArchiveEvent event, int group = -1)
    {
        if (m_category.onEvent)
            m_category.onEvent(m_ctx, event, m_site, group);
    }
    void line(const QString &text) { DataDirs::addAutoRunError(m_state, text); }
    // A failure's report: its line in Auto Run Mode, where the category has one (naming the file
    // that failed, when one did); else the message.
    void failureReport(const QString &message, const QString &file = QString())
    {
        if (m_state.autoRunMode && !m_category.texts.failed.isEmpty())
            line(file.isEmpty() ? m_category.texts.failed : m_category.texts.failed + QStringLiteral(": ") + file);
        else
            m_ui.displayMessage(message);
    }
    void skipped(const QString &nativePath)
    {
        m_skipped.append(nativePath);
        if (m_state.autoRunMode)
            line(QStringLiteral("FILE SKIPPED: Archiving %1: %2: NAME NOT USABLE ON WINDOWS")
                     .arg(m_category.name, nativePath));
    }
    void created(const QString &path)
    {
        if (!m_state.createdFiles)
            m_state.createdFiles.emplace();
        m_state.createdFiles->append(path);
    }
    std::optional<UiLabel> processingLabel() const
    {
        if (m_state.emailMode && m_category.processingLabelEmail)
            return m_category.processingLabelEmail;
        return m_category.processingLabel;
    }
    void removeArchive()
    {
        QFile::remove(toNativePath(m_archivePath));
        m_outcome.archivePath.clear();
    }

    FlowContext &m_ctx;
    AppState &m_state;
    UserInterface &m_ui;
    ZipComponent &m_zip;
    const ArchiveCategory &m_category;
    const ArchiveEnvironment &m_env;

    ArchiveSite m_site;
    QString m_archiveName;
    QString m_archivePath;
    QString m_password;   // the archive was encrypted with this one
    QStringList m_removed; // old archives the retention rule removed
    QHash<QString, qint64> m_entries; // stored name -> staged size (-1: added directly)
    QSet<QString> m_staged;           // staged paths relative to the Staging Folder, upper case
    QSet<QString> m_sources;          // source paths taken, upper case
    QStringList m_subfolders;         // subfolders of the Staging Folder this job made copies in
    QStringList m_subfolderCopies;    // the copies made there
    Staging::Copier m_copier;
    struct Held {
        QString nativePath; // of the staged copy
        QString stored;     // its entry name
        qint64 size;
        qint64 mtime;
        QString name;
        int group;
    };
    QList<Held> m_held; // entries added once every group was taken (categories with homeGroup)
    int m_count = 0;
    EventPace m_events; // the search lets events run at this pace
    QStringList m_skipped; // native paths of files whose names Windows cannot hold
    ArchiveOutcome m_outcome;
};

ArchiveOutcome Job::run()
{
    if (m_category.beforeBusy && !m_category.beforeBusy(m_ctx, m_outcome)) {
        m_outcome.status = ArchiveOutcome::NotRun;
        return m_outcome;
    }
    BusyGuard busy(m_state);
    if (!busy.acquired()) {
        m_outcome.status = ArchiveOutcome::Busy;
        return m_outcome;
    }
    // Taken once the directory check passed; released after the clean-up below, so no other job
    // touches the Staging Folder before this one has cleared it.
    std::optional<JobLock> lock;
    // Every way out ends the same: no archive left open in the component (nor its password), the
    // item meter back to 0, the window enabled; then the guard clears Busy.
    struct End {
        Job &job;
        ~End()
        {
            if (!job.m_archivePath.isEmpty() && job.m_zip.fileName() == job.m_archivePath)
                job.m_zip.closeArchive();
            job.m_zip.clearPassword();
            job.clearStagingSubfolders();
            try {
                job.event(ArchiveEvent::Ended);
            } catch (...) {
                // The window must be enabled again whatever a hook does.
            }
            job.m_zip.resetMeter();
            job.m_ui.setNavigationEnabled(true, job.m_category.panel);
        }
    } end{*this};

    event(ArchiveEvent::Started);
    if (!m_state.emailMode && m_category.bringsPanelToFront)
        m_ui.bringPanelToFront(m_category.panel);
    m_ui.setNavigationEnabled(false, m_category.panel);

    if (m_category.needsDirectory) {
        bool selected = true;
        if (!m_category.texts.failed.isEmpty()) {
            selected = DataDirs::requireSelectedDirectory(m_state, m_ui, m_category.texts.failed);
        } else if (m_state.aliasSelected < 0 || m_state.aliasSelected >= m_state.aliasChoice.size()) {
            // No line of its own: the message, in every mode.
            m_ui.displayMessage(DataDirs::noDirectoryMessage());
            selected = false;
        }
        if (!selected) {
            m_outcome.status = ArchiveOutcome::NoDirectory;
            return m_outcome;
        }
    }

    const UiLabel waitLabel =
        processingLabel().value_or(m_state.emailMode ? UiLabel::ProcessingEmail : UiLabel::ProcessingArchive);
    lock.emplace(m_ctx, waitLabel);
    if (!lock->held()) {
        m_outcome.status = ArchiveOutcome::Locked;
        m_outcome.error = lock->failureText();
        if (m_state.autoRunMode && !m_category.texts.failed.isEmpty())
            line(m_category.texts.failed + QStringLiteral(": ") + lock->failureWord());
        else
            m_ui.displayMessage(lock->failureText());
        return m_outcome;
    }

    try {
        if (m_category.needsDirectory) {
            if (!resolveSite())
                throw StandardFailure{QStringLiteral("the Data Directory's folder does not exist")};
        } else if (m_category.resolveSite && !m_category.resolveSite(m_ctx, m_site)) {
            m_outcome.status = ArchiveOutcome::NotRun;
            return m_outcome;
        }
        if (m_category.placeArchive)
            m_category.placeArchive(m_ctx, m_site);
        makeArchive();
        for (int i = 0; i < m_category.groups.size(); ++i) {
            takeGroup(i);
            event(ArchiveEvent::GroupDone, i);
        }
        addHeldEntries();
        saveAndVerify();
        deliver();
    } catch (...) {
        fail(std::current_exception());
    }
    if (!m_skipped.isEmpty() && !m_state.autoRunMode)
        m_ui.displayMessage(QStringLiteral("These files were not archived because Windows cannot use their "
                                           "names; please rename them:\n") +
                            m_skipped.join(u'\n'));
    return m_outcome;
}

bool Job::resolveSite()
{
    int index = -1;
    QString brand;
    if (!DataDirs::getAliasInfo(m_state, index, brand))
        return false;
    const QString folder = m_state.directoryPaths[index];
    // An archive never creates a Data Directory that is not there.
    if (folder.isEmpty() || !directoryExists(folder))
        return false;
    m_site.sourceFolder = folder;
    m_site.archiveFolder = ArchiveJob::dataArchiveFolder(folder, brand);
    m_site.baseFolder = folder;
    return true;
}

void Job::makeArchive()
{
    m_ui.processEvents();
    // The password first: an archive for e-mail is never made without the one it should have.
    QString password;
    if (m_state.emailMode && !m_category.keepsArchive && m_category.encryptsInEmailMode) {
        if (m_env.emailPassword) {
            password = m_env.emailPassword();
        } else {
            QString error;
            const std::optional<QString> saved = Settings::readZipPassword(m_ctx.settings, &error);
            if (!saved)
                throw DetailedFailure{error + QStringLiteral(" No archive was made."), error};
            password = *saved;
        }
    }
    if (!forceDirectories(m_site.archiveFolder))
        throw StandardFailure{
            QStringLiteral("the Archive Folder %1 cannot be made").arg(m_site.archiveFolder)};
    // Under the job lock nothing of ours is being written here: partial archives are a killed
    // job's.
    Leftovers::removeFrom(m_site.archiveFolder, {m_category.prefix});

    // Names carry the time to the second; an archive of that name made a moment ago (the same
    // category archived and then e-mailed) is never reopened and changed, nor replaced at the
    // custom destination: wait for a new name.
    const bool moves = !m_category.keepsArchive && m_state.pathType == 1 && !m_state.emailMode;
    for (int attempt = 0;; ++attempt) {
        m_archiveName = ArchiveJob::archiveName(m_category.prefix, m_ctx.clock);
        m_archivePath = m_site.archiveFolder + m_archiveName;
        m_outcome.archiveName = m_archiveName;
        const bool taken =
            QFileInfo::exists(toNativePath(m_archivePath)) ||
            (moves &&
             QFileInfo::exists(toNativePath(includeTrailingBackslash(m_state.path) + m_archiveName)));
        if (!taken)
            break;
        if (attempt + 1 >= NameAttempts || !m_env.waitForNextSecond) {
            const QString folder = QFileInfo::exists(toNativePath(m_archivePath))
                                       ? m_site.archiveFolder
                                       : includeTrailingBackslash(m_state.path);
            m_archivePath.clear(); // not ours: never closed, moved or deleted by this job
            throw DetailedFailure{
                QStringLiteral("An archive named %1 already exists in %2. It was left as it is "
                               "and no new archive was made.")
                    .arg(m_archiveName, folder)};
        }
        m_env.waitForNextSecond();
    }

    m_zip.clearPassword();
    m_zip.setBaseDirectory(m_site.baseFolder);
    m_zip.setFileName(m_archivePath);
    if (!password.isEmpty())
        m_zip.setPassword(password);
    m_password = password;
}

void Job::takeGroup(int index)
{
    const ArchiveFileGroup &group = m_category.groups.at(index);
    switch (group.kind) {
    case ArchiveFileGroup::Kind::Names: {
        const QString folder = windowsJoin(m_site.sourceFolder, group.folder);
        for (const QString &name : group.names) {
            const QString source = windowsJoin(folder, name);
            if (fileExists(source))
                takeFile(index, source, name, fileAttributes(source));
        }
        break;
    }
    case ArchiveFileGroup::Kind::Search: {
        const QString folder = windowsJoin(m_site.sourceFolder, group.folder);
        // No folder given (an empty Brackwater location): a search would read the process's
        // current folder, which is nobody's data.
        if (folder.isEmpty())
            break;
        const std::optional<UiLabel> label = group.processingLabel ? processingLabel() : std::nullopt;
        int ownDots = 0;
        int &dots = m_category.dotCounter ? m_state.*(m_category.dotCounter) : ownDots;
        if (label) {
            m_ui.setLabelText(*label, ProcessingText);
            dots = 0;
            m_ui.setLabelVisible(*label, true);
        }
        for (const FoundFile &found : findEntries(folder, QStringLiteral("*.*"), FileAttr::AnyFile)) {
            if (found.attributes & FileAttr::Directory)
                continue;
            if (group.take && !group.take(found.name))
                continue;
            // A name only a Linux folder can hold ("back\\slash.db", "colon:name.db") has no Windows
            // path to be staged under: it is left out and named, the rest goes on.
            if (!isWindowsName(found.name)) {
                skipped(excludeTrailingBackslash(toNativePath(folder)) + u'/' + found.name);
                continue;
            }
            if (label) {
                if (dots > 19) {
                    m_ui.setLabelText(*label, ProcessingText);
                    dots = 0;
                } else {
                    m_ui.setLabelText(*label, m_ui.labelText(*label) + u'.');
                    ++dots;
                }
                // The dots move per file; events run at a pace.
                if (m_events.due())
                    m_ui.processEvents();
            }
            takeFile(index, windowsJoin(folder, found.name), found.name, found.attributes);
        }
        if (label)
            m_ui.setLabelVisible(*label, false);
        break;
    }
    case ArchiveFileGroup::Kind::Direct:
        for (const QString &path : group.names) {
            if (!fileExists(path))
                continue;
            m_zip.addFiles(path, 0);
            m_entries.insert(ZipComponent::storedName(path), -1);
            if (group.counting == ArchiveCounting::EveryFile ||
                (group.counting == ArchiveCounting::ByAttributes && countsByAttributes(fileAttributes(path))))
                ++m_count;
        }
        break;
    }
}

void Job::takeFile(int index, const QString &source, const QString &name, int attributes)
{
    const ArchiveFileGroup &group = m_category.groups.at(index);
    // One file found by two masks is one entry.
    if (m_sources.contains(source.toUpper()))
        return;
    m_sources.insert(source.toUpper());

    // A later file of a name already staged gets a subfolder of its own, so neither copy
    // replaces the other.
    QString relative = name;
    if (m_staged.contains(name.toUpper())) {
        const QString base = stagingSubfolder(group);
        QString subfolder = base;
        for (int n = 2; m_staged.contains((subfolder + u'\\' + name).toUpper()); ++n)
            subfolder = QStringLiteral("%1 (%2)").arg(base).arg(n);
        if (!m_subfolders.contains(subfolder))
            m_subfolders.append(subfolder);
        relative = subfolder + u'\\' + name;
    }
    m_staged.insert(relative.toUpper());
    const QString target = Staging::stagingFolder() + relative;
    if (!m_copier.makeFolderFor(relative))
        throw DetailedFailure{
            QStringLiteral("The staging folder %1 cannot be made. No archive was made; your "
                           "files are as they were.")
                .arg(extractFilePath(target))};
    if (relative != name)
        m_subfolderCopies.append(target);
    Staging::Copier::Copy copy;
    QString error;
    if (!m_copier.copy(source, relative, &copy, &error))
        throw DetailedFailure{error + QStringLiteral(" No archive was made; your files are as they were."), source};
    if (group.add && !group.add(name))
        return;
    addStaged(copy, name, index);
    if (group.counting == ArchiveCounting::EveryFile ||
        (group.counting == ArchiveCounting::ByAttributes && countsByAttributes(attributes)))
        ++m_count;
}

QString Job::stagingSubfolder(const ArchiveFileGroup &group) const
{
    const QString folder =
        excludeTrailingBackslash(group.folder.isEmpty() ? m_site.sourceFolder : group.folder);
    const QString name = extractFileName(folder);
    return name.isEmpty() || name.endsWith(u':') ? QStringLiteral("Files") : name;
}

void Job::addStaged(const Staging::Copier::Copy &copy, const QString &name, int group)
{
    const QString stored = ZipComponent::storedName(copy.path);
    m_entries.insert(stored, copy.size);
    if (m_category.homeGroup)
        m_held.append({copy.nativePath, stored, copy.size, copy.mtime, name, group});
    else
        m_zip.addStagedFile(copy.nativePath, stored, copy.size, copy.mtime);
}

void Job::addHeldEntries()
{
    // Entries keep the order they were taken in, except that of the entries of one name the one
    // from the name's home group goes right after the last of them.
    QHash<QString, QList<int>> byName;
    for (int i = 0; i < m_held.size(); ++i)
        byName[m_held.at(i).name.toUpper()].append(i);
    QSet<int> moved;
    QHash<int, int> after; // last entry of a name -> home entry written after it
    for (auto it = byName.cbegin(); it != byName.cend(); ++it) {
        const QList<int> &entries = it.value();
        if (entries.size() < 2)
            continue;
        const int home = m_category.homeGroup(m_held.at(entries.first()).name);
        for (int i : entries) {
            if (m_held.at(i).group == home) {
                if (i != entries.last()) {
                    moved.insert(i);
                    after.insert(entries.last(), i);
                }
                break;
            }
        }
    }
    const auto add = [this](const Held &held) {
        m_zip.addStagedFile(held.nativePath, held.stored, held.size, held.mtime);
    };
    for (int i = 0; i < m_held.size(); ++i) {
        if (!moved.contains(i))
            add(m_held.at(i));
        if (after.contains(i))
            add(m_held.at(after.value(i)));
    }
    m_held.clear();
}

void Job::clearStagingSubfolders()
{
    for (const QString &copy : std::as_const(m_subfolderCopies))
        QFile::remove(toNativePath(copy));
    m_subfolderCopies.clear();
    for (const QString &subfolder : std::as_const(m_subfolders))
        QDir().rmdir(toNativePath(Staging::stagingFolder() + subfolder));
    m_subfolders.clear();
}

void Job::saveAndVerify()
{
    m_zip.save();
    m_outcome.archivePath = m_archivePath;
    QString problem;
    bool whole = false;
    {
        // Once the archive is written the copies are done with, whether it proves whole or not:
        // they are removed on a second thread while it is checked.
        const auto clear = [this] {
            clearStagingSubfolders();
            Staging::clearStagingFolder();
        };
        struct Clearing {
            std::thread thread;
            ~Clearing()
            {
                if (thread.joinable())
                    thread.join();
            }
        } clearing;
        try {
            clearing.thread = std::thread(clear);
        } catch (const std::system_error &) {
            clear(); // no thread to spare
        }
        whole = verifyArchive(toNativePath(m_archivePath), m_entries, &problem);
    }
    if (!whole) {
        m_zip.closeArchive();
        removeArchive();
        throw DetailedFailure{
            QStringLiteral("The archive %1 did not hold every file after it was saved (%2). It "
                           "was removed; no archive was made.")
                .arg(m_archivePath, problem)};
    }
    m_zip.closeArchive();
    m_outcome.count = m_count;
}

void Job::deliver()
{
    const ArchiveTexts &texts = m_category.texts;
    if (m_count <= 0) {
        removeArchive();
        if (m_state.autoRunMode)
            line(texts.noFiles);
        else
            m_ui.displayMessage(QStringLiteral("There were no files to archive."));
        m_outcome.status = ArchiveOutcome::NoFiles;
        event(ArchiveEvent::Reported);
        return;
    }
    if (m_category.keepsArchive) {
        if (!verifiedForSending())
            return;
        m_outcome.status = ArchiveOutcome::Kept;
        applyRetention();
        if (!m_state.autoRunMode && !m_removed.isEmpty())
            m_ui.displayMessage(QStringLiteral("Old archives removed (Archive Retention):\n") + m_removed.join(u'\n'));
        return;
    }
    if (m_state.emailMode) {
        if (!verifiedForSending())
            return;
        m_outcome.status = ArchiveOutcome::Emailed;
        if (m_ctx.mailArchive) {
            m_ctx.mailArchive(m_ctx, MailedArchive{m_category.name, m_category.processingLabelEmail,
                                                   m_category.texts.emailSkip, m_archivePath, m_archiveName});
            if (!QFileInfo::exists(toNativePath(m_archivePath)))
                m_outcome.archivePath.clear();
            return;
        }
        // Without a mail flow the archive is kept where the user can find it.
        m_outcome.status = ArchiveOutcome::Failed;
        m_outcome.error = QStringLiteral("e-mail is not available");
        if (m_state.autoRunMode) {
            line(texts.failed);
            created(m_archivePath);
        } else {
            m_ui.displayMessage(
                QStringLiteral("E-mail is not available in this version, so the archive was not "
                               "sent. It was kept at %1")
                    .arg(m_archivePath));
        }
        return;
    }
    if (m_state.pathType == 1) {
        moveToDestination();
        if (m_outcome.status != ArchiveOutcome::Moved && m_outcome.status != ArchiveOutcome::Kept)
            return;
    } else {
        m_outcome.status = ArchiveOutcome::Kept;
    }
    applyRetention();
    report();
}

void Job::moveToDestination()
{
    const ArchiveTexts &texts = m_category.texts;
    // An empty, relative or unspellable destination would put the archive somewhere nobody looks
    // (or lose it): it stays in the Archive Folder and the user is told.
    if (!isUsableFolderPath(m_state.path)) {
        m_outcome.status = ArchiveOutcome::Unmoved;
        m_outcome.error = QStringLiteral("the custom destination \"%1\" cannot be used").arg(m_state.path);
        if (m_state.autoRunMode) {
            line(texts.diskError);
            created(m_archivePath);
        } else {
            m_ui.displayMessage(
                QString::number(m_count) + QStringLiteral(" files have been saved to ") + m_archivePath +
                QStringLiteral("\n\nThe custom destination \"%1\" is not a folder an archive can be moved "
                               "to (it is empty, not a full path, or holds characters Windows does not "
                               "allow), so the archive stayed in the Archive Folder. Please choose the "
                               "destination again under Data Path.")
                    .arg(m_state.path));
        }
        event(ArchiveEvent::Reported);
        return;
    }
    // Asked before the folder is made, so a missing drive is never made up as a folder; a folder
    // not there yet is measured at its drive.
    const std::optional<qint64> free = m_env.freeSpace ? m_env.freeSpace(m_state.path) : std::nullopt;
    if (!free) {
        if (m_state.autoRunMode)
            line(texts.diskError);
        else
            m_ui.displayMessage(QStringLiteral("No Disk in Drive"));
        removeArchive();
        m_outcome.status = ArchiveOutcome::DiskError;
        return;
    }
    forceDirectories(m_state.path);
    Leftovers::removeFrom(m_state.path, {m_category.prefix});
    const QString destination = includeTrailingBackslash(m_state.path) + m_archiveName;
    const bool inPlace = samePath(destination, m_archivePath);
    const std::optional<qint64> size = searchedSize(m_archivePath);
    if (!size)
        throw StandardFailure{QStringLiteral("the archive's size cannot be read")};
    // An archive already at its destination needs no room there.
    if (!inPlace && *size > *free) {
        if (m_state.autoRunMode)
            line(texts.tooLarge);
        else
            m_ui.displayMessage(QStringLiteral("The file is too large for the location specified."));
        removeArchive();
        m_outcome.status = ArchiveOutcome::TooLarge;
        return;
    }
    if (!inPlace) {
        // The archive in the Archive Folder goes only once a complete copy is at the destination.
        const bool copied = m_env.copyFile && m_env.copyFile(m_archivePath, destination);
        const std::optional<qint64> copySize = copied ? searchedSize(destination) : std::nullopt;
        if (!copied || copySize != size) {
            if (copied)
                QFile::remove(toNativePath(destination));
            m_outcome.status = ArchiveOutcome::CopyFailed;
            m_outcome.error = QStringLiteral("the copy to %1 failed").arg(destination);
            if (m_state.autoRunMode) {
                line(texts.copyFailed);
                created(m_archivePath);
            } else {
                m_ui.displayMessage(QStringLiteral("The archive could not be copied to %1. It was kept at %2")
                                        .arg(destination, m_archivePath));
            }
            return;
        }
        QFile::remove(toNativePath(m_archivePath));
        m_outcome.status = ArchiveOutcome::Moved;
    } else {
        m_outcome.status = ArchiveOutcome::Kept;
    }
    m_site.archiveFolder = includeTrailingBackslash(m_state.path);
    m_archivePath = m_site.archiveFolder + m_archiveName;
    m_outcome.archivePath = m_archivePath;
    event(ArchiveEvent::Moved);
}

bool Job::verifiedForSending()
{
    // An Auto Run option: a new archive is read whole before it goes out, so a store never mails
    // or uploads one that would not restore.
    if (!m_state.autoRunMode || !m_ctx.settings.readBool(Settings::SectionAutoRun, QStringLiteral("VerifyBeforeSend")))
        return true;
    const ArchiveVerify::Result check = ArchiveVerify::verify(toNativePath(m_archivePath), {m_password});
    if (check.ok)
        return true;
    m_outcome.status = ArchiveOutcome::Failed;
    m_outcome.unverified = true;
    m_outcome.error = check.problem;
    line(QStringLiteral("ERROR: Verifying %1: %2: %3 (not sent)").arg(m_category.name, m_archivePath, check.problem));
    return false;
}

void Job::applyRetention()
{
    const Retention::Outcome removal = Retention::applyAfterArchive(m_ctx, m_category.id, m_category.prefix, m_archivePath);
    m_removed = removal.removed;
    m_outcome.removed = removal.removed;
    for (const QString &error : removal.errors) {
        if (m_state.autoRunMode)
            line(error);
        else
            m_removed.append(error);
    }
    if (m_state.autoRunMode && !removal.removed.isEmpty()) {
        if (!m_state.removedFiles)
            m_state.removedFiles.emplace();
        m_state.removedFiles->append(removal.removed);
    }
}

void Job::report()
{
    if (m_state.autoRunMode) {
        created(m_archivePath);
    } else {
        QString text = QString::number(m_count) + QStringLiteral(" files have been saved to ") + m_archivePath;
        if (!m_removed.isEmpty())
            text += QStringLiteral("\n\nOld archives removed (Archive Retention):\n") + m_removed.join(u'\n');
        m_ui.displayMessage(text);
    }
    event(ArchiveEvent::Reported);
}

void Job::fail(const std::exception_ptr &error)
{
    m_outcome.status = ArchiveOutcome::Failed;
    QString detail;
    try {
        std::rethrow_exception(error);
    } catch (const DetailedFailure &failure) {
        m_outcome.error = failure.message;
        failureReport(failure.message, failure.file);
        return;
    } catch (const StandardFailure &failure) {
        m_outcome.error = failure.reason;
    } catch (const ZipError &e) {
        m_outcome.error = e.message();
    } catch (const std::exception &e) {
        m_outcome.error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        m_outcome.error = QStringLiteral("unexpected failure");
    }
    switch (m_category.failureReport) {
    case ArchiveCategory::FailureReport::Standard:
        failureReport(ArchiveJob::failureText());
        break;
    case ArchiveCategory::FailureReport::MessageInEveryMode:
        m_ui.displayMessage(m_category.failureMessage);
        // An unattended run that failed says so in its summary too.
        if (m_state.autoRunMode && !m_category.texts.failed.isEmpty())
            line(m_category.texts.failed);
        break;
    }
}

} // namespace

ArchiveTexts ArchiveTexts::forWord(const QString &word)
{
    ArchiveTexts texts;
    texts.failed = QStringLiteral("ERROR: Auto Archiving/Emailing %1 Files").arg(word);
    texts.noFiles = QStringLiteral("ERROR: Auto Archiving/Emailing %1 Files: NO FILES").arg(word);
    texts.diskError = QStringLiteral("ERROR: Auto Archiving %1 Files: ERROR ACCESSING DISK").arg(word);
    texts.tooLarge = QStringLiteral("ERROR: Auto Archiving %1 Files: FILE TOO LARGE").arg(word);
    texts.copyFailed = QStringLiteral("ERROR: Auto Archiving %1 Files: COPY TO DESTINATION FAILED").arg(word);
    texts.emailSkip = QStringLiteral("FILE SKIPPED: Emailing %1 Files: FILE TOO LARGE").arg(word);
    return texts;
}

ArchiveCategory ArchiveCategory::forRow(CategoryId id)
{
    ArchiveCategory c;
    c.id = id;
    c.name = CategoryTable::caption(id);
    c.prefix = CategoryTable::archivePrefix(id);
    c.texts = ArchiveTexts::forWord(CategoryTable::lineWord(id));
    return c;
}

ArchiveEnvironment::ArchiveEnvironment()
    : freeSpace([](const QString &folder) { return ::freeSpace(folder); }),
      copyFile([](const QString &from, const QString &to) { return ::copyFile(from, to); }),
      waitForNextSecond([] { QThread::msleep(1000 - QTime::currentTime().msec() + 5); })
{
}

ArchiveOutcome ArchiveJob::run(FlowContext &ctx, const ArchiveCategory &category,
                               const ArchiveEnvironment &environment)
{
    // The staging copies all land in one folder.
    const FolderListingScope listings;
    return Job(ctx, category, environment).run();
}

namespace {

// A stamp goes into a file name: it keeps only what Windows accepts there, no pattern letter the
// format left unformatted, and no dot or blank at its end ("..._ч..zip"); otherwise the numbers.
QString nameStamp(QString text, const QString &format, const QString &numeric)
{
    while (!text.isEmpty() && (text.back() == u'.' || text.back() == u' ' || text.back() == u'_'))
        text.chop(1);
    if (text.isEmpty() || !isWindowsName(text) || !formatsEveryLetter(format))
        return numeric;
    return text;
}

} // namespace

QString ArchiveJob::dateStamp(const Clock &clock)
{
    const QDate date = clock.now().date();
    return nameStamp(shortDateText(date).replace(u'/', u'_'), shortDateFormat(),
                     QStringLiteral("%1_%2_%3").arg(date.month()).arg(date.day()).arg(date.year()));
}

QString ArchiveJob::timeStamp(const Clock &clock)
{
    const QTime time = clock.now().time();
    return nameStamp(longTimeText(time).replace(u':', u'_').replace(u' ', u'_'), longTimeFormat(),
                     time.toString(QStringLiteral("H_mm_ss")));
}

QString ArchiveJob::archiveName(const QString &prefix, const Clock &clock)
{
    const QString date = dateStamp(clock);
    return prefix + date + u' ' + timeStamp(clock) + QStringLiteral(".zip");
}

QString ArchiveJob::dataArchiveFolder(const QString &directoryFolder, const QString &brand)
{
    return includeTrailingBackslash(windowsJoin(directoryFolder, brand + QStringLiteral(" Archive Folder")));
}

QString ArchiveJob::failureText()
{
    return QStringLiteral("Database directory does not exist. Please contact ") +
           QString::fromLatin1(Contact::SupportEmail) + QStringLiteral(" for assistance");
}

namespace ArchiveCategories {

const ArchiveCategory &logFiles()
{
    static const ArchiveCategory category = [] {
        ArchiveCategory c = ArchiveCategory::forRow(CategoryId::Log);
        ArchiveFileGroup tables;
        tables.kind = ArchiveFileGroup::Kind::Names;
        for (const char *table : {"History", "Pending", "CommLog"}) {
            for (const char *ext : {".DB", ".PX", ".MB", ".HBK"})
                tables.names.append(QString::fromLatin1(table) + QString::fromLatin1(ext));
        }
        ArchiveFileGroup commError;
        commError.kind = ArchiveFileGroup::Kind::Direct;
        commError.names = QStringList{QStringLiteral("C:\\CommError.txt")};
        commError.counting = ArchiveCounting::None;
        c.groups = {tables, commError};
        return c;
    }();
    return category;
}

} // namespace ArchiveCategories
