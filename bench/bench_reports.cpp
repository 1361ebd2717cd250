// Report maintenance benchmark: a live AllPolls of 1,000,000 polls (one report row each) takes
// 50,000 archived polls (two report rows each) by merge, then the polls of a date range (as many)
// are deleted again. Each is one pass over each table; prints the time and polls per second.
//
// Usage: bench_reports [live-polls] [archived-polls]

#include "paradox/paradoxtable.h"
#include "platform/datetimetext.h"
#include "reports/reportdelete.h"
#include "reports/reportmerge.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using Type = ParadoxFieldType;

// Polls every 30 seconds from 1 Jan 2000 on; the archive's continue where the live ones end.
QDateTime pollTime(qint64 n)
{
    // Poll n lies n×30 s after the start. With the defaults, the first archived poll (n =
    // 1,000,000) falls 347 days on, on 13 Dec 2000.
    return QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC).addSecs(n * 30);
}

// The id each AllPolls row is given becomes the key of its rowsPerPoll report rows. firstPoll
// moves only the dates, because each folder's AllPolls starts its own AutoIncrement ids.
void makeTables(const QString &folder, qint64 firstPoll, qint64 polls, int rowsPerPoll)
{
    QDir().mkpath(folder);
    ParadoxTable all(folder, QStringLiteral("AllPolls"));
    all.addFieldDef({QStringLiteral("Poll ID"), Type::AutoIncrement, 0, false});
    all.addFieldDef({QStringLiteral("Poll Date"), Type::Timestamp, 0, false});
    all.addFieldDef({QStringLiteral("EcrRptClass"), Type::Alpha, 40, false});
    all.addFieldDef({QStringLiteral("EcrClass"), Type::Alpha, 20, false});
    all.addFieldDef({QStringLiteral("Machine Name"), Type::Alpha, 30, false});
    all.addIndexDef({QString(), {QStringLiteral("Poll ID")}, ParadoxIndexDef::Primary});
    all.createTable();
    ParadoxTable report(folder, QStringLiteral("tEcrRptSamGroup"));
    report.addFieldDef({QStringLiteral("Poll ID"), Type::Long, 0, false});
    report.addFieldDef({QStringLiteral("Line No"), Type::Long, 0, false});
    report.addFieldDef({QStringLiteral("Group Name"), Type::Alpha, 24, false});
    report.addFieldDef({QStringLiteral("Amount"), Type::Currency, 0, false});
    report.addIndexDef(
        {QString(), {QStringLiteral("Poll ID"), QStringLiteral("Line No")}, ParadoxIndexDef::Primary});
    report.createTable();
    all.open();
    report.open();
    for (qint64 i = 0; i < polls; ++i) {
        all.append();
        all.field(1).setValue(pollTime(firstPoll + i));
        all.field(2).setValue(QStringLiteral("tEcrRptSamGrp"));
        all.field(3).setValue(QStringLiteral("350"));
        all.field(4).setValue(QStringLiteral("Register %1").arg(i % 12));
        all.post();
        // The id is read after post(), once the table has filled the AutoIncrement field, and is
        // then copied into each report row.
        const qint64 id = all.field(0).asInteger();
        for (int line = 1; line <= rowsPerPoll; ++line) {
            report.append();
            report.field(0).setValue(id);
            report.field(1).setValue(line);
            report.field(2).setValue(QStringLiteral("Group %1").arg(line));
            report.field(3).setValue(line * 1.25);
            report.post();
        }
    }
    all.close();
    report.close();
}

double perSecond(qint64 n, qint64 ms)
{
    // A time of 0 ms is counted as 1 ms: 500 polls in 0 ms gives 500,000 per second.
    return ms > 0 ? n * 1000.0 / ms : double(n) * 1000.0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 live = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    const qint64 archived = argc > 2 ? QByteArray(argv[2]).toLongLong() : 50000;
    setShortDateFormatOverride(QStringLiteral("M/d/yyyy"));
    setLongTimeFormatOverride(QStringLiteral("h:mm:ss AP"));
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString liveFolder = dir.filePath(QStringLiteral("live"));
    const QString area = dir.filePath(QStringLiteral("area"));
    try {
        QElapsedTimer t;
        t.start();
        makeTables(liveFolder, 0, live, 1);
        // The archive's dates continue where the live ones end, so the later date range selects
        // the merged polls.
        makeTables(area, live, archived, 2);
        std::printf("setup: %lld live polls, %lld archived polls in %.1f s\n", live, archived,
                    t.elapsed() / 1000.0);

        t.restart();
        const ReportMerge::MergeResult merged = ReportMerge::mergeTables(liveFolder, area);
        const qint64 mergeMs = t.elapsed();
        std::printf("merge: %d polls (%d with report rows) into %lld in %.2f s, %.0f polls/s\n",
                    merged.appended, merged.merged, live, mergeMs / 1000.0,
                    perSecond(merged.appended, mergeMs));

        t.restart();
        // The range runs from the date of the first archived poll to that of the last. With the
        // defaults that is 13 to 30 Dec 2000. The last live polls also fall on 13 Dec, so the
        // count deleted can exceed the number archived.
        const QDate first = pollTime(live).date();
        const QDate last = pollTime(live + archived - 1).date();
        const int deleted = ReportDelete::deletePollsBetween(liveFolder, first, last);
        const qint64 deleteMs = t.elapsed();
        // The rate is printed against the live table's size after the merge, live plus appended.
        std::printf("delete by date: %d polls of %lld in %.2f s, %.0f polls/s\n", deleted,
                    live + merged.appended, deleteMs / 1000.0, perSecond(deleted, deleteMs));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
