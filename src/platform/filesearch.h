#pragma once

#include "platform/fileattributes.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// Directory searches as the Windows find-first/find-next calls make them, and the drive probe
// built on them.

// How a search ended, as the Windows error codes the callers compare with.
enum class FindError {
    None = 0,
    FileNotFound = 2, // the folder is there, nothing matches
    PathNotFound = 3, // no such folder (or drive)
    AccessDenied = 5,
    NotReady = 21, // the folder cannot be read for another reason
};

struct FoundFile {
    QString name; // as spelled on disk
    int attributes = 0;
    qint64 size = 0; // 0 for folders
    QDateTime lastModified;
};

// The entries of a folder whose names match a Windows mask (see wildcard.h). attributes works
// as in the find-first call: plain files always come, hidden, system and folder entries only
// when their bits are in attributes (FileAttr::AnyFile takes everything). "." and ".." are
// never listed. A mask may carry a folder part ("sub\*.db"); an empty folder is the current
// one. Entries come sorted by name without regard to case (NTFS order), so runs repeat.
// Dangling links are skipped. error, when given, says how the search ended.
QList<FoundFile> findEntries(const QString &folderWindowsPath, const QString &mask,
                             int attributes = FileAttr::AnyFile, FindError *error = nullptr);

// The names of findEntries.
QStringList findFiles(const QString &folderWindowsPath, const QString &mask,
                      int attributes = FileAttr::AnyFile);

// Drive probe: a search of "X:\*.*" with any attributes.
enum class DriveProbe {
    DiskWithFiles, // a first entry was found
    EmptyDisk,     // the search found that nothing matches
    NoDisk,        // any other ending: no such drive, dangling link, unreadable
};
DriveProbe probeDrive(QChar letter);

// "Disk with files found.", "Empty Disk Found." or "NO Disk in Drive".
QString driveProbeText(DriveProbe result);

// Upper-case letters of the drives present in the Wine prefix's dosdevices folder (also those
// whose link points nowhere: a drive without its medium), in alphabetical order.
QStringList availableDrives();
