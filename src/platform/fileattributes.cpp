/*
 * Maps Windows paths to native ones and applies the DOS attribute rules to the real entry. Reading
 * uses stat, so links are followed. Writing stores the hex text and, for files only, keeps the
 * write permission bits in line with the read-only bit.
 */
#include "platform/fileattributes.h"

#include "platform/paths.h"

#include <QFile>

#include <sys/stat.h>
#include <sys/xattr.h>

int fileAttributes(const QString &windowsPath)
{
    const QString native = toNativePath(windowsPath);
    struct stat st;
    if (native.isEmpty() || ::stat(QFile::encodeName(native).constData(), &st) != 0)
        return -1;
    // Writable here means any write permission bit is set, whoever owns the file.
    return entryAttributes(native, S_ISDIR(st.st_mode), st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH));
}

bool setFileAttributes(const QString &windowsPath, int attributes)
{
    const QString native = toNativePath(windowsPath);
    const QByteArray path = QFile::encodeName(native);
    struct stat st;
    if (native.isEmpty() || ::stat(path.constData(), &st) != 0)
        return false;
    // For example, 0x31 (ReadOnly, Directory, Archive) is stored as 0x21 and written as the text
    // "0x21".
    const int stored = attributes & ~(FileAttr::Directory | FileAttr::VolumeId);
    const QByteArray text = "0x" + QByteArray::number(stored, 16);
    if (::setxattr(path.constData(), DosAttribName, text.constData(), text.size(), 0) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        // Setting read-only clears every write bit. Clearing it on a file with no write bits gives
        // back only the owner's write bit. chmod runs only when the mode really changes.
        mode_t mode = st.st_mode & 07777;
        if (stored & FileAttr::ReadOnly)
            mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
        else if (!(mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
            mode |= S_IWUSR;
        if (mode != (st.st_mode & 07777) && ::chmod(path.constData(), mode) != 0)
            return false;
    }
    return true;
}
