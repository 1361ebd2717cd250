/*
 * Checks archives with outside tools run as child processes, each through run, which joins the
 * tool's output and maps a crash to -1. archiveProblems runs unzip, zipinfo and a Python zipfile
 * script in that order and returns at the first one that disagrees, so the later checks only meet
 * archives that passed the earlier ones. wrongPassword uses libzip directly to probe the password
 * check of each entry with generated passwords.
 */
#include "support/archivecheck.h"

#include <QFile>
#include <QProcess>

#include <zip.h>

namespace {

// Name, whether the contents equal the source (SHA-256) and the encryption flag of every entry.
const char *const ZipfileScript = R"(
import sys, zipfile, hashlib
archive, pwd = sys.argv[1], sys.argv[2].encode() or None
sources = dict(a.split('=', 1) for a in sys.argv[3:])
with zipfile.ZipFile(archive) as z:
    for i in z.infolist():
        data = z.read(i, pwd=pwd)
        src = sources.get(i.filename)
        same = src is not None and hashlib.sha256(open(src, 'rb').read()).digest() == hashlib.sha256(data).digest()
        print(i.filename, int(same), i.flag_bits & 1, sep='\t')
)";

// Waits at most 120 seconds. A process that did not exit normally reports -1, otherwise its exit
// code, with standard output followed by standard error as one text.
std::pair<int, QString> run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
}

} // namespace

QStringList zipinfoEntries(const QString &nativeArchive)
{
    // -1 prints one name per line; empty lines are dropped so a trailing newline adds no entry.
    return run(QStringLiteral("zipinfo"), {QStringLiteral("-1"), nativeArchive})
        .second.split(u'\n', Qt::SkipEmptyParts);
}

QString sevenZipProblems(const QString &nativeArchive, const QString &password)
{
    // -p always: without it 7z would wait for a password typed at the terminal.
    const auto [tested, out] = run(QStringLiteral("7z"), {QStringLiteral("t"), QStringLiteral("-p") + password,
                                                          QStringLiteral("-bd"), nativeArchive});
    // Both a zero exit and 7z's own success line are required; either one alone counts as a
    // problem.
    if (tested != 0 || !out.contains(QLatin1String("Everything is Ok")))
        return QStringLiteral("7z t: ") + out;
    return {};
}

QString archiveProblems(const QString &nativeArchive, const QStringList &entries, const QStringList &sources,
                        const QString &password, bool encrypted)
{
    QStringList testArgs{QStringLiteral("-t")};
    if (!password.isEmpty())
        testArgs << QStringLiteral("-P") << password;
    const auto [tested, testOut] = run(QStringLiteral("unzip"), testArgs << nativeArchive);
    if (tested != 0 || !testOut.contains(QLatin1String("No errors detected")))
        return QStringLiteral("unzip -t: ") + testOut;

    const QStringList listed = zipinfoEntries(nativeArchive);
    if (listed != entries)
        return QStringLiteral("zipinfo lists:\n  %1\ninstead of:\n  %2")
            .arg(listed.join(QStringLiteral("\n  ")), entries.join(QStringLiteral("\n  ")));

    // The script gets the archive, the password (empty becomes None inside the script) and one
    // "entry=source" pair per entry, matched by position.
    QStringList args{QStringLiteral("-c"), QString::fromUtf8(ZipfileScript), nativeArchive, password};
    for (int i = 0; i < entries.size(); ++i)
        args << entries.at(i) + u'=' + sources.value(i);
    const auto [checked, checkOut] = run(QStringLiteral("/usr/bin/python3"), args);
    QStringList expected;
    for (const QString &entry : entries)
        expected << entry + QStringLiteral("\t1\t") + (encrypted ? u'1' : u'0');
    if (checked != 0 || checkOut.split(u'\n', Qt::SkipEmptyParts) != expected)
        return QStringLiteral("zipfile reads:\n") + checkOut;
    return {};
}

QString wrongPassword(const QString &nativeArchive, bool getsPast)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(nativeArchive).constData(), ZIP_RDONLY, &error);
    if (!zip)
        return {};
    QString found;
    // Tries at most 20000 candidates and stops at the first whose result matches getsPast. The
    // result is empty if none matches or the archive cannot be opened.
    for (int i = 0; i < 20000 && found.isEmpty(); ++i) {
        const QByteArray candidate = "wrong" + QByteArray::number(i);
        bool past = false;
        for (zip_int64_t index = 0; index < zip_get_num_entries(zip, 0); ++index) {
            // Opening an encrypted entry with a candidate password succeeds only past that entry's
            // check; one entry opening is enough to count the candidate as getting past.
            if (zip_file_t *file = zip_fopen_index_encrypted(zip, zip_uint64_t(index), 0, candidate.constData())) {
                zip_fclose(file);
                past = true;
            } else {
                // Clears the error left by the refused open before the next attempt.
                zip_error_clear(zip);
            }
        }
        if (past == getsPast)
            found = QString::fromLatin1(candidate);
    }
    zip_discard(zip);
    return found;
}
