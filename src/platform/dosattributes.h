#pragma once

#include <QByteArray>
#include <QString>

// DOS file attributes. They live in the extended attribute "user.DOSATTRIB", where Samba and
// Wine keep them; without it a name beginning with "." is hidden and every file (not folder)
// has the archive bit. A file nobody may write is read-only, as Wine reports it.
namespace FileAttr {
enum : int {
    ReadOnly = 0x01,
    Hidden = 0x02,
    SysFile = 0x04,
    VolumeId = 0x08,
    Directory = 0x10,
    Archive = 0x20,
    AnyFile = 0x3F,
};
} // namespace FileAttr

// The extended attribute that holds them.
inline constexpr char DosAttribName[] = "user.DOSATTRIB";

// The attribute value held in a "user.DOSATTRIB" value: the hex text "0x22" (with or without
// a terminating NUL) or Samba's binary form that follows that text; -1 for anything else.
int parseDosAttrib(const QByteArray &value);

// For directory searches that already know what the entry is: attributes of an existing entry
// at a native path, without another stat.
int entryAttributes(const QString &nativePath, bool isDirectory, bool writable);

// Copies the stored "user.DOSATTRIB" value, if any, between two native paths; true when there
// was nothing to copy or the copy worked.
bool copyDosAttributes(const QString &nativeFrom, const QString &nativeTo);
