// Archive All Files with the agent, delete a range of polls, merge the archive back: every poll
// and every report row is there again, as paradox.js reads the tables.

#include "archive/archivecategories.h"
#include "datadirs/datadirectories.h"
#include "reports/reportdelete.h"
#include "reports/reportmerge.h"
#include "support/archivefixture.h"
#include "support/polltables.h"
#include "tools/polldatagenerator.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QTest>

using UI = ScriptedUserInterface;

namespace {

// Compact JSON text of a row's values, used as a key that compares by content.
QString compact(const QJsonArray &values)
{
    return QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
}

// What a Data Directory holds, with the "Poll ID" values taken out: each poll by its other
// fields, each report row by its poll and its other fields. Sorted, so only content counts.
struct Content {
    QStringList polls;
    QMap<QString, QStringList> reports; // table file -> rows
    QMap<QString, qint64> idOf;         // poll -> its "Poll ID"

    // Reads AllPolls with paradox.js; withReports false skips the report tables, for folders where
    // only the polls are compared.
    static Content of(const QString &folder, bool withReports = true)
    {
        Content c;
        QMap<qint64, QString> pollOf;
        const QJsonArray polls =
            PollTables::dumpWithParadoxJs(QDir(folder).filePath(QStringLiteral("AllPolls.db")))
                .value(QStringLiteral("records"))
                .toArray();
        for (const QJsonValue &v : polls) {
            QJsonArray r = v.toArray();
            // Poll ID is the first column; it is taken out so a renumbered poll still matches its
            // original.
            const qint64 id = qint64(r.takeAt(0).toDouble());
            const QString key = compact(r);
            pollOf.insert(id, key);
            // idOf keeps each poll's ID under its content key, so the test can see which number
            // each poll got.
            c.idOf.insert(key, id);
            c.polls << key;
        }
        c.polls.sort();
        if (!withReports)
            return c;
        for (const QString &file : QDir(folder).entryList({QStringLiteral("tEcrRpt*.db")}, QDir::Files)) {
            QStringList rows;
            const QJsonArray records = PollTables::dumpWithParadoxJs(QDir(folder).filePath(file))
                                           .value(QStringLiteral("records"))
                                           .toArray();
            for (const QJsonValue &v : records) {
                QJsonArray r = v.toArray();
                const qint64 id = qint64(r.takeAt(0).toDouble());
                // Each row is keyed by its poll's content rather than its ID; a row whose ID is in
                // no poll shows as "(no poll N)" and makes the comparison fail.
                rows << pollOf.value(id, QStringLiteral("(no poll %1)").arg(id)) + u' ' + compact(r);
            }
            rows.sort();
            c.reports.insert(file, rows);
        }
        return c;
    }
};

} // namespace

class TestReportRoundTrip : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void archiveDeleteMerge_data();
    void archiveDeleteMerge();
};

void TestReportRoundTrip::initTestCase()
{
    // The test reads every table through paradox.js, so it cannot run without node.
    if (!PollTables::haveParadoxJs())
        QSKIP("node or tests/tools/node_modules/paradox.js is missing (run: npm ci --prefix tests/tools).");
}

void TestReportRoundTrip::archiveDeleteMerge_data()
{
    QTest::addColumn<QString>("brand");
    for (const char *brand : {"CRS", "Samsung", "Sharp", "TEC"})
        QTest::newRow(brand) << QString::fromLatin1(brand);
}

void TestReportRoundTrip::archiveDeleteMerge()
{
    QFETCH(QString, brand);
    ArchiveFixture f;
    const QString poll = QStringLiteral("D:\\Poll");
    // The brand's data in the brand's Data Directory, selected.
    int index = 0;
    // Finds the Data Directory index whose brand word is this row's brand.
    while (DataDirs::brandWord(index) != brand)
        ++index;
    f.state.directoryPaths[index] = poll;
    f.state.aliasChoice = QStringList{DataDirs::aliasName(index)};
    f.state.aliasSelected = 0;
    const QString folder = f.native(poll);
    PollDataOptions options;
    options.folder = folder;
    options.brand = brand;
    options.days = 12;
    options.pollsPerDay = 3;
    options.rowsPerReport = 4;
    options.lastDay = QDate(2005, 3, 6);
    generatePollData(options);
    const Content before = Content::of(folder);
    // 12 days with 3 polls each.
    QCOMPARE(before.polls.size(), 36);

    const ArchiveOutcome archived = ArchiveJob::run(f.ctx, ArchiveCategories::allFiles(), f.env);
    QCOMPARE(archived.status, ArchiveOutcome::Kept);

    f.ui.script(UI::AskYesNo, {ModalResult::Yes});
    // Feb 26 to Mar 1 2005 is four of the twelve days ending Mar 6, since 2005 is not a leap year:
    // 4 × 3 = 12 polls go.
    ReportDelete::deleteReports(f.ctx, QDate(2005, 2, 26), QDate(2005, 3, 1));
    QCOMPARE(f.ui.texts(UI::DisplayMessage).last(),
             QStringLiteral("12 report entries were deleted between 2/26/2005 and 3/1/2005."));
    // Polls only; the content keys left after the delete tell the kept polls from the merged ones
    // below.
    const Content deleted = Content::of(folder, false);
    QCOMPARE(deleted.polls.size(), 24);

    f.ui.script(UI::AskYesNo, {ModalResult::Yes, ModalResult::Yes});
    f.ui.openFiles = QStringList{archived.archivePath};
    ReportMerge::mergeAllPollsReports(f.ctx);
    QCOMPARE(f.ui.texts(UI::DisplayMessage).last(), QStringLiteral("12 report entries were merged."));

    const Content merged = Content::of(folder);
    // The sorted polls and every report table match the state before archiving, so each report row
    // came back with its own poll.
    QCOMPARE(merged.polls, before.polls);
    QCOMPARE(merged.reports.keys(), before.reports.keys());
    for (auto it = before.reports.cbegin(); it != before.reports.cend(); ++it)
        QCOMPARE(merged.reports.value(it.key()), it.value());
    // The merged polls have new numbers, after every number the table gave before.
    const qint64 last = *std::max_element(before.idOf.cbegin(), before.idOf.cend());
    int renumbered = 0;
    for (auto it = merged.idOf.cbegin(); it != merged.idOf.cend(); ++it) {
        // A content key not among the kept polls belongs to a poll the merge brought back.
        if (!deleted.idOf.contains(it.key())) {
            QVERIFY(it.value() > last);
            ++renumbered;
        }
    }
    QCOMPARE(renumbered, 12);
    QVERIFY(!QFileInfo::exists(f.native(ReportMerge::mergeAreaFolder(poll))));

    // Once more: everything is there already.
    f.ui.script(UI::AskYesNo, {ModalResult::Yes, ModalResult::Yes});
    f.ui.openFiles = QStringList{archived.archivePath};
    ReportMerge::mergeAllPollsReports(f.ctx);
    // The second merge finds every archived poll present and appends nothing.
    QCOMPARE(f.ui.texts(UI::DisplayMessage).last(), QStringLiteral("No reports were merged."));
    QCOMPARE(Content::of(folder, false).polls, before.polls);
    // Every question the jobs asked had a scripted answer.
    QCOMPARE(f.ui.unscripted, 0);
}

QTEST_GUILESS_MAIN(TestReportRoundTrip)
#include "tst_reportroundtrip.moc"
