// Paradox table engine benchmark: on a generated report table (default 1,000,000 rows, keyed on
// "Poll ID" and "Line"), one operation that deletes the rows of 5,000 polls and one that appends
// 50,000 rows, each as one open, one pass and one write. Prints rows per second, and the memory
// an open table takes beside the size of its .db file.
//
// Usage: bench_paradox [rows] [polls-to-delete] [rows-to-append]

#include "paradox/paradoxtable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kLinesPerPoll = 5;

void appendRow(ParadoxTable &t, int poll, int line)
{
    t.append();
    t.field(0).setValue(poll);
    t.field(1).setValue(line);
    t.field(2).setValue(QStringLiteral("Department %1").arg(line));
    t.field(3).setValue(poll * 0.25 + line);
    t.field(4).setValue(line * 3);
    t.field(5).setValue(QDateTime(QDate(2020, 1, 1).addDays(poll / 200), QTime(9, line), Qt::UTC));
    t.post();
}

// Anonymous resident memory of this process (heap, not mapped files), in bytes.
qint64 anonymousMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

double perSecond(qint64 rows, qint64 ms)
{
    return ms > 0 ? rows * 1000.0 / ms : double(rows) * 1000.0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    const int deletePolls = argc > 2 ? QByteArray(argv[2]).toInt() : 5000;
    const int appendRows = argc > 3 ? QByteArray(argv[3]).toInt() : 50000;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const int polls = int(rows / kLinesPerPoll);

    try {
        QElapsedTimer timer;
        timer.start();
        {
            ParadoxTable t(dir.path(), QStringLiteral("tEcrRptBench"));
            t.addFieldDef({QStringLiteral("Poll ID"), ParadoxFieldType::Long, 0, false});
            t.addFieldDef({QStringLiteral("Line"), ParadoxFieldType::Short, 0, false});
            t.addFieldDef({QStringLiteral("Description"), ParadoxFieldType::Alpha, 30, false});
            t.addFieldDef({QStringLiteral("Amount"), ParadoxFieldType::Currency, 0, false});
            t.addFieldDef({QStringLiteral("Count"), ParadoxFieldType::Long, 0, false});
            t.addFieldDef({QStringLiteral("Stamp"), ParadoxFieldType::Timestamp, 0, false});
            t.addIndexDef(
                {QString(), {QStringLiteral("Poll ID"), QStringLiteral("Line")}, ParadoxIndexDef::Primary});
            t.createTable();
            t.open();
            for (int p = 1; p <= polls; ++p)
                for (int l = 0; l < kLinesPerPoll; ++l)
                    appendRow(t, p, l);
            t.close();
        }
        const qint64 generateMs = timer.elapsed();
        std::printf("generated %lld rows in %lld ms (%.0f rows/s)\n", static_cast<long long>(rows),
                    static_cast<long long>(generateMs), perSecond(rows, generateMs));

        // Delete the rows of deletePolls polls spread over the table: one open, one pass, one write.
        QSet<qint64> doomed;
        for (int i = 0; i < deletePolls; ++i)
            doomed.insert(1 + qint64(i) * polls / deletePolls);
        timer.restart();
        qint64 deleted = 0;
        qint64 scanned = 0;
        {
            ParadoxTable t(dir.path(), QStringLiteral("tEcrRptBench"));
            const qint64 memoryBefore = anonymousMemory();
            t.open();
            const qint64 dbBytes = QFileInfo(t.dataFilePath()).size();
            const qint64 held = anonymousMemory() - memoryBefore;
            std::printf("open table holds %.1f MB for a %.1f MB .db file (%.2fx)\n", held / 1048576.0,
                        dbBytes / 1048576.0, dbBytes > 0 ? double(held) / double(dbBytes) : 0.0);
            ParadoxField pollId = t.field(0);
            for (t.first(); !t.eof(); ++scanned) {
                if (doomed.contains(pollId.asInteger())) {
                    t.deleteRecord();
                    ++deleted;
                } else {
                    t.next();
                }
            }
            t.close();
        }
        const qint64 deleteMs = timer.elapsed();
        std::printf("deleted %lld rows of %d polls from %lld rows in %lld ms (%.0f rows scanned/s)\n",
                    static_cast<long long>(deleted), deletePolls, static_cast<long long>(scanned),
                    static_cast<long long>(deleteMs), perSecond(scanned, deleteMs));

        // Append appendRows rows for new polls after the last one.
        timer.restart();
        {
            ParadoxTable t(dir.path(), QStringLiteral("tEcrRptBench"));
            t.open();
            for (int i = 0; i < appendRows; ++i)
                appendRow(t, polls + 1 + i / kLinesPerPoll, i % kLinesPerPoll);
            t.close();
        }
        const qint64 appendMs = timer.elapsed();
        std::printf("appended %d rows in %lld ms (%.0f rows/s)\n", appendRows,
                    static_cast<long long>(appendMs), perSecond(appendRows, appendMs));
    } catch (const DatabaseError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
