/*
 * Tests the Temporary Viewing Area flows: the lock-file check, extracting an All Files archive
 * into a viewing folder and pointing a data alias at it, putting aliases back by hand, at
 * start-up, at close or after a two-hour limit, and deleting the viewing files. Each test builds a
 * World: a Wine prefix with drives C and D, an alias file written in a given order and loaded as
 * at start-up, the application state, a scripted user whose answers are queued per kind of
 * question and whose calls are logged, a ZIP component with the program's event handlers, a fake
 * clock, and a FakeWindow that records timers and enabled states. The flows run synchronously.
 * Tests then read the alias file back from disk, compare the logged questions and messages word
 * for word, and list the files left in each folder. whileReadOnly removes write permission from a
 * folder to make saving or deleting fail, and those tests are skipped where that cannot be
 * enforced.
 */
#include "archive/archivecategories.h"
#include "archive/retention.h"
#include "archive/zipcomponent.h"
#include "archive/zipeventhandlers.h"
#include "base/settingsfile.h"
#include "autorun/consoleuserinterface.h"
#include "datadirs/aliasconfig.h"
#include "datadirs/datadirectories.h"
#include "tools/polldatagenerator.h"
#include "gui/tfrmtimerform.h"
#include "view/viewingarea.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/wildcard.h"
#include "base/contact.h"
#include "base/flowcontext.h"
#include "base/modalresult.h"
#include "support/archivecheck.h"
#include "support/craftedzip.h"
#include "support/enforcedpermissions.h"
#include "support/scripteduserinterface.h"
#include "support/wineprefix.h"
#include "support/fakeclock.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

using namespace ViewingArea;
using UI = ScriptedUserInterface;

namespace {

// Alias names of the data directories. Each has a fixed index in state.directoryPaths, 0 to 4 in
// the order declared here, whatever order the alias file lists them in. checkLockFiles uses index
// 2 and 4, and startupCheck reads index 1 and 3, with files that list fewer aliases.
const QString Crs = QStringLiteral("TESSARY_CRS_DATA");
const QString Samsung = QStringLiteral("TESSARY_SAMSUNG_DATA");
const QString Sharp = QStringLiteral("TESSARY_SHARP_DATA");
const QString Tec = QStringLiteral("TESSARY_TEC_DATA");
const QString Inventory = QStringLiteral("Tessary Inventory");

// The open dialog's filter: pairs of a description and a pattern separated by '|'. It is compared
// with the filter the view flow passed, as recorded by RecordingUserInterface.
const QString AllFilesFilter = QStringLiteral("All Files Archives (*.zip)|AllFiles*.zip|PKZip Archives "
                                              "(*.zip)|*.ZIP|Self Extracting Archives (*.exe)|*.EXE|"
                                              "All Files|*.*");

// Takes the address from Contact, so the expected messages always follow that constant.
QString support()
{
    return QString::fromLatin1(Contact::SupportEmail);
}

// Message after an alias has been put back to folder. Expected texts are compared whole, so
// spacing and punctuation must match the program's text exactly.
QString resetMessage(const QString &alias, const QString &folder)
{
    return QStringLiteral("Your ") + alias + QStringLiteral(" polling software directory is now reset to: ") +
           folder + QStringLiteral(". You MUST restart Tessary Polling for these changes to take effect.");
}

// Message when putting an alias back cannot save the alias file. It names the folder the user must
// set by hand.
QString resetFailedMessage(const QString &folder)
{
    return QStringLiteral("Your polling software could not be updated.  Email ") + support() +
           QStringLiteral(
               " for directions on manually changing your BDE path.  Be sure to write down the following "
               "path: ") +
           folder;
}

// First lock-file question. Yes checks again, and No ends the check with false.
QString retryQuestion(const QString &alias)
{
    return alias +
           QStringLiteral(" appears to be in use.  Please close your polling software.  Would you like to "
                          "retry viewing the data files?  Selecting No will exit this operation.");
}

// Second lock-file question, asked only when a retry still finds lock files. Yes tries to delete
// them.
QString deleteLocksQuestion(const QString &alias)
{
    return alias +
           QStringLiteral(" still appears to be in use.  Please close your polling software.  Would you like "
                          "the software to try to delete the lock files?  Selecting No will exit this "
                          "operation.");
}

// Message for one lock file that could not be deleted, followed by the caller's closing sentence.
// The name is given in a fixed case, e.g. "Paradox.lck" while the file on disk is PARADOX.LCK.
QString lockFailure(const QString &file, const QString &ending)
{
    return file +
           QStringLiteral(" could not be removed.  Please restart your computer and try opening this program "
                          "again.  ") +
           ending;
}

// Shown by restorePath and the countdown when no alias points at a viewing folder.
const QString NothingToReset = QStringLiteral(
    "No data directories to reset.  All data directories are currently using their default paths.");
// Shown once the archive has been extracted and the alias switched. The doubled and missing spaces
// are kept as the program shows them.
const QString ViewReady = QStringLiteral("Your polling software is now setup to view your extracted data. "
                                         "Please open Tessary Polling  When this archive "
                                         "program is closed your polling software will be reset to your "
                                         "default directory. You MUST restart Tessary "
                                         "Polling for these changes to take effect.");
// Shown when the files were extracted but the alias file could not be saved.
const QString ViewSwitchFailed = QStringLiteral("Your polling software could not be updated.  To view your "
                                                "files please restart your computer and try the "
                                                "update again; needed files may be in use.");
// Shown when the picked archive's name fails the All Files naming rule.
const QString WrongName = QStringLiteral(
    "File name does not conform to specified naming conventions.  Please select another file.");

// Remembers the filter and default extension of the open dialog, which the shared mock does not log.
class RecordingUserInterface : public ScriptedUserInterface {
public:
    // Filter passed to the most recent pickOpenFile call; empty before the first call.
    QString lastFilter;
    QString lastDefaultExt;
    // Records the filter and extension, then answers through the base class, so the call is still
    // logged and the queued file is still returned.
    QString pickOpenFile(const QString &title, const QString &filter, const QString &defaultExt,
                         const QString &startFolder) override
    {
        lastFilter = filter;
        lastDefaultExt = defaultExt;
        return ScriptedUserInterface::pickOpenFile(title, filter, defaultExt, startFolder);
    }
};

// The main window's share of the viewing flows, with Timer1 measured on the test clock.
class FakeWindow : public ViewingWindow {
public:
    // Keeps a reference to the clock, so the clock must outlive the window. World declares it
    // before the window for that reason.
    explicit FakeWindow(const Clock &clock) : m_clock(clock) {}

    // Timer1's state. startTimeLimit starts it at the fake clock's current time, and it falls due
    // after the given interval.
    ViewTimeLimit limit;
    // Whether the processing-dots timer is running. verifyViewEnded expects it stopped.
    bool timer2 = false;
    // Last value given to setAliasSelectionEnabled. A call to enableGroupListsAndSelection also
    // sets it to true.
    bool selectionEnabled = true;
    // Number of enableGroupListsAndSelection calls, compared by the restore and countdown tests.
    int listsEnabled = 0;
    // Times Timer1 was started. Early ends and failed switches must leave it at 0.
    int timer1Starts = 0;
    // Times the countdown dialog was shown.
    int countdowns = 0;
    // Answers the countdown; by default a real TfrmTimerForm left alone.
    std::function<int()> countdown;

    // Counts the start and starts Timer1 from the fake clock. With the clock at 10:00 and
    // ViewTimeLimitMs, it falls due at 12:00, as the end-to-end test checks.
    void startTimeLimit(int intervalMs) override
    {
        ++timer1Starts;
        limit.start(m_clock.now(), intervalMs);
    }
    void stopTimeLimit() override { limit.stop(); }
    void startProcessingDots() override { timer2 = true; }
    void stopProcessingDots() override { timer2 = false; }
    void setAliasSelectionEnabled(bool enabled) override { selectionEnabled = enabled; }
    void enableGroupListsAndSelection() override
    {
        ++listsEnabled;
        selectionEnabled = true;
    }
    // Counts the call, then returns whatever countdown returns. Tests either set a fixed answer or
    // let a real form run out.
    int showCountdown() override
    {
        ++countdowns;
        return countdown();
    }

private:
    const Clock &m_clock;
};

// One Data Directory world: a Wine prefix with drives C and D, an alias file, the window state,
// the scripted user, the ZIP component with the program's handlers, the clock and the window.
struct World {
    // Drives C and D. The tests use Windows paths inside this prefix, and native() maps them to
    // Linux paths.
    TestWinePrefix prefix{QStringLiteral("cd")};
    QTemporaryDir configDir;
    // Path of the alias file inside configDir. pathOnDisk and whileAliasFileLocked both work on
    // it.
    QString aliasFile;
    // The alias set in memory. pathOnDisk loads the file again to see what was actually saved.
    AliasConfig aliases;
    // Application state, filled with each alias's default folder by findDataDirectories during
    // construction.
    AppState state;
    RecordingUserInterface ui;
    // Held through a pointer and shared by handlers and ctx. verifyViewEnded expects its file name
    // to be empty after every view.
    std::unique_ptr<ZipComponent> zip = std::make_unique<ZipComponent>();
    QString fallback = QStringLiteral("fallback"); // the handler's password after a wrong one
    // Built after state, ui and fallback, because members are initialised in declaration order and
    // the handlers take them. The lambda reads fallback on every call, so a test can change the
    // password afterwards.
    ZipEventHandlers handlers{state, ui, [this] { return fallback; }};
    // The fake clock starts at 10:00 UTC. The archive names in the tests carry the minute before,
    // 095900.
    FakeClock clock{QDateTime(QDate(2026, 3, 14), QTime(10, 0), Qt::UTC)};
    FakeWindow window{clock};
    // Shared context every flow takes. It is declared last, so everything it refers to already
    // exists.
    FlowContext ctx{state, ui, *zip, aliases, clock};

    // Aliases by name with their PATH, written in this order; then found as at start-up.
    explicit World(const QList<std::pair<QString, QString>> &paths)
    {
        aliasFile = configDir.filePath(QStringLiteral("TessaryAliases.cfg"));
        QByteArray text;
        for (const auto &[name, path] : paths)
            text += (QStringLiteral("[%1]\nPATH=%2\nTYPE=STANDARD\n\n").arg(name, path)).toUtf8();
        QFile file(aliasFile);
        // If the file cannot be opened it stays empty, and valid() then fails because no alias
        // loads.
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
        file.close();
        aliases.load(aliasFile);
        DataDirs::findDataDirectories(aliases, state);
        handlers.attach(*zip);
        window.countdown = [this] { return leaveCountdownAlone(); };
    }

    // True only when the prefix and the config folder exist and the first loaded alias name is
    // known as an alias.
    bool valid() const
    {
        return prefix.isValid() && configDir.isValid() && aliases.isAlias(aliases.aliasNames().value(0));
    }

    // Selects by position in aliasChoice. A name that is not there stores -1.
    void select(const QString &alias) { state.aliasSelected = int(state.aliasChoice.indexOf(alias)); }

    // PATH as the file on disk holds it now.
    QString pathOnDisk(const QString &alias) const
    {
        // A fresh AliasConfig shows what is saved on disk, not the copy the flows changed in
        // memory.
        AliasConfig fresh;
        fresh.load(aliasFile);
        return fresh.aliasPath(alias);
    }

    // A real countdown dialog that nobody answers: each tick is one second of clock time.
    int leaveCountdownAlone()
    {
        // Posts a job that runs once exec has started the form's event loop. It makes up to 90
        // ticks, each moving the fake clock one second and calling the form's timer handler, and
        // stops as soon as the form is hidden. The countdown test expects exactly 90 seconds to
        // pass.
        TfrmTimerForm form;
        QTimer::singleShot(0, &form, [this, &form] {
            // The bound of 90 keeps the loop finite even if the form never closes itself.
            for (int i = 0; i < 90 && form.isVisible(); ++i) {
                clock.time = clock.time.addSecs(1);
                form.Timer1Timer();
            }
        });
        // Returns the modal result the form ends with.
        return form.exec();
    }

    // Last enabled state given to setNavigationEnabled, or -1 when never called.
    int navigationEnabled() const
    {
        // Scans the call log from the newest entry, so the latest state wins.
        for (auto it = ui.calls.crbegin(); it != ui.calls.crend(); ++it) {
            if (it->kind == UI::SetNavigationEnabled)
                return it->value;
        }
        return -1;
    }

    // Runs f while the alias file cannot be saved (its folder is read-only).
    bool whileAliasFileLocked(const std::function<void()> &f) const;
};

// Runs f while a folder is read-only, so nothing can be created, renamed or deleted in it (also
// for root, which gives up its override meanwhile). False, without running f, where that cannot
// be enforced.
bool whileReadOnly(const QString &nativeFolder, const std::function<void()> &f)
{
    // Owner read and execute only: entries can still be listed and opened, but none can be
    // created, renamed or deleted.
    const auto rx = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
    QFile::setPermissions(nativeFolder, rx);
    bool enforcedHere = false;
    {
        // EnforcedPermissions is alive only for this block, while f runs. When enforced() is false
        // the permissions would not hold, so f is not run and the caller skips the test.
        EnforcedPermissions enforced;
        enforcedHere = enforced.enforced();
        if (enforcedHere)
            f();
    }
    // Write permission is given back in every case, so the temporary folders can be removed
    // afterwards.
    QFile::setPermissions(nativeFolder, rx | QFileDevice::WriteOwner);
    return enforcedHere;
}

bool World::whileAliasFileLocked(const std::function<void()> &f) const
{
    return whileReadOnly(configDir.path(), f);
}

// File names only, hidden ones included, sorted without regard to letter case, so listings from
// two folders line up for comparison.
QStringList sortedFiles(const QString &nativeFolder)
{
    QStringList names = QDir(nativeFolder).entryList(QDir::Files | QDir::Hidden);
    names.sort(Qt::CaseInsensitive);
    return names;
}

// Keeps each name that matches at least one mask, in the order of names. The break stops a name
// from being added twice when several masks match.
QStringList matching(const QStringList &names, const QStringList &masks)
{
    QStringList result;
    for (const QString &name : names) {
        for (const QString &mask : masks) {
            if (Wildcard::matches(name, mask)) {
                result.append(name);
                break;
            }
        }
    }
    return result;
}

// Returns an empty array when the file cannot be opened.
QByteArray readAll(const QString &nativePath)
{
    QFile file(nativePath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each test slot builds its own World, so tests share no files, aliases or state.
class TestViewingArea : public QObject {
    Q_OBJECT

    // An All Files archive made by the All Files category itself (quietly, as the unattended run
    // makes it) and then given the test's name.
    static void makeAllFilesArchive(const World &w, const QString &dataFolder, const QString &archive)
    {
        // A separate state, user, component and alias set, so making the archive leaves the test's
        // World untouched. Only the clock is shared.
        AppState state;
        state.directoryPaths[0] = dataFolder;
        state.aliasChoice = QStringList{Crs};
        state.aliasSelected = 0;
        state.autoRunMode = true;
        ScriptedUserInterface ui;
        ZipComponent zip;
        AliasConfig aliases;
        FlowContext ctx{state, ui, zip, aliases, w.clock};
        const ArchiveOutcome outcome = ArchiveJob::run(ctx, ArchiveCategories::allFiles());
        // A failed QCOMPARE or QVERIFY here returns only from this helper, which is why callers
        // check QTest::currentTestFailed afterwards.
        QCOMPARE(outcome.status, ArchiveOutcome::Kept);
        // Renames the archive the job made to the name the test picks, mapping both Windows paths
        // to native ones.
        QVERIFY(QFile::rename(w.prefix.native(outcome.archivePath), w.prefix.native(archive)));
    }

    // The window is usable again and no extraction state is left behind, however View ended.
    static void verifyViewEnded(const World &w)
    {
        // 1 means the last setNavigationEnabled call turned navigation back on.
        QCOMPARE(w.navigationEnabled(), 1);
        QVERIFY(!w.window.timer2);
        QCOMPARE(w.state.overwriteMode, int(ModalResult::No));
        // The processing label must have been hidden. A missing entry counts as visible, so a flow
        // that never touched the label fails.
        QCOMPARE(w.ui.labelVisible.value(QStringLiteral("lblProcessing"), true), false);
        // Alias selection stays disabled only while a view is active.
        QCOMPARE(w.window.selectionEnabled, !w.state.viewingActive);
        // An empty file name means the component no longer holds the archive.
        QVERIFY(w.zip->fileName().isEmpty());
    }

private Q_SLOTS:
    // --- CheckLockFiles ----------------------------------------------------------------------

    void checkLockFiles_data()
    {
        // Columns: the directory index to check, the lock files to create, the answers queued for
        // AskYesNo in order, whether the locks disappear while a question is asked, the expected
        // result, the number of questions asked, and whether the locks remain afterwards.
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("locks");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("vanishOnRetry"); // the user closes the polling software meanwhile
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("locksRemain");

        const QStringList both{QStringLiteral("PARADOX.LCK"), QStringLiteral("PDOXUSRS.LCK")};
        const int yes = ModalResult::Yes;
        const int no = ModalResult::Cancel; // what AskYesNo gives for its No button
        // No lock files: true without asking anything.
        QTest::newRow("no lock files: nothing asked")
            << 0 << QStringList() << QList<int>() << false << true << 0 << false;
        QTest::newRow("first answer No") << 0 << both << QList<int>{no} << false << false << 1 << true;
        // Yes to the retry while onCall removes the locks, so the second look finds none: one
        // question, true.
        QTest::newRow("gone after retry") << 0 << both << QList<int>{yes} << true << true << 1 << false;
        // The locks stay through the retry, and Yes to deleting them gives true after two
        // questions.
        QTest::newRow("stays, deleted") << 0 << both << QList<int>{yes, yes} << false << true << 2 << false;
        QTest::newRow("stays, deletion declined")
            << 0 << both << QList<int>{yes, no} << false << false << 2 << true;
        // A lower-case name in directory 2 and a mixed-case name in directory 4: lock files are
        // found whatever their letter case.
        QTest::newRow("one lock file, lower case") << 2 << QStringList{QStringLiteral("pdoxusrs.lck")}
                                                   << QList<int>{yes, yes} << false << true << 2 << false;
        QTest::newRow("inventory directory") << 4 << QStringList{QStringLiteral("Paradox.lck")}
                                             << QList<int>{yes, yes} << false << true << 2 << false;
    }

    void checkLockFiles()
    {
        QFETCH(int, index);
        QFETCH(QStringList, locks);
        QFETCH(QList<int>, answers);
        QFETCH(bool, vanishOnRetry);
        QFETCH(bool, result);
        QFETCH(int, questions);
        QFETCH(bool, locksRemain);

        // Only three aliases are written, yet indexes 2 and 4 still refer to the second and third
        // of them.
        World w({{Crs, QStringLiteral("D:\\Poll\\CRS")},
                 {Sharp, QStringLiteral("D:\\Poll\\Sharp")},
                 {Inventory, QStringLiteral("D:\\Inventory")}});
        QVERIFY(w.valid());
        // The Windows path of the directory under test, created first so the lock files can be
        // written.
        const QString folder = w.state.directoryPaths[index];
        QVERIFY(forceDirectories(folder));
        for (const QString &lock : locks)
            QVERIFY(w.prefix.writeFile(windowsJoin(folder, lock)));
        // A table beside the lock files, to show that deletion removes only the lock files.
        QVERIFY(w.prefix.writeFile(windowsJoin(folder, QStringLiteral("AllPolls.db")), "table"));
        w.ui.answers[UI::AskYesNo] = answers;
        if (vanishOnRetry) {
            // Runs on every logged call and removes the locks whenever a yes/no question is asked,
            // as if the user closed the polling software before answering.
            w.ui.onCall = [&](const UI::Call &call) {
                if (call.kind != UI::AskYesNo)
                    return;
                for (const QString &lock : locks)
                    QFile::remove(w.prefix.native(windowsJoin(folder, lock)));
            };
        }

        QCOMPARE(ViewingArea::checkLockFiles(w.ctx, index), result);

        // The questions name the alias that belongs to the index.
        const QString alias = DataDirs::aliasName(index);
        const QStringList asked = w.ui.texts(UI::AskYesNo);
        QCOMPARE(asked.size(), questions);
        if (questions >= 1)
            QCOMPARE(asked.at(0), retryQuestion(alias));
        if (questions >= 2)
            QCOMPARE(asked.at(1), deleteLocksQuestion(alias));
        // No row shows a message; only a failed deletion does, and that case is tested separately.
        QCOMPARE(w.ui.count(UI::DisplayMessage), 0);
        for (const QString &lock : locks)
            QCOMPARE(fileExists(windowsJoin(folder, lock)), locksRemain);
        QVERIFY(fileExists(windowsJoin(folder, QStringLiteral("AllPolls.db")))); // only lock files go
    }

    void checkLockFilesDeletionFails_data()
    {
        QTest::addColumn<QStringList>("locks");
        QTest::addColumn<QStringList>("messages");
        const QString ending = QStringLiteral("Click OK to exit is operation.");
        QTest::newRow("Paradox.lck") << QStringList{QStringLiteral("PARADOX.LCK")}
                                     << QStringList{lockFailure(QStringLiteral("Paradox.lck"), ending)};
        QTest::newRow("Pdoxusrs.lck") << QStringList{QStringLiteral("PDOXUSRS.LCK")}
                                      << QStringList{lockFailure(QStringLiteral("Pdoxusrs.lck"), ending)};
        // Both locks fail to delete: one message each, in this order.
        QTest::newRow("both") << QStringList{QStringLiteral("PARADOX.LCK"), QStringLiteral("PDOXUSRS.LCK")}
                              << QStringList{lockFailure(QStringLiteral("Paradox.lck"), ending),
                                             lockFailure(QStringLiteral("Pdoxusrs.lck"), ending)};
    }

    void checkLockFilesDeletionFails()
    {
        QFETCH(QStringList, locks);
        QFETCH(QStringList, messages);
        World w({{Crs, QStringLiteral("D:\\Poll")}});
        QVERIFY(w.valid());
        // The lock files lie directly in D:\Poll, the first alias's folder.
        for (const QString &lock : locks)
            QVERIFY(w.prefix.writeFile(QStringLiteral("D:\\Poll\\") + lock));
        // Yes to the retry and Yes to deleting. The read-only folder then makes each deletion
        // fail.
        w.ui.script(UI::AskYesNo, {ModalResult::Yes, ModalResult::Yes});
        bool result = true;
        // Where permissions cannot be enforced, the lambda never runs and the row is skipped.
        if (!whileReadOnly(w.prefix.native(QStringLiteral("D:\\Poll")),
                           [&] { result = ViewingArea::checkLockFiles(w.ctx, 0); }))
            QSKIP("file permissions cannot be enforced here");
        QVERIFY(!result);
        QCOMPARE(w.ui.texts(UI::DisplayMessage), messages);
    }

    // --- View All Files ----------------------------------------------------------------------

    // Generated polling data archived as All Files, viewed, put back, and the viewing files deleted.
    void viewRestoreDeleteEndToEnd()
    {
        // D:\Poll holds the data being archived. The second alias must keep its path throughout.
        World w({{Crs, QStringLiteral("D:\\Poll")}, {Tec, QStringLiteral("D:\\TecPoll")}});
        QVERIFY(w.valid());
        PollDataOptions options;
        options.folder = w.prefix.native(QStringLiteral("D:\\Poll"));
        // The generated data ends on the day before the fake clock's day.
        options.days = 3;
        options.rowsPerReport = 3;
        options.lastDay = QDate(2026, 3, 13);
        generatePollData(options);
        // Named with the AllFiles prefix the view flow requires, in the alias's archive folder.
        const QString archive = QStringLiteral("D:\\Poll\\CRS Archive Folder\\AllFiles 20260314 095900.zip");
        makeAllFilesArchive(w, QStringLiteral("D:\\Poll"), archive);
        // The helper's checks return only from the helper, so the test stops here if one of them
        // failed.
        if (QTest::currentTestFailed())
            return;

        const QString area = QStringLiteral("D:\\Poll\\Temporary Viewing Area");
        // Left from an earlier view: cleared, as the question warns.
        QVERIFY(w.prefix.writeFile(area + QStringLiteral("\\Old.DB"), "old"));
        QVERIFY(w.prefix.writeFile(area + QStringLiteral("\\Program Data\\Old.tEcrPrgPlu.DB"), "old"));
        QVERIFY(w.prefix.writeFile(area + QStringLiteral("\\Backup\\Old.DB"), "old"));

        // The archive being viewed is noted beside the Settings File, so no retention rule removes it.
        const QString ini = w.configDir.filePath(QStringLiteral("agent.INI"));
        // Settings read from agent.INI in the config folder; the flow notes the viewed archive
        // beside this file.
        w.ctx.settings = SettingsFile(ini).readValues().value();
        w.select(Crs);
        // Yes to the long warning; the open dialog then returns the archive queued in openFiles.
        w.ui.script(UI::AskLongMessage, {ModalResult::Yes});
        w.ui.openFiles << archive;
        ViewingArea::viewAllFiles(w.ctx, w.window);
        // The note holds the canonical native path of the archive.
        QCOMPARE(Retention::viewedArchives(ini), QStringList{QFileInfo(w.prefix.native(archive)).canonicalFilePath()});

        // Every call the flow made was answered by the script.
        QCOMPARE(w.ui.unscripted, 0);
        QCOMPARE(
            w.ui.texts(UI::AskLongMessage),
            QStringList{QStringLiteral(
                "This procedure will extract your selected archive to a temporary directory for viewing. If "
                "files exist within this temporary directory they will be deleted.  After the files are "
                "extracted please enter polling to view your archived data.  When this archive program is "
                "closed your polling software will be reset to the default path and you will need to restart "
                "polling. You can also manually reset the path by clicking the Restore Path button.  Your "
                "current polling directory is: D:\\Poll.  Your path will be changed to: D:\\Poll\\Temporary "
                "Viewing Area. Do you want to continue?.")});
        // Exactly one open dialog. The caption field of its logged call holds the folder it
        // started in, the alias's archive folder.
        const auto picks = std::count_if(w.ui.calls.cbegin(), w.ui.calls.cend(),
                                         [](const UI::Call &c) { return c.kind == UI::PickOpenFile; });
        QCOMPARE(picks, 1);
        const auto pick = *std::find_if(w.ui.calls.cbegin(), w.ui.calls.cend(),
                                        [](const UI::Call &c) { return c.kind == UI::PickOpenFile; });
        QCOMPARE(pick.caption, QStringLiteral("D:\\Poll\\CRS Archive Folder"));
        QCOMPARE(w.ui.lastFilter, AllFilesFilter);
        QCOMPARE(w.ui.texts(UI::DisplayMessage), QStringList{ViewReady});
        QCOMPARE(w.ui.labels.value(QStringLiteral("lblProcessing")), QStringLiteral("Done"));
        // The item progress meter is back at 0 after the view.
        QCOMPARE(w.ui.meters[UserInterface::ItemMeter], 0);

        // The alias points at the Viewing Area, in the file the polling software reads.
        QCOMPARE(w.pathOnDisk(Crs), area);
        QCOMPARE(w.pathOnDisk(Tec), QStringLiteral("D:\\TecPoll"));
        // state keeps the default path while the alias file points at the viewing folder, which is
        // where every reset returns to.
        QCOMPARE(w.state.directoryPaths[0], QStringLiteral("D:\\Poll"));
        QVERIFY(w.state.viewingActive);
        QVERIFY(w.window.limit.isActive());
        QCOMPARE(w.window.limit.interval(), ViewTimeLimitMs);
        // Due two hours after the view began: interval ViewTimeLimitMs, with the fake clock
        // unchanged since the start.
        QCOMPARE(w.window.limit.due(), w.clock.time.addSecs(2 * 3600));
        verifyViewEnded(w);
        // Selection stays off while the view is active, unlike after an early end.
        QVERIFY(!w.window.selectionEnabled);

        // The files, by the masks of each folder.
        const QString source = options.folder;
        const QString viewing = w.prefix.native(area);
        // Listing of the live folder, compared again after the viewing files are deleted.
        const QStringList root = sortedFiles(source);
        const QStringList data = sortedFiles(source + QStringLiteral("/Program Data"));
        // Export candidates: files in Program Exports plus those at the top level, each name once.
        QStringList exportsSource = sortedFiles(source + QStringLiteral("/Program Exports"));
        exportsSource += root;
        exportsSource.removeDuplicates();
        // These three text files go to the top of the viewing folder, not to Program Exports.
        const QStringList settingsTexts{QStringLiteral("autosets.txt"), QStringLiteral("calendar.txt"),
                                        QStringLiteral("colors.txt")};
        // Expected exports: every .txt and .mem candidate except the three settings texts.
        QStringList expectedExports =
            matching(exportsSource, {QStringLiteral("*.txt"), QStringLiteral("*.mem")});
        for (const QString &name : settingsTexts)
            expectedExports.removeAll(name);
        expectedExports.sort(Qt::CaseInsensitive);

        // The top of the viewing folder holds exactly the files of the live folder that match
        // these masks, and nothing left from before.
        QCOMPARE(sortedFiles(viewing),
                 matching(root, {QStringLiteral("tEcrRpt*.*"), QStringLiteral("EcrRpt*.*"),
                                 QStringLiteral("AllPolls.*"), QStringLiteral("Machine.*"),
                                 QStringLiteral("Scripts.*"), QStringLiteral("Sched.*"),
                                 QStringLiteral("autosets.txt"), QStringLiteral("colors.txt"),
                                 QStringLiteral("calendar.txt")}));
        // Program Data holds only the files matching these two masks.
        QCOMPARE(sortedFiles(viewing + QStringLiteral("/Program Data")),
                 matching(data, {QStringLiteral("*.tEcrPrg*.*"), QStringLiteral("*.EcrPrg*.*")}));
        QCOMPARE(sortedFiles(viewing + QStringLiteral("/Program Exports")), expectedExports);
        for (const QString &name : settingsTexts) {
            QVERIFY2(QFile::exists(viewing + u'/' + name), qPrintable(name));
            QVERIFY2(!QFile::exists(viewing + QStringLiteral("/Program Exports/") + name), qPrintable(name));
        }
        QVERIFY(!QFile::exists(viewing + QStringLiteral("/History.DB"))); // log tables are not viewed
        QVERIFY(!QFile::exists(viewing + QStringLiteral("/Old.DB")));
        QVERIFY(!QFile::exists(viewing + QStringLiteral("/Program Data/Old.tEcrPrgPlu.DB")));
        QVERIFY(!QFile::exists(viewing + QStringLiteral("/Backup/Old.DB")));
        // A table is extracted byte for byte.
        QCOMPARE(readAll(viewing + QStringLiteral("/AllPolls.db")),
                 readAll(source + QStringLiteral("/AllPolls.db")));
        // Keeps the exports comparison from passing on two empty lists.
        QVERIFY(!expectedExports.isEmpty());
        // The live data is untouched.
        QVERIFY(QFile::exists(source + QStringLiteral("/History.DB")));

        // Restore Path puts the alias back and lets the other groups be used again.
        w.ui.calls.clear();
        // One Yes, because only the first alias points at a viewing folder.
        w.ui.script(UI::AskYesNo, {ModalResult::Yes});
        ViewingArea::restorePath(w.ctx, w.window);
        QCOMPARE(
            w.ui.texts(UI::AskYesNo),
            QStringList{QStringLiteral("Your TESSARY_CRS_DATA data directory is set to a temporary viewing "
                                       "directory.  Do you want to reset your path?")});
        QCOMPARE(w.ui.texts(UI::DisplayMessage), QStringList{resetMessage(Crs, QStringLiteral("D:\\Poll"))});
        QCOMPARE(w.pathOnDisk(Crs), QStringLiteral("D:\\Poll"));
        QVERIFY(!w.state.viewingActive);
        QVERIFY(!w.window.limit.isActive());
        // The group lists were enabled once, after the single reset.
        QCOMPARE(w.window.listsEnabled, 1);
        QCOMPARE(w.navigationEnabled(), 1);

        // Delete Viewing Files removes the whole area and nothing of the live data.
        w.ui.calls.clear();
        w.ui.script(UI::AskYesNo, {ModalResult::Yes});
        ViewingArea::deleteViewingFiles(w.ctx);
        QCOMPARE(w.ui.texts(UI::AskYesNo),
                 QStringList{
                     QStringLiteral("Are you sure you want to delete your TESSARY_CRS_DATA temporary viewing "
                                    "files?  This operation cannot be reversed.")});
        QCOMPARE(
            w.ui.texts(UI::DisplayMessage),
            QStringList{QStringLiteral("Your TESSARY_CRS_DATA temporary viewing files have been deleted.")});
        // The whole viewing folder is gone, subfolders included.
        QVERIFY(!QFileInfo::exists(viewing));
        // The live folder's listing is the same as before the view.
        QCOMPARE(sortedFiles(source), root);
        QCOMPARE(w.ui.labels.value(QStringLiteral("lblProcessing")), QStringLiteral("Done"));
        QCOMPARE(w.navigationEnabled(), 1);
        // The archive itself is kept.
        QVERIFY(fileExists(archive));
    }

    void viewAllFilesEndsEarly_data()
    {
        QTest::addColumn<QString>("aliasDirectory"); // the selected directory, empty for none
        QTest::addColumn<int>("longAnswer");
        QTest::addColumn<QString>("pick");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("platformErrors");

        // With no selection the flow ends before any question, showing only this message.
        QTest::newRow("no directory selected")
            << QString() << 0 << QString() << QStringList{QStringLiteral("Please select a data directory.")}
            << 0;
        // No and Cancel to the long question both end quietly.
        QTest::newRow("long question answered No")
            << Crs << int(ModalResult::No) << QString() << QStringList() << 0;
        QTest::newRow("long question closed")
            << Crs << int(ModalResult::Cancel) << QString() << QStringList() << 0;
        // Yes, but no file is queued in openFiles, so the open dialog returns nothing.
        QTest::newRow("open dialog cancelled")
            << Crs << int(ModalResult::Yes) << QString() << QStringList() << 0;
        // A name without the AllFiles prefix is refused.
        QTest::newRow("name without AllFiles")
            << Crs << int(ModalResult::Yes)
            << QStringLiteral("D:\\Poll\\CRS Archive Folder\\Report 20260314 095900.zip")
            << QStringList{WrongName} << 0;
        // The same prefix in lower case is also refused.
        QTest::newRow("name part in another letter case")
            << Crs << int(ModalResult::Yes)
            << QStringLiteral("D:\\Poll\\CRS Archive Folder\\allfiles 20260314.zip") << QStringList{WrongName}
            << 0;
        // A suffix after .zip, such as a killed job leaves, is refused by name.
        QTest::newRow("partial archive a killed job left")
            << Crs << int(ModalResult::Yes)
            << QStringLiteral("D:\\Poll\\CRS Archive Folder\\AllFiles 20260314 095900.zip.Ab12Cd")
            << QStringList{WrongName} << 0;
        // These names pass, but the contents fail. Each ends with one platform message box that
        // names the file.
        QTest::newRow("not a ZIP archive")
            << Crs << int(ModalResult::Yes)
            << QStringLiteral("D:\\Poll\\CRS Archive Folder\\AllFiles broken.zip") << QStringList() << 1;
        QTest::newRow("archive gone")
            << Crs << int(ModalResult::Yes)
            << QStringLiteral("D:\\Poll\\CRS Archive Folder\\AllFiles missing.zip") << QStringList() << 1;
        // Built by overlappingZip: 40 directory records over the bytes of one 256 KiB report
        // table. The box must say that the entries share the same bytes.
        QTest::newRow("zip bomb")
            << Crs << int(ModalResult::Yes)
            << QStringLiteral("D:\\Poll\\CRS Archive Folder\\AllFiles bomb.zip") << QStringList() << 1;
    }

    // Every early end leaves the alias, the Viewing Area and Timer1 alone and the window usable.
    void viewAllFilesEndsEarly()
    {
        QFETCH(QString, aliasDirectory);
        QFETCH(int, longAnswer);
        QFETCH(QString, pick);
        QFETCH(QStringList, messages);
        QFETCH(int, platformErrors);

        World w({{Crs, QStringLiteral("D:\\Poll")}, {Tec, QStringLiteral("D:\\TecPoll")}});
        QVERIFY(w.valid());
        // 25 bytes of text that are not a ZIP archive.
        QVERIFY(w.prefix.writeFile(QStringLiteral("D:\\Poll\\CRS Archive Folder\\AllFiles broken.zip"),
                                   QByteArray("this is not a zip archive", 25)));
        // Forty directory records on the bytes of one report table.
        QVERIFY(w.prefix.writeFile(QStringLiteral("D:\\Poll\\CRS Archive Folder\\AllFiles bomb.zip"),
                                   overlappingZip(40, "tEcrRptCrsBomb", 256 * 1024)));
        // A file from an earlier view that every early end must leave in place.
        const QString kept = QStringLiteral("D:\\Poll\\Temporary Viewing Area\\Kept.DB");
        QVERIFY(w.prefix.writeFile(kept, "viewed before"));
        if (!aliasDirectory.isEmpty())
            w.select(aliasDirectory);
        // 0 means the long question is never reached, so nothing is scripted for it.
        if (longAnswer)
            w.ui.script(UI::AskLongMessage, {longAnswer});
        if (!pick.isEmpty())
            w.ui.openFiles << pick;

        ViewingArea::viewAllFiles(w.ctx, w.window);

        QCOMPARE(w.ui.texts(UI::DisplayMessage), messages);
        QCOMPARE(w.ui.count(UI::PlatformMessageBox), platformErrors);
        if (platformErrors) {
            const auto box = *std::find_if(w.ui.calls.cbegin(), w.ui.calls.cend(), [](const UI::Call &c) {
                return c.kind == UI::PlatformMessageBox;
            });
            // The box names the picked archive by its file name.
            QVERIFY(box.text.contains(extractFileName(pick)));
            if (pick.contains(QLatin1String("bomb")))
                QVERIFY2(box.text.contains(QLatin1String("share the same bytes of the file")), qPrintable(box.text));
        }
        QCOMPARE(w.pathOnDisk(Crs), QStringLiteral("D:\\Poll"));
        QCOMPARE(w.aliases.aliasPath(Crs), QStringLiteral("D:\\Poll"));
        QVERIFY(!w.state.viewingActive);
        QCOMPARE(w.window.timer1Starts, 0);
        QVERIFY(!w.window.limit.isActive());
        QVERIFY(fileExists(kept)); // an archive that cannot be read costs the old view nothing
        // Without a selection navigation was never disabled, so the remaining checks do not apply.
        if (aliasDirectory.isEmpty()) {
            QCOMPARE(w.navigationEnabled(), -1); // nothing was disabled
            return;
        }
        verifyViewEnded(w);
    }

    // The alias file cannot be written: the files are there, but the alias and Timer1 are not changed.
    void viewAllFilesSwitchFails()
    {
        World w({{Crs, QStringLiteral("D:\\Poll")}});
        QVERIFY(w.valid());
        const QString sourceFile = QStringLiteral("D:\\Poll\\AllPolls.db");
        // The live table the archive will carry.
        QVERIFY(w.prefix.writeFile(sourceFile, "polls"));
        const QString archive = QStringLiteral("D:\\Poll\\CRS Archive Folder\\AllFiles 20260314 095900.zip");
        makeAllFilesArchive(w, QStringLiteral("D:\\Poll"), archive);
        if (QTest::currentTestFailed())
            return;
        w.select(Crs);
        w.ui.script(UI::AskLongMessage, {ModalResult::Yes});
        w.ui.openFiles << archive;

        // Only the folder that holds the alias file is read-only. Extraction into the D: drive
        // still works, but saving the alias does not.
        if (!w.whileAliasFileLocked([&] { ViewingArea::viewAllFiles(w.ctx, w.window); }))
            QSKIP("file permissions cannot be enforced here");

        QCOMPARE(w.ui.texts(UI::DisplayMessage), QStringList{ViewSwitchFailed});
        // The files were extracted before the switch failed, and they are left there.
        QVERIFY(fileExists(QStringLiteral("D:\\Poll\\Temporary Viewing Area\\AllPolls.db")));
        QCOMPARE(w.pathOnDisk(Crs), QStringLiteral("D:\\Poll"));
        QCOMPARE(w.aliases.aliasPath(Crs), QStringLiteral("D:\\Poll"));
        QVERIFY(!w.state.viewingActive);
        // No countdown two hours later for a view that never began.
        QCOMPARE(w.window.timer1Starts, 0);
        // Three hours later, past the two-hour limit.
        w.clock.time = w.clock.time.addSecs(3 * 3600);
        // Timer1 was never started, so the tick does nothing and shows no countdown.
        QVERIFY(!ViewingArea::timeLimitTick(w.ctx, w.window, w.window.limit));
        QCOMPARE(w.window.countdowns, 0);
        verifyViewEnded(w);
        // Selection is enabled again because no view became active.
        QVERIFY(w.window.selectionEnabled);
    }

    void viewAllFilesWrongPassword_data()
    {
        QTest::addColumn<bool>("getsPast");
        QTest::newRow("password refused") << false;
        QTest::newRow("password gets past the check byte, data is junk") << true;
    }

    // An archive made with a password this run does not know: nothing usable is extracted, so the
    // alias stays on the live data and the user hears only the password warning.
    void viewAllFilesWrongPassword()
    {
        QFETCH(bool, getsPast);
        World w({{Crs, QStringLiteral("D:\\Poll")}});
        QVERIFY(w.valid());
        // 40000 bytes of letters from a fixed formula, so every run builds the same archive.
        // AllPolls.db takes all of it and History.db the first 5000 bytes.
        QByteArray polls(40000, 'p');
        for (int i = 0; i < polls.size(); ++i)
            polls[i] = char('A' + (i * 7 + i / 13) % 26);
        const QString archive = QStringLiteral("D:\\Poll\\CRS Archive Folder\\AllFiles 20260314 095900.zip");
        QVERIFY(forceDirectories(QStringLiteral("D:\\Poll\\CRS Archive Folder")));
        // A separate component writes the archive with a password the World never offers.
        ZipComponent maker;
        maker.setFileName(archive);
        maker.setPassword(QStringLiteral("store secret"));
        for (const auto &[name, size] : {std::pair{"AllPolls.db", 40000}, std::pair{"History.db", 5000}}) {
            // Files are staged on drive C and added to the archive from there.
            const QString staged = QStringLiteral("C:\\tmpArchive\\") + QLatin1String(name);
            QVERIFY(w.prefix.writeFile(staged, polls.left(size)));
            maker.addFiles(staged);
        }
        maker.save();
        maker.closeArchive();
        // The handlers fall back to the password that wrongPassword picks for this archive and
        // row.
        w.fallback = wrongPassword(w.prefix.native(archive), getsPast);
        w.select(Crs);
        w.ui.script(UI::AskLongMessage, {ModalResult::Yes});
        w.ui.openFiles << archive;

        ViewingArea::viewAllFiles(w.ctx, w.window);

        // No DisplayMessage: the user sees only the one platform box about the password.
        QCOMPARE(w.ui.texts(UI::DisplayMessage), QStringList());
        QCOMPARE(w.ui.count(UI::PlatformMessageBox), 1);
        QVERIFY(w.ui.texts(UI::PlatformMessageBox)
                    .value(0)
                    .startsWith(QStringLiteral("The archived file contains a password.")));
        QCOMPARE(w.pathOnDisk(Crs), QStringLiteral("D:\\Poll"));
        QCOMPARE(w.aliases.aliasPath(Crs), QStringLiteral("D:\\Poll"));
        QVERIFY(!w.state.viewingActive);
        QCOMPARE(w.window.timer1Starts, 0);
        // Nothing is extracted, even when the password gets past the check.
        QVERIFY(!fileExists(QStringLiteral("D:\\Poll\\Temporary Viewing Area\\AllPolls.db")));
        verifyViewEnded(w);
    }

    void viewAllFilesLockFiles_data()
    {
        // Columns: the answers queued for AskYesNo, whether the lock disappears when a question is
        // asked, whether the folder is read-only, whether the flow reaches the long question, the
        // messages expected, and whether the lock file remains.
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("vanishOnRetry");
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::addColumn<bool>("goesOn");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("lockRemains");
        const int yes = ModalResult::Yes;
        const QString ending = QStringLiteral("Click OK to exit this operation.");
        // Cancel to the retry question ends the view before the long question.
        QTest::newRow("retry refused")
            << QList<int>{int(ModalResult::Cancel)} << false << false << false << QStringList() << true;
        // The lock disappears during the retry, so the view goes on to the long question, which is
        // answered No.
        QTest::newRow("gone after retry")
            << QList<int>{yes} << true << false << true << QStringList() << false;
        // Deleting the lock succeeds, but the view still ends without the long question.
        QTest::newRow("deleted: ends anyway")
            << QList<int>{yes, yes} << false << false << false << QStringList() << false;
        QTest::newRow("deletion refused")
            << QList<int>{yes, int(ModalResult::Cancel)} << false << false << false << QStringList() << true;
        // In the read-only folder deletion fails, with one message ending in this operation's
        // closing sentence.
        QTest::newRow("deletion fails")
            << QList<int>{yes, yes} << false << true << false
            << QStringList{lockFailure(QStringLiteral("Paradox.lck"), ending)} << true;
    }

    // View's own ending of the lock-file test: after the second question it always ends.
    void viewAllFilesLockFiles()
    {
        QFETCH(QList<int>, answers);
        QFETCH(bool, vanishOnRetry);
        QFETCH(bool, readOnlyFolder);
        QFETCH(bool, goesOn);
        QFETCH(QStringList, messages);
        QFETCH(bool, lockRemains);

        World w({{Crs, QStringLiteral("D:\\Poll")}});
        QVERIFY(w.valid());
        const QString lock = QStringLiteral("D:\\Poll\\PARADOX.LCK");
        QVERIFY(w.prefix.writeFile(lock));
        w.select(Crs);
        w.ui.answers[UI::AskYesNo] = answers;
        // The long question is answered No, so even a view that goes on ends before anything is
        // extracted.
        w.ui.script(UI::AskLongMessage, {ModalResult::No});
        if (vanishOnRetry)
            w.ui.onCall = [&](const UI::Call &call) {
                if (call.kind == UI::AskYesNo)
                    QFile::remove(w.prefix.native(lock));
            };

        const auto view = [&] { ViewingArea::viewAllFiles(w.ctx, w.window); };
        if (!readOnlyFolder)
            view();
        else if (!whileReadOnly(w.prefix.native(QStringLiteral("D:\\Poll")), view))
            QSKIP("file permissions cannot be enforced here");

        // One question is asked per scripted answer.
        QCOMPARE(w.ui.count(UI::AskYesNo), answers.size());
        QCOMPARE(w.ui.texts(UI::AskYesNo).value(0), retryQuestion(Crs));
        QCOMPARE(w.ui.count(UI::AskLongMessage), goesOn ? 1 : 0);
        QCOMPARE(w.ui.texts(UI::DisplayMessage), messages);
        QCOMPARE(fileExists(lock), lockRemains);
        verifyViewEnded(w);
    }

    // --- Restore Path ------------------------------------------------------------------------

    void restorePathWalk_data()
    {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("resetAliases");
        QTest::addColumn<bool>("viewingAfter");
        QTest::addColumn<bool>("listsEnabled"); // only when the last answer was Yes
        const int yes = ModalResult::Yes;
        // Three aliases are switched to viewing folders. Questions come in index order, and each
        // Yes resets that alias.
        QTest::newRow("all Yes") << QList<int>{yes, yes, yes} << QStringList{Crs, Sharp, Tec} << false
                                 << true;
        // A reset clears ViewingActive even though the walk ends on a refusal.
        QTest::newRow("second refused: walk stops")
            << QList<int>{yes, int(ModalResult::Cancel)} << QStringList{Crs} << false << false;
        QTest::newRow("first refused")
            << QList<int>{int(ModalResult::Cancel)} << QStringList() << true << false;
    }

    void restorePathWalk()
    {
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, resetAliases);
        QFETCH(bool, viewingAfter);
        QFETCH(bool, listsEnabled);

        // Default folder of each alias, used both to write the alias file and to build the
        // expected messages.
        const QMap<QString, QString> folders{{Crs, QStringLiteral("D:\\Crs")},
                                             {Samsung, QStringLiteral("D:\\Samsung")},
                                             {Sharp, QStringLiteral("D:\\Sharp")},
                                             {Tec, QStringLiteral("D:\\Tec")}};
        World w(
            {{Crs, folders[Crs]}, {Samsung, folders[Samsung]}, {Sharp, folders[Sharp]}, {Tec, folders[Tec]}});
        QVERIFY(w.valid());
        // Switches three aliases to the viewing folder of their own default folder. The fourth
        // keeps its folder, so at most three questions are asked.
        for (const QString &alias : {Crs, Sharp, Tec}) {
            const int i = int(w.state.aliasChoice.indexOf(alias));
            QVERIFY(switchAlias(w.aliases, alias, viewingFolder(w.state.directoryPaths[i])));
        }
        // As after a view: the active flag is set and Timer1 is running.
        w.state.viewingActive = true;
        w.window.startTimeLimit(ViewTimeLimitMs);
        w.ui.answers[UI::AskYesNo] = answers;

        ViewingArea::restorePath(w.ctx, w.window);

        QStringList expectedQuestions;
        for (int n = 0; n < answers.size(); ++n) {
            // One expected question per answer given, in index order, because the walk stops at
            // the first refusal.
            expectedQuestions << QStringLiteral("Your ") + QStringList{Crs, Sharp, Tec}.at(n) +
                                     QStringLiteral(
                                         " data directory is set to a temporary viewing directory.  Do you "
                                         "want to reset your path?");
        }
        QCOMPARE(w.ui.texts(UI::AskYesNo), expectedQuestions);
        QStringList expectedMessages;
        for (const QString &alias : resetAliases)
            expectedMessages << resetMessage(alias, folders[alias]);
        QCOMPARE(w.ui.texts(UI::DisplayMessage), expectedMessages);
        // Reset aliases are back on their folder, and the rest still point at a viewing folder.
        for (const QString &alias : {Crs, Sharp, Tec})
            QCOMPARE(isViewingPath(w.pathOnDisk(alias)), !resetAliases.contains(alias));
        QCOMPARE(w.pathOnDisk(Samsung), QStringLiteral("D:\\Samsung"));
        // A refusal after a reset still clears viewingActive; a refusal of the first question
        // leaves it set.
        QCOMPARE(w.state.viewingActive, viewingAfter);
        QCOMPARE(w.window.listsEnabled, listsEnabled ? 1 : 0);
        QVERIFY(!w.window.limit.isActive()); // stopped whatever the answers
        QCOMPARE(w.navigationEnabled(), 1);
    }

    void restorePathNothingToReset()
    {
        World w({{Crs, QStringLiteral("D:\\Poll")}, {Tec, QStringLiteral("D:\\Tec")}});
        QVERIFY(w.valid());
        // No alias points at a viewing folder.
        ViewingArea::restorePath(w.ctx, w.window);
        QStringList shown;
        // Gathers everything shown to the user apart from navigation toggles, so an extra question
        // would also be caught.
        for (const UI::Call &call : std::as_const(w.ui.calls)) {
            if (call.kind != UI::SetNavigationEnabled)
                shown << call.text;
        }
        QCOMPARE(shown, QStringList{NothingToReset});
        QCOMPARE(w.ui.count(UI::DisplayMessage), 1);
        QCOMPARE(w.pathOnDisk(Crs), QStringLiteral("D:\\Poll"));
        QCOMPARE(w.navigationEnabled(), 1);
    }

    void restorePathSwitchFails()
    {
        World w({{Crs, QStringLiteral("D:\\Poll")}});
        QVERIFY(w.valid());
        // The alias starts on its viewing folder, and the locked alias file keeps it there.
        QVERIFY(switchAlias(w.aliases, Crs, QStringLiteral("D:\\Poll\\Temporary Viewing Area")));
        w.ui.script(UI::AskYesNo, {ModalResult::Yes});
        if (!w.whileAliasFileLocked([&] { ViewingArea::restorePath(w.ctx, w.window); }))
            QSKIP("file permissions cannot be enforced here");
        // The message names the default folder the user must set by hand.
        QCOMPARE(w.ui.texts(UI::DisplayMessage), QStringList{resetFailedMessage(QStringLiteral("D:\\Poll"))});
        QCOMPARE(w.pathOnDisk(Crs), QStringLiteral("D:\\Poll\\Temporary Viewing Area"));
        QCOMPARE(w.aliases.aliasPath(Crs), QStringLiteral("D:\\Poll\\Temporary Viewing Area"));
    }

    // --- Start-up and close checks -----------------------------------------------------------

    void startupCheck_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("restored"); // empty: left as it is
        // Only a path whose last part is exactly the area name, in this letter case and without a
        // trailing backslash, is put back to its parent folder. Every other row is left as it is.
        QTest::newRow("ends with the area")
            << QStringLiteral("D:\\Old Poll\\Temporary Viewing Area") << QStringLiteral("D:\\Old Poll");
        QTest::newRow("area in the middle")
            << QStringLiteral("D:\\Poll\\Temporary Viewing Area\\Program Data") << QString();
        QTest::newRow("area twice") << QStringLiteral(
                                           "D:\\Poll\\Temporary Viewing Area\\Temporary Viewing Area")
                                    << QString();
        QTest::newRow("trailing backslash")
            << QStringLiteral("D:\\Poll\\Temporary Viewing Area\\") << QString();
        QTest::newRow("other letter case") << QStringLiteral("D:\\Poll\\temporary viewing area") << QString();
        QTest::newRow("plain folder") << QStringLiteral("D:\\Poll") << QString();
    }

    // A killed run's alias is put back and its folder made; anything else is left alone.
    void startupCheck()
    {
        QFETCH(QString, path);
        QFETCH(QString, restored);
        // The row's path belongs to directory 1. The Tec alias, which ends with the area, is
        // always reset, and the Inventory alias is written with the area but never checked.
        World w({{Samsung, path},
                 {Tec, QStringLiteral("D:\\Tec\\Temporary Viewing Area")},
                 {Inventory, QStringLiteral("D:\\Inventory\\Temporary Viewing Area")}});
        QVERIFY(w.valid());

        // The start-up check takes only the aliases, the state and a user: no window and no clock.
        ViewingArea::startupCheck(w.aliases, w.state, w.ui);

        QStringList expected;
        if (!restored.isEmpty()) {
            // Two messages per reset alias, in this order: the notice, then the confirmation. The
            // double space after "directory" is part of the start-up text.
            expected << QStringLiteral(
                            "Your TESSARY_SAMSUNG_DATA data directory  is set to a temporary viewing "
                            "directory.  The path will be restored to: ") +
                            restored
                     << QStringLiteral("Your TESSARY_SAMSUNG_DATA polling software has been reset to: ") +
                            restored;
        }
        expected << QStringLiteral(
                        "Your TESSARY_TEC_DATA data directory  is set to a temporary viewing directory.  "
                        "The path will be restored to: D:\\Tec")
                 << QStringLiteral("Your TESSARY_TEC_DATA polling software has been reset to: D:\\Tec");
        QCOMPARE(w.ui.texts(UI::DisplayMessage), expected);
        // No questions: the start-up check acts without asking.
        QCOMPARE(w.ui.count(UI::AskYesNo), 0);
        const QString now = restored.isEmpty() ? path : restored;
        QCOMPARE(w.pathOnDisk(Samsung), now);
        QCOMPARE(w.state.directoryPaths[1], now);
        // The folder the alias returns to is created if it does not exist.
        if (!restored.isEmpty())
            QVERIFY(directoryExists(restored));
        // state is corrected along with the file.
        QCOMPARE(w.state.directoryPaths[3], QStringLiteral("D:\\Tec"));
        // Only the register aliases are checked.
        QCOMPARE(w.pathOnDisk(Inventory), QStringLiteral("D:\\Inventory\\Temporary Viewing Area"));
    }

    // The unattended run has nobody at the screen: the check still puts the alias back and its
    // messages are printed.
    void startupCheckUnattended()
    {
        World w({{Tec, QStringLiteral("D:\\Tec\\Temporary Viewing Area")}});
        QVERIFY(w.valid());
        QString printed;
        QTextStream out(&printed);
        // A console user prints messages to out instead of showing them.
        ConsoleUserInterface console(out);
        ViewingArea::startupCheck(w.aliases, w.state, console);
        out.flush();
        QVERIFY2(printed.contains(
                     QStringLiteral("Your TESSARY_TEC_DATA data directory  is set to a temporary viewing "
                                    "directory.  The path will be restored to: D:\\Tec")),
                 qPrintable(printed));
        QVERIFY2(printed.contains(
                     QStringLiteral("Your TESSARY_TEC_DATA polling software has been reset to: D:\\Tec")),
                 qPrintable(printed));
        QCOMPARE(w.pathOnDisk(Tec), QStringLiteral("D:\\Tec"));
        QCOMPARE(w.state.directoryPaths[3], QStringLiteral("D:\\Tec"));
    }

    void startupCheckSwitchFails()
    {
        World w({{Crs, QStringLiteral("D:\\Poll\\Temporary Viewing Area")}});
        QVERIFY(w.valid());
        // The alias file cannot be saved during the check.
        if (!w.whileAliasFileLocked([&] { ViewingArea::startupCheck(w.aliases, w.state, w.ui); }))
            QSKIP("file permissions cannot be enforced here");
        QCOMPARE(w.ui.texts(UI::DisplayMessage),
                 (QStringList{
                     QStringLiteral("Your TESSARY_CRS_DATA data directory  is set to a temporary viewing "
                                    "directory.  The path will be restored to: D:\\Poll"),
                     QStringLiteral("Your TESSARY_CRS_DATA polling software could not be updated.  Email ") +
                         support() +
                         QStringLiteral(" for directions on manually changing your BDE path.  Be sure to "
                                        "write down the following path: D:\\Poll")}));
        // When saving fails, both the state and the file keep the viewing path.
        QCOMPARE(w.state.directoryPaths[0], QStringLiteral("D:\\Poll\\Temporary Viewing Area"));
        QCOMPARE(w.pathOnDisk(Crs), QStringLiteral("D:\\Poll\\Temporary Viewing Area"));
    }

    void closeCheck_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("reset");
        // Unlike the start-up check, close also resets a path with the area in the middle, back to
        // the alias's default folder.
        QTest::newRow("ends with the area") << QStringLiteral("D:\\Poll\\Temporary Viewing Area") << true;
        QTest::newRow("area in the middle")
            << QStringLiteral("D:\\Poll\\Temporary Viewing Area\\Program Data") << true;
        QTest::newRow("plain folder") << QStringLiteral("D:\\Elsewhere") << false;
    }

    void closeCheck()
    {
        QFETCH(QString, path);
        QFETCH(bool, reset);
        World w({{Sharp, QStringLiteral("D:\\Poll")}, {Tec, QStringLiteral("D:\\Tec")}});
        QVERIFY(w.valid());
        // The file gets the row's path, while state keeps D:\Poll from construction, which is
        // where a reset goes.
        QVERIFY(switchAlias(w.aliases, Sharp, path));

        ViewingArea::closeCheck(w.ctx);

        QStringList expected;
        if (reset) {
            expected << QStringLiteral("Your TESSARY_SHARP_DATA data directory is set to a temporary viewing "
                                       "directory.  The path will be restored to: D:\\Poll")
                     << resetMessage(Sharp, QStringLiteral("D:\\Poll"));
        }
        QCOMPARE(w.ui.texts(UI::DisplayMessage), expected);
        QCOMPARE(w.ui.count(UI::AskYesNo), 0);
        // Without a reset the file keeps the row's path.
        QCOMPARE(w.pathOnDisk(Sharp), reset ? QStringLiteral("D:\\Poll") : path);
        if (reset)
            QVERIFY(directoryExists(QStringLiteral("D:\\Poll"))); // a reset makes a missing folder
        QCOMPARE(w.pathOnDisk(Tec), QStringLiteral("D:\\Tec"));
    }

    // The same middle case at start-up, then at close: left alone first, put back at the end.
    void middleCaseStartupThenClose()
    {
        World w({{Crs, QStringLiteral("D:\\Poll")}});
        QVERIFY(w.valid());
        const QString middle = QStringLiteral("D:\\Poll\\Temporary Viewing Area\\Program Data");
        QVERIFY(switchAlias(w.aliases, Crs, middle));
        ViewingArea::startupCheck(w.aliases, w.state, w.ui);
        // At start-up the middle case is left alone, and state still holds D:\Poll from
        // construction.
        QCOMPARE(w.ui.count(UI::DisplayMessage), 0);
        QCOMPARE(w.pathOnDisk(Crs), middle);
        QCOMPARE(w.state.directoryPaths[0], QStringLiteral("D:\\Poll"));
        // At close the same path is put back.
        ViewingArea::closeCheck(w.ctx);
        QCOMPARE(w.pathOnDisk(Crs), QStringLiteral("D:\\Poll"));
    }

    // --- Two-hour limit and the countdown ----------------------------------------------------

    // Two hours of clock time after a view, the countdown left alone answers Yes after 90 seconds
    // and the paths are put back.
    void countdownLeftAloneResetsPaths()
    {
        World w({{Crs, QStringLiteral("D:\\Poll")}, {Samsung, QStringLiteral("D:\\Samsung")}});
        QVERIFY(w.valid());
        // viewingFolder gives the viewing path of each default folder.
        QVERIFY(switchAlias(w.aliases, Crs, viewingFolder(QStringLiteral("D:\\Poll"))));
        QVERIFY(switchAlias(w.aliases, Samsung, viewingFolder(QStringLiteral("D:\\Samsung"))));
        w.state.viewingActive = true;
        w.window.startTimeLimit(ViewTimeLimitMs);
        // Moment Timer1 was started; both ticks below are measured from it.
        const QDateTime viewed = w.clock.time;

        // One second short of the limit: no countdown.
        w.clock.time = viewed.addMSecs(ViewTimeLimitMs - 1000);
        QVERIFY(!ViewingArea::timeLimitTick(w.ctx, w.window, w.window.limit));
        QCOMPARE(w.window.countdowns, 0);

        // At the limit the unanswered countdown runs 90 ticks, moving the clock 90 seconds, and
        // its result resets the paths.
        w.clock.time = viewed.addMSecs(ViewTimeLimitMs);
        QVERIFY(ViewingArea::timeLimitTick(w.ctx, w.window, w.window.limit));
        QCOMPARE(w.window.countdowns, 1);
        QCOMPARE(w.clock.time, viewed.addMSecs(ViewTimeLimitMs).addSecs(90));
        // Both aliases are reset in index order, without any question.
        QCOMPARE(w.ui.texts(UI::DisplayMessage),
                 (QStringList{resetMessage(Crs, QStringLiteral("D:\\Poll")),
                              resetMessage(Samsung, QStringLiteral("D:\\Samsung"))}));
        QCOMPARE(w.ui.count(UI::AskYesNo), 0);
        QCOMPARE(w.pathOnDisk(Crs), QStringLiteral("D:\\Poll"));
        QCOMPARE(w.pathOnDisk(Samsung), QStringLiteral("D:\\Samsung"));
        QVERIFY(!w.state.viewingActive);
        // enableGroupListsAndSelection ran twice during the automatic reset of two aliases.
        QCOMPARE(w.window.listsEnabled, 2);
        QVERIFY(!w.window.limit.isActive());
        // Timer1 was started only once, by the test; the reset did not start it again.
        QCOMPARE(w.window.timer1Starts, 1);
        // A later tick finds nothing to do.
        w.clock.time = w.clock.time.addSecs(5 * 3600);
        // With the view ended and Timer1 stopped, a much later tick does nothing.
        QVERIFY(!ViewingArea::timeLimitTick(w.ctx, w.window, w.window.limit));
    }

    void countdownDeclinedKeepsViewing_data()
    {
        QTest::addColumn<int>("answer");
        // The No button and the close box both keep the view.
        QTest::newRow("No") << int(ModalResult::No);
        QTest::newRow("close box") << int(ModalResult::Cancel);
    }

    void countdownDeclinedKeepsViewing()
    {
        QFETCH(int, answer);
        World w({{Crs, QStringLiteral("D:\\Poll")}});
        QVERIFY(w.valid());
        QVERIFY(switchAlias(w.aliases, Crs, viewingFolder(QStringLiteral("D:\\Poll"))));
        w.state.viewingActive = true;
        w.window.startTimeLimit(ViewTimeLimitMs);
        w.window.countdown = [answer] { return answer; };
        // 30 seconds past the limit.
        w.clock.time = w.clock.time.addSecs(2 * 3600 + 30);

        QVERIFY(ViewingArea::timeLimitTick(w.ctx, w.window, w.window.limit));

        // Nothing at all was asked or shown.
        QCOMPARE(w.ui.calls.size(), 0);
        QCOMPARE(w.pathOnDisk(Crs), viewingFolder(QStringLiteral("D:\\Poll")));
        QVERIFY(w.state.viewingActive);
        // Another two hours from now.
        QVERIFY(w.window.limit.isActive());
        // Timer1 starts again from the current clock time.
        QCOMPARE(w.window.limit.due(), w.clock.time.addMSecs(ViewTimeLimitMs));
    }

    void countdownWithNothingToReset()
    {
        World w({{Crs, QStringLiteral("D:\\Poll")}});
        QVERIFY(w.valid());
        w.window.countdown = [] { return int(ModalResult::Yes); };
        // Called directly with no alias switched: the message is shown and Timer1 stays stopped.
        ViewingArea::autoResetPath(w.ctx, w.window);
        QCOMPARE(w.ui.texts(UI::DisplayMessage), QStringList{NothingToReset});
        QVERIFY(!w.window.limit.isActive());
    }

    // --- Delete Viewing Files ----------------------------------------------------------------

    void deleteViewingFilesRefused_data()
    {
        // Columns: whether a view is active, whether a directory is selected, the answer to the
        // confirmation (0 when none is scripted), and the messages expected.
        QTest::addColumn<bool>("viewing");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("messages");
        // While viewing, deletion is refused with this message, and navigation is never touched.
        QTest::newRow("while viewing")
            << true << true << 0
            << QStringList{
                   QStringLiteral("You need to restore your data directory path for this option to work. "
                                  "Please click the Restore Path option.")};
        QTest::newRow("no directory selected")
            << false << false << 0 << QStringList{QStringLiteral("Please select a data directory.")};
        // Cancel to the confirmation: no message, and the file stays.
        QTest::newRow("answered No") << false << true << int(ModalResult::Cancel) << QStringList();
    }

    void deleteViewingFilesRefused()
    {
        QFETCH(bool, viewing);
        QFETCH(bool, selected);
        QFETCH(int, answer);
        QFETCH(QStringList, messages);
        World w({{Crs, QStringLiteral("D:\\Poll")}, {Tec, QStringLiteral("D:\\Tec")}});
        QVERIFY(w.valid());
        const QString file = QStringLiteral("D:\\Poll\\Temporary Viewing Area\\AllPolls.db");
        QVERIFY(w.prefix.writeFile(file, "x"));
        w.state.viewingActive = viewing;
        if (selected)
            w.select(Crs);
        if (answer)
            w.ui.script(UI::AskYesNo, {answer});
        ViewingArea::deleteViewingFiles(w.ctx);
        QCOMPARE(w.ui.texts(UI::DisplayMessage), messages);
        QVERIFY(fileExists(file));
        // -1 while viewing, because the refusal came before navigation was disabled; otherwise
        // navigation was enabled again.
        QCOMPARE(w.navigationEnabled(), viewing ? -1 : 1);
    }

    // A folder of the user's own inside the area stays, and the message does not claim otherwise.
    void deleteViewingFilesLeavesForeignFolder()
    {
        World w({{Crs, QStringLiteral("D:\\Poll")}});
        QVERIFY(w.valid());
        const QString area = QStringLiteral("D:\\Poll\\Temporary Viewing Area");
        QVERIFY(w.prefix.writeFile(area + QStringLiteral("\\AllPolls.db"), "x"));
        // A folder the view never creates. Deletion removes the viewing files but leaves this one,
        // then reports that some files could not be deleted.
        QVERIFY(w.prefix.writeFile(area + QStringLiteral("\\Notes\\mine.txt"), "keep"));
        w.select(Crs);
        w.ui.script(UI::AskYesNo, {ModalResult::Yes});
        ViewingArea::deleteViewingFiles(w.ctx);
        QVERIFY(!fileExists(area + QStringLiteral("\\AllPolls.db")));
        QVERIFY(fileExists(area + QStringLiteral("\\Notes\\mine.txt")));
        QCOMPARE(
            w.ui.texts(UI::DisplayMessage),
            QStringList{QStringLiteral("Some of your TESSARY_CRS_DATA temporary viewing files could not be "
                                       "deleted.  Please close your polling software and try again.")});
    }

    void deleteViewingFilesDots()
    {
        World w({{Crs, QStringLiteral("D:\\Poll")}});
        QVERIFY(w.valid());
        const QString area = QStringLiteral("D:\\Poll\\Temporary Viewing Area");
        // 23 files in Program Data, one dot per file deleted.
        for (int i = 0; i < 23; ++i)
            QVERIFY(
                w.prefix.writeFile(area + QStringLiteral("\\Program Data\\%1.tEcrPrgPlu.DB").arg(i), "x"));
        w.select(Crs);
        w.ui.script(UI::AskYesNo, {ModalResult::Yes});
        ViewingArea::deleteViewingFiles(w.ctx);
        // 23 files: twenty dots, back to the base text, two more.
        QCOMPARE(w.state.dotCounter, 2);
        QVERIFY(!QFileInfo::exists(w.prefix.native(area)));
        QCOMPARE(w.ui.labels.value(QStringLiteral("lblProcessing")), QStringLiteral("Done"));
        // Events are processed at least once per deleted file.
        QVERIFY(w.ui.processEventsCount >= 23);
    }
};

QTEST_MAIN(TestViewingArea)
#include "tst_viewingarea.moc"
