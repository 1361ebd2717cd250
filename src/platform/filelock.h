#pragma once

#include <QString>

// A flock taken without waiting on a lock file. The system drops it with the last descriptor,
// however the process ends, so a killed holder never blocks the next one.
struct FileLockAttempt {
    enum class Outcome {
        Held,  // fd holds the lock; close it to let go
        Busy,  // another descriptor holds it
        Failed // the file cannot be opened or locked; error says why
    };
    Outcome outcome = Outcome::Failed;
    int fd = -1;
    int error = 0; // errno of the failure
};

// Opens nativePath (made when create is set) and tries once to lock it. The descriptor stays open
// whatever the outcome, for the caller to close, unless the open itself failed (fd -1). Read-only
// is enough for flock, so a lock file another user made still serves.
FileLockAttempt openFileLock(const QString &nativePath, bool create);

// Tries again on a descriptor openFileLock left open; fd is never closed here.
FileLockAttempt::Outcome retryFileLock(int fd, int *error);
