#pragma once

#include "platform/dosattributes.h"

#include <QString>

// DOS attributes of Windows paths, kept as dosattributes.h says.

// The attributes of a file or folder (Windows or native path); -1 when it does not exist.
// The directory bit always follows what the entry is, whatever the stored value says.
int fileAttributes(const QString &windowsPath);

// Stores the attributes (the directory bit is ignored) as "user.DOSATTRIB" in the text form
// Wine writes ("0x22"), and mirrors read-only onto the write permission of files. False when
// the entry is missing or its file system keeps no user extended attributes.
bool setFileAttributes(const QString &windowsPath, int attributes);
