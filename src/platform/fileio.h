#pragma once

#include <QtGlobal>

// Whole reads and writes on file descriptors: the loops every caller of read(2) and write(2)
// needs for interrupted calls and short counts.

// Writes all of length bytes; false with errno set when a write failed (ENOSPC when the disk took
// nothing more).
bool writeAll(int fd, const char *data, qint64 length);

// Reads exactly length bytes from offset; false when the file ended first or a read failed.
bool readAllAt(int fd, char *into, qint64 length, qint64 offset);
