/*
 * Runs one Auto Run around the Settings File, which the constructor reads once. run refuses to
 * start when that read failed. Otherwise it appends a Started record, calls cycle, and appends a
 * Finished record with the result. It then lets the caller add notes and writes the metrics file.
 * cycle asks the caller's prepare for a context, builds the registry, runs runCycle and turns an
 * escaping exception into a stopped result. Failures to record the run or write the metrics file
 * become notes and raise an exit status of 0 to 1.
 */
#include "autorun/rundriver.h"

#include "autorun/runlog.h"
#include "autorun/runstatus.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QDir>

#include <exception>

namespace AutoRun {

SettingsReading readSettings(const QString &path)
{
    SettingsReading reading;
    reading.path = path;
    // Starts as Failed, so any outcome other than Read or Missing maps to Unreadable.
    TextFileRead outcome = TextFileRead::Failed;
    reading.values = SettingsFile(path).readTextValues(&outcome, &reading.reason);
    reading.status = outcome == TextFileRead::Read      ? SettingsReading::Status::Read
                     : outcome == TextFileRead::Missing ? SettingsReading::Status::Missing
                                                        : SettingsReading::Status::Unreadable;
    return reading;
}

QString settingsProblemText(const SettingsReading &reading)
{
    if (reading.status == SettingsReading::Status::Missing)
        return QStringLiteral("The Settings File %1 does not exist.").arg(QDir::toNativeSeparators(reading.path));
    return QStringLiteral("The Settings File cannot be read: ") + reading.reason;
}

RunDriver::RunDriver(const QString &settingsPath, const Clock &clock)
    : m_settingsPath(settingsPath), m_clock(clock), m_settings(readSettings(settingsPath))
{
}

RunResult RunDriver::run(FtpStation station, const RunSteps &steps)
{
    // Defaults would run what nobody chose (or nothing, looking like success).
    if (!m_settings.read()) {
        // exitStatus keeps its default of 1, and no record is appended, so the run log shows
        // nothing of this attempt.
        RunResult refused;
        refused.summary = settingsProblemText(m_settings);
        return refused;
    }

    RunLog log(m_settingsPath);
    RunRecord record;
    record.start = m_clock.now();
    // The id joins the start in milliseconds with the process id: a start of 1234 and pid 56 give
    // "1234-56". RunLog::runs uses this id to pair the Finished record with this Started one.
    record.id = QStringLiteral("%1-%2").arg(record.start.toMSecsSinceEpoch()).arg(QCoreApplication::applicationPid());
    record.kind = RunRecord::Kind::Started;
    QString logError;
    bool recorded = log.append(record, &logError);

    RunResult result = cycle(station, steps);

    record.kind = RunRecord::Kind::Finished;
    record.end = m_clock.now();
    record.exitStatus = result.exitStatus;
    record.summary = result.summary;
    record.archivesMade = result.archivesMade;
    record.bytesSent = result.bytesSent;
    // If the Started append already failed, its error stays in logError and the Finished append is
    // still tried. recorded ends true only when both appends succeeded.
    recorded = log.append(record, recorded ? &logError : nullptr) && recorded;
    if (!recorded) {
        // Unrecorded runs would later look like missing ones: the person or scheduler hears of it now.
        result.notes << QStringLiteral("ERROR: This run could not be recorded in ") +
                            QDir::toNativeSeparators(log.path()) + QStringLiteral(": ") + logError;
        if (result.exitStatus == 0)
            result.exitStatus = 1;
    }
    if (steps.recorded)
        steps.recorded(result);
    QString metricsError;
    if (!writeMetricsFile(m_settings.values, m_settingsPath, m_clock, &metricsError)) {
        // A monitor reading an old file would think all is well.
        result.notes << QStringLiteral("ERROR: The metrics file could not be written: ") + metricsError;
        if (result.exitStatus == 0)
            result.exitStatus = 1;
    }
    return result;
}

RunResult RunDriver::cycle(FtpStation &station, const RunSteps &steps)
{
    RunResult result;
    // prepare gets the values already read. A null context ends the run here with the result as
    // prepare left it, so exitStatus stays 1 unless prepare changed it.
    FlowContext *ctx = steps.prepare(m_settings.values, result);
    if (!ctx)
        return result;
    // Overwrites the context's settings, so the cycle sees exactly the values this driver read.
    ctx->settings = m_settings.values;

    Registry registry = Registry::standard();
    addFtpRunners(registry, station, &m_ftpLog);
    // adjust runs after the FTP runners are added, so the caller's handlers can replace them.
    if (steps.adjust)
        steps.adjust(registry);

    CycleResult cycle;
    try {
        cycle = runCycle(*ctx, registry, steps.hooks);
        result.summary = cycle.summary;
        result.exitStatus = cycle.succeeded() ? 0 : 1;
        result.archivesMade = cycle.archivesMade;
    } catch (const std::exception &e) {
        // runCycle has freed the lists and cleared both flags.
        result.stopped = QString::fromLocal8Bit(e.what());
        result.exitStatus = 1;
    }
    // Also reached after an exception, in which case cycle is still default-constructed.
    if (steps.cycleEnded)
        steps.cycleEnded(cycle, result);
    return result;
}

} // namespace AutoRun
