/*
 * Tests DeflatePipeline, which deflates files ahead of the reader and hands out each file's raw
 * deflate stream in plan order, and makeStreamJoinable, which turns a finished deflate piece into
 * one the next piece can follow. Helpers make repeatable, compressible text, deflate a buffer in
 * one go with libdeflate, and inflate with zlib to tell whether bytes form exactly one complete
 * stream. The last test writes the same files twice through ZipComponent, once with 0 compression
 * threads and once with threads. It then requires identical entry headers from a Python script and
 * has unzip and 7-Zip test the threaded archive. The thread count is a static setting of
 * ZipComponent, so that test restores it on exit.
 */
#include "archive/deflatepipeline.h"
#include "archive/zipcomponent.h"
#include "support/archivecheck.h"
#include "support/ftpserver.h"
#include "support/wineprefix.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <libdeflate.h>
#include <zlib.h>

#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Register-report-like text: compresses well, with matches that reach across block borders.
QByteArray textBytes(qsizetype size, quint32 seed)
{
    // Eight words including CRLF; bounded(8) below must match this count.
    static const char *const words[] = {"PLU ", "Dept ", "Total ", "Cash ", "0.00 ", "1200 ", "Void ", "\r\n"};
    // Seeded, so the same size and seed always give the same bytes; failuresStayWithTheirEntry
    // relies on this to rebuild its expected content.
    QRandomGenerator generator(seed);
    QByteArray bytes;
    // The extra room covers the last word overshooting size before truncate cuts it back.
    bytes.reserve(size + 8);
    while (bytes.size() < size)
        bytes += words[generator.bounded(8)];
    bytes.truncate(size);
    return bytes;
}

Bytes deflateWhole(const char *data, size_t size)
{
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(6);
    // The bound guarantees the output fits; compress returns 0 on failure, which would leave an
    // empty vector.
    Bytes out(libdeflate_deflate_compress_bound(compressor, size));
    out.resize(libdeflate_deflate_compress(compressor, data, size, out.data(), out.size()));
    libdeflate_free_compressor(compressor);
    return out;
}

// Inflates a raw deflate stream with zlib; empty optional-like pair when it is not one whole
// stream or bytes follow its end.
std::pair<bool, QByteArray> inflateRaw(const Bytes &stream)
{
    z_stream z{};
    // Negative window bits make zlib read raw deflate with no header or trailer, matching what
    // libdeflate and ZIP entries use.
    inflateInit2(&z, -15);
    z.next_in = const_cast<unsigned char *>(stream.data());
    z.avail_in = uInt(stream.size());
    QByteArray out;
    char buffer[1 << 16];
    int ret = Z_OK;
    while (ret == Z_OK) {
        z.next_out = reinterpret_cast<unsigned char *>(buffer);
        z.avail_out = sizeof buffer;
        ret = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        // When input runs out before the end-of-stream marker, inflate reports Z_BUF_ERROR;
        // breaking here is how a joinable, unfinished piece is detected instead of looping
        // forever.
        if (ret == Z_BUF_ERROR && z.avail_in == 0)
            break;
    }
    // Whole means the final block was reached and no bytes follow it; output so far is returned
    // either way.
    const bool whole = ret == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return {whole, out};
}

// Every entry of an archive as Python's zipfile and the local headers tell it, without what
// depends on the deflate coder (compressed size, offsets): one line per entry.
const char *const HeaderScript = R"(
import sys, zipfile, struct
with zipfile.ZipFile(sys.argv[1]) as z, open(sys.argv[1], 'rb') as f:
    for i in z.infolist():
        f.seek(i.header_offset)
        sig, ver, flags, method, t, d, crc, csize, usize, nlen, elen = struct.unpack('<IHHHHHIIIHH', f.read(30))
        f.read(nlen)
        extra = f.read(elen)
        print(i.filename, i.create_version, i.create_system, i.extract_version, i.flag_bits, i.compress_type,
              i.date_time, i.CRC, i.file_size, i.external_attr, i.internal_attr, i.extra.hex(), i.comment,
              '|', hex(sig), ver, flags, method, t, d, crc if not flags & 8 else '-', usize, extra.hex(),
              sep=' ')
)";

QString run(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    // Waits up to two minutes for the process to finish.
    process.waitForFinished(120000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // stdout then stderr in one string, so a failing check can print everything the tool said.
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

} // namespace

class TestDeflatePipeline : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Pieces deflated on their own and joined read back as the whole, wherever in its last byte
    // each piece's stream happens to end.
    void joinedPiecesInflateToTheWhole_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("pieceSize"); // 0: pieces of varying small sizes
        QTest::newRow("text, 3 pieces") << textBytes(300000, 1) << 100000;
        QTest::newRow("random, 4 pieces") << randomTestBytes(200000) << 50001;
        QTest::newRow("zeros, runs across borders") << QByteArray(150000, '\0') << 40000;
        QTest::newRow("text, many small pieces") << textBytes(60000, 3) << 0;
        QTest::newRow("random, many small pieces") << randomTestBytes(20000) << 0;
        // Piece size equals the data size: one full piece, then an empty last piece, so the
        // joinable path still runs once.
        QTest::newRow("last piece empty") << textBytes(20000, 5) << 20000;
    }
    void joinedPiecesInflateToTheWhole()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, pieceSize);
        // Pieces as a large file is cut into: full ones, and an empty last one when the size is
        // a multiple of the piece size.
        QList<qsizetype> pieces;
        QRandomGenerator sizes(7);
        for (qsizetype left = data.size(); left > 0;) {
            // Varying pieces are 1 to 700 bytes; the last is cut to what is left.
            pieces << std::min<qsizetype>(pieceSize > 0 ? pieceSize : 1 + sizes.bounded(700), left);
            left -= pieces.last();
        }
        if (pieceSize > 0 && data.size() % pieceSize == 0)
            pieces << 0;
        Bytes joined;
        qsizetype offset = 0;
        for (int i = 0; i < pieces.size(); ++i) {
            // Each piece is deflated alone, so no match in it refers back into an earlier piece.
            Bytes piece = deflateWhole(data.constData() + offset, size_t(pieces[i]));
            if (i + 1 < pieces.size()) {
                // All but the last piece are made joinable; they must end with the 00 00 FF FF
                // empty stored block and must not finish the stream on their own. The last stays
                // final, so the joined bytes end properly.
                QVERIFY(makeStreamJoinable(piece));
                QCOMPARE(Bytes(piece.end() - 4, piece.end()), (Bytes{0x00, 0x00, 0xff, 0xff}));
                QVERIFY2(!inflateRaw(piece).first, "a joinable piece must not end the stream");
            }
            joined.insert(joined.end(), piece.begin(), piece.end());
            offset += pieces[i];
        }
        // Guards against a row whose data fits one piece and so never exercises joining.
        QVERIFY(pieces.size() > 1);
        const auto [whole, out] = inflateRaw(joined);
        QVERIFY(whole);
        QCOMPARE(out.size(), data.size());
        QVERIFY(out == data);
    }

    void incompleteStreamIsRefused()
    {
        const QByteArray data = textBytes(50000, 8);
        Bytes stream = deflateWhole(data.constData(), size_t(data.size()));
        Bytes cut(stream.begin(), stream.begin() + qsizetype(stream.size() / 2));
        // Half a stream and bytes that are not deflate at all are both refused rather than
        // patched.
        QVERIFY(!makeStreamJoinable(cut));
        Bytes junk(1000, 0xff);
        QVERIFY(!makeStreamJoinable(junk));
    }

    // The reader gets every file's stream in plan order, each one standard deflate with the CRC
    // and size of the file, whatever the number of workers and however the files fall on blocks.
    void streamsInPlanOrder_data()
    {
        QTest::addColumn<int>("workers");
        QTest::addColumn<qint64>("budget");
        QTest::newRow("one worker") << 1 << qint64(0);
        QTest::newRow("two workers") << 2 << qint64(0);
        QTest::newRow("three workers, one block in flight") << 3 << qint64(64 * 1024);
    }
    void streamsInPlanOrder()
    {
        QFETCH(int, workers);
        QFETCH(qint64, budget);
        constexpr qint64 Block = 64 * 1024;
        QTemporaryDir dir;
        // Sizes sit around block borders: empty, one byte, exactly one block, one past, several
        // blocks plus a few, one short of three blocks, and small.
        const QList<QByteArray> contents = {
            QByteArray(),           textBytes(1, 9),         randomTestBytes(Block),
            textBytes(Block + 1, 11), textBytes(5 * Block + 7, 12), randomTestBytes(3 * Block - 1),
            textBytes(100, 14),
        };
        QStringList paths;
        for (int i = 0; i < contents.size(); ++i) {
            paths << dir.filePath(QStringLiteral("f%1").arg(i));
            QVERIFY(writeTestFile(paths.last(), contents[i]));
        }
        // Worker count and budget come from the row; the block size matches the Block constant
        // above.
        DeflatePipeline pipeline(paths, {workers, Block, budget, 6});
        for (int i = 0; i < contents.size(); ++i) {
            // The planned size is known before the entry is opened and equals the file size.
            QCOMPARE(pipeline.plannedSize(i), contents[i].size());
            QCOMPARE(pipeline.open(i), DeflatePipeline::Failure::None);
            Bytes stream;
            char buffer[5000];
            DeflatePipeline::Failure failure = DeflatePipeline::Failure::None;
            for (;;) {
                // read returns the bytes copied, 0 at the end of the entry, and never a negative
                // value for these readable files.
                const qint64 n = pipeline.read(i, buffer, sizeof buffer, &failure);
                QVERIFY(n >= 0);
                if (n == 0)
                    break;
                stream.insert(stream.end(), buffer, buffer + n);
                // Input counted so far may grow while reading but never past the file size.
                QVERIFY(pipeline.consumedInput(i) <= contents[i].size());
            }
            pipeline.close(i);
            // After close the entry is complete, all input is counted, the compressed size equals
            // what was read and the CRC matches zlib's crc32 of the file.
            QVERIFY(pipeline.complete(i));
            QCOMPARE(pipeline.consumedInput(i), contents[i].size());
            QCOMPARE(pipeline.compressedSize(i), qint64(stream.size()));
            QCOMPARE(pipeline.crc(i), uint32_t(crc32(0, reinterpret_cast<const Bytef *>(contents[i].constData()),
                                                     uInt(contents[i].size()))));
            const auto [whole, out] = inflateRaw(stream);
            QVERIFY2(whole, qPrintable(QStringLiteral("entry %1").arg(i)));
            QVERIFY(out == contents[i]);
        }
    }

    // A file that cannot be read fails its own entry; the entries after it still come, also when
    // the reader passes over entries it does not read.
    void failuresStayWithTheirEntry()
    {
        QTemporaryDir dir;
        const QString good = dir.filePath(QStringLiteral("good"));
        QVERIFY(writeTestFile(good, textBytes(300000, 15)));
        const QString missing = dir.filePath(QStringLiteral("missing"));
        // The missing file sits between readable ones, so its failure must not leak into entries 2
        // and 3.
        DeflatePipeline pipeline({good, missing, good, good}, {2, 64 * 1024, 64 * 1024, 6});
        // Opening entry 1 without ever opening entry 0 passes over entry 0.
        QCOMPARE(pipeline.open(1), DeflatePipeline::Failure::Open); // entry 0 passed over
        char buffer[4096];
        DeflatePipeline::Failure failure = DeflatePipeline::Failure::None;
        // A failed entry reads as -1 and reports the same failure kind as open did.
        QCOMPARE(pipeline.read(1, buffer, sizeof buffer, &failure), qint64(-1));
        QCOMPARE(failure, DeflatePipeline::Failure::Open);
        pipeline.close(1);
        QCOMPARE(pipeline.open(3), DeflatePipeline::Failure::None); // entry 2 passed over
        Bytes stream;
        // Stops at 0 (end) or -1 (failure); a failure would leave a short stream and fail the
        // comparison below.
        for (qint64 n; (n = pipeline.read(3, buffer, sizeof buffer, &failure)) > 0;)
            stream.insert(stream.end(), buffer, buffer + n);
        // Only the inflated bytes are compared; the same seed rebuilds the expected content.
        QVERIFY(inflateRaw(stream).second == textBytes(300000, 15));
    }

    // The archive written with every core deflating ahead holds exactly what libzip alone writes
    // (names, order, sizes, CRCs, times, flags, attributes), and Info-ZIP, 7-Zip and Python read
    // it: an empty file, one that does not compress, one of several blocks, many small ones.
    void sameArchiveAsLibzipAlone_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("threads");
        // -1 is used here for every core, the same value the scope guard below restores.
        QTest::newRow("plain, every core") << QString() << -1;
        QTest::newRow("encrypted, every core") << QStringLiteral("Tess 4ry") << -1;
        QTest::newRow("encrypted, three threads") << QStringLiteral("Ab c9!") << 3;
    }
    void sameArchiveAsLibzipAlone()
    {
        QFETCH(QString, password);
        QFETCH(int, threads);
        // The thread count is a static setting, so it is reset even when a check fails and returns
        // early.
        const auto restore = qScopeGuard([] { ZipComponent::setCompressionThreads(-1); });
        TestWinePrefix prefix;
        QVERIFY(prefix.isValid());

        QStringList windowsPaths;
        QStringList entries;
        QStringList natives;
        // Records three lists in step: the Windows path ZipComponent adds, the entry name expected
        // in the archive, and the native path used to compare contents.
        const auto stage = [&](const QString &name, const QByteArray &bytes) {
            const QString path = QStringLiteral("C:\\tmpArchive\\") + name;
            QVERIFY(prefix.writeFile(path, bytes));
            QFile file(prefix.native(path));
            QVERIFY(file.open(QIODevice::ReadWrite));
            // One fixed modification time for every file, so time fields in the headers do not
            // depend on when the test runs.
            QVERIFY(file.setFileTime(QDateTime(QDate(2005, 3, 7), QTime(16, 5, 8)),
                                     QFileDevice::FileModificationTime));
            windowsPaths << path;
            entries << QStringLiteral("tmpArchive/") + name;
            natives << prefix.native(path);
        };
        stage(QStringLiteral("Empty.VAL"), {});
        stage(QStringLiteral("Random.DB"), randomTestBytes(300000));
        stage(QStringLiteral("Big.DB"), textBytes(5 << 20, 17) + randomTestBytes(100000)); // 2 blocks
        for (int i = 0; i < 300; ++i)
            stage(QStringLiteral("Small%1.MB").arg(i, 3, 10, QLatin1Char('0')), textBytes(i * 7, quint32(i)));
        stage(QStringLiteral("Notes.txt"), QByteArray("hello\r\n"));

        // Each call sets the static thread count before building its ZipComponent; a password is
        // set only for encrypted rows.
        const auto write = [&](const QString &archive, int deflateThreads) {
            ZipComponent::setCompressionThreads(deflateThreads);
            ZipComponent zip;
            zip.setFileName(archive);
            if (!password.isEmpty())
                zip.setPassword(password);
            for (const QString &path : std::as_const(windowsPaths))
                zip.addFiles(path);
            zip.save();
            zip.closeArchive();
        };
        QDir().mkpath(prefix.native(QStringLiteral("C:\\Archive")));
        // 0 threads gives the reference archive written without the parallel deflate.
        write(QStringLiteral("C:\\Archive\\Reference.zip"), 0);
        write(QStringLiteral("C:\\Archive\\Parallel.zip"), threads);
        const QString reference = prefix.native(QStringLiteral("C:\\Archive\\Reference.zip"));
        const QString parallel = prefix.native(QStringLiteral("C:\\Archive\\Parallel.zip"));

        // The last argument tells the check that entries should be encrypted.
        const QString problems = archiveProblems(parallel, entries, natives, password, !password.isEmpty());
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        const QString sevenZip = sevenZipProblems(parallel, password);
        QVERIFY2(sevenZip.isEmpty(), qPrintable(sevenZip));

        int exitCode = -1;
        const QString script = QString::fromUtf8(HeaderScript);
        // The script prints one line per entry, leaving out compressed size and offsets because
        // those depend on the deflate coder.
        const QString referenceHeaders =
            run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, reference}, &exitCode);
        QVERIFY2(exitCode == 0, qPrintable(referenceHeaders));
        const QString parallelHeaders =
            run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, parallel}, &exitCode);
        QVERIFY2(exitCode == 0, qPrintable(parallelHeaders));
        // One line per staged file proves no entry was lost or added.
        QCOMPARE(parallelHeaders.count(u'\n'), entries.size());
        QCOMPARE(parallelHeaders, referenceHeaders);

        // A wrong password must be rejected by both unzip and 7-Zip, not just by the check byte.
        if (!password.isEmpty()) {
            const QString wrong = wrongPassword(parallel);
            run(QStringLiteral("unzip"), {QStringLiteral("-t"), QStringLiteral("-P"), wrong, parallel}, &exitCode);
            QVERIFY(exitCode != 0);
            QVERIFY(!sevenZipProblems(parallel, wrong).isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestDeflatePipeline)
#include "tst_deflatepipeline.moc"
