#pragma once

#include <QString>

// The program keeps its paths in Windows form ("C:\tmpArchive\", "D:\Poll\Program Data") and
// turns them into native ones here, right before a file operation.
//
// On Linux a drive letter X: stands for $WINEPREFIX/dosdevices/x: (prefix ~/.wine when the
// variable is unset), the layout Wine gives the polling software. "\" and "/" both separate.
// Each component that exists is found without regard to letter case, as Windows finds it;
// components that do not exist yet keep their spelling, so new files and folders can be made.
//
//   "C:\tmpArchive\"          -> <prefix>/dosdevices/c:/tmpArchive/
//   "d:\POLL\allpolls.db"     -> <prefix>/dosdevices/d:/Poll/AllPolls.DB   (when that exists)
//   "C:"  "C:\"               -> <prefix>/dosdevices/c:   <prefix>/dosdevices/c:/
//   "C:foo"                   -> as "C:\foo" (there is no per-drive current folder here)
//   "\tmpArchive"             -> as "C:\tmpArchive" (a rooted path without a drive is on C:)
//   "\\server\share\x"        -> <prefix>/dosdevices/unc/server/share/x (Wine's place for shares;
//                                missing unless someone linked it, so such paths just don't exist)
//   "\\?\C:\x", "\\?\UNC\s\x" -> as "C:\x", "\\s\x"
//   "\\.\COM1" (devices)      -> "" (no native counterpart)
//   "/srv/poll\Data"          -> /srv/poll/Data (already native: not remapped, still case-blind)
//   "Data\x"                  -> Data/x, relative to the current folder
// "." and ".." are resolved by text, as Windows does; ".." never climbs above a drive's root.
// A trailing separator stays. On Windows itself the path is returned with native separators.

// The Wine prefix in use: $WINEPREFIX, or ~/.wine when unset or empty. Read on every call.
QString winePrefix();

// Native folder a drive letter stands for (<prefix>/dosdevices/x:, lower-case letter);
// empty for anything but a letter A-Z.
QString driveFolder(QChar letter);

// See above. Empty input, device paths and bad drive letters give "".
QString toNativePath(const QString &windowsPath);

// The spelling under which name (no separators) exists in the native folder, found without regard
// to letter case as toNativePath finds it (through the listings of a FolderListingScope); a null
// string when nothing of that name exists. One lookup for a caller that resolved the folder once.
QString existingName(const QString &nativeFolder, const QString &name);

// While one lives on this thread, toNativePath lists each folder at most once for its case-blind
// lookups instead of once per name that does not exist yet: a job that stages or extracts
// thousands of files into one folder stays linear. Names looked up and not found are noted under
// the spelling asked, since the job is about to make them under it. A file made meanwhile under a
// spelling nobody asked for is seen only when a name of it is asked again in another case, so
// make files under the spellings toNativePath gives, and keep a scope to one job (which holds the
// job lock). Scopes nest; the outermost one owns the listings.
class FolderListingScope {
public:
    FolderListingScope();
    ~FolderListingScope();
    FolderListingScope(const FolderListingScope &) = delete;
    FolderListingScope &operator=(const FolderListingScope &) = delete;

private:
    bool m_owner = false;
};

// The native folder of the drive (<prefix>/dosdevices/c:) or share (.../unc/server/share) a
// mapped path lies on; "/" for other absolute native paths, "." for relative ones; empty when
// the path names no whole drive or share ("\\server" alone).
QString volumeRoot(const QString &nativePath);

// The Windows form of a native path through the drive map: under a drive's folder it becomes
// "X:\..." (the deepest drive wins, as C: over a Z: that is "/"); a path outside every drive, or
// with a name Windows cannot spell, stays native. Anything not native is returned as it is.
QString toWindowsPath(const QString &nativePath);

// A name Windows accepts for a file or folder: not empty, no separator, control character or
// any of <>:"|?*.
bool isWindowsName(const QString &name);
// A folder path an archive can be written to: "X:\..." or "\\server\share..." whose names
// Windows accepts, or an absolute native path. Empty, relative ("MyBackups", "C:Backups"), rooted
// on no drive ("\Backups") and names with refused characters are not.
bool isUsableFolderPath(const QString &path);

// Windows path text helpers; "\" and "/" both count as separators, ":" ends a drive. A folder
// in native form ("/srv/poll") is joined with "/" instead of "\".
QString includeTrailingBackslash(const QString &path);           // "C:\a" -> "C:\a\", "" -> "\"
QString excludeTrailingBackslash(const QString &path);           // removes one trailing separator
QString windowsJoin(const QString &folder, const QString &name); // "C:\a" + "b.txt" -> "C:\a\b.txt"
QString extractFileName(const QString &path);                    // "C:\a\b.txt" -> "b.txt"
QString extractFilePath(const QString &path);                    // "C:\a\b.txt" -> "C:\a\"
QString extractFileDir(const QString &path); // "C:\a\b.txt" -> "C:\a", "C:\b.txt" -> "C:\"
QString extractFileExt(const QString &path); // "C:\a\b.txt" -> ".txt", "C:\a.b\c" -> ""
QString changeFileExt(const QString &path, const QString &extension); // ext with its dot

// True for an existing file that is not a folder (links followed).
bool fileExists(const QString &windowsPath);
// True for an existing folder (links followed).
bool directoryExists(const QString &windowsPath);
// Creates the folder with every missing parent; true when it exists afterwards. Never creates
// a drive or share: below a missing one this fails, as on Windows.
bool forceDirectories(const QString &windowsPath);

// Copies a file as the Windows copy call does: an existing destination is replaced unless
// failIfExists, the modification time and DOS attributes come along. The data goes to a
// temporary file beside the destination first and is renamed over it, so a failed copy never
// leaves a half-written destination. Copying a file onto itself fails.
bool copyFile(const QString &source, const QString &destination, bool failIfExists = false);

// Copies the rest of one open file into another, each from where it stands (copy_file_range
// where the kernel offers it, else reads and writes), to the end of the source whatever
// sizeHint (its size as the caller saw it, -1 when unknown) says. Gives the bytes copied, or -1
// with errno set when a read or write failed (ENOSPC for a full disk).
qint64 copyOpenFile(int fromFd, int toFd, qint64 sizeHint = -1);
