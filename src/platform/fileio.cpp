/*
 * Loops around write(2) and pread(2) until the whole length is done. Interrupted calls are
 * retried, and short counts continue from where they stopped.
 */
#include "platform/fileio.h"

#include <cerrno>
#include <unistd.h>

bool writeAll(int fd, const char *data, qint64 length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, size_t(length));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that accepts zero bytes would loop forever, so it is reported as a full
            // disk.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        length -= n;
    }
    return true;
}

bool readAllAt(int fd, char *into, qint64 length, qint64 offset)
{
    while (length > 0) {
        const ssize_t n = ::pread(fd, into, size_t(length), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // pread returning 0 means the file ended before length bytes were read.
        if (n <= 0)
            return false;
        into += n;
        offset += n;
        length -= n;
    }
    return true;
}
