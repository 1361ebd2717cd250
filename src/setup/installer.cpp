/*
 * Installs files, menu and desktop entries, registry values and a manifest into a destination
 * folder in a way that any interruption can be undone or completed. A Run first takes a per-folder
 * lock and gathers every item and its size. It then copies each file beside its target under a
 * temporary suffix, swaps the copies in, writes shortcuts and registry values, writes the manifest
 * the same way and finally appends a commit step. Each change is appended to a journal in the
 * destination and synced before it is made. undo replays that journal backwards to restore the
 * earlier state, finish deletes the backups after a commit, and recover picks between the two for
 * a journal left by a killed run.
 */
#include "setup/installer.h"

#include "platform/registry.h"
#include "setup/manifest.h"
#include "setup/setupscript.h"
#include "setup/shortcuts.h"
#include "setup/uninstaller.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace Installer {

QString cancelledText() { return QStringLiteral("The installation was cancelled."); }

// A running install and recover both derive the journal from the destination alone, so a later run
// in the same folder finds the journal of one that was killed.
QString journalPath(const QString &destination)
{
    return QDir(destination).filePath(QStringLiteral("setup.journal"));
}

QString busyText() { return QStringLiteral("Another setup or uninstall is working in this folder; try again when it has ended."); }

std::unique_ptr<QLockFile> lockFolder(const QString &destination)
{
    // Outside the folder, which may not exist yet and is removed when the run is undone.
    const QByteArray id = QCryptographicHash::hash(QDir::cleanPath(destination).toUtf8(), QCryptographicHash::Sha1).toHex();
    // The lock name hashes the cleaned path, so "/opt/x/" and "/opt/x" share one lock; tryLock(0)
    // fails at once instead of waiting when another process holds it.
    auto lock = std::make_unique<QLockFile>(QDir::temp().filePath(QStringLiteral("tessary-setup-%1.lock").arg(QLatin1String(id))));
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

namespace {

// Suffixes appended to a target path: the new copy waits under NewSuffix until it is swapped in,
// and a replaced file waits under OldSuffix until the run is finished or undone.
const QString NewSuffix = QStringLiteral(".setup-new");
const QString OldSuffix = QStringLiteral(".setup-old");

// Builds a step that holds only its op field, as used for the final commit line.
QJsonObject op(const char *name) { return QJsonObject{{QStringLiteral("op"), QLatin1String(name)}}; }

// Flushes Qt's buffer and, outside Windows, forces the data to disk with fsync; on Windows only
// the flush is done. Returns false on any failure.
bool syncFile(QFile &f)
{
    if (!f.flush())
        return false;
#ifndef Q_OS_WIN
    return ::fsync(f.handle()) == 0;
#else
    return true;
#endif
}

// Steps recorded one JSON object a line, on disk before the step is taken.
class Journal {
public:
    explicit Journal(const QString &path) : m_file(path) {}

    // Append mode keeps lines already in the file; prepare calls recover before this, and recover
    // deletes any earlier journal, so a new run starts with an empty one.
    bool open() { return m_file.open(QIODevice::WriteOnly | QIODevice::Append); }
    bool add(const QJsonObject &step)
    {
        // Each step is one compact JSON line, and add succeeds only when the whole line was
        // written and synced, so callers make a change only after its record is on disk.
        const QByteArray line = QJsonDocument(step).toJson(QJsonDocument::Compact) + '\n';
        return m_file.write(line) == line.size() && syncFile(m_file);
    }
    void close() { m_file.close(); }

    static QList<QJsonObject> read(const QString &path)
    {
        QList<QJsonObject> steps;
        QFile f(path);
        // A missing or unreadable journal gives an empty list, which undo and finish treat as
        // nothing to do and committed treats as not committed.
        if (!f.open(QIODevice::ReadOnly))
            return steps;
        while (!f.atEnd()) {
            const QJsonDocument d = QJsonDocument::fromJson(f.readLine());
            if (d.isObject()) // a line cut short by a kill is ignored: its step was not taken
                steps << d.object();
        }
        return steps;
    }

private:
    QFile m_file;
};

void undo(const QString &journal)
{
    const QList<QJsonObject> steps = Journal::read(journal);
    QStringList dirs;
    // Steps are reverted last to first, so each one meets the state the later steps left behind.
    for (auto it = steps.crbegin(); it != steps.crend(); ++it) {
        const QJsonObject &s = *it;
        const QString kind = s.value(QStringLiteral("op")).toString();
        const QString path = s.value(QStringLiteral("path")).toString();
        if (kind == u"new") {
            // Removes the half-written or unused copy; if it was already renamed into place,
            // nothing by that name is left and the remove does nothing.
            QFile::remove(path + NewSuffix);
        } else if (kind == u"swap") {
            const QString backup = path + OldSuffix;
            // A backup means the original was moved away, so the new file is deleted and the
            // backup renamed back.
            if (QFileInfo::exists(backup)) {
                QFile::remove(path);
                QFile::rename(backup, path);
            } else if (!s.value(QStringLiteral("hadOriginal")).toBool()) {
                QFile::remove(path);
            } // else: the original was never moved away and is still in place
        } else if (kind == u"reg") {
            const auto hive = Registry::Hive(s.value(QStringLiteral("hive")).toInt());
            const QString key = s.value(QStringLiteral("key")).toString();
            const QString ident = s.value(QStringLiteral("ident")).toString();
            // The step carries "old" only when a value existed before, so its presence decides
            // between restoring that value and deleting the one the run created.
            if (s.value(QStringLiteral("old")).isString())
                Registry::writeString(hive, key, ident, s.value(QStringLiteral("old")).toString());
            else
                Registry::deleteValue(hive, key, ident);
        } else if (kind == u"mkdir") {
            dirs << path;
        }
    }
    // The journal is deleted before the folders because the destination holding it may be one of
    // them; rmdir only removes empty folders, so a folder with other content stays.
    QFile::remove(journal);
    for (const QString &d : dirs) // innermost first: they were recorded outermost first
        QDir().rmdir(d);
}

// Runs after a commit: every new file is already in place, so only the backups of replaced files
// are deleted, then the journal.
void finish(const QString &journal)
{
    for (const QJsonObject &s : Journal::read(journal)) {
        if (s.value(QStringLiteral("op")).toString() == u"swap")
            QFile::remove(s.value(QStringLiteral("path")).toString() + OldSuffix);
    }
    QFile::remove(journal);
}

bool committed(const QString &journal)
{
    const QList<QJsonObject> steps = Journal::read(journal);
    // A run counts as committed only when its last readable step is the commit line; an empty or
    // missing journal does not.
    return !steps.isEmpty() && steps.last().value(QStringLiteral("op")).toString() == u"commit";
}

// One file to write. size counts toward progress and is set only for items copied from a source,
// so data items stay at 0; sha256 holds the hex digest of the written bytes for the manifest.
struct Item {
    Item(const QString &t, const QString &s, const QByteArray &d, bool x) : target(t), source(s), data(d), executable(x) {}
    QString target;
    QString source; // file or resource to copy; empty: data
    QByteArray data;
    bool executable = false;
    qint64 size = 0;
    QByteArray sha256;
    bool shortcut = false;
};

// Holds the state of one installation from prepare to commit; go is its only entry point, and the
// folder lock is held for as long as the object lives.
class Run {
public:
    Run(const InstallOptions &o, const ProgressFn &p, const std::atomic<bool> *c)
        : m_options(o), m_progress(p), m_cancel(c), m_journal(journalPath(o.destination))
    {
    }

    QString go()
    {
        // prepare and carryOut return an empty string on success. On an error the journal is
        // closed; if it had been opened, undo reverts everything it records, otherwise only the
        // folders made so far are removed.
        QString error = prepare();
        if (error.isEmpty())
            error = carryOut();
        if (!error.isEmpty()) {
            m_journal.close();
            if (m_journalOpen)
                undo(journalPath(m_options.destination));
            else
                removeCreatedDirs();
        }
        return error;
    }

private:
    // A null cancel pointer means the run cannot be cancelled.
    bool cancelled() const { return m_cancel && m_cancel->load(); }

    // Makes the folders up to `dir`, remembering (outermost first) those it created.
    bool makePath(const QString &dir)
    {
        QStringList missing;
        QString d = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
        // Walks upward until it reaches an existing folder: for "/opt/a/b" with only "/opt"
        // present, missing becomes ["/opt/a", "/opt/a/b"], and the folders are made in that order.
        // The parent == d test stops at the root.
        while (!QFileInfo(d).isDir()) {
            missing.prepend(d);
            const QString parent = QFileInfo(d).absolutePath();
            if (parent == d)
                break;
            d = parent;
        }
        for (const QString &m : std::as_const(missing)) {
            if (!QDir().mkdir(m))
                return false;
            // Every folder made is kept for the manifest and, once the journal is open, journaled
            // so that undo removes it.
            m_createdDirs << m;
            if (m_journalOpen && !m_journal.add(QJsonObject{{QStringLiteral("op"), QStringLiteral("mkdir")},
                                                             {QStringLiteral("path"), m}}))
                return false;
        }
        return true;
    }

    void removeCreatedDirs()
    {
        // Used only when the journal never opened; reverse order removes inner folders before
        // outer ones.
        for (auto it = m_createdDirs.crbegin(); it != m_createdDirs.crend(); ++it)
            QDir().rmdir(*it);
    }

    // Checks the destination, takes the lock and gathers every item and its size before anything
    // is copied, so a missing resource fails after at most the destination folders were made.
    QString prepare()
    {
        const QString dest = m_options.destination;
        if (dest.isEmpty() || !QDir::isAbsolutePath(dest))
            return QStringLiteral("The destination folder must be a full path: ") + dest;
        if (QFileInfo(dest).exists() && !QFileInfo(dest).isDir())
            return QStringLiteral("The destination is a file, not a folder: ") + dest;
        // The lock is taken before recover, so no other setup or uninstall works on the same
        // journal in the meantime.
        m_lock = lockFolder(dest);
        if (!m_lock)
            return busyText();
        recover(dest);
        if (!makePath(dest))
            return QStringLiteral("The destination folder cannot be created: ") + dest;
        if (!m_journal.open())
            return QStringLiteral("The destination folder cannot be written: ") + dest;
        m_journalOpen = true;
        // The journal lives in the destination, so its folders are made before the journal exists
        // and are journaled only once it is open.
        for (const QString &d : std::as_const(m_createdDirs))
            if (!m_journal.add(QJsonObject{{QStringLiteral("op"), QStringLiteral("mkdir")}, {QStringLiteral("path"), d}}))
                return QStringLiteral("The destination folder cannot be written: ") + dest;

        const QDir dir(dest);
        const QList<SetupScript::FileGroup> groups = SetupScript::fileGroups();
        // Group indexes are compared with the script's group constants; a deselected help or
        // program group adds no items and no help registrations.
        for (int g = 0; g < groups.size(); ++g) {
            if ((g == SetupScript::HelpGroup && !m_options.helpFiles) ||
                (g == SetupScript::ProgramGroup && !m_options.programFiles))
                continue;
            for (const SetupScript::File &f : groups[g].files) {
                Item item{dir.filePath(f.name), f.resource, {}, f.executable};
                if (!QFileInfo::exists(f.resource))
                    return QStringLiteral("The setup program does not carry the file ") + f.name;
                item.size = QFileInfo(f.resource).size();
                m_items << item;
                if (f.registerAsHelp)
                    m_help << f.name;
            }
        }
        const QString uninstaller = m_options.uninstallerSource;
        if (uninstaller.isEmpty() || !QFileInfo(uninstaller).isFile())
            return QStringLiteral("The uninstaller program cannot be found: ") + uninstaller;
        // The uninstaller is installed whatever groups were chosen, and it is always the last
        // item.
        Item u{dir.filePath(SetupScript::uninstallerFileName()), uninstaller, {}, true};
        u.size = QFileInfo(uninstaller).size();
        m_items << u;
        // m_total is the byte total that progress reports are measured against.
        for (const Item &i : std::as_const(m_items))
            m_total += i.size;
        return {};
    }

    // Copies one file to its new name beside the target, with progress and cancel.
    QString copyAside(Item &item)
    {
        // The "new" step is journaled before the file is created, so undo removes a partial copy
        // even when copying is cut short.
        if (!m_journal.add(QJsonObject{{QStringLiteral("op"), QStringLiteral("new")}, {QStringLiteral("path"), item.target}}))
            return writeError(item.target);
        QFile out(item.target + NewSuffix);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return writeError(item.target);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        CopyProgress p{QFileInfo(item.target).fileName(), 0, item.size, m_done, m_total};
        if (m_progress)
            m_progress(p);
        if (item.source.isEmpty()) {
            if (out.write(item.data) != item.data.size())
                return writeError(item.target);
            hash.addData(item.data);
        } else {
            QFile in(item.source);
            if (!in.open(QIODevice::ReadOnly))
                return QStringLiteral("Cannot read ") + item.source;
            QByteArray chunk;
            // Copies in chunks of 256 KiB: a 600 KiB file gives chunks of 256, 256 and 88 KiB,
            // with a report before the first chunk and after each one, and a cancel check before
            // each write.
            while (!(chunk = in.read(256 * 1024)).isEmpty()) {
                if (cancelled())
                    return cancelledText();
                if (out.write(chunk) != chunk.size())
                    return writeError(item.target);
                hash.addData(chunk);
                p.fileDone += chunk.size();
                p.totalDone = m_done + p.fileDone;
                if (m_progress)
                    m_progress(p);
            }
            // A read error ends the loop just as end of file does, so it is checked after the
            // loop.
            if (in.error() != QFileDevice::NoError)
                return QStringLiteral("Cannot read ") + item.source;
        }
        // The copy is synced before it counts as done, so swapIn only renames a file whose data
        // has reached the disk.
        if (!syncFile(out))
            return writeError(item.target);
        out.close();
        // Execute bits are set on the copy under its temporary name; the rename in swapIn keeps
        // them.
        if (item.executable)
            out.setPermissions(out.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                               QFileDevice::ExeOther);
        item.sha256 = hash.result().toHex();
        // Progress advances by the full size only once the file is complete; data items add 0.
        m_done += item.size;
        return {};
    }

    QString swapIn(const Item &item)
    {
        // The journal records whether a target existed, so that undo, finding no backup, knows
        // whether the file at the target is new.
        const bool had = QFileInfo::exists(item.target);
        if (!m_journal.add(QJsonObject{{QStringLiteral("op"), QStringLiteral("swap")},
                                       {QStringLiteral("path"), item.target},
                                       {QStringLiteral("hadOriginal"), had}}))
            return writeError(item.target);
        if (had) {
            // QFile::rename fails when the new name exists, so any earlier backup is removed
            // first.
            QFile::remove(item.target + OldSuffix);
            if (!QFile::rename(item.target, item.target + OldSuffix))
                return QStringLiteral("Cannot replace ") + QDir::toNativeSeparators(item.target);
        }
        if (!QFile::rename(item.target + NewSuffix, item.target))
            return QStringLiteral("Cannot replace ") + QDir::toNativeSeparators(item.target);
        return {};
    }

    QString writeError(const QString &path)
    {
        return QStringLiteral("Cannot write ") + QDir::toNativeSeparators(path) +
               QStringLiteral(" (disk full or no access)");
    }

    // Shortcut files go through the same copy-aside and swap path as installed files, so undo
    // removes or restores them in the same way.
    QString addShortcuts()
    {
        const Shortcuts::Locations where = Shortcuts::locations();
        // A blank or whitespace-only menu folder falls back to the default name.
        const QString folder = m_options.menuFolder.trimmed().isEmpty() ? SetupScript::DefaultMenuFolder
                                                                         : m_options.menuFolder.trimmed();
        const QString folderSlug = Shortcuts::slug(folder);
        const QDir dest(m_options.destination);
        const QString agent = dest.filePath(SetupScript::agentFileName());
        const QString menuDir = where.applications + QLatin1Char('/') + folderSlug;

        struct Link {
            QString dir, file;
            QByteArray data;
        };
        QList<Link> links;
        QStringList ids;
        const QString product = SetupScript::ProductName;
        const QByteArray agentEntry = Shortcuts::desktopEntry(
            product, QStringLiteral("Archives, restores and mails polling data"), {agent}, m_options.destination);
        // The program entry is added only with program files and the help entry only with help
        // files; the uninstall entry is always added.
        if (m_options.programFiles)
            links << Link{menuDir, QStringLiteral("tessary-archive-agent.desktop"), agentEntry};
        if (m_options.helpFiles)
            links << Link{menuDir, QStringLiteral("tessary-archive-agent-help.desktop"),
                          Shortcuts::desktopEntry(product + QStringLiteral(" Help"),
                                                  QStringLiteral("The user manual of the archive agent"),
                                                  {QStringLiteral("xdg-open"),
                                                   dest.filePath(SetupScript::helpFileName())},
                                                  {})};
        links << Link{menuDir, QStringLiteral("uninstall-tessary-archive-agent.desktop"),
                      Shortcuts::desktopEntry(QStringLiteral("Uninstall ") + product,
                                              QStringLiteral("Removes the archive agent"),
                                              {dest.filePath(SetupScript::uninstallerFileName()), product},
                                              m_options.destination)};
        // The menu file lists only the entries added so far, each as slug, dash and file name;
        // slug "x" with "y.desktop" gives "x-y.desktop". The directory file, the menu file and the
        // desktop link added later are not in it.
        for (const Link &l : std::as_const(links))
            ids << folderSlug + QLatin1Char('-') + l.file;
        const QString directoryFile = folderSlug + QStringLiteral(".directory");
        const QString owner = SetupScript::ProductName + QStringLiteral(" in ") + m_options.destination;
        links << Link{where.desktopDirectories, directoryFile, Shortcuts::directoryEntry(folder, owner)};
        links << Link{where.mergedMenus, folderSlug + QStringLiteral(".menu"),
                      Shortcuts::menuFile(folder, directoryFile, ids, owner)};
        if (m_options.programFiles)
            links << Link{where.desktop, QStringLiteral("tessary-archive-agent.desktop"), agentEntry};

        for (const Link &l : std::as_const(links)) {
            // makePath journals any folder it creates, so undo removes shortcut folders as well.
            if (!makePath(l.dir))
                return QStringLiteral("Cannot create the folder ") + QDir::toNativeSeparators(l.dir);
            Item item{QDir(l.dir).filePath(l.file), {}, l.data, true};
            item.shortcut = true;
            QString e = copyAside(item);
            if (e.isEmpty())
                e = swapIn(item);
            if (!e.isEmpty())
                return e;
            // Kept for the manifest, together with the digest copyAside filled in.
            m_shortcuts << item;
        }
        return {};
    }

    QString writeRegistry(const QString &key, const QString &ident, const QString &value)
    {
        // The current value is read first so the journal step can carry it; the step is journaled
        // before the write, and any failure returns an error naming the key, identifier and value.
        const std::optional<QString> old = Registry::readString(SetupScript::Hive, key, ident);
        QJsonObject step{{QStringLiteral("op"), QStringLiteral("reg")},
                         {QStringLiteral("hive"), int(SetupScript::Hive)},
                         {QStringLiteral("key"), key},
                         {QStringLiteral("ident"), ident}};
        if (old)
            step.insert(QStringLiteral("old"), *old);
        if (!m_journal.add(step) || !Registry::writeString(SetupScript::Hive, key, ident, value))
            return QStringLiteral("Cannot install into registry. Key: %1 Ident: %2 Value %3").arg(key, ident, value);
        // Only values that were actually written enter the manifest.
        m_manifest.registry << ManifestRegistry{int(SetupScript::Hive), key, ident, value};
        return {};
    }

    QString carryOut()
    {
        // Every copy is made before any is swapped in, so a cancel or a write error during copying
        // leaves all existing files untouched; after the check below, the run can no longer be
        // cancelled.
        for (Item &item : m_items) {
            if (cancelled())
                return cancelledText();
            const QString e = copyAside(item);
            if (!e.isEmpty())
                return e;
        }
        if (cancelled())
            return cancelledText();
        for (const Item &item : std::as_const(m_items)) {
            const QString e = swapIn(item);
            if (!e.isEmpty())
                return e;
        }
        QString e = addShortcuts();
        if (!e.isEmpty())
            return e;

        // A registry folder made here is the installation's, so the uninstaller removes it again.
        // When it cannot be made, the first value written says so.
        const QString hive = Registry::hiveFile(SetupScript::Hive);
        if (!hive.isEmpty())
            makePath(QFileInfo(hive).absolutePath());
        const QString folder = QDir::toNativeSeparators(m_options.destination);
        // One help registration is written per file marked for it, each with the destination in
        // native separators as its value.
        for (const QString &help : std::as_const(m_help)) {
            e = writeRegistry(SetupScript::HelpKey, SetupScript::helpIdent(help), folder);
            if (!e.isEmpty())
                return e;
        }
        // UninstallString is the entry otherInstallation later reads to find this folder.
        e = writeRegistry(SetupScript::UninstallKey, QStringLiteral("DisplayName"), SetupScript::ProductName);
        if (e.isEmpty())
            e = writeRegistry(SetupScript::UninstallKey, QStringLiteral("UninstallString"),
                              SetupScript::uninstallString(m_options.destination));
        if (!e.isEmpty())
            return e;

        // The list the uninstaller works from, merged with that of an earlier installation here.
        const QString manifestPath = QDir(m_options.destination).filePath(SetupScript::ManifestName);
        // The manifest lists every folder this run made, including shortcut and registry folders,
        // and every installed file and shortcut with its digest.
        m_manifest.dirs = m_createdDirs;
        for (const Item &i : std::as_const(m_items))
            m_manifest.files << ManifestFile{i.target, i.sha256};
        for (const Item &i : std::as_const(m_shortcuts))
            m_manifest.files << ManifestFile{i.target, i.sha256};
        // A missing or unreadable earlier manifest is replaced by an empty one, so a first
        // installation writes only this run's list.
        Manifest merged = Manifest::read(manifestPath).value_or(Manifest{});
        merged.merge(m_manifest);
        // Written aside and swapped in like the other files, so a failure restores the earlier
        // manifest.
        Item manifest{manifestPath, {}, merged.toJson(), false};
        e = copyAside(manifest);
        if (e.isEmpty())
            e = swapIn(manifest);
        if (!e.isEmpty())
            return e;
        // Before this line recover undoes the run; after it, recover only deletes backups.
        if (!m_journal.add(op("commit")))
            return writeError(journalPath(m_options.destination));
        m_journal.close();
        finish(journalPath(m_options.destination));
        return {};
    }

    InstallOptions m_options;
    std::unique_ptr<QLockFile> m_lock;
    ProgressFn m_progress;
    const std::atomic<bool> *m_cancel;
    Journal m_journal;
    // True once the journal is open; go uses it to choose between undo and removeCreatedDirs.
    bool m_journalOpen = false;
    // Outermost first, in the order makePath made them.
    QStringList m_createdDirs;
    QList<Item> m_items;
    QList<Item> m_shortcuts;
    QStringList m_help;
    // Byte counts sent in progress reports.
    qint64 m_total = 0;
    qint64 m_done = 0;
    Manifest m_manifest;
};

} // namespace

QString otherInstallation(const QString &destination)
{
    // The uninstall entry names the one installation the menu, the desktop and the entry belong to.
    const std::optional<QString> entry =
        Registry::readString(SetupScript::Hive, SetupScript::UninstallKey, QStringLiteral("UninstallString"));
    if (!entry || !entry->startsWith(u'"'))
        return {};
    // Takes the path between the leading quote and the next one: an entry of "\"/opt/a/uninstall\"
    // X" gives "/opt/a". That folder is returned only if it differs from destination and still
    // holds a manifest.
    const QString uninstaller = QDir::fromNativeSeparators(entry->mid(1, entry->indexOf(u'"', 1) - 1));
    const QString folder = QDir::cleanPath(QFileInfo(uninstaller).absolutePath());
    if (folder == QDir::cleanPath(QDir::fromNativeSeparators(destination)) ||
        !QFileInfo::exists(QDir(folder).filePath(SetupScript::ManifestName)))
        return {};
    return folder;
}

QString install(const InstallOptions &options, const ProgressFn &progress, const std::atomic<bool> *cancel)
{
    InstallOptions o = options;
    // Normalized so it compares equal to the cleaned folder otherInstallation derives.
    o.destination = QDir::cleanPath(QDir::fromNativeSeparators(o.destination));
    // A second copy would take over the shortcuts and the uninstall entry of the first, and
    // removing either would strip the other of them: one installation at a time.
    const QString other = otherInstallation(o.destination);
    if (!other.isEmpty()) {
        if (!o.replaceOther)
            return QStringLiteral("%1 is already installed in %2. Uninstall it first, or let the setup replace it "
                                  "(the copy there is then uninstalled).")
                .arg(SetupScript::ProductName, QDir::toNativeSeparators(other));
        // The other copy is removed before this run starts, so it stays removed even if this run
        // then fails.
        const UninstallResult removed = Uninstaller::uninstall(other);
        if (!removed.error.isEmpty())
            return QStringLiteral("The copy in %1 could not be uninstalled: %2")
                .arg(QDir::toNativeSeparators(other), removed.error);
    }
    return Run(o, progress, cancel).go();
}

bool recover(const QString &destination)
{
    const QString journal = journalPath(destination);
    if (!QFileInfo::exists(journal))
        return false;
    // Only a journal that ends in a commit is finished; any other, an empty one included, is
    // undone.
    if (committed(journal))
        finish(journal);
    else
        undo(journal);
    return true;
}

} // namespace Installer
