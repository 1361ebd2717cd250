// The All Files archive against Info-ZIP on the same Data Directory, in one run.
//
// Makes a Data Directory of about 500 MB from generated polling tables (realistic Paradox data,
// compressing about 4:1) with its "Program Data" and "Program Exports", then, in turns, archives
// it with the All Files category of the Archive Job (three folder searches, staging copies,
// deflate level 6, the check of the saved archive) and with `zip -6 -r`, and extracts the job's
// archive with the ZIP component and with `unzip`. Prints the median times and the median of the
// pairwise ratios.
//
// With --files N, N small register-program files (1-3 KB each) are added to "Program Data", as a
// store with many registers has them: the run then shows how the cost grows with the file count.
// With --threads N the job deflates on N threads (0: libzip alone, one entry after the other;
// the default: one thread per core). `7z a -tzip -mx=5 -mmt=2` is timed beside zip when 7z is
// installed. The peak memory of the process is printed before the first job and after the runs.
// With --big MB one more table of that size (generated tables one after the other) is added: one
// large file, to see whether it leaves cores idle.
// With --job-only 1 only the Archive Job runs (no zip, 7z or extraction): for memory on large data.
// With --extract-only 1 the job runs once and each run only extracts its archive, with the ZIP
// component and with `unzip` in alternating order (for profiling the extraction alone).
//
// Usage: bench_archive [--mb SIZE] [--files N] [--runs N] [--threads N] [--big MB] [--job-only 1]
//                      [--extract-only 1] [--dir FOLDER]

#include "archive/archivecategories.h"
#include "archive/archivejob.h"
#include "archive/zipcomponent.h"
#include "autorun/consoleuserinterface.h"
#include "base/appstate.h"
#include "datadirs/aliasconfig.h"
#include "platform/clock.h"
#include "platform/datetimetext.h"
#include "platform/paths.h"
#include "tools/polldatagenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

namespace {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0.0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

qint64 folderBytes(const QString &folder, int *files = nullptr)
{
    qint64 total = 0;
    int count = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        total += it.nextFileInfo().size();
        ++count;
    }
    if (files)
        *files = count;
    return total;
}

// Largest resident size of this process so far, in MiB.
long peakMemoryMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// The tools compared run in the environment the benchmark was started in, as from a shell.
QProcessEnvironment &toolEnvironment()
{
    static QProcessEnvironment environment;
    return environment;
}

double timeProcess(const QString &program, const QStringList &arguments, const QString &workingFolder = {})
{
    QProcess process;
    process.setProcessEnvironment(toolEnvironment());
    process.setWorkingDirectory(workingFolder);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        out() << program << " failed: " << process.readAllStandardError() << Qt::endl;
        std::exit(1);
    }
    return timer.nsecsElapsed() / 1e9;
}

// Fills the Data Directory with the generated program and export folders and with copies of the
// generated tables under new names until it holds about the wanted size: every file is compressed
// on its own, so each keeps its table's ratio.
void buildDataDirectory(const QString &seedFolder, const QString &dataFolder, qint64 wantedBytes)
{
    QDir().mkpath(dataFolder);
    qint64 total = 0;
    for (const QString &sub : {QStringLiteral("Program Data"), QStringLiteral("Program Exports")}) {
        QDir().mkpath(dataFolder + u'/' + sub);
        for (const QFileInfo &file : QDir(seedFolder + u'/' + sub).entryInfoList(QDir::Files, QDir::Name)) {
            if (!QFile::copy(file.filePath(), dataFolder + u'/' + sub + u'/' + file.fileName())) {
                out() << "cannot write " << dataFolder << u'/' << sub << Qt::endl;
                std::exit(1);
            }
            total += file.size();
        }
    }
    const QFileInfoList tables = QDir(seedFolder).entryInfoList(QDir::Files, QDir::Name);
    for (int copy = 0; total < wantedBytes; ++copy) {
        for (const QFileInfo &table : tables) {
            const QString name =
                copy == 0 ? table.fileName() : QStringLiteral("Y%1_%2").arg(copy).arg(table.fileName());
            if (!QFile::copy(table.filePath(), dataFolder + u'/' + name)) {
                out() << "cannot write " << dataFolder << u'/' << name << Qt::endl;
                std::exit(1);
            }
            total += table.size();
            if (total >= wantedBytes)
                break;
        }
    }
}

// Small program files as the register programs leave them: a header, then rows that repeat with
// small changes, so they compress about as the real ones do.
void addSmallFiles(const QString &dataFolder, int count)
{
    const QString folder = dataFolder + QStringLiteral("/Program Data");
    QDir().mkpath(folder);
    quint32 seed = 7;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int rows = 16 + int(seed % 48);
        QByteArray bytes = "PRG" + QByteArray::number(i).rightJustified(8, '0');
        for (int row = 0; row < rows; ++row)
            bytes += "PLU " + QByteArray::number((seed >> 8) % 100000 + row) + " ITEM " +
                     QByteArray::number(row) + " PRICE " + QByteArray::number((seed >> 4) % 5000 + row * 7) +
                     "\r\n";
        QFile file(folder + QStringLiteral("/%1.tEcrPrgPlu.DB").arg(i, 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            out() << "cannot write " << file.fileName() << Qt::endl;
            std::exit(1);
        }
    }
}

// One large table: the generated tables one after the other until it has the wanted size.
void addBigTable(const QString &seedFolder, const QString &dataFolder, qint64 wantedBytes)
{
    QFile big(dataFolder + QStringLiteral("/BigHistory.DB"));
    if (!big.open(QIODevice::WriteOnly)) {
        out() << "cannot write " << big.fileName() << Qt::endl;
        std::exit(1);
    }
    const QFileInfoList tables = QDir(seedFolder).entryInfoList(QDir::Files, QDir::Name);
    while (big.size() < wantedBytes) {
        for (const QFileInfo &table : tables) {
            QFile in(table.filePath());
            if (!in.open(QIODevice::ReadOnly) || big.write(in.readAll()) < 0) {
                out() << "cannot write " << big.fileName() << Qt::endl;
                std::exit(1);
            }
            if (big.size() >= wantedBytes)
                break;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    toolEnvironment() = QProcessEnvironment::systemEnvironment();
    readTimeZoneOnce(); // as the agent does
    QCoreApplication app(argc, argv);
    int megabytes = 500;
    int runs = 3;
    int smallFiles = 0;
    int threads = -1;
    bool jobOnly = false;
    bool extractOnly = false;
    int bigMegabytes = 0;
    QString dir;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--mb")
            megabytes = args[i + 1].toInt();
        else if (args[i] == u"--files")
            smallFiles = args[i + 1].toInt();
        else if (args[i] == u"--runs")
            runs = args[i + 1].toInt();
        else if (args[i] == u"--threads")
            threads = args[i + 1].toInt();
        else if (args[i] == u"--big")
            bigMegabytes = args[i + 1].toInt();
        else if (args[i] == u"--job-only")
            jobOnly = args[i + 1].toInt() != 0;
        else if (args[i] == u"--extract-only")
            extractOnly = args[i + 1].toInt() != 0;
        else if (args[i] == u"--dir")
            dir = args[i + 1];
    }
    QTemporaryDir temp(dir.isEmpty() ? QDir::tempPath() + QStringLiteral("/bench_archive-XXXXXX")
                                     : dir + QStringLiteral("/bench_archive-XXXXXX"));
    if (!temp.isValid() || megabytes <= 0 || runs <= 0 || smallFiles < 0) {
        out() << "usage: bench_archive [--mb SIZE] [--files N] [--runs N] [--threads N] [--big MB] "
                 "[--job-only 1] [--extract-only 1] [--dir FOLDER]"
              << Qt::endl;
        return 2;
    }
    qputenv("WINEPREFIX", QFile::encodeName(temp.filePath(QStringLiteral("wine"))));
    QDir().mkpath(driveFolder(u'c'));
    QDir().mkpath(driveFolder(u'd'));

    // Realistic tables first, then the Data Directory of the wanted size made of them.
    QElapsedTimer made;
    made.start();
    PollDataOptions options;
    options.folder = temp.filePath(QStringLiteral("seed"));
    options.days = 240;
    options.pollsPerDay = 16;
    options.rowsPerReport = 80;
    options.seed = 5;
    try {
        generatePollData(options);
    } catch (const std::exception &e) {
        out() << "generating the tables failed: " << e.what() << Qt::endl;
        return 1;
    }
    const QString dataFolder = toNativePath(QStringLiteral("D:\\Poll\\CRS"));
    buildDataDirectory(options.folder, dataFolder, qint64(megabytes) * 1024 * 1024);
    addSmallFiles(dataFolder, smallFiles);
    if (bigMegabytes > 0)
        addBigTable(options.folder, dataFolder, qint64(bigMegabytes) * 1024 * 1024);
    int fileCount = 0;
    const qint64 dataBytes = folderBytes(dataFolder, &fileCount);
    out() << "Data Directory: " << fileCount << " files, " << dataBytes / (1024 * 1024) << " MB (made in "
          << made.elapsed() / 1000 << " s)" << Qt::endl;
    ZipComponent::setCompressionThreads(threads);
    const bool sevenZip = !QStandardPaths::findExecutable(QStringLiteral("7z")).isEmpty();
    out() << "deflate threads: " << (threads < 0 ? QStringLiteral("one per core") : QString::number(threads))
          << "; peak memory before the first job: " << peakMemoryMiB() << " MiB" << Qt::endl;

    AppState state;
    state.directoryPaths[0] = QStringLiteral("D:\\Poll\\CRS");
    state.aliasChoice = QStringList{QStringLiteral("TESSARY_CRS_DATA")};
    state.aliasSelected = 0;
    state.autoRunMode = true; // results go to the list, nothing is printed
    QString console;
    QTextStream consoleStream(&console);
    ConsoleUserInterface ui(consoleStream);
    ZipComponent zip;
    AliasConfig aliases;
    FlowContext ctx{state, ui, zip, aliases, SystemClock::instance()};

    const ArchiveCategory &allFiles = ArchiveCategories::allFiles();

    const QString infoZipArchive = temp.filePath(QStringLiteral("infozip.zip"));
    const QString sevenZipArchive = temp.filePath(QStringLiteral("7z.zip"));
    const QString keptArchive = temp.filePath(QStringLiteral("job.zip"));
    const QString extractJob = temp.filePath(QStringLiteral("extract-job"));
    const QString extractUnzip = temp.filePath(QStringLiteral("extract-unzip"));
    QList<double> jobTimes, zipTimes, archiveRatios, componentTimes, unzipTimes, extractRatios;
    QList<double> sevenZipTimes, sevenZipRatios;
    qint64 jobSize = 0, zipSize = 0, sevenZipSize = 0;

    // Extraction of the job's archive into a fresh folder, by the ZIP component and by unzip. Each
    // starts with nothing waiting to be written, so the component's syncs never write out what
    // unzip (or the removal of the last run's files) left in the page cache.
    const auto extractWithComponent = [&]() -> double {
        QDir(extractJob).removeRecursively();
        QDir().mkpath(extractJob);
        ::sync();
        QElapsedTimer timer;
        timer.start();
        zip.setBaseDirectory(extractJob);
        zip.setFileName(keptArchive);
        const ZipExtractResult extracted = zip.extractFiles(QStringLiteral("*.*"));
        zip.closeArchive();
        const double component = timer.nsecsElapsed() / 1e9;
        if (extracted.extracted != fileCount) {
            out() << "the ZIP component extracted " << extracted.extracted << " of " << fileCount << Qt::endl;
            std::exit(1);
        }
        return component;
    };
    const auto extractWithUnzip = [&]() -> double {
        QDir(extractUnzip).removeRecursively();
        QDir().mkpath(extractUnzip);
        ::sync();
        return timeProcess(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-j"), keptArchive,
                                                     QStringLiteral("-d"), extractUnzip});
    };

    for (int run = 0; run < runs; ++run) {
        if (extractOnly && run > 0) {
            // Alternating order, so neither side always meets the page cache the other one warmed.
            double component = 0, unzip = 0;
            if (run % 2) {
                component = extractWithComponent();
                unzip = extractWithUnzip();
            } else {
                unzip = extractWithUnzip();
                component = extractWithComponent();
            }
            componentTimes << component;
            unzipTimes << unzip;
            extractRatios << component / unzip;
            out() << "run " << run << ": extract " << component << " s vs unzip " << unzip << " s"
                  << Qt::endl;
            continue;
        }
        state.createdFiles.emplace();
        state.autoRunErrors.reset();
        QElapsedTimer timer;
        timer.start();
        const ArchiveOutcome outcome = ArchiveJob::run(ctx, allFiles);
        const double job = timer.nsecsElapsed() / 1e9;
        if (outcome.status != ArchiveOutcome::Kept || outcome.count != fileCount) {
            out() << "the Archive Job failed: " << outcome.error << console << Qt::endl;
            return 1;
        }
        // The job's Archive Folder goes out of the Data Directory before Info-ZIP reads it.
        QFile::remove(keptArchive);
        QFile::rename(toNativePath(outcome.archivePath), keptArchive);
        QDir(toNativePath(QStringLiteral("D:\\Poll\\CRS\\CRS Archive Folder"))).removeRecursively();
        jobSize = QFileInfo(keptArchive).size();
        if (extractOnly) {
            out() << "archive " << job << " s (" << jobSize / (1024 * 1024) << " MB)" << Qt::endl;
            ++runs; // the job's run extracts nothing
            continue;
        }
        if (jobOnly) {
            jobTimes << job;
            out() << "run " << run + 1 << ": archive " << job << " s (" << jobSize / (1024 * 1024)
                  << " MB); peak memory so far " << peakMemoryMiB() << " MiB" << Qt::endl;
            continue;
        }

        QFile::remove(infoZipArchive);
        const double infoZip = timeProcess(QStringLiteral("zip"),
                                           {QStringLiteral("-6"), QStringLiteral("-q"), QStringLiteral("-r"),
                                            infoZipArchive, QStringLiteral(".")},
                                           dataFolder);
        zipSize = QFileInfo(infoZipArchive).size();
        jobTimes << job;
        zipTimes << infoZip;
        archiveRatios << job / infoZip;
        double seven = 0;
        if (sevenZip) {
            QFile::remove(sevenZipArchive);
            seven = timeProcess(QStringLiteral("7z"),
                                {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mx=5"),
                                 QStringLiteral("-mmt=2"), QStringLiteral("-bd"), sevenZipArchive,
                                 QStringLiteral(".")},
                                dataFolder);
            sevenZipSize = QFileInfo(sevenZipArchive).size();
            QFile::remove(sevenZipArchive);
            sevenZipTimes << seven;
            sevenZipRatios << job / seven;
        }

        const double component = extractWithComponent();
        const double unzip = extractWithUnzip();
        componentTimes << component;
        unzipTimes << unzip;
        extractRatios << component / unzip;
        out() << "run " << run + 1 << ": archive " << job << " s vs zip " << infoZip << " s";
        if (sevenZip)
            out() << " vs 7z " << seven << " s";
        out() << "; extract " << component << " s vs unzip " << unzip << " s" << Qt::endl;
    }

    out() << Qt::endl;
    if (extractOnly) {
        out() << "extract: ZIP component median " << median(componentTimes) << " s, unzip median "
              << median(unzipTimes) << " s; ratio " << median(extractRatios) << Qt::endl;
        return 0;
    }
    if (jobOnly) {
        out() << "archive: All Files median " << median(jobTimes)
              << " s; peak memory of the process: " << peakMemoryMiB() << " MiB" << Qt::endl;
        return 0;
    }
    out() << "archive: All Files median " << median(jobTimes) << " s (" << jobSize / (1024 * 1024)
          << " MB), zip -6 -r median " << median(zipTimes) << " s (" << zipSize / (1024 * 1024) << " MB)"
          << Qt::endl;
    if (sevenZip)
        out() << "archive: 7z a -tzip -mx=5 -mmt=2 median " << median(sevenZipTimes) << " s ("
              << sevenZipSize / (1024 * 1024) << " MB)" << Qt::endl;
    out() << "archive sizes: All Files " << jobSize << " bytes, zip " << zipSize << " bytes (ratio "
          << double(jobSize) / double(zipSize) << ")" << Qt::endl;
    out() << "extract: ZIP component median " << median(componentTimes) << " s, unzip median "
          << median(unzipTimes) << " s" << Qt::endl;
    out() << "ratio All Files / zip -6 -r: " << median(archiveRatios) << Qt::endl;
    if (sevenZip)
        out() << "ratio All Files / 7z -tzip -mx=5 -mmt=2: " << median(sevenZipRatios) << Qt::endl;
    out() << "ratio ZIP component extraction / unzip: " << median(extractRatios) << Qt::endl;
    out() << "peak memory of the process: " << peakMemoryMiB() << " MiB" << Qt::endl;
    return 0;
}
