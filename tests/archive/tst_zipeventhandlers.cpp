/*
 * Tests ZipEventHandlers, the callbacks a ZIP restore uses to decide whether an existing file is
 * overwritten and which password to try when the typed one fails. A TestWinePrefix gives a scratch
 * C: drive that is emptied before every test. A ScriptedUserInterface plays back canned modal
 * answers and records each prompt, caption and meter update. Each test seeds an AppState, wraps it
 * with the UI and a password callable in ZipEventHandlers, drives the handlers directly or through
 * an attached ZipComponent, then checks both the returned values and the state left behind.
 */
#include "archive/zipcomponent.h"
#include "archive/zipeventhandlers.h"
#include "base/appstate.h"
#include "base/modalresult.h"
#include "base/settingsfile.h"
#include "support/scripteduserinterface.h"
#include "support/wineprefix.h"

#include <QDir>
#include <QFile>
#include <QTest>

using Kind = ScriptedUserInterface;

namespace {

// Ends in a backslash so that Folder + name is a full path, which is the form confirmOverwrite
// receives and the prompt text quotes.
const QString Folder = QStringLiteral("C:\\Restore\\");
const QString WarningText =
    QStringLiteral("The archived file contains a password.  The password you entered is incorrect.  "
                   "Please change your password and run the Restore again.");

// Builds the exact overwrite prompt expected for a file in Folder; the tests compare whole
// strings, so any wording change in the handler must be mirrored here.
QString question(const QString &name)
{
    return Folder + name + QStringLiteral(" already exists.  Do you want to replace the current file?");
}

// Returns an empty array when the file cannot be opened, so a missing file fails the comparison
// instead of aborting the test.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Slots run in Qt Test order: initTestCase once, then init before every test function and every
// data row, then cleanupTestCase.
class TestZipEventHandlers : public QObject {
    Q_OBJECT

private:
    // Owned for the whole run; created in initTestCase and released in cleanupTestCase, so every
    // test shares one prefix.
    std::unique_ptr<TestWinePrefix> m_wine;

    QString native(const QString &windowsRelative) const
    {
        return m_wine->native(QStringLiteral("C:\\") + windowsRelative);
    }
    bool writeFile(const QString &windowsRelative, const QByteArray &bytes) const
    {
        return m_wine->writeFile(QStringLiteral("C:\\") + windowsRelative, bytes);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_wine = std::make_unique<TestWinePrefix>();
        QVERIFY(m_wine->isValid());
    }
    void cleanupTestCase() { m_wine.reset(); }
    void init()
    {
        // Wiping and recreating drive C before each test keeps files written by earlier tests from
        // raising unexpected overwrite prompts.
        QDir(m_wine->drive(u'c')).removeRecursively();
        QVERIFY(QDir().mkpath(m_wine->drive(u'c')));
    }

    // Each row pins the group that ZipEventHandlers::groupName derives from a file name; files in
    // one group share a single overwrite answer.
    void groupNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("group");
        QTest::newRow("table") << "C:\\D\\Machine.DB"
                               << "C:\\D\\Machine";
        QTest::newRow("primary index") << "C:\\D\\Machine.PX"
                                       << "C:\\D\\Machine";
        QTest::newRow("secondary index") << "C:\\D\\Machine.XG0"
                                         << "C:\\D\\Machine";
        QTest::newRow("secondary data") << "C:\\D\\Machine.yg1"
                                        << "C:\\D\\Machine";
        QTest::newRow("validity") << "C:\\D\\Machine.VAL"
                                  << "C:\\D\\Machine";
        QTest::newRow("text export") << "C:\\D\\PLU.txt"
                                     << "C:\\D\\PLU";
        QTest::newRow("memo export") << "C:\\D\\PLU.MEM"
                                     << "C:\\D\\PLU";
        QTest::newRow("lock file") << "C:\\D\\PDOXUSRS.LCK"
                                   << "C:\\D\\PDOXUSRS";
        // The row pins that a tail found before the end still cuts the name, giving "A.TX" rather
        // than "A.TXT".
        QTest::newRow("tail anywhere in the name") << "C:\\D\\A.TXT.DB"
                                                   << "C:\\D\\A.TX";
        // A name too short to hold a tail yields an empty group.
        QTest::newRow("short name") << "AB"
                                    << "";
    }
    void groupNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, group);
        QCOMPARE(ZipEventHandlers::groupName(name), group);
    }

    // Rows give the starting AppState, the files offered in order, the scripted answers, and the
    // expected per-file results, prompts and final state.
    void overwriteConfirmation_data()
    {
        QTest::addColumn<int>("startMode");
        QTest::addColumn<QString>("startGroup");
        QTest::addColumn<bool>("startReplaceGroup");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QList<bool>>("confirms");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("replaceGroup");
        QTest::addColumn<int>("declined");
        QTest::addColumn<bool>("replaceConfirmed");
        QTest::addColumn<QString>("lastGroup");

        using namespace ModalResult;
        const QString notSet = QStringLiteral("Not Set");
        // Full group for the Machine.* files, matching what groupName returns for Folder +
        // "Machine.DB".
        const QString machine = Folder + QStringLiteral("Machine");

        QTest::newRow("yes replaces the whole group")
            << No << notSet << false << QStringList{"Machine.DB", "Machine.PX", "Machine.XG0"}
            << QList<int>{Yes} << QList<bool>{true, true, true} << QStringList{"Machine.DB"} << No << true
            << 0 << true << machine;
        QTest::newRow("no keeps the whole group")
            << No << notSet << true << QStringList{"Machine.DB", "Machine.PX", "Machine.YG0"}
            << QList<int>{No} << QList<bool>{false, false, false} << QStringList{"Machine.DB"} << No << false
            << 3 << false << machine;
        QTest::newRow("cancel is no")
            << No << notSet << true << QStringList{"Machine.DB", "Machine.PX"} << QList<int>{Cancel}
            << QList<bool>{false, false} << QStringList{"Machine.DB"} << No << false << 2 << false << machine;
        // Trace: Machine answered Yes, Scripts No (declines Scripts.DB and Scripts.PX, count 2),
        // Sched Yes, so replaceGroup ends true and the last group is Sched.
        QTest::newRow("each new group is asked")
            << No << notSet << false << QStringList{"Machine.DB", "Scripts.DB", "Scripts.PX", "Sched.DB"}
            << QList<int>{Yes, No, Yes} << QList<bool>{true, false, false, true}
            << QStringList{"Machine.DB", "Scripts.DB", "Sched.DB"} << No << true << 2 << true
            << QString(Folder + "Sched");
        // Machine.PX is asked again because Scripts replaced Machine as the remembered group; only
        // one group is kept at a time.
        QTest::newRow("only the last group is remembered")
            << No << notSet << false << QStringList{"Machine.DB", "Scripts.DB", "Machine.PX"}
            << QList<int>{Yes, No, Yes} << QList<bool>{true, false, true}
            << QStringList{"Machine.DB", "Scripts.DB", "Machine.PX"} << No << true << 1 << true << machine;
        // After YesToAll no further prompts appear, replaceGroup stays at its start value, yet
        // lastGroupName still follows each file.
        QTest::newRow("yes to all stops asking")
            << No << notSet << false << QStringList{"Machine.DB", "Scripts.DB", "Scripts.PX"}
            << QList<int>{YesToAll} << QList<bool>{true, true, true} << QStringList{"Machine.DB"} << YesToAll
            << false << 0 << true << QString(Folder + "Scripts");
        QTest::newRow("no to all declines the rest")
            << No << notSet << true << QStringList{"Machine.DB", "Scripts.DB", "Scripts.PX"}
            << QList<int>{NoToAll} << QList<bool>{false, false, false} << QStringList{"Machine.DB"} << NoToAll
            << true << 3 << false << QString(Folder + "Scripts");
        // PLU.TXT and PLU.MEM fall in one group, so the Yes covers both and only UPC.txt is asked;
        // its No makes the count 1.
        QTest::newRow("text and memo exports share a group")
            << No << notSet << false << QStringList{"PLU.TXT", "PLU.MEM", "UPC.txt"} << QList<int>{Yes, No}
            << QList<bool>{true, true, false} << QStringList{"PLU.TXT", "UPC.txt"} << No << false << 1 << true
            << QString(Folder + "UPC");
        // A start group equal to the file's group reuses startReplaceGroup without asking;
        // replaceConfirmed stays false because it is only set by an answered prompt.
        QTest::newRow("group answered earlier, replace")
            << No << machine << true << QStringList{"Machine.DB"} << QList<int>{} << QList<bool>{true}
            << QStringList{} << No << true << 0 << false << machine;
        QTest::newRow("group answered earlier, keep")
            << No << machine << false << QStringList{"Machine.DB"} << QList<int>{} << QList<bool>{false}
            << QStringList{} << No << false << 1 << false << machine;
        // Starting in YesToAll confirms everything silently, so replaceConfirmed also stays false
        // here.
        QTest::newRow("yes to all from the start")
            << YesToAll << machine << false << QStringList{"Machine.DB", "Scripts.DB"} << QList<int>{}
            << QList<bool>{true, true} << QStringList{} << YesToAll << false << 0 << false
            << QString(Folder + "Scripts");
        // Starting in NoToAll still counts each refusal in declinedCount.
        QTest::newRow("no to all from the start")
            << NoToAll << notSet << true << QStringList{"Machine.DB", "Machine.PX"} << QList<int>{}
            << QList<bool>{false, false} << QStringList{} << NoToAll << true << 2 << false << machine;
    }
    void overwriteConfirmation()
    {
        QFETCH(int, startMode);
        QFETCH(QString, startGroup);
        QFETCH(bool, startReplaceGroup);
        QFETCH(QStringList, names);
        QFETCH(QList<int>, answers);
        QFETCH(QList<bool>, confirms);
        QFETCH(QStringList, asked);

        AppState state;
        state.overwriteMode = startMode;
        state.lastGroupName = startGroup;
        state.replaceGroup = startReplaceGroup;
        ScriptedUserInterface ui;
        ui.answers[Kind::AskQuestionAll] = answers;
        // The password callable returns a marker value; the overwrite path is not expected to ask
        // for a password.
        ZipEventHandlers handlers(state, ui, [] { return QStringLiteral("unused"); });

        QList<bool> results;
        for (const QString &name : names)
            results.append(handlers.confirmOverwrite(Folder + name));

        QCOMPARE(results, confirms);
        QStringList questions;
        for (const QString &name : asked)
            questions.append(question(name));
        // Prompts must match in count, order and text, so a group asked twice or skipped fails
        // here.
        QCOMPARE(ui.texts(Kind::AskQuestionAll), questions);
        // Together with the next check this proves every prompt consumed a scripted answer and no
        // other dialog appeared.
        QCOMPARE(ui.unscripted, 0);
        QCOMPARE(ui.calls.size(), asked.size()); // nothing else was shown
        QTEST(state.overwriteMode, "mode");
        QTEST(state.replaceGroup, "replaceGroup");
        QTEST(state.declinedCount, "declined");
        QTEST(state.replaceConfirmed, "replaceConfirmed");
        QTEST(state.lastGroupName, "lastGroup");
    }

    // needPassword reads the callable on every call (read reaches 2) but shows the wrong-password
    // warning only while passwordWarned is false.
    void needPasswordWarnsOnce()
    {
        AppState state;
        ScriptedUserInterface ui;
        int read = 0;
        ZipEventHandlers handlers(state, ui, [&] {
            ++read;
            return QStringLiteral("from settings");
        });

        QCOMPARE(handlers.needPassword(), QStringLiteral("from settings"));
        QVERIFY(state.wrongPassword);
        QVERIFY(state.passwordWarned);
        QCOMPARE(handlers.needPassword(), QStringLiteral("from settings"));
        QCOMPARE(read, 2);
        QCOMPARE(ui.texts(Kind::PlatformMessageBox), QStringList{WarningText});
        QCOMPARE(ui.calls.size(), 1);
        // The warning must carry this caption; the check uses the first recorded call since only
        // one exists.
        QCOMPARE(ui.calls.first().caption, QStringLiteral("Tessary Archive Agent"));

        // A restore that already warned in this extraction says nothing more.
        AppState warned;
        warned.passwordWarned = true;
        ScriptedUserInterface quiet;
        // A temporary handler is enough: needPassword still flags wrongPassword while the pre-set
        // passwordWarned suppresses the dialog.
        ZipEventHandlers(warned, quiet, [] { return QStringLiteral("x"); }).needPassword();
        QVERIFY(warned.wrongPassword);
        QVERIFY(quiet.calls.isEmpty());
    }

    // Rows cover an INI without the [Zip] FallbackPassword key, which must give the built-in
    // default, and one where the key overrides it.
    void fallbackPasswordIsASetting_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("password");
        QTest::newRow("missing key") << QByteArray("[Data]\r\nPathType=0\r\n") << "violet4_4";
        QTest::newRow("set") << QByteArray("[Zip]\r\nFallbackPassword=Other_1\r\n") << "Other_1";
    }
    void fallbackPasswordIsASetting()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, password);
        QVERIFY(writeFile(QStringLiteral("Agent.INI"), ini));
        const QString path = native(QStringLiteral("Agent.INI"));
        AppState state;
        ScriptedUserInterface ui;
        // fallbackPasswordIn returns a callable bound to the INI path; the file is read when
        // needPassword calls it.
        QCOMPARE(ZipEventHandlers(state, ui, ZipEventHandlers::fallbackPasswordIn(path)).needPassword(), password);
    }

    // The handlers attached to a real component: one question per table, the meters moved, and a
    // wrong password answered by the fallback with one warning for the whole extraction.
    void attachedToTheComponent()
    {
        // Two groups of two files each, so two prompts can decide four files.
        const QStringList names = {"Machine.DB", "Machine.PX", "Scripts.DB", "Scripts.PX"};
        QDir().mkpath(native(QStringLiteral("Archive")));
        {
            ZipComponent zip;
            zip.setFileName(QStringLiteral("C:\\Archive\\Set.zip"));
            zip.setPassword(QStringLiteral("fallback pw"));
            for (const QString &name : names) {
                // Archived contents start with "new " and the files already on disk with "old ",
                // so each result file shows which side won.
                QVERIFY(writeFile(QStringLiteral("tmpArchive\\") + name, "new " + name.toLatin1()));
                zip.addFiles(QStringLiteral("C:\\tmpArchive\\") + name);
            }
            zip.save();
            zip.closeArchive();
        }
        for (const QString &name : names)
            QVERIFY(writeFile(QStringLiteral("Restore\\") + name, "old " + name.toLatin1()));

        AppState state;
        state.lastGroupName = QStringLiteral("Not Set");
        // replaceGroup starts true but lastGroupName matches no group, so the first file is still
        // asked.
        state.replaceGroup = true;
        ScriptedUserInterface ui;
        ui.script(Kind::AskQuestionAll, {ModalResult::Yes, ModalResult::No});
        ZipEventHandlers handlers(state, ui, [] { return QStringLiteral("fallback pw"); });
        ZipComponent zip;
        handlers.attach(zip);
        zip.setFileName(QStringLiteral("C:\\Archive\\Set.zip"));
        // The typed password is wrong; extraction only succeeds if the handlers answer
        // needPassword with the fallback the archive was saved with.
        zip.setPassword(QStringLiteral("typed wrong"));
        zip.setBaseDirectory(QStringLiteral("C:\\Restore"));
        // Expected: Machine group replaced (Yes), Scripts group kept (No), giving 2 extracted and
        // 2 declined with one warning for the whole run.
        const ZipExtractResult result = zip.extractFiles(QStringLiteral("*.*"));

        QCOMPARE(result.extracted, 2);
        QCOMPARE(result.declined, 2);
        QCOMPARE(state.declinedCount, 2);
        QVERIFY(state.wrongPassword);
        QCOMPARE(ui.texts(Kind::AskQuestionAll),
                 (QStringList{question("Machine.DB"), question("Scripts.DB")}));
        QCOMPARE(ui.texts(Kind::PlatformMessageBox), QStringList{WarningText});
        // Machine.PX was never asked about yet holds new data, proving the group answer from
        // Machine.DB carried over.
        QCOMPARE(readAll(native(QStringLiteral("Restore\\Machine.PX"))), QByteArray("new Machine.PX"));
        QCOMPARE(readAll(native(QStringLiteral("Restore\\Scripts.PX"))), QByteArray("old Scripts.PX"));
        // Total meter ends at 100, and the item meter reached 100 at some point even though later
        // files reset it.
        QCOMPARE(ui.meters[UserInterface::TotalMeter], 100);
        QVERIFY(ui.meterLog.contains(std::pair{UserInterface::ItemMeter, 100}));
        zip.resetMeter();
        // resetMeter must set the item meter back to 0 through the attached handlers.
        QCOMPARE(ui.meters[UserInterface::ItemMeter], 0);
    }
};

// Runs the tests under a core application without a GUI; the scripted UI stands in for every
// dialog.
QTEST_GUILESS_MAIN(TestZipEventHandlers)
#include "tst_zipeventhandlers.moc"
