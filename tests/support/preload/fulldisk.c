/* Preloaded into a child process by tests (LD_PRELOAD): writes to files inside the folder named
 * by TESSARY_FULL_DISK_DIR fail with "no space left on device" once TESSARY_FULL_DISK_AFTER
 * bytes have been written there, as on a disk that fills up. With TESSARY_FULL_DISK_SAYS_SO set,
 * the free space asked of that folder is what is left of those bytes, as a full disk says. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

static long long budget = -2; /* -2: not read yet, -1: no limit */
static char folder[4096];
static int saysSo;

static int insideFolder(int fd)
{
    char link[64], target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return 0;
    target[n] = '\0';
    const size_t len = strlen(folder);
    return len > 0 && strncmp(target, folder, len) == 0 && target[len] == '/';
}

static void readSettings(void)
{
    if (budget == -2) {
        const char *after = getenv("TESSARY_FULL_DISK_AFTER");
        const char *dir = getenv("TESSARY_FULL_DISK_DIR");
        budget = after && dir ? atoll(after) : -1;
        if (dir)
            snprintf(folder, sizeof folder, "%s", dir);
        saysSo = getenv("TESSARY_FULL_DISK_SAYS_SO") != NULL;
    }
}

/* How many of count bytes still fit into the folder's file fd; -1 with ENOSPC when none does. */
static ssize_t fitting(int fd, size_t count)
{
    readSettings();
    if (budget >= 0 && count > 0 && insideFolder(fd)) {
        if (budget == 0) {
            errno = ENOSPC;
            return -1;
        }
        if ((long long)count > budget)
            count = (size_t)budget;
        budget -= (long long)count;
    }
    return (ssize_t)count;
}

ssize_t write(int fd, const void *buf, size_t count)
{
    static ssize_t (*real)(int, const void *, size_t);
    if (!real)
        real = (ssize_t(*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
    const ssize_t allowed = fitting(fd, count);
    if (allowed < 0)
        return -1;
    return real(fd, buf, (size_t)allowed);
}

/* Copies made by the kernel fill the disk as writes do. */
ssize_t copy_file_range(int in, off_t *inOffset, int out, off_t *outOffset, size_t count, unsigned flags)
{
    static ssize_t (*real)(int, off_t *, int, off_t *, size_t, unsigned);
    if (!real)
        real = (ssize_t(*)(int, off_t *, int, off_t *, size_t, unsigned))dlsym(RTLD_NEXT, "copy_file_range");
    const ssize_t allowed = fitting(out, count);
    if (allowed < 0)
        return -1;
    return real(in, inOffset, out, outOffset, (size_t)allowed, flags);
}

/* The folder itself or anything below it, by its real path. */
static int pathInsideFolder(const char *path)
{
    char real[4096];
    if (!realpath(path, real))
        return 0;
    const size_t len = strlen(folder);
    return len > 0 && strncmp(real, folder, len) == 0 && (real[len] == '/' || real[len] == '\0');
}

static void reportBudget(const char *path, fsblkcnt_t *available, unsigned long blockSize)
{
    readSettings();
    if (saysSo && budget >= 0 && blockSize > 0 && pathInsideFolder(path))
        *available = (fsblkcnt_t)(budget / (long long)blockSize);
}

int statvfs(const char *path, struct statvfs *buf)
{
    static int (*real)(const char *, struct statvfs *);
    if (!real)
        real = (int (*)(const char *, struct statvfs *))dlsym(RTLD_NEXT, "statvfs");
    const int result = real(path, buf);
    if (result == 0)
        reportBudget(path, &buf->f_bavail, buf->f_frsize);
    return result;
}

int statvfs64(const char *path, struct statvfs64 *buf)
{
    static int (*real)(const char *, struct statvfs64 *);
    if (!real)
        real = (int (*)(const char *, struct statvfs64 *))dlsym(RTLD_NEXT, "statvfs64");
    const int result = real(path, buf);
    if (result == 0) {
        fsblkcnt_t available = (fsblkcnt_t)buf->f_bavail;
        reportBudget(path, &available, buf->f_frsize);
        buf->f_bavail = available;
    }
    return result;
}
