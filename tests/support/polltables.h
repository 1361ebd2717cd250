#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// Small AllPolls and report tables for the report tests, and ways to read them back: with our
// own engine for quick checks, and with paradox.js for the checks that count.
namespace PollTables {

// A wall-clock time in March 2005 (Qt::UTC, as the engine reads them back).
QDateTime at(int day, int h, int m = 0, int s = 0);

// Every entry of a folder (files, hidden ones and subfolders) with a digest of its bytes: two
// equal snapshots mean nothing in the folder changed.
QStringList snapshot(const QString &folder);

struct Poll {
    QDateTime date; // Qt::UTC wall-clock time; invalid: NULL
    QString rptClass;
    QString ecrClass;
    QString note = QStringLiteral("n");
};

// AllPolls: "Poll ID" (auto-increment, key), "Poll Date", "EcrRptClass", "EcrClass", "Note".
// Returns the ids the table gave the polls.
QList<qint64> makeAllPolls(const QString &folder, const QList<Poll> &polls);
// Appends polls to an existing AllPolls; returns their ids.
QList<qint64> appendPolls(const QString &folder, const QList<Poll> &polls);

struct ReportRow {
    qint64 pollId;
    int line;
    QString text;
};
// A report table: "Poll ID", "Line No" (the key when keyed), "Text".
void makeReportTable(const QString &folder, const QString &name, const QList<ReportRow> &rows,
                     bool keyed = true);

// Every row of a table as text, one string per row ("1|3/7/2005 ...|..."), in table order.
QStringList rows(const QString &folder, const QString &name);

// paradox.js (node and tests/tools/node_modules) is there.
bool haveParadoxJs();
// The table read by paradox.js: {"fields":[...],"records":[[...]]}; empty object on failure.
QJsonObject dumpWithParadoxJs(const QString &dbPath);
// The records of a table as paradox.js reads them, one compact JSON array per row.
QStringList paradoxJsRows(const QString &dbPath);

} // namespace PollTables
