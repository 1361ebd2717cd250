// "Select Program Files" and "PLU/UPC Files": the Program ID rule, the lists with their "Default"
// rule, and the restore buttons checked against the files in "Program Data".

#include "platform/paths.h"
#include "restore/programrestore.h"
#include "base/joblock.h"
#include "base/modalresult.h"
#include "support/archivecheck.h"
#include "support/archivefixture.h"
#include "support/craftedzip.h"
#include "support/lockholder.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using UI = ScriptedUserInterface;
using ProgramRestore::Button;
using ProgramRestore::Panel;

namespace {

// The CRS directory is the selected one in the fixture, so restored program files are expected to
// land in this folder.
const QString Data = QStringLiteral("D:\\Poll\\Program Data\\");
// The Samsung directory's program folder is kept empty. It is checked to show that a later change
// of selection sends nothing here.
const QString SamsungData = QStringLiteral("D:\\Sam\\Program Data\\");
// This is the default archive in the CRS archive folder. getList hands it to the scripted
// open-file dialog.
const QString Archive = QStringLiteral("D:\\Poll\\CRS Archive Folder\\AllProgram 3_7_2005 4_05_09_PM.zip");

// The expected messages are compared verbatim, including the two spaces between sentences, so any
// change to the wording must be made here too.
const QString Restored = QStringLiteral("Your selected program files have been restored.  You may need to create "
                                        "machine(s) with the selected program IDs in order to link to your data.");
const QString PluRestored = QStringLiteral("Your selected PLU/UPC files have been restored.  You may need to create "
                                           "machine(s) with the selected program IDs in order to link to your data.");
// This message is expected when every overwrite question is answered No to all. It is also the
// last message after a wrong password.
const QString NotReplaced = QStringLiteral("You have chosen not to replace any of your archived files.");
// This message is expected when the restored files had no live copy to replace, as when "Program
// Data" starts empty.
const QString Added = QStringLiteral("New files, with your selected program ID, have been added to your directory.  "
                                     "You may need to create machine(s) with the selected program IDs in order to "
                                     "link to your data.");
// This message is expected when the read list comes out empty. That includes a PLU/UPC archive
// whose only files belong to Default.
const QString NoPrograms = QStringLiteral("The selected archive did not contain any program files.");

// CRS in D:\Poll (selected) and Samsung in D:\Sam; archives made from files staged as the archive
// job stages them, so entries are "tmpArchive/<name>".
struct Fixture : ArchiveFixture {
    // Every restore made through the fixture gets this environment. Its emailPassword callback is
    // where the archive password comes from.
    Restore::Environment restoreEnv;
    // The callback reads this field on each call, so a test can set or change the password after
    // the fixture is built and between restores.
    QString password;
    // restore() passes this back as the panel's list, so getList has to run first for the panel's
    // buttons to find an archive.
    QStringList shown; // the check list as the flow left it

    Fixture()
    {
        // The second directory slot gets the Samsung path, and aliasChoice names the aliases in
        // the same order. Setting aliasSelected to 1 later therefore switches to Samsung.
        state.directoryPaths[1] = QStringLiteral("D:\\Sam");
        state.aliasChoice = QStringList{QStringLiteral("TESSARY_CRS_DATA"), QStringLiteral("TESSARY_SAMSUNG_DATA")};
        // Both "Program Data" folders exist from the start, so filesIn can list them as empty and
        // restores have a folder to write into.
        QDir().mkpath(native(SamsungData));
        QDir().mkpath(native(Data));
        // The lambda captures this, not the current value, so every call sees whatever password
        // the test has set by then.
        restoreEnv.emailPassword = [this] { return password; };
    }

    // Each name's contents are "archived <name>".
    void makeArchive(const QStringList &names, const QString &withPassword = {}, const QString &path = Archive)
    {
        // Each name is staged under C:\tmpArchive, so the zip stores it as "tmpArchive/<name>",
        // the layout the archive job writes.
        ZipComponent maker;
        QDir().mkpath(QFileInfo(native(path)).absolutePath());
        maker.setFileName(path);
        maker.setPassword(withPassword);
        for (const QString &name : names) {
            const QString staged = QStringLiteral("C:\\tmpArchive\\") + name;
            // On failure, QVERIFY records the failure and returns from this helper only; the
            // calling test goes on.
            QVERIFY(prefix.writeFile(staged, "archived " + name.toUtf8()));
            maker.addFiles(staged);
        }
        // The archive is saved and closed before the staging folder is deleted. The staged files
        // are gone after that, so they cannot show up in later listings.
        maker.save();
        maker.closeArchive();
        QDir(native(QStringLiteral("C:\\tmpArchive"))).removeRecursively();
    }
    // Live copies hold "live <name>", while archived ones hold "archived <name>", so reading a
    // file tells whether it was kept or restored.
    void live(const QString &folder, const QStringList &names)
    {
        for (const QString &name : names)
            QVERIFY(prefix.writeFile(folder + name, "live " + name.toUtf8()));
    }
    QByteArray read(const QString &path) const
    {
        QFile file(native(path));
        // A missing file reads as "<missing>" rather than as empty bytes, so a comparison with the
        // expected contents fails visibly.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    QStringList filesIn(const QString &folder) const
    {
        // Files, hidden ones included, come back sorted by name. Expected lists such as
        // programFiles("0001"), which is Clerk then Dept, are already in that order.
        return QDir(native(folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // The open-file dialog is scripted to return path and one yes/no question to get Yes. The list
    // the panel reports through its callback then lands in shown.
    void getList(Panel panel, const QString &path = Archive)
    {
        ui.openFiles = {path};
        ui.script(UI::AskYesNo, {ModalResult::Yes});
        ProgramRestore::getList(ctx, panel, [this](const QStringList &items) { shown = items; });
    }
    // The fixture's shown list goes in as the panel's list and checked as the ticked IDs.
    Restore::Outcome restore(Button button, const QStringList &checked)
    {
        return ProgramRestore::restore(ctx, button, shown, checked, restoreEnv);
    }
};

// The result is the first tables names of the Clerk, Dept and Plu tables for id. For example,
// programFiles("0001") gives 0001.tEcrPrgClerk.DB and 0001.tEcrPrgDept.DB, 3 adds
// 0001.tEcrPrgPlu.DB, and 0 or less gives none.
QStringList programFiles(const QString &id, int tables = 2)
{
    QStringList names;
    for (const char *table : {"tEcrPrgClerk", "tEcrPrgDept", "tEcrPrgPlu"}) {
        // The post-decrement means that with tables at 2 the checks see 2 and then 1 and pass, and
        // the third check sees 0 and stops.
        if (tables-- <= 0)
            break;
        names << id + QLatin1Char('.') + QLatin1String(table) + QStringLiteral(".DB");
    }
    return names;
}

} // namespace

// Each slot builds its own Fixture, so no archive, live file or UI script carries over from one
// slot to the next.
class TestProgramRestore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void programIdOfItem_data();
    void programIdOfItem();
    void lists_data();
    void lists();
    void restoreFilesTakesDefaultAlong();
    void noToAllStopsDefault();
    void fiveDefaultsOnlyWhenChecked();
    void restoresIntoTheArchivesDirectory();
    void messages_data();
    void messages();
    void pluUpcButtons();
    void panelRestoresOnlyTheArchiveItShows();
    void badArchiveChangesNothing();
    void junkDecryptionChangesNothing();
    void zipBombChangesNothing();
    void waitsForAnotherJob();
};

// The ID is taken from the bare name after the last '/', so dots in folders never count. The
// extension is dropped, then the table part if one is left: Store.1.tEcrPrgPlu.DB gives Store.1,
// A.LONGEXT gives A, and a name with no dot gives an empty ID.
void TestProgramRestore::programIdOfItem_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("id");
    QTest::newRow("program table") << "tmpArchive/1234.tEcrPrgPlu.DB" << "1234";
    QTest::newRow("folder part with dots") << "tmp.Archive/1234.tEcrPrgPlu.DB" << "1234";
    QTest::newRow("two folders with dots") << "a.b/c.d/1234.tEcrPrgPlu.DB" << "1234";
    QTest::newRow("short extension only") << "tmpArchive/Default.PLU" << "Default";
    QTest::newRow("ID with a dot") << "tmpArchive/Store.1.tEcrPrgPlu.DB" << "Store.1";
    QTest::newRow("long last part") << "tmpArchive/A.LONGEXT" << "A";
    QTest::newRow("no dot") << "tmpArchive/README" << "";
    QTest::newRow("no dot, dotted folder") << "tmp.Archive/README" << "";
}

void TestProgramRestore::programIdOfItem()
{
    QFETCH(QString, item);
    QFETCH(QString, id);
    QCOMPARE(ProgramRestore::itemProgramId(item), id);
}

// The panel is stored as an int. list is both the expected shown list and the expected
// programIdList, and an empty message means no message may be displayed.
void TestProgramRestore::lists_data()
{
    QTest::addColumn<int>("panel");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("message");
    // Four Default files (Clerk and Dept DB plus their two PX files) keep "Default" out of the
    // list. Adding Default.tEcrPrgPlu.DB in the next row makes five, and then "Default" is listed.
    // The IDs come back sorted even though 0002 was archived before 0001.
    const QStringList fourDefaults = programFiles(QStringLiteral("Default")) +
                                     QStringList{"Default.tEcrPrgClerk.PX", "Default.tEcrPrgDept.PX"};
    QTest::newRow("four Default files") << int(Panel::SelectProgramFiles)
                                        << fourDefaults + programFiles("0002") + programFiles("0001")
                                        << QStringList{"0001", "0002"} << QString();
    QTest::newRow("five Default files") << int(Panel::SelectProgramFiles)
                                        << fourDefaults + QStringList{"Default.tEcrPrgPlu.DB"} + programFiles("0001")
                                        << QStringList{"0001", "Default"} << QString();
    // "store" and "Store" differ only in case and are listed once, as the first one seen.
    // Machine.DB has a dot but adds no ID, so only program files count toward the list.
    QTest::newRow("IDs once, any case") << int(Panel::SelectProgramFiles)
                                        << programFiles("store") + programFiles("Store") + QStringList{"Machine.DB"}
                                        << QStringList{"store"} << QString();
    QTest::newRow("no program files") << int(Panel::SelectProgramFiles) << QStringList{"Machine.DB", "AllPolls.db"}
                                      << QStringList{} << NoPrograms;
    // On the PLU/UPC panel, a Dept table still lists its ID once. Default's PLU and UPC files
    // alone leave the list empty, so Default is not offered here.
    QTest::newRow("PLU and UPC of one ID") << int(Panel::PluUpcFiles)
                                           << QStringList{"0001.PLU", "0001.UPC", "0001.tEcrPrgDept.DB"}
                                           << QStringList{"0001"} << QString();
    QTest::newRow("only Default's PLU and UPC") << int(Panel::PluUpcFiles) << QStringList{"Default.PLU", "Default.UPC"}
                                                << QStringList{} << NoPrograms;
}

void TestProgramRestore::lists()
{
    QFETCH(int, panel);
    QFETCH(QStringList, names);
    QFETCH(QStringList, list);
    QFETCH(QString, message);
    Fixture f;
    f.makeArchive(names);
    // The stale seed proves that getList replaces shown rather than adding to it.
    f.shown = {QStringLiteral("stale")};
    f.getList(Panel(panel));
    QCOMPARE(f.shown, list);
    QCOMPARE(f.state.programIdList, list);
    QCOMPARE(f.ui.texts(UI::DisplayMessage), message.isEmpty() ? QStringList{} : QStringList{message});
    // Reading the list also records the chosen archive and its brand, CRS here, and leaves
    // overwriteMode at No.
    QCOMPARE(f.state.chosenArchive, Archive);
    QCOMPARE(f.state.chosenBrand, QStringLiteral("CRS"));
    QCOMPARE(f.state.overwriteMode, ModalResult::No);
    // Navigation is switched around the read. Both the first and the last UI call are
    // SetNavigationEnabled, and the last one turns it back on with value 1.
    QCOMPARE(f.ui.calls.constFirst().kind, UI::SetNavigationEnabled);
    QCOMPARE(f.ui.calls.constLast().kind, UI::SetNavigationEnabled);
    QCOMPARE(f.ui.calls.constLast().value, 1);
}

// Four Default files: "Default" is not listed, and restoring any ID brings Default's files along.
void TestProgramRestore::restoreFilesTakesDefaultAlong()
{
    Fixture f;
    const QStringList defaults = programFiles(QStringLiteral("Default"));
    // There are four Default files (Clerk, Dept, a, b), so Default is not listed. Restoring 0001
    // extracts its 2 tables plus those 4, which makes 6.
    f.makeArchive(programFiles("0001") + programFiles("0002") + defaults + QStringList{"Default.a.DB", "Default.b.DB"});
    f.live(Data, programFiles("0001") + programFiles("0002"));
    f.getList(Panel::SelectProgramFiles);
    QCOMPARE(f.shown, (QStringList{"0001", "0002"}));

    // One YesToAll answers the overwrite question for every file, and the count of 1 below checks
    // that it was asked only once.
    f.ui.script(UI::AskQuestionAll, {ModalResult::YesToAll});
    const Restore::Outcome outcome = f.restore(Button::RestoreFiles, {QStringLiteral("0001")});
    QCOMPARE(outcome.status, Restore::Outcome::Restored);
    QCOMPARE(outcome.extracted, 2 + 4);
    for (const QString &name : programFiles("0001") + defaults)
        QCOMPARE(f.read(Data + name), "archived " + name.toUtf8());
    // The unchecked ID 0002 keeps its live contents.
    for (const QString &name : programFiles("0002"))
        QCOMPARE(f.read(Data + name), "live " + name.toUtf8());
    QCOMPARE(f.ui.texts(UI::DisplayMessage), QStringList{Restored});
    QCOMPARE(f.ui.count(UI::AskQuestionAll), 1);
    // After the restore, overwriteMode is back at No and replaceGroup is cleared, so the next
    // restore asks again.
    QCOMPARE(f.state.overwriteMode, ModalResult::No);
    QVERIFY(!f.state.replaceGroup);
}

void TestProgramRestore::noToAllStopsDefault()
{
    Fixture f;
    f.makeArchive(programFiles("0001") + programFiles("Default"));
    f.live(Data, programFiles("0001"));
    f.getList(Panel::SelectProgramFiles);
    // With NoToAll, the live 0001 tables are kept, and the Default files, which had no live copy,
    // are not added either.
    f.ui.script(UI::AskQuestionAll, {ModalResult::NoToAll});
    f.restore(Button::RestoreFiles, {QStringLiteral("0001")});
    QCOMPARE(f.filesIn(Data), programFiles("0001")); // no Default files were added
    QCOMPARE(f.read(Data + programFiles("0001").constFirst()), "live " + programFiles("0001").constFirst().toUtf8());
    QCOMPARE(f.ui.texts(UI::DisplayMessage), QStringList{NotReplaced});

    // Answered Yes to all, the same restore adds them.
    f.ui.calls.clear();
    f.ui.script(UI::AskQuestionAll, {ModalResult::YesToAll});
    f.restore(Button::RestoreFiles, {QStringLiteral("0001")});
    // The second restore adds the two Default tables, giving 2 for 0001 plus 2 for Default, which
    // makes 4.
    QCOMPARE(f.filesIn(Data).size(), 4);
}

void TestProgramRestore::fiveDefaultsOnlyWhenChecked()
{
    Fixture f;
    // Five Default files (Clerk, Dept and Plu DB plus two PX files) make "Default" an item of its
    // own in the list.
    const QStringList defaults = programFiles(QStringLiteral("Default"), 3) +
                                 QStringList{"Default.tEcrPrgClerk.PX", "Default.tEcrPrgDept.PX"};
    f.makeArchive(programFiles("0001") + defaults);
    f.getList(Panel::SelectProgramFiles);
    QCOMPARE(f.shown, (QStringList{"0001", "Default"}));

    // Checking only 0001 leaves Default's files in the archive. Since "Program Data" started
    // empty, the message is Added.
    Restore::Outcome outcome = f.restore(Button::RestoreFiles, {QStringLiteral("0001")});
    QCOMPARE(f.filesIn(Data), programFiles("0001"));
    QCOMPARE(outcome.message, Added);

    // Checking Default brings its five files in, on top of the two 0001 tables: 2 + 5.
    outcome = f.restore(Button::RestoreFiles, {QStringLiteral("Default")});
    QCOMPARE(f.filesIn(Data).size(), 2 + 5);
}

// The list was read with CRS selected; Samsung selected since, the files still go to CRS.
void TestProgramRestore::restoresIntoTheArchivesDirectory()
{
    Fixture f;
    f.makeArchive(programFiles("0001"));
    f.getList(Panel::SelectProgramFiles);
    // The selection moves to Samsung after the list was read. The restore must still write into
    // the directory the archive was read for.
    f.state.aliasSelected = 1;
    QCOMPARE(f.restore(Button::RestoreFiles, {QStringLiteral("0001")}).status, Restore::Outcome::Restored);
    QCOMPARE(f.filesIn(Data), programFiles("0001"));
    QCOMPARE(f.filesIn(SamsungData), QStringList{});
}

// When listRead is false, getList is skipped, so no archive is recorded. When directory is false,
// aliasSelected is set to -1. The "not set" message names the panel whose list button the pressed
// button needs: RestoreFiles needs Select Program Files, and RestoreSelected and RestoreAll need
// PLU/UPC.
void TestProgramRestore::messages_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("listRead");
    QTest::addColumn<bool>("directory");
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<QString>("message");
    // The list here is read on the PLU/UPC panel, yet with nothing checked the nothing-checked
    // message comes rather than the path one. The trailing space in the text must match too.
    QTest::newRow("nothing checked") << int(Button::RestoreFiles) << true << true << QStringList{}
                                     << QStringLiteral("Please select a program(s) to restore or click on the Restore "
                                                       "Select Program Files button to populate your selection list. ");
    QTest::newRow("no archive read") << int(Button::RestoreSelected) << false << true << QStringList{"0001"}
                                     << QStringLiteral("The software restore path is not set.  Please click the "
                                                       "Restore Select Program Files button again.");
    QTest::newRow("no archive read, all") << int(Button::RestoreAll) << false << true << QStringList{}
                                          << QStringLiteral("The software restore path is not set.  Please click the "
                                                            "Restore PLU/UPC Files button again.");
    QTest::newRow("no directory") << int(Button::RestoreAll) << true << false << QStringList{}
                                  << QStringLiteral("Please select a data directory.");
}

void TestProgramRestore::messages()
{
    QFETCH(int, button);
    QFETCH(bool, listRead);
    QFETCH(bool, directory);
    QFETCH(QStringList, checked);
    QFETCH(QString, message);
    Fixture f;
    f.makeArchive(QStringList{"0001.PLU"});
    if (listRead)
        f.getList(Panel::PluUpcFiles);
    if (!directory)
        f.state.aliasSelected = -1;
    // Clearing the calls leaves only the restore's messages, so exactly one message is expected,
    // and "Program Data" must stay empty.
    f.ui.calls.clear();
    f.restore(Button(button), checked);
    QCOMPARE(f.ui.texts(UI::DisplayMessage), QStringList{message});
    QCOMPARE(f.filesIn(Data), QStringList{});
}

// "Restore Selected" takes the PLU files of each ID, then the UPC files; "Restore All" every PLU
// and UPC file; neither touches other program files.
void TestProgramRestore::pluUpcButtons()
{
    Fixture f;
    // The archive is encrypted with "pw", and the fixture's password is set to match, so the
    // callback supplies it.
    f.makeArchive({"0001.tEcrPrgPlu.DB", "0001.tEcrPrgUpc.DB", "0001.tEcrPrgDept.DB", "0002.tEcrPrgPlu.DB",
                   "0002.tEcrPrgUpc.DB", "Default.PLU"},
                  QStringLiteral("pw"));
    f.password = QStringLiteral("pw");
    f.live(Data, {"0001.tEcrPrgPlu.DB"});
    f.getList(Panel::PluUpcFiles);
    QCOMPARE(f.shown, (QStringList{"0001", "0002"}));

    // A single Yes answers the question for the one live file, 0001.tEcrPrgPlu.DB.
    f.ui.script(UI::AskQuestionAll, {ModalResult::Yes});
    Restore::Outcome outcome = f.restore(Button::RestoreSelected, {QStringLiteral("0001")});
    // Restoring 0001 takes its Plu and Upc tables and also Default.PLU, even though Default is not
    // listed, while 0001.tEcrPrgDept.DB stays in the archive.
    QCOMPARE(f.filesIn(Data), (QStringList{"0001.tEcrPrgPlu.DB", "0001.tEcrPrgUpc.DB", "Default.PLU"}));
    QCOMPARE(f.read(Data + "0001.tEcrPrgPlu.DB"), QByteArray("archived 0001.tEcrPrgPlu.DB"));
    QCOMPARE(outcome.message, PluRestored);

    // RestoreAll then adds both 0002 tables, and YesToAll covers the 0001 files that now exist.
    f.ui.script(UI::AskQuestionAll, {ModalResult::YesToAll});
    outcome = f.restore(Button::RestoreAll, {});
    QCOMPARE(f.filesIn(Data), (QStringList{"0001.tEcrPrgPlu.DB", "0001.tEcrPrgUpc.DB", "0002.tEcrPrgPlu.DB",
                                           "0002.tEcrPrgUpc.DB", "Default.PLU"}));
    QCOMPARE(outcome.message, PluRestored);
}

// The list of one panel read the archive: the other panel's buttons do not restore from it.
void TestProgramRestore::panelRestoresOnlyTheArchiveItShows()
{
    Fixture f;
    f.makeArchive({"0001.tEcrPrgPlu.DB", "0001.tEcrPrgUpc.DB", "0001.tEcrPrgDept.DB"});
    f.getList(Panel::SelectProgramFiles);
    f.ui.calls.clear();
    f.ui.script(UI::AskQuestionAll, {ModalResult::YesToAll});
    // Only the Select Program Files list has been read, so the PLU/UPC RestoreAll refuses with the
    // path message, even though the archive holds PLU and UPC tables.
    Restore::Outcome outcome = ProgramRestore::restore(f.ctx, Button::RestoreAll, {}, {}, f.restoreEnv);
    QCOMPARE(outcome.message, QStringLiteral("The software restore path is not set.  Please click the Restore PLU/UPC "
                                             "Files button again."));
    QCOMPARE(f.filesIn(Data), QStringList());

    f.getList(Panel::PluUpcFiles);
    // After the PLU/UPC panel reads the same archive, the Select Program Files button is refused
    // in the same way, even with 0001 in both lists.
    outcome = ProgramRestore::restore(f.ctx, Button::RestoreFiles, {QStringLiteral("0001")},
                                      {QStringLiteral("0001")}, f.restoreEnv);
    QCOMPARE(outcome.message, QStringLiteral("The software restore path is not set.  Please click the Restore Select "
                                             "Program Files button again."));
    QCOMPARE(f.filesIn(Data), QStringList());

    // Its own panel restores from it.
    outcome = f.restore(Button::RestoreAll, {});
    QCOMPARE(outcome.status, Restore::Outcome::Restored);
    QCOMPARE(f.filesIn(Data), (QStringList{"0001.tEcrPrgPlu.DB", "0001.tEcrPrgUpc.DB"}));
}

// A wrong password or a damaged archive leaves "Program Data" as it was.
void TestProgramRestore::badArchiveChangesNothing()
{
    Fixture f;
    f.makeArchive(programFiles("0001"), QStringLiteral("right"));
    f.live(Data, {programFiles("0001").constFirst()});
    f.getList(Panel::SelectProgramFiles);
    // One the check bytes refuse: a password that gets past them is the case below.
    f.password = wrongPassword(f.native(Archive));
    QVERIFY(!f.password.isEmpty());
    f.ui.script(UI::AskQuestionAll, {ModalResult::YesToAll});
    Restore::Outcome outcome = f.restore(Button::RestoreFiles, {QStringLiteral("0001")});
    QCOMPARE(outcome.status, Restore::Outcome::WrongPassword);
    QCOMPARE(f.filesIn(Data), QStringList{programFiles("0001").constFirst()});
    QCOMPARE(f.read(Data + programFiles("0001").constFirst()), "live " + programFiles("0001").constFirst().toUtf8());
    QCOMPARE(f.ui.texts(UI::DisplayMessage).constLast(), NotReplaced);
    QCOMPARE(f.ui.count(UI::PlatformMessageBox), 1); // the need-password warning

    // Cutting the last 30 bytes damages the archive. The restore then reports Damaged rather than
    // WrongPassword, and it still shows exactly one platform message box.
    QFile archive(f.native(Archive));
    QVERIFY(archive.resize(archive.size() - 30));
    f.ui.calls.clear();
    outcome = f.restore(Button::RestoreFiles, {QStringLiteral("0001")});
    QCOMPARE(outcome.status, Restore::Outcome::Damaged);
    QCOMPARE(f.filesIn(Data), QStringList{programFiles("0001").constFirst()});
    QCOMPARE(f.ui.count(UI::PlatformMessageBox), 1);
}

// A wrong password that gets past the check byte decrypts to junk: the CRC stops it, the
// message names both causes, and nothing is replaced.
void TestProgramRestore::junkDecryptionChangesNothing()
{
    Fixture f;
    const QString name = programFiles("0001").constFirst();
    f.makeArchive({name}, QStringLiteral("right"));
    f.live(Data, {name});
    f.getList(Panel::SelectProgramFiles);
    // Passing true asks for a wrong password that gets past the check byte, so the failure is only
    // found after decryption.
    f.password = wrongPassword(f.native(Archive), true);
    QVERIFY(!f.password.isEmpty());
    f.ui.script(UI::AskQuestionAll, {ModalResult::YesToAll});
    const Restore::Outcome outcome = f.restore(Button::RestoreFiles, {QStringLiteral("0001")});
    QCOMPARE(outcome.status, Restore::Outcome::Damaged);
    QVERIFY2(outcome.message.contains(QStringLiteral("or the password does not fit")), qPrintable(outcome.message));
    QCOMPARE(f.filesIn(Data), QStringList{name});
    QCOMPARE(f.read(Data + name), "live " + name.toUtf8());
}

// Forty directory records on the bytes of one PLU table would write forty tables: refused first.
void TestProgramRestore::zipBombChangesNothing()
{
    Fixture f;
    // The file used here is 0001.tEcrPrgDept.DB, a live file that must keep its contents.
    const QString name = programFiles("0001").constLast();
    f.live(Data, {name});
    // The crafted zip is written straight to the archive path: 40 records over one 64 KiB stretch,
    // all named after the 0001 Plu table.
    QVERIFY(f.prefix.writeFile(Archive, overlappingZip(40, "0001.tEcrPrgPlu", 64 * 1024)));
    f.getList(Panel::PluUpcFiles);
    // The list still reads as 0001, so the refusal has to come at restore time, before any file is
    // written.
    QCOMPARE(f.shown, QStringList{QStringLiteral("0001")});
    const Restore::Outcome outcome = f.restore(Button::RestoreAll, {});
    QCOMPARE(outcome.status, Restore::Outcome::Failed);
    QVERIFY2(outcome.message.contains(QLatin1String("share the same bytes of the file")) &&
                 outcome.message.endsWith(QLatin1String("No files were changed.")),
             qPrintable(outcome.message));
    // The same text that the outcome carries is also shown in a platform message box.
    QCOMPARE(f.ui.texts(UI::PlatformMessageBox), QStringList{outcome.message});
    QCOMPARE(f.filesIn(Data), QStringList{name});
    QCOMPARE(f.read(Data + name), "live " + name.toUtf8());
}

// While a scheduled run holds the job lock, the programs are not put back: the run may be
// archiving "Program Data" at that moment.
void TestProgramRestore::waitsForAnotherJob()
{
    Fixture f;
    f.makeArchive(programFiles("0001"));
    f.live(Data, {programFiles("0001").constFirst()});
    f.getList(Panel::SelectProgramFiles);
    // Another holder takes the job lock file, and the wait limit of 300 ms makes the restore give
    // up quickly.
    ForeignLockHolder other;
    QVERIFY(other.hold(f.native(JobLock::lockFilePath())));
    JobLock::setWaitLimitMs(300);
    f.ui.script(UI::AskQuestionAll, {ModalResult::YesToAll});
    const Restore::Outcome outcome = f.restore(Button::RestoreFiles, {QStringLiteral("0001")});
    // The wait limit is set back before any QCOMPARE, so a failing check cannot leave the short
    // limit in place for later tests.
    JobLock::setWaitLimitMs(-1);
    QCOMPARE(outcome.status, Restore::Outcome::NotRun);
    QVERIFY2(outcome.message.startsWith(QStringLiteral("Another job")), qPrintable(outcome.message));
    QCOMPARE(f.filesIn(Data), QStringList{programFiles("0001").constFirst()});
    QCOMPARE(f.read(Data + programFiles("0001").constFirst()), "live " + programFiles("0001").constFirst().toUtf8());

    // Once the lock is released, the same restore with the same list goes through.
    other.release();
    const Restore::Outcome again = f.restore(Button::RestoreFiles, {QStringLiteral("0001")});
    QCOMPARE(again.status, Restore::Outcome::Restored);
}

// The slots run under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestProgramRestore)
#include "tst_programrestore.moc"
