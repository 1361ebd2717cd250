/*
 * Tests Retention: which file names count as a category's dated archives, and how old Log Files
 * archives are removed after an ArchiveJob by the count and day rules in the [Retention] settings.
 * The Fixture fills the archive folder with four dated Log archives of known ages and six foreign
 * files. It writes the settings file, loads its values into the context and can mark an archive as
 * being viewed. Each test runs ArchiveJob::run and checks the zips that remain, outcome.removed
 * and the result message, or in Auto Run the removedFiles, createdFiles and autoRunErrors lists.
 */
#include "archive/archivejob.h"
#include "archive/retention.h"
#include "base/settingsfile.h"
#include "support/archivefixture.h"
#include "support/enforcedpermissions.h"
#include "support/settingssite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString ArchiveFolder = QStringLiteral("D:\\Poll\\CRS Archive Folder\\");
// What the job makes at the fixture's clock.
const QString NewArchive = QStringLiteral("Log 3_7_2005 4_05_09_PM.zip");

// The Log Files archives already there, by age in days.
const QList<std::pair<QString, int>> OldArchives{
    {QStringLiteral("Log 3_6_2005 4_05_09_PM.zip"), 1},
    {QStringLiteral("Log 3_4_2005 9_00_00_AM.zip"), 3},
    {QStringLiteral("Log 3_1_2005 4_05_09_PM.zip"), 6},
    {QStringLiteral("Log 2_20_2005 4_05_09_PM.zip"), 15},
};
// Files a Log Files rule must never touch, all old.
const QStringList Foreign{
    QStringLiteral("Log notes.zip"),                      // not the dated pattern
    QStringLiteral("log 2_1_2005 4_05_09_PM.zip"),        // the agent writes "Log "
    QStringLiteral("Setup 2_1_2005 4_05_09_PM.zip"),      // another category
    QStringLiteral("Log 2_1_2005 4_05_09_PM.zip.bak"),    // not a .zip
    QStringLiteral("LogBook 2_1_2005 4_05_09_PM.zip"),    // another prefix that starts alike
    QStringLiteral("readme.txt"),
};

struct Fixture : ArchiveFixture {
    // The site supplies the settings file path that both useSettings and markViewed use.
    SettingsSite site;

    // Fills the Archive Folder; every file gets its age against the fixture's clock.
    void fillArchiveFolder()
    {
        for (const auto &[name, days] : OldArchives)
            place(name, days);
        for (const QString &name : Foreign)
            place(name, 30);
    }
    void place(const QString &name, int days)
    {
        const QString path = ArchiveFolder + name;
        prefix.writeFile(path, "old archive");
        QFile file(native(path));
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The time is one minute past the day count, so a file is never exactly on a day boundary.
        // setFileTime needs the file to be open, which is why it was opened above.
        QVERIFY(file.setFileTime(clock.now().addDays(-days).addSecs(-60), QFileDevice::FileModificationTime));
    }
    // The text is written and then read back through SettingsFile, failing the test if it cannot
    // be parsed. An empty array leaves an empty file, which means the defaults.
    void useSettings(const QByteArray &text)
    {
        QFile file(site.ini);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        const std::optional<SettingsValues> values = SettingsFile(site.ini).readValues();
        QVERIFY(values);
        ctx.settings = *values;
    }
    // The window noted the archive when it unpacked it; its files are deleted again when areaGone.
    void viewing(const QString &name, bool areaGone)
    {
        const QString area = QStringLiteral("D:\\Poll\\Temporary Viewing Area");
        QDir().mkpath(native(area));
        // The viewed archive is recorded in the settings file together with its viewing area.
        Retention::markViewed(site.ini, area, ArchiveFolder + name);
        if (areaGone)
            QDir(native(area)).removeRecursively();
    }
    QStringList left() const { return archivesIn(ArchiveFolder); }
    // An Auto Run of Log Files that keeps the last four archives: the oldest old one goes.
    void autoRunKeepingFour()
    {
        fillArchiveFolder();
        useSettings("[Retention]\nLogCount=4\n");
        // History.DB gives the Log Files job something to archive; without it the outcome is
        // NoFiles.
        prefix.writeFile(QStringLiteral("D:\\Poll\\History.DB"), "log table");
        state.autoRunMode = true;
        // The lists are created here so the job records into them.
        state.createdFiles.emplace();
        state.autoRunErrors.emplace();
    }
};

// Every name expected after a successful job, before any removals.
QStringList allNames()
{
    QStringList names{NewArchive};
    for (const auto &[name, days] : OldArchives)
        names.append(name);
    for (const QString &name : Foreign)
        names.append(name);
    return names;
}

// Only names ending in ".zip" are kept and then sorted, so the comparison ignores order,
// readme.txt and the .bak file.
QStringList sortedZips(QStringList names)
{
    QStringList zips;
    for (const QString &name : names) {
        if (name.endsWith(QLatin1String(".zip")))
            zips.append(name);
    }
    zips.sort();
    return zips;
}

} // namespace

class TestRetention : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void archiveNames_data();
    void archiveNames();
    void afterArchiveJob_data();
    void afterArchiveJob();
    void removalsListedInTheSummaryLines();
    void failedRemovalIsAnErrorLine();
};

// A name matches when it starts with the prefix in the same letter case, followed by a date and
// time stamp and a lower-case ".zip". The rows show that several date styles are accepted, and
// that a missing time or a trailing suffix is not.
void TestRetention::archiveNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("agents");
    QTest::newRow("US stamps") << "Log 3_7_2005 4_05_09_PM.zip" << "Log " << true;
    QTest::newRow("numeric stamps") << "AllFiles 3_7_2005 16_05_09.zip" << "AllFiles " << true;
    QTest::newRow("date with blanks") << "Report 07. 03. 2005 16_05_09.zip" << "Report " << true;
    QTest::newRow("dashes kept") << "Setup 07-03-2005 16_05_09.zip" << "Setup " << true;
    QTest::newRow("FTP label") << "Store12_CRSLog 3_7_2005 4_05_09_PM.zip" << "Store12_CRSLog " << true;
    QTest::newRow("FTP archive, archive prefix") << "Store12_CRSLog 3_7_2005 4_05_09_PM.zip" << "Log " << false;
    QTest::newRow("no time") << "Log 3_7_2005.zip" << "Log " << false;
    QTest::newRow("no digits") << "Log old backup.zip" << "Log " << false;
    QTest::newRow("other case") << "LOG 3_7_2005 4_05_09_PM.zip" << "Log " << false;
    QTest::newRow("partial archive") << "Log 3_7_2005 4_05_09_PM.zip.Ab12Cd" << "Log " << false;
    QTest::newRow("upper-case extension") << "Log 3_7_2005 4_05_09_PM.ZIP" << "Log " << false;
}

void TestRetention::archiveNames()
{
    QFETCH(QString, name);
    QFETCH(QString, prefix);
    QFETCH(bool, agents);
    QCOMPARE(Retention::isArchiveName(name, prefix), agents);
}

// Worked row "either rule keeps": LogDays=2 keeps old(0), which is 1 day old, and LogCount=3 keeps
// the new archive, old(0) and old(1). An archive stays if either rule keeps it, so old(2) and
// old(3) go. The new archive counts toward LogCount, which is why LogCount=2 removes three.
void TestRetention::afterArchiveJob_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("viewed");
    QTest::addColumn<bool>("areaGone");
    QTest::addColumn<bool>("jobSucceeds");
    QTest::addColumn<QStringList>("removed");
    const auto old = [](int i) { return OldArchives.at(i).first; };
    QTest::newRow("defaults keep all") << QByteArray() << "" << false << true << QStringList{};
    QTest::newRow("zeros keep all") << QByteArray("[Retention]\nLogDays=0\nLogCount=0\n") << "" << false << true
                                    << QStringList{};
    QTest::newRow("last 2 archives") << QByteArray("[Retention]\nLogCount=2\n") << "" << false << true
                                     << QStringList{old(1), old(2), old(3)};
    QTest::newRow("last 5 days") << QByteArray("[Retention]\nLogDays=5\n") << "" << false << true
                                 << QStringList{old(2), old(3)};
    QTest::newRow("either rule keeps") << QByteArray("[Retention]\nLogDays=2\nLogCount=3\n") << "" << false << true
                                       << QStringList{old(2), old(3)};
    QTest::newRow("another category's rule") << QByteArray("[Retention]\nSetupCount=1\nSetupDays=1\n") << ""
                                             << false << true << QStringList{};
    QTest::newRow("negative keeps all") << QByteArray("[Retention]\nLogCount=-3\n") << "" << false << true
                                        << QStringList{};
    QTest::newRow("viewed archive stays") << QByteArray("[Retention]\nLogCount=1\n") << old(2) << false << true
                                          << QStringList{old(0), old(1), old(3)};
    QTest::newRow("viewing files deleted") << QByteArray("[Retention]\nLogCount=1\n") << old(2) << true << true
                                           << QStringList{old(0), old(1), old(2), old(3)};
    QTest::newRow("failed job removes nothing") << QByteArray("[Retention]\nLogCount=1\n") << "" << false << false
                                                << QStringList{};
}

// Each row runs a Log Files job over the filled folder and compares what is left against allNames
// minus the expected removals.
void TestRetention::afterArchiveJob()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, viewed);
    QFETCH(bool, areaGone);
    QFETCH(bool, jobSucceeds);
    QFETCH(QStringList, removed);
    Fixture f;
    QVERIFY(f.prefix.isValid());
    f.fillArchiveFolder();
    f.useSettings(settings);
    if (!viewed.isEmpty())
        f.viewing(viewed, areaGone);
    if (jobSucceeds)
        f.prefix.writeFile(QStringLiteral("D:\\Poll\\History.DB"), "log table");

    const ArchiveOutcome outcome = ArchiveJob::run(f.ctx, ArchiveCategories::logFiles(), f.env);

    QCOMPARE(outcome.status, jobSucceeds ? ArchiveOutcome::Kept : ArchiveOutcome::NoFiles);
    QStringList expected = allNames();
    // A failed job writes no new archive.
    if (!jobSucceeds)
        expected.removeAll(NewArchive);
    for (const QString &name : removed)
        expected.removeAll(name);
    QCOMPARE(sortedZips(f.left()), sortedZips(expected));
    // readme.txt is checked on its own, because sortedZips ignores it.
    QVERIFY(QFileInfo::exists(f.native(ArchiveFolder + QStringLiteral("readme.txt"))));
    QStringList removedPaths;
    for (const QString &name : removed)
        removedPaths.append(ArchiveFolder + name);
    // The order of removals is not fixed, so both lists are sorted.
    QStringList reported = outcome.removed;
    reported.sort();
    removedPaths.sort();
    QCOMPARE(reported, removedPaths);
    // The window's message names them after the result.
    if (jobSucceeds) {
        const QString message = f.ui.texts(ScriptedUserInterface::DisplayMessage).value(0);
        QVERIFY(message.startsWith(QStringLiteral("1 files have been saved to ")));
        QCOMPARE(message.contains(QStringLiteral("Old archives removed (Archive Retention):")), !removed.isEmpty());
        for (const QString &path : removedPaths)
            QVERIFY(message.contains(path));
    }
}

// With LogCount=4 the new archive and the three newest old ones are kept, so only old(3) at 15
// days goes. In Auto Run it is listed in removedFiles and no message is shown.
void TestRetention::removalsListedInTheSummaryLines()
{
    Fixture f;
    f.autoRunKeepingFour();

    const ArchiveOutcome outcome = ArchiveJob::run(f.ctx, ArchiveCategories::logFiles(), f.env);

    QCOMPARE(outcome.status, ArchiveOutcome::Kept);
    QVERIFY(f.state.removedFiles);
    QCOMPARE(*f.state.removedFiles, QStringList{ArchiveFolder + OldArchives.at(3).first});
    QCOMPARE(*f.state.createdFiles, QStringList{ArchiveFolder + NewArchive});
    QVERIFY(f.state.autoRunErrors->isEmpty());
    QVERIFY(f.ui.texts(ScriptedUserInterface::DisplayMessage).isEmpty());
}

// The removal of old(3) is made to fail; the job still counts as Kept and gives exactly one error
// line naming the path, followed by a reason after ": ".
void TestRetention::failedRemovalIsAnErrorLine()
{
    Fixture f;
    f.autoRunKeepingFour();
    // In a folder with the sticky bit only the owner of a file (or of the folder) may remove it;
    // anybody may add new archives.
    const QString folder = f.native(ArchiveFolder);
    const QString stuck = f.native(ArchiveFolder + OldArchives.at(3).first);
    // The sticky bit is set first, while the test user still owns the folder. After chown the test
    // user may no longer be allowed to change its mode.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 01777) == 0);
    // Handing the file and the folder to another owner needs rights the test may lack, so the test
    // is skipped if that fails.
    if (::chown(QFile::encodeName(stuck).constData(), 65534, 65534) != 0 ||
        ::chown(QFile::encodeName(folder).constData(), 65534, 65534) != 0)
        QSKIP("the owners cannot be changed here");
    EnforcedPermissions permissions;
    // If this user is not bound by file permissions, the removal would succeed, so the test is
    // skipped.
    if (!permissions.enforced())
        QSKIP("file permissions are not enforced for this user");

    const ArchiveOutcome outcome = ArchiveJob::run(f.ctx, ArchiveCategories::logFiles(), f.env);

    QCOMPARE(outcome.status, ArchiveOutcome::Kept);
    QVERIFY(QFileInfo::exists(stuck));
    QCOMPARE(f.state.autoRunErrors->size(), 1);
    QVERIFY2(f.state.autoRunErrors->at(0).startsWith(QStringLiteral("ERROR: Removing old archive ") + ArchiveFolder +
                                                    OldArchives.at(3).first + QStringLiteral(": ")),
             qPrintable(f.state.autoRunErrors->at(0)));
    // removedFiles may never have been created, or may exist and be empty.
    QVERIFY(!f.state.removedFiles || f.state.removedFiles->isEmpty());
}

QTEST_GUILESS_MAIN(TestRetention)
#include "tst_retention.moc"
