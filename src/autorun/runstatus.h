#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

class Clock;
class SettingsReader;
class QTextStream;

// The state of the unattended runs for monitoring: --status --format json (one document with stable
// field names, documented in the README) and --status --format prometheus (the text exposition
// format, for node_exporter's textfile collector). [AutoRun] "MetricsFile" names a file each run
// rewrites with the Prometheus text, so the collector finds it without running the agent.
namespace AutoRun {

enum class StatusFormat { Text, Json, Prometheus };
// "text", "json", "prometheus" (any letter case); nothing for another word.
std::optional<StatusFormat> statusFormatNamed(const QString &name);

inline constexpr int StatusJsonVersion = 1;

// The JSON document: nothing (with error) when the run record cannot be read.
std::optional<QJsonObject> statusJson(const SettingsReader &settings, const QString &settingsFilePath,
                                      const Clock &clock, int count = 10, QString *error = nullptr);
// The metrics; nothing (with error) when the run record cannot be read.
std::optional<QString> statusPrometheus(const SettingsReader &settings, const QString &settingsFilePath,
                                        const Clock &clock, QString *error = nullptr);

// Prints the status in a format; 0, or 1 when the record cannot be read.
int printStatusAs(StatusFormat format, const SettingsReader &settings, const QString &settingsFilePath,
                  const Clock &clock, QTextStream &out);

// [AutoRun] "MetricsFile": the file the runs write their metrics to; empty: none.
QString metricsFilePath(const SettingsReader &settings);
// Rewrites the metrics file when the key names one (written aside and renamed, so the collector
// never reads half a file). True when there is none to write or it was written.
bool writeMetricsFile(const SettingsReader &settings, const QString &settingsFilePath, const Clock &clock,
                      QString *error = nullptr);

} // namespace AutoRun
