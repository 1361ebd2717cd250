#pragma once

#include "archive/zipcomponent.h"

#include <QString>

#include <functional>
#include <optional>

struct FlowContext;

// What a restore gives back and what it asks of the world: shared by the Restore Job, the
// program restore and the extraction both run.
namespace Restore {

struct Outcome {
    enum Status {
        Busy,          // Busy was set: nothing happened
        NotRun,        // a check failed, or the user declined or cancelled
        Refused,       // the chosen name does not conform, or an entry would replace a folder
        WrongPassword, // reported by the member's rule; nothing changed
        Damaged,       // the archive or an entry is unreadable; nothing changed
        Failed,        // writing failed; nothing changed (or put back)
        Restored,      // the files are in place
    };
    Status status = NotRun;
    int extracted = 0; // files put in place
    QString message;   // the result or error shown
};

// What the job asks of the world beyond the state, so tests can stand in for it.
struct Environment {
    // The password the archives were made with; absent: [EMail] "Password" of the flow's settings.
    std::function<QString()> emailPassword;
    // Writes one entry aside; tests make it fail as a full disk does.
    std::function<ZipComponent::EntryResult(ZipComponent &zip, const ZipEntry &entry, const QString &nativeTarget,
                                            QString *error)>
        writeEntry;

    Environment(); // the platform's operations

    // The password to try on an archive; nothing, with the reason, when the saved one cannot be read.
    std::optional<QString> archivePassword(const FlowContext &ctx, QString *error) const;
};

} // namespace Restore
