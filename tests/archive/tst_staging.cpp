/*
 * Tests the staging copier and the end-of-job clearing of the Staging Folder inside a temporary
 * Wine prefix, where Windows paths such as D:\Poll\History.DB map onto native files. Each copy
 * test writes a source and may plant a short file or a link under the target name. It then calls
 * makeFolderFor before copy and checks the contents, the size, the modification time to the
 * nanosecond, and that the folder holds nothing but the copy. The full-disk rows run this
 * executable again as a child with "--copy", in an environment with limited room, and judge it by
 * its exit and output; main sends that argument to copyChild.
 */
#include "archive/staging.h"
#include "platform/paths.h"
#include "support/killpoint.h"
#include "support/wineprefix.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

namespace {

// copyChild copies this path and fullDisk expects it in the failure text, so the two must agree.
const QString Source = QStringLiteral("D:\\Poll\\History.DB");

QByteArray tableBytes(int size)
{
    QByteArray bytes;
    // Appends numbered text rows until the size is reached, then cuts the last row to the exact
    // length; size 3000 ends in the middle of a row. Each row differs, so a copy with a block
    // shifted or repeated does not compare equal.
    for (int row = 0; bytes.size() < size; ++row)
        bytes += "ROW " + QByteArray::number(row) + " AMOUNT " + QByteArray::number(row * 37 % 1000) + "\r\n";
    bytes.truncate(size);
    return bytes;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // An unreadable file gives a marker instead of empty bytes, so a missing copy cannot pass as
    // an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Nanosecond modification time of a native path (links not followed).
qint64 modifiedNs(const QString &path)
{
    struct stat st;
    // lstat describes a link itself, not its target, so a copy that is still a link shows the
    // link's own time rather than the source's.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // The -1 on failure never equals a real time, so a missing copy cannot match the source.
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Every name under a folder, subfolders as "sub/name", sorted.
QStringList namesUnder(const QString &folder)
{
    QStringList names;
    const QDir dir(folder);
    for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                    QDir::NoDotAndDotDot)) {
        // A link to a folder is listed by its name and not walked, so the listing never reaches
        // files the link points to.
        if (entry.isDir() && !entry.isSymLink()) {
            for (const QString &inner : namesUnder(entry.filePath()))
                names << entry.fileName() + u'/' + inner;
        } else {
            names << entry.fileName();
        }
    }
    // Sorted so that two listings compare as lists, whatever order the directory gives.
    names.sort();
    return names;
}

// The child of fullDisk: copies the source into the Staging Folder and says how it went.
int copyChild(const QString &relative)
{
    // Runs in the child process of fullDisk, whose environment limits the room in the Staging
    // Folder.
    Staging::Copier copier;
    Staging::Copier::Copy copy;
    QString error;
    // The copy is tried only once its folder exists; either failure exits with 2 and "COPY FAILED"
    // plus the error text, which is what fullDisk looks for.
    if (!copier.makeFolderFor(relative) || !copier.copy(Source, relative, &copy, &error)) {
        std::fprintf(stderr, "COPY FAILED: %s\n", qPrintable(error));
        return 2;
    }
    std::fprintf(stderr, "COPIED %lld\n", static_cast<long long>(copy.size));
    return 0;
}

} // namespace

// Each test makes its own TestWinePrefix, so files from one row or test do not reach the next.
class TestStaging : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A copy is whole and keeps the source's time, also where a killed job left a short copy of
    // that name (in any case) or a link: the leftover is replaced, never taken as the copy.
    void copiesWholeWithTheSourceTime_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("leftover"); // name a killed job left in the Staging Folder
        QTest::addColumn<bool>("leftoverIsLink");
        QTest::addColumn<QString>("asked"); // the source's path as the caller spells it
        QTest::addColumn<int>("size");
        // Both sizes, 200000 and 3000, differ from the 4096-byte leftover written below, so a
        // leftover taken as the copy fails the size check.
        QTest::newRow("nothing there") << "History.DB" << "" << false << Source << 200000;
        QTest::newRow("a small file") << "History.DB" << "" << false << Source << 3000;
        QTest::newRow("a short copy of that name") << "History.DB" << "History.DB" << false << Source << 200000;
        // The leftover differs from the target only in letter case; the copy must still replace it
        // and leave a single name.
        QTest::newRow("a short copy in other case") << "History.DB" << "HISTORY.db" << false << Source << 200000;
        QTest::newRow("a link of that name") << "History.DB" << "History.DB" << true << Source << 200000;
        QTest::newRow("into a subfolder") << "Program Data\\History.DB" << "" << false << Source << 200000;
        QTest::newRow("into a subfolder, a short copy there")
            << "Program Data\\History.DB" << "Program Data\\History.DB" << false << Source << 200000;
        // The caller spells the source in other letter case; it must still be found and copied.
        QTest::newRow("source named in other case") << "History.DB" << "" << false << "d:\\POLL\\history.db" << 200000;
    }
    void copiesWholeWithTheSourceTime()
    {
        QFETCH(QString, relative);
        QFETCH(QString, leftover);
        QFETCH(bool, leftoverIsLink);
        QFETCH(QString, asked);
        QFETCH(int, size);
        TestWinePrefix prefix(QStringLiteral("cd"));
        const QByteArray bytes = tableBytes(size);
        QVERIFY(prefix.writeFile(Source, bytes));
        QFile source(prefix.native(Source));
        QVERIFY(source.open(QIODevice::ReadWrite));
        // A time with milliseconds makes the nanosecond comparison below count: a copy that drops
        // the fraction of a second fails it.
        QVERIFY(source.setFileTime(QDateTime(QDate(2005, 3, 6), QTime(13, 7, 31, 250)),
                                   QFileDevice::FileModificationTime));
        source.close();
        // Native path of the file the link row points at, read again after the copy.
        const QString outside = prefix.native(QStringLiteral("D:\\Other.DB"));
        if (!leftover.isEmpty()) {
            const QString path = QStringLiteral("C:\\tmpArchive\\") + leftover;
            if (leftoverIsLink) {
                QVERIFY(prefix.writeFile(QStringLiteral("D:\\Other.DB"), "not to be written"));
                QVERIFY(QDir().mkpath(prefix.native(QStringLiteral("C:\\tmpArchive"))));
                // The leftover is a link to a file outside the folder; a copy written through it
                // would change Other.DB.
                QVERIFY(QFile::link(outside, prefix.native(path)));
            } else {
                // The leftover is the first 4096 bytes of the real contents, so only its length
                // tells it from a whole copy.
                QVERIFY(prefix.writeFile(path, bytes.left(4096)));
            }
        }

        Staging::Copier copier;
        Staging::Copier::Copy copy;
        QString error;
        // makeFolderFor comes before copy, in the same order copyChild uses.
        QVERIFY(copier.makeFolderFor(relative));
        QVERIFY2(copier.copy(asked, relative, &copy, &error), qPrintable(error));

        // The copy keeps the caller's relative name under C:\tmpArchive\, even where the leftover
        // was spelled in other case.
        QCOMPARE(copy.path, QStringLiteral("C:\\tmpArchive\\") + relative);
        QCOMPARE(copy.size, bytes.size());
        // nativePath and the mapped Windows path must name the same file once links are resolved.
        QCOMPARE(QFileInfo(copy.nativePath).canonicalFilePath(),
                 QFileInfo(toNativePath(copy.path)).canonicalFilePath());
        QVERIFY(readAll(copy.nativePath) == bytes);
        QCOMPARE(modifiedNs(copy.nativePath), modifiedNs(prefix.native(Source)));
        if (leftoverIsLink)
            QCOMPARE(readAll(outside), QByteArray("not to be written"));
        // Nothing else is left beside the copy.
        QCOMPARE(namesUnder(prefix.native(QStringLiteral("C:\\tmpArchive"))).size(), 1);
    }

    // A second copy of one name within a job replaces the first.
    void sameNameTwice()
    {
        TestWinePrefix prefix(QStringLiteral("cd"));
        QVERIFY(prefix.writeFile(Source, "first"));
        Staging::Copier copier;
        Staging::Copier::Copy copy;
        QString error;
        QVERIFY(copier.makeFolderFor(QStringLiteral("History.DB")));
        QVERIFY(copier.copy(Source, QStringLiteral("History.DB"), &copy, &error));
        QVERIFY(prefix.writeFile(Source, "second, longer"));
        // The second copy asks in lower case and its source is longer, so keeping the first file
        // or writing a second name fails a check below.
        QVERIFY2(copier.copy(Source, QStringLiteral("history.db"), &copy, &error), qPrintable(error));
        QCOMPARE(readAll(copy.nativePath), QByteArray("second, longer"));
        QCOMPARE(namesUnder(prefix.native(QStringLiteral("C:\\tmpArchive"))).size(), 1);
    }

    // A disk that fills up during the copy: the copy fails, says so, and leaves nothing that a
    // later step could take for the whole file.
    void fullDisk_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<int>("size");
        QTest::addColumn<qint64>("room");
        QTest::addColumn<QString>("leftover");
        // Room 0 fails the first write; 100000 of 300000 bytes lets part of the file land, where a
        // short file is most likely to stay behind.
        QTest::newRow("nothing fits") << "History.DB" << 300000 << qint64(0) << "";
        QTest::newRow("part fits") << "History.DB" << 300000 << qint64(100000) << "";
        QTest::newRow("part fits, a short copy there") << "History.DB" << 300000 << qint64(100000) << "History.DB";
        QTest::newRow("part fits, into a subfolder")
            << "Program Data\\History.DB" << 300000 << qint64(100000) << "";
        QTest::newRow("a small file, nothing fits") << "History.DB" << 3000 << qint64(0) << "";
        QTest::newRow("a small file, part fits") << "History.DB" << 3000 << qint64(1000) << "";
    }
    void fullDisk()
    {
        QFETCH(QString, relative);
        QFETCH(int, size);
        QFETCH(qint64, room);
        QFETCH(QString, leftover);
        TestWinePrefix prefix(QStringLiteral("cd"));
        QVERIFY(prefix.writeFile(Source, tableBytes(size)));
        const QString staging = prefix.native(QStringLiteral("C:\\tmpArchive"));
        // An empty folder adds no names, so before holds only the leftover if there is one, and
        // the subfolder row has its folder ready.
        QVERIFY(QDir().mkpath(staging + QStringLiteral("/Program Data")));
        if (!leftover.isEmpty())
            QVERIFY(prefix.writeFile(QStringLiteral("C:\\tmpArchive\\") + leftover, "short"));
        const QStringList before = namesUnder(staging);

        QString output;
        // The limited room comes from the environment fullDiskEnvironment gives, so only the
        // child's writes meet it.
        const ChildEnd end =
            runThisAsChild({QStringLiteral("--copy"), relative}, &output, fullDiskEnvironment(staging, room));

        QCOMPARE(end, ChildEnd::Failed);
        // The message must name the source by its Windows path as copyChild passed it.
        QVERIFY2(output.contains(QLatin1String("COPY FAILED: D:\\Poll\\History.DB could not be copied")),
                 qPrintable(output));
        // At most the leftover as it was: no new file, nothing short under the copy's name.
        QCOMPARE(namesUnder(staging), before);
        // A leftover must keep its own bytes, not be cut down or replaced by part of the copy.
        if (!leftover.isEmpty())
            QCOMPARE(readAll(staging + u'/' + leftover), QByteArray("short"));
    }

    // The clean-up at the end of a job: plain files and links to files go (a dangling link too),
    // folders and what links point to stay.
    void clearStagingFolder()
    {
        TestWinePrefix prefix(QStringLiteral("cd"));
        const QString staging = prefix.native(QStringLiteral("C:\\tmpArchive"));
        QVERIFY(prefix.writeFile(QStringLiteral("C:\\tmpArchive\\left.DB"), "x"));
        QVERIFY(prefix.writeFile(QStringLiteral("C:\\tmpArchive\\.hidden"), "x"));
        QVERIFY(prefix.writeFile(QStringLiteral("C:\\tmpArchive\\Sub\\kept.DB"), "x"));
        QVERIFY(prefix.writeFile(QStringLiteral("D:\\Target.DB"), "target"));
        QVERIFY(QDir().mkpath(prefix.native(QStringLiteral("D:\\Folder"))));
        // Three links out of the folder: one to a file, one to a folder, one to a file that does
        // not exist.
        QVERIFY(QFile::link(prefix.native(QStringLiteral("D:\\Target.DB")), staging + QStringLiteral("/file link")));
        QVERIFY(QFile::link(prefix.native(QStringLiteral("D:\\Folder")), staging + QStringLiteral("/folder link")));
        QVERIFY(QFile::link(prefix.native(QStringLiteral("D:\\Gone.DB")), staging + QStringLiteral("/dangling")));

        Staging::clearStagingFolder();

        // Left.DB, .hidden, the file link and the dangling link are gone; the subfolder keeps its
        // file and the folder link stays as a name.
        QCOMPARE(namesUnder(staging), (QStringList{QStringLiteral("Sub/kept.DB"), QStringLiteral("folder link")}));
        // Removing the file link must not remove or change its target.
        QCOMPARE(readAll(prefix.native(QStringLiteral("D:\\Target.DB"))), QByteArray("target"));
        QVERIFY(QFileInfo(prefix.native(QStringLiteral("D:\\Folder"))).isDir());
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Exactly two arguments starting with "--copy" run the child; anything else runs the tests, so
    // QTest's own options pass through.
    if (argc == 3 && qstrcmp(argv[1], "--copy") == 0)
        return copyChild(QString::fromLocal8Bit(argv[2]));
    TestStaging test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_staging.moc"
