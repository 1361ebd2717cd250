#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class Clock;
class SettingsReader;
class QTextStream;

// The record of unattended runs, kept beside the Settings File ("<base name>-autorun.log"), so a
// store can see when its Auto Run last worked. One record per line (compact JSON), each appended
// with one write and synced: a run killed mid-write leaves at most a torn last line, which
// reading skips. The file is bounded: when it would pass RotateBytes it becomes "<log>.1" (the
// older ".1" goes) and a fresh one begins.
namespace AutoRun {

struct RunRecord {
    enum class Kind {
        Started,  // written when a run begins; a run that never ended keeps only this
        Finished, // written when it ends, with the same id
        Watching  // the window saw Auto Run active while nothing was recorded yet
    };
    Kind kind = Kind::Finished;
    QString id;          // the same for the Started and Finished record of one run
    QDateTime start;
    QDateTime end;       // Finished only
    int exitStatus = -1; // Finished only
    QString summary;     // Finished only: what the run printed as its result
    // Finished only, -1 when not recorded (runs of older versions): archives made (kept, mailed or
    // uploaded) and bytes of the archives that were mailed or uploaded.
    qint64 archivesMade = -1;
    qint64 bytesSent = -1;
    bool succeeded() const { return kind == Kind::Finished && exitStatus == 0; }
};

// One run as --status shows it: its Started record joined with its Finished one.
struct RunEntry {
    QString id;
    QDateTime start;
    std::optional<QDateTime> end; // none: killed, or still running
    int exitStatus = -1;
    QString summary;
    qint64 archivesMade = -1; // -1: not recorded
    qint64 bytesSent = -1;
    bool succeeded() const { return end && exitStatus == 0; }
    // The "ERROR: " lines of the summary.
    int errorCount() const;
    // The first "ERROR: " or "FILE SKIPPED: " line of the summary, else its first line on failure.
    QString firstErrorLine() const;
};

class RunLog {
public:
    static constexpr qint64 RotateBytes = 1024 * 1024;
    static constexpr int MaxSummaryChars = 64 * 1024;

    explicit RunLog(const QString &settingsFilePath);
    // "<folder of the Settings File>/<its base name>-autorun.log"
    static QString pathFor(const QString &settingsFilePath);
    QString path() const { return m_path; }

    // Appends one whole record (rotating first when the file would grow past RotateBytes).
    bool append(const RunRecord &record, QString *error = nullptr);
    // Every readable record of "<log>.1" and the log, oldest first; torn or foreign lines are
    // skipped. A missing log gives an empty list; nothing when a file exists but cannot be read.
    std::optional<QList<RunRecord>> read(QString *error = nullptr) const;
    // Whether either file exists.
    bool exists() const;

    // The records joined per run, oldest first.
    static QList<RunEntry> runs(const QList<RunRecord> &records);

private:
    QString m_path;
};

// Records one whole run at once, as one Finished record (the run driver writes a Started record
// when a run begins and a Finished one when it ends).
bool recordRun(const QString &settingsFilePath, const QDateTime &start, const QDateTime &end, int exitStatus,
               const QString &summary, QString *error = nullptr, qint64 archivesMade = -1, qint64 bytesSent = -1);

// "WarnDays" of [AutoRun]: days without a successful unattended run before the agent warns;
// 0 (or less) turns the warning off.
int warnDays(const SettingsReader &settings);
inline constexpr int DefaultWarnDays = 3;

// The warning text when Auto Run is active, the warning is on, and no run recorded in the log
// succeeded within the last warnDays days; nothing otherwise. With nothing recorded at all there
// is nothing to measure from: the first call then records that Auto Run was seen active (a
// Watching record), and the days count from there, so a new installation is not warned on its
// first day but one whose scheduled run never starts is.
std::optional<QString> staleRunWarning(const SettingsReader &settings, const QString &settingsFilePath,
                                       const Clock &clock);

// The same warning as it stands now, recording nothing (for --status).
std::optional<QString> currentStaleWarning(const SettingsReader &settings, const QString &settingsFilePath,
                                           const Clock &clock);

// Prints the last runs (newest first, at most `count`) for --status; returns the exit status:
// 0, or 1 when the log cannot be read.
int printStatus(const SettingsReader &settings, const QString &settingsFilePath, const Clock &clock,
                QTextStream &out, int count = 10);

} // namespace AutoRun
