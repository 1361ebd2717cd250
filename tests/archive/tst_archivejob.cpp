/*
 * Tests the archive job end to end against a prefix that maps Windows-style paths such as D:\Poll
 * and C:\tmpArchive onto native files. Most tests build a Fixture, write log files into the Data
 * Directory, change the shared state, env or ui stubs, and run ArchiveJob::run once or more. They
 * then check the returned outcome, the messages or Auto Run lists left in state, and the archive's
 * contents through archiveProblems. The Busy flag, the ZipComponent and its password, and the
 * fixture clock all carry over from one run to the next within a test. Other tests call
 * Staging::clearStagingFolder, Leftovers::tidyAtStartup and JobLock directly.
 */
#include "archive/archivejob.h"
#include "archive/leftovers.h"
#include "archive/staging.h"
#include "archive/zipcomponent.h"
#include "archive/zipeventhandlers.h"
#include "base/joblock.h"
#include "datadirs/aliasconfig.h"
#include "platform/clock.h"
#include "platform/datetimetext.h"
#include "platform/fileattributes.h"
#include "platform/paths.h"
#include "base/appstate.h"
#include "support/archivecheck.h"
#include "support/archivefixture.h"
#include "support/enforcedpermissions.h"
#include "support/lockholder.h"
#include "support/scripteduserinterface.h"
#include "support/wineprefix.h"

#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Ends in a backslash so that appending a file name gives a full path; tests compare
// outcome.archivePath with ArchiveFolder + ArchiveName.
const QString ArchiveFolder = QStringLiteral("D:\\Poll\\CRS Archive Folder\\");
// The archiveName test's US row expects exactly this name. Other tests expect it without setting
// any format override, so they rely on the fixture clock and formats producing it.
const QString ArchiveName = QStringLiteral("Log 3_7_2005 4_05_09_PM.zip");
// Order matters: archivesLogFiles writes the present ones in this order and expects the entries in
// the same order. Other tests take the first four (the History set) or the first six by position.
const QStringList LogNames{
    QStringLiteral("History.DB"),  QStringLiteral("History.PX"),  QStringLiteral("History.MB"),
    QStringLiteral("History.HBK"), QStringLiteral("Pending.DB"),  QStringLiteral("Pending.PX"),
    QStringLiteral("Pending.MB"),  QStringLiteral("Pending.HBK"), QStringLiteral("CommLog.DB"),
    QStringLiteral("CommLog.PX"),  QStringLiteral("CommLog.MB"),  QStringLiteral("CommLog.HBK")};

// Seeds the generator with the name's hash, so the same name gives the same bytes within a run.
// Because every line also carries the name, different names give different contents.
QByteArray contentsFor(const QString &name, int size)
{
    QRandomGenerator generator(qHash(name));
    QByteArray bytes;
    // Appends whole lines until there are at least size bytes; the truncate then cuts the last
    // line short so the result is exactly size bytes. A size of 0 gives an empty array.
    while (bytes.size() < size)
        bytes += name.toLatin1() + ' ' + QByteArray::number(generator.generate() % 1000) + "\r\n";
    bytes.truncate(size);
    return bytes;
}

// The Data Directory D:\Poll with its log files. Destination questions are answered by the real
// platform unless a test replaces them.
struct Fixture : ArchiveFixture {
    // Writes a log file of the Data Directory; gives its native path.
    QString writeLog(const QString &name, int size = 3000)
    {
        // A name holding a backslash, such as "Program Data\\History.DB", lands in a subfolder of
        // the Data Directory rather than in the directory itself.
        const QString path = QStringLiteral("D:\\Poll\\") + name;
        prefix.writeFile(path, contentsFor(name, size));
        // The native path is what checkArchive compares each entry against.
        return native(path);
    }
    ArchiveOutcome archive(const ArchiveCategory &category = ArchiveCategories::logFiles())
    {
        // Each call is a complete job run with the fixture's shared context and env, so state left
        // by one call, such as Busy or the zip password, is seen by the next.
        return ArchiveJob::run(ctx, category, env);
    }
};

// The checks of tools we did not write: unzip -t passes, zipinfo lists the entries in order, and
// zipfile finds each entry's contents equal to its source.
void checkArchive(const QString &nativeArchive, const QStringList &entries, const QStringList &sources,
                  const QString &password = {}, bool encrypted = false)
{
    // An empty string means every external check passed; otherwise the text becomes the failure
    // message.
    const QString problems = archiveProblems(nativeArchive, entries, sources, password, encrypted);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

bool samePathText(const QString &a, const QString &b)
{
    // Both sides get a trailing backslash and case is ignored, so "D:\X" and "d:\x\" count as the
    // same folder.
    return QString::compare(includeTrailingBackslash(a), includeTrailingBackslash(b), Qt::CaseInsensitive) ==
           0;
}

// Dates a file back, as one nothing has written to for an hour.
bool leftAlone(const QString &nativePath)
{
    QFile file(nativePath);
    // The file must be open for setFileTime to act on it. Returns false if either the open or the
    // time change fails, which is why callers wrap it in QVERIFY.
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
}

} // namespace

// Qt Test runs each slot as a test; a slot ending in _data supplies the rows for the test of the
// same name.
class TestArchiveJob : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void archivesLogFiles_data();
    void archivesLogFiles();
    void archiveName_data();
    void archiveName();
    void hiddenFilesAreArchivedNotCounted_data();
    void hiddenFilesAreArchivedNotCounted();
    void commErrorAddedNotCounted();
    void stagedCopiesAreWholeWithTheirTimes();
    void stagingCopyFailure_data();
    void stagingCopyFailure();
    void customDestination_data();
    void customDestination();
    void noDirectory_data();
    void noDirectory();
    void busyGuard();
    void passwordOnlyForEmailJob();
    void emailModeWithoutMailStep();
    void existingArchiveNameIsNeverReused_data();
    void existingArchiveNameIsNeverReused();
    void searchGroups();
    void clearStagingFolder();
    void anotherJobHoldsTheLock_data();
    void anotherJobHoldsTheLock();
    void leftoversOfAKilledJob();
    void unusableDestination_data();
    void unusableDestination();
    void nativeDestination_data();
    void nativeDestination();
    void leftoversAtStartup_data();
    void leftoversAtStartup();
};

void TestArchiveJob::archivesLogFiles_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<bool>("autoRun");
    // All twelve names present, as a normal window run.
    QTest::newRow("all twelve") << LogNames << false;
    QTest::newRow("some, with other tables beside them")
        << QStringList{QStringLiteral("History.DB"), QStringLiteral("CommLog.MB")} << false;
    QTest::newRow("all twelve, Auto Run") << LogNames << true;
}

void TestArchiveJob::archivesLogFiles()
{
    QFETCH(QStringList, present);
    QFETCH(bool, autoRun);
    Fixture f;
    QVERIFY(f.prefix.isValid());
    QStringList sources;
    QStringList entries;
    for (const QString &name : LogNames) {
        if (present.contains(name)) {
            // Sizes grow by 700 bytes per file already written (2000, 2700, 3400, ...), so no two
            // entries have the same length.
            sources << f.writeLog(name, 2000 + 700 * int(sources.size()));
            // Entries keep the Staging Folder's name as their folder because files are zipped from
            // their staged copies.
            entries << QStringLiteral("tmpArchive/") + name;
        }
    }
    // Neither other tables nor files in subfolders are log files.
    f.writeLog(QStringLiteral("AllPolls.DB"));
    // Same name as a real log file, but in a subfolder; the job must not pick it up.
    f.writeLog(QStringLiteral("Program Data\\History.DB"));
    if (autoRun) {
        f.state.autoRunMode = true;
        // Engaged so that the job can record the archive it made and the check below can
        // dereference it.
        f.state.createdFiles.emplace();
    }

    const ArchiveOutcome outcome = f.archive();

    const QString archivePath = ArchiveFolder + ArchiveName;
    QCOMPARE(outcome.status, ArchiveOutcome::Kept);
    QCOMPARE(outcome.count, int(present.size()));
    QCOMPARE(outcome.archivePath, archivePath);
    if (autoRun) {
        // In Auto Run no message is shown, so the only UI calls are the navigation being disabled
        // and then enabled again.
        QCOMPARE(f.ui.calls.size(), 2); // only the navigation, off and on
        QCOMPARE(*f.state.createdFiles, QStringList{archivePath});
        // The error list must be either never engaged or empty.
        QVERIFY(!f.state.autoRunErrors || f.state.autoRunErrors->isEmpty());
    } else {
        // The message's count is the number of log files present, not counting the decoy files.
        QCOMPARE(f.ui.texts(ScriptedUserInterface::DisplayMessage),
                 QStringList{QString::number(present.size()) + QStringLiteral(" files have been saved to ") +
                             archivePath});
    }
    checkArchive(f.native(archivePath), entries, sources);

    // The Staging Folder is gone, the window enabled, Busy cleared, the item meter back at 0.
    QVERIFY(!QFileInfo::exists(f.native(QStringLiteral("C:\\tmpArchive"))));
    QVERIFY(!f.state.busy);
    QCOMPARE(f.ui.panels, QStringList{QStringLiteral("pnlArchive")});
    // Picks out only the navigation calls from the full UI call log, in order.
    const QList<ScriptedUserInterface::Call> navigation = [&] {
        QList<ScriptedUserInterface::Call> result;
        for (const auto &call : f.ui.calls)
            if (call.kind == ScriptedUserInterface::SetNavigationEnabled)
                result << call;
        return result;
    }();
    QCOMPARE(navigation.size(), 2);
    // The first call disables navigation (0) and the last enables it (1) again, naming the archive
    // panel.
    QCOMPARE(navigation.at(0).value, 0);
    QCOMPARE(navigation.at(1).value, 1);
    QCOMPARE(navigation.at(1).text, QStringLiteral("pnlArchive"));
    QCOMPARE(f.ui.meters[UserInterface::ItemMeter], 0);
    // meterLog keeps every meter update, so this checks that the total meter reached 100 at some
    // point, even though it may have been reset afterwards.
    QVERIFY(f.ui.meterLog.contains(std::make_pair(UserInterface::TotalMeter, 100)));
    // An empty file name shows that the shared ZipComponent was released after the run.
    QVERIFY(f.zip.fileName().isEmpty());
}

void TestArchiveJob::archiveName_data()
{
    QTest::addColumn<QString>("dateFormat");
    QTest::addColumn<QString>("timeFormat");
    QTest::addColumn<QString>("name");
    // Slashes and colons become underscores, and the AM/PM marker is joined on with an underscore.
    QTest::newRow("US") << "M/d/yyyy"
                        << "h:mm:ss AP"
                        << "Log 3_7_2005 4_05_09_PM.zip";
    // Dashes are legal in file names and stay as they are.
    QTest::newRow("dashes stay") << "dd-MM-yyyy"
                                 << "HH:mm:ss"
                                 << "Log 07-03-2005 16_05_09.zip";
    QTest::newRow("dots stay") << "dd.MM.yyyy"
                               << "HH:mm:ss"
                               << "Log 07.03.2005 16_05_09.zip";
    // A time format with a day-period letter that Qt cannot format falls back to a 24-hour time,
    // while the date keeps its own order with slashes turned into underscores.
    QTest::newRow("day period Qt cannot format") << "yyyy/M/d"
                                                 << "Bh:mm:ss"
                                                 << "Log 2005_3_7 16_05_09.zip";
    // A letter the date formatter leaves unformatted makes the date fall back to the same form as
    // the US row.
    QTest::newRow("unformatted letter in the date") << "d.MM.yyyy G"
                                                    << "HH:mm:ss"
                                                    << "Log 3_7_2005 16_05_09.zip";
    // A dot at the end of a literal is dropped. The space before the time's literal becomes an
    // underscore, while the space inside the date stays.
    QTest::newRow("literals ending in a dot") << "d.MM.yyyy 'г'."
                                              << "H:mm:ss 'ч'."
                                              << "Log 7.03.2005 г 16_05_09_ч.zip";
    // Characters that cannot appear in a file name make the date fall back as above and drop the
    // time's literal altogether.
    QTest::newRow("characters a file name cannot hold") << "dd|MM|yyyy"
                                                        << "HH:mm:ss '?'"
                                                        << "Log 3_7_2005 16_05_09.zip";
}

void TestArchiveJob::archiveName()
{
    QFETCH(QString, dateFormat);
    QFETCH(QString, timeFormat);
    QFETCH(QString, name);
    Fixture f;
    setShortDateFormatOverride(dateFormat);
    setLongTimeFormatOverride(timeFormat);
    // archiveName is checked on its own first. A job run then proves that the file the job
    // actually made carries the same name.
    QCOMPARE(ArchiveJob::archiveName(QStringLiteral("Log "), f.clock), name);

    f.writeLog(QStringLiteral("History.DB"));
    const ArchiveOutcome outcome = f.archive();
    QCOMPARE(outcome.archivePath, ArchiveFolder + name);
    // Exactly one archive, so no stray or partly named files were left behind.
    QCOMPARE(f.archivesIn(ArchiveFolder), QStringList{name});
}

void TestArchiveJob::hiddenFilesAreArchivedNotCounted_data()
{
    // The existing comment gives the order: each value is applied in turn to the first four log
    // names.
    QTest::addColumn<QList<int>>("attributes"); // of History.DB, .PX, .MB, .HBK in turn
    QTest::addColumn<bool>("autoRun");
    QTest::addColumn<int>("count");
    QTest::newRow("all hidden") << QList<int>{0x2, 0x2, 0x22, 0x22} << false << 0;
    // The values are the same as in the first row but in a different order, run in Auto Run mode.
    QTest::newRow("all hidden, Auto Run") << QList<int>{0x2, 0x22, 0x2, 0x22} << true << 0;
    // Read-only or system next to hidden is not "exactly hidden": such files count.
    QTest::newRow("mixed") << QList<int>{0x20, 0x2, 0x22, 0x23} << false << 2;
}

void TestArchiveJob::hiddenFilesAreArchivedNotCounted()
{
    QFETCH(QList<int>, attributes);
    QFETCH(bool, autoRun);
    QFETCH(int, count);
    Fixture f;
    // Attributes are kept as user extended attributes in the prefix's files, which not every
    // temporary file system supports.
    if (!f.keepsAttributes())
        QSKIP("the temporary folder's file system keeps no user extended attributes");
    QStringList sources;
    QStringList entries;
    for (int i = 0; i < attributes.size(); ++i) {
        sources << f.writeLog(LogNames.at(i));
        entries << QStringLiteral("tmpArchive/") + LogNames.at(i);
        // Sets the attribute through the Windows-style path, as the job reads it.
        QVERIFY(setFileAttributes(QStringLiteral("D:\\Poll\\") + LogNames.at(i), attributes.at(i)));
    }
    f.state.autoRunMode = autoRun;
    // Sees the archive before the job decides on it: every file went in, hidden ones too.
    const ArchiveCategory watched = [&] {
        ArchiveCategory c = ArchiveCategories::logFiles();
        c.onEvent = [&](FlowContext &, ArchiveEvent event, const ArchiveSite &, int group) {
            // Runs when the group numbered 1 finishes, before the job decides what to do with the
            // archive. The zip must already hold every file at that point, hidden or not.
            if (event == ArchiveEvent::GroupDone && group == 1) {
                QCOMPARE(f.zip.count(), int(attributes.size()));
            }
        };
        return c;
    }();

    const ArchiveOutcome outcome = f.archive(watched);

    // A count of zero means the archive is dropped: it holds files but none of them count.
    if (count == 0) {
        QCOMPARE(outcome.status, ArchiveOutcome::NoFiles);
        QVERIFY(f.archivesIn(ArchiveFolder).isEmpty());
        if (autoRun) {
            // The test dereferences the list without having engaged it, so the job itself must
            // create it for the error line.
            QCOMPARE(*f.state.autoRunErrors,
                     QStringList{QStringLiteral("ERROR: Auto Archiving/Emailing Log Files: NO FILES")});
            QVERIFY(f.ui.texts(ScriptedUserInterface::DisplayMessage).isEmpty());
        } else {
            QCOMPARE(f.ui.texts(ScriptedUserInterface::DisplayMessage),
                     QStringList{QStringLiteral("There were no files to archive.")});
        }
    } else {
        // The message counts only files that are not exactly hidden, while the archive checked
        // next holds all four.
        QCOMPARE(f.ui.texts(ScriptedUserInterface::DisplayMessage),
                 QStringList{QString::number(count) + QStringLiteral(" files have been saved to ") +
                             ArchiveFolder + ArchiveName});
        checkArchive(f.native(ArchiveFolder + ArchiveName), entries, sources);
    }
}

void TestArchiveJob::commErrorAddedNotCounted()
{
    Fixture f;
    // Sits at the root of drive C, outside the Data Directory.
    const QString commError = f.native(QStringLiteral("C:\\CommError.txt"));
    f.prefix.writeFile(QStringLiteral("C:\\CommError.txt"), "Port COM1 did not answer\r\n");

    // Alone it counts nothing: the archive goes again.
    QCOMPARE(f.archive().status, ArchiveOutcome::NoFiles);
    // No archive remains after a run whose only file is CommError.txt.
    QVERIFY(f.archivesIn(ArchiveFolder).isEmpty());

    const QString history = f.writeLog(QStringLiteral("History.DB"));
    // Clearing the call log makes texts() below see only the second run's messages.
    f.ui.calls.clear();
    const ArchiveOutcome outcome = f.archive();
    // CommError.txt goes into the archive but is not counted, so one log file gives a count of 1.
    QCOMPARE(outcome.count, 1);
    QCOMPARE(f.ui.texts(ScriptedUserInterface::DisplayMessage),
             QStringList{QStringLiteral("1 files have been saved to ") + ArchiveFolder + ArchiveName});
    // CommError.txt is stored at the archive root after the staged log, not under tmpArchive.
    checkArchive(f.native(ArchiveFolder + ArchiveName),
                 {QStringLiteral("tmpArchive/History.DB"), QStringLiteral("CommError.txt")},
                 {history, commError});
    // Adding it to the archive leaves the source file in place.
    QVERIFY(QFileInfo::exists(commError));
}

void TestArchiveJob::stagedCopiesAreWholeWithTheirTimes()
{
    // Copies a killed job left short in the Staging Folder (in any case) are replaced, and every
    // entry carries its source's time, not the time of its copy.
    Fixture f;
    QStringList entries, sources;
    const QDateTime stamp(QDate(2005, 3, 6), QTime(13, 7, 30));
    for (const QString &name : LogNames.mid(0, 6)) {
        sources << f.writeLog(name, 20000);
        entries << QStringLiteral("tmpArchive/") + name;
        QFile file(sources.last());
        QVERIFY(file.open(QIODevice::ReadWrite));
        // A fixed modification time on each source lets the check below compare each entry's time
        // exactly.
        QVERIFY(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    // Short copies in the Staging Folder stand in for a killed job's partial copies; the job must
    // overwrite them with whole files.
    QVERIFY(f.prefix.writeFile(QStringLiteral("C:\\tmpArchive\\History.DB"), "short"));
    // Differs from the source name only in letter case; it must still be treated as the same copy
    // and replaced.
    QVERIFY(f.prefix.writeFile(QStringLiteral("C:\\tmpArchive\\HISTORY.px"), "short"));

    const ArchiveOutcome outcome = f.archive();

    QCOMPARE(outcome.status, ArchiveOutcome::Kept);
    checkArchive(f.native(outcome.archivePath), entries, sources);
    ZipComponent zip;
    zip.setFileName(outcome.archivePath);
    const QList<ZipEntry> stored = zip.entries();
    // Exactly one entry per source: the case-variant copy did not add an entry of its own.
    QCOMPARE(stored.size(), entries.size());
    for (const ZipEntry &entry : stored)
        QCOMPARE(entry.mtime, stamp.toSecsSinceEpoch());
}

void TestArchiveJob::stagingCopyFailure_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("autoRun");
    QTest::newRow("a folder in the way") << "folder" << false;
    QTest::newRow("a folder in the way, Auto Run") << "folder" << true;
    QTest::newRow("an unreadable source") << "unreadable" << false;
    QTest::newRow("an unreadable source, Auto Run") << "unreadable" << true;
}

void TestArchiveJob::stagingCopyFailure()
{
    QFETCH(QString, how);
    QFETCH(bool, autoRun);
    Fixture f;
    for (const QString &name : LogNames.mid(0, 4))
        f.writeLog(name);
    std::unique_ptr<EnforcedPermissions> permissions;
    // u"folder" compares the QString with a UTF-16 literal without building a temporary QString.
    if (how == u"folder") {
        // A folder named like the copy in the Staging Folder: the copy cannot be written.
        QVERIFY(f.prefix.writeFile(QStringLiteral("C:\\tmpArchive\\History.PX\\keep.txt"), "x"));
    } else {
        // An empty Permissions set removes every permission bit, so the file cannot be read where
        // permissions are enforced.
        QVERIFY(QFile::setPermissions(f.native(QStringLiteral("D:\\Poll\\History.PX")),
                                      QFileDevice::Permissions()));
        permissions = std::make_unique<EnforcedPermissions>();
        // EnforcedPermissions reports whether the platform actually applies them; where it does
        // not, the source stays readable and the test is skipped.
        if (!permissions->enforced())
            QSKIP("file permissions cannot be enforced here");
    }
    if (autoRun) {
        f.state.autoRunMode = true;
        f.state.createdFiles.emplace();
    }

    const ArchiveOutcome outcome = f.archive();
    // Drops the permissions helper as soon as the run is done, before the checks.
    permissions.reset();

    // A failed staging copy aborts the whole job: there is no outcome path, no archive, and the
    // zip is released.
    QCOMPARE(outcome.status, ArchiveOutcome::Failed);
    QVERIFY(outcome.archivePath.isEmpty());
    QVERIFY(f.archivesIn(ArchiveFolder).isEmpty());
    QVERIFY(f.zip.fileName().isEmpty());
    QVERIFY(!f.state.busy);
    if (autoRun) {
        // Nothing may be listed as created when no archive was made.
        QVERIFY(f.state.createdFiles->isEmpty());
        // The line names the file that failed.
        QCOMPARE(*f.state.autoRunErrors,
                 QStringList{QStringLiteral("ERROR: Auto Archiving/Emailing Log Files: D:\\Poll\\History.PX")});
    } else {
        const QStringList messages = f.ui.texts(ScriptedUserInterface::DisplayMessage);
        QCOMPARE(messages.size(), 1);
        // Only the beginning is fixed; the rest is the system's error text, which differs from one
        // platform to another.
        QVERIFY2(messages.first().startsWith(QStringLiteral("D:\\Poll\\History.PX could not be copied to "
                                                            "C:\\tmpArchive\\History.PX: ")),
                 qPrintable(messages.first()));
        // The message must also say that no archive was made.
        QVERIFY(messages.first().contains(QLatin1String("No archive was made")));
    }
    // The source is untouched.
    QVERIFY(QFileInfo::exists(f.native(QStringLiteral("D:\\Poll\\History.PX"))));
}

void TestArchiveJob::customDestination_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("freeDelta"); // free space offered: archive size + delta; -1000 no disk
    QTest::addColumn<bool>("realPlatform");
    QTest::addColumn<bool>("autoRun");
    QTest::addColumn<QString>("copy"); // "": the platform's copy; "blocked": a file in the way; "short"
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("report"); // message or Auto Run line ("created " and the path listed)

    const QString backup = QStringLiteral("D:\\Backup\\Daily");
    const QString there = backup + QStringLiteral("\\") + ArchiveName;
    // freeDelta 0 offers exactly the archive's size, which is enough room, so the archive is
    // moved.
    QTest::newRow("exactly enough free space")
        << backup << 0 << false << false << QString() << int(ArchiveOutcome::Moved)
        << QStringLiteral("1 files have been saved to ") + there;
    QTest::newRow("exactly enough, Auto Run")
        << backup << 0 << false << true << QString() << int(ArchiveOutcome::Moved)
        << QStringLiteral("created ") + there;
    // One byte less than the archive's size is refused as too large.
    QTest::newRow("one byte too few")
        << backup << -1 << false << false << QString() << int(ArchiveOutcome::TooLarge)
        << QStringLiteral("The file is too large for the location specified.");
    QTest::newRow("one byte too few, Auto Run")
        << backup << -1 << false << true << QString() << int(ArchiveOutcome::TooLarge)
        << QStringLiteral("ERROR: Auto Archiving Log Files: FILE TOO LARGE");
    // -1000 makes the stub return no value, as when the free space cannot be read.
    QTest::newRow("free space unreadable")
        << backup << -1000 << false << false << QString() << int(ArchiveOutcome::DiskError)
        << QStringLiteral("No Disk in Drive");
    // Uses the real platform, where a drive letter with nothing behind it cannot be reached.
    QTest::newRow("no such drive") << QStringLiteral("Q:\\Backup") << 0 << true << false << QString()
                                   << int(ArchiveOutcome::DiskError) << QStringLiteral("No Disk in Drive");
    QTest::newRow("no such drive, Auto Run")
        << QStringLiteral("Q:\\Backup") << 0 << true << true << QString() << int(ArchiveOutcome::DiskError)
        << QStringLiteral("ERROR: Auto Archiving Log Files: ERROR ACCESSING DISK");
    // Even with one byte too few, the Archive Folder as destination keeps the archive where it is;
    // no move or space check turns it away.
    QTest::newRow("the Archive Folder itself, no room left")
        << QStringLiteral("D:\\Poll\\CRS Archive Folder") << -1 << false << false << QString()
        << int(ArchiveOutcome::Kept)
        << QStringLiteral("1 files have been saved to ") + ArchiveFolder + ArchiveName;
    // Letter case alone does not make a different folder, and the message spells the path the way
    // the destination setting gives it.
    QTest::newRow("the Archive Folder in other letter case")
        << QStringLiteral("d:\\poll\\crs archive folder") << 0 << true << false << QString()
        << int(ArchiveOutcome::Kept)
        << QStringLiteral("1 files have been saved to d:\\poll\\crs archive folder\\") + ArchiveName;
    QTest::newRow("real platform, room enough")
        << backup << 0 << true << false << QString() << int(ArchiveOutcome::Moved)
        << QStringLiteral("1 files have been saved to ") + there;
    const QString kept = ArchiveFolder + ArchiveName;
    const QString notCopied = QStringLiteral("The archive could not be copied to ") + there +
                              QStringLiteral(". It was kept at ") + kept;
    // "blocked" places a file at the destination folder's path, so the real copy fails.
    QTest::newRow("copy fails") << backup << 0 << true << false << "blocked"
                                << int(ArchiveOutcome::CopyFailed) << notCopied;
    QTest::newRow("copy fails, Auto Run")
        << backup << 0 << true << true << "blocked" << int(ArchiveOutcome::CopyFailed)
        << "ERROR: Auto Archiving Log Files: COPY TO DESTINATION FAILED";
    // "short" installs a copy that reports success but writes half the file, so the job must
    // detect the incomplete copy itself.
    QTest::newRow("copy incomplete") << backup << 0 << true << false << "short"
                                     << int(ArchiveOutcome::CopyFailed) << notCopied;
}

void TestArchiveJob::customDestination()
{
    QFETCH(QString, path);
    QFETCH(int, freeDelta);
    QFETCH(bool, realPlatform);
    QFETCH(bool, autoRun);
    QFETCH(QString, copy);
    QFETCH(int, status);
    QFETCH(QString, report);
    Fixture f;
    const QString source = f.writeLog(QStringLiteral("History.DB"), 20000);
    // A file where the destination folder should be: the copy cannot be written.
    if (copy == u"blocked")
        QVERIFY(f.prefix.writeFile(path, "x"));
    if (copy == u"short") {
        // Reads the source and writes only the first half of its bytes to the destination. It
        // returns true whenever both steps succeed.
        f.env.copyFile = [&](const QString &from, const QString &to) {
            QFile in(f.native(from));
            return in.open(QIODevice::ReadOnly) && f.prefix.writeFile(to, in.read(in.size() / 2));
        };
    }
    // pathType 1 together with path is how every custom-destination test here selects the
    // destination.
    f.state.pathType = 1;
    f.state.path = path;
    if (autoRun) {
        f.state.autoRunMode = true;
        f.state.createdFiles.emplace();
    }
    QString askedFolder;
    if (!realPlatform) {
        // Records which folder was asked about, then offers free space relative to the archive
        // already made in the Archive Folder, so the archive exists before the space check. For an
        // archive of N bytes, a delta of -1 offers N-1 bytes, which is too little.
        f.env.freeSpace = [&](const QString &folder) -> std::optional<qint64> {
            askedFolder = folder;
            if (freeDelta == -1000)
                return std::nullopt;
            const QStringList made = f.archivesIn(ArchiveFolder);
            return QFileInfo(f.native(ArchiveFolder + made.value(0))).size() + freeDelta;
        };
    }

    const ArchiveOutcome outcome = f.archive();

    QCOMPARE(int(outcome.status), status);
    if (!realPlatform)
        QCOMPARE(askedFolder, path);
    if (autoRun) {
        if (report.startsWith(QLatin1String("created ")))
            QCOMPARE(*f.state.createdFiles, QStringList{report.mid(8)});
        else
            QCOMPARE(*f.state.autoRunErrors, QStringList{report});
        // A copy that failed leaves the archive listed where it is.
        if (status == ArchiveOutcome::CopyFailed)
            QCOMPARE(*f.state.createdFiles, QStringList{ArchiveFolder + ArchiveName});
        // In Auto Run every outcome goes to the lists, never to a message box.
        QVERIFY(f.ui.texts(ScriptedUserInterface::DisplayMessage).isEmpty());
    } else {
        QCOMPARE(f.ui.texts(ScriptedUserInterface::DisplayMessage), QStringList{report});
    }
    switch (status) {
    case ArchiveOutcome::Moved:
        QVERIFY(f.archivesIn(ArchiveFolder).isEmpty());
        QCOMPARE(f.archivesIn(path), QStringList{ArchiveName});
        checkArchive(f.native(outcome.archivePath), {QStringLiteral("tmpArchive/History.DB")}, {source});
        break;
    case ArchiveOutcome::Kept:
    case ArchiveOutcome::CopyFailed:
        // Nothing may reach the destination, unless the destination is the Archive Folder itself
        // under another spelling.
        QVERIFY(f.archivesIn(path).isEmpty() || samePathText(path, ArchiveFolder));
        QCOMPARE(f.archivesIn(ArchiveFolder), QStringList{ArchiveName});
        checkArchive(f.native(ArchiveFolder + ArchiveName), {QStringLiteral("tmpArchive/History.DB")},
                     {source});
        break;
    default: // the archive is deleted, as the destination cannot take it
        QVERIFY(f.archivesIn(ArchiveFolder).isEmpty());
        QVERIFY(outcome.archivePath.isEmpty());
        // The destination may not exist at all (as with the unreachable drive), and then there is
        // nothing to list.
        if (directoryExists(path))
            QVERIFY(f.archivesIn(path).isEmpty());
    }
    QVERIFY(!f.state.busy);
}

void TestArchiveJob::noDirectory_data()
{
    // Checked once while the rows are built, so that the folder-missing rows can use failureText()
    // as their expected message.
    QCOMPARE(
        ArchiveJob::failureText(),
        QStringLiteral(
            "Database directory does not exist. Please contact support@kestrune.example for assistance"));

    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("autoRun");
    QTest::addColumn<QString>("report");
    // -1 selects no alias.
    QTest::newRow("none selected") << -1 << "D:\\Poll" << false << "Please select a data directory.";
    QTest::newRow("none selected, Auto Run")
        << -1 << "D:\\Poll" << true << "ERROR: Auto Archiving/Emailing Log Files";
    // Alias 0 is selected, but its directory does not exist.
    QTest::newRow("folder missing") << 0 << "D:\\Gone\\Poll" << false << ArchiveJob::failureText();
    QTest::newRow("folder missing, Auto Run")
        << 0 << "D:\\Gone\\Poll" << true << "ERROR: Auto Archiving/Emailing Log Files";
}

void TestArchiveJob::noDirectory()
{
    QFETCH(int, selected);
    QFETCH(QString, folder);
    QFETCH(bool, autoRun);
    QFETCH(QString, report);
    Fixture f;
    f.state.aliasSelected = selected;
    // Sets the folder of alias 0, which the job looks up when that alias is selected.
    f.state.directoryPaths[0] = folder;
    f.state.autoRunMode = autoRun;

    f.archive();

    if (autoRun)
        QCOMPARE(*f.state.autoRunErrors, QStringList{report});
    else
        QCOMPARE(f.ui.texts(ScriptedUserInterface::DisplayMessage), QStringList{report});
    // No Archive Folder, and so no Data Directory, is made where there is none.
    QVERIFY(!QFileInfo::exists(f.native(QStringLiteral("D:\\Gone"))));
    QVERIFY(!f.state.busy);
    // Even an early failure ends with navigation enabled again.
    QCOMPARE(f.ui.calls.last().kind, ScriptedUserInterface::SetNavigationEnabled);
    QCOMPARE(f.ui.calls.last().value, 1);
}

void TestArchiveJob::busyGuard()
{
    Fixture f;
    f.writeLog(QStringLiteral("History.DB"));

    // Set by another operation: nothing at all happens.
    f.state.busy = true;
    QCOMPARE(f.archive().status, ArchiveOutcome::Busy);
    // A job that finds Busy set makes no UI calls at all, and neither shows a panel nor creates
    // the Archive Folder.
    QVERIFY(f.ui.calls.isEmpty());
    QVERIFY(f.ui.panels.isEmpty());
    // Busy stays set because this job did not set it and must not clear it.
    QVERIFY(f.state.busy);
    QVERIFY(!QFileInfo::exists(f.native(ArchiveFolder)));

    // A second click while the first job runs finds Busy set.
    f.state.busy = false;
    std::optional<ArchiveOutcome> second;
    // Starts a second job from inside the first, at the moment the first disables navigation. The
    // !second check makes sure this happens only once.
    f.ui.onCall = [&](const ScriptedUserInterface::Call &call) {
        if (call.kind == ScriptedUserInterface::SetNavigationEnabled && call.value == 0 && !second)
            second = f.archive();
    };
    const ArchiveOutcome first = f.archive();
    QVERIFY(second);
    QCOMPARE(second->status, ArchiveOutcome::Busy);
    QCOMPARE(first.status, ArchiveOutcome::Kept);
    QCOMPARE(f.archivesIn(ArchiveFolder), QStringList{ArchiveName});
    // Only the first job's message appears; the rejected second job shows nothing.
    QCOMPARE(f.ui.count(ScriptedUserInterface::DisplayMessage), 1);
    QVERIFY(!f.state.busy);
}

void TestArchiveJob::passwordOnlyForEmailJob()
{
    Fixture f;
    const QString source = f.writeLog(QStringLiteral("History.DB"));
    const QString entry = QStringLiteral("tmpArchive/History.DB");

    // An earlier operation's password does not reach an ordinary archive.
    f.zip.setPassword(QStringLiteral("left-over"));
    f.archive();
    checkArchive(f.native(ArchiveFolder + ArchiveName), {entry}, {source});
    // The run leaves the password cleared on the shared component.
    QVERIFY(f.zip.password().isEmpty());
    // The fixture clock gives the same name on every run, so the earlier archive is removed to
    // leave the name free.
    QFile::remove(f.native(ArchiveFolder + ArchiveName));

    // In EmailMode the [EMail] password encrypts the archive the e-mail step receives.
    f.state.emailMode = true;
    // Stub for the password the job reads for the e-mail step.
    f.env.emailPassword = [] { return QStringLiteral("violet-9"); };
    QString mailed;
    // Receives the archive in place of a real mail step: it checks the category, the name and the
    // encryption, then removes the file as a sent archive would be gone.
    f.ctx.mailArchive = [&](FlowContext &, const MailedArchive &archive) {
        QCOMPARE(archive.category, QStringLiteral("Log Files"));
        QCOMPARE(archive.fileName, ArchiveName);
        mailed = archive.path;
        checkArchive(f.native(archive.path), {entry}, {source}, QStringLiteral("violet-9"), true);
        QFile::remove(f.native(archive.path));
    };
    const ArchiveOutcome emailed = f.archive();
    QCOMPARE(emailed.status, ArchiveOutcome::Emailed);
    QCOMPARE(mailed, ArchiveFolder + ArchiveName);
    // An e-mailed archive has no kept path to report.
    QVERIFY(emailed.archivePath.isEmpty());
    QVERIFY(f.zip.password().isEmpty());
    // The one panel and the one message both come from the first, ordinary run, so the e-mail run
    // added neither.
    QVERIFY(f.ui.panels.size() == 1); // the archive panel is not brought forward in EmailMode
    QVERIFY(f.ui.texts(ScriptedUserInterface::DisplayMessage).size() == 1);

    // The next ordinary archive is not encrypted.
    f.state.emailMode = false;
    f.archive();
    checkArchive(f.native(ArchiveFolder + ArchiveName), {entry}, {source});
}

void TestArchiveJob::emailModeWithoutMailStep()
{
    Fixture f;
    f.writeLog(QStringLiteral("History.DB"));
    // EmailMode is on, but ctx.mailArchive is never set.
    f.state.emailMode = true;
    const ArchiveOutcome outcome = f.archive();
    QCOMPARE(outcome.status, ArchiveOutcome::Failed);
    // Kept where the message says, not deleted unsent.
    QCOMPARE(f.archivesIn(ArchiveFolder), QStringList{ArchiveName});
    QCOMPARE(
        f.ui.texts(ScriptedUserInterface::DisplayMessage),
        QStringList{QStringLiteral("E-mail is not available in this version, so the archive was not sent. "
                                   "It was kept at ") +
                    ArchiveFolder + ArchiveName});
}

void TestArchiveJob::existingArchiveNameIsNeverReused_data()
{
    QTest::addColumn<bool>("clockMoves");
    // The existing comment explains the column; the value ends in a backslash so it can be joined
    // directly with the archive name.
    QTest::addColumn<QString>("folder"); // where the archive of that name is, and the new one goes
    QTest::newRow("waits for the next second") << true << ArchiveFolder;
    QTest::newRow("the clock stands still") << false << ArchiveFolder;
    QTest::newRow("at the custom destination") << true << QStringLiteral("D:\\Backup\\");
    QTest::newRow("at the custom destination, the clock stands still")
        << false << QStringLiteral("D:\\Backup\\");
}

void TestArchiveJob::existingArchiveNameIsNeverReused()
{
    QFETCH(bool, clockMoves);
    QFETCH(QString, folder);
    Fixture f;
    const QString source = f.writeLog(QStringLiteral("History.DB"));
    if (folder != ArchiveFolder) {
        f.state.pathType = 1;
        // Stored without the trailing backslash, as a configured destination would be, while
        // folder keeps it for building paths.
        f.state.path = excludeTrailingBackslash(folder);
    }
    // An archive of this second already exists (say, the kept one of an archive-then-mail run).
    const QByteArray earlier = "an earlier archive: never reopened, changed or deleted";
    // An existing file takes the exact name this run would use.
    QVERIFY(f.prefix.writeFile(folder + ArchiveName, earlier));
    int waits = 0;
    // Counts the waits and moves the fixture clock on by one second only when the row allows it.
    f.env.waitForNextSecond = [&] {
        ++waits;
        if (clockMoves)
            f.clock.time = f.clock.time.addSecs(1);
    };

    const ArchiveOutcome outcome = f.archive();

    QFile old(f.native(folder + ArchiveName));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), earlier);
    if (clockMoves) {
        // One wait moves the name on by a second, so the seconds field reads 10 instead of 09, and
        // the earlier file stays untouched.
        QCOMPARE(waits, 1);
        QCOMPARE(outcome.archivePath, folder + QStringLiteral("Log 3_7_2005 4_05_10_PM.zip"));
        checkArchive(f.native(outcome.archivePath), {QStringLiteral("tmpArchive/History.DB")}, {source});
    } else {
        // With the clock standing still the job gives up rather than overwrite the file, leaving
        // only the earlier archive.
        QCOMPARE(outcome.status, ArchiveOutcome::Failed);
        QCOMPARE(f.archivesIn(folder), QStringList{ArchiveName});
        QCOMPARE(f.ui.texts(ScriptedUserInterface::DisplayMessage),
                 QStringList{QStringLiteral("An archive named ") + ArchiveName +
                             QStringLiteral(" already exists in ") + folder +
                             QStringLiteral(". It was left as it is and no new archive was made.")});
    }
    // An archive made for a custom destination is not left behind in the Archive Folder.
    if (folder != ArchiveFolder)
        QVERIFY(f.archivesIn(ArchiveFolder).isEmpty());
}

void TestArchiveJob::searchGroups()
{
    // A category that searches folders, as the later categories do: lock files are staged only,
    // subfolders are not entered, the Processing label counts dots up to 20 and starts again.
    Fixture f;
    QStringList entries;
    for (int i = 1; i <= 25; ++i) {
        // Padding to two digits (Table01 ... Table25) makes the expected entry list come out in
        // the order checked below.
        const QString name = QStringLiteral("Table%1.DB").arg(i, 2, 10, QLatin1Char('0'));
        f.writeLog(name, 500);
        entries << QStringLiteral("tmpArchive/") + name;
    }
    f.writeLog(QStringLiteral("PARADOX.LCK"), 100);
    // Sits in a subfolder, which this search does not enter.
    f.writeLog(QStringLiteral("Program Data\\Inner.DB"), 100);
    ArchiveCategory category;
    category.name = QStringLiteral("Test Files");
    category.prefix = QStringLiteral("Test ");
    category.processingLabel = UiLabel::ProcessingArchive;
    category.texts = ArchiveTexts::forWord(QStringLiteral("Test"));
    ArchiveFileGroup all;
    all.kind = ArchiveFileGroup::Kind::Search;
    all.processingLabel = true;
    // The lock file is compared in upper case, so any spelling of its name is staged but never
    // added.
    all.add = [](const QString &name) { return name.toUpper() != QLatin1String("PARADOX.LCK"); };
    category.groups = {all};

    const ArchiveOutcome outcome = f.archive(category);
    QCOMPARE(outcome.count, 25);
    // zipinfoEntries lists the entries in their stored order.
    QCOMPARE(zipinfoEntries(f.native(outcome.archivePath)), entries);
    // 26 files taken (the lock file too): 20 dots, back to the text, 5 dots.
    QCOMPARE(f.ui.labels.value(QStringLiteral("lblProcessingArchive")), QStringLiteral("Processing....."));
    // The Processing label is hidden again once the job ends.
    QCOMPARE(f.ui.labelVisible.value(QStringLiteral("lblProcessingArchive")), false);

    // Two folders holding one name: the later file is staged in a subfolder named after its
    // folder, so both go in intact; the staging subfolder goes with the Staging Folder.
    ArchiveFileGroup inner = all;
    inner.folder = QStringLiteral("Program Data");
    const QString innerSource = f.writeLog(QStringLiteral("Program Data\\Table01.DB"), 100);
    f.writeLog(QStringLiteral("Program Data\\PARADOX.LCK"), 10); // staged beside it, never added
    category.groups = {all, inner};
    // Frees the archive name, since the clock has not moved.
    QFile::remove(f.native(outcome.archivePath));
    f.ui.calls.clear();
    const ArchiveOutcome twice = f.archive(category);
    QCOMPARE(twice.status, ArchiveOutcome::Kept);
    // 27 is the 25 tables plus Inner.DB and the subfolder's Table01.DB. The subfolder's lock file
    // is staged but not counted.
    QCOMPARE(twice.count, 27);
    QStringList sources;
    for (const QString &entry : entries)
        sources << f.native(QStringLiteral("D:\\Poll\\") + entry.mid(11));
    checkArchive(f.native(twice.archivePath),
                 entries + QStringList{QStringLiteral("tmpArchive/Inner.DB"),
                                       QStringLiteral("tmpArchive/Program Data/Table01.DB")},
                 sources +
                     QStringList{f.native(QStringLiteral("D:\\Poll\\Program Data\\Inner.DB")), innerSource});
    // The staging subfolder made for the duplicate name was removed along with the Staging Folder.
    QVERIFY(!QFileInfo::exists(f.native(QStringLiteral("C:\\tmpArchive"))));
}

void TestArchiveJob::clearStagingFolder()
{
    // A bare prefix of its own; this test needs no Fixture.
    TestWinePrefix prefix(QStringLiteral("c"));
    QVERIFY(prefix.writeFile(QStringLiteral("C:\\tmpArchive\\left.DB"), "x"));
    QVERIFY(prefix.writeFile(QStringLiteral("C:\\tmpArchive\\.hidden"), "x"));
    QVERIFY(prefix.writeFile(QStringLiteral("C:\\tmpArchive\\Sub\\kept.DB"), "x"));
    // Removes the top-level files, including hidden ones, but leaves subfolders and their
    // contents.
    Staging::clearStagingFolder();
    // Subfolders and what is in them stay, and so does the folder holding them.
    QVERIFY(QFileInfo::exists(prefix.native(QStringLiteral("C:\\tmpArchive\\Sub\\kept.DB"))));
    QCOMPARE(QDir(prefix.native(QStringLiteral("C:\\tmpArchive")))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Sub")});
    QVERIFY(QDir(prefix.native(QStringLiteral("C:\\tmpArchive\\Sub"))).removeRecursively());
    // Once nothing else is left inside, the Staging Folder itself is removed.
    Staging::clearStagingFolder();
    QVERIFY(!QFileInfo::exists(prefix.native(QStringLiteral("C:\\tmpArchive"))));
    Staging::clearStagingFolder(); // nothing there: nothing happens
}

void TestArchiveJob::anotherJobHoldsTheLock_data()
{
    QTest::addColumn<bool>("autoRun");
    QTest::newRow("window") << false;
    QTest::newRow("Auto Run") << true;
}

void TestArchiveJob::anotherJobHoldsTheLock()
{
    // Another agent is archiving another directory through the same Staging Folder: this job
    // waits, then gives up without touching the other job's copies or making an archive.
    QFETCH(bool, autoRun);
    Fixture f;
    f.writeLog(QStringLiteral("History.DB"));
    QVERIFY(f.prefix.writeFile(QStringLiteral("C:\\tmpArchive\\History.DB"), "the other job's copy"));
    // Holds the job lock file from outside this job, as another running agent would.
    ForeignLockHolder other;
    QVERIFY(other.hold(f.native(JobLock::lockFilePath())));
    // A short wait limit lets the job give up quickly. It is set back to -1 right after the run so
    // later tests do not inherit the short limit.
    JobLock::setWaitLimitMs(300);
    if (autoRun) {
        f.state.autoRunMode = true;
        f.state.createdFiles.emplace();
    }

    const ArchiveOutcome outcome = f.archive();
    JobLock::setWaitLimitMs(-1);

    QCOMPARE(outcome.status, ArchiveOutcome::Locked);
    QVERIFY(f.archivesIn(ArchiveFolder).isEmpty());
    QFile copy(f.native(QStringLiteral("C:\\tmpArchive\\History.DB")));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    // The other job's staged copy is neither overwritten nor removed.
    QCOMPARE(copy.readAll(), QByteArray("the other job's copy"));
    if (autoRun) {
        QCOMPARE(
            f.state.autoRunErrors.value_or(QStringList()),
            QStringList{QStringLiteral("ERROR: Auto Archiving/Emailing Log Files: ANOTHER JOB IS RUNNING")});
        QVERIFY(f.state.createdFiles->isEmpty());
        QCOMPARE(f.ui.count(ScriptedUserInterface::DisplayMessage), 0);
    } else {
        QVERIFY2(f.ui.texts(ScriptedUserInterface::DisplayMessage)
                     .value(0)
                     .startsWith(QStringLiteral("Another job of the Tessary Archive Agent is still running")),
                 qPrintable(f.ui.texts(ScriptedUserInterface::DisplayMessage).join(u'|')));
    }
    // The window is usable again and Busy is clear.
    QVERIFY(!f.state.busy);
    QCOMPARE(f.ui.calls.last().kind, ScriptedUserInterface::SetNavigationEnabled);
    QCOMPARE(f.ui.calls.last().value, 1);

    // Once the other job has ended, the next run archives.
    other.release();
    f.ui.calls.clear();
    // After the lock is released, the same fixture archives normally.
    QCOMPARE(f.archive().status, ArchiveOutcome::Kept);
}

void TestArchiveJob::leftoversOfAKilledJob()
{
    // A Log job killed while its archive was written left libzip's partial file; the next Log
    // job removes it and leaves every other file of the Archive Folder alone, also a partial
    // file still being written (an FTP download names its own the same way).
    Fixture f;
    f.writeLog(QStringLiteral("History.DB"));
    // Named as the partial file of an earlier Log archive: the archive name plus a six-character
    // suffix.
    const QString partial = ArchiveFolder + QStringLiteral("Log 3_6_2005 1_00_00_PM.zip.a1B2c3");
    QVERIFY(f.prefix.writeFile(partial, QByteArray(5000, 'z')));
    // Dated back so that the job does not treat it as still being written.
    QVERIFY(leftAlone(f.native(partial)));
    // Each of these differs from the partial file's form in one way: no suffix, a different
    // suffix, a different category prefix, or no category prefix at all.
    const QStringList others{QStringLiteral("Log 3_6_2005 1_00_00_PM.zip"),
                             QStringLiteral("Log notes.zip.backup1"),
                             QStringLiteral("Report 3_6_2005 1_00_00_PM.zip.a1B2c3"),
                             QStringLiteral("notes.zip.Ab12Cd")};
    for (const QString &name : others) {
        QVERIFY(f.prefix.writeFile(ArchiveFolder + name, "keep"));
        QVERIFY(leftAlone(f.native(ArchiveFolder + name)));
    }
    // Has the same form as the partial file but keeps its fresh time, so it counts as still being
    // written and must stay.
    const QString writing = ArchiveFolder + QStringLiteral("Log 3_6_2005 2_00_00_PM.zip.Zz9Yy8");
    QVERIFY(f.prefix.writeFile(writing, "in progress"));

    QCOMPARE(f.archive().status, ArchiveOutcome::Kept);

    // Only the old partial file of this category is removed.
    QVERIFY(!fileExists(partial));
    for (const QString &name : others)
        QVERIFY2(fileExists(ArchiveFolder + name), qPrintable(name));
    QVERIFY(fileExists(writing));
    QVERIFY(fileExists(ArchiveFolder + ArchiveName));
}

void TestArchiveJob::leftoversAtStartup_data()
{
    QTest::addColumn<bool>("otherAgentRunning");
    QTest::newRow("no other job") << false;
    QTest::newRow("another agent is archiving") << true;
}

void TestArchiveJob::leftoversAtStartup()
{
    QFETCH(bool, otherAgentRunning);
    Fixture f;
    // A custom destination, so the tidy at startup also looks at D:\Backups.
    f.state.pathType = 1;
    f.state.path = QStringLiteral("D:\\Backups");
    // Partial archives in two archive folders, a temporary copy file and a partial archive at the
    // destination, and a staged copy. All are dated back so none looks as if it is still being
    // written.
    const QStringList leftovers{
        ArchiveFolder + QStringLiteral("AllFiles 3_6_2005 1_00_00_PM.zip.Qw3rTy"),
        QStringLiteral("C:\\Program Files\\KESTRUNE SYSTEMS\\SNAPWELL\\Archive Folder\\Snapwell 3_6_2005 "
                       "1_00_00_PM.zip.Qw3rTy"),
        QStringLiteral("D:\\Backups\\.copy-Zx9Yw8"),
        QStringLiteral("D:\\Backups\\Log 3_6_2005 1_00_00_PM.zip.ABCDEF"),
        QStringLiteral("C:\\tmpArchive\\History.DB")};
    for (const QString &path : leftovers) {
        QVERIFY(f.prefix.writeFile(path, QByteArray(3000, 'x')));
        QVERIFY(leftAlone(f.native(path)));
    }
    // A finished archive and a file whose name only contains ".zip", neither of which is a
    // leftover.
    const QStringList kept{ArchiveFolder + QStringLiteral("AllFiles 3_6_2005 1_00_00_PM.zip"),
                           QStringLiteral("D:\\Backups\\AllFiles.zip.notes")};
    for (const QString &path : kept) {
        QVERIFY(f.prefix.writeFile(path, "keep"));
        QVERIFY(leftAlone(f.native(path)));
    }
    ForeignLockHolder other;
    if (otherAgentRunning)
        QVERIFY(other.hold(f.native(JobLock::lockFilePath())));

    // Runs the startup tidy directly, with the fixture's state and aliases.
    Leftovers::tidyAtStartup(f.state, f.aliases);

    for (const QString &path : leftovers)
        QVERIFY2(fileExists(path) == otherAgentRunning, qPrintable(path));
    for (const QString &path : kept)
        QVERIFY2(fileExists(path), qPrintable(path));
}

void TestArchiveJob::unusableDestination_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("autoRun");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("empty, Auto Run") << QString() << true;
    QTest::newRow("relative") << QStringLiteral("MyBackups") << false;
    QTest::newRow("relative, Auto Run") << QStringLiteral("MyBackups") << true;
    // Pipe and question mark are characters Windows refuses in file names.
    QTest::newRow("characters Windows refuses") << QStringLiteral("D:\\Poll\\Bad|Na?me") << false;
    QTest::newRow("drive without its root") << QStringLiteral("D:Backups") << false;
    QTest::newRow("rooted on no drive") << QStringLiteral("\\Backups") << true;
}

void TestArchiveJob::unusableDestination()
{
    // A destination the job cannot use keeps the new archive in the Archive Folder and says so;
    // nothing is made in the working folder or under a refused name.
    QFETCH(QString, path);
    QFETCH(bool, autoRun);
    Fixture f;
    const QString source = f.writeLog(QStringLiteral("History.DB"));
    QTemporaryDir work;
    const QString before = QDir::currentPath();
    // Makes an empty temporary folder the working directory, so that any file made through a
    // relative path would show up there.
    QDir::setCurrent(work.path());
    f.state.pathType = 1;
    f.state.path = path;
    if (autoRun) {
        f.state.autoRunMode = true;
        f.state.createdFiles.emplace();
    }

    const ArchiveOutcome outcome = f.archive();
    // Restored straight after the run, before any check can return from the test early.
    QDir::setCurrent(before);

    const QString kept = ArchiveFolder + ArchiveName;
    // The archive is made and kept, but not moved to the destination.
    QCOMPARE(outcome.status, ArchiveOutcome::Unmoved);
    QCOMPARE(outcome.archivePath, kept);
    QCOMPARE(f.archivesIn(ArchiveFolder), QStringList{ArchiveName});
    checkArchive(f.native(kept), {QStringLiteral("tmpArchive/History.DB")}, {source});
    // Nothing was created through the relative path.
    QVERIFY(QDir(work.path()).isEmpty());
    QVERIFY(!QFileInfo::exists(f.native(QStringLiteral("D:\\Poll\\Bad|Na?me"))));
    if (autoRun) {
        QCOMPARE(*f.state.autoRunErrors,
                 QStringList{QStringLiteral("ERROR: Auto Archiving Log Files: ERROR ACCESSING DISK")});
        QCOMPARE(*f.state.createdFiles, QStringList{kept});
        QCOMPARE(f.ui.count(ScriptedUserInterface::DisplayMessage), 0);
    } else {
        const QStringList messages = f.ui.texts(ScriptedUserInterface::DisplayMessage);
        QCOMPARE(messages.size(), 1);
        // Only the opening is fixed: the count line, a blank line, then the rejected destination
        // in quotes.
        QVERIFY2(messages.first().startsWith(QStringLiteral("1 files have been saved to ") + kept +
                                             QStringLiteral("\n\nThe custom destination \"") + path + u'"'),
                 qPrintable(messages.first()));
    }
}

void TestArchiveJob::nativeDestination_data()
{
    QTest::addColumn<bool>("autoRun");
    QTest::newRow("message") << false;
    QTest::newRow("Auto Run") << true;
}

void TestArchiveJob::nativeDestination()
{
    // A destination given as a native path is named in native form, never joined with "\".
    QFETCH(bool, autoRun);
    Fixture f;
    f.writeLog(QStringLiteral("History.DB"));
    QTemporaryDir backups;
    // A native path with forward slashes, in a folder the test does not create itself, so the job
    // has to make the folder.
    const QString folder = backups.path() + QStringLiteral("/CRS Archive Folder");
    f.state.pathType = 1;
    f.state.path = folder;
    if (autoRun) {
        f.state.autoRunMode = true;
        f.state.createdFiles.emplace();
    }

    const ArchiveOutcome outcome = f.archive();

    // The expected path joins the folder and the name with "/", as given in native form.
    const QString there = folder + u'/' + ArchiveName;
    QCOMPARE(outcome.status, ArchiveOutcome::Moved);
    QCOMPARE(outcome.archivePath, there);
    QVERIFY(QFileInfo(there).isFile());
    if (autoRun)
        QCOMPARE(*f.state.createdFiles, QStringList{there});
    else
        QCOMPARE(f.ui.texts(ScriptedUserInterface::DisplayMessage),
                 QStringList{QStringLiteral("1 files have been saved to ") + there});
}

// Builds a main that runs every test slot without a GUI application.
QTEST_GUILESS_MAIN(TestArchiveJob)
#include "tst_archivejob.moc"
