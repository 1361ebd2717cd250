/*
 * Builds the monitoring views of the unattended runs: a JSON document, Prometheus text and the
 * metrics file made from that text. Each entry point first calls snapshot, which reads the run log
 * once, joins its records into runs, and asks the run lock, the settings and the stale-run check.
 * The formatters then only read that Snapshot, so every field of one output describes the same
 * moment. When the log cannot be read, each returns nothing with the error, and printStatusAs
 * prints that error to standard error and returns 1.
 */
#include "autorun/runstatus.h"

#include "autorun/runlock.h"
#include "autorun/runlog.h"
#include "base/settingsfile.h"
#include "platform/clock.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTextStream>

namespace AutoRun {

namespace {

// What every status view needs, gathered once so the JSON and Prometheus outputs agree.
struct Snapshot {
    QList<RunEntry> runs; // oldest first
    bool running = false;
    bool active = false;
    int warnDays = 0;
    std::optional<QString> staleWarning;
    std::optional<QDateTime> lastSuccess;
};

// Fails only when the run log cannot be read; the lock, settings and warning lookups here have no
// failure path of their own.
std::optional<Snapshot> snapshot(const SettingsReader &settings, const QString &settingsFilePath, const Clock &clock,
                                 QString *error)
{
    const std::optional<QList<RunRecord>> records = RunLog(settingsFilePath).read(error);
    if (!records)
        return std::nullopt;
    Snapshot s;
    s.runs = RunLog::runs(*records);
    s.running = RunLock::heldElsewhere(settingsFilePath);
    s.active = settings.readBool(QStringLiteral("AutoRun"), QStringLiteral("Active"));
    s.warnDays = warnDays(settings);
    // The non-recording check, so asking for the status never writes a Watching record into the
    // log.
    s.staleWarning = currentStaleWarning(settings, settingsFilePath, clock);
    for (const RunEntry &entry : s.runs) {
        // The latest end among successful runs, compared by end time rather than list position:
        // runs ending at 10:00 and then 09:00, both successful, give 10:00.
        if (entry.succeeded() && (!s.lastSuccess || *entry.end > *s.lastSuccess))
            s.lastSuccess = *entry.end;
    }
    return s;
}

QString isoTime(const QDateTime &time)
{
    // Pins the value to the UTC offset it has at that instant, so the text carries an explicit
    // offset, with milliseconds.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QString outcomeWord(const Snapshot &s, qsizetype index)
{
    const RunEntry &entry = s.runs.at(index);
    if (entry.end)
        return entry.exitStatus == 0 ? QStringLiteral("succeeded") : QStringLiteral("failed");
    // Only the newest run can count as running, and only while another process holds the run lock.
    // An earlier run without an end was cut short: for runs [A ended, B open], B is "running" with
    // the lock held and "unfinished" without it.
    return s.running && index == s.runs.size() - 1 ? QStringLiteral("running") : QStringLiteral("unfinished");
}

QJsonValue orNull(qint64 value)
{
    // -1 (not recorded) becomes JSON null. Other values are stored as a double, which holds
    // integers exactly up to 2^53.
    return value >= 0 ? QJsonValue(double(value)) : QJsonValue();
}

QJsonObject runJson(const Snapshot &s, qsizetype index)
{
    const RunEntry &entry = s.runs.at(index);
    // An empty first error line is exported as null, not as an empty string.
    const QString firstError = entry.firstErrorLine();
    return QJsonObject{
        {QStringLiteral("id"), entry.id},
        {QStringLiteral("start"), isoTime(entry.start)},
        {QStringLiteral("end"), entry.end ? QJsonValue(isoTime(*entry.end)) : QJsonValue()},
        {QStringLiteral("outcome"), outcomeWord(s, index)},
        {QStringLiteral("exitStatus"), entry.end ? QJsonValue(entry.exitStatus) : QJsonValue()},
        {QStringLiteral("archivesMade"), orNull(entry.archivesMade)},
        {QStringLiteral("bytesSent"), orNull(entry.bytesSent)},
        {QStringLiteral("errors"), entry.end ? QJsonValue(entry.errorCount()) : QJsonValue()},
        {QStringLiteral("firstError"), firstError.isEmpty() ? QJsonValue() : QJsonValue(firstError)},
    };
}

// A label value of the exposition format: backslash, double quote and line feed escaped.
QString labelValue(const QString &text)
{
    // Escapes one character at a time; any other character, including a carriage return, is copied
    // as it is.
    QString escaped;
    for (const QChar c : text) {
        if (c == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (c == u'"')
            escaped += QStringLiteral("\\\"");
        else if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else
            escaped += c;
    }
    return escaped;
}

QString seconds(const QDateTime &time)
{
    // Unix time with three decimals: 1700000000123 ms gives "1700000000.123".
    return QString::number(double(time.toMSecsSinceEpoch()) / 1000.0, 'f', 3);
}

} // namespace

std::optional<StatusFormat> statusFormatNamed(const QString &name)
{
    // Lower-casing first makes the match case-insensitive, so "JSON" and "Json" both give Json.
    const QString word = name.toLower();
    if (word == u"text")
        return StatusFormat::Text;
    if (word == u"json")
        return StatusFormat::Json;
    if (word == u"prometheus")
        return StatusFormat::Prometheus;
    return std::nullopt;
}

std::optional<QJsonObject> statusJson(const SettingsReader &settings, const QString &settingsFilePath,
                                      const Clock &clock, int count, QString *error)
{
    const std::optional<Snapshot> s = snapshot(settings, settingsFilePath, clock, error);
    if (!s)
        return std::nullopt;
    QJsonArray runs;
    // Walks from the newest run backwards and stops at count runs. A count of 0 or less gives an
    // empty array, yet lastRun below is still filled.
    for (qsizetype i = s->runs.size() - 1; i >= 0 && runs.size() < count; --i)
        runs.append(runJson(*s, i));
    return QJsonObject{
        {QStringLiteral("version"), StatusJsonVersion},
        {QStringLiteral("settingsFile"), QDir::toNativeSeparators(settingsFilePath)},
        {QStringLiteral("runLog"), QDir::toNativeSeparators(RunLog::pathFor(settingsFilePath))},
        {QStringLiteral("generated"), isoTime(clock.now())},
        {QStringLiteral("autoRunActive"), s->active},
        {QStringLiteral("warnDays"), s->warnDays},
        {QStringLiteral("running"), s->running},
        {QStringLiteral("stale"), s->staleWarning.has_value()},
        {QStringLiteral("staleWarning"), s->staleWarning ? QJsonValue(*s->staleWarning) : QJsonValue()},
        {QStringLiteral("lastSuccess"), s->lastSuccess ? QJsonValue(isoTime(*s->lastSuccess)) : QJsonValue()},
        {QStringLiteral("lastRun"), s->runs.isEmpty() ? QJsonValue() : QJsonValue(runJson(*s, s->runs.size() - 1))},
        {QStringLiteral("runs"), runs},
    };
}

std::optional<QString> statusPrometheus(const SettingsReader &settings, const QString &settingsFilePath,
                                        const Clock &clock, QString *error)
{
    const std::optional<Snapshot> s = snapshot(settings, settingsFilePath, clock, error);
    if (!s)
        return std::nullopt;
    // Several Settings Files on one computer stay apart by this label.
    const QString labels =
        QStringLiteral("{settings=\"%1\"}").arg(labelValue(QDir::toNativeSeparators(settingsFilePath)));
    QString text;
    // Each call appends one gauge: its HELP and TYPE lines, then a single sample carrying the
    // settings label.
    const auto metric = [&](const char *name, const char *help, const QString &value) {
        const QString full = QStringLiteral("tessary_autorun_") + QLatin1String(name);
        text += QStringLiteral("# HELP %1 %2\n# TYPE %1 gauge\n%1%3 %4\n")
                    .arg(full, QLatin1String(help), labels, value);
    };
    // The last run that ended; one still running (or killed) has no outcome yet.
    const RunEntry *last = nullptr;
    // The newest run that has an end. The last_run_start metric below uses the newest run of all,
    // so while a run is open the two describe different runs.
    for (qsizetype i = s->runs.size() - 1; i >= 0 && !last; --i) {
        if (s->runs.at(i).end)
            last = &s->runs.at(i);
    }
    metric("active", "Whether Auto Run is active in the settings file (1) or not (0).",
           QString::number(s->active ? 1 : 0));
    metric("running", "Whether an unattended run on this settings file is running now.",
           QString::number(s->running ? 1 : 0));
    metric("stale", "1 when no run has succeeded within the warning days while Auto Run is active.",
           QString::number(s->staleWarning ? 1 : 0));
    metric("last_success_timestamp_seconds", "End of the last successful run, in Unix time; 0 when none.",
           s->lastSuccess ? seconds(*s->lastSuccess) : QStringLiteral("0"));
    if (last) {
        metric("last_run_end_timestamp_seconds", "End of the last finished run, in Unix time.", seconds(*last->end));
        metric("last_run_exit_status", "Exit status of the last finished run (0 success).",
               QString::number(last->exitStatus));
        metric("last_run_errors", "ERROR lines in the summary of the last finished run.",
               QString::number(last->errorCount()));
        // A value of -1 is left out of the output rather than exported as a number.
        if (last->archivesMade >= 0)
            metric("last_run_archives_made", "Archives the last finished run made (kept, mailed or uploaded).",
                   QString::number(last->archivesMade));
        if (last->bytesSent >= 0)
            metric("last_run_sent_bytes", "Bytes of the archives the last finished run mailed or uploaded.",
                   QString::number(last->bytesSent));
    }
    if (!s->runs.isEmpty())
        metric("last_run_start_timestamp_seconds", "Start of the last recorded run, in Unix time.",
               seconds(s->runs.last().start));
    return text;
}

int printStatusAs(StatusFormat format, const SettingsReader &settings, const QString &settingsFilePath,
                  const Clock &clock, QTextStream &out)
{
    // Text goes through the older printer, which keeps its default of 10 runs.
    if (format == StatusFormat::Text)
        return printStatus(settings, settingsFilePath, clock, out);
    QString error;
    QString text;
    if (format == StatusFormat::Json) {
        // The JSON list is capped at 10 runs, like the text view.
        const std::optional<QJsonObject> object = statusJson(settings, settingsFilePath, clock, 10, &error);
        if (object)
            text = QString::fromUtf8(QJsonDocument(*object).toJson(QJsonDocument::Indented));
    } else if (const std::optional<QString> metrics = statusPrometheus(settings, settingsFilePath, clock, &error)) {
        text = *metrics;
    }
    // Empty text marks failure. Neither format can be empty on success, since JSON is a whole
    // document and the "active" metric is always written.
    if (text.isEmpty()) {
        // Nothing half-formed on standard output, where a collector would read it.
        QTextStream(stderr) << "The record of the unattended runs cannot be read: " << error << '\n';
        return 1;
    }
    out << text;
    out.flush();
    return 0;
}

QString metricsFilePath(const SettingsReader &settings)
{
    return settings.readString(QStringLiteral("AutoRun"), QStringLiteral("MetricsFile")).trimmed();
}

bool writeMetricsFile(const SettingsReader &settings, const QString &settingsFilePath, const Clock &clock,
                      QString *error)
{
    QString path = metricsFilePath(settings);
    if (path.isEmpty())
        return true;
    // A relative name is taken beside the Settings File, not in whatever folder a scheduler starts in.
    path = QFileInfo(settingsFilePath).dir().absoluteFilePath(path);
    // An unreadable run log leaves the previous metrics file untouched.
    const std::optional<QString> text = statusPrometheus(settings, settingsFilePath, clock, error);
    if (!text)
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit. When opening or
    // writing fails, commit is never reached and the old file stays in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text->toUtf8()) < 0 || !file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return true;
}

} // namespace AutoRun
