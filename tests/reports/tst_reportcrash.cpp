// A delete by date or a merge killed at any step of its swap, or stopped by a full disk: after the
// start-up check the live folder holds every table as before or every table as after, never a
// mix, and no work folder is left.

#include "reports/reportdelete.h"
#include "reports/reportmerge.h"
#include "reports/tablebatch.h"
#include "support/killpoint.h"
#include "support/polltables.h"

#include "paradox/databaseerror.h"
#include "platform/filetransaction.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

using PollTables::at;
using PollTables::snapshot;

namespace {

// Copies the plain files of one folder into another (made when missing).
void copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QString &name : QDir(from).entryList(QDir::Files | QDir::Hidden))
        QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name));
}

void emptyFolder(const QString &folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

// Sixty polls over six days in two report tables, three lines each; the archived side also has a
// table the live side lacks.
void pollData(const QString &folder, bool withSharpTable)
{
    QList<PollTables::Poll> polls;
    QList<PollTables::ReportRow> group, check, sharp;
    for (int i = 0; i < 60; ++i) {
        const int day = 1 + i % 6;
        const char *cls = i % 3 == 0 ? "tEcrRptSamGstChk" : i % 3 == 1 ? "tEcrRptSamGrp" : "tEcrRpt410Daily";
        polls.append({at(day, 8 + i / 6, i % 7), QString::fromLatin1(cls), QStringLiteral("350"),
                      QStringLiteral("note %1").arg(i)});
        QList<PollTables::ReportRow> &rows = i % 3 == 0 ? check : i % 3 == 1 ? group : sharp;
        for (int line = 1; line <= 3; ++line)
            rows.append({i + 1, line, QStringLiteral("poll %1 line %2").arg(i + 1).arg(line)});
    }
    PollTables::makeAllPolls(folder, polls);
    PollTables::makeReportTable(folder, QStringLiteral("tEcrRptSamGroup"), group);
    PollTables::makeReportTable(folder, QStringLiteral("tEcrRptSamGstChk"), check, false);
    if (withSharpTable)
        PollTables::makeReportTable(folder, QStringLiteral("tEcrRptSharp410Dly"), sharp);
}

// The operation of a row, run in this process or in a child.
int runOperation(const QString &operation, const QString &live, const QString &area)
{
    if (operation == u"delete")
        return ReportDelete::deletePollsBetween(live, QDate(2005, 3, 2), QDate(2005, 3, 4));
    return ReportMerge::mergeTables(live, area).appended;
}

// Child: --child <operation> <live> <area> <kill step or -1>
int childMain(const QStringList &args)
{
    if (args.at(5).toInt() >= 0)
        killAtTransactionStep(args.at(5).toInt());
    try {
        std::printf("%d\n", runOperation(args.at(2), args.at(3), args.at(4)));
        return 0;
    } catch (const ReportDelete::ReportError &e) {
        std::printf("%s\n", qPrintable(e.message()));
    } catch (const DatabaseError &e) {
        std::printf("%s\n", qPrintable(e.message()));
    }
    return 1;
}

// A live folder and an archived one, with a pristine copy of the live one to put back.
struct Fixture {
    QTemporaryDir dir;
    QString live = dir.filePath(QStringLiteral("live"));
    QString area = dir.filePath(QStringLiteral("area"));
    QString pristine = dir.filePath(QStringLiteral("pristine"));
    QString result = dir.filePath(QStringLiteral("result"));

    // delete: the full data set; merge: the data set less three days, or (no live AllPolls) nothing.
    explicit Fixture(const QString &operation)
    {
        QDir().mkpath(live);
        QDir().mkpath(area);
        pollData(area, true);
        if (operation == u"delete") {
            pollData(live, false);
        } else if (operation == u"merge") {
            pollData(live, false);
            ReportDelete::deletePollsBetween(live, QDate(2005, 3, 3), QDate(2005, 3, 5));
        }
        // A file no table change may touch.
        QFile other(QDir(live).filePath(QStringLiteral("Machine.DB")));
        other.open(QIODevice::WriteOnly);
        other.write("machine settings");
        other.close();
        copyFolder(live, pristine);
    }
    void putBack()
    {
        emptyFolder(live);
        copyFolder(pristine, live);
    }
    // What the start-up check does for the folder.
    void recover()
    {
        FileTransaction::recover(live);
        TableBatch::removeLeftovers(live);
    }
};

} // namespace

class TestReportCrash : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void killedAndRecovered_data();
    void killedAndRecovered();
    void fullDisk_data();
    void fullDisk();
};

void TestReportCrash::initTestCase()
{
    qputenv("TESSARY_SHORT_DATE_FORMAT", "M/d/yyyy");
    qputenv("TESSARY_LONG_TIME_FORMAT", "h:mm:ss AP");
}

void TestReportCrash::killedAndRecovered_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("delete by date") << "delete";
    QTest::newRow("merge") << "merge";
    QTest::newRow("merge without a live AllPolls") << "merge-new";
}

void TestReportCrash::killedAndRecovered()
{
    QFETCH(QString, operation);
    Fixture f(operation);
    const QStringList before = snapshot(f.live);

    // The steps of the swap, and the state after it, from one run in this process.
    int steps = 0;
    FileTransaction::setStepHook([&](int step) { steps = std::max(steps, step + 1); });
    QVERIFY(runOperation(operation, f.live, f.area) > 0);
    FileTransaction::setStepHook({});
    QVERIFY(steps > 4);
    const QStringList after = snapshot(f.live);
    QVERIFY(after != before);
    if (PollTables::haveParadoxJs()) {
        for (const QString &table : QDir(f.live).entryList({QStringLiteral("*.db")}, QDir::Files)) {
            if (table.compare(QStringLiteral("Machine.DB"), Qt::CaseInsensitive) != 0)
                QVERIFY2(PollTables::dumpWithParadoxJs(QDir(f.live).filePath(table)).contains("records"),
                         qPrintable(table));
        }
    }
    f.putBack();

    int olds = 0, news = 0;
    for (int step = 0; step < steps; ++step) {
        QString output;
        const ChildEnd end = runThisAsChild({QStringLiteral("--child"), operation, f.live, f.area,
                                             QString::number(step)},
                                            &output);
        QVERIFY2(end == ChildEnd::Killed, qPrintable(QStringLiteral("step %1: %2").arg(step).arg(output)));
        f.recover();
        const QStringList now = snapshot(f.live);
        if (now == before) {
            ++olds;
        } else {
            QVERIFY2(now == after, qPrintable(QStringLiteral("step %1: %2").arg(step).arg(now.join(u'\n'))));
            ++news;
        }
        f.putBack();
    }
    QVERIFY(olds > 0);
    QVERIFY(news > 0);
}

void TestReportCrash::fullDisk_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<qint64>("bytes");
    for (const char *operation : {"delete", "merge", "merge-new"}) {
        for (qint64 bytes : {0, 3000, 12000})
            QTest::newRow(qPrintable(QStringLiteral("%1 after %2 bytes").arg(QLatin1String(operation)).arg(bytes)))
                << QString::fromLatin1(operation) << bytes;
    }
}

// The disk fills up while the new tables are written: nothing changed, the message says so, and
// nothing is left behind even before the start-up check.
void TestReportCrash::fullDisk()
{
    QFETCH(QString, operation);
    QFETCH(qint64, bytes);
    Fixture f(operation);
    const QStringList before = snapshot(f.live);
    QString output;
    const ChildEnd end = runThisAsChild({QStringLiteral("--child"), operation, f.live, f.area, QStringLiteral("-1")},
                                        &output, fullDiskEnvironment(f.live, bytes));
    QVERIFY2(end == ChildEnd::Failed, qPrintable(output));
    // The message names the file that could not be written (the reason is lost when the disk
    // filled up in the middle of a buffered write).
    QVERIFY2(output.contains(QLatin1String("disk is full")) || output.contains(QLatin1String("Could not write")),
             qPrintable(output));
    QCOMPARE(snapshot(f.live), before);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 6 && qstrcmp(argv[1], "--child") == 0)
        return childMain(app.arguments());
    TestReportCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reportcrash.moc"
