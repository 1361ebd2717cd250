/*
 * Tests ProgramIdArchive: how it takes a program ID from a file name, how it fills the program ID
 * list for the pnlArchivePLU panel from the Program Data folder, and how it zips all programs' or
 * the checked programs' PLU and UPC files into a dated archive in the CRS Archive Folder. Each
 * test builds a Fixture that writes the given files under the Data Directory and then makes one
 * call through the fixture's context. It then checks the shared state, the scripted user interface
 * calls and, through archiveProblems, the archive's entries in order. Outside Auto Run the results
 * show up as messages; in Auto Run they go to the autoRunErrors or createdFiles lists instead.
 */
#include "archive/programidarchive.h"
#include "platform/paths.h"
#include "support/archivecheck.h"
#include "support/archivefixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using UI = ScriptedUserInterface;

namespace {

// The trailing backslash lets file names be appended directly. Paths stay Windows-style and go
// through native before any file system call.
const QString ProgramData = QStringLiteral("D:\\Poll\\Program Data\\");
// The single archive name the job builds at the fixture's clock; tests compare against it instead
// of searching the folder.
const QString ArchivePath = QStringLiteral("D:\\Poll\\CRS Archive Folder\\PLU 3_7_2005 4_05_09_PM.zip");
const QString NoPrograms = QStringLiteral("The selected archive did not contain any program files.");

// The Data Directory D:\Poll with the given files in its "Program Data"; an e-mail password is set.
struct Fixture : ArchiveFixture {
    explicit Fixture(const QStringList &programFiles = {})
    {
        QDir().mkpath(prefix.native(ProgramData));
        for (const QString &name : programFiles)
            prefix.writeFile(ProgramData + name, name.toUtf8() + " rows\r\n");
        // The password is set so that a job which wrongly used it would produce an encrypted
        // archive; problems only passes it on when asked to.
        env.emailPassword = [] { return QStringLiteral("violet-9"); };
    }
    // An empty result proves that no archive was written.
    QStringList archives() const { return archivesIn(QStringLiteral("D:\\Poll\\CRS Archive Folder")); }
    // Every file is expected under the tmpArchive/ folder, in the order of names, with its source
    // in Program Data. An empty result means the archive matches, including whether it is
    // encrypted.
    QString problems(const QString &archive, const QStringList &names, bool encrypted = false) const
    {
        QStringList entries;
        QStringList sources;
        for (const QString &name : names) {
            entries << QStringLiteral("tmpArchive/") + name;
            sources << native(ProgramData + name);
        }
        return archiveProblems(native(archive), entries, sources,
                               encrypted ? QStringLiteral("violet-9") : QString(), encrypted);
    }
};

} // namespace

class TestProgramIdArchive : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void programId_data();
    void programId();
    void fillList_data();
    void fillList();
    void fillListWithoutDirectory_data();
    void fillListWithoutDirectory();
    void archiveAll_data();
    void archiveAll();
    void archiveAllNeverEncrypted();
    void archiveAllFailure_data();
    void archiveAllFailure();
    void archiveSelected_data();
    void archiveSelected();
};

// The rows show the rule: the last dot part must be one to three characters long and is dropped,
// one more part goes if a dot is left, and the ID is empty when no dot, a longer last part or
// nothing before the dot leaves nothing. For example, "Store.1.PLU.DB" loses "DB" and then "PLU",
// giving "Store.1".
void TestProgramIdArchive::programId_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("id");
    QTest::newRow("one dot") << "Default.PLU"
                             << "Default";
    QTest::newRow("middle part") << "0001.tPLU.DB"
                                 << "0001";
    QTest::newRow("dots in the ID") << "Store.1.PLU.DB"
                                    << "Store.1";
    QTest::newRow("program table") << "1234.tEcrPrgPlu.DB"
                                   << "1234";
    QTest::newRow("short extension") << "A.PLU.X"
                                     << "A";
    QTest::newRow("no dot") << "PLUFILE"
                            << "";
    QTest::newRow("last part too long") << "0001.tPLU.DBXX"
                                        << "";
    QTest::newRow("only part too long") << "Default.PLUX"
                                        << "";
    QTest::newRow("nothing before the dot") << ".PLU"
                                            << "";
}

void TestProgramIdArchive::programId()
{
    QFETCH(QString, name);
    QFETCH(QString, id);
    QCOMPARE(ProgramIdArchive::programId(name), id);
}

// Only names that match the PLU or UPC searches give IDs; Machine.DB and the tEcrPrgDpt table do
// not. Default is left out with two or four of its files and kept with five, and IDs that differ
// only in letter case give one sorted item.
void TestProgramIdArchive::fillList_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("Default.PLU and Default.UPC only: empty")
        << QStringList{"Default.PLU", "Default.UPC"} << QStringList();
    QTest::newRow("four Default files: removed")
        << QStringList{"Default.PLU", "Default.UPC", "Default.tEcrPrgPlu.DB", "Default.tEcrPrgUpc.DB",
                       "0002.PLU"}
        << QStringList{"0002"};
    QTest::newRow("five Default files keep Default")
        << QStringList{"Default.PLU", "Default.UPC", "Default.tEcrPrgPlu.DB", "Default.tEcrPrgPlu.PX",
                       "Default.tEcrPrgUpc.DB"}
        << QStringList{"Default"};
    QTest::newRow("0001.PLU and 0001.UPC give one item")
        << QStringList{"0001.PLU", "0001.UPC"} << QStringList{"0001"};
    QTest::newRow("sorted, one entry per ID in any letter case")
        << QStringList{"store.PLU",          "0010.tEcrPrgPlu.DB", "Store.UPC",
                       "0002.tEcrPrgUpc.PX", "Machine.DB",         "0003.tEcrPrgDpt.DB"}
        << QStringList{"0002", "0010", "store"};
    QTest::newRow("a last part longer than three characters gives no ID")
        << QStringList{"0001.tPLU.DBXX", "0004.tPLU.DB"} << QStringList{"0004"};
    QTest::newRow("no PLU or UPC file") << QStringList{"0001.tEcrPrgDpt.DB"} << QStringList();
}

void TestProgramIdArchive::fillList()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, items);
    Fixture f(files);
    // A stale list and a stale shown item prove that the result replaces them, and that the
    // callback runs even when the result is empty.
    f.state.programIdList = QStringList{QStringLiteral("left from before")};
    QStringList shown{QStringLiteral("old item")};
    bool messageAfterList = false;
    // At the moment the message appears, this records whether the list had already been emptied,
    // which checks the order of the two steps.
    f.ui.onCall = [&](const UI::Call &call) {
        if (call.kind == UI::DisplayMessage)
            messageAfterList = shown.isEmpty();
    };

    QVERIFY(ProgramIdArchive::fillProgramIdList(f.ctx, [&](const QStringList &list) { shown = list; }));

    QCOMPARE(shown, items);
    QCOMPARE(f.state.programIdList, items);
    // The no-programs message is expected only when no ID was found.
    QCOMPARE(f.ui.texts(UI::DisplayMessage), items.isEmpty() ? QStringList{NoPrograms} : QStringList());
    if (items.isEmpty())
        QVERIFY(messageAfterList); // the list is emptied before the message
    QCOMPARE(f.ui.panels, QStringList{QStringLiteral("pnlArchivePLU")});
    // Navigation is switched twice, and the last switch turns pnlArchivePLU back on with value 1.
    QCOMPARE(f.ui.count(UI::SetNavigationEnabled), 2);
    QCOMPARE(f.ui.calls.last().kind, UI::SetNavigationEnabled);
    QCOMPARE(f.ui.calls.last().text, QStringLiteral("pnlArchivePLU"));
    QCOMPARE(f.ui.calls.last().value, 1);
}

void TestProgramIdArchive::fillListWithoutDirectory_data()
{
    QTest::addColumn<bool>("autoRun");
    QTest::newRow("message") << false;
    QTest::newRow("Auto Run line") << true;
}

void TestProgramIdArchive::fillListWithoutDirectory()
{
    QFETCH(bool, autoRun);
    Fixture f({QStringLiteral("0001.PLU")});
    // With aliasSelected at -1 no data directory is selected. The call returns false, never calls
    // the callback and leaves the old list in place.
    f.state.aliasSelected = -1;
    f.state.autoRunMode = autoRun;
    f.state.programIdList = QStringList{QStringLiteral("0009")};
    bool shown = false;
    QVERIFY(!ProgramIdArchive::fillProgramIdList(f.ctx, [&](const QStringList &) { shown = true; }));
    QVERIFY(!shown);
    QCOMPARE(f.state.programIdList, QStringList{QStringLiteral("0009")}); // left as it was
    // Auto Run writes an error line instead of the message.
    if (autoRun)
        QCOMPARE(*f.state.autoRunErrors,
                 QStringList{QStringLiteral("ERROR: Auto Archiving/Emailing PLU Files")});
    else
        QCOMPARE(f.ui.texts(UI::DisplayMessage),
                 QStringList{QStringLiteral("Please select a data directory.")});
    // Navigation is turned back on even on this early exit.
    QCOMPARE(f.ui.calls.last().value, 1);
}

// PARADOX.LCK and the tEcrPrgDpt table match neither search. PLU_UPC.txt matches both but goes in
// once, among the PLU files.
void TestProgramIdArchive::archiveAll_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("entries"); // in archive order
    QTest::addColumn<bool>("autoRun");
    // PLU files, then UPC files, each search in name order; a file of both masks goes in once.
    QTest::newRow("PLU then UPC") << QStringList{"0001.UPC",           "0001.PLU",
                                                 "0002.tEcrPrgPlu.DB", "0002.tEcrPrgUpc.DB",
                                                 "0002.tEcrPrgDpt.DB", "PLU_UPC.txt",
                                                 "PARADOX.LCK"}
                                  << QStringList{"0001.PLU", "0002.tEcrPrgPlu.DB", "PLU_UPC.txt", "0001.UPC",
                                                 "0002.tEcrPrgUpc.DB"}
                                  << false;
    QTest::newRow("Auto Run") << QStringList{"Default.PLU", "Default.UPC"}
                              << QStringList{"Default.PLU", "Default.UPC"} << true;
}

void TestProgramIdArchive::archiveAll()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, entries);
    QFETCH(bool, autoRun);
    Fixture f(files);
    f.state.autoRunMode = autoRun;
    // A non-zero counter proves that the job resets it to 0.
    f.state.archivingDotCounter = 9;

    const ArchiveOutcome outcome = ProgramIdArchive::archiveAll(f.ctx, f.env);

    QCOMPARE(outcome.status, ArchiveOutcome::Kept);
    QCOMPARE(outcome.count, int(entries.size()));
    QCOMPARE(outcome.archivePath, ArchivePath);
    const QString problems = f.problems(ArchivePath, entries);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    // In Auto Run the new archive's path is recorded in createdFiles and no message is shown.
    if (autoRun)
        QCOMPARE(*f.state.createdFiles, QStringList{ArchivePath});
    else
        QCOMPARE(f.ui.texts(UI::DisplayMessage),
                 QStringList{QString::number(entries.size()) + QStringLiteral(" files have been saved to ") +
                             ArchivePath});
    // The page is not brought forward; its panel is disabled while the job runs.
    QVERIFY(f.ui.panels.isEmpty());
    QCOMPARE(f.ui.calls.last().text, QStringLiteral("pnlArchivePLU"));
    QCOMPARE(f.ui.calls.last().value, 1);
    QCOMPARE(f.state.archivingDotCounter, 0);
    // The default of true makes the check fail unless the job explicitly hid the label.
    QCOMPARE(f.ui.labelVisible.value(QStringLiteral("lblProcessingPLUArchive"), true), false);
}

void TestProgramIdArchive::archiveAllNeverEncrypted()
{
    // "EMail All" presses "Archive All" in EmailMode: the e-mail password does not encrypt it,
    // nor does a password an earlier job left in the component.
    Fixture f({QStringLiteral("0001.PLU")});
    // In email mode the archive goes to mailArchive instead of staying, and the outcome is
    // Emailed.
    f.state.emailMode = true;
    // A password left in the zip component from an earlier job must be cleared before writing.
    f.zip.setPassword(QStringLiteral("left-over"));
    QString mailed;
    QString problems;
    // The callback checks the archive while it still exists, expecting no password, and then
    // deletes it.
    f.ctx.mailArchive = [&](FlowContext &, const MailedArchive &archive) {
        QCOMPARE(archive.category, QStringLiteral("PLU/UPC Files"));
        QCOMPARE(archive.fileName, extractFileName(ArchivePath));
        mailed = archive.path;
        problems = f.problems(archive.path, {QStringLiteral("0001.PLU")});
        QFile::remove(f.native(archive.path));
    };
    const ArchiveOutcome outcome = ProgramIdArchive::archiveAll(f.ctx, f.env);
    QCOMPARE(outcome.status, ArchiveOutcome::Emailed);
    QCOMPARE(mailed, ArchivePath);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    QCOMPARE(f.ui.labelVisible.value(QStringLiteral("lblProcessingEmailPLU"), true), false);
    // Only the e-mail progress label is used in this mode; the archive label is never touched.
    QVERIFY(!f.ui.labelVisible.contains(QStringLiteral("lblProcessingPLUArchive")));
}

void TestProgramIdArchive::archiveAllFailure_data()
{
    QTest::addColumn<bool>("autoRun");
    QTest::newRow("message") << false;
    QTest::newRow("Auto Run: the message and the line") << true;
}

void TestProgramIdArchive::archiveAllFailure()
{
    QFETCH(bool, autoRun);
    Fixture f({QStringLiteral("0001.PLU")});
    // A file where the Archive Folder should be.
    QVERIFY(f.prefix.writeFile(QStringLiteral("D:\\Poll\\CRS Archive Folder"), "in the way"));
    f.state.autoRunMode = autoRun;
    const ArchiveOutcome outcome = ProgramIdArchive::archiveAll(f.ctx, f.env);
    QCOMPARE(outcome.status, ArchiveOutcome::Failed);
    // The failure message appears in both modes; Auto Run also adds an error line.
    QCOMPARE(f.ui.texts(UI::DisplayMessage), QStringList{ArchiveJob::failureText()});
    if (autoRun)
        QCOMPARE(*f.state.autoRunErrors,
                 QStringList{QStringLiteral("ERROR: Auto Archiving/Emailing PLU Files")});
    // The busy flag is cleared after a failure as well.
    QVERIFY(!f.state.busy);
}

// The fixture also holds 00021.PLU, Default.PLU and 0002.tEcrPrgDpt.DB, none of which may be
// picked for ID 0002. The first row shows the order: the PLU files of each checked ID in the given
// order, then the UPC files of each.
void TestProgramIdArchive::archiveSelected_data()
{
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("selected"); // a Data Directory is selected
    QTest::addColumn<bool>("autoRun");
    QTest::addColumn<QString>("message"); // "" the result message
    QTest::newRow("two IDs: PLU files of each, then UPC files of each")
        << QStringList{"0002", "0001"}
        << QStringList{"0002.PLU", "0002.tEcrPrgPlu.DB", "0001.PLU", "0002.UPC", "0001.UPC"} << true << false
        << "";
    QTest::newRow("an ID with a dot")
        << QStringList{"Store.1"} << QStringList{"Store.1.PLU.DB"} << true << false << "";
    QTest::newRow("nothing checked makes no archive")
        << QStringList() << QStringList() << true << false << "There were no files to archive.";
    // A missing directory gives the message even in Auto Run, and no error line.
    QTest::newRow("no directory: the message also in Auto Run Mode")
        << QStringList{"0001"} << QStringList() << false << true << "Please select a data directory.";
}

void TestProgramIdArchive::archiveSelected()
{
    QFETCH(QStringList, checked);
    QFETCH(QStringList, entries);
    QFETCH(bool, selected);
    QFETCH(bool, autoRun);
    QFETCH(QString, message);
    Fixture f({QStringLiteral("0001.PLU"), QStringLiteral("0001.UPC"), QStringLiteral("0002.UPC"),
               QStringLiteral("0002.PLU"), QStringLiteral("0002.tEcrPrgPlu.DB"),
               QStringLiteral("0002.tEcrPrgDpt.DB"), QStringLiteral("00021.PLU"),
               QStringLiteral("Store.1.PLU.DB"), QStringLiteral("Default.PLU")});
    // Setting aliasSelected to -1 removes the selection.
    if (!selected)
        f.state.aliasSelected = -1;
    f.state.autoRunMode = autoRun;

    const ArchiveOutcome outcome = ProgramIdArchive::archiveSelected(f.ctx, checked, f.env);

    if (message.isEmpty()) {
        QCOMPARE(outcome.count, int(entries.size()));
        const QString problems = f.problems(ArchivePath, entries);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    } else {
        QCOMPARE(f.ui.texts(UI::DisplayMessage), QStringList{message});
        QVERIFY(f.archives().isEmpty());
        // The list may never have been created, or it may exist and be empty.
        QVERIFY(!f.state.autoRunErrors || f.state.autoRunErrors->isEmpty());
    }
    // The panel is turned back on in every row, including early exits.
    QCOMPARE(f.ui.calls.last().text, QStringLiteral("pnlArchivePLU"));
    QCOMPARE(f.ui.calls.last().value, 1);
}

QTEST_GUILESS_MAIN(TestProgramIdArchive)
#include "tst_programidarchive.moc"
