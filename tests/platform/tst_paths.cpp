/*
 * Qt Test suite for the path layer that maps Windows paths onto a Wine prefix and back, plus its
 * Windows-style name, join, existence, folder-making and copy helpers. Most tests build a
 * throwaway prefix with TestWinePrefix and call the helpers with Windows spellings, and setUpTree
 * lays out the mixed-case tree that the case-blind lookups are matched against. Data slots feed
 * rows to the slot of the same name, and "<P>" or "<T>" in a row is replaced with the runtime
 * temporary folder before comparing. Within a FolderListingScope, folder listings are taken once
 * and reused, so some tests call the same mapping twice or change files between calls.
 */
#include "platform/fileattributes.h"
#include "platform/paths.h"
#include "support/wineprefix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <sys/stat.h>
#include <sys/xattr.h>

// Every private slot is run by QTest as a test function, and each *_data slot supplies the rows
// for the slot with the same name minus the suffix.
class TestPaths : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void toNativePath_data();
    void toNativePath();
    void listingsFollowTheJobsOwnChanges();
    void nativePathsPassThrough();
    void prefixFromEnvironment();
    void equalSpellingsPickOneStably();
    void driveLinksAsWineMakesThem();
    void nameHelpers_data();
    void nameHelpers();
    void joinHelpers_data();
    void joinHelpers();
    void existence();
    void forceDirectoriesMakesChainUnderExistingSpelling();
    void forceDirectoriesRefusesFileInTheWay();
    void forceDirectoriesMakesNoDrive();
    void volumeRoots_data();
    void volumeRoots();
    void copyFileReplacesAndKeepsTime();
    void copyFileRefusals();
    void copyFileCarriesAttributes();
    void copyFileKeepsEveryByte_data();
    void copyFileKeepsEveryByte();
    void toWindowsPath_data();
    void toWindowsPath();
    void usableFolderPaths_data();
    void usableFolderPaths();

private:
    // A failed QVERIFY here returns only from this helper, but the failure is still recorded
    // against the running test.
    static void setUpTree(const TestWinePrefix &wine);
};

// c: holds Poll\AllPolls.DB and Poll\Program Data\; d: has its folder spelled "POLL";
// the drive link Y: is spelled in upper case, as a hand-made prefix may have it.
void TestPaths::setUpTree(const TestWinePrefix &wine)
{
    QVERIFY(wine.isValid());
    QVERIFY(QDir().mkpath(wine.drive(u'c') + QLatin1String("/Poll/Program Data")));
    QVERIFY(QDir().mkpath(wine.drive(u'd') + QLatin1String("/POLL")));
    // Y: is made as a plain folder rather than a link, so lookups must find the drive entry in
    // dosdevices case-blind.
    QVERIFY(QDir().mkpath(wine.prefix() + QLatin1String("/dosdevices/Y:")));
    QFile db(wine.drive(u'c') + QLatin1String("/Poll/AllPolls.DB"));
    // Opening for writing creates an empty AllPolls.DB, and the QFile closes it when it leaves
    // scope.
    QVERIFY(db.open(QIODevice::WriteOnly));
}

void TestPaths::toNativePath_data()
{
    QTest::addColumn<QString>("windowsPath");
    // Placing "<P>" here keeps the rows independent of the temporary prefix location, which is
    // only known when the row runs.
    QTest::addColumn<QString>("expected"); // "<P>" stands for the prefix, "" for no mapping

    QTest::addColumn<bool>("listed"); // inside a FolderListingScope
    // Each case is added twice, once plain and once with ", listed once" in its tag, so cached
    // listings must give the same answers as fresh ones.
    auto row = [](const char *name, const char *in, const char *out) {
        for (const bool listed : {false, true}) {
            QTest::newRow(qPrintable(QString::fromUtf8(name) + (listed ? QStringLiteral(", listed once") : QString())))
                << QString::fromUtf8(in) << QString::fromUtf8(out) << listed;
        }
    };
    // A path that does not exist yet keeps its spelling and its trailing separator.
    row("staging folder, not there yet", "C:\\tmpArchive\\", "<P>/dosdevices/c:/tmpArchive/");
    // The on-disk spellings "Poll" and "AllPolls.DB" replace the asked ones.
    row("existing file found case-blind", "c:\\POLL\\allpolls.db", "<P>/dosdevices/c:/Poll/AllPolls.DB");
    row("forward slashes", "C:/poll/ALLPOLLS.db", "<P>/dosdevices/c:/Poll/AllPolls.DB");
    row("mixed and doubled separators", "C:\\\\Poll//program data\\", "<P>/dosdevices/c:/Poll/Program Data/");
    row("missing tail keeps spelling", "C:\\poll\\New Folder\\X.txt",
        "<P>/dosdevices/c:/Poll/New Folder/X.txt");
    // "new" does not exist, yet the path still resolves, so ".." and "." are removed by text
    // before any lookup.
    row("dot dot by text", "C:\\poll\\new\\..\\.\\ALLPOLLS.DB", "<P>/dosdevices/c:/Poll/AllPolls.DB");
    // ".." above the drive root stays at the root.
    row("dot dot stops at the root", "C:\\..\\..\\poll", "<P>/dosdevices/c:/Poll");
    row("drive alone", "C:", "<P>/dosdevices/c:");
    row("drive root", "c:\\", "<P>/dosdevices/c:/");
    // A drive-relative path is taken from the drive root, because no current folder per drive
    // exists.
    row("drive-relative", "C:poll", "<P>/dosdevices/c:/Poll");
    row("rooted without drive is on C", "\\Poll\\", "<P>/dosdevices/c:/Poll/");
    // Spelling is chosen per drive: d: has "POLL", and the missing "Program Data" under it keeps
    // the asked spelling.
    row("other drive, other spelling", "D:\\Poll\\Program Data", "<P>/dosdevices/d:/POLL/Program Data");
    // The link name is found case-blind, so "y" maps to the existing "Y:" entry.
    row("upper-case drive link", "y:\\x", "<P>/dosdevices/Y:/x");
    // A drive with no link still maps, with a lower-case letter.
    row("missing drive", "Z:\\Poll", "<P>/dosdevices/z:/Poll");
    row("share", "\\\\server\\share\\x.zip", "<P>/dosdevices/unc/server/share/x.zip");
    // The "\\?\" long-path prefix is dropped and the rest maps like a normal drive path.
    row("long-path prefix", "\\\\?\\C:\\POLL", "<P>/dosdevices/c:/Poll");
    row("long-path share", "\\\\?\\UNC\\server\\share", "<P>/dosdevices/unc/server/share");
    // Device paths, bad drive letters and empty input have no mapping and give an empty string.
    row("device namespace", "\\\\.\\COM1", "");
    row("not a drive letter", "1:\\x", "");
    row("empty", "", "");
    // A relative path is not placed in the prefix; only its separators become "/".
    row("relative", "no-such-folder\\sub\\", "no-such-folder/sub/");
}

void TestPaths::toNativePath()
{
    QFETCH(QString, windowsPath);
    QFETCH(QString, expected);
    QFETCH(bool, listed);
    TestWinePrefix wine(QStringLiteral("cd"));
    setUpTree(wine);
    expected.replace(QLatin1String("<P>"), wine.prefix());
    // The optional keeps the scope alive for the whole row only when the row asks for it.
    std::optional<FolderListingScope> scope;
    if (listed)
        scope.emplace();
    QCOMPARE(::toNativePath(windowsPath), expected);
    // Under a scope the second answer comes from the cached listings, so both calls must agree.
    QCOMPARE(::toNativePath(windowsPath), expected); // the second time from the listings
}

// Within one scope the folders are listed once, yet what the job makes, removes or renames
// under the spellings it was given is seen as it is now.
void TestPaths::listingsFollowTheJobsOwnChanges()
{
    TestWinePrefix wine;
    setUpTree(wine);
    const QString poll = wine.drive(u'c') + QLatin1String("/Poll");
    const auto make = [](const QString &native) {
        QFile file(native);
        return file.open(QIODevice::WriteOnly);
    };
    const FolderListingScope scope;
    // new.txt does not exist yet, so the asked spelling is returned.
    QCOMPARE(::toNativePath(QStringLiteral("C:\\Poll\\new.txt")), poll + QLatin1String("/new.txt"));
    QVERIFY(make(::toNativePath(QStringLiteral("C:\\Poll\\new.txt"))));
    // The listing was taken before new.txt existed, yet NEW.txt now finds it, so files made
    // through mapped paths are seen.
    QCOMPARE(::toNativePath(QStringLiteral("C:\\Poll\\NEW.txt")), poll + QLatin1String("/new.txt"));

    QCOMPARE(::toNativePath(QStringLiteral("c:\\poll\\allpolls.db")), poll + QLatin1String("/AllPolls.DB"));
    // The rename goes to the mapped path, so the scope sees both the old name vanish and the new
    // one appear.
    QVERIFY(QFile::rename(poll + QLatin1String("/AllPolls.DB"), ::toNativePath(QStringLiteral("C:\\Poll\\Renamed.DB"))));
    // After the rename nothing matches any more, so the asked lower-case spelling comes back.
    QCOMPARE(::toNativePath(QStringLiteral("c:\\poll\\allpolls.db")), poll + QLatin1String("/allpolls.db"));
    QCOMPARE(::toNativePath(QStringLiteral("c:\\poll\\RENAMED.db")), poll + QLatin1String("/Renamed.DB"));

    QVERIFY(QFile::remove(poll + QLatin1String("/new.txt")));
    // After removal the old spelling no longer wins and the asked "NEW.TXT" is kept.
    QCOMPARE(::toNativePath(QStringLiteral("C:\\Poll\\NEW.TXT")), poll + QLatin1String("/NEW.TXT"));

    // Made by someone else under another spelling than the one asked.
    QCOMPARE(::toNativePath(QStringLiteral("C:\\Poll\\other.txt")), poll + QLatin1String("/other.txt"));
    QVERIFY(make(poll + QLatin1String("/Other.TXT")));
    // A file made outside the mapping, under another spelling, is still found on the next lookup,
    // so an earlier miss is not final.
    QCOMPARE(::toNativePath(QStringLiteral("C:\\Poll\\OTHER.txt")), poll + QLatin1String("/Other.TXT"));
    {
        // The nested scope must not disturb the outer one; the lookup after it ends still gives
        // the on-disk spelling.
        const FolderListingScope inner; // shares the outer listings
        QCOMPARE(::toNativePath(QStringLiteral("c:\\POLL\\program data")), poll + QLatin1String("/Program Data"));
    }
    QCOMPARE(::toNativePath(QStringLiteral("c:\\poll\\renamed.DB")), poll + QLatin1String("/Renamed.DB"));
}

void TestPaths::nativePathsPassThrough()
{
    TestWinePrefix wine;
    setUpTree(wine);
    const QString drive = wine.drive(u'c');
    // Not remapped, but still case-blind, and "\" still separates what callers append.
    QCOMPARE(::toNativePath(drive + QLatin1String("/poll\\allpolls.db")),
             drive + QLatin1String("/Poll/AllPolls.DB"));
    QCOMPARE(::toNativePath(QStringLiteral("/")), QStringLiteral("/"));
    // A missing native path comes back unchanged, trailing slash included.
    QCOMPARE(::toNativePath(QStringLiteral("/no-such-root-folder/x/")),
             QStringLiteral("/no-such-root-folder/x/"));
}

void TestPaths::prefixFromEnvironment()
{
    TestWinePrefix wine;
    // Constructing TestWinePrefix already makes winePrefix() report its folder.
    QCOMPARE(winePrefix(), wine.prefix());
    // Trailing separators in WINEPREFIX are dropped: "<prefix>//" gives "<prefix>".
    qputenv("WINEPREFIX", QFile::encodeName(wine.prefix() + QLatin1String("//")));
    QCOMPARE(winePrefix(), wine.prefix());
    // driveFolder lower-cases the letter and rejects a non-letter with an empty string.
    QCOMPARE(driveFolder(u'Q'), wine.prefix() + QLatin1String("/dosdevices/q:"));
    QVERIFY(driveFolder(u'1').isEmpty());
    qunsetenv("WINEPREFIX");
    // With WINEPREFIX unset, and also when it is set but empty, the prefix falls back to ~/.wine.
    QCOMPARE(winePrefix(), QDir::homePath() + QLatin1String("/.wine"));
    qputenv("WINEPREFIX", "");
    QCOMPARE(winePrefix(), QDir::homePath() + QLatin1String("/.wine"));
}

void TestPaths::equalSpellingsPickOneStably()
{
    TestWinePrefix wine;
    // Two folders differ only in case, so a case-blind match has two candidates.
    QVERIFY(QDir().mkpath(wine.drive(u'c') + QLatin1String("/Data")));
    QVERIFY(QDir().mkpath(wine.drive(u'c') + QLatin1String("/DATA")));
    // The exact spelling wins; otherwise the same one every time.
    QCOMPARE(::toNativePath(QStringLiteral("C:\\Data")), wine.drive(u'c') + QLatin1String("/Data"));
    QCOMPARE(::toNativePath(QStringLiteral("C:\\DATA")), wine.drive(u'c') + QLatin1String("/DATA"));
    // With no exact match the expected pick is "DATA".
    QCOMPARE(::toNativePath(QStringLiteral("C:\\data")), wine.drive(u'c') + QLatin1String("/DATA"));
}

// A real prefix links c: to ../drive_c and other letters anywhere (here to a folder outside).
void TestPaths::driveLinksAsWineMakesThem()
{
    // This prefix is built by hand below, with the drive links Wine would make.
    TestWinePrefix wine{QString()};
    QTemporaryDir elsewhere;
    QVERIFY(QDir().mkpath(wine.prefix() + QLatin1String("/drive_c/Program Files/KESTRUNE SYSTEMS")));
    QVERIFY(QDir().mkpath(wine.prefix() + QLatin1String("/dosdevices")));
    QVERIFY(QDir().mkpath(elsewhere.path() + QLatin1String("/Poll")));
    // The relative link target resolves against dosdevices, so c: reaches drive_c as in a real
    // prefix.
    QVERIFY(QFile::link(QStringLiteral("../drive_c"), wine.drive(u'c')));
    QVERIFY(QFile::link(elsewhere.path(), wine.drive(u'd')));

    // Lookups run through the link: the on-disk "Program Files/KESTRUNE SYSTEMS" spelling is kept
    // and the missing "SNAPWELL/" is appended as asked.
    QCOMPARE(::toNativePath(QStringLiteral("C:\\PROGRAM FILES\\Kestrune Systems\\SNAPWELL\\")),
             wine.drive(u'c') + QLatin1String("/Program Files/KESTRUNE SYSTEMS/SNAPWELL/"));
    QCOMPARE(::toNativePath(QStringLiteral("d:\\poll")), wine.drive(u'd') + QLatin1String("/Poll"));
    // The missing folders are made under the existing "KESTRUNE SYSTEMS" spelling, which the check
    // through drive_c confirms.
    QVERIFY(
        forceDirectories(QStringLiteral("C:\\program files\\kestrune systems\\Snapwell\\Archive Folder")));
    QVERIFY(QFileInfo(wine.prefix() +
                      QLatin1String("/drive_c/Program Files/KESTRUNE SYSTEMS/Snapwell/Archive Folder"))
                .isDir());
    // d: links to a folder outside the prefix and must still count as a directory.
    QVERIFY(directoryExists(QStringLiteral("D:\\POLL")));
}

void TestPaths::nameHelpers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filePath");
    QTest::addColumn<QString>("fileDir");
    QTest::addColumn<QString>("ext");

    auto row = [](const char *path, const char *name, const char *filePath, const char *dir,
                  const char *ext) {
        QTest::newRow(path) << QString::fromUtf8(path) << QString::fromUtf8(name)
                            << QString::fromUtf8(filePath) << QString::fromUtf8(dir)
                            << QString::fromUtf8(ext);
    };
    // extractFilePath keeps the trailing separator and extractFileDir drops it, except at a root
    // such as "C:\" or "\", where both keep it.
    row("C:\\a\\b.txt", "b.txt", "C:\\a\\", "C:\\a", ".txt");
    row("C:\\b.txt", "b.txt", "C:\\", "C:\\", ".txt");
    // For a drive-relative path the folder part is just "C:".
    row("C:b.txt", "b.txt", "C:", "C:", ".txt");
    row("C:\\a\\", "", "C:\\a\\", "C:\\a", "");
    // A dot in a folder name is not an extension of a file without one.
    row("C:\\a.dir\\file", "file", "C:\\a.dir\\", "C:\\a.dir", "");
    row("D:/Poll/AllPolls.db", "AllPolls.db", "D:/Poll/", "D:/Poll", ".db");
    row("\\\\srv\\share\\x.zip", "x.zip", "\\\\srv\\share\\", "\\\\srv\\share", ".zip");
    row("\\x.zip", "x.zip", "\\", "\\", ".zip");
    row("Log 3_7_2005 4_05_09_PM.zip", "Log 3_7_2005 4_05_09_PM.zip", "", "", ".zip");
    // Only the last dot counts: "archive.tar.gz" gives ".gz".
    row("archive.tar.gz", "archive.tar.gz", "", "", ".gz");
    row("", "", "", "", "");
}

void TestPaths::nameHelpers()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, filePath);
    QFETCH(QString, fileDir);
    QFETCH(QString, ext);
    QCOMPARE(extractFileName(path), name);
    QCOMPARE(extractFilePath(path), filePath);
    QCOMPARE(extractFileDir(path), fileDir);
    QCOMPARE(extractFileExt(path), ext);
}

void TestPaths::joinHelpers_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("withBackslash");
    QTest::addColumn<QString>("withoutBackslash");
    QTest::addColumn<QString>("joined");

    auto row = [](const char *tag, const char *folder, const char *name, const char *with,
                  const char *without, const char *joined) {
        QTest::newRow(tag) << QString::fromUtf8(folder) << QString::fromUtf8(name) << QString::fromUtf8(with)
                           << QString::fromUtf8(without) << QString::fromUtf8(joined);
    };
    row("plain", "C:\\a", "b.txt", "C:\\a\\", "C:\\a", "C:\\a\\b.txt");
    row("trailing", "C:\\tmpArchive\\", "x.db", "C:\\tmpArchive\\", "C:\\tmpArchive", "C:\\tmpArchive\\x.db");
    // A leading separator on the name is not doubled in the join.
    row("name with leading separator", "D:\\Poll", "\\Program Data", "D:\\Poll\\", "D:\\Poll",
        "D:\\Poll\\Program Data");
    // A trailing "/" counts as the separator, so nothing is added.
    row("forward slash counts", "/srv/poll/", "a", "/srv/poll/", "/srv/poll", "/srv/poll/a");
    // Excluding the separator from a drive root gives "C:", unlike extractFileDir.
    row("drive root", "C:\\", "x", "C:\\", "C:", "C:\\x");
    // An empty folder gets "\" when a separator is added, but the join is then just the name.
    row("empty folder", "", "x", "\\", "", "x");
    // A native folder is joined with "/" and the name's backslashes become "/" as well.
    row("native folder keeps its separator", "/srv/poll", "Program Data\\x.db", "/srv/poll/", "/srv/poll",
        "/srv/poll/Program Data/x.db");
}

void TestPaths::joinHelpers()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, withBackslash);
    QFETCH(QString, withoutBackslash);
    QFETCH(QString, joined);
    QCOMPARE(includeTrailingBackslash(folder), withBackslash);
    QCOMPARE(excludeTrailingBackslash(folder), withoutBackslash);
    QCOMPARE(windowsJoin(folder, name), joined);
    // These changeFileExt checks run on every row: only the last part's extension changes, the dot
    // in "a.b" is ignored, and a missing extension is added.
    QCOMPARE(changeFileExt(QStringLiteral("C:\\a.b\\AllPolls.db"), QStringLiteral(".px")),
             QStringLiteral("C:\\a.b\\AllPolls.px"));
    QCOMPARE(changeFileExt(QStringLiteral("C:\\a.b\\agent"), QStringLiteral(".INI")),
             QStringLiteral("C:\\a.b\\agent.INI"));
}

void TestPaths::existence()
{
    TestWinePrefix wine;
    setUpTree(wine);
    // dangling.db links to a target that does not exist.
    QVERIFY(QFile::link(wine.drive(u'c') + QLatin1String("/gone"),
                        wine.drive(u'c') + QLatin1String("/Poll/dangling.db")));

    QVERIFY(fileExists(QStringLiteral("C:\\POLL\\allpolls.db")));
    // An existing file is not a directory, and an existing directory is not a file.
    QVERIFY(!directoryExists(QStringLiteral("C:\\POLL\\allpolls.db")));
    QVERIFY(directoryExists(QStringLiteral("c:\\poll\\PROGRAM DATA\\")));
    QVERIFY(!fileExists(QStringLiteral("c:\\poll\\PROGRAM DATA")));
    QVERIFY(directoryExists(QStringLiteral("C:\\")));
    QVERIFY(!fileExists(QStringLiteral("C:\\Poll\\Machine.db")));
    // A dangling link counts as no file.
    QVERIFY(!fileExists(QStringLiteral("C:\\Poll\\dangling.db")));
    // A drive letter with no link has no root directory.
    QVERIFY(!directoryExists(QStringLiteral("Q:\\")));
    QVERIFY(!fileExists(QString()));
    QVERIFY(!directoryExists(QString()));
}

void TestPaths::forceDirectoriesMakesChainUnderExistingSpelling()
{
    TestWinePrefix wine;
    setUpTree(wine);
    // "POLL" resolves to the existing "Poll", so the new chain goes under it and no second POLL
    // folder appears.
    QVERIFY(forceDirectories(QStringLiteral("c:\\POLL\\CRS Archive Folder\\a\\b")));
    QVERIFY(QFileInfo(wine.drive(u'c') + QLatin1String("/Poll/CRS Archive Folder/a/b")).isDir());
    QVERIFY(!QFileInfo::exists(wine.drive(u'c') + QLatin1String("/POLL")));
    // Already there: still true, nothing else made.
    QVERIFY(forceDirectories(QStringLiteral("C:\\poll\\crs archive folder\\")));
    // The listing shows exactly two folders, so the second call made no case-variant copy.
    QCOMPARE(QDir(wine.drive(u'c') + QLatin1String("/Poll")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList({QStringLiteral("CRS Archive Folder"), QStringLiteral("Program Data")}));
    QVERIFY(!forceDirectories(QString()));
}

void TestPaths::forceDirectoriesRefusesFileInTheWay()
{
    TestWinePrefix wine;
    setUpTree(wine);
    // A file as a middle part, or a path naming the file itself, makes the call fail, and the file
    // stays untouched.
    QVERIFY(!forceDirectories(QStringLiteral("C:\\Poll\\AllPolls.db\\sub")));
    QVERIFY(!forceDirectories(QStringLiteral("C:\\Poll\\AllPolls.db")));
    QVERIFY(QFileInfo(wine.drive(u'c') + QLatin1String("/Poll/AllPolls.DB")).isFile());
}

// A missing drive is a missing disk: making folders there must fail, not invent the drive.
void TestPaths::forceDirectoriesMakesNoDrive()
{
    TestWinePrefix wine;
    // f: links to a missing target, like a drive with no medium.
    QVERIFY(QFile::link(QStringLiteral("/nonexistent-medium/cdrom"), wine.drive(u'f')));
    QVERIFY(!forceDirectories(QStringLiteral("Q:\\Backup")));
    QVERIFY(!forceDirectories(QStringLiteral("Q:\\")));
    QVERIFY(!forceDirectories(QStringLiteral("F:\\Backup")));
    // Shares cannot be created, whether a folder under one is asked for or only a server is given.
    QVERIFY(!forceDirectories(QStringLiteral("\\\\server\\share\\Backup")));
    QVERIFY(!forceDirectories(QStringLiteral("\\\\server")));
    // dosdevices still holds only c: and f:, so no drive entry or folder was created for the
    // failed calls.
    QCOMPARE(QDir(wine.prefix() + QLatin1String("/dosdevices"))
                 .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("c:"), QStringLiteral("f:")}));
    QVERIFY(forceDirectories(QStringLiteral("C:\\")));
    // The path collapses by text to the current folder, which already exists.
    QVERIFY(forceDirectories(QStringLiteral("no-such-relative-folder-made-here\\..\\.")));
}

void TestPaths::volumeRoots_data()
{
    QTest::addColumn<QString>("windowsPath");
    QTest::addColumn<QString>("root"); // "<P>" stands for the prefix's dosdevices folder

    // A drive's root is its dosdevices link itself, not the folder it points to.
    QTest::newRow("drive") << "C:\\Poll\\x.db"
                           << "<P>/c:";
    QTest::newRow("drive root") << "c:\\"
                                << "<P>/c:";
    QTest::newRow("drive alone") << "C:"
                                 << "<P>/c:";
    QTest::newRow("share") << "\\\\srv\\share\\a\\b"
                           << "<P>/unc/srv/share";
    QTest::newRow("share alone") << "\\\\srv\\share"
                                 << "<P>/unc/srv/share";
    // A server without a share has no volume root and gives an empty string.
    QTest::newRow("server alone") << "\\\\srv"
                                  << "";
    // An absolute native path has "/" as its root, and a relative one has ".".
    QTest::newRow("native") << "/srv/poll"
                            << "/";
    QTest::newRow("relative") << "poll\\x"
                              << ".";
}

void TestPaths::volumeRoots()
{
    QFETCH(QString, windowsPath);
    QFETCH(QString, root);
    TestWinePrefix wine;
    root.replace(QLatin1String("<P>"), wine.prefix() + QLatin1String("/dosdevices"));
    // volumeRoot takes native paths, so every row is mapped first.
    QCOMPARE(volumeRoot(::toNativePath(windowsPath)), root);
}

void TestPaths::copyFileReplacesAndKeepsTime()
{
    TestWinePrefix wine;
    QVERIFY(wine.writeFile(QStringLiteral("C:\\src\\a.txt"), "new contents"));
    QVERIFY(wine.writeFile(QStringLiteral("C:\\dst\\A.TXT"), "old"));
    // The stamp has whole seconds, so it survives a file system that keeps only second precision.
    const QDateTime stamp(QDate(2005, 3, 7), QTime(16, 5, 9));
    {
        QFile src(wine.native(QStringLiteral("C:\\src\\a.txt")));
        QVERIFY(src.open(QIODevice::ReadWrite));
        QVERIFY(src.setFileTime(stamp, QFileDevice::FileModificationTime));
    }

    // The existing destination is found case-blind and replaced in place.
    QVERIFY(copyFile(QStringLiteral("C:\\SRC\\A.txt"), QStringLiteral("c:\\dst\\a.txt")));
    QFile dst(wine.drive(u'c') + QLatin1String("/dst/A.TXT"));
    QVERIFY(dst.open(QIODevice::ReadOnly));
    QCOMPARE(dst.readAll(), QByteArray("new contents"));
    QCOMPARE(QFileInfo(dst).lastModified(), stamp);
    // No temporary file stays behind.
    QCOMPARE(QDir(wine.drive(u'c') + QLatin1String("/dst")).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("A.TXT")});

    // A new destination is made; a missing destination folder is an error.
    QVERIFY(copyFile(QStringLiteral("C:\\src\\a.txt"), QStringLiteral("C:\\dst\\b.txt")));
    QVERIFY(QFileInfo::exists(wine.drive(u'c') + QLatin1String("/dst/b.txt")));
    // A missing destination folder fails the copy and is not created.
    QVERIFY(!copyFile(QStringLiteral("C:\\src\\a.txt"), QStringLiteral("C:\\nowhere\\b.txt")));
}

void TestPaths::copyFileKeepsEveryByte_data()
{
    QTest::addColumn<QString>("source"); // a native folder, or "" for the prefix's drive C:
    QTest::addColumn<QByteArray>("contents");
    // The size is 3 MiB plus 7 bytes, so the data does not end on a whole MiB, and the fill gives
    // bytes that change along the buffer.
    QByteArray large(3 * 1024 * 1024 + 7, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char((i * 7919) >> 3);
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("several MB") << QString() << large;
    // Copies between file systems are not made by the kernel: the fallback must carry all of it.
    QTest::newRow("from another file system") << QStringLiteral("/dev/shm") << large;
}

void TestPaths::copyFileKeepsEveryByte()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, contents);
    TestWinePrefix wine;
    std::optional<QTemporaryDir> elsewhere;
    QString from = QStringLiteral("C:\\src\\Big.DB");
    if (source.isEmpty()) {
        QVERIFY(wine.writeFile(from, contents));
    } else {
        struct stat there {}, here {};
        // Both folders are checked with stat; if either call fails or st_dev matches, the row has
        // nothing to test and is skipped.
        if (::stat(QFile::encodeName(source).constData(), &there) != 0 ||
            ::stat(QFile::encodeName(wine.drive(u'c')).constData(), &here) != 0 || there.st_dev == here.st_dev)
            QSKIP("no second file system to copy from");
        // QTemporaryDir replaces the XXXXXX in the template and removes the folder when the
        // optional is destroyed.
        elsewhere.emplace(source + QStringLiteral("/tst_paths-XXXXXX"));
        QVERIFY(elsewhere->isValid());
        // The source here is a native path outside every drive, which copyFile accepts as well.
        from = elsewhere->filePath(QStringLiteral("Big.DB"));
        QFile file(from);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(contents), contents.size());
    }
    // The destination folder must exist first, because copyFile fails on a missing folder.
    QVERIFY(forceDirectories(QStringLiteral("C:\\tmpArchive")));
    QVERIFY(copyFile(from, QStringLiteral("C:\\tmpArchive\\Big.DB")));
    QFile copy(wine.native(QStringLiteral("C:\\tmpArchive\\Big.DB")));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QVERIFY(copy.readAll() == contents);
}

void TestPaths::copyFileRefusals()
{
    TestWinePrefix wine;
    QVERIFY(wine.writeFile(QStringLiteral("C:\\a.txt"), "aaa"));
    QVERIFY(wine.writeFile(QStringLiteral("C:\\b.txt"), "bbb"));
    QVERIFY(forceDirectories(QStringLiteral("C:\\folder")));

    // With the third argument true, an existing destination makes the copy fail.
    QVERIFY(!copyFile(QStringLiteral("C:\\a.txt"), QStringLiteral("C:\\b.txt"), true));
    // Source and destination are the same file under different case, and the copy is refused.
    QVERIFY(!copyFile(QStringLiteral("C:\\a.txt"), QStringLiteral("C:\\A.TXT")));
    QVERIFY(!copyFile(QStringLiteral("C:\\missing.txt"), QStringLiteral("C:\\c.txt")));
    // Folders are refused both as source and as destination.
    QVERIFY(!copyFile(QStringLiteral("C:\\folder"), QStringLiteral("C:\\c.txt")));
    QVERIFY(!copyFile(QStringLiteral("C:\\a.txt"), QStringLiteral("C:\\folder")));

    // After all the refusals both files keep their contents and no c.txt was made.
    QFile a(wine.native(QStringLiteral("C:\\a.txt")));
    QVERIFY(a.open(QIODevice::ReadOnly));
    QCOMPARE(a.readAll(), QByteArray("aaa"));
    QFile b(wine.native(QStringLiteral("C:\\b.txt")));
    QVERIFY(b.open(QIODevice::ReadOnly));
    QCOMPARE(b.readAll(), QByteArray("bbb"));
    QVERIFY(!QFileInfo::exists(wine.native(QStringLiteral("C:\\c.txt"))));
}

void TestPaths::copyFileCarriesAttributes()
{
    TestWinePrefix wine;
    QVERIFY(wine.writeFile(QStringLiteral("C:\\colors.txt"), "x"));
    // Four bytes are written, the length of "0x22" without its terminator; a non-zero return means
    // the file system keeps no user attributes.
    if (::setxattr(QFile::encodeName(wine.native(QStringLiteral("C:\\colors.txt"))).constData(),
                   "user.DOSATTRIB", "0x22", 4, 0) != 0)
        QSKIP("the temporary folder's file system keeps no user extended attributes");
    QVERIFY(copyFile(QStringLiteral("C:\\colors.txt"), QStringLiteral("C:\\copy.txt")));
    // The copy must report Hidden and Archive, so the user.DOSATTRIB attribute was carried over.
    QCOMPARE(fileAttributes(QStringLiteral("C:\\copy.txt")), FileAttr::Hidden | FileAttr::Archive);
}

void TestPaths::toWindowsPath_data()
{
    QTest::addColumn<QString>("native"); // "<P>" stands for the prefix, "<T>" for a folder outside it
    QTest::addColumn<bool>("rootIsZ");   // Z: links to "/", as Wine makes it
    QTest::addColumn<QString>("expected");
    auto row = [](const char *name, const char *in, bool z, const char *out) {
        QTest::newRow(name) << QString::fromUtf8(in) << z << QString::fromUtf8(out);
    };
    row("through the drive link", "<P>/dosdevices/c:/Tools", false, "C:\\Tools");
    // A path inside the link's target is also traced back to C:.
    row("through the linked folder", "<P>/drive_c/Tools/Snapwell - TEC.exe", false, "C:\\Tools\\Snapwell - TEC.exe");
    // A drive's root folder gives "C:\" with the separator.
    row("a drive's root", "<P>/drive_c", false, "C:\\");
    row("trailing separator", "<P>/drive_c/Tools/", false, "C:\\Tools\\");
    row("not made yet", "<P>/drive_c/New/Folder", false, "C:\\New\\Folder");
    row("another drive", "<T>/Poll/x.dat", false, "D:\\Poll\\x.dat");
    // A path no drive link covers comes back unchanged.
    row("outside every drive", "/etc", false, "/etc");
    // When z: also covers "/", the path still maps to the C: drive.
    row("C: before Z:", "<P>/drive_c/Tools", true, "C:\\Tools");
    row("Z: holds the rest", "/etc", true, "Z:\\etc");
    // A name holding ":" cannot be written in Windows form, so the native path is returned
    // unchanged.
    row("a name Windows cannot spell", "<P>/drive_c/a:b", false, "<P>/drive_c/a:b");
    row("already in Windows form", "C:\\Tools", false, "C:\\Tools");
}

void TestPaths::toWindowsPath()
{
    QFETCH(QString, native);
    QFETCH(bool, rootIsZ);
    QFETCH(QString, expected);
    TestWinePrefix wine{QString()};
    QTemporaryDir elsewhere;
    QVERIFY(QDir().mkpath(wine.prefix() + QLatin1String("/drive_c/Tools")));
    QVERIFY(QDir().mkpath(wine.prefix() + QLatin1String("/dosdevices")));
    QVERIFY(QDir().mkpath(elsewhere.path() + QLatin1String("/Poll")));
    QVERIFY(QFile::link(QStringLiteral("../drive_c"), wine.drive(u'c')));
    QVERIFY(QFile::link(elsewhere.path(), wine.drive(u'd')));
    // z: is linked only for rows that ask for it.
    if (rootIsZ)
        QVERIFY(QFile::link(QStringLiteral("/"), wine.drive(u'z')));
    // The placeholders are filled in both the input and the expected value.
    auto fill = [&](QString text) {
        return text.replace(QLatin1String("<P>"), wine.prefix()).replace(QLatin1String("<T>"), elsewhere.path());
    };
    QCOMPARE(::toWindowsPath(fill(native)), fill(expected));
}

void TestPaths::usableFolderPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("usable");
    auto row = [](const char *path, bool usable) { QTest::newRow(path) << QString::fromUtf8(path) << usable; };
    // Usable folder paths are absolute: a drive path, a drive root, a share with a folder, or a
    // native absolute path.
    row("D:\\Poll\\Backups", true);
    row("C:\\", true);
    row("\\\\server\\share\\Backups", true);
    row("/srv/backups", true);
    // Empty, relative, drive-relative, rooted-without-drive and server-only paths are refused.
    row("", false);
    row("MyBackups", false);
    row("D:Backups", false);
    row("\\Backups", false);
    row("\\\\server", false);
    // Characters Windows forbids in names, and a leading space, make a path unusable.
    row("D:\\Poll\\Bad|Na?me", false);
    row("D:\\Poll\\a:b", false);
    row(" D:\\Poll", false);
}

void TestPaths::usableFolderPaths()
{
    QFETCH(QString, path);
    QFETCH(bool, usable);
    QCOMPARE(isUsableFolderPath(path), usable);
}

// The generated main creates a QCoreApplication, with no GUI, and runs every test slot.
QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
