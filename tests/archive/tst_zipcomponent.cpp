/*
 * Tests ZipComponent inside one Wine prefix shared by the run. Archives are built from files
 * staged under C:\tmpArchive and checked with unzip, zipinfo and Python's zipfile. Archives made
 * by Python or the crafted-zip helpers are extracted back into C:\Restore. initTestCase makes the
 * prefix once and init empties drive C: before each test, so no test sees another's files. Covered
 * are stored names, reopening and replacing entries, passwords and the need-password and overwrite
 * handlers, progress signals, masks, entry names that point outside the base folder, damaged data,
 * many archive layouts, and refusal of archives whose entries overlap or expand too far. Disk-full
 * cases run this executable as a child with "--extract" through extractChild, in an environment
 * that limits room.
 */
#include "archive/zipcomponent.h"
#include "support/craftedzip.h"
#include "support/killpoint.h"
#include "support/wineprefix.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QScopeGuard>

#include <libdeflate.h>

#include <vector>

namespace {

// Lists an archive as Python's zipfile reads it: name, compression method, encrypted flag and the
// SHA-256 of the contents, one tab-separated line per entry.
const char *const ListScript = R"(
import sys, zipfile, hashlib, zlib
pwd = sys.argv[2].encode() if len(sys.argv) > 2 else None
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        data = z.read(i, pwd=pwd)
        print(i.filename, i.compress_type, i.flag_bits & 1, hashlib.sha256(data).hexdigest(), sep='\t')
)";

// Deflate sizes of one entry: as stored, and as zlib gives at levels 6 and 9 (libzip's settings).
const char *const LevelScript = R"(
import sys, zipfile, zlib
with zipfile.ZipFile(sys.argv[1]) as z:
    i = z.getinfo(sys.argv[2])
    data = z.read(i)
def size(level):
    c = zlib.compressobj(level, zlib.DEFLATED, -15, 9)
    return len(c.compress(data) + c.flush())
print(i.compress_size, size(6), size(9))
)";

// Writes an archive with the given entry names; each entry holds its own name as text.
const char *const CraftScript = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name in sys.argv[2:]:
        z.writestr(zipfile.ZipInfo(name), name.encode())
)";

// Writes an archive of count small entries "part<k>/F<i>.DB" holding "<i>", then one more for
// "late/F0.DB" holding "late": more files than one placement batch takes, one name twice.
const char *const ManyScript = R"(
import sys, zipfile
count = int(sys.argv[2])
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for i in range(count):
        z.writestr('part%d/F%d.DB' % (i % 7, i), str(i) * 40)
    z.writestr('late/F0.DB', 'late')
)";

// Writes an archive of one layout into sys.argv[1] and each entry's expected contents into the
// folder sys.argv[3]: entries deflated or stored, an empty one, a comment, bytes before the
// archive (as a self-extractor has them), data descriptors (written to a stream that cannot seek),
// an entry too large to be read in one piece, and ZIP64 records (Info-ZIP's zip forced to them).
const char *const LayoutScript = R"(
import sys, os, io, random, subprocess, tempfile, zipfile
path, layout, expect = sys.argv[1], sys.argv[2], sys.argv[3]
files = {'Small.DB': b'PLU 1 ITEM 2 PRICE 3\r\n' * 300, 'Empty.DB': b'',
         'Random.DB': random.Random(5).randbytes(3000)}
if layout == 'large':
    files['Large.DB'] = random.Random(6).randbytes(3 << 20) + b'TEC ' * (1 << 20)
method = zipfile.ZIP_STORED if layout == 'stored' else zipfile.ZIP_DEFLATED
class Unseekable:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
if layout == 'zip64':
    with tempfile.TemporaryDirectory() as source:
        os.mkdir(os.path.join(source, 'tmpArchive'))
        for name, data in files.items():
            with open(os.path.join(source, 'tmpArchive', name), 'wb') as f:
                f.write(data)
        subprocess.run(['zip', '-q', '-fz', os.path.abspath(path)] + ['tmpArchive/' + n for n in files],
                       cwd=source, check=True)
else:
    with open(path, 'wb') as out:
        if layout == 'prefix':
            out.write(b'MZ' + bytes(4000))
        target = Unseekable(out) if layout == 'streamed' else out
        with zipfile.ZipFile(target, 'a' if layout == 'prefix' else 'w', method) as z:
            for name, data in files.items():
                z.writestr('tmpArchive/' + name, data)
            if layout == 'comment':
                z.comment = b'nightly archive'
for name, data in files.items():
    with open(os.path.join(expect, name), 'wb') as f:
        f.write(data)
)";

// exitCode stays -1 unless the process ends by a normal exit; out holds standard output followed
// by standard error.
struct Run {
    int exitCode = -1;
    QString out;
};

Run run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Waits at most 120000 ms for the tool to finish.
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
}

Run python(const char *script, const QStringList &arguments)
{
    // With -c the script text comes first, so the given arguments become sys.argv[1] onward in the
    // script.
    return run(QStringLiteral("/usr/bin/python3"),
               QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + arguments);
}

QByteArray randomBytes(int size, quint32 seed)
{
    // A fixed seed makes the same bytes on every run; random bytes hardly compress, which makes
    // the archives large enough for progress and disk-full checks.
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

QByteArray textBytes(int size, quint32 seed)
{
    // Text from ten words compresses well, so deflate levels give different sizes, as
    // deflatesAtLevelSix needs.
    static const char *const words[] = {"PLU ",  "Dept ", "Total ", "Cash ", "0.00 ",
                                        "1200 ", "Void ", "\r\n",   "TEC ",  "Report "};
    QRandomGenerator generator(seed);
    QByteArray bytes;
    while (bytes.size() < size)
        bytes += words[generator.bounded(10)];
    bytes.truncate(size);
    return bytes;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // An unreadable or missing file reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Parent folders are made first. A failed check here returns only from this helper; the
    // failure is still recorded for the test.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Raw deflate size of the bytes as libdeflate gives at a level.
qint64 libdeflateSize(const QByteArray &bytes, int level)
{
    // The output buffer is sized by libdeflate's bound, so compressing always has room; the result
    // is raw deflate, comparable with an entry's compressed size.
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(level);
    std::vector<char> out(libdeflate_deflate_compress_bound(compressor, size_t(bytes.size())));
    const size_t n =
        libdeflate_deflate_compress(compressor, bytes.constData(), size_t(bytes.size()), out.data(), out.size());
    libdeflate_free_compressor(compressor);
    return qint64(n);
}

QStringList filesUnder(const QString &folder)
{
    QStringList files;
    // Only files are listed, hidden ones too, as paths relative to the folder and sorted; an empty
    // folder adds nothing.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

} // namespace

class TestZipComponent : public QObject {
    Q_OBJECT

private:
    // Made once in initTestCase and dropped in cleanupTestCase; every test works on its drive C:.
    std::unique_ptr<TestWinePrefix> m_wine;

    // Drive C: of the test's Wine prefix, native form.
    QString driveC() const { return m_wine->drive(u'c'); }
    // Makes C:\tmpArchive\<name> with the given contents; gives the Windows path.
    QString stage(const QString &name, const QByteArray &bytes)
    {
        writeFile(driveC() + QStringLiteral("/tmpArchive/") + name, bytes);
        return QStringLiteral("C:\\tmpArchive\\") + name;
    }
    QString native(const QString &windowsRelative) const
    {
        // Takes a path relative to C: without the drive; "Archive\\Log 1.zip" becomes the C:
        // folder followed by "/Archive/Log 1.zip".
        return driveC() + u'/' + QString(windowsRelative).replace(u'\\', u'/');
    }
    // Builds C:\Archive\<archive> from the named staged files.
    // A valid stamp becomes every file's modification time.
    void makeArchive(const QString &archive, const QHash<QString, QByteArray> &files,
                     const QString &password = {}, const QDateTime &stamp = {})
    {
        QDir().mkpath(native(QStringLiteral("Archive")));
        ZipComponent zip;
        zip.setFileName(QStringLiteral("C:\\Archive\\") + archive);
        if (!password.isEmpty())
            zip.setPassword(password);
        // Names are sorted so entries go in a fixed order; countAndNamesAfterSaveAndReopen expects
        // A.DB at index 0 and B.DB at 1.
        QStringList names = files.keys();
        names.sort();
        for (const QString &name : names) {
            const QString path = stage(name, files.value(name));
            if (stamp.isValid()) {
                // mid(3) drops the "C:\" that stage puts in front.
                QFile file(native(path.mid(3)));
                QVERIFY(file.open(QIODevice::ReadWrite));
                // The time is set after the contents are written, so the later write does not
                // overwrite it.
                QVERIFY(file.setFileTime(stamp, QFileDevice::FileModificationTime));
            }
            // addFiles takes the Windows path; the stored name comes from it, here
            // tmpArchive/<name>.
            zip.addFiles(path);
        }
        zip.save();
        zip.closeArchive();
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
        // Removes everything on drive C: and makes the folder again, so each test starts from an
        // empty drive.
        QDir(driveC()).removeRecursively();
        QVERIFY(QDir().mkpath(driveC()));
    }

    void otherToolsReadTheArchive_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << QString();
        QTest::newRow("encrypted") << QStringLiteral("Tess 4ry");
    }
    void otherToolsReadTheArchive()
    {
        QFETCH(QString, password);
        const QHash<QString, QByteArray> files = {
            {QStringLiteral("History.DB"), randomBytes(40000, 1)},
            {QStringLiteral("History.PX"), textBytes(30000, 2)},
            {QStringLiteral("Notes.txt"), QByteArray("hello\r\n")},
            {QStringLiteral("Empty.VAL"), QByteArray()},
        };
        makeArchive(QStringLiteral("Log 1.zip"), files, password);
        const QString archive = native(QStringLiteral("Archive\\Log 1.zip"));

        QStringList unzipTest = {QStringLiteral("-t")};
        if (!password.isEmpty())
            unzipTest << QStringLiteral("-P") << password;
        // unzip -t reads every entry and checks its data.
        const Run tested = run(QStringLiteral("unzip"), unzipTest << archive);
        QVERIFY2(tested.exitCode == 0, qPrintable(tested.out));
        QVERIFY2(tested.out.contains(QStringLiteral("No errors detected")), qPrintable(tested.out));

        const Run names = run(QStringLiteral("zipinfo"), {QStringLiteral("-1"), archive});
        QCOMPARE(names.exitCode, 0);
        // zipinfo -1 prints one name per line; sorted, because the names are listed in archive
        // order.
        QStringList listed = names.out.split(u'\n', Qt::SkipEmptyParts);
        listed.sort();
        QCOMPARE(
            listed,
            (QStringList{QStringLiteral("tmpArchive/Empty.VAL"), QStringLiteral("tmpArchive/History.DB"),
                         QStringLiteral("tmpArchive/History.PX"), QStringLiteral("tmpArchive/Notes.txt")}));

        QStringList pythonArgs = {archive};
        if (!password.isEmpty())
            pythonArgs << password;
        const Run listing = python(ListScript, pythonArgs);
        QVERIFY2(listing.exitCode == 0, qPrintable(listing.out));
        const QStringList lines = listing.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), files.size());
        for (const QString &line : lines) {
            const QStringList fields = line.split(u'\t');
            QCOMPARE(fields.size(), 4);
            // The stored name must be tmpArchive/ plus the staged name; the next two checks fail
            // on any other prefix.
            const QString name = fields[0].mid(QStringLiteral("tmpArchive/").size());
            QVERIFY2(files.contains(name), qPrintable(fields[0]));
            QCOMPARE(fields[0], QStringLiteral("tmpArchive/") + name);
            QCOMPARE(fields[3], sha256(files.value(name)));
            // Method 8 is deflate, expected even for the seven-byte and the empty entry.
            QCOMPARE(fields[1], QStringLiteral("8")); // deflate
            // Bit 0 of the flags marks an encrypted entry.
            QCOMPARE(fields[2], password.isEmpty() ? QStringLiteral("0") : QStringLiteral("1"));
        }

        if (!password.isEmpty()) {
            // Another password must fail the test run, which shows the data really depends on the
            // password.
            const Run wrong = run(QStringLiteral("unzip"), {QStringLiteral("-t"), QStringLiteral("-P"),
                                                            QStringLiteral("other"), archive});
            QVERIFY2(wrong.exitCode != 0, qPrintable(wrong.out));
        }
    }

    // Level 6 as the settings ask (libzip's own default is 9, far slower for the same size), both
    // when libzip deflates alone and when every core deflates ahead of it with libdeflate.
    void deflatesAtLevelSix_data()
    {
        QTest::addColumn<int>("threads");
        QTest::newRow("libzip alone") << 0;
        QTest::newRow("every core") << -1;
    }
    void deflatesAtLevelSix()
    {
        QFETCH(int, threads);
        // The thread setting applies to the whole class, so the guard puts back -1 for the tests
        // after this one; 0 means libzip alone, -1 every core.
        ZipComponent::setCompressionThreads(threads);
        const auto restore = qScopeGuard([] { ZipComponent::setCompressionThreads(-1); });
        const QByteArray data = textBytes(400000, 7);
        makeArchive(QStringLiteral("Level.zip"), {{QStringLiteral("Report.txt"), data}});
        const Run sizes = python(LevelScript, {native(QStringLiteral("Archive\\Level.zip")),
                                               QStringLiteral("tmpArchive/Report.txt")});
        QVERIFY2(sizes.exitCode == 0, qPrintable(sizes.out));
        QStringList fields = sizes.out.simplified().split(u' ');
        QCOMPARE(fields.size(), 3);
        // With threads the data is deflated by libdeflate, whose output differs from zlib's, so
        // the expected sizes at levels 6 and 9 come from libdeflate instead.
        if (threads != 0) {
            fields[1] = QString::number(libdeflateSize(data, 6));
            fields[2] = QString::number(libdeflateSize(data, 9));
        }
        // If levels 6 and 9 gave the same size, the comparison below would prove nothing about the
        // level used.
        QVERIFY2(fields[1] != fields[2], "the sample does not tell level 6 from level 9");
        // The stored compressed size must equal the level-6 size.
        QCOMPARE(fields[0], fields[1]);
    }

    void storedNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("stored");
        QTest::newRow("staging") << "C:\\tmpArchive\\History.DB"
                                 << "tmpArchive/History.DB";
        // The drive and its separator are dropped, leaving the bare file at the root of the
        // archive.
        QTest::newRow("root file") << "C:\\CommError.txt"
                                   << "CommError.txt";
        // Single dot segments vanish from the stored name.
        QTest::newRow("dot segments") << "C:\\.\\tmpArchive\\.\\Sched.DB"
                                      << "tmpArchive/Sched.DB";
        QTest::newRow("no drive") << "\\tmpArchive\\x.mem"
                                  << "tmpArchive/x.mem";
        // A ".." removes the folder before it: sub\..\Machine.DB becomes tmpArchive/Machine.DB.
        QTest::newRow("parent resolved") << "C:\\tmpArchive\\sub\\..\\Machine.DB"
                                         << "tmpArchive/Machine.DB";
        // A ".." with nothing left to remove is dropped, not kept in the name.
        QTest::newRow("parent above root") << "C:\\..\\..\\x.txt"
                                           << "x.txt";
        // A lower-case drive is removed like an upper-case one; folder case is kept.
        QTest::newRow("lower-case drive") << "d:\\Poll\\AllPolls.DB"
                                          << "Poll/AllPolls.DB";
    }
    void storedNames()
    {
        QFETCH(QString, path);
        QFETCH(QString, stored);
        QCOMPARE(ZipComponent::storedName(path), stored);
    }

    void countAndNamesAfterSaveAndReopen()
    {
        makeArchive(QStringLiteral("Two.zip"),
                    {{QStringLiteral("A.DB"), "a"}, {QStringLiteral("B.DB"), "b"}});
        ZipComponent zip;
        zip.setFileName(QStringLiteral("c:\\ARCHIVE\\two.ZIP")); // found regardless of case
        QCOMPARE(zip.count(), 2);
        QCOMPARE(zip.entryName(0), QStringLiteral("tmpArchive/A.DB"));
        QCOMPARE(zip.entryName(1), QStringLiteral("tmpArchive/B.DB"));

        // Adding to an existing archive keeps what it held; an entry of the same name is replaced.
        zip.addFiles(stage(QStringLiteral("C.DB"), "c"));
        zip.addFiles(stage(QStringLiteral("A.DB"), "new a"));
        QCOMPARE(zip.count(), 3);
        zip.save();
        QCOMPARE(zip.count(), 3); // still open after saving
        zip.closeArchive();
        // Closing empties the entry list and the file name.
        QCOMPARE(zip.count(), 0);
        QVERIFY(zip.fileName().isEmpty());

        const Run listing = python(ListScript, {native(QStringLiteral("Archive\\Two.zip"))});
        QVERIFY2(listing.exitCode == 0, qPrintable(listing.out));
        QVERIFY(listing.out.contains(QStringLiteral("tmpArchive/A.DB\t8\t0\t") + sha256("new a")));
        QVERIFY(listing.out.contains(QStringLiteral("tmpArchive/C.DB\t8\t0\t") + sha256("c")));
        // Three lines: the replaced A.DB, the kept B.DB and the new C.DB.
        QCOMPARE(listing.out.count(u'\n'), 3);
    }

    void archiveWithoutFilesIsStillWritten()
    {
        QDir().mkpath(native(QStringLiteral("Archive")));
        ZipComponent zip;
        zip.setFileName(QStringLiteral("C:\\Archive\\Empty.zip"));
        // Saving with no files must still write an archive that Python opens and finds empty.
        zip.save();
        zip.closeArchive();
        const Run listing = python(ListScript, {native(QStringLiteral("Archive\\Empty.zip"))});
        QVERIFY2(listing.exitCode == 0, qPrintable(listing.out));
        QVERIFY(listing.out.isEmpty());
    }

    void notAnArchiveIsRefused()
    {
        writeFile(native(QStringLiteral("Archive\\Broken.zip")), "this is not a zip file at all");
        ZipComponent zip;
        // Opening a file that is no archive throws, leaves nothing open, and does not rewrite the
        // file.
        QVERIFY_THROWS_EXCEPTION(ZipError, zip.setFileName(QStringLiteral("C:\\Archive\\Broken.zip")));
        QCOMPARE(zip.count(), 0);
        QVERIFY_THROWS_EXCEPTION(ZipError, zip.extractFiles(QStringLiteral("*.*")));
        QCOMPARE(readAll(native(QStringLiteral("Archive\\Broken.zip"))),
                 QByteArray("this is not a zip file at all"));
    }

    void failedSaveLeavesNoArchiveBehind_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("new archive") << false;
        QTest::newRow("existing archive") << true;
    }
    void failedSaveLeavesNoArchiveBehind()
    {
        QFETCH(bool, existing);
        if (existing)
            makeArchive(QStringLiteral("Job.zip"), {{QStringLiteral("Old.DB"), "old"}});
        QDir().mkpath(native(QStringLiteral("Archive")));
        const QByteArray before = readAll(native(QStringLiteral("Archive\\Job.zip")));

        ZipComponent zip;
        QVERIFY_THROWS_EXCEPTION(
            ZipError, zip.addFiles(QStringLiteral("C:\\tmpArchive\\Missing.DB"))); // no archive open
        zip.setFileName(QStringLiteral("C:\\Archive\\Job.zip"));
        // A file that does not exist is refused when added.
        QVERIFY_THROWS_EXCEPTION(ZipError, zip.addFiles(QStringLiteral("C:\\tmpArchive\\Missing.DB")));
        // This file is added, then removed before save, so save throws when it goes to read it.
        zip.addFiles(stage(QStringLiteral("Gone.DB"), randomBytes(5000, 3)));
        QVERIFY(QFile::remove(native(QStringLiteral("tmpArchive\\Gone.DB"))));
        QVERIFY_THROWS_EXCEPTION(ZipError, zip.save());
        zip.closeArchive();

        // The folder holds only the old archive, unchanged, or nothing, so a failed save leaves no
        // partial or extra file.
        QCOMPARE(filesUnder(native(QStringLiteral("Archive"))),
                 existing ? QStringList{QStringLiteral("Job.zip")} : QStringList{});
        QCOMPARE(readAll(native(QStringLiteral("Archive\\Job.zip"))), before);
    }

    void closingClearsThePassword()
    {
        QDir().mkpath(native(QStringLiteral("Archive")));
        ZipComponent zip;
        zip.setPassword(QStringLiteral("mailpw"));
        zip.setFileName(QStringLiteral("C:\\Archive\\Mail.zip")); // a new file name keeps the password
        zip.addFiles(stage(QStringLiteral("A.DB"), "a"));
        zip.save();
        zip.closeArchive();
        // closeArchive also clears the password, so it does not carry over to the next archive.
        QVERIFY(zip.password().isEmpty());

        // The next job does not set a password: its archive is not encrypted.
        zip.setFileName(QStringLiteral("C:\\Archive\\Plain.zip"));
        zip.addFiles(stage(QStringLiteral("B.DB"), "b"));
        zip.save();
        zip.closeArchive();

        // The flag field is 1 for the encrypted archive and 0 for the plain one that follows.
        QVERIFY(python(ListScript, {native(QStringLiteral("Archive\\Mail.zip")), QStringLiteral("mailpw")})
                    .out.startsWith(QStringLiteral("tmpArchive/A.DB\t8\t1\t")));
        QVERIFY(python(ListScript, {native(QStringLiteral("Archive\\Plain.zip"))})
                    .out.startsWith(QStringLiteral("tmpArchive/B.DB\t8\t0\t")));

        zip.setPassword(QStringLiteral("x"));
        zip.clearPassword();
        QVERIFY(zip.password().isEmpty());
    }

    void saveKeepsEventsFlowingAndReportsProgress()
    {
        QDir().mkpath(native(QStringLiteral("Archive")));
        ZipComponent zip;
        zip.setFileName(QStringLiteral("C:\\Archive\\Big.zip"));
        // Two files of equal size (1 MiB each), so total progress passes 50 exactly after the
        // first.
        zip.addFiles(stage(QStringLiteral("One.DB"), randomBytes(1 << 20, 4)));
        zip.addFiles(stage(QStringLiteral("Two.DB"), randomBytes(1 << 20, 5)));

        QList<int> items, totals;
        bool offThread = false;
        connect(&zip, &ZipComponent::itemProgress, this, [&](int p) {
            offThread |= QThread::currentThread() != qApp->thread();
            items.append(p);
        });
        connect(&zip, &ZipComponent::totalProgress, this, [&](int p) {
            offThread |= QThread::currentThread() != qApp->thread();
            totals.append(p);
        });
        bool pendingEventRan = false;
        // Queued before save, this runs only if save serves the event loop while it writes.
        QMetaObject::invokeMethod(
            this, [&] { pendingEventRan = true; }, Qt::QueuedConnection);

        zip.save();

        QVERIFY(pendingEventRan); // the caller's events were served while the archive was written
        // Progress signals must reach their slots on the main thread.
        QVERIFY(!offThread);
        QVERIFY(totals.contains(50)); // the first of two equal files done
        QCOMPARE(totals.last(), 100);
        QVERIFY(std::is_sorted(totals.begin(), totals.end()));
        // Item progress restarts for each file, so 100 appears at least once per file.
        QVERIFY(items.count(100) >= 2);
        QVERIFY(items.contains(0));

        zip.resetMeter();
        // resetMeter sends item progress 0.
        QCOMPARE(items.last(), 0);
    }

    void extractsByMask_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QStringList>("expected");
        const QStringList all = {QStringLiteral("History.DB"), QStringLiteral("History.PX"),
                                 QStringLiteral("Notes.txt"), QStringLiteral("README")};
        // Masks work as on DOS: "*.*" matches every name, README too even though it has no dot.
        QTest::newRow("everything") << "*.*" << all;
        QTest::newRow("one extension") << "*.DB" << QStringList{QStringLiteral("History.DB")};
        QTest::newRow("case ignored")
            << "history.*" << QStringList{QStringLiteral("History.DB"), QStringLiteral("History.PX")};
        // A mask without wildcards matches one name, letter case ignored.
        QTest::newRow("exact name") << "NOTES.TXT" << QStringList{QStringLiteral("Notes.txt")};
        // "?" stands for exactly one character: H*.?X matches History.PX only.
        QTest::newRow("question marks") << "H*.?X" << QStringList{QStringLiteral("History.PX")};
        // "README.*" also matches README, the name without an extension.
        QTest::newRow("no extension") << "README.*" << QStringList{QStringLiteral("README")};
        QTest::newRow("nothing") << "*.mem" << QStringList{};
    }
    void extractsByMask()
    {
        QFETCH(QString, mask);
        QFETCH(QStringList, expected);
        const QHash<QString, QByteArray> files = {
            {QStringLiteral("History.DB"), randomBytes(70000, 8)},
            {QStringLiteral("History.PX"), textBytes(9000, 9)},
            {QStringLiteral("Notes.txt"), "notes"},
            {QStringLiteral("README"), "read me"},
        };
        const QDateTime stamp(QDate(2005, 3, 7),
                              QTime(16, 5, 8)); // even seconds: the archive keeps 2-second steps
        makeArchive(QStringLiteral("All.zip"), files, {}, stamp);

        QDir().mkpath(native(QStringLiteral("Restore")));
        ZipComponent zip;
        zip.setFileName(QStringLiteral("C:\\Archive\\All.zip"));
        zip.setBaseDirectory(QStringLiteral("C:\\Restore"));
        QList<int> totals;
        connect(&zip, &ZipComponent::totalProgress, this, [&](int p) { totals.append(p); });
        const ZipExtractResult result = zip.extractFiles(mask);

        // extracted counts files written; with no file left unwritten, failed stays empty.
        QCOMPARE(result.extracted, expected.size());
        QVERIFY(result.failed.isEmpty());
        QStringList sortedExpected = expected;
        sortedExpected.sort();
        QCOMPARE(filesUnder(native(QStringLiteral("Restore"))), sortedExpected);
        for (const QString &name : expected) {
            const QString path = native(QStringLiteral("Restore\\") + name);
            QCOMPARE(readAll(path), files.value(name));
            // Each file gets back the time stored in the archive.
            QCOMPARE(QFileInfo(path).lastModified(), stamp);
        }
        QCOMPARE(totals.last(), 100);
    }

    void hostileNamesStayInTheBaseFolder()
    {
        const QString archive = native(QStringLiteral("Archive\\Hostile.zip"));
        QDir().mkpath(native(QStringLiteral("Archive")));
        // Each entry holds its own name as text, so a written file shows which entry it came from.
        const QStringList names = {QStringLiteral("../../evil.txt"),
                                   QStringLiteral("C:\\x.txt"),
                                   QStringLiteral("/etc/x"),
                                   QStringLiteral("sub/dir/ok.txt"),
                                   QStringLiteral("..\\..\\back.txt"),
                                   QStringLiteral("a/.."),
                                   QStringLiteral("C:drive.txt"),
                                   QStringLiteral("dir/"),
                                   QStringLiteral("s/. ."),
                                   QStringLiteral("file.txt:stream")};
        const Run crafted = python(CraftScript, QStringList{archive} + names);
        QVERIFY2(crafted.exitCode == 0, qPrintable(crafted.out));

        QDir().mkpath(native(QStringLiteral("Data\\Deep\\Base")));
        ZipComponent zip;
        zip.setFileName(QStringLiteral("C:\\Archive\\Hostile.zip"));
        zip.setBaseDirectory(QStringLiteral("C:\\Data\\Deep\\Base"));
        QStringList failed;
        try {
            zip.extractFiles(QStringLiteral("*.*"));
            // Reaching this line means extraction ended without a ZipError, so the test fails.
            QFAIL("unsafe names were not reported");
        } catch (const ZipError &error) {
            failed = error.failedEntries();
        }
        // Four names are refused and listed in archive order; the others are written under their
        // last part: evil.txt, x.txt, x, ok.txt and back.txt, while "dir/" writes no file.
        QCOMPARE(failed, (QStringList{QStringLiteral("a/..: unsafe entry name, not extracted"),
                                      QStringLiteral("C:drive.txt: unsafe entry name, not extracted"),
                                      QStringLiteral("s/. .: unsafe entry name, not extracted"),
                                      QStringLiteral("file.txt:stream: unsafe entry name, not extracted")}));

        // Everything written is in the base folder, under its bare name.
        const QString base = QStringLiteral("dosdevices/c:/Data/Deep/Base/");
        // The whole prefix is listed, so a file written anywhere but the base folder would show up
        // here.
        QCOMPARE(filesUnder(m_wine->prefix()),
                 (QStringList{QStringLiteral("dosdevices/c:/Archive/Hostile.zip"),
                              base + QStringLiteral("back.txt"), base + QStringLiteral("evil.txt"),
                              base + QStringLiteral("ok.txt"), base + QStringLiteral("x"),
                              base + QStringLiteral("x.txt")}));
        QCOMPARE(readAll(native(QStringLiteral("Data\\Deep\\Base\\evil.txt"))), QByteArray("../../evil.txt"));
        QCOMPARE(readAll(native(QStringLiteral("Data\\Deep\\Base\\x"))), QByteArray("/etc/x"));
    }

    void damagedEntryKeepsTheGoodFile_data()
    {
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<bool>("existing");
        QTest::newRow("plain over existing") << false << true;
        QTest::newRow("plain, new file") << false << false;
        QTest::newRow("encrypted over existing") << true << true;
    }
    void damagedEntryKeepsTheGoodFile()
    {
        QFETCH(bool, encrypted);
        QFETCH(bool, existing);
        const QString password = encrypted ? QStringLiteral("pw") : QString();
        makeArchive(QStringLiteral("Damaged.zip"), {{QStringLiteral("Data.DB"), randomBytes(60000, 10)}},
                    password);

        // Spoil bytes inside the first entry's data (libzip writes it first, at offset 0).
        const QString archive = native(QStringLiteral("Archive\\Damaged.zip"));
        QByteArray bytes = readAll(archive);
        // The archive must begin with a local file header, the first entry's.
        QVERIFY(bytes.startsWith("PK\3\4"));
        // The local header is 30 fixed bytes, then the name, whose length is at bytes 26 and 27,
        // then the extra field, whose length is at 28 and 29, both little-endian. For
        // tmpArchive/Data.DB, 18 bytes long, the data starts at 48 plus the extra length.
        const int dataStart =
            30 + quint8(bytes[26]) + 256 * quint8(bytes[27]) + quint8(bytes[28]) + 256 * quint8(bytes[29]);
        // Eight bytes 20000 into the data are flipped, well inside the 60000-byte entry.
        for (int i = 0; i < 8; ++i)
            bytes[dataStart + 20000 + i] = char(bytes[dataStart + 20000 + i] ^ 0x5a);
        writeFile(archive, bytes);

        const QString restore = native(QStringLiteral("Restore"));
        QDir().mkpath(restore);
        if (existing)
            writeFile(restore + QStringLiteral("/Data.DB"), "GOOD DATA");

        ZipComponent zip;
        zip.setFileName(QStringLiteral("C:\\Archive\\Damaged.zip"));
        // A base folder given with a trailing backslash is accepted like one without.
        zip.setBaseDirectory(QStringLiteral("C:\\Restore\\"));
        zip.setPassword(password);
        int asked = 0;
        // The handler counts its calls and gives a password that does not open the archive.
        zip.setNeedPasswordHandler([&] {
            ++asked;
            return QStringLiteral("fallback");
        });
        const QStringList expectedFailure = {
            QStringLiteral("tmpArchive/Data.DB: wrong password or damaged archive")};
        if (encrypted) {
            // The right password fails on the data, so another password is asked for and fails too;
            // the need-password answer is the report.
            const ZipExtractResult result = zip.extractFiles(QStringLiteral("*.*"));
            QCOMPARE(result.extracted, 0);
            QCOMPARE(result.failed, expectedFailure);
            // The handler is asked once only, for the single entry.
            QCOMPARE(asked, 1);
        } else {
            try {
                zip.extractFiles(QStringLiteral("*.*"));
                QFAIL("a damaged entry was not reported");
            } catch (const ZipError &error) {
                QCOMPARE(error.failedEntries(), expectedFailure);
                QVERIFY(error.message().contains(QStringLiteral("wrong password or damaged archive")));
            }
            // A plain entry never asks for a password.
            QCOMPARE(asked, 0);
        }
        // A failed entry leaves no file behind, and an existing file keeps its old contents.
        QCOMPARE(filesUnder(restore), existing ? QStringList{QStringLiteral("Data.DB")} : QStringList{});
        if (existing)
            QCOMPARE(readAll(restore + QStringLiteral("/Data.DB")), QByteArray("GOOD DATA"));
    }

    void needPasswordAskedOnce_data()
    {
        QTest::addColumn<QString>("archivePassword");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<int>("asked");
        QTest::addColumn<bool>("extracted");
        QTest::newRow("right password") << "right"
                                        << "right"
                                        << "fallback" << 0 << true;
        // A wrong password asks the handler once; its answer opens the entry.
        QTest::newRow("wrong, fallback fits") << "right"
                                              << "wrong"
                                              << "right" << 1 << true;
        QTest::newRow("none given, fallback fits") << "right"
                                                   << ""
                                                   << "right" << 1 << true;
        // When the handler's answer is wrong too, the entry fails and is counted once.
        QTest::newRow("wrong, fallback wrong") << "right"
                                               << "wrong"
                                               << "nope" << 1 << false;
        // An entry that is not encrypted never asks, whatever password is set.
        QTest::newRow("not encrypted") << ""
                                       << "unused"
                                       << "nope" << 0 << true;
    }
    void needPasswordAskedOnce()
    {
        QFETCH(QString, archivePassword);
        QFETCH(QString, password);
        QFETCH(QString, fallback);
        QFETCH(int, asked);
        QFETCH(bool, extracted);
        const QByteArray contents = textBytes(20000, 11);
        makeArchive(QStringLiteral("Pw.zip"), {{QStringLiteral("Sched.DB"), contents}}, archivePassword);
        const QString target = native(QStringLiteral("Restore\\Sched.DB"));
        // The existing target must stay as it was when extraction fails.
        writeFile(target, "GOOD DATA");

        ZipComponent zip;
        zip.setFileName(QStringLiteral("C:\\Archive\\Pw.zip"));
        zip.setBaseDirectory(QStringLiteral("C:\\Restore"));
        zip.setPassword(password);
        int calls = 0;
        zip.setNeedPasswordHandler([&] {
            ++calls;
            return fallback;
        });
        const ZipExtractResult result = zip.extractFiles(QStringLiteral("*.DB"));
        QCOMPARE(calls, asked);
        QCOMPARE(result.extracted, extracted ? 1 : 0);
        QCOMPARE(result.failed.size(), extracted ? 0 : 1);
        QCOMPARE(readAll(target), extracted ? contents : QByteArray("GOOD DATA"));
        // After success or failure alike, the target is the only file in the folder.
        QCOMPARE(filesUnder(native(QStringLiteral("Restore"))), QStringList{QStringLiteral("Sched.DB")});
    }

    void encryptedEntryWithoutHandlerIsReported()
    {
        makeArchive(QStringLiteral("Pw.zip"), {{QStringLiteral("Sched.DB"), "secret"}},
                    QStringLiteral("right"));
        QDir().mkpath(native(QStringLiteral("Restore")));
        ZipComponent zip;
        zip.setFileName(QStringLiteral("C:\\Archive\\Pw.zip"));
        zip.setBaseDirectory(QStringLiteral("C:\\Restore"));
        // An encrypted entry with no password and no handler throws, and nothing is written.
        QVERIFY_THROWS_EXCEPTION(ZipError, zip.extractFiles(QStringLiteral("*.*")));
        QVERIFY(filesUnder(native(QStringLiteral("Restore"))).isEmpty());
    }

    void overwriteIsAskedFirst_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("replace") << true;
        QTest::newRow("keep") << false;
    }
    void overwriteIsAskedFirst()
    {
        QFETCH(bool, replace);
        makeArchive(QStringLiteral("Set.zip"), {{QStringLiteral("Machine.DB"), "new machine"},
                                                {QStringLiteral("Scripts.DB"), "new scripts"}});
        // The existing file differs only in letter case, so the overwrite handler must still be
        // asked.
        writeFile(native(QStringLiteral("Restore\\machine.db")),
                  "old machine"); // other letter case, same file

        ZipComponent zip;
        zip.setFileName(QStringLiteral("C:\\Archive\\Set.zip"));
        zip.setBaseDirectory(QStringLiteral("C:\\Restore"));
        QStringList asked;
        zip.setConfirmOverwriteHandler([&](const QString &name) {
            asked.append(name);
            return replace;
        });
        const ZipExtractResult result = zip.extractFiles(QStringLiteral("*.*"));

        // The question names the base folder and the name as the archive spells it.
        QCOMPARE(asked, QStringList{QStringLiteral("C:\\Restore\\Machine.DB")});
        QCOMPARE(result.extracted, replace ? 2 : 1);
        // A refused overwrite counts as declined, not as failed.
        QCOMPARE(result.declined, replace ? 0 : 1);
        QCOMPARE(filesUnder(native(QStringLiteral("Restore"))),
                 (QStringList{QStringLiteral("Scripts.DB"), QStringLiteral("machine.db")}));
        QCOMPARE(readAll(native(QStringLiteral("Restore\\machine.db"))),
                 replace ? QByteArray("new machine") : QByteArray("old machine"));
    }

    void readsEveryLayout_data()
    {
        QTest::addColumn<QString>("layout");
        // One row per layout that LayoutScript knows; each writes a different archive shape
        // holding the same files.
        for (const char *layout : {"deflated", "stored", "comment", "prefix", "streamed", "large", "zip64"})
            QTest::newRow(layout) << QString::fromLatin1(layout);
    }
    // Every layout gives the stored bytes, by extractFiles and by writeEntry alike.
    void readsEveryLayout()
    {
        QFETCH(QString, layout);
        const QString expect = native(QStringLiteral("Expect"));
        QDir().mkpath(expect);
        QDir().mkpath(native(QStringLiteral("Archive")));
        const Run made = python(LayoutScript, {native(QStringLiteral("Archive\\Layout.zip")), layout, expect});
        QVERIFY2(made.exitCode == 0, qPrintable(made.out));
        const QStringList names = filesUnder(expect);
        // At least Small.DB, Empty.DB and Random.DB; the large layout adds Large.DB.
        QVERIFY(names.size() >= 3);

        const QString restore = native(QStringLiteral("Restore"));
        const QString aside = native(QStringLiteral("Aside"));
        QDir().mkpath(restore);
        QDir().mkpath(aside);
        ZipComponent zip;
        zip.setFileName(QStringLiteral("C:\\Archive\\Layout.zip"));
        zip.setBaseDirectory(QStringLiteral("C:\\Restore"));
        // Extraction by mask must write one file for each expected file, the empty one too.
        QCOMPARE(zip.extractFiles(QStringLiteral("*.*")).extracted, names.size());
        for (const ZipEntry &entry : zip.entries()) {
            QString error;
            // writeEntry writes each entry to a named path, here its bare name in another folder.
            QCOMPARE(zip.writeEntry(entry, aside + u'/' + entry.bare, &error), ZipComponent::EntryResult::Ok);
        }
        QCOMPARE(filesUnder(restore), names);
        QCOMPARE(filesUnder(aside), names);
        for (const QString &name : names) {
            const QByteArray expected = readAll(expect + u'/' + name);
            QVERIFY2(readAll(restore + u'/' + name) == expected, qPrintable(name));
            QVERIFY2(readAll(aside + u'/' + name) == expected, qPrintable(name));
        }
    }

    // Thousands of entries are written and placed in several batches: every file arrives with its
    // own contents, a name met twice is asked about and the later entry wins, and nothing of the
    // work is left beside the files.
    void manyEntriesAcrossBatches()
    {
        // 2100 entries plus late/F0.DB make 2101 entries but 2100 files, because F0.DB appears
        // twice.
        constexpr int Count = 2100;
        QDir().mkpath(native(QStringLiteral("Archive")));
        const Run crafted = python(ManyScript, {native(QStringLiteral("Archive\\Many.zip")), QString::number(Count)});
        QVERIFY2(crafted.exitCode == 0, qPrintable(crafted.out));
        const QString restore = native(QStringLiteral("Restore"));
        QDir().mkpath(restore);

        ZipComponent zip;
        zip.setFileName(QStringLiteral("C:\\Archive\\Many.zip"));
        zip.setBaseDirectory(QStringLiteral("C:\\Restore"));
        QStringList asked;
        zip.setConfirmOverwriteHandler([&](const QString &name) {
            asked.append(name);
            return true;
        });
        const ZipExtractResult result = zip.extractFiles(QStringLiteral("*.DB"));

        // Both F0.DB entries count as extracted.
        QCOMPARE(result.extracted, Count + 1);
        // Only the second F0.DB finds a file already there, so it alone is asked about.
        QCOMPARE(asked, QStringList{QStringLiteral("C:\\Restore\\F0.DB")});
        const QStringList files = filesUnder(restore);
        QCOMPARE(files.size(), Count);
        // Top-level entries, folders and hidden ones included, must number 2100, so no work file
        // or folder stays in the base folder.
        QCOMPARE(QDir(restore).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), Count);
        QCOMPARE(readAll(restore + QStringLiteral("/F0.DB")), QByteArray("late"));
        // Every 97th file is checked against its own "<i>" repeated 40 times, as ManyScript wrote
        // it.
        for (int i = 1; i < Count; i += 97)
            QCOMPARE(readAll(restore + QStringLiteral("/F%1.DB").arg(i)), QByteArray::number(i).repeated(40));
        QCOMPARE(readAll(restore + QStringLiteral("/F%1.DB").arg(Count - 1)),
                 QByteArray::number(Count - 1).repeated(40));
    }

    void extractionWithoutFolderFails()
    {
        makeArchive(QStringLiteral("Set.zip"), {{QStringLiteral("Machine.DB"), "m"}});
        ZipComponent zip;
        zip.setFileName(QStringLiteral("C:\\Archive\\Set.zip"));
        // No base folder set: extraction throws.
        QVERIFY_THROWS_EXCEPTION(ZipError, zip.extractFiles(QStringLiteral("*.*"))); // no base folder set
        zip.setBaseDirectory(QStringLiteral("C:\\Missing"));
        QVERIFY_THROWS_EXCEPTION(ZipError, zip.extractFiles(QStringLiteral("*.*")));
        // A base folder that does not exist throws and is not created.
        QVERIFY(!QFileInfo::exists(native(QStringLiteral("Missing"))));
    }

    void zipBombsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<QString>("said");
        const QString shared = QStringLiteral("share the same bytes of the file");
        const QString expands = QStringLiteral("more than 200 times their packed size");
        // Forty records point at the same data of one entry.
        QTest::newRow("40 records on one entry") << overlappingZip(40, "Report", 256 * 1024) << shared;
        QList<CraftedEntry> inside(2);
        inside[0] = {"Sched.DB", randomBytes(20000, 3)};
        inside[1] = {"Machine.DB", {}, -1, 0, 2000};
        // The second entry's record lies inside the first entry's data, so both read the same
        // bytes.
        QTest::newRow("a record inside another's data") << craftZip(inside) << shared;
        // The entry claims nearly 4 GiB for 1000 bytes of data.
        QTest::newRow("a size far beyond its data")
            << craftZip({{"AllPolls.DB", QByteArray(1000, 'x'), 0xfffffff0}}) << expands;
        // Zeros pack tightly, so 80 MiB comes from a small archive and passes the expansion limit.
        QTest::newRow("80 MiB of zeros in 80 KiB") << craftZip({{"Sched.DB", QByteArray(80 << 20, '\0')}}) << expands;
    }
    // Before anything is written, and whichever way the entries are written: the folder keeps
    // only what it held.
    void zipBombsAreRefused()
    {
        QFETCH(QByteArray, archive);
        QFETCH(QString, said);
        writeFile(native(QStringLiteral("Archive\\Bomb.zip")), archive);
        const QString restore = native(QStringLiteral("Restore"));
        writeFile(restore + QStringLiteral("/Keep.DB"), "kept");

        ZipComponent zip;
        zip.setFileName(QStringLiteral("C:\\Archive\\Bomb.zip"));
        zip.setBaseDirectory(QStringLiteral("C:\\Restore"));
        QString message;
        try {
            zip.extractFiles(QStringLiteral("*.*"));
        } catch (const ZipError &e) {
            message = e.message();
        }
        // The refusal names the archive by its Windows path and gives the reason the row expects.
        QVERIFY2(message.startsWith(QLatin1String("The archive C:\\Archive\\Bomb.zip is refused")) &&
                     message.contains(said),
                 qPrintable(message));

        const QList<ZipEntry> entries = zip.entries();
        message.clear();
        try {
            // checkExtraction refuses the same entries on its own, without extracting.
            zip.checkExtraction(entries, QStringLiteral("C:\\Restore"));
        } catch (const ZipError &e) {
            message = e.message();
        }
        QVERIFY2(message.contains(said), qPrintable(message));
        // For overlapping data writeEntry also throws, even with no check before it.
        if (said.startsWith(QLatin1String("share"))) {
            QString error;
            QVERIFY_THROWS_EXCEPTION(ZipError, zip.writeEntry(entries.first(), restore + QStringLiteral("/New.DB"), &error));
        }
        // Whichever way it was tried, the folder still holds only Keep.DB.
        QCOMPARE(filesUnder(restore), QStringList{QStringLiteral("Keep.DB")});
    }

    // Data that packs very well is no bomb while it stays small: an empty table's zeros come out.
    void wellPackedSmallDataIsExtracted()
    {
        // 8 MiB of zeros packs just as tightly but must still be extracted.
        const QByteArray zeros(8 << 20, '\0');
        writeFile(native(QStringLiteral("Archive\\Zeros.zip")), craftZip({{"Empty.DB", zeros}}));
        QDir().mkpath(native(QStringLiteral("Restore")));
        ZipComponent zip;
        zip.setFileName(QStringLiteral("C:\\Archive\\Zeros.zip"));
        zip.setBaseDirectory(QStringLiteral("C:\\Restore"));
        QCOMPARE(zip.extractFiles(QStringLiteral("*.*")).extracted, 1);
        QVERIFY(readAll(native(QStringLiteral("Restore\\Empty.DB"))) == zeros);
    }

    void diskIsNeverFilled_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("lies"); // the entry says 5 MiB and inflates to 40
        QTest::addColumn<QString>("said");
        // 300000 bytes divided by 1024 is 292.97, shown as 293.0 kB, more than the 100000 bytes of
        // room.
        const QString refused = QStringLiteral("is refused: its files need 293.0 kB in");
        QTest::newRow("more than is free, in place") << "inplace" << false << refused;
        QTest::newRow("more than is free, checked first") << "checked" << false << refused;
        // A stated 5 MiB fits in the 8 MiB of room, but the real 40 MiB would not.
        QTest::newRow("a stated size that lies, in place") << "inplace" << true << "damaged";
        QTest::newRow("a stated size that lies, new file") << "direct" << true << "damaged";
    }
    // Files that need more than the disk has free are refused before the first byte; an entry
    // is read no further than its stated size, so the room checked is the room it takes.
    void diskIsNeverFilled()
    {
        QFETCH(QString, mode);
        QFETCH(bool, lies);
        QFETCH(QString, said);
        const QString archive = native(QStringLiteral("Archive\\AllFiles 1.zip"));
        // The crafted entry states 5 MiB while its data inflates to 40 MiB.
        if (lies)
            writeFile(archive, craftZip({{"Big.DB", QByteArray(40 << 20, '\0'), 5 << 20}}));
        else
            makeArchive(QStringLiteral("AllFiles 1.zip"), {{QStringLiteral("AllPolls.DB"), randomBytes(300000, 7)}});
        QTemporaryDir small;
        QString output;
        const ChildEnd end =
            runThisAsChild({QStringLiteral("--extract"), mode, archive, small.path()}, &output,
                           lies ? fullDiskEnvironment(small.path(), 8 << 20) : fullDiskEnvironment(small.path(), 100000, true));
        QCOMPARE(end, ChildEnd::Failed);
        // The failure comes before any write that could fill the disk, so "the disk is full" never
        // appears.
        QVERIFY2(output.contains(said) && !output.contains(QLatin1String("the disk is full")), qPrintable(output));
        // Refused or stopped, the child leaves no file in the folder.
        QCOMPARE(filesUnder(small.path()), QStringList());
    }

    void diskFullIsSaid_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<qint64>("room");
        QTest::newRow("in place, nothing fits") << "inplace" << qint64(0);
        // With part of the room, some data lands before the write fails, the case where a partial
        // file could stay.
        QTest::newRow("in place, part fits") << "inplace" << qint64(100000);
        QTest::newRow("new file, nothing fits") << "direct" << qint64(0);
        QTest::newRow("new file, part fits") << "direct" << qint64(100000);
    }

    // Extracting onto a full disk says so and names the file (not "Unknown error"), and leaves no
    // half-written file. The child's writes into the folder fail once the room is used up.
    void diskFullIsSaid()
    {
        QFETCH(QString, mode);
        QFETCH(qint64, room);
        makeArchive(QStringLiteral("AllFiles 1.zip"), {{QStringLiteral("AllPolls.DB"), randomBytes(300000, 7)}});
        QTemporaryDir small;
        QString output;
        const ChildEnd end = runThisAsChild({QStringLiteral("--extract"), mode, native(QStringLiteral("Archive\\AllFiles 1.zip")), small.path()},
                                            &output, fullDiskEnvironment(small.path(), room));
        QCOMPARE(end, ChildEnd::Failed);
        // The message names the file's full native path and says the disk is full.
        QVERIFY2(output.contains(small.path() + QStringLiteral("/AllPolls.DB")) &&
                     output.contains(QLatin1String("the disk is full")),
                 qPrintable(output));
        QVERIFY2(!output.contains(QLatin1String("Unknown error")), qPrintable(output));
        QCOMPARE(filesUnder(small.path()), QStringList());
    }
};

namespace {

// The child of diskFullIsSaid and diskIsNeverFilled: extracts every entry of the archive into the
// folder, in place (extractFiles) or as new files (writeEntry, checked first or not), and prints
// what failed.
int extractChild(const QString &mode, const QString &archive, const QString &folder)
{
    // Opening may throw too; setFileName runs outside the try, so that ends the child without its
    // own message.
    ZipComponent zip;
    zip.setFileName(archive);
    try {
        if (mode == QLatin1String("inplace")) {
            zip.setBaseDirectory(folder);
            zip.extractFiles(QStringLiteral("*.*"));
        } else {
            // In the checked mode, the whole set is checked against the folder before the first
            // entry is written.
            if (mode == QLatin1String("checked"))
                zip.checkExtraction(zip.entries(), folder);
            for (const ZipEntry &entry : zip.entries()) {
                const QString target = folder + u'/' + entry.bare;
                QString error;
                if (zip.writeEntry(entry, target, &error) != ZipComponent::EntryResult::Ok) {
                    // An empty error prints "damaged", the text the lying-size rows look for.
                    qWarning("%s: %s", qPrintable(target), error.isEmpty() ? "damaged" : qPrintable(error));
                    return 2;
                }
            }
        }
    } catch (const ZipError &e) {
        qWarning("%s", qPrintable(e.message()));
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Exactly four arguments after the program name, led by "--extract", run the child; anything
    // else runs the tests.
    if (argc == 5 && qstrcmp(argv[1], "--extract") == 0)
        return extractChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                            QString::fromLocal8Bit(argv[4]));
    TestZipComponent test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_zipcomponent.moc"
