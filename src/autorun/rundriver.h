#pragma once

#include "autorun/autoruncycle.h"
#include "autorun/autorunftp.h"
#include "base/settingsfile.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Clock;

// One Auto Run, as the window starts it after its countdown and --auto-run starts it at once: the
// Settings File read once, the phases assembled, the cycle run, the run recorded and the metrics
// file written. The two callers differ only in how they show dialogs and wait for transfers.
namespace AutoRun {

// The Settings File as a run reads it: once, whole, and only when it can be used.
struct SettingsReading {
    enum class Status { Read, Missing, Unreadable };
    Status status = Status::Missing;
    QString path;
    SettingsValues values; // Read: the keys; otherwise none, but still naming the file
    QString reason;        // Unreadable: why, naming the file
    bool read() const { return status == Status::Read; }
};
// Missing, not a regular file, unreadable, too large, or not text: the same check for every run.
SettingsReading readSettings(const QString &path);
// "The Settings File cannot be read: <reason>", or for a missing file "The Settings File <path>
// does not exist."; each caller adds what follows from it.
QString settingsProblemText(const SettingsReading &reading);

// How a run ended.
struct RunResult {
    QString summary;          // the result as the caller shows or prints it
    int exitStatus = 1;       // 0 only when nothing failed
    qint64 archivesMade = -1; // -1 where the run did not get that far
    qint64 bytesSent = -1;
    QString stopped;          // what escaped the cycle, when something did
    QStringList notes;        // said after the summary: what could not be recorded or written
};

// What the window and the unattended run do their own way; the driver does the rest.
struct RunSteps {
    // Everything before the cycle, with the keys read: the context the cycle runs in (its settings
    // are the values given), or null to end the run with result as filled in.
    std::function<FlowContext *(const SettingsValues &settings, RunResult &result)> prepare;
    // Handlers of the caller's own in place of the standard ones.
    std::function<void(Registry &registry)> adjust;
    CycleHooks hooks;
    // After the cycle, or after an error escaped it (result.stopped): the caller's summary and
    // exit status in result (preset to the cycle's summary and 0 or 1).
    std::function<void(const CycleResult &cycle, RunResult &result)> cycleEnded;
    // After the run was recorded, before the metrics file: lines of the caller's own go to notes.
    std::function<void(RunResult &result)> recorded;
};

class RunDriver {
public:
    // Reads the Settings File (once; nothing else of the run reads it again).
    RunDriver(const QString &settingsPath, const Clock &clock);

    const SettingsReading &settings() const { return m_settings; }
    // What the FTP phases started, for the caller's hooks.
    const FtpRunLog &ftpLog() const { return m_ftpLog; }

    // Runs the cycle with Registry::standard() plus the FTP runners on station, records the run
    // (a Started and a Finished record) and writes the metrics file. A Settings File that could
    // not be read runs nothing and records nothing: the result is its problem text, status 1.
    RunResult run(FtpStation station, const RunSteps &steps);

private:
    RunResult cycle(FtpStation &station, const RunSteps &steps);

    QString m_settingsPath;
    const Clock &m_clock;
    SettingsReading m_settings;
    FtpRunLog m_ftpLog;
};

} // namespace AutoRun
