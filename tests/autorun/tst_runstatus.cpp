/*
 * Tests the machine-readable status made from the run log: the JSON document, the Prometheus text
 * exposition, and the metrics file the exposition is written to. Runs are planted with recordRun,
 * which adds archive and byte counts to both records, and read back through printStatusAs,
 * statusJson, statusPrometheus and writeMetricsFile with a FakeClock fixed on the 9th.
 * parseExposition checks the exposition text strictly, and promtool adds a second check when it is
 * installed. init removes both files and folders, because the metricsFile rows create a folder.
 */
#include "autorun/runlog.h"
#include "autorun/runstatus.h"
#include "base/settingsfile.h"
#include "support/enforcedpermissions.h"
#include "support/fakeclock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

using AutoRun::RunLog;
using AutoRun::RunRecord;

namespace {

QDateTime at(int day, int hour = 23, int minute = 30)
{
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute));
}

// archives and bytes default to -1, which the JSON shows as null, as records of runs without these
// numbers look.
void recordRun(RunLog &log, const QString &id, const QDateTime &start, int exitStatus, const QString &summary,
               qint64 archives = -1, qint64 bytes = -1)
{
    RunRecord r;
    r.kind = RunRecord::Kind::Started;
    r.id = id;
    r.start = start;
    QVERIFY(log.append(r));
    // The same record is reused for the Finished record, so its id and start match the Started
    // one.
    r.kind = RunRecord::Kind::Finished;
    r.end = start.addSecs(90);
    r.exitStatus = exitStatus;
    r.summary = summary;
    r.archivesMade = archives;
    r.bytesSent = bytes;
    QVERIFY(log.append(r));
}

bool writeText(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

// A strict reader of the text exposition format: every sample's metric has HELP and TYPE lines
// before it, names and label names are valid, label values are well escaped, values are numbers,
// no series twice. Gives the samples by metric name (one series each here), or the first fault.
struct Exposition {
    // Each metric name keeps one value; a second series of the same name is a fault, so one value
    // per name is enough here.
    QHash<QString, double> values;
    // Holds the text between the braces without unescaping it, so the test can compare the
    // escaping itself.
    QHash<QString, QString> labels; // metric -> its raw label text
    // Empty when the whole text passes; otherwise the first fault found, since the loop stops
    // there.
    QString fault;
};

Exposition parseExposition(const QString &text)
{
    Exposition e;
    static const QRegularExpression help(QStringLiteral("^# HELP ([a-zA-Z_:][a-zA-Z0-9_:]*) (.*)$"));
    static const QRegularExpression type(
        QStringLiteral("^# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|histogram|summary|untyped)$"));
    // Group 3 is the text of the label pairs inside the braces, where a value may escape only a
    // backslash, a quote or n; group 4 is the value, which may be a decimal number with an
    // exponent, NaN or a signed Inf.
    static const QRegularExpression sample(
        QStringLiteral("^([a-zA-Z_:][a-zA-Z0-9_:]*)(\\{((?:[a-zA-Z_][a-zA-Z0-9_]*=\"(?:[^\"\\\\\\n]|\\\\[\\\\\"n])*\",?)*)\\})? "
                       "([-+]?(?:[0-9]+(?:\\.[0-9]*)?(?:[eE][-+]?[0-9]+)?|NaN|[-+]?Inf))$"));
    QHash<QString, bool> helped, typed;
    // The format asks for a line feed at the end. If it is missing, the loop stops after the first
    // line, so this fault is the one reported.
    if (!text.endsWith(u'\n'))
        e.fault = QStringLiteral("no line feed at the end");
    // Empty lines are skipped, so blank lines are not faults.
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
        if (const auto m = help.match(line); m.hasMatch()) {
            helped[m.captured(1)] = true;
        } else if (const auto m = type.match(line); m.hasMatch()) {
            // A TYPE line must come once per metric, and before that metric's first sample.
            if (typed.contains(m.captured(1)) || e.values.contains(m.captured(1)))
                e.fault = QStringLiteral("TYPE twice or after samples: ") + line;
            typed[m.captured(1)] = true;
        } else if (const auto m = sample.match(line); m.hasMatch()) {
            const QString name = m.captured(1);
            // A sample is checked against the HELP and TYPE lines seen before it, so those lines
            // must come first.
            if (!helped.contains(name) || !typed.contains(name))
                e.fault = QStringLiteral("sample without HELP and TYPE: ") + line;
            if (e.values.contains(name))
                e.fault = QStringLiteral("series twice: ") + line;
            e.values.insert(name, m.captured(4).toDouble());
            e.labels.insert(name, m.captured(3));
        } else {
            // Any other line, including a comment that is neither HELP nor TYPE, is a fault.
            e.fault = QStringLiteral("not exposition text: ") + line;
        }
        if (!e.fault.isEmpty())
            break;
    }
    return e;
}

// `promtool check metrics` on the text; empty when it passes or is not installed.
QString promtoolProblems(const QString &text, bool *ran)
{
    // findExecutable searches PATH; without promtool the check passes silently, and ran tells the
    // caller so it can say so.
    const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    *ran = !promtool.isEmpty();
    if (!*ran)
        return {};
    QProcess process;
    process.start(promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
    process.write(text.toUtf8());
    process.closeWriteChannel();
    // The text is sent on promtool's standard input, and the wait is capped at 60 seconds. Its
    // standard output and error are returned together whenever it did not exit normally with code
    // 0.
    process.waitForFinished(60000);
    const QString output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 ? QString() : output;
}

} // namespace

class TestRunStatus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();

    void jsonOfTheRuns();
    void jsonWithNothingRecorded();
    void prometheus_data();
    void prometheus();
    void metricsFile_data();
    void metricsFile();
    void unreadableRecord();

private:
    QTemporaryDir m_dir;
    QString m_settings;
};

void TestRunStatus::init()
{
    QVERIFY(m_dir.isValid());
    // Subfolders are removed recursively because metricsFile creates textfile; plain files are
    // simply removed.
    for (const QString &name : QDir(m_dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        QFileInfo(m_dir.filePath(name)).isDir() ? QDir(m_dir.filePath(name)).removeRecursively()
                                                : QFile::remove(m_dir.filePath(name));
    m_settings = m_dir.filePath(QStringLiteral("Shop Agent.INI"));
}

void TestRunStatus::jsonOfTheRuns()
{
    // WarnDays=3 is read back from the JSON, and it also decides the stale flag below.
    QVERIFY(writeText(m_settings, QStringLiteral("[AutoRun]\nActive=1\nWarnDays=3\n")));
    RunLog log(m_settings);
    recordRun(log, QStringLiteral("old"), at(1), 0, QStringLiteral("Auto Run has created these files: \nx.zip\n"), 1,
              0);
    // The byte count exceeds the 32-bit range; toInteger below confirms it is not cut down.
    recordRun(log, QStringLiteral("good"), at(2), 0, QStringLiteral("ok\n"), 3, 123456789012);
    recordRun(log, QStringLiteral("bad"), at(3), 1,
              QStringLiteral("\nERROR: Auto Archiving Log Files: FILE TOO LARGE\nERROR: second\nFILE SKIPPED: y\n"),
              0, 0);
    RunRecord killed;
    killed.kind = RunRecord::Kind::Started;
    killed.id = QStringLiteral("killed");
    killed.start = at(4);
    QVERIFY(log.append(killed));
    // A run of an older version, without its numbers.
    recordRun(log, QStringLiteral("older"), at(5), 0, QStringLiteral("\n"));

    // The last success, "older", ended on the 5th at 23:31:30; at 23:30 on the 9th, 3 days
    // 23:58:30 have passed, which reaches WarnDays=3.
    FakeClock clock(at(9));
    QString text;
    QTextStream out(&text);
    QCOMPARE(AutoRun::printStatusAs(AutoRun::StatusFormat::Json, SettingsFile(m_settings), m_settings, clock, out), 0);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString() + u'\n' + text));
    const QJsonObject status = document.object();
    QCOMPARE(status.value(QStringLiteral("version")).toInt(), AutoRun::StatusJsonVersion);
    QCOMPARE(status.value(QStringLiteral("settingsFile")).toString(), QDir::toNativeSeparators(m_settings));
    QCOMPARE(status.value(QStringLiteral("runLog")).toString(), QDir::toNativeSeparators(log.path()));
    QCOMPARE(status.value(QStringLiteral("autoRunActive")).toBool(), true);
    QCOMPARE(status.value(QStringLiteral("warnDays")).toInt(), 3);
    QCOMPARE(status.value(QStringLiteral("running")).toBool(), false);
    // The last success ended on the 5th; four days later the runs are stale.
    QCOMPARE(status.value(QStringLiteral("stale")).toBool(), true);
    QVERIFY(status.value(QStringLiteral("staleWarning")).toString().startsWith(QStringLiteral("WARNING: ")));
    QCOMPARE(QDateTime::fromString(status.value(QStringLiteral("lastSuccess")).toString(), Qt::ISODateWithMs),
             at(5).addSecs(90));

    const QJsonArray runs = status.value(QStringLiteral("runs")).toArray();
    // Five runs in all: the four whole ones and the killed one, listed newest first.
    QCOMPARE(runs.size(), 5);
    QStringList ids, outcomes;
    for (const QJsonValue &run : runs) {
        ids << run[QStringLiteral("id")].toString();
        outcomes << run[QStringLiteral("outcome")].toString();
    }
    QCOMPARE(ids, (QStringList{"older", "killed", "bad", "good", "old"}));
    // A run with only a Started record is unfinished, not failed.
    QCOMPARE(outcomes, (QStringList{"succeeded", "unfinished", "failed", "succeeded", "succeeded"}));
    // lastRun is the newest run, whatever its outcome, so it repeats the first entry of runs.
    QCOMPARE(status.value(QStringLiteral("lastRun")).toObject(), runs.at(0).toObject());

    const QJsonObject older = runs.at(0).toObject();
    QVERIFY(older.value(QStringLiteral("archivesMade")).isNull());
    QVERIFY(older.value(QStringLiteral("bytesSent")).isNull());
    QCOMPARE(older.value(QStringLiteral("errors")).toInt(), 0);
    const QJsonObject killedRun = runs.at(1).toObject();
    // The killed run has no end and no exit status, so both are null rather than zero.
    QVERIFY(killedRun.value(QStringLiteral("end")).isNull());
    QVERIFY(killedRun.value(QStringLiteral("exitStatus")).isNull());
    const QJsonObject bad = runs.at(2).toObject();
    QCOMPARE(bad.value(QStringLiteral("exitStatus")).toInt(), 1);
    // Only the two lines that begin with ERROR: count as errors; FILE SKIPPED does not.
    QCOMPARE(bad.value(QStringLiteral("errors")).toInt(), 2);
    QCOMPARE(bad.value(QStringLiteral("firstError")).toString(),
             QStringLiteral("ERROR: Auto Archiving Log Files: FILE TOO LARGE"));
    QCOMPARE(QDateTime::fromString(bad.value(QStringLiteral("start")).toString(), Qt::ISODateWithMs), at(3));
    QCOMPARE(QDateTime::fromString(bad.value(QStringLiteral("end")).toString(), Qt::ISODateWithMs), at(3).addSecs(90));
    const QJsonObject good = runs.at(3).toObject();
    QCOMPARE(good.value(QStringLiteral("archivesMade")).toInteger(), 3);
    QCOMPARE(good.value(QStringLiteral("bytesSent")).toInteger(), 123456789012);
    QVERIFY(good.value(QStringLiteral("firstError")).isNull());
}

void TestRunStatus::jsonWithNothingRecorded()
{
    QVERIFY(writeText(m_settings, QStringLiteral("[AutoRun]\nActive=1\n")));
    FakeClock clock(at(9));
    const std::optional<QJsonObject> status = AutoRun::statusJson(SettingsFile(m_settings), m_settings, clock);
    QVERIFY(status);
    QVERIFY(status->value(QStringLiteral("lastRun")).isNull());
    QVERIFY(status->value(QStringLiteral("lastSuccess")).isNull());
    QCOMPARE(status->value(QStringLiteral("runs")).toArray().size(), 0);
    QCOMPARE(status->value(QStringLiteral("stale")).toBool(), false);
    // Looking records nothing: the watch starts with a run or the window, not with a monitor.
    QVERIFY(!RunLog(m_settings).exists());
}

void TestRunStatus::prometheus_data()
{
    QTest::addColumn<QString>("settingsName");
    QTest::addColumn<bool>("lastFailed");
    QTest::newRow("plain") << "Shop Agent.INI" << false;
    // This row also makes the last run fail, so the exit status, the error count and the last
    // success differ from the plain row.
    QTest::newRow("quote and backslash in the path") << "Shop \"East\" \\ 2.INI" << true;
}

void TestRunStatus::prometheus()
{
    QFETCH(QString, settingsName);
    QFETCH(bool, lastFailed);
    const QString settings = m_dir.filePath(settingsName);
    QVERIFY(writeText(settings, QStringLiteral("[AutoRun]\nActive=1\n")));
    RunLog log(settings);
    // Both runs are on the 7th and the 8th, so at 23:30 on the 9th the last one is about a day old
    // and the status is not stale.
    recordRun(log, QStringLiteral("a"), at(7), 0, QStringLiteral("ok\n"), 4, 5000);
    recordRun(log, QStringLiteral("b"), at(8), lastFailed ? 1 : 0,
              lastFailed ? QStringLiteral("ERROR: one\nERROR: two\n") : QStringLiteral("ok\n"), 2, 777);
    FakeClock clock(at(9));
    QString text;
    QTextStream out(&text);
    QCOMPARE(AutoRun::printStatusAs(AutoRun::StatusFormat::Prometheus, SettingsFile(settings), settings, clock, out),
             0);

    const Exposition e = parseExposition(text);
    QVERIFY2(e.fault.isEmpty(), qPrintable(e.fault + u'\n' + text));
    // A missing series reads as -99, so it fails every comparison instead of passing as zero.
    const auto value = [&e](const char *name) { return e.values.value(QStringLiteral("tessary_autorun_") + QLatin1String(name), -99); };
    QCOMPARE(value("active"), 1.0);
    QCOMPARE(value("running"), 0.0);
    QCOMPARE(value("stale"), 0.0);
    QCOMPARE(value("last_run_exit_status"), lastFailed ? 1.0 : 0.0);
    QCOMPARE(value("last_run_errors"), lastFailed ? 2.0 : 0.0);
    QCOMPARE(value("last_run_archives_made"), 2.0);
    QCOMPARE(value("last_run_sent_bytes"), 777.0);
    QCOMPARE(qint64(value("last_run_end_timestamp_seconds")), at(8).addSecs(90).toSecsSinceEpoch());
    QCOMPARE(qint64(value("last_run_start_timestamp_seconds")), at(8).toSecsSinceEpoch());
    // When the run on the 8th failed, the last success is the run on the 7th, ending 90 seconds
    // after its start.
    QCOMPARE(qint64(value("last_success_timestamp_seconds")),
             (lastFailed ? at(7) : at(8)).addSecs(90).toSecsSinceEpoch());
    // Every series names its Settings File, escaped as the format asks.
    QString escaped = QDir::toNativeSeparators(settings);
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    for (auto it = e.labels.cbegin(); it != e.labels.cend(); ++it)
        QCOMPARE(it.value(), QStringLiteral("settings=\"%1\"").arg(escaped));

    bool ran = false;
    const QString problems = promtoolProblems(text, &ran);
    QVERIFY2(problems.isEmpty(), qPrintable(problems + u'\n' + text));
    if (!ran)
        qInfo("promtool is not installed: checked by the parser only");
}

void TestRunStatus::metricsFile_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected"); // relative to the test folder; empty: no file
    QTest::addColumn<bool>("ok");
    // An empty key writes no file and still succeeds; a relative key is taken from the Settings
    // File's folder, which is the test folder here.
    QTest::newRow("no key") << "" << "" << true;
    QTest::newRow("beside the settings file") << "textfile/agent.prom" << "textfile/agent.prom" << true;
    // %1 is replaced with the test folder's absolute path, so the file is written there directly.
    QTest::newRow("full path") << "%1/full.prom" << "full.prom" << true;
    // A relative path into a folder that does not exist fails with an error text and leaves no
    // file.
    QTest::newRow("missing folder") << "missing/agent.prom" << "" << false;
}

void TestRunStatus::metricsFile()
{
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QFETCH(bool, ok);
    // textfile is made for every row, so the rows that expect no file can check that it stays
    // empty.
    QDir(m_dir.path()).mkdir(QStringLiteral("textfile"));
    const QString value = key.contains(QLatin1String("%1")) ? key.arg(m_dir.path()) : key;
    QVERIFY(writeText(m_settings, QStringLiteral("[AutoRun]\nActive=1\nMetricsFile=%1\n").arg(value)));
    RunLog log(m_settings);
    recordRun(log, QStringLiteral("a"), at(8), 0, QStringLiteral("ok\n"), 1, 10);
    FakeClock clock(at(9));

    QString error;
    // The error text is set only on failure, so its emptiness must match the result.
    QCOMPARE(AutoRun::writeMetricsFile(SettingsFile(m_settings), m_settings, clock, &error), ok);
    QCOMPARE(error.isEmpty(), ok);
    if (expected.isEmpty()) {
        QCOMPARE(QDir(m_dir.filePath(QStringLiteral("textfile"))).entryList(QDir::Files).size(), 0);
        return;
    }
    QFile file(m_dir.filePath(expected));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file holds exactly the exposition that statusPrometheus gives for the same settings and
    // clock.
    QCOMPARE(QString::fromUtf8(file.readAll()),
             AutoRun::statusPrometheus(SettingsFile(m_settings), m_settings, clock).value());
    // Only the file itself: the collector reads every *.prom of the folder.
    QCOMPARE(QDir(QFileInfo(file).path()).entryList({QFileInfo(file).fileName() + u'*'}, QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(file).fileName()});
}

void TestRunStatus::unreadableRecord()
{
    QVERIFY(writeText(m_settings, QStringLiteral("[AutoRun]\nActive=1\n")));
    RunLog log(m_settings);
    recordRun(log, QStringLiteral("a"), at(1), 0, QStringLiteral("ok\n"));
    QVERIFY(QFile::setPermissions(log.path(), QFileDevice::WriteOwner));
    EnforcedPermissions enforced;
    if (!enforced.enforced())
        QSKIP("file permissions cannot be enforced here");
    FakeClock clock(at(9));
    // Both formats are tried; each must fail with exit status 1 when the log cannot be read.
    for (const auto format : {AutoRun::StatusFormat::Json, AutoRun::StatusFormat::Prometheus}) {
        QString text;
        QTextStream out(&text);
        QCOMPARE(AutoRun::printStatusAs(format, SettingsFile(m_settings), m_settings, clock, out), 1);
        // Nothing half-formed where a collector reads.
        QVERIFY(text.isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestRunStatus)
#include "tst_runstatus.moc"
