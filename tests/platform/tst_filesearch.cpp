/*
 * Tests of directory search and drive probing over a TestWinePrefix addressed by Windows paths.
 * init builds a fresh prefix whose C:\Data holds a fixed set of entries, and cleanup drops it, so
 * each test starts from the same tree. Tests that need more drives or entries add them first.
 * findFiles returns sorted names. findEntries returns FoundFile records with attributes, size and
 * time, and reports why a search ended through an optional FindError. probeDrive, driveProbeText
 * and availableDrives look at the prefix's drive mappings.
 */
#include "platform/filesearch.h"
#include "support/wineprefix.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/xattr.h>
#include <unistd.h>

class TestFileSearch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void masksAndAttributes_data();
    void masksAndAttributes();
    void entryDetails();
    void hiddenByStoredAttribute();
    void searchEndings();
    void unreadableFolder();
    void probeDrive_data();
    void probeDrive();
    void availableDrives();

private:
    // Owned here so that cleanup can destroy the prefix before the next init builds a new one.
    std::unique_ptr<TestWinePrefix> m_wine;
};

// C:\Data holds plain files in mixed case, a dot file, a lock file, a subfolder and a link
// that points nowhere.
void TestFileSearch::init()
{
    m_wine = std::make_unique<TestWinePrefix>(QStringLiteral("c"));
    QVERIFY(m_wine->isValid());
    // Every one of these six files holds the five bytes "12345", which entryDetails checks as the
    // size.
    for (const char *name :
         {"AllPolls.DB", "allpolls.PX", "tEcrRpt01.db", "README", ".hidden.txt", "PARADOX.LCK"})
        QVERIFY(m_wine->writeFile(QStringLiteral("C:\\Data\\") + QLatin1String(name), "12345"));
    QVERIFY(QDir().mkpath(m_wine->native(QStringLiteral("C:\\Data\\sub"))));
    // The link target prefix/gone is never created, so gone.db dangles, and no search result below
    // lists it.
    QVERIFY(QFile::link(m_wine->prefix() + QLatin1String("/gone"),
                        m_wine->native(QStringLiteral("C:\\Data\\")) + QLatin1String("gone.db")));
}

void TestFileSearch::cleanup()
{
    m_wine.reset();
}

void TestFileSearch::masksAndAttributes_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<int>("attributes");
    QTest::addColumn<QStringList>("expected");

    // Expected lists are sorted case-blind with the leading dot first, whatever case the names
    // have on disk. gone.db is absent even from this full list.
    const QStringList all{".hidden.txt", "AllPolls.DB", "allpolls.PX", "PARADOX.LCK",
                          "README",      "sub",         "tEcrRpt01.db"};
    QTest::newRow("everything") << "C:\\Data"
                                << "*.*" << int(FileAttr::AnyFile) << all;
    // Attributes 0 ask for plain files only, so the hidden dot file and the folder drop out. A
    // trailing backslash on the folder changes nothing.
    QTest::newRow("plain files only")
        << "C:\\Data\\"
        << "*.*" << 0 << QStringList{"AllPolls.DB", "allpolls.PX", "PARADOX.LCK", "README", "tEcrRpt01.db"};
    // Asking for Directory adds folders but not hidden entries. A bare "*" matches names with or
    // without an extension.
    QTest::newRow("folders asked for")
        << "C:\\Data"
        << "*" << int(FileAttr::Directory)
        << QStringList{"AllPolls.DB", "allpolls.PX", "PARADOX.LCK", "README", "sub", "tEcrRpt01.db"};
    QTest::newRow("extension, case-blind, dangling link skipped")
        << "c:\\DATA"
        << "*.db" << int(FileAttr::AnyFile) << QStringList{"AllPolls.DB", "tEcrRpt01.db"};
    QTest::newRow("table files") << "C:\\Data"
                                 << "ALLPOLLS.*" << int(FileAttr::AnyFile)
                                 << QStringList{"AllPolls.DB", "allpolls.PX"};
    // "*." matches only names without a dot, here README and the folder.
    QTest::newRow("no extension") << "C:\\Data"
                                  << "*." << int(FileAttr::AnyFile) << QStringList{"README", "sub"};
    QTest::newRow("one name") << "C:\\Data"
                              << "paradox.lck" << int(FileAttr::AnyFile) << QStringList{"PARADOX.LCK"};
    // A folder part in the mask is joined to the search folder and matched case-blind like the
    // name. With an empty folder, the mask alone carries the whole Windows path.
    QTest::newRow("folder part in the mask")
        << "C:\\"
        << "data\\*.px" << int(FileAttr::AnyFile) << QStringList{"allpolls.PX"};
    QTest::newRow("whole path in the mask")
        << ""
        << "C:\\Data\\README" << int(FileAttr::AnyFile) << QStringList{"README"};
    QTest::newRow("nothing matches") << "C:\\Data"
                                     << "*.zip" << int(FileAttr::AnyFile) << QStringList{};
}

void TestFileSearch::masksAndAttributes()
{
    QFETCH(QString, folder);
    QFETCH(QString, mask);
    QFETCH(int, attributes);
    QFETCH(QStringList, expected);
    QCOMPARE(findFiles(folder, mask, attributes), expected);
}

void TestFileSearch::entryDetails()
{
    // Called without attributes, findEntries includes the hidden file and the folder, giving seven
    // entries. The dangling link, the eighth name on disk, is left out.
    const QList<FoundFile> found = findEntries(QStringLiteral("C:\\Data"), QStringLiteral("*.*"));
    QCOMPARE(found.size(), 7);
    for (const FoundFile &file : found) {
        QVERIFY2(file.lastModified.isValid(), qPrintable(file.name));
        if (file.name == QLatin1String("sub")) {
            QCOMPARE(file.attributes, int(FileAttr::Directory));
            // A folder reports size 0 and Directory alone, without Archive.
            QCOMPARE(file.size, 0);
        } else if (file.name == QLatin1String(".hidden.txt")) {
            QCOMPARE(file.attributes, FileAttr::Hidden | FileAttr::Archive);
            QCOMPARE(file.size, 5);
        } else {
            QCOMPARE(file.attributes, int(FileAttr::Archive));
            QCOMPARE(file.size, 5);
        }
    }
}

void TestFileSearch::hiddenByStoredAttribute()
{
    QVERIFY(m_wine->writeFile(QStringLiteral("C:\\Data\\colors.txt"), "x"));
    const QByteArray path = QFile::encodeName(m_wine->native(QStringLiteral("C:\\Data\\colors.txt")));
    // Four bytes and no NUL: the text form alone marks this name, which has no leading dot, as
    // hidden and archive.
    if (::setxattr(path.constData(), "user.DOSATTRIB", "0x22", 4, 0) != 0)
        QSKIP("the temporary folder's file system keeps no user extended attributes");
    // The stored Hidden bit, not the name, keeps the file out of a plain-file search. The default
    // search still finds it and reports 0x22 as 34.
    QCOMPARE(findFiles(QStringLiteral("C:\\Data"), QStringLiteral("*.txt"), 0), QStringList{});
    const QList<FoundFile> found = findEntries(QStringLiteral("C:\\Data"), QStringLiteral("colors.*"));
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().attributes, 34);
}

void TestFileSearch::searchEndings()
{
    // Seeded with a value the first call has to overwrite with None, so the check shows that
    // findEntries wrote the error.
    FindError error = FindError::NotReady;
    QCOMPARE(
        findEntries(QStringLiteral("C:\\Data"), QStringLiteral("*.db"), FileAttr::AnyFile, &error).size(), 2);
    QCOMPARE(error, FindError::None);
    QVERIFY(findEntries(QStringLiteral("C:\\Data"), QStringLiteral("*.zip"), FileAttr::AnyFile, &error)
                .isEmpty());
    // FileNotFound means the folder was searched and nothing passed both mask and attributes, even
    // when hidden entries matched the mask.
    QCOMPARE(error, FindError::FileNotFound);
    // Only hidden entries match and they are not asked for: still "no file".
    QVERIFY(findEntries(QStringLiteral("C:\\Data"), QStringLiteral(".hidden.*"), 0, &error).isEmpty());
    QCOMPARE(error, FindError::FileNotFound);
    QVERIFY(findEntries(QStringLiteral("C:\\Nowhere"), QStringLiteral("*.*"), FileAttr::AnyFile, &error)
                .isEmpty());
    // PathNotFound covers a missing folder, a path naming a file, an unmapped drive and a device
    // path that is no drive folder.
    QCOMPARE(error, FindError::PathNotFound);
    QVERIFY(findEntries(QStringLiteral("C:\\Data\\README"), QStringLiteral("*.*"), FileAttr::AnyFile, &error)
                .isEmpty());
    QCOMPARE(error, FindError::PathNotFound);
    QVERIFY(findEntries(QStringLiteral("Q:\\"), QStringLiteral("*.*"), FileAttr::AnyFile, &error).isEmpty());
    QCOMPARE(error, FindError::PathNotFound);
    QVERIFY(
        findEntries(QStringLiteral("\\\\.\\PhysicalDrive0"), QStringLiteral("*.*"), FileAttr::AnyFile, &error)
            .isEmpty());
    QCOMPARE(error, FindError::PathNotFound);
}

void TestFileSearch::unreadableFolder()
{
    // The superuser can list a folder with no permissions, so AccessDenied could not be reached.
    if (::geteuid() == 0)
        QSKIP("permissions do not stop the superuser");
    const QString locked = m_wine->native(QStringLiteral("C:\\Locked"));
    QVERIFY(QDir().mkpath(locked));
    // With no permission bits at all, listing the folder fails.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
    FindError error = FindError::None;
    QVERIFY(findEntries(QStringLiteral("C:\\Locked"), QStringLiteral("*.*"), FileAttr::AnyFile, &error)
                .isEmpty());
    QCOMPARE(error, FindError::AccessDenied);
    // Drive C still probes as holding files although one of its folders cannot be listed.
    QCOMPARE(::probeDrive(u'c'), DriveProbe::DiskWithFiles);
    // Gives the owner full access back, so the folder can be listed and removed along with the
    // prefix.
    QVERIFY(QFile::setPermissions(locked,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

void TestFileSearch::probeDrive_data()
{
    QTest::addColumn<QChar>("letter");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("text");

    // A hidden file or a lone folder is enough for DiskWithFiles, and an existing drive folder
    // with nothing in it is EmptyDisk. A link to a missing medium, an unmapped letter and a
    // non-letter are all NoDisk. The letter is matched case-blind.
    QTest::newRow("files") << QChar(u'C') << int(DriveProbe::DiskWithFiles) << "Disk with files found.";
    QTest::newRow("lower-case letter")
        << QChar(u'c') << int(DriveProbe::DiskWithFiles) << "Disk with files found.";
    QTest::newRow("empty drive") << QChar(u'E') << int(DriveProbe::EmptyDisk) << "Empty Disk Found.";
    QTest::newRow("only a hidden file")
        << QChar(u'H') << int(DriveProbe::DiskWithFiles) << "Disk with files found.";
    QTest::newRow("only a folder") << QChar(u'I') << int(DriveProbe::DiskWithFiles)
                                   << "Disk with files found.";
    QTest::newRow("link to no medium") << QChar(u'F') << int(DriveProbe::NoDisk) << "NO Disk in Drive";
    QTest::newRow("no such drive") << QChar(u'G') << int(DriveProbe::NoDisk) << "NO Disk in Drive";
    QTest::newRow("not a letter") << QChar(u'1') << int(DriveProbe::NoDisk) << "NO Disk in Drive";
}

void TestFileSearch::probeDrive()
{
    QFETCH(QChar, letter);
    QFETCH(int, expected);
    QFETCH(QString, text);
    QVERIFY(QDir().mkpath(m_wine->drive(u'e')));
    QVERIFY(m_wine->writeFile(QStringLiteral("H:\\.directory"), "x"));
    QVERIFY(QDir().mkpath(m_wine->drive(u'i') + QLatin1String("/Windows")));
    QVERIFY(QFile::link(QStringLiteral("/nonexistent-medium/cdrom"), m_wine->drive(u'f')));

    const DriveProbe result = ::probeDrive(letter);
    QCOMPARE(int(result), expected);
    QCOMPARE(driveProbeText(result), text);
}

void TestFileSearch::availableDrives()
{
    QVERIFY(QDir().mkpath(m_wine->drive(u'e')));
    QVERIFY(QFile::link(QStringLiteral("/nonexistent-medium/cdrom"), m_wine->drive(u'f')));
    // Wine's raw-device entries ("d::"), shares and other names are no drives.
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), m_wine->prefix() + QLatin1String("/dosdevices/d::")));
    QVERIFY(QDir().mkpath(m_wine->prefix() + QLatin1String("/dosdevices/unc")));
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), m_wine->prefix() + QLatin1String("/dosdevices/com1")));
    QVERIFY(QDir().mkpath(m_wine->prefix() + QLatin1String("/dosdevices/Z:")));
    // Drives are listed whether or not they hold anything or their link resolves: E is empty and F
    // dangles. Letters come back upper-case and sorted, with C from init and the Z: entry among
    // them.
    QCOMPARE(::availableDrives(), (QStringList{"C", "E", "F", "Z"}));

    // availableDrives reads WINEPREFIX on each call. A prefix folder that does not exist gives an
    // empty list rather than an error.
    qputenv("WINEPREFIX", QFile::encodeName(m_wine->prefix() + QLatin1String("/none")));
    QCOMPARE(::availableDrives(), QStringList{});
}

QTEST_GUILESS_MAIN(TestFileSearch)
#include "tst_filesearch.moc"
