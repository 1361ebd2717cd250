/*
 * Tests folder choosing, both through a bare FolderPicker and through the two dialogs built on it,
 * against fresh fake drives from makeDrives. FolderPicker gets a bool mark by reference, a message
 * callback and optionally a probe. After a drive answers "No disk in drive!" the mark is set. The
 * next drive change is then ignored without probing, and the mark is cleared. Pickers that share
 * one bool share that state, and each dialog class keeps its own mark in ignoreNextDriveChange().
 * The dialog tests find their controls by object name (cboDrive, lstDir, edtFolder, btnAdd, btnOK,
 * btnCancel).
 */
#include "platform/paths.h"
#include "base/folderpicker.h"
#include "base/modalresult.h"
#include "gui/drivecombobox.h"
#include "gui/folderlist.h"
#include "gui/tfrmdriveselect.h"
#include "gui/tfrmfinddirectory.h"
#include "support/wineprefix.h"
#include "support/dialoganswerer.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Drives of the fixture: C: with a small tree, D: empty, E: with one file, A: a drive whose
// medium is missing (its link points nowhere); Q: is not in the drive map at all.
std::unique_ptr<TestWinePrefix> makeDrives()
{
    // Each step is written as step && ok, so every write and the link still run after an earlier
    // failure, and one failure anywhere still yields nullptr.
    auto prefix = std::make_unique<TestWinePrefix>(QStringLiteral("cde"));
    bool ok = prefix->isValid();
    ok = prefix->writeFile(QStringLiteral("C:\\Backup\\2004\\old.zip")) && ok;
    ok = prefix->writeFile(QStringLiteral("C:\\Backup\\2005\\new.zip")) && ok;
    ok = prefix->writeFile(QStringLiteral("C:\\Backup\\.hidden\\x.zip")) && ok;
    ok = prefix->writeFile(QStringLiteral("C:\\Backup\\notes.txt")) && ok;
    ok = prefix->writeFile(QStringLiteral("E:\\data.txt")) && ok;
    // The link target is never created, so A's letter resolves to nothing and every probe of A
    // fails.
    ok = QFile::link(prefix->prefix() + QStringLiteral("/no-medium"), prefix->drive(u'a')) && ok;
    // Callers QVERIFY the pointer, so a broken fixture stops the test before any picker is built.
    return ok ? std::move(prefix) : nullptr;
}

// Every folder and file below a drive's root, as native relative paths.
QSet<QString> tree(const TestWinePrefix &prefix, QChar drive)
{
    QSet<QString> entries;
    const QDir root(prefix.drive(drive));
    // Hidden is included so C:\Backup\.hidden and x.zip are counted, and NoDotAndDotDot keeps the
    // iterator's "." and ".." out. An entry then reads like "Backup/2004/old.zip", relative to the
    // drive root.
    QDirIterator it(root.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.insert(root.relativeFilePath(it.next()));
    return entries;
}

// A probe that counts: which letters were asked, in order.
struct CountingProbe {
    // Letters in the order the picker asked, e.g. "AE" when A was probed, D was skipped and E was
    // probed.
    QString asked;
    FolderPicker::Probe probe()
    {
        // The lambda captures this, so the CountingProbe must outlive every picker holding the
        // probe; the tests declare it before the picker for that reason.
        return [this](QChar letter) {
            asked += letter;
            // The letter is passed on to probeDrive and its answer returned unchanged, so counting
            // never alters the outcome.
            return probeDrive(letter);
        };
    }
};

// One of the two pickers, starting at C:\Backup, not yet shown.
std::unique_ptr<QDialog> makePicker(bool findDirectory)
{
    // Both classes start at the same folder, so one test body can check either class through the
    // QDialog base.
    const QString start = QStringLiteral("C:\\Backup");
    if (findDirectory) {
        auto picker = std::make_unique<TfrmFindDirectory>();
        picker->setStartFolder(start);
        return picker;
    }
    auto picker = std::make_unique<TfrmDriveSelect>();
    picker->setStartFolder(start);
    return picker;
}

QString chosenFolderOf(QDialog *dialog)
{
    // Any dialog that is not a TfrmFindDirectory is static_cast to TfrmDriveSelect, so only
    // dialogs made by makePicker may be passed.
    if (auto *find = qobject_cast<TfrmFindDirectory *>(dialog))
        return find->chosenFolder();
    return static_cast<TfrmDriveSelect *>(dialog)->chosenFolder();
}

} // namespace

class TestFolderPicker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void startFolder_data();
    void startFolder();
    void listsSubfoldersOnly();
    void opensComponentsAndSubfolders();
    void driveChange_data();
    void driveChange();
    void markSurvivesReopening();
    void dialogMarkBelongsToItsClass_data();
    void dialogMarkBelongsToItsClass();
    void makeFolder_data();
    void makeFolder();
    void makeFolderInDialog_data();
    void makeFolderInDialog();
    void dialogResultIsShownFolder_data();
    void dialogResultIsShownFolder();
};

void TestFolderPicker::init()
{
    // These per-class marks are static state: a test that ends after a no-disk answer would
    // otherwise make the next test's first drive change be ignored.
    TfrmDriveSelect::ignoreNextDriveChange() = false;
    TfrmFindDirectory::ignoreNextDriveChange() = false;
}

void TestFolderPicker::startFolder_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("shown");

    // In each row the first string is what setFolder gets and the second is the folder expected
    // afterwards.
    QTest::newRow("existing folder") << "C:\\Backup"
                                     << "C:\\Backup";
    QTest::newRow("spelling on disk, trailing backslash") << "c:\\BACKUP\\"
                                                          << "C:\\Backup";
    QTest::newRow("forward slashes") << "c:/backup/2005"
                                     << "C:\\Backup\\2005";
    QTest::newRow("missing: nearest existing parent") << "C:\\Backup\\Gone\\Deeper"
                                                      << "C:\\Backup";
    QTest::newRow("dots resolved") << "C:\\Backup\\..\\Backup\\.\\2004"
                                   << "C:\\Backup\\2004";
    QTest::newRow("rooted without drive is on C") << "\\Backup"
                                                  << "C:\\Backup";
    QTest::newRow("empty drive root") << "D:\\"
                                      << "D:\\";
    QTest::newRow("drive letter only") << "e:"
                                       << "E:\\";
    QTest::newRow("empty text") << ""
                                << "C:\\";
    QTest::newRow("drive without medium") << "A:\\Backup"
                                          << "C:\\";
    QTest::newRow("drive not in the map") << "Q:\\Backup"
                                          << "C:\\";
    // A file resolves to the folder that holds it.
    QTest::newRow("a file, not a folder") << "C:\\Backup\\notes.txt"
                                          << "C:\\Backup";
    QTest::newRow("network share") << "\\\\server\\share\\x"
                                   << "C:\\";
    QTest::newRow("relative path") << "Backup\\2005"
                                   << "C:\\";
}

void TestFolderPicker::startFolder()
{
    QFETCH(QString, start);
    QFETCH(QString, shown);
    const auto prefix = makeDrives();
    QVERIFY(prefix);

    bool mark = false;
    // An empty callback and no probe: none of these starts changes drive, so neither is called.
    FolderPicker picker(mark, {});
    picker.setFolder(start);
    QCOMPARE(picker.folder(), shown);
    // The drive is the first character of the shown folder, e.g. 'E' for "E:\".
    QCOMPARE(picker.drive(), shown.at(0));
}

void TestFolderPicker::listsSubfoldersOnly()
{
    const auto prefix = makeDrives();
    QVERIFY(prefix);
    bool mark = false;
    FolderPicker picker(mark, {});
    picker.setFolder(QStringLiteral("C:\\Backup"));
    // Hidden folders and files stay out, as in the system's folder list.
    QCOMPARE(picker.subfolders(), (QStringList{"2004", "2005"}));
    QCOMPARE(picker.components(), (QStringList{"C:\\", "Backup"}));

    // Read afresh each time: a folder made meanwhile shows up.
    QVERIFY(QDir().mkpath(prefix->drive(u'c') + QStringLiteral("/Backup/Zed")));
    // Zed sorts after the digit names, and the new folder is found without calling setFolder
    // again.
    QCOMPARE(picker.subfolders(), (QStringList{"2004", "2005", "Zed"}));
}

void TestFolderPicker::opensComponentsAndSubfolders()
{
    const auto prefix = makeDrives();
    QVERIFY(prefix);
    bool mark = false;
    FolderPicker picker(mark, {});
    picker.setFolder(QStringLiteral("C:\\Backup"));

    picker.openSubfolder(QStringLiteral("2005"));
    QCOMPARE(picker.folder(), QStringLiteral("C:\\Backup\\2005"));
    QCOMPARE(picker.components(), (QStringList{"C:\\", "Backup", "2005"}));
    // openComponent(i) keeps components 0 to i. From {"C:\", "Backup", "2005"}, index 1 gives
    // C:\Backup and index 0 gives the bare root.
    picker.openComponent(1);
    QCOMPARE(picker.folder(), QStringLiteral("C:\\Backup"));
    picker.openComponent(0);
    QCOMPARE(picker.folder(), QStringLiteral("C:\\"));
    QCOMPARE(picker.subfolders(), QStringList{"Backup"});

    // A subfolder removed since the list was read: the list stays at its nearest existing place.
    picker.openSubfolder(QStringLiteral("Vanished"));
    QCOMPARE(picker.folder(), QStringLiteral("C:\\"));
}

void TestFolderPicker::driveChange_data()
{
    QTest::addColumn<QString>("choices");   // drive letters chosen one after the other
    QTest::addColumn<QString>("outcomes");  // M moved, N no disk, I ignored
    QTest::addColumn<QStringList>("shown"); // folder shown after each choice
    QTest::addColumn<QString>("probed");    // letters the probe was asked about
    QTest::addColumn<int>("messages");

    QTest::newRow("drive with files") << "E"
                                      << "M" << QStringList{"E:\\"} << "E" << 0;
    QTest::newRow("empty drive") << "D"
                                 << "M" << QStringList{"D:\\"} << "D" << 0;
    // A fails (one message, mark set). D arrives while the mark is set, so it is ignored without a
    // probe and the mark is cleared. E is then probed and moved to, so only "AE" is asked.
    QTest::newRow("no medium, next taken unprobed, one after probed")
        << "ADE"
        << "NIM" << QStringList{"C:\\Backup", "C:\\Backup", "E:\\"} << "AE" << 1;
    // A letter outside the drive map is treated like a missing medium, so E right after it is
    // ignored.
    QTest::newRow("drive missing from the map")
        << "QE"
        << "NI" << QStringList{"C:\\Backup", "C:\\Backup"} << "Q" << 1;
    // The second A is ignored and clears the mark, so the third A is probed again and fails again.
    // That gives two messages and two probes.
    QTest::newRow("no medium three times")
        << "AAA"
        << "NIN" << QStringList{"C:\\Backup", "C:\\Backup", "C:\\Backup"} << "AA" << 2;
    QTest::newRow("back to a drive returns to its folder")
        << "EC"
        << "MM" << QStringList{"E:\\", "C:\\Backup"} << "EC" << 0;
    // The letter is upper-cased before it reaches the probe, as the expected "D" shows.
    QTest::newRow("lower-case letter") << "d"
                                       << "M" << QStringList{"D:\\"} << "D" << 0;
}

void TestFolderPicker::driveChange()
{
    QFETCH(QString, choices);
    QFETCH(QString, outcomes);
    QFETCH(QStringList, shown);
    QFETCH(QString, probed);
    QFETCH(int, messages);
    const auto prefix = makeDrives();
    QVERIFY(prefix);

    bool mark = false;
    QStringList said;
    CountingProbe counter;
    FolderPicker picker(
        mark, [&said](const QString &text) { said.append(text); }, counter.probe());
    picker.setFolder(QStringLiteral("C:\\Backup"));

    // Translates the outcome letters of the data rows into the enum changeDrive returns.
    const QHash<QChar, FolderPicker::DriveChange> expected{{u'M', FolderPicker::DriveChange::Moved},
                                                           {u'N', FolderPicker::DriveChange::NoDisk},
                                                           {u'I', FolderPicker::DriveChange::Ignored}};
    for (int i = 0; i < choices.size(); ++i) {
        QCOMPARE(picker.changeDrive(choices.at(i)), expected.value(outcomes.at(i)));
        QCOMPARE(picker.folder(), shown.at(i));
        // The mark is set exactly after a drive that did not answer.
        QCOMPARE(mark, outcomes.at(i) == u'N');
    }
    QCOMPARE(counter.asked, probed);
    // QStringList(n, text) builds n copies, so the check asserts both the count and the wording of
    // every message.
    QCOMPARE(said, QStringList(messages, QStringLiteral("No disk in drive!")));
}

void TestFolderPicker::markSurvivesReopening()
{
    const auto prefix = makeDrives();
    QVERIFY(prefix);
    bool classMark = false;
    QStringList said;
    const auto notify = [&said](const QString &text) { said.append(text); };
    {
        // This picker uses the default probe; only its effect on classMark matters here.
        FolderPicker first(classMark, notify);
        first.setFolder(QStringLiteral("C:\\Backup"));
        QCOMPARE(first.changeDrive(u'A'), FolderPicker::DriveChange::NoDisk);
    }
    CountingProbe counter;
    FolderPicker second(classMark, notify, counter.probe());
    second.setFolder(QStringLiteral("C:\\Backup"));
    QCOMPARE(second.changeDrive(u'E'), FolderPicker::DriveChange::Ignored);
    QCOMPARE(second.folder(), QStringLiteral("C:\\Backup"));
    QCOMPARE(second.changeDrive(u'E'), FolderPicker::DriveChange::Moved);
    QCOMPARE(second.folder(), QStringLiteral("E:\\"));
    // Only the second change to E probed, so the ignored first change asked nothing.
    QCOMPARE(counter.asked, QStringLiteral("E"));
    // The one message is the first picker's; the ignored change and the move add none.
    QCOMPARE(said.size(), 1);
}

void TestFolderPicker::dialogMarkBelongsToItsClass_data()
{
    QTest::addColumn<bool>("findDirectory");
    QTest::newRow("Select Directory") << false;
    QTest::newRow("Find Directory") << true;
}

void TestFolderPicker::dialogMarkBelongsToItsClass()
{
    QFETCH(bool, findDirectory);
    const auto prefix = makeDrives();
    QVERIFY(prefix);

    struct Opened {
        std::unique_ptr<QDialog> dialog;
        DriveComboBox *drives = nullptr;
        FolderList *list = nullptr;
    };
    const auto open = [findDirectory](bool other) {
        // Only the dialog is filled in here; drives and list stay null until controls finds them.
        Opened opened{makePicker(other ? !findDirectory : findDirectory)};
        opened.dialog->show();
        return opened;
    };
    const auto controls = [](Opened &o) {
        o.drives = o.dialog->findChild<DriveComboBox *>(QStringLiteral("cboDrive"));
        o.list = o.dialog->findChild<FolderList *>(QStringLiteral("lstDir"));
        return o.drives && o.list;
    };
    const auto choose = [](DriveComboBox *drives, QChar letter) {
        // Drive items carry their letter as item data, so findData locates the entry and setting
        // the index triggers the drive change.
        drives->setCurrentIndex(drives->findData(QString(letter)));
    };

    QStringList said;
    {
        Opened first = open(false);
        QVERIFY(controls(first));
        QCOMPARE(first.list->folder(), QStringLiteral("C:\\Backup"));
        QCOMPARE(first.drives->drive(), QChar(u'C'));
        QVERIFY(first.drives->findData(QStringLiteral("A")) >= 0); // listed, though without medium
        // This is set up before choosing A because that choice shows the no-disk message, which
        // must be answered for the test to go on. Its text ends up in said.
        answerPlatformMessageBox(&said);
        choose(first.drives, u'A');
        QCOMPARE(said, QStringList{"No disk in drive!"});
        QCOMPARE(first.list->folder(), QStringLiteral("C:\\Backup"));
        // The choice goes back to the list's drive, so it never names a drive the list is not on.
        QCOMPARE(first.drives->drive(), QChar(u'C'));
        // Rejecting the dialog leaves this class's mark set for the next dialog of the same class.
        first.dialog->reject();
    }
    {
        // The other picker keeps its own mark: it probes and moves.
        Opened other = open(true);
        QVERIFY(controls(other));
        choose(other.drives, u'E');
        // The other class's mark was never set, so E is probed and the list moves at once.
        QCOMPARE(other.list->folder(), QStringLiteral("E:\\"));
    }
    {
        // Reopened, the same picker takes the next change without probe and stays.
        Opened again = open(false);
        QVERIFY(controls(again));
        choose(again.drives, u'E');
        // The first change after reopening is ignored, and the combo box goes back to C.
        QCOMPARE(again.list->folder(), QStringLiteral("C:\\Backup"));
        QCOMPARE(again.drives->drive(), QChar(u'C'));
        choose(again.drives, u'E');
        QCOMPARE(again.list->folder(), QStringLiteral("E:\\"));
        QCOMPARE(again.drives->drive(), QChar(u'E'));
        QCOMPARE(again.list->currentItem()->text(), QStringLiteral("E:\\"));
    }
    // Over all three dialogs only the single no-disk message was shown.
    QCOMPARE(said.size(), 1);
}

void TestFolderPicker::makeFolder_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("created");
    QTest::addColumn<QStringList>("newEntries"); // below C:, native, relative

    QTest::newRow("plain name") << "C:\\Backup"
                                << "2006" << true << QStringList{"Backup/2006"};
    // Every missing link of a backslash chain is made, and all three appear as new entries.
    QTest::newRow("chain of folders")
        << "C:\\Backup"
        << "a\\b\\c" << true << QStringList{"Backup/a", "Backup/a/b", "Backup/a/b/c"};
    // The existing 2005 is reused; only May is new.
    QTest::newRow("chain below an existing folder") << "C:\\Backup"
                                                    << "2005\\May" << true << QStringList{"Backup/2005/May"};
    QTest::newRow("at a drive's root") << "C:\\"
                                       << "Archives" << true << QStringList{"Archives"};
    QTest::newRow("empty name") << "C:\\Backup"
                                << "" << false << QStringList{};
    QTest::newRow("blanks only") << "C:\\Backup"
                                 << "   " << false << QStringList{};
    QTest::newRow("existing folder") << "C:\\Backup"
                                     << "2005" << false << QStringList{};
    // The name is matched against existing folders without regard to case, so BACKUP meets Backup
    // and nothing is made.
    QTest::newRow("existing folder, other case") << "C:\\"
                                                 << "BACKUP" << false << QStringList{};
    QTest::newRow("a file of that name") << "C:\\Backup"
                                         << "notes.txt" << false << QStringList{};
    QTest::newRow("character Windows refuses") << "C:\\Backup"
                                               << "May:June" << false << QStringList{};
    // "June. " is stored as June, with the trailing dot and blank removed.
    QTest::newRow("trailing dot and blank dropped") << "C:\\Backup"
                                                    << "June. " << true << QStringList{"Backup/June"};
}

void TestFolderPicker::makeFolder()
{
    QFETCH(QString, start);
    QFETCH(QString, name);
    QFETCH(bool, created);
    QFETCH(QStringList, newEntries);
    const auto prefix = makeDrives();
    QVERIFY(prefix);

    bool mark = false;
    int messages = 0;
    // Counts messages so the test can assert that no outcome, even a refusal, shows one.
    FolderPicker picker(mark, [&messages](const QString &) { ++messages; });
    picker.setFolder(start);
    const QSet<QString> before = tree(*prefix, u'c');

    QCOMPARE(picker.makeFolder(name), created);

    // The tree after equals the tree before plus exactly the expected entries. A refusal therefore
    // leaves C untouched, and a success adds nothing besides its folders.
    QCOMPARE(tree(*prefix, u'c'), before + QSet<QString>(newEntries.begin(), newEntries.end()));
    for (const QString &entry : newEntries)
        QVERIFY2(QFileInfo(prefix->drive(u'c') + u'/' + entry).isDir(), qPrintable(entry));
    // Making a folder does not move the picker to it.
    QCOMPARE(picker.folder(), start);
    QCOMPARE(messages, 0);
}

void TestFolderPicker::makeFolderInDialog_data()
{
    QTest::addColumn<bool>("findDirectory");
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("Select Directory, button") << false << false;
    QTest::newRow("Select Directory, Enter in the name") << false << true;
    QTest::newRow("Find Directory, button") << true << false;
    QTest::newRow("Find Directory, Enter in the name") << true << true;
}

void TestFolderPicker::makeFolderInDialog()
{
    QFETCH(bool, findDirectory);
    QFETCH(bool, byEnter);
    const auto prefix = makeDrives();
    QVERIFY(prefix);

    const auto dialog = makePicker(findDirectory);
    dialog->show();
    auto *list = dialog->findChild<FolderList *>(QStringLiteral("lstDir"));
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("edtFolder"));
    auto *add = dialog->findChild<QPushButton *>(QStringLiteral("btnAdd"));
    QVERIFY(list && name && add);

    // The user has picked out "2004" with one click (not opened it).
    const QList<QListWidgetItem *> picked = list->findItems(QStringLiteral("2004"), Qt::MatchExactly);
    QCOMPARE(picked.size(), 1);
    list->setCurrentItem(picked.first());

    // The name is made below the folder shown (C:\Backup), not below the selected 2004 entry.
    name->setText(QStringLiteral("Quarter\\Q1"));
    if (byEnter)
        QTest::keyClick(name, Qt::Key_Return);
    else
        QTest::mouseClick(add, Qt::LeftButton);

    QVERIFY(QFileInfo(prefix->native(QStringLiteral("C:\\Backup\\Quarter\\Q1"))).isDir());
    QVERIFY(dialog->isVisible()); // Enter in the name makes the folder, it does not close
    QCOMPARE(list->folder(), QStringLiteral("C:\\Backup"));
    // Only the first link of the chain, Quarter, is a subfolder of the shown folder, so only it is
    // listed.
    QCOMPARE(list->findItems(QStringLiteral("Quarter"), Qt::MatchExactly).size(), 1);
    // The list is refreshed but the single-click choice of 2004 is kept, and so is the typed name.
    QCOMPARE(list->currentItem()->text(), QStringLiteral("2004"));
    QCOMPARE(name->text(), QStringLiteral("Quarter\\Q1"));
}

void TestFolderPicker::dialogResultIsShownFolder_data()
{
    QTest::addColumn<bool>("findDirectory");
    QTest::addColumn<QString>("action"); // ok, cancel, escape, close
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("chosen");

    for (const bool find : {false, true}) {
        const QByteArray which = find ? "Find Directory" : "Select Directory";
        QTest::newRow(QByteArray(which + ", OK").constData())
            << find << "ok" << ModalResult::Ok << "C:\\Backup\\2005";
        QTest::newRow(QByteArray(which + ", Cancel").constData())
            << find << "cancel" << ModalResult::Cancel << "";
        QTest::newRow(QByteArray(which + ", Escape").constData())
            << find << "escape" << ModalResult::Cancel << "";
        QTest::newRow(QByteArray(which + ", close box").constData())
            << find << "close" << ModalResult::Cancel << "";
    }
}

void TestFolderPicker::dialogResultIsShownFolder()
{
    QFETCH(bool, findDirectory);
    QFETCH(QString, action);
    QFETCH(int, result);
    QFETCH(QString, chosen);
    const auto prefix = makeDrives();
    QVERIFY(prefix);

    const auto dialog = makePicker(findDirectory);

    bool acted = false;
    // exec blocks, so the clicks are queued to run once its event loop starts.
    QTimer::singleShot(0, [&] {
        auto *list = dialog->findChild<FolderList *>(QStringLiteral("lstDir"));
        // Opened with a double-click; then a single click on another item, which does not open it.
        const auto row = [list](const QString &text) {
            return list->row(list->findItems(text, Qt::MatchExactly).value(0));
        };
        // Opening 2005 makes it the shown folder. Selecting Backup afterwards does not open it, so
        // OK must report C:\Backup\2005.
        list->openRow(row(QStringLiteral("2005")));
        list->setCurrentRow(row(QStringLiteral("Backup")));
        acted = true;
        if (action == QLatin1String("ok"))
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btnOK")), Qt::LeftButton);
        else if (action == QLatin1String("cancel"))
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btnCancel")), Qt::LeftButton);
        else if (action == QLatin1String("escape"))
            QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog.get(), Qt::Key_Escape);
        else
            dialog->close();
        // If the action did not end the dialog, done(-1) ends exec with a result no row expects,
        // so the test fails instead of hanging. The QPointer guards against a dialog already
        // destroyed.
        QTimer::singleShot(0, [left = QPointer<QDialog>(dialog.get())] {
            if (left && left->isVisible())
                left->done(-1);
        });
    });
    QCOMPARE(dialog->exec(), result);
    // Confirms the queued action actually ran inside exec.
    QVERIFY(acted);
    // Cancel, Escape and the close box all leave the chosen folder empty.
    QCOMPARE(chosenFolderOf(dialog.get()), chosen);
}

QTEST_MAIN(TestFolderPicker)
#include "tst_folderpicker.moc"
