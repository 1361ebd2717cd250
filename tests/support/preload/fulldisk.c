/* Preloaded into a child process by tests (LD_PRELOAD): writes to files inside the folder named
 * by TESSARY_FULL_DISK_DIR fail with "no space left on device" once TESSARY_FULL_DISK_AFTER
 * bytes have been written there, as on a disk that fills up. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static long long budget = -2; /* -2: not read yet, -1: no limit */
static char folder[4096];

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

ssize_t write(int fd, const void *buf, size_t count)
{
    static ssize_t (*real)(int, const void *, size_t);
    if (!real)
        real = (ssize_t(*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
    if (budget == -2) {
        const char *after = getenv("TESSARY_FULL_DISK_AFTER");
        const char *dir = getenv("TESSARY_FULL_DISK_DIR");
        budget = after && dir ? atoll(after) : -1;
        if (dir)
            snprintf(folder, sizeof folder, "%s", dir);
    }
    if (budget >= 0 && count > 0 && insideFolder(fd)) {
        if (budget == 0) {
            errno = ENOSPC;
            return -1;
        }
        if ((long long)count > budget)
            count = (size_t)budget;
        budget -= (long long)count;
    }
    return real(fd, buf, count);
}
