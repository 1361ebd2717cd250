/*
 * Data-driven QtTest suite for the archive categories. Each test builds a fresh Fixture, writes
 * files on Windows-style paths inside the fixture's prefix, loads an alias file of its own and
 * sets the AppState fields the category reads. It then runs ArchiveJob::run once and checks the
 * outcome's status, count and path, the message or Auto Run line reported, the archive's entries
 * and bytes against their sources, and the UI calls left behind. categoryNamed maps a data row's
 * text to a category factory, and staged turns bare names into the entries the archive is expected
 * to hold.
 */
#include "archive/archivecategories.h"
#include "platform/fileattributes.h"
#include "platform/paths.h"
#include "support/archivecheck.h"
#include "support/archivefixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using UI = ScriptedUserInterface;

namespace {

// Tail of every expected archive name: each expected path is built as Archive Folder + prefix +
// Stamp, so the fixture's environment has to yield exactly this stamp for the path comparisons
// below to hold.
const QString Stamp = QStringLiteral("3_7_2005 4_05_09_PM.zip");
// Root of the three sibling product folders; each constant ends with a backslash so file names can
// be appended directly.
const QString Programs = QStringLiteral("C:\\Program Files\\KESTRUNE SYSTEMS\\");
const QString SnapwellFolder = Programs + QStringLiteral("SNAPWELL\\");
const QString FerrowFolder = Programs + QStringLiteral("Ferrow2\\");
// Product folder under which the last sibling category makes its Archive Folder; its data is read
// from state.brackwaterPath instead, so nothing else is written here.
const QString BrackwaterProduct = Programs + QStringLiteral("Brackwater500\\");

// Linear search over the name/factory pairs with an exact, case-sensitive match on the row's text.
// An unknown name ends the run through qFatal rather than returning, so a mistyped data row cannot
// quietly test some other category.
const ArchiveCategory &categoryNamed(const QString &name)
{
    using namespace ArchiveCategories;
    // Factories are stored as function pointers and only the matching one is called, so each
    // category object is produced by its own accessor.
    const std::pair<const char *, const ArchiveCategory &(*)()> all[] = {
        {"Setup Files", setupFiles},
        {"Report Files", reportFiles},
        {"All Program Files", allProgramFiles},
        {"All Files", allFiles},
        {"Inventory", inventory},
        {"Snapwell", snapwell},
        {"Ferrow Interface V2", ferrowInterfaceV2},
        {"Brackwater", brackwater},
    };
    // Structured binding over the pairs; text is compared as Latin-1 against the QString argument.
    for (const auto &[text, category] : all) {
        if (name == QLatin1String(text))
            return category();
    }
    qFatal("no category %s", qPrintable(name));
}

// The three categories whose jobs must leave f.ui.panels empty, which selection checks instead of
// expecting pnlArchive.
bool isSibling(const QString &name)
{
    return name == u"Snapwell" || name == u"Ferrow Interface V2" || name == u"Brackwater";
}

// The archive fixture with files that name themselves and an alias file of the test's own.
struct Fixture : ArchiveFixture {
    // Holds the alias file written by useAliases; it is removed with the fixture, so no test sees
    // another test's aliases.
    QTemporaryDir config;

    // A file whose contents name it; a path ending in "\" is an empty folder.
    void write(const QString &path, const QByteArray &contents = {})
    {
        // A trailing backslash marks a folder, made with its parents. Otherwise a null contents
        // argument, the default, becomes the path plus CRLF, so each file names itself and a later
        // byte comparison shows which source ended up where; explicit contents such as "in the
        // way" are written as given.
        if (path.endsWith(u'\\'))
            QVERIFY(QDir().mkpath(native(path)));
        else
            QVERIFY(prefix.writeFile(path, contents.isNull() ? path.toUtf8() + "\r\n" : contents));
    }
    // Reads through the native path of a Windows-style path.
    QByteArray read(const QString &path) const
    {
        QFile file(native(path));
        // A file that cannot be opened reads as "(missing)", so comparing two absent files fails
        // instead of matching two empty arrays.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
    // Replaces the fixture's aliases with text, in the same sections-and-PATH form as the rows
    // below.
    void useAliases(const QString &text)
    {
        const QString file = config.filePath(QStringLiteral("TessaryAliases.cfg"));
        QFile out(file);
        // Truncate makes the file hold only this text even when a test calls useAliases a second
        // time.
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text.toUtf8());
        // Closing before load flushes the written bytes, so aliases.load reads the whole text.
        out.close();
        aliases.load(file);
    }
    // Auto Run error lines; an empty list when the optional was never set, so tests need not
    // emplace it first.
    QStringList lines() const { return state.autoRunErrors.value_or(QStringList()); }
    // A job that takes Busy disables and then re-enables navigation, which shows up here as a
    // count of 2.
    int navigationCalls() const { return ui.count(UI::SetNavigationEnabled); }
    // Snapwell and Ferrow Interface V2 in their default folders, Brackwater data in D:\Brack.
    void installSiblings()
    {
        // The .exe files are the program files that prove a folder holds the product;
        // siblingSourceTest shows that data alone is refused.
        write(SnapwellFolder + QStringLiteral("Snapwell - Sharp.exe"));
        write(SnapwellFolder + QStringLiteral("Capture 1.txt"));
        write(FerrowFolder + QStringLiteral("FerrowInterfaceV2.exe"));
        write(FerrowFolder + QStringLiteral("DATA\\Export 1.txt"));
        // This category's data lies outside the Programs tree, found only through
        // state.brackwaterPath.
        write(QStringLiteral("D:\\Brack\\a.dat"));
        state.brackwaterPath = QStringLiteral("D:\\Brack");
    }
};

// Staged files sit in C:\tmpArchive (tests check it is gone afterwards) and their entries keep
// that folder name, so bare names need the "tmpArchive/" prefix.
QStringList staged(const QStringList &names)
{
    QStringList entries;
    for (const QString &name : names)
        entries << QStringLiteral("tmpArchive/") + name;
    return entries;
}

} // namespace

// Each *_data slot supplies the rows of the test slot of the same name.
class TestArchiveCategories : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void selection_data();
    void selection();
    void rules_data();
    void rules();
    void sameNamesInAllFiles();
    void allProgramFilesLabels();
    void noFiles_data();
    void noFiles();
    void siblingSourceTest_data();
    void siblingSourceTest();
    void failuresInsideSiblingJobs_data();
    void failuresInsideSiblingJobs();
    void inventoryAlias_data();
    void inventoryAlias();
    void foldersTidiedAfterMove_data();
    void foldersTidiedAfterMove();
    void oddNamesOnLinuxFolders_data();
    void oddNamesOnLinuxFolders();
};

// One row per category: files are written, run through the job, and the archive must hold exactly
// the listed sources in the listed order.
void TestArchiveCategories::selection_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QStringList>("files");   // Windows paths written (a trailing "\" makes a folder)
    QTest::addColumn<QStringList>("hidden");  // of them, those given the hidden attribute
    QTest::addColumn<QStringList>("sources"); // the files that must be in the archive, in order
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("folder"); // the Archive Folder
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("label"); // the Processing label used, "" none

    // poll is the PATH of the TESSARY_CRS_DATA alias loaded in selection, and crs is the Archive
    // Folder the data directory categories use inside it.
    const QString poll = QStringLiteral("D:\\Poll\\");
    const QString crs = QStringLiteral("D:\\Poll\\CRS Archive Folder\\");
    // Prefixes each bare or relative name with folder, so rows list names once per folder.
    const auto in = [](const QString &folder, const QStringList &names) {
        QStringList paths;
        for (const QString &name : names)
            paths << folder + name;
        return paths;
    };

    // Eight files written, six archived: AllPolls.DB and the file under Program Data stay out, the
    // hidden colors.txt is still taken, and the expected order differs from the written one. An
    // empty label means no Processing label may be touched.
    QTest::newRow("Setup Files, a hidden colors.txt counts")
        << "Setup Files"
        << in(poll, {"Sched.DB", "colors.txt", "Machine.MB", "Machine.DB", "Scripts.PX", "calendar.txt",
                     "AllPolls.DB", "Program Data\\Machine.PX"})
        << in(poll, {"colors.txt"})
        << in(poll, {"Machine.DB", "Machine.MB", "Scripts.PX", "Sched.DB", "colors.txt", "calendar.txt"}) << 6
        << crs << "Setup "
        << "";
    // Of thirteen files only four are expected: AllPolls.DB/PX, tEcrRpt1.DB and Machine.DB.
    // MyScripts.db, the log and schedule tables, notes.txt, the lock file and the report table
    // inside Program Data are left out.
    QTest::newRow("Report Files leave out MyScripts.db and take AllPolls.DB")
        << "Report Files"
        << in(poll, {"AllPolls.DB", "AllPolls.PX", "MyScripts.db", "tEcrRpt1.DB", "Sched.DB", "History.DB",
                     "CommLog.MB", "Pending.PX", "KeyViol.DB", "notes.txt", "PARADOX.LCK", "Machine.DB",
                     "Program Data\\tEcrRpt2.DB"})
        << QStringList() << in(poll, {"AllPolls.DB", "AllPolls.PX", "Machine.DB", "tEcrRpt1.DB"}) << 4 << crs
        << "Report "
        << "lblProcessingArchive";
    // An empty Program Data folder adds nothing, and AllPolls.DB is not a program file, so the
    // count is 1.
    QTest::newRow("All Program Files, empty Program Data and only Machine.DB")
        << "All Program Files" << in(poll, {"Program Data\\", "Machine.DB", "AllPolls.DB"}) << QStringList()
        << in(poll, {"Machine.DB"}) << 1 << crs << "AllProgram "
        << "lblProcessingArchive";
    // The Program Data files come before the Machine files in the archive, and the lock file in
    // Program Data is left out, giving 5 of 6.
    QTest::newRow("All Program Files, Machine files after the programs")
        << "All Program Files"
        << in(poll, {"Machine.PX", "Machine.DB", "Machine.MB", "Program Data\\0001.tEcrPrgPlu.DB",
                     "Program Data\\PDOXUSRS.LCK", "Program Data\\Default.PLU"})
        << QStringList()
        << in(poll, {"Program Data\\0001.tEcrPrgPlu.DB", "Program Data\\Default.PLU", "Machine.DB",
                     "Machine.MB", "Machine.PX"})
        << 5 << crs << "AllProgram "
        << "lblProcessingArchive";
    // Lock files are skipped in the root and in Program Data, and the Sent subfolder of Program
    // Exports is not entered, so 5 of 9 files are archived.
    QTest::newRow("All Files while the polling software runs (lock files in two folders)")
        << "All Files"
        << in(poll,
              {"AllPolls.DB", "colors.txt", "PARADOX.LCK", "PDOXUSRS.LCK", "Program Data\\0001.tEcrPrgPlu.DB",
               "Program Data\\PDOXUSRS.LCK", "Program Exports\\0001 PLU Export.txt",
               "Program Exports\\0001.mem", "Program Exports\\Sent\\old.txt"})
        << QStringList()
        << in(poll, {"AllPolls.DB", "colors.txt", "Program Data\\0001.tEcrPrgPlu.DB",
                     "Program Exports\\0001 PLU Export.txt", "Program Exports\\0001.mem"})
        << 5 << crs << "AllFiles "
        << "lblProcessingArchive";
    // The inventory alias points at C:\Inv, and that category's Archive Folder is made inside it.
    const QString inv = QStringLiteral("C:\\Inv\\");
    QTest::newRow("Inventory") << "Inventory"
                               << in(inv, {"Items.DB", "PARADOX.LCK", "invsets.txt", "Items.PX"})
                               << QStringList() << in(inv, {"invsets.txt", "Items.DB", "Items.PX"}) << 3
                               << inv + QStringLiteral("Inventory Archive Folder\\") << "InventoryFiles "
                               << "lblProcessingArchive";
    // Default folder (capPathType left at 0): only the .txt captures are taken, in either
    // extension case, while the program and the .ini stay out.
    QTest::newRow("Snapwell, the default folder")
        << "Snapwell"
        << in(SnapwellFolder, {"Snapwell - CRS.exe", "Capture 1.txt", "Capture 2.TXT", "Snapwell.ini"})
        << QStringList() << in(SnapwellFolder, {"Capture 1.txt", "Capture 2.TXT"}) << 2
        << SnapwellFolder + QStringLiteral("Archive Folder\\") << "Snapwell "
        << "lblProcessingCaptureArchive";
    const QString ferrow = QStringLiteral("D:\\Ferrow\\");
    // With ferrowPathType 1 the files come from the custom folder's DATA subfolder, lock file
    // included and Sent not entered, yet the Archive Folder is still the one under FerrowFolder.
    QTest::newRow("Ferrow Interface V2, a custom folder: its DATA, lock files too")
        << "Ferrow Interface V2"
        << in(ferrow, {"FerrowInterfaceV2.exe", "readme.txt", "DATA\\Export 1.txt", "DATA\\PDOXUSRS.LCK",
                       "DATA\\Sent\\old.txt"})
        << QStringList() << in(ferrow, {"DATA\\Export 1.txt", "DATA\\PDOXUSRS.LCK"}) << 2
        << FerrowFolder + QStringLiteral("Archive Folder\\") << "FerrowInterfaceV2 "
        << "lblProcessingFerrowArchive";
    const QString brack = QStringLiteral("D:\\Brack\\");
    // Only the .dat and .idx tables are taken; c.txt is ignored, giving a count of 2.
    QTest::newRow("Brackwater with a.dat, b.idx and c.txt archives two files")
        << "Brackwater" << in(brack, {"a.dat", "b.idx", "c.txt"}) << QStringList()
        << in(brack, {"a.dat", "b.idx"}) << 2 << BrackwaterProduct + QStringLiteral("Archive Folder\\")
        << "Brackwater "
        << "lblProcessingArchive";
}

// Checks one row end to end: outcome, result message, archive contents, cleanup, UI state and
// untouched sources.
void TestArchiveCategories::selection()
{
    QFETCH(QString, category);
    QFETCH(QStringList, files);
    QFETCH(QStringList, hidden);
    QFETCH(QStringList, sources);
    QFETCH(int, count);
    QFETCH(QString, folder);
    QFETCH(QString, prefix);
    QFETCH(QString, label);
    Fixture f;
    QVERIFY(f.prefix.isValid());
    // Hidden is kept as a user extended attribute, so rows that need it are skipped on file
    // systems without one.
    if (!hidden.isEmpty() && !f.keepsAttributes())
        QSKIP("the temporary folder's file system keeps no user extended attributes");
    for (const QString &file : files)
        f.write(file);
    // Called with the Windows-style path, as the job would see it.
    for (const QString &file : hidden)
        QVERIFY(setFileAttributes(file, FileAttr::Hidden));
    // Two aliases: the data directory categories read D:\Poll and the inventory category reads
    // C:\Inv.
    f.useAliases(QStringLiteral("[TESSARY_CRS_DATA]\nPATH=D:\\Poll\n\n[Tessary Inventory]\nPATH=C:\\Inv\n"));
    // Custom location for the second sibling; the first sibling keeps its default folder.
    f.state.ferrowPathType = 1;
    f.state.ferrowPath = QStringLiteral("D:\\Ferrow");
    f.state.brackwaterPath = QStringLiteral("D:\\Brack");

    const ArchiveOutcome outcome = ArchiveJob::run(f.ctx, categoryNamed(category), f.env);

    // With no Move path set the archive stays where it was made, hence status Kept.
    const QString archive = folder + prefix + Stamp;
    QCOMPARE(outcome.status, ArchiveOutcome::Kept);
    QCOMPARE(outcome.count, count);
    QCOMPARE(outcome.archivePath, archive);
    // The one message names the count and the full archive path, e.g. "6 files have been saved to
    // " followed by that path for the Setup row.
    QCOMPARE(f.ui.texts(UI::DisplayMessage),
             QStringList{QString::number(count) + QStringLiteral(" files have been saved to ") + archive});
    QStringList names;
    QStringList nativeSources;
    // Bare names become entries in the staging folder; no row has two sources of the same name, so
    // none needs a subfolder entry.
    for (const QString &source : sources) {
        names << extractFileName(source);
        nativeSources << f.native(source);
    }
    // archiveProblems yields an empty string when entries and contents match, otherwise a
    // description used as the failure text.
    const QString problems = archiveProblems(f.native(archive), staged(names), nativeSources);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));

    // The staging folder must be removed after the archive is written.
    QVERIFY(!QFileInfo::exists(f.native(QStringLiteral("C:\\tmpArchive"))));
    QVERIFY(!f.state.busy);
    // The last UI call must re-enable navigation with pnlArchive, so no later call may disable it
    // again.
    QCOMPARE(f.ui.calls.last().kind, UI::SetNavigationEnabled);
    QCOMPARE(f.ui.calls.last().value, 1);
    QCOMPARE(f.ui.calls.last().text, QStringLiteral("pnlArchive"));
    // The sibling products' jobs leave the panel the user is on in front.
    QCOMPARE(f.ui.panels, isSibling(category) ? QStringList() : QStringList{QStringLiteral("pnlArchive")});
    // Rows without a label expect no label call at all. Otherwise the label either still reads a
    // Processing text or reads Done, and either way it ends hidden.
    if (label.isEmpty()) {
        QVERIFY(f.ui.labels.isEmpty());
    } else {
        QVERIFY(f.ui.labels.value(label).startsWith(QLatin1String("Processing")) ||
                f.ui.labels.value(label) == u"Done");
        QCOMPARE(f.ui.labelVisible.value(label, true), false);
    }
    // Copying, not moving: each source still holds its own path text; folders are skipped.
    for (const QString &file : files) // the sources stay as they were
        QVERIFY(file.endsWith(u'\\') || f.read(file) == file.toUtf8() + "\r\n");
}

// Bare names against the two predicates: report selection and lock-file detection.
void TestArchiveCategories::rules_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("report");
    QTest::addColumn<bool>("lock");
    // The report table rule holds for any number after tEcrRpt.
    QTest::newRow("report table") << "tEcrRpt12.DB" << true << false;
    QTest::newRow("AllPolls") << "AllPolls.DB" << true << false;
    // Containing "Scripts" excludes a name even with a .db extension.
    QTest::newRow("scripts in the name") << "MyScripts.db" << false << false;
    QTest::newRow("key violations") << "Keyviol.db" << false << false;
    QTest::newRow("text anywhere") << "notes.txt.bak" << false << false;
    QTest::newRow("schedule") << "sched.px" << false << false;
    // Lock names are matched regardless of case; note that lock files also pass the report test,
    // so they are kept out by the lock test alone.
    QTest::newRow("lock file, any case") << "Paradox.lck" << true << true;
    QTest::newRow("users lock file") << "PDOXUSRS.LCK" << true << true;
    // Only an exact lock name counts: an extra extension makes it an ordinary report-matching
    // name.
    QTest::newRow("like a lock file") << "PARADOX.LCK.old" << true << false;
}

// Pure predicates, so no fixture is needed.
void TestArchiveCategories::rules()
{
    QFETCH(QString, name);
    QFETCH(bool, report);
    QFETCH(bool, lock);
    QCOMPARE(ArchiveCategories::isReportFile(name), report);
    QCOMPARE(ArchiveCategories::isLockFile(name), lock);
}

void TestArchiveCategories::sameNamesInAllFiles()
{
    // Same names in two folders: every file reaches the archive intact, and an All Files restore
    // (by bare name, folder by folder, replacing what is there) leaves each folder its own file.
    Fixture f;
    // Five names each appear twice, in different folders or differing only in case (desktop.ini
    // and DESKTOP.INI).
    const QString poll = QStringLiteral("D:\\Poll\\");
    const QStringList files{
        QStringLiteral("colors.txt"),
        QStringLiteral("Program Exports\\colors.txt"),
        QStringLiteral("ReadMe.txt"),
        QStringLiteral("Program Exports\\ReadMe.txt"),
        QStringLiteral("Machine.DB"),
        QStringLiteral("Program Data\\Machine.DB"),
        QStringLiteral("0001.tEcrPrgPlu.DB"),
        QStringLiteral("Program Data\\0001.tEcrPrgPlu.DB"),
        QStringLiteral("Program Exports\\desktop.ini"),
        QStringLiteral("Program Data\\DESKTOP.INI"),
    };
    for (const QString &file : files)
        f.write(poll + file);

    // A count of 10 shows no colliding name was dropped.
    const ArchiveOutcome outcome = ArchiveJob::run(f.ctx, ArchiveCategories::allFiles(), f.env);
    QCOMPARE(outcome.status, ArchiveOutcome::Kept);
    QCOMPARE(outcome.count, int(files.size()));

    // The first of a name keeps the plain entry, later ones are under their folder; of the
    // entries of one name, the one whose folder a restore puts that name into comes last.
    const QList<std::pair<QString, QString>> expected{
        {QStringLiteral("tmpArchive/0001.tEcrPrgPlu.DB"), QStringLiteral("0001.tEcrPrgPlu.DB")},
        {QStringLiteral("tmpArchive/ReadMe.txt"), QStringLiteral("ReadMe.txt")},
        {QStringLiteral("tmpArchive/Program Data/0001.tEcrPrgPlu.DB"),
         QStringLiteral("Program Data\\0001.tEcrPrgPlu.DB")},
        {QStringLiteral("tmpArchive/DESKTOP.INI"), QStringLiteral("Program Data\\DESKTOP.INI")},
        {QStringLiteral("tmpArchive/Program Data/Machine.DB"), QStringLiteral("Program Data\\Machine.DB")},
        {QStringLiteral("tmpArchive/Machine.DB"), QStringLiteral("Machine.DB")},
        {QStringLiteral("tmpArchive/Program Exports/colors.txt"),
         QStringLiteral("Program Exports\\colors.txt")},
        {QStringLiteral("tmpArchive/colors.txt"), QStringLiteral("colors.txt")},
        {QStringLiteral("tmpArchive/Program Exports/desktop.ini"),
         QStringLiteral("Program Exports\\desktop.ini")},
        {QStringLiteral("tmpArchive/Program Exports/ReadMe.txt"),
         QStringLiteral("Program Exports\\ReadMe.txt")},
    };
    // Splits the expected pairs into entry names and native source paths, keeping their order.
    QStringList entries;
    QStringList sources;
    for (const auto &[entry, source] : expected) {
        entries << entry;
        sources << f.native(poll + source);
    }
    const QString problems = archiveProblems(f.native(outcome.archivePath), entries, sources);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    QVERIFY(!QFileInfo::exists(f.native(QStringLiteral("C:\\tmpArchive"))));

    // The restore of All Files: these folders and masks, replacing every file, then the settings
    // texts taken out of "Program Exports".
    const QString target = QStringLiteral("D:\\Restored\\");
    // The overwrite handler always answers yes, so each extraction replaces whatever an earlier
    // mask put there.
    ZipComponent restore;
    restore.setConfirmOverwriteHandler([](const QString &) { return true; });
    restore.setFileName(outcome.archivePath);
    // Root, Program Data and Program Exports, each with the masks a restore of All Files extracts
    // into it.
    const QList<std::pair<QString, QStringList>> plan{
        {QString(),
         {"tEcrRpt*.*", "EcrRpt*.*", "AllPolls.*", "Machine.*", "Scripts.*", "Sched.*", "autosets.txt",
          "colors.txt", "calendar.txt"}},
        {QStringLiteral("Program Data"), {"*.tEcrPrg*.*", "*.EcrPrg*.*"}},
        {QStringLiteral("Program Exports"), {"*.txt", "*.mem"}},
    };
    // The target folder is created before it becomes the base directory for that folder's masks.
    for (const auto &[folder, masks] : plan) {
        QVERIFY(forceDirectories(target + folder));
        restore.setBaseDirectory(target + folder);
        // Entries match by bare name, so "Machine.*" writes both Machine.DB entries into the root;
        // the plain entry comes after the Program Data one, so the root ends with its own file.
        // The 0001 table in Program Data works the same way.
        for (const QString &mask : masks)
            restore.extractFiles(mask);
    }
    restore.closeArchive();
    // "*.txt" also brings colors.txt into Program Exports; it is removed there, as a restore would
    // take the settings texts out.
    QFile::remove(f.native(target + QStringLiteral("Program Exports\\colors.txt")));
    // Each restored file must hold the same bytes as the source of the same relative path.
    for (const QString &file :
         {QStringLiteral("colors.txt"), QStringLiteral("Machine.DB"),
          QStringLiteral("Program Data\\0001.tEcrPrgPlu.DB"), QStringLiteral("Program Exports\\ReadMe.txt")})
        QCOMPARE(f.read(target + file), f.read(poll + file));
}

void TestArchiveCategories::allProgramFilesLabels()
{
    // Checks the label and its counter at the moment the result is reported, then after the job.
    Fixture f;
    f.write(QStringLiteral("D:\\Poll\\Program Data\\0001.tEcrPrgPlu.DB"));
    f.write(QStringLiteral("D:\\Poll\\Machine.DB"));
    // Both counters start at non-zero values, so the test can tell which one the job resets.
    f.state.archivingDotCounter = 12;
    f.state.dotCounter = 7;
    const QString label = QStringLiteral("lblProcessingArchive");
    QString shownWithResult;
    bool visibleWithResult = false;
    // Hook run on every recorded UI call; on the result message it captures the label's state at
    // that instant.
    f.ui.onCall = [&](const UI::Call &call) {
        if (call.kind == UI::DisplayMessage) {
            shownWithResult = f.ui.labels.value(label);
            visibleWithResult = f.ui.labelVisible.value(label);
            // The archiving dot counter must already be back at 0 when the result is shown.
            QCOMPARE(f.state.archivingDotCounter, 0);
        }
    };

    const ArchiveOutcome outcome = ArchiveJob::run(f.ctx, ArchiveCategories::allProgramFiles(), f.env);

    QCOMPARE(outcome.count, 2);
    // While the result is shown the label reads "Archiving" and is visible, and only then becomes
    // Done and hidden.
    QCOMPARE(shownWithResult, QStringLiteral("Archiving"));
    QVERIFY(visibleWithResult);
    QCOMPARE(f.ui.labels.value(label), QStringLiteral("Done"));
    QCOMPARE(f.ui.labelVisible.value(label), false);
    QCOMPARE(f.state.dotCounter, 7); // the label's dots have a counter of their own
}

// Rows where the selection finds nothing: the report goes to a message, or to an Auto Run line,
// and no archive is made.
void TestArchiveCategories::noFiles_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("brackwaterPath");
    QTest::addColumn<bool>("autoRun");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("folder"); // Archive Folder that must hold no archive
    // The Archive Folder under the product folder, which must stay without an archive.
    const QString brackFolder = BrackwaterProduct + QStringLiteral("Archive Folder\\");
    // Only .txt and .doc files are present, and neither is a table this category takes.
    QTest::newRow("Brackwater without tables")
        << "Brackwater" << QStringList{"D:\\Brack\\c.txt", "D:\\Brack\\readme.doc"} << "D:\\Brack" << false
        << "There were no files to archive." << brackFolder;
    // In Auto Run the report becomes an error line naming the category and no message box is
    // shown.
    QTest::newRow("Brackwater without tables, Auto Run")
        << "Brackwater" << QStringList{"D:\\Brack\\c.txt"} << "D:\\Brack" << true
        << "ERROR: Auto Archiving/Emailing Brackwater: NO FILES" << brackFolder;
    // No location given: nothing is searched, not even the program's current folder.
    QTest::newRow("Brackwater without a location")
        << "Brackwater" << QStringList{"D:\\Brack\\a.dat"} << "" << false << "There were no files to archive."
        << brackFolder;
    // History.DB and the lock file are not report files, so nothing is selected.
    QTest::newRow("Report Files with only log tables, Auto Run")
        << "Report Files" << QStringList{"D:\\Poll\\History.DB", "D:\\Poll\\PARADOX.LCK"} << "" << true
        << "ERROR: Auto Archiving/Emailing Report Files: NO FILES"
        << "D:\\Poll\\CRS Archive Folder\\";
    // AllPolls.DB is not a setup file.
    QTest::newRow("Setup Files, none there, Auto Run")
        << "Setup Files" << QStringList{"D:\\Poll\\AllPolls.DB"} << "" << true
        << "ERROR: Auto Archiving/Emailing Setup Files: NO FILES"
        << "D:\\Poll\\CRS Archive Folder\\";
}

void TestArchiveCategories::noFiles()
{
    QFETCH(QString, category);
    QFETCH(QStringList, files);
    QFETCH(QString, brackwaterPath);
    QFETCH(bool, autoRun);
    QFETCH(QString, report);
    QFETCH(QString, folder);
    Fixture f;
    for (const QString &file : files)
        f.write(file);
    // An empty string means no data location for the last sibling category.
    f.state.brackwaterPath = brackwaterPath;
    f.state.autoRunMode = autoRun;
    // The current folder holds a table: an empty location must not archive it.
    f.write(QStringLiteral("D:\\Here\\current.dat"));
    // The current folder is saved and set to one holding a .dat table, so an empty location
    // resolved against it would be caught.
    const QString here = QDir::currentPath();
    QVERIFY(QDir::setCurrent(f.native(QStringLiteral("D:\\Here"))));

    const ArchiveOutcome outcome = ArchiveJob::run(f.ctx, categoryNamed(category), f.env);
    // Restored before any check, so a failing QCOMPARE cannot leave later tests in D:\Here.
    QDir::setCurrent(here);

    QCOMPARE(outcome.status, ArchiveOutcome::NoFiles);
    if (autoRun) {
        QCOMPARE(f.lines(), QStringList{report});
        QVERIFY(f.ui.texts(UI::DisplayMessage).isEmpty());
    } else {
        QCOMPARE(f.ui.texts(UI::DisplayMessage), QStringList{report});
    }
    // No archive may appear in the Archive Folder named by the row.
    QVERIFY(f.archivesIn(folder).isEmpty());
    QVERIFY(!QFileInfo::exists(f.native(QStringLiteral("C:\\tmpArchive"))));
}

// Rows where the chosen sibling folder holds data but none of the program files, for default (0)
// and custom (1) path types.
void TestArchiveCategories::siblingSourceTest_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<int>("pathType");
    QTest::addColumn<bool>("autoRun");
    QTest::addColumn<QString>("report");
    QTest::newRow("Snapwell, none of the programs in the default folder")
        << "Snapwell" << 0 << false
        << "The default path does not have a version of Snapwell installed. Please use the custom path "
           "instead.";
    QTest::newRow("Snapwell, custom folder without the program")
        << "Snapwell" << 1 << false
        << "The custom path does not have a version of Snapwell installed. Please use browse to locate "
           "Snapwell.";
    // Auto Run reports one line without the advice the message box gives.
    QTest::newRow("Snapwell, Auto Run")
        << "Snapwell" << 0 << true << "ERROR: Auto Archiving/Emailing Snapwell Files";
    QTest::newRow("Ferrow Interface V2, default folder")
        << "Ferrow Interface V2" << 0 << false
        << "The default path does not have a version of Ferrow Interface V2 installed. Please use the custom "
           "path "
           "instead.";
    QTest::newRow("Ferrow Interface V2, custom folder")
        << "Ferrow Interface V2" << 1 << false
        << "The custom path does not have a version of Ferrow Interface V2 installed. Please use browse to "
           "locate "
           "FerrowInterfaceV2.";
    QTest::newRow("Ferrow Interface V2, Auto Run")
        << "Ferrow Interface V2" << 1 << true << "ERROR: Auto Archiving/Emailing Ferrow Interface V2 Files";
}

void TestArchiveCategories::siblingSourceTest()
{
    QFETCH(QString, category);
    QFETCH(int, pathType);
    QFETCH(bool, autoRun);
    QFETCH(QString, report);
    Fixture f;
    // Data without the program that proves the folder right.
    f.write(SnapwellFolder + QStringLiteral("Capture 1.txt"));
    f.write(FerrowFolder + QStringLiteral("DATA\\Export 1.txt"));
    f.write(QStringLiteral("D:\\Tools\\Capture 2.txt"));
    f.write(QStringLiteral("D:\\Tools\\Snapwell - TEC.exe")); // not one of the three programs
    f.write(QStringLiteral("D:\\Tools\\DATA\\Export 2.txt"));
    // Both sibling types and paths are set alike, so each row reads only the pair belonging to its
    // category.
    f.state.capPathType = f.state.ferrowPathType = pathType;
    // D:\Tools holds data and an .exe, but not one that proves a product folder.
    f.state.capPath = f.state.ferrowPath = QStringLiteral("D:\\Tools");
    f.state.autoRunMode = autoRun;

    const ArchiveOutcome outcome = ArchiveJob::run(f.ctx, categoryNamed(category), f.env);

    // The source test stops the job before anything is made, so the status is NotRun.
    QCOMPARE(outcome.status, ArchiveOutcome::NotRun);
    if (autoRun) {
        QCOMPARE(f.lines(), QStringList{report});
        QVERIFY(f.ui.texts(UI::DisplayMessage).isEmpty());
    } else {
        QCOMPARE(f.ui.texts(UI::DisplayMessage), QStringList{report});
    }
    // Neither product's Archive Folder may be created by a refused run.
    QVERIFY(!QFileInfo::exists(f.native(SnapwellFolder + QStringLiteral("Archive Folder"))));
    QVERIFY(!QFileInfo::exists(f.native(FerrowFolder + QStringLiteral("Archive Folder"))));
    // Busy is released, no panel is brought forward, and navigation was disabled once and enabled
    // again, ending at 1.
    QVERIFY(!f.state.busy);
    QVERIFY(f.ui.panels.isEmpty());
    QCOMPARE(f.navigationCalls(), 2);
    QCOMPARE(f.ui.calls.last().value, 1);
}

// Three sibling categories, each with and without Auto Run, so six rows.
void TestArchiveCategories::failuresInsideSiblingJobs_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<bool>("autoRun");
    QTest::addColumn<QString>("line");
    // The same line text serves both modes; only Auto Run rows compare it.
    for (const char *name : {"Snapwell", "Ferrow Interface V2", "Brackwater"}) {
        const QString category = QString::fromLatin1(name);
        const QString line = QStringLiteral("ERROR: Auto Archiving/Emailing %1 Files").arg(category);
        QTest::addRow("%s", name) << category << false << line;
        QTest::addRow("%s, Auto Run", name) << category << true << line;
    }
}

void TestArchiveCategories::failuresInsideSiblingJobs()
{
    // A failure inside the job (here: the Archive Folder cannot be made, a file is in its place)
    // is reported, never passed over in silence.
    QFETCH(QString, category);
    QFETCH(bool, autoRun);
    QFETCH(QString, line);
    Fixture f;
    f.installSiblings();
    // A plain file named "Archive Folder" in each product folder makes creating that folder fail.
    for (const QString &product : {SnapwellFolder, FerrowFolder, BrackwaterProduct})
        f.write(product + QStringLiteral("Archive Folder"), "in the way");
    f.state.autoRunMode = autoRun;
    // An empty list is emplaced so the test can see that the failed job recorded nothing as
    // created.
    if (autoRun)
        f.state.createdFiles.emplace();

    const ArchiveOutcome outcome = ArchiveJob::run(f.ctx, categoryNamed(category), f.env);

    // Failed, unlike NotRun, means the job ran and then failed inside.
    QCOMPARE(outcome.status, ArchiveOutcome::Failed);
    if (autoRun) {
        QCOMPARE(f.lines(), QStringList{line});
        QVERIFY(f.state.createdFiles->isEmpty());
        QVERIFY(f.ui.texts(UI::DisplayMessage).isEmpty());
    } else {
        // Outside Auto Run the user sees the job's shared failure text.
        QCOMPARE(f.ui.texts(UI::DisplayMessage), QStringList{ArchiveJob::failureText()});
    }
    QVERIFY(!f.state.busy);
    QCOMPARE(f.ui.calls.last().kind, UI::SetNavigationEnabled);
    QCOMPARE(f.ui.calls.last().value, 1);
}

// How the inventory alias can fail: absent, unreadable after start-up, blank, or pointing at no
// folder, in both modes.
void TestArchiveCategories::inventoryAlias_data()
{
    QTest::addColumn<QString>("aliases");
    QTest::addColumn<bool>("fileGone"); // the alias file is gone after it was read at start-up
    QTest::addColumn<bool>("autoRun");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("line");
    QTest::addColumn<bool>("closeWindow");
    QTest::addColumn<bool>("jobRan"); // Busy taken, the window disabled and enabled again

    // The data directory alias alone; rows add the inventory section to it.
    const QString crs = QStringLiteral("[TESSARY_CRS_DATA]\nPATH=D:\\Poll\n");
    const QString missing = QStringLiteral("Tessary Inventory cannot be found on your computer.  Please "
                                           "contact sales@kestrune.example to purchase.");
    const QString blank = QStringLiteral("You currently have a blank Path in Your BDE. This will not work!");
    const QString inventory = crs + QStringLiteral("[Tessary Inventory]\nPATH=C:\\Inv\n");
    // A missing alias shows the purchase message and nothing else runs.
    QTest::newRow("alias missing") << crs << false << false << missing << false << false << false;
    // In Auto Run the same case writes a line and shows no message.
    QTest::newRow("alias missing, Auto Run") << crs << false << true << QString() << true << false << false;
    // The alias was loaded and its file then deleted: the same message, and the outcome asks to
    // close the window.
    QTest::newRow("alias unreadable: the program ends")
        << inventory << true << false << missing << false << true << false;
    // In Auto Run no close is asked, so the cycle can go on.
    QTest::newRow("alias unreadable, Auto Run: the cycle goes on")
        << inventory << true << true << QString() << true << false << false;
    // A blank PATH reaches the job itself: it takes Busy, reports the blank path, and fails; in
    // Auto Run both the message and the line appear.
    const QString blankPath = crs + QStringLiteral("[Tessary Inventory]\nPATH=\n");
    QTest::newRow("blank PATH") << blankPath << false << false << blank << false << false << true;
    QTest::newRow("blank PATH, Auto Run") << blankPath << false << true << blank << true << false << true;
    // A PATH naming a folder that does not exist gets the same blank-path report, and the folder
    // is not created.
    QTest::newRow("PATH to no folder") << crs + QStringLiteral("[Tessary Inventory]\nPATH=C:\\Gone\n")
                                       << false << false << blank << false << false << true;
}

void TestArchiveCategories::inventoryAlias()
{
    QFETCH(QString, aliases);
    QFETCH(bool, fileGone);
    QFETCH(bool, autoRun);
    QFETCH(QString, message);
    QFETCH(bool, line);
    QFETCH(bool, closeWindow);
    QFETCH(bool, jobRan);
    Fixture f;
    f.useAliases(aliases);
    // Removing the file after load models an alias file that vanished after start-up.
    if (fileGone)
        QVERIFY(QFile::remove(f.aliases.path()));
    // A table in the data directory that must not be archived when the inventory alias fails.
    f.write(QStringLiteral("D:\\Poll\\Items.DB"));
    f.state.autoRunMode = autoRun;
    // Checked before the Busy guard: the report comes even while another job holds Busy, and
    // Busy is left as it was.
    f.state.busy = !jobRan;

    const ArchiveOutcome outcome = ArchiveJob::run(f.ctx, ArchiveCategories::inventory(), f.env);

    QCOMPARE(f.ui.texts(UI::DisplayMessage), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(f.lines(), line ? QStringList{QStringLiteral("ERROR: Auto Archiving/Emailing Inventory Files")}
                             : QStringList());
    QCOMPARE(outcome.closeWindow, closeWindow);
    // Navigation is touched twice only when the job ran, and not at all when it was stopped before
    // the Busy guard.
    QCOMPARE(f.navigationCalls(), jobRan ? 2 : 0);
    QCOMPARE(f.state.busy, !jobRan);
    // Rows that reach the job end Failed; rows stopped before it end NotRun.
    QCOMPARE(outcome.status, jobRan ? ArchiveOutcome::Failed : ArchiveOutcome::NotRun);
    // Nothing made anywhere, in particular no archive of the Data Directory or of the drive root.
    QVERIFY(!QFileInfo::exists(f.native(QStringLiteral("C:\\Inventory Archive Folder"))));
    QVERIFY(!QFileInfo::exists(f.native(QStringLiteral("D:\\Poll\\Inventory Archive Folder"))));
    QVERIFY(!QFileInfo::exists(f.native(QStringLiteral("C:\\Gone"))));
}

// After the archive moves to another folder, folders left empty by it are removed while those
// still holding files stay.
void TestArchiveCategories::foldersTidiedAfterMove_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QStringList>("gone");    // folders removed after the move
    QTest::addColumn<QStringList>("staying"); // folders that hold something
    QTest::addColumn<bool>("olderArchive");   // the Archive Folder holds an archive of an earlier day
    // The product folder stays because it still holds the program and the captures.
    QTest::newRow("Snapwell") << "Snapwell" << QStringList{SnapwellFolder + "Archive Folder"}
                              << QStringList{SnapwellFolder} << false;
    // An older archive keeps the Archive Folder from being removed.
    QTest::newRow("Snapwell, an older archive stays")
        << "Snapwell" << QStringList() << QStringList{SnapwellFolder + "Archive Folder", SnapwellFolder}
        << true;
    // DATA still holds its export, so it and the product folder both stay.
    QTest::newRow("Ferrow Interface V2")
        << "Ferrow Interface V2" << QStringList{FerrowFolder + "Archive Folder"}
        << QStringList{FerrowFolder + "DATA", FerrowFolder} << false;
    // Nothing else was written under the product folder, so it goes with its Archive Folder, while
    // the data location stays.
    QTest::newRow("Brackwater") << "Brackwater"
                                << QStringList{BrackwaterProduct + "Archive Folder", BrackwaterProduct}
                                << QStringList{"D:\\Brack"} << false;
}

void TestArchiveCategories::foldersTidiedAfterMove()
{
    QFETCH(QString, category);
    QFETCH(QStringList, gone);
    QFETCH(QStringList, staying);
    QFETCH(bool, olderArchive);
    Fixture f;
    f.installSiblings();
    // An archive with another stamp already sits in the Archive Folder before the run.
    if (olderArchive)
        f.write(SnapwellFolder + QStringLiteral("Archive Folder\\Snapwell 3_6_2005 9_00_00_AM.zip"), "older");
    // pathType 1 with path D:\Backup makes the job move the archive there, hence status Moved.
    f.state.pathType = 1;
    f.state.path = QStringLiteral("D:\\Backup");

    const ArchiveOutcome outcome = ArchiveJob::run(f.ctx, categoryNamed(category), f.env);

    QCOMPARE(outcome.status, ArchiveOutcome::Moved);
    // The moved archive must sit directly in D:\Backup.
    QCOMPARE(extractFilePath(outcome.archivePath), QStringLiteral("D:\\Backup\\"));
    QVERIFY(fileExists(outcome.archivePath));
    for (const QString &folder : gone)
        QVERIFY2(!QFileInfo::exists(f.native(folder)), qPrintable(folder));
    for (const QString &folder : staying)
        QVERIFY2(directoryExists(folder), qPrintable(folder));
}

void TestArchiveCategories::oddNamesOnLinuxFolders_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("autoRun");
    QTest::newRow("All Files") << "All Files" << "AllFiles " << false;
    QTest::newRow("All Files, Auto Run") << "All Files" << "AllFiles " << true;
    QTest::newRow("Report Files") << "Report Files" << "Report " << false;
    QTest::newRow("Report Files, Auto Run") << "Report Files" << "Report " << true;
}

void TestArchiveCategories::oddNamesOnLinuxFolders()
{
    // A Data Directory on a Linux folder can hold names no Windows path can spell: those files
    // are left out and named, the rest of the category is archived, and no stray folder is made.
    QFETCH(QString, category);
    QFETCH(QString, prefix);
    QFETCH(bool, autoRun);
    Fixture f;
    f.write(QStringLiteral("D:\\Poll\\AllPolls.DB"));
    // Native host path of D:\Poll, used to write names that have no Windows-style spelling.
    const QString folder = f.native(QStringLiteral("D:\\Poll"));
    // A backslash and a colon are legal in a host file name here but cannot be spelled as a
    // Windows path.
    const QStringList odd{folder + QStringLiteral("/back\\slash.db"), folder + QStringLiteral("/colon:name.db")};
    for (const QString &path : odd) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("odd");
    }
    f.useAliases(QStringLiteral("[TESSARY_CRS_DATA]\nPATH=D:\\Poll\n"));
    // Auto Run rows also get an empty created-files list to check what the job records.
    if (autoRun) {
        f.state.autoRunMode = true;
        f.state.createdFiles.emplace();
    }

    const ArchiveOutcome outcome = ArchiveJob::run(f.ctx, categoryNamed(category), f.env);

    const QString archive = QStringLiteral("D:\\Poll\\CRS Archive Folder\\") + prefix + Stamp;
    QCOMPARE(outcome.status, ArchiveOutcome::Kept);
    // Only AllPolls.DB is archived; both odd files are left out.
    QCOMPARE(outcome.count, 1);
    const QString problems = archiveProblems(f.native(archive), staged({QStringLiteral("AllPolls.DB")}),
                                             {f.native(QStringLiteral("D:\\Poll\\AllPolls.DB"))});
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    QVERIFY(!QFileInfo::exists(f.native(QStringLiteral("C:\\tmpArchive"))));
    if (autoRun) {
        // The archive is the only file recorded as created.
        QCOMPARE(*f.state.createdFiles, QStringList{archive});
        QStringList expected;
        // One skip line per odd path, naming the category and the host path; the lines are
        // compared after a case-insensitive sort of the expected list.
        for (const QString &path : odd)
            expected << QStringLiteral("FILE SKIPPED: Archiving %1: %2: NAME NOT USABLE ON WINDOWS").arg(category, path);
        expected.sort(Qt::CaseInsensitive);
        QCOMPARE(f.lines(), expected);
    } else {
        // Outside Auto Run the result message comes first, then one message naming both skipped
        // paths.
        const QStringList messages = f.ui.texts(UI::DisplayMessage);
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.at(0), QStringLiteral("1 files have been saved to ") + archive);
        for (const QString &path : odd)
            QVERIFY2(messages.at(1).contains(path), qPrintable(messages.at(1)));
    }
}

// Runs the suite with QTEST_GUILESS_MAIN, so no GUI application is created.
QTEST_GUILESS_MAIN(TestArchiveCategories)
#include "tst_archivecategories.moc"
