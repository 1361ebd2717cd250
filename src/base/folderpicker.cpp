/*
 * Keeps the state behind a folder-picking dialog: a drive letter, the folder names below its root,
 * and the folder last shown on each drive. Every move (setFolder, openComponent, openSubfolder,
 * changeDrive) goes through show(). show() refuses a drive whose root is absent, falls back to the
 * deepest folder that exists, and uses the names as they are spelled on disk. changeDrive asks a
 * probe and shares a flag owned by the dialog: after a failed probe the flag is set, and the next
 * call only clears it. makeFolder creates folders but never changes the folder shown.
 */
#include "base/folderpicker.h"

#include "platform/fileattributes.h"
#include "platform/paths.h"

#include <QRegularExpression>

namespace {

QString rootOf(QChar letter)
{
    // 'C' becomes "C:\".
    return QString(letter) + QLatin1String(":\\");
}

QString pathOf(QChar letter, const QStringList &parts)
{
    return rootOf(letter) + parts.join(u'\\');
}

// "D:\a\..\b", "d:/a/b", "\a" (on C:) into a drive letter and folder names; false for shares,
// devices and paths without a root, which the drive list cannot show.
bool splitWindowsPath(const QString &path, QChar *letter, QStringList *parts)
{
    QString text = path;
    text.replace(u'/', u'\\');
    if (text.startsWith(QLatin1String("\\\\")))
        return false;
    QString rest;
    // Only an ASCII letter followed by a colon counts as a drive. For example, "d:\a\..\b" gives
    // the letter D and the remainder "\a\..\b", which reduces to ["b"].
    if (text.size() >= 2 && text.at(1) == u':' && text.at(0).isLetter() && text.at(0).unicode() < 128) {
        *letter = text.at(0).toUpper();
        rest = text.mid(2);
    } else if (text.startsWith(u'\\')) {
        *letter = u'C';
        rest = text;
    } else {
        return false;
    }
    parts->clear();
    for (const QString &piece : rest.split(u'\\', Qt::SkipEmptyParts)) {
        if (piece == QLatin1String("."))
            continue;
        if (piece == QLatin1String("..")) {
            // A ".." above the root is dropped, not refused: "C:\..\x" gives ["x"].
            if (!parts->isEmpty())
                parts->removeLast();
            continue;
        }
        parts->append(piece);
    }
    return true;
}

// Windows drops trailing blanks and dots from each name it creates and refuses names it cannot
// spell; doing the same keeps folders reachable from the Windows side.
bool windowsFolderName(const QString &name, QString *cleaned)
{
    QStringList pieces;
    // Splits on both kinds of slash. Each non-empty piece must pass isWindowsName before it is
    // trimmed.
    for (QString piece : name.split(QRegularExpression(QStringLiteral("[\\\\/]")))) {
        if (!piece.isEmpty() && !isWindowsName(piece))
            return false;
        // "." and ".." keep their dots. Other pieces lose trailing blanks and dots, so "Backup. "
        // becomes "Backup".
        if (piece != QLatin1String(".") && piece != QLatin1String("..")) {
            while (piece.endsWith(u' ') || piece.endsWith(u'.'))
                piece.chop(1);
        }
        pieces.append(piece);
    }
    *cleaned = pieces.join(u'\\');
    // Something besides separators must remain. A name made only of slashes ("/" gives "\") is
    // refused, and so is a name whose only piece is trimmed to nothing.
    return !QString(*cleaned).remove(u'\\').isEmpty();
}

} // namespace

FolderPicker::FolderPicker(bool &ignoreNextChange, Notify noDisk, Probe probe)
    : m_ignoreNextChange(ignoreNextChange), m_noDisk(std::move(noDisk)), m_probe(std::move(probe))
{
}

bool FolderPicker::show(QChar letter, const QStringList &parts)
{
    // When the drive root is missing, the state stays as it was and false lets the caller try
    // another drive.
    if (!directoryExists(rootOf(letter)))
        return false;
    int depth = int(parts.size());
    // Drops names from the end until the path exists. "C:\Backup\2005\x" with only Backup present
    // shows ["Backup"].
    while (depth > 0 && !directoryExists(pathOf(letter, parts.mid(0, depth))))
        --depth;
    QStringList shown = parts.mid(0, depth);

    // The names as spelled on disk ("backup" typed, "Backup" there).
    const QString base = driveFolder(letter) + u'/';
    const QString native = toNativePath(pathOf(letter, shown));
    if (depth > 0 && native.startsWith(base)) {
        // The on-disk names are taken only when there are exactly as many as the names shown, so
        // the list and the path match name for name.
        const QStringList onDisk = native.mid(base.size()).split(u'/', Qt::SkipEmptyParts);
        if (onDisk.size() == shown.size())
            shown = onDisk;
    }

    m_drive = letter;
    m_parts = shown;
    // changeDrive returns to this folder when the drive is chosen again.
    m_lastOnDrive.insert(letter, shown);
    return true;
}

void FolderPicker::setFolder(const QString &windowsPath)
{
    QChar letter;
    QStringList parts;
    // Tries in this order: the given path, then C:\, then the root of each drive in the order
    // availableDrives gives.
    if (splitWindowsPath(windowsPath, &letter, &parts) && show(letter, parts))
        return;
    if (show(u'C', {}))
        return;
    for (const QString &drive : availableDrives()) {
        if (show(drive.at(0), {}))
            return;
    }
    m_drive = u'C';
    m_parts.clear();
}

QString FolderPicker::folder() const
{
    return pathOf(m_drive, m_parts);
}

QStringList FolderPicker::components() const
{
    // The root comes first, so openComponent(0) shows the root and openComponent(n) shows the
    // first n names.
    return QStringList{rootOf(m_drive)} + m_parts;
}

QStringList FolderPicker::subfolders() const
{
    QStringList names;
    // The list is read from disk again on every call, for the folder shown at that moment.
    const QList<FoundFile> entries = findEntries(folder(), QStringLiteral("*.*"), FileAttr::Directory);
    for (const FoundFile &entry : entries) {
        if (entry.attributes & FileAttr::Directory)
            names.append(entry.name);
    }
    return names;
}

void FolderPicker::openComponent(int index)
{
    // An index equal to the number of names shows the current folder again, which also checks
    // again that it still exists.
    if (index >= 0 && index <= m_parts.size())
        show(m_drive, m_parts.mid(0, index));
}

void FolderPicker::openSubfolder(const QString &name)
{
    // If the subfolder does not exist, show() falls back to its parent, so the current folder
    // stays in view.
    show(m_drive, m_parts + QStringList{name});
}

FolderPicker::DriveChange FolderPicker::changeDrive(QChar letter)
{
    // The flag belongs to the dialog and survives each opening of it. Clearing it here skips
    // exactly one call, without probing.
    if (m_ignoreNextChange) {
        m_ignoreNextChange = false;
        return DriveChange::Ignored;
    }
    letter = letter.toUpper();
    // An empty probe function falls back to probeDrive.
    const DriveProbe result = m_probe ? m_probe(letter) : probeDrive(letter);
    if (result == DriveProbe::DiskWithFiles || result == DriveProbe::EmptyDisk) {
        // Goes back to the folder last shown on that drive, or to its root when nothing was shown
        // there yet.
        show(letter, m_lastOnDrive.value(letter));
        return DriveChange::Moved;
    }
    if (m_noDisk)
        m_noDisk(QString::fromLatin1(NoDiskText));
    // Set after the message, so the next changeDrive call is ignored without a probe.
    m_ignoreNextChange = true;
    return DriveChange::NoDisk;
}

bool FolderPicker::makeFolder(const QString &name)
{
    QString cleaned;
    if (!windowsFolderName(name, &cleaned))
        return false;
    // The name is joined with exactly one backslash, whether the folder shown is a root like "C:\"
    // or a subfolder.
    const QString path = includeTrailingBackslash(folder()) + cleaned;
    // A folder that already exists counts as a failure, so true always means a new folder was
    // made.
    if (directoryExists(path))
        return false;
    return forceDirectories(path);
}
