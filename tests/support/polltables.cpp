/*
 * Builds small Paradox tables through ParadoxTable for the report tests and reads them back,
 * either with that same engine or with paradox.js run under node. makeAllPolls creates the keyed
 * AllPolls table and fills it through appendPolls, which opens the table again. Writing follows
 * createTable, open, then append and post per row, then close. snapshot digests every entry of a
 * folder, so a test can assert the folder stayed unchanged.
 */
#include "support/polltables.h"

#include "paradox/paradoxtable.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

namespace PollTables {

namespace {

using Type = ParadoxFieldType;

QString toolsDir()
{
    return QStringLiteral(TESSARY_SOURCE_DIR "/tests/tools");
}

// Appends one record per poll and reads the id back after post, because field 0 is the
// auto-increment column whose value the table assigns. Ids come back in the order of polls, and an
// invalid date is skipped so that field stays null.
QList<qint64> addPolls(ParadoxTable &t, const QList<Poll> &polls)
{
    QList<qint64> ids;
    for (const Poll &p : polls) {
        t.append();
        if (p.date.isValid())
            t.field(1).setValue(p.date);
        t.field(2).setValue(p.rptClass);
        t.field(3).setValue(p.ecrClass);
        t.field(4).setValue(p.note);
        t.post();
        ids << t.field(0).asInteger();
    }
    return ids;
}

} // namespace

QDateTime at(int day, int h, int m, int s)
{
    // Built in UTC so the values compare equal with what the engine returns. For example, at(7, 9,
    // 30) is the 7th of the month at 09:30:00 UTC.
    return QDateTime(QDate(2005, 3, day), QTime(h, m, s), Qt::UTC);
}

QStringList snapshot(const QString &folder)
{
    QStringList out;
    const QDir dir(folder);
    for (const QString &name :
         dir.entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        QFile f(dir.filePath(name));
        const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        out << name + u' ' +
                   QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    }
    return out;
}

QList<qint64> makeAllPolls(const QString &folder, const QList<Poll> &polls)
{
    ParadoxTable t(folder, QStringLiteral("AllPolls"));
    // addPolls writes by index, so field 0 to 4 must stay in this order.
    t.addFieldDef({QStringLiteral("Poll ID"), Type::AutoIncrement, 0, false});
    t.addFieldDef({QStringLiteral("Poll Date"), Type::Timestamp, 0, false});
    t.addFieldDef({QStringLiteral("EcrRptClass"), Type::Alpha, 40, false});
    t.addFieldDef({QStringLiteral("EcrClass"), Type::Alpha, 20, false});
    t.addFieldDef({QStringLiteral("Note"), Type::Alpha, 20, false});
    t.addIndexDef({QString(), {QStringLiteral("Poll ID")}, ParadoxIndexDef::Primary});
    t.createTable();
    // The new table is filled by appendPolls, which opens it again.
    return appendPolls(folder, polls);
}

QList<qint64> appendPolls(const QString &folder, const QList<Poll> &polls)
{
    ParadoxTable t(folder, QStringLiteral("AllPolls"));
    t.open();
    const QList<qint64> ids = addPolls(t, polls);
    t.close();
    return ids;
}

void makeReportTable(const QString &folder, const QString &name, const QList<ReportRow> &rows, bool keyed)
{
    ParadoxTable t(folder, name);
    t.addFieldDef({QStringLiteral("Poll ID"), Type::Long, 0, false});
    t.addFieldDef({QStringLiteral("Line No"), Type::Long, 0, false});
    t.addFieldDef({QStringLiteral("Text"), Type::Alpha, 30, false});
    // Only keyed tables get the primary key on Poll ID and Line No. Rows are written in the order
    // given either way.
    if (keyed)
        t.addIndexDef(
            {QString(), {QStringLiteral("Poll ID"), QStringLiteral("Line No")}, ParadoxIndexDef::Primary});
    t.createTable();
    t.open();
    for (const ReportRow &r : rows) {
        t.append();
        t.field(0).setValue(r.pollId);
        t.field(1).setValue(r.line);
        t.field(2).setValue(r.text);
        t.post();
    }
    t.close();
}

QStringList rows(const QString &folder, const QString &name)
{
    ParadoxTable t(folder, name);
    t.open();
    QStringList out;
    for (t.first(); !t.eof(); t.next()) {
        QStringList values;
        for (int i = 0; i < t.fieldCount(); ++i)
            values << t.field(i).asString();
        out << values.join(u'|');
    }
    return out;
}

bool haveParadoxJs()
{
    // Needs both node on the PATH and the package installed under tests/tools.
    return !QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty() &&
           QFileInfo::exists(toolsDir() + QStringLiteral("/node_modules/paradox.js/index.js"));
}

QJsonObject dumpWithParadoxJs(const QString &dbPath)
{
    QProcess node;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // TZ is forced to UTC so node renders timestamps the same way on every machine, matching the
    // UTC times from at().
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    node.setProcessEnvironment(env);
    node.start(QStringLiteral("node"), {toolsDir() + QStringLiteral("/paradox-dump.js"), dbPath});
    // A timeout or a non-zero exit logs node's stderr and yields an empty object, which
    // paradoxJsRows turns into no rows.
    if (!node.waitForFinished(120000) || node.exitCode() != 0) {
        qWarning() << node.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(node.readAllStandardOutput()).object();
}

QStringList paradoxJsRows(const QString &dbPath)
{
    QStringList out;
    const QJsonArray records = dumpWithParadoxJs(dbPath).value(QStringLiteral("records")).toArray();
    // Each record is written back out as compact JSON so rows compare as plain strings.
    for (const QJsonValue &r : records)
        out << QString::fromUtf8(QJsonDocument(r.toArray()).toJson(QJsonDocument::Compact));
    return out;
}

} // namespace PollTables
