/*
 * Keeps the record of unattended runs as one JSON object per line in "<base name>-autorun.log"
 * beside the Settings File, with the previous log moved to a ".1" file on rotation. append encodes
 * a record, rotates the log when it would grow past RotateBytes, and syncs each write to disk.
 * read decodes the ".1" file and then the current one, skipping lines that do not parse. runs
 * pairs Started and Finished records by id into entries. printStatus lists those entries newest
 * first, and staleWarning scans the records for the last success to decide whether to warn.
 */
#include "autorun/runlog.h"

#include "autorun/runlock.h"
#include "base/settingsfile.h"
#include "platform/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextStream>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace AutoRun {

namespace {

// A log somebody let grow by other means is read from its tail only.
constexpr qint64 MaxReadBytes = 4 * RunLog::RotateBytes;

// These are the names written to "kind", and decode accepts exactly these three.
QString kindText(RunRecord::Kind kind)
{
    switch (kind) {
    case RunRecord::Kind::Started:
        return QStringLiteral("started");
    case RunRecord::Kind::Finished:
        return QStringLiteral("finished");
    case RunRecord::Kind::Watching:
        return QStringLiteral("watching");
    }
    return {};
}

QString timeText(const QDateTime &time)
{
    // With its offset, so records stay comparable across a change of time zone or summer time.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QByteArray encode(const RunRecord &record)
{
    // Every record carries kind, id and start; only a Finished record adds end, exit, summary and
    // the counts.
    QJsonObject object{{QStringLiteral("kind"), kindText(record.kind)},
                       {QStringLiteral("id"), record.id},
                       {QStringLiteral("start"), timeText(record.start)}};
    if (record.kind == RunRecord::Kind::Finished) {
        object.insert(QStringLiteral("end"), timeText(record.end));
        object.insert(QStringLiteral("exit"), record.exitStatus);
        QString summary = record.summary;
        // A summary longer than MaxSummaryChars is cut to that many characters and marked, which
        // keeps one run from filling the log.
        if (summary.size() > RunLog::MaxSummaryChars)
            summary = summary.left(RunLog::MaxSummaryChars) + QStringLiteral("\n(cut short)");
        object.insert(QStringLiteral("summary"), summary);
        // Counts of -1 are left out, and decode sets them only when they are present and not
        // negative. They are stored as doubles because JSON numbers are doubles.
        if (record.archivesMade >= 0)
            object.insert(QStringLiteral("archives"), double(record.archivesMade));
        if (record.bytesSent >= 0)
            object.insert(QStringLiteral("bytesSent"), double(record.bytesSent));
    }
    // Compact JSON has no line breaks, so with the added newline each record is exactly one line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<RunRecord> decode(const QByteArray &line)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    // Any line that is not a JSON object, including the empty piece after the final newline and a
    // torn last line, is dropped rather than failing the whole read.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    RunRecord record;
    const QString kind = object.value(QStringLiteral("kind")).toString();
    if (kind == u"started")
        record.kind = RunRecord::Kind::Started;
    else if (kind == u"finished")
        record.kind = RunRecord::Kind::Finished;
    else if (kind == u"watching")
        record.kind = RunRecord::Kind::Watching;
    else
        return std::nullopt;
    record.id = object.value(QStringLiteral("id")).toString();
    record.start = QDateTime::fromString(object.value(QStringLiteral("start")).toString(), Qt::ISODateWithMs);
    // A record without a valid start is dropped, and so is a Finished record without a valid end
    // or a numeric exit.
    if (!record.start.isValid())
        return std::nullopt;
    if (record.kind == RunRecord::Kind::Finished) {
        record.end = QDateTime::fromString(object.value(QStringLiteral("end")).toString(), Qt::ISODateWithMs);
        const QJsonValue exit = object.value(QStringLiteral("exit"));
        if (!record.end.isValid() || !exit.isDouble())
            return std::nullopt;
        record.exitStatus = exit.toInt();
        record.summary = object.value(QStringLiteral("summary")).toString();
        const QJsonValue archives = object.value(QStringLiteral("archives"));
        const QJsonValue bytes = object.value(QStringLiteral("bytesSent"));
        if (archives.isDouble() && archives.toDouble() >= 0)
            record.archivesMade = qint64(archives.toDouble());
        if (bytes.isDouble() && bytes.toDouble() >= 0)
            record.bytesSent = qint64(bytes.toDouble());
    }
    return record;
}

// Appends lines of one file; false when it exists and cannot be read.
bool readFile(const QString &path, QList<RunRecord> &records, QString *error)
{
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    bool skipFirst = false;
    // Only the last MaxReadBytes are read: a file 10 bytes over that limit is read from byte 10
    // onward.
    if (file.size() > MaxReadBytes) {
        file.seek(file.size() - MaxReadBytes);
        skipFirst = true; // the tail starts inside a line
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = skipFirst ? 1 : 0; i < lines.size(); ++i) {
        if (const auto record = decode(lines.at(i)))
            records.append(*record);
    }
    return true;
}

QString displayTime(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Shared by the two public warnings and by --status. mayMarkWatch decides whether an empty log
// gets a Watching record to count from.
std::optional<QString> staleWarning(const SettingsReader &settings, const QString &settingsFilePath,
                                    const Clock &clock, bool mayMarkWatch)
{
    if (!settings.readBool(QStringLiteral("AutoRun"), QStringLiteral("Active")))
        return std::nullopt;
    const int days = warnDays(settings);
    // A WarnDays of zero or less turns the warning off.
    if (days <= 0)
        return std::nullopt;
    RunLog log(settingsFilePath);
    QString error;
    const std::optional<QList<RunRecord>> records = log.read(&error);
    // A log that cannot be read is reported as the warning itself.
    if (!records)
        return QStringLiteral("WARNING: The record of the unattended Auto Runs cannot be read (%1), so nobody "
                              "can tell whether they still work.")
            .arg(error);
    const QDateTime now = clock.now();
    if (records->isEmpty()) {
        // Nothing to count from yet: from now on.
        if (mayMarkWatch) {
            RunRecord watch;
            watch.kind = RunRecord::Kind::Watching;
            watch.start = now;
            log.append(watch);
        }
        return std::nullopt;
    }
    std::optional<QDateTime> lastSuccess;
    // since becomes the earliest start among all records, Watching ones included, and serves as
    // the reference when no run has succeeded.
    QDateTime since = records->first().start;
    for (const RunRecord &record : *records) {
        if (record.start < since)
            since = record.start;
        if (record.succeeded() && (!lastSuccess || record.end > *lastSuccess))
            lastSuccess = record.end;
    }
    const QDateTime reference = lastSuccess.value_or(since);
    // With WarnDays 3 the limit is 259200 seconds: a last success 172800 seconds (2 days) before
    // now gives no warning, while 3 days or more does.
    const qint64 limit = qint64(days) * 24 * 60 * 60;
    if (reference.secsTo(now) < limit)
        return std::nullopt;
    // The same form as the dates --status lists, so the two can be matched.
    const QString when = displayTime(reference);
    const QString head =
        lastSuccess ? QStringLiteral("WARNING: No unattended Auto Run has succeeded for %1 days or more: the last "
                                     "successful run ended %2.")
                          .arg(days)
                          .arg(when)
                    : QStringLiteral("WARNING: No unattended Auto Run has succeeded since %2 (%1 days or more) "
                                     "although Auto Run is active.")
                          .arg(days)
                          .arg(when);
    return head + QStringLiteral(" Your data may not be archived: check the scheduled task. The runs are "
                                 "recorded in %1 (--status lists the last ones).")
                      .arg(QDir::toNativeSeparators(log.path()));
}

} // namespace

QString RunEntry::firstErrorLine() const
{
    const QStringList lines = summary.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("ERROR: ")) || line.startsWith(QLatin1String("FILE SKIPPED: ")))
            return line;
    }
    // A succeeded run without such lines shows nothing. A failed run falls back to the first
    // non-empty line of its summary.
    return succeeded() || lines.isEmpty() ? QString() : lines.first();
}

int RunEntry::errorCount() const
{
    int count = 0;
    // Only "ERROR: " lines count; "FILE SKIPPED: " lines, although firstErrorLine may show one, do
    // not.
    for (const QString &line : summary.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("ERROR: ")))
            ++count;
    }
    return count;
}

RunLog::RunLog(const QString &settingsFilePath) : m_path(pathFor(settingsFilePath)) {}

QString RunLog::pathFor(const QString &settingsFilePath)
{
    const QFileInfo info(settingsFilePath);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("-autorun.log"));
}

bool RunLog::exists() const
{
    // True when either the current log or its rotated copy exists.
    return QFileInfo::exists(m_path) || QFileInfo::exists(m_path + QStringLiteral(".1"));
}

bool RunLog::append(const RunRecord &record, QString *error)
{
    QByteArray bytes = encode(record);
    const QFileInfo info(m_path);
    // Rotation happens only for a non-empty file that this record would push past RotateBytes, so
    // a record larger than the limit still goes into an empty file.
    if (info.exists() && info.size() > 0 && info.size() + bytes.size() > RotateBytes) {
        // rename() replaces the older ".1" in one step; when it fails the log just grows on.
        std::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(m_path + QStringLiteral(".1")).constData());
    }
    QFile file(m_path);
    // ReadWrite rather than Append alone, so the last byte can be read back below; Unbuffered, so
    // the bytes reach the file before fsync.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // A torn last line of a killed run is closed, so this record starts on a line of its own.
    if (file.size() > 0) {
        char last = '\n';
        file.seek(file.size() - 1);
        file.getChar(&last);
        if (last != '\n')
            bytes.prepend('\n');
    }
    // fsync puts the record on disk before success is reported. A short write or failed sync
    // returns Qt's error text, or the system's errno text when Qt's is empty.
    if (file.write(bytes) != bytes.size() || ::fsync(file.handle()) != 0) {
        if (error)
            *error = file.errorString().isEmpty() ? QString::fromLocal8Bit(std::strerror(errno)) : file.errorString();
        return false;
    }
    return true;
}

std::optional<QList<RunRecord>> RunLog::read(QString *error) const
{
    QList<RunRecord> records;
    // ".1" holds the older records, so reading it first keeps the list in time order. A missing
    // file adds nothing, while an unreadable one makes the whole read fail.
    if (!readFile(m_path + QStringLiteral(".1"), records, error) || !readFile(m_path, records, error))
        return std::nullopt;
    return records;
}

QList<RunEntry> RunLog::runs(const QList<RunRecord> &records)
{
    QList<RunEntry> entries;
    QHash<QString, qsizetype> byId;
    for (const RunRecord &record : records) {
        if (record.kind == RunRecord::Kind::Watching)
            continue;
        qsizetype at = byId.value(record.id, -1);
        // An empty id never joins another record, so each such record starts an entry of its own.
        if (at < 0 || record.id.isEmpty()) {
            RunEntry entry;
            entry.id = record.id;
            // The entry's start comes from the first record seen with that id. A Finished record
            // without an earlier Started one opens an entry with its own start.
            entry.start = record.start;
            entries.append(entry);
            at = entries.size() - 1;
            byId.insert(record.id, at);
        }
        // An entry that gets no Finished record keeps no end, which printStatus shows as running
        // now or not finished.
        if (record.kind == RunRecord::Kind::Finished) {
            RunEntry &entry = entries[at];
            entry.end = record.end;
            entry.exitStatus = record.exitStatus;
            entry.summary = record.summary;
            entry.archivesMade = record.archivesMade;
            entry.bytesSent = record.bytesSent;
        }
    }
    return entries;
}

bool recordRun(const QString &settingsFilePath, const QDateTime &start, const QDateTime &end, int exitStatus,
               const QString &summary, QString *error, qint64 archivesMade, qint64 bytesSent)
{
    RunRecord record;
    record.archivesMade = archivesMade;
    record.bytesSent = bytesSent;
    // Window runs get ids of the form "window-<start ms>", which keeps them apart from the
    // "<ms>-<pid>" ids that RunDriver gives unattended runs.
    record.id = QStringLiteral("window-%1").arg(start.toMSecsSinceEpoch());
    record.start = start;
    record.end = end;
    record.exitStatus = exitStatus;
    record.summary = summary;
    return RunLog(settingsFilePath).append(record, error);
}

int warnDays(const SettingsReader &settings)
{
    // A missing key gives DefaultWarnDays.
    return settings.readInteger(QStringLiteral("AutoRun"), QStringLiteral("WarnDays"), DefaultWarnDays);
}

std::optional<QString> staleRunWarning(const SettingsReader &settings, const QString &settingsFilePath,
                                       const Clock &clock)
{
    // This variant may write a Watching record into an empty log.
    return staleWarning(settings, settingsFilePath, clock, true);
}

std::optional<QString> currentStaleWarning(const SettingsReader &settings, const QString &settingsFilePath,
                                           const Clock &clock)
{
    // This variant only reads and never writes to the log.
    return staleWarning(settings, settingsFilePath, clock, false);
}

int printStatus(const SettingsReader &settings, const QString &settingsFilePath, const Clock &clock,
                QTextStream &out, int count)
{
    // Returns 1 only when the log cannot be read; otherwise it returns 0, even when a warning is
    // printed.
    const RunLog log(settingsFilePath);
    QString error;
    const std::optional<QList<RunRecord>> records = log.read(&error);
    if (!records) {
        out << "The record of the unattended runs cannot be read: " << error << '\n';
        out.flush();
        return 1;
    }
    out << "Unattended runs recorded in " << QDir::toNativeSeparators(log.path()) << ":\n";
    const QList<RunEntry> entries = RunLog::runs(*records);
    if (entries.isEmpty())
        out << "  none yet\n";
    // Checked once, before the loop. Only the newest entry can show as running; every other
    // unfinished entry shows as not finished.
    const bool running = RunLock::heldElsewhere(settingsFilePath);
    // Walks back from the newest entry and shows at most count of them, so a count of zero or less
    // shows none.
    for (qsizetype i = entries.size() - 1, shown = 0; i >= 0 && shown < count; --i, ++shown) {
        const RunEntry &entry = entries.at(i);
        out << "  " << displayTime(entry.start) << "  ";
        if (entry.end) {
            out << displayTime(*entry.end) << "  ";
            if (entry.exitStatus == 0)
                out << "succeeded";
            else
                out << "FAILED (exit status " << entry.exitStatus << ")";
        } else if (running && i == entries.size() - 1) {
            out << "-                    running now";
        } else {
            out << "-                    DID NOT FINISH (stopped or killed)";
        }
        const QString firstError = entry.firstErrorLine();
        if (!firstError.isEmpty())
            out << "  " << firstError;
        out << '\n';
    }
    // Passes false, so --status never writes to the log.
    if (const auto warning = staleWarning(settings, settingsFilePath, clock, false))
        out << *warning << '\n';
    out.flush();
    return 0;
}

} // namespace AutoRun
