// The Restore Job on generated polling data: every member puts back the archived state byte for
// byte; a wrong password, a damaged or truncated archive and a full disk leave the live folder as
// it was; a restore killed at every step is finished or undone by the start-up check.

#include "archive/archivecategories.h"
#include "archive/archivejob.h"
#include "tools/polldatagenerator.h"
#include "platform/filetransaction.h"
#include "platform/paths.h"
#include "restore/restorejob.h"
#include "restore/restorerecovery.h"
#include "base/joblock.h"
#include "base/modalresult.h"
#include "support/archivecheck.h"
#include "support/archivefixture.h"
#include "support/craftedzip.h"
#include "support/lockholder.h"
#include "support/killpoint.h"
#include "support/settingssite.h"
#include "base/settingsfile.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

#include <csignal>
#include <sys/resource.h>

using UI = ScriptedUserInterface;
using Restore::Member;

namespace {

const QString Programs = QStringLiteral("C:\\Program Files\\KESTRUNE SYSTEMS");
const QString Poll = QStringLiteral("D:\\Poll");
const QString Inventory = Programs + QStringLiteral("\\Inventory");
const QString Brackwater = Programs + QStringLiteral("\\Brackwater500");

// Generated once per process and copied into each test's prefix.
const QTemporaryDir &templateData()
{
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        made = true;
        PollDataOptions options;
        options.folder = dir.filePath(QStringLiteral("poll"));
        options.days = 2;
        options.pollsPerDay = 2;
        options.rowsPerReport = 4;
        options.lastDay = QDate(2005, 3, 6);
        generatePollData(options);
        generateSiblingProducts(dir.filePath(QStringLiteral("programs")), 1, QDate(2005, 3, 6));
        // A running Inventory leaves its lock files; the restore's lock test is not the subject here.
        QFile::remove(dir.filePath(QStringLiteral("programs/Inventory/PARADOX.LCK")));
        QFile::remove(dir.filePath(QStringLiteral("programs/Inventory/PDOXUSRS.LCK")));
    }
    return dir;
}

void copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).absolutePath());
        // Plain reads and writes: QFile::copy syncs every file, which the tests do not need.
        QFile in(source), out(target);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || out.write(in.readAll()) != in.size())
            qFatal("cannot copy %s", qPrintable(source));
    }
}

using Snapshot = QMap<QString, QByteArray>;

// Every file below a folder (hidden ones and the work folder included), but not the archives.
Snapshot snapshot(const QString &nativeFolder)
{
    Snapshot files;
    QDirIterator it(nativeFolder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(nativeFolder).relativeFilePath(path);
        if (relative.contains(QLatin1String("Archive Folder/")))
            continue;
        QFile file(path);
        files.insert(relative, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
    }
    return files;
}

QString difference(const Snapshot &expected, const Snapshot &actual)
{
    QStringList lines;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (!actual.contains(it.key()))
            lines << QStringLiteral("missing ") + it.key();
        else if (actual.value(it.key()) != it.value())
            lines << QStringLiteral("differs ") + it.key();
    }
    for (auto it = actual.cbegin(); it != actual.cend(); ++it) {
        if (!expected.contains(it.key()))
            lines << QStringLiteral("extra ") + it.key();
    }
    return lines.join(QStringLiteral("; "));
}

const ArchiveCategory &categoryOf(Member member)
{
    using namespace ArchiveCategories;
    switch (member) {
    case Member::SetupFiles: return setupFiles();
    case Member::ReportFiles: return reportFiles();
    case Member::AllProgramFiles: return allProgramFiles();
    case Member::AllFiles: return allFiles();
    case Member::Inventory: return inventory();
    case Member::Snapwell: return snapwell();
    case Member::FerrowInterfaceV2: return ferrowInterfaceV2();
    case Member::Brackwater: return brackwater();
    }
    qFatal("no member");
}

// The folder a member restores into, in Windows form.
QString targetOf(Member member)
{
    switch (member) {
    case Member::Inventory: return Inventory + QLatin1Char('\\');
    case Member::Snapwell: return Programs + QStringLiteral("\\SNAPWELL");
    case Member::FerrowInterfaceV2: return Programs + QStringLiteral("\\Ferrow2\\DATA");
    case Member::Brackwater: return Brackwater;
    default: return Poll;
    }
}

// Generated data in drives C: and D:, CRS selected, Inventory known, sibling products in place.
struct Fixture : ArchiveFixture {
    QTemporaryDir config;
    Restore::Environment restoreEnv;
    QString password; // [EMail] "Password" the restore reads

    Fixture()
    {
        copyTree(templateData().filePath(QStringLiteral("poll")), native(Poll));
        copyTree(templateData().filePath(QStringLiteral("programs")), native(Programs));
        const QString file = config.filePath(QStringLiteral("TessaryAliases.cfg"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            qFatal("alias file");
        out.write(QStringLiteral("[TESSARY_CRS_DATA]\nPATH=D:\\Poll\n\n[Tessary Inventory]\nPATH=%1\n")
                      .arg(Inventory)
                      .toUtf8());
        out.close();
        aliases.load(file);
        state.directoryPaths[4] = Inventory;
        state.brackwaterPath = Brackwater;
        restoreEnv.emailPassword = [this] { return password; };
    }

    // Archives the member's category with the agent; the archive's Windows path.
    QString archive(Member member, const QString &withPassword = {})
    {
        // Archives are encrypted by the e-mail password in EmailMode; the e-mail step keeps this one.
        ArchiveEnvironment environment = env;
        state.emailMode = !withPassword.isEmpty();
        environment.emailPassword = [withPassword] { return withPassword; };
        ctx.mailArchive = [](FlowContext &, const MailedArchive &) {};
        const ArchiveOutcome outcome = ArchiveJob::run(ctx, categoryOf(member), environment);
        ctx.mailArchive = {};
        state.emailMode = false;
        ui.calls.clear();
        if (outcome.archivePath.isEmpty())
            qFatal("no archive for %s: %s", qPrintable(categoryOf(member).name), qPrintable(outcome.error));
        return outcome.archivePath;
    }

    Snapshot target(Member member) const { return snapshot(native(targetOf(member))); }

    void write(const QString &path, const QByteArray &contents) { prefix.writeFile(path, contents); }

    // Changes one restored file, deletes another, and adds a file the member deletes first.
    void change(Member member, const QString &changed, const QString &removed, const QString &stale)
    {
        const QString folder = targetOf(member);
        write(windowsJoin(folder, changed), "changed after the archive was made");
        QVERIFY(QFile::remove(native(windowsJoin(folder, removed))));
        if (!stale.isEmpty())
            write(windowsJoin(folder, stale), "made after the archive");
    }

    Restore::Outcome restore(Member member, const QString &archivePath)
    {
        ui.openFiles = {archivePath};
        ui.script(UI::AskYesNo, {ModalResult::Yes});
        ui.script(UI::AskQuestionAll, {ModalResult::YesToAll});
        return Restore::run(ctx, member, restoreEnv);
    }
};

// Flips one byte in the middle of an entry's stored data, found with Python's zipfile.
bool flipByteIn(const QString &nativeArchive, const QString &storedName)
{
    const QString script = QStringLiteral(
        "import sys, struct, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "i = [x for x in z.infolist() if x.filename == sys.argv[2]][0]\n"
        "f = open(sys.argv[1], 'r+b')\n"
        "f.seek(i.header_offset); h = f.read(30)\n"
        "n, e = struct.unpack('<HH', h[26:30])\n"
        "p = i.header_offset + 30 + n + e + i.compress_size // 2\n"
        "f.seek(p); b = f.read(1); f.seek(p); f.write(bytes([b[0] ^ 0x5A]))\n");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, nativeArchive, storedName});
    return python.waitForFinished(30000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

struct MemberRow {
    const char *tag;
    Member member;
    const char *changed; // relative to the target folder
    const char *removed;
    const char *stale; // made after the archive; the member deletes it first ("" for none)
};

const MemberRow MemberRows[] = {
    {"Setup Files", Member::SetupFiles, "Machine.DB", "colors.txt", ""},
    {"Report Files", Member::ReportFiles, "AllPolls.db", "tEcrRptCrs3000Financial.px", "tEcrRptCrsStale.db"},
    {"All Program Files", Member::AllProgramFiles, "Program Data\\0001.tEcrPrgDept.DB", "Machine.PX", ""},
    {"All Files", Member::AllFiles, "Program Data\\0002.tEcrPrgPlu.DB", "autosets.txt", "tEcrRptCrsStale.db"},
    {"Inventory", Member::Inventory, "Inventory.DB", "Vendors.PX", "Stale.DB"},
    {"Snapwell", Member::Snapwell, "Capture 20050306.txt", "Capture 20050305.txt", ""},
    {"Ferrow Interface V2", Member::FerrowInterfaceV2, "Orders.dat", "Interface.cfg", "Stale.txt"},
    {"Brackwater", Member::Brackwater, "Sales.dat", "Items.IDX", "Stale.dat"},
};

void addMemberColumns()
{
    QTest::addColumn<int>("member");
    QTest::addColumn<QString>("changed");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("stale");
}

void addMemberRow(const MemberRow &row, const QString &suffix = {})
{
    QTest::newRow(qPrintable(QString::fromLatin1(row.tag) + suffix))
        << int(row.member) << QString::fromLatin1(row.changed) << QString::fromLatin1(row.removed)
        << QString::fromLatin1(row.stale);
}

// Child process: runs one restore of the fixture's data in an existing Wine prefix, with a limit on
// file sizes (a full disk) or killed at a step of its file transaction, and prints the outcome.
int childMain(const QStringList &args)
{
    // --child <prefix> <member> <archive> <password> <fsize limit or 0> <kill step or -1> <kill after entries or -1>
    qputenv("WINEPREFIX", args.at(2).toLocal8Bit());
    const Member member = Member(args.at(3).toInt());
    const qint64 limit = args.at(6).toLongLong();
    const int step = args.at(7).toInt();
    const int entries = args.at(8).toInt();
    if (limit > 0) {
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG, as on a full disk
        rlimit rl{rlim_t(limit), rlim_t(limit)};
        setrlimit(RLIMIT_FSIZE, &rl);
    }
    if (step >= 0)
        killAtTransactionStep(step);

    AppState state;
    state.directoryPaths[0] = Poll;
    state.directoryPaths[4] = Inventory;
    state.aliasChoice = QStringList{QStringLiteral("TESSARY_CRS_DATA")};
    state.aliasSelected = 0;
    state.brackwaterPath = Brackwater;
    UI ui;
    ZipComponent zip;
    ZipEventHandlers handlers(state, ui, [] { return QStringLiteral("violet4_4"); });
    handlers.attach(zip);
    AliasConfig aliases;
    aliases.load(args.at(9));
    FakeClock clock{QDate(2005, 3, 7), QTime(16, 5, 9)};
    FlowContext ctx{state, ui, zip, aliases, clock};
    Restore::Environment env;
    const QString password = args.at(5);
    env.emailPassword = [password] { return password; };
    int written = 0;
    env.writeEntry = [&](ZipComponent &z, const ZipEntry &entry, const QString &target, QString *error) {
        if (entries >= 0 && written++ == entries) {
            std::fputs("KILLED AT STEP\n", stderr);
            std::fflush(stderr);
            ::kill(::getpid(), SIGKILL);
        }
        return z.writeEntry(entry, target, error);
    };
    ui.openFiles = {args.at(4)};
    ui.script(UI::AskYesNo, {ModalResult::Yes});
    ui.script(UI::AskQuestionAll, {ModalResult::YesToAll});
    const Restore::Outcome outcome = Restore::run(ctx, member, env);
    std::printf("%s\n", qPrintable(outcome.message));
    return outcome.status == Restore::Outcome::Restored ? 0 : 1;
}

// Writes a ZIP archive with Python's zipfile: each entry's stored name and contents; a name ending
// in "/" is a folder entry.
bool writeZip(const QString &nativeArchive, const QList<std::pair<QString, QByteArray>> &entries)
{
    QString script = QStringLiteral("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n");
    QStringList args{QStringLiteral("-c"), QString(), nativeArchive};
    for (const auto &[name, contents] : entries) {
        // sys.argv counts from "-c": one less than the place in args.
        script += QStringLiteral("z.writestr(sys.argv[%1], bytes.fromhex(sys.argv[%2]))\n")
                      .arg(args.size() - 1)
                      .arg(args.size());
        args << name << QString::fromLatin1(contents.toHex());
    }
    script += QStringLiteral("z.close()\n");
    args[1] = script;
    QDir().mkpath(QFileInfo(nativeArchive).absolutePath());
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), args);
    return python.waitForFinished(30000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

// A wrong password that gets past the check bytes of the first entry whose name starts with
// firstName (so that entry decrypts to junk) and is refused by another entry.
QString passwordPastFirst(const QString &nativeArchive, const QString &firstName)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(nativeArchive).constData(), ZIP_RDONLY, &error);
    if (!zip)
        return {};
    const auto opens = [zip](zip_int64_t index, const QByteArray &password) {
        zip_file_t *file = zip_fopen_index_encrypted(zip, zip_uint64_t(index), 0, password.constData());
        if (file)
            zip_fclose(file);
        else
            zip_error_clear(zip);
        return file != nullptr;
    };
    zip_int64_t first = -1;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0) && first < 0; ++i) {
        if (QFileInfo(QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), 0))).fileName().startsWith(firstName))
            first = i;
    }
    QString found;
    for (int n = 0; first >= 0 && n < 20000 && found.isEmpty(); ++n) {
        const QByteArray candidate = "wrong" + QByteArray::number(n);
        if (!opens(first, candidate))
            continue;
        for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
            if (i != first && !opens(i, candidate)) {
                found = QString::fromLatin1(candidate);
                break;
            }
        }
    }
    zip_discard(zip);
    return found;
}

} // namespace

class TestRestoreJob : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void liveFolderKeptOnFailure_data();
    void liveFolderKeptOnFailure();
    void realFullDisk();
    void refusedBeforeWriting_data();
    void refusedBeforeWriting();
    void killedAndRecovered_data();
    void killedAndRecovered();
    void allFilesKeepsWhatItDoesNotRestore();
    void archiveNotDeletedByItsOwnRestore();
    void declinedFilesNotCounted();
    void namingAndChecks_data();
    void namingAndChecks();
    void setupFilesTakesBusy();
    void wrongPasswordPastTheFirstCheck_data();
    void wrongPasswordPastTheFirstCheck();
    void wrongPasswordToldBeforeAnyQuestion_data();
    void wrongPasswordToldBeforeAnyQuestion();
    void killedMergeAreaGoesAtStartup_data();
    void killedMergeAreaGoesAtStartup();
    void entryNamedLikeAFolder_data();
    void entryNamedLikeAFolder();
    void unreadableArchiveNamedAsTheUserKnowsIt_data();
    void unreadableArchiveNamedAsTheUserKnowsIt();
    void unreadableZipPasswordIsSaid();

private:
    QString m_aliasFile;
};

void TestRestoreJob::initTestCase()
{
    QVERIFY(templateData().isValid());
}

void TestRestoreJob::roundTrip_data()
{
    addMemberColumns();
    QTest::addColumn<QString>("password");
    for (const MemberRow &row : MemberRows) {
        // Encryption changes nothing but the reading; two members show it.
        const bool encryptedToo = row.member == Member::SetupFiles || row.member == Member::AllFiles;
        for (const QString &password : {QString(), QStringLiteral("s3cret")}) {
            if (!password.isEmpty() && !encryptedToo)
                continue;
            QTest::newRow(qPrintable(QString::fromLatin1(row.tag) +
                                     (password.isEmpty() ? QString() : QStringLiteral(", encrypted"))))
                << int(row.member) << QString::fromLatin1(row.changed) << QString::fromLatin1(row.removed)
                << QString::fromLatin1(row.stale) << password;
        }
    }
}

void TestRestoreJob::roundTrip()
{
    QFETCH(int, member);
    QFETCH(QString, changed);
    QFETCH(QString, removed);
    QFETCH(QString, stale);
    QFETCH(QString, password);
    const Member m = Member(member);
    Fixture f;
    const QString archive = f.archive(m, password);
    const Snapshot archived = f.target(m);
    QVERIFY(archived.contains(QString(changed).replace(u'\\', u'/')));
    f.change(m, changed, removed, stale);
    QVERIFY(f.target(m) != archived);

    f.password = password;
    const Restore::Outcome outcome = f.restore(m, archive);
    QCOMPARE(outcome.status, Restore::Outcome::Restored);
    QCOMPARE(difference(archived, f.target(m)), QString());

    // The count is the number of files put in place, and the message says so.
    f.zip.setFileName(archive);
    const int entries = f.zip.count();
    f.zip.closeArchive();
    QVERIFY(outcome.extracted > 0);
    if (m == Member::AllFiles || m == Member::AllProgramFiles)
        QVERIFY(outcome.extracted < entries); // the log tables, Default.PLU and others no mask takes
    else
        QCOMPARE(outcome.extracted, entries);
    QCOMPARE(f.ui.texts(UI::DisplayMessage).size(), 1);
    QVERIFY2(f.ui.texts(UI::DisplayMessage).constFirst().startsWith(QString::number(outcome.extracted) +
                                                                     QStringLiteral(" files have been extracted to: ") +
                                                                     targetOf(m)),
             qPrintable(f.ui.texts(UI::DisplayMessage).constFirst()));
    QCOMPARE(f.ui.count(UI::PlatformMessageBox), 0);
    QCOMPARE(f.state.overwriteMode, ModalResult::No);
}

void TestRestoreJob::liveFolderKeptOnFailure_data()
{
    addMemberColumns();
    QTest::addColumn<QString>("fault");
    for (const MemberRow &row : MemberRows) {
        for (const char *fault : {"wrong password", "flipped byte", "truncated", "disk full", "another job"}) {
            QTest::newRow(qPrintable(QString::fromLatin1(row.tag) + QStringLiteral(", ") + QLatin1String(fault)))
                << int(row.member) << QString::fromLatin1(row.changed) << QString::fromLatin1(row.removed)
                << QString::fromLatin1(row.stale) << QString::fromLatin1(fault);
        }
    }
}

void TestRestoreJob::liveFolderKeptOnFailure()
{
    QFETCH(int, member);
    QFETCH(QString, changed);
    QFETCH(QString, removed);
    QFETCH(QString, stale);
    QFETCH(QString, fault);
    const Member m = Member(member);
    const Restore::MemberDefinition &definition = Restore::memberDefinition(m);
    Fixture f;
    const bool encrypted = fault == u"wrong password" || fault == u"flipped byte";
    const QString archive = f.archive(m, encrypted ? QStringLiteral("s3cret") : QString());
    f.change(m, changed, removed, stale);
    const Snapshot before = f.target(m);
    const QString nativeArchive = f.native(archive);

    QString expected; // in the message
    ForeignLockHolder other; // a second agent, for "another job"
    if (fault == u"another job") {
        // A scheduled run holds the job lock for longer than this restore waits.
        QVERIFY(other.hold(f.native(JobLock::lockFilePath())));
        JobLock::setWaitLimitMs(300);
        expected = QStringLiteral("Another job of the Tessary Archive Agent is still running");
    } else if (fault == u"wrong password") {
        f.password = wrongPassword(nativeArchive);
        QVERIFY(!f.password.isEmpty());
        expected = definition.asksPerFile ? QStringLiteral("You have chosen not to restore any of your archived files.")
                                    : definition.wrongPasswordText;
    } else if (fault == u"flipped byte") {
        f.password = QStringLiteral("s3cret");
        QVERIFY(flipByteIn(nativeArchive, QStringLiteral("tmpArchive/") + extractFileName(changed)));
        expected = QStringLiteral("is damaged");
    } else if (fault == u"truncated") {
        QFile file(nativeArchive);
        QVERIFY(file.resize(file.size() / 2));
        expected = QStringLiteral("cannot be opened");
    } else {
        int written = 0;
        f.restoreEnv.writeEntry = [&](ZipComponent &zip, const ZipEntry &entry, const QString &target,
                                      QString *error) {
            if (++written == 2) {
                *error = QStringLiteral("No space left on device");
                return ZipComponent::EntryResult::WriteError;
            }
            return zip.writeEntry(entry, target, error);
        };
        expected = QStringLiteral("No space left on device");
    }

    const Restore::Outcome outcome = f.restore(m, archive);
    JobLock::setWaitLimitMs(-1);
    QVERIFY(outcome.status != Restore::Outcome::Restored);
    QCOMPARE(difference(before, f.target(m)), QString());
    QVERIFY2(outcome.message.contains(expected), qPrintable(outcome.message));
    if (fault == u"another job") {
        QCOMPARE(f.ui.count(UI::DisplayMessage), 1);
        QCOMPARE(f.ui.count(UI::PlatformMessageBox), 0);
    } else if (fault == u"wrong password") {
        QCOMPARE(f.ui.texts(UI::DisplayMessage), QStringList{expected});
        QCOMPARE(f.ui.count(UI::PlatformMessageBox), 1); // the need-password warning, once
    } else {
        QCOMPARE(f.ui.count(UI::DisplayMessage), 0);
        QCOMPARE(f.ui.count(UI::PlatformMessageBox), 1);
        QVERIFY(outcome.message.contains(QLatin1String("No files were changed.")));
    }
    QCOMPARE(f.state.overwriteMode, ModalResult::No);
}

// A file size limit makes every write past it fail as a full disk does; the child's live folder
// stays as it was.
void TestRestoreJob::realFullDisk()
{
    Fixture f;
    const QString archive = f.archive(Member::AllFiles);
    f.change(Member::AllFiles, QStringLiteral("AllPolls.db"), QStringLiteral("Machine.DB"), QString());
    const Snapshot before = f.target(Member::AllFiles);
    qint64 largest = 0;
    for (const QByteArray &bytes : before)
        largest = std::max<qint64>(largest, bytes.size());
    QVERIFY(largest > 8192);

    QString output;
    const ChildEnd end = runThisAsChild(
        {QStringLiteral("--child"), f.prefix.prefix(), QString::number(int(Member::AllFiles)), archive, QString(),
         QString::number(largest / 2), QStringLiteral("-1"), QStringLiteral("-1"), f.aliases.path()},
        &output);
    QCOMPARE(end, ChildEnd::Failed);
    QVERIFY2(output.contains(QLatin1String("File too large")) && output.contains(QLatin1String("No files were changed.")),
             qPrintable(output));
    QCOMPARE(difference(before, f.target(Member::AllFiles)), QString());
}

void TestRestoreJob::refusedBeforeWriting_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("said");
    QTest::newRow("forty entries on the bytes of one") << "zip bomb" << "share the same bytes of the file";
    QTest::newRow("more than the disk has free") << "full disk" << "is free there";
}

// A zip bomb, and files the disk has no room for, are refused before anything is written aside.
void TestRestoreJob::refusedBeforeWriting()
{
    QFETCH(QString, fault);
    QFETCH(QString, said);
    Fixture f;
    QString archive;
    if (fault == u"zip bomb") {
        archive = Poll + QStringLiteral("\\CRS Archive Folder\\AllFiles 3_7_2005 4_05_09_PM.zip");
        f.write(archive, overlappingZip(40, "tEcrRptCrsBomb", 256 * 1024));
    } else {
        archive = f.archive(Member::AllFiles);
    }
    const Snapshot before = f.target(Member::AllFiles);

    QString message;
    if (fault == u"zip bomb") {
        const Restore::Outcome outcome = f.restore(Member::AllFiles, archive);
        QCOMPARE(outcome.status, Restore::Outcome::Failed);
        QCOMPARE(f.ui.texts(UI::PlatformMessageBox), QStringList{outcome.message});
        message = outcome.message;
    } else {
        // The disk of the child's D:\Poll has room for half of what the archive holds.
        f.zip.setFileName(archive);
        qint64 total = 0;
        for (const ZipEntry &entry : f.zip.entries())
            total += entry.size;
        f.zip.closeArchive();
        const ChildEnd end = runThisAsChild(
            {QStringLiteral("--child"), f.prefix.prefix(), QString::number(int(Member::AllFiles)), archive, QString(),
             QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("-1"), f.aliases.path()},
            &message, fullDiskEnvironment(f.native(Poll), total / 2, true));
        QCOMPARE(end, ChildEnd::Failed);
    }
    QVERIFY2(message.contains(QLatin1String("is refused")) && message.contains(said) &&
                 message.contains(QLatin1String("No files were changed.")),
             qPrintable(message));
    QCOMPARE(difference(before, f.target(Member::AllFiles)), QString());
}

void TestRestoreJob::killedAndRecovered_data()
{
    addMemberColumns();
    for (const MemberRow &row : MemberRows) {
        if (row.member == Member::AllFiles || row.member == Member::SetupFiles)
            addMemberRow(row);
    }
}

// Killed while writing aside and before every step of the swap: after the start-up check the folder
// is the state before the restore or the archived one, never a mix, and no work folder is left.
void TestRestoreJob::killedAndRecovered()
{
    QFETCH(int, member);
    QFETCH(QString, changed);
    QFETCH(QString, removed);
    QFETCH(QString, stale);
    const Member m = Member(member);
    Fixture f;
    const QString archive = f.archive(m);
    const Snapshot archived = f.target(m);
    f.change(m, changed, removed, stale);
    const Snapshot before = f.target(m);
    const QString beforeDir = f.config.filePath(QStringLiteral("before"));
    copyTree(f.native(targetOf(m)), beforeDir);

    // How many steps the swap takes, from one restore in this process.
    int steps = 0;
    FileTransaction::setStepHook([&](int step) { steps = std::max(steps, step + 1); });
    QCOMPARE(f.restore(m, archive).status, Restore::Outcome::Restored);
    FileTransaction::setStepHook({});
    QVERIFY(steps > 3);
    const auto putBack = [&] {
        QDir(f.native(targetOf(m))).removeRecursively();
        copyTree(beforeDir, f.native(targetOf(m)));
    };
    putBack();

    // -1: while the third entry is written aside; then the first and last steps and some between.
    QList<int> kills{-1, 0, 1, 2, steps / 3, steps / 2, 2 * steps / 3, steps - 2, steps - 1};
    int olds = 0, news = 0;
    for (int step : std::as_const(kills)) {
        QString output;
        const ChildEnd end = runThisAsChild(
            {QStringLiteral("--child"), f.prefix.prefix(), QString::number(member), archive, QString(),
             QStringLiteral("0"), QString::number(step < 0 ? -1 : step), QString::number(step < 0 ? 2 : -1),
             f.aliases.path()},
            &output);
        QVERIFY2(end == ChildEnd::Killed, qPrintable(QStringLiteral("step %1: %2").arg(step).arg(output)));

        const QStringList said = Restore::recoverInterrupted(f.state, f.aliases).lines;
        const QString saidText = said.join(u'\n');
        const Snapshot after = f.target(m);
        // The lines say what was done, in the form the user knows the folder by.
        const bool completed = saidText.contains(QLatin1String("the change has now been completed"));
        const bool putBackSaid = saidText.contains(QLatin1String("put back as they were"));
        QVERIFY2(!saidText.contains(QLatin1String("dosdevices")) &&
                     (said.isEmpty() || saidText.contains(QStringLiteral("Files in %1 were").arg(targetOf(m)))),
                 qPrintable(saidText));
        if (after == before) {
            QVERIFY2(!completed, qPrintable(QStringLiteral("step %1: %2").arg(step).arg(saidText)));
            ++olds;
        } else {
            QVERIFY2(after == archived,
                     qPrintable(QStringLiteral("step %1: %2").arg(step).arg(difference(archived, after))));
            QVERIFY2(completed && !putBackSaid, qPrintable(QStringLiteral("step %1: %2").arg(step).arg(saidText)));
            ++news;
        }
        putBack();
    }
    QVERIFY(olds > 0);
    QVERIFY(news > 0);
}

// The log tables and the other files no mask of All Files extracts are not deleted either.
void TestRestoreJob::allFilesKeepsWhatItDoesNotRestore()
{
    Fixture f;
    const QString archive = f.archive(Member::AllFiles);
    f.write(Poll + QStringLiteral("\\History.DB"), "today's history");
    f.write(Poll + QStringLiteral("\\Program Data\\Default.PLU"), "today's default PLU");
    f.write(Poll + QStringLiteral("\\Program Exports\\autosets.txt"), "a stray copy");
    QVERIFY(f.restore(Member::AllFiles, archive).status == Restore::Outcome::Restored);
    const Snapshot after = f.target(Member::AllFiles);
    QCOMPARE(after.value(QStringLiteral("History.DB")), QByteArray("today's history"));
    QCOMPARE(after.value(QStringLiteral("Program Data/Default.PLU")), QByteArray("today's default PLU"));
    QVERIFY(!after.contains(QStringLiteral("Program Exports/autosets.txt")));
    QVERIFY(after.contains(QStringLiteral("autosets.txt")));
}

// An archive picked from the folder it replaces (through "All Files") is not deleted first.
void TestRestoreJob::archiveNotDeletedByItsOwnRestore()
{
    Fixture f;
    const QString made = f.archive(Member::Brackwater);
    const QString archive = Brackwater + QStringLiteral("\\Brackwater copy.dat");
    QVERIFY(QFile::copy(f.native(made), f.native(archive)));
    QCOMPARE(f.restore(Member::Brackwater, archive).status, Restore::Outcome::Restored);
    QVERIFY(QFileInfo::exists(f.native(archive)));
}

// "Setup Files" with files declined at the overwrite question counts only the files put in place.
void TestRestoreJob::declinedFilesNotCounted()
{
    Fixture f;
    const QString archive = f.archive(Member::SetupFiles);
    f.ui.openFiles = {archive};
    f.ui.script(UI::AskQuestionAll, {ModalResult::NoToAll});
    Restore::Outcome outcome = Restore::run(f.ctx, Member::SetupFiles, f.restoreEnv);
    QCOMPARE(outcome.extracted, 0);
    QCOMPARE(f.ui.texts(UI::DisplayMessage),
             QStringList{QStringLiteral("You have chosen not to restore any of your archived files.")});
    QCOMPARE(f.ui.count(UI::AskQuestionAll), 1);

    // One table declined, the rest replaced; a deleted file comes back without a question.
    f.ui.calls.clear();
    QVERIFY(QFile::remove(f.native(Poll + QStringLiteral("\\colors.txt"))));
    f.write(Poll + QStringLiteral("\\Machine.DB"), "mine");
    f.ui.openFiles = {archive};
    f.ui.script(UI::AskQuestionAll, {ModalResult::No, ModalResult::YesToAll});
    outcome = Restore::run(f.ctx, Member::SetupFiles, f.restoreEnv);
    f.zip.setFileName(archive);
    const int entries = f.zip.count();
    f.zip.closeArchive();
    QCOMPARE(outcome.extracted, entries - 3); // Machine.DB, .MB, .PX: one group
    QFile machine(f.native(Poll + QStringLiteral("\\Machine.DB")));
    QVERIFY(machine.open(QIODevice::ReadOnly));
    QCOMPARE(machine.readAll(), QByteArray("mine"));
    QVERIFY(QFileInfo::exists(f.native(Poll + QStringLiteral("\\colors.txt"))));
}

void TestRestoreJob::namingAndChecks_data()
{
    QTest::addColumn<int>("member");
    QTest::addColumn<QString>("pick"); // the file the dialog gives back
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<QString>("message");
    const QString refused =
        QStringLiteral("File name does not conform to specified naming conventions.  Please select another file.");
    QTest::newRow("name part missing") << int(Member::ReportFiles) << QStringLiteral("D:\\Poll\\Old.zip")
                                       << QString() << refused;
    QTest::newRow("name part in the folder") << int(Member::ReportFiles)
                                             << QStringLiteral("D:\\Report backups\\Old.zip") << QString()
                                             << QStringLiteral("cannot be opened");
    QTest::newRow("name part in other case") << int(Member::SetupFiles) << QStringLiteral("D:\\Poll\\SETUP 1.zip")
                                             << QString() << refused;
    QTest::newRow("no directory") << int(Member::AllFiles) << QString() << QStringLiteral("no directory")
                                  << QStringLiteral("Please select a data directory.");
    QTest::newRow("no Inventory alias")
        << int(Member::Inventory) << QString() << QStringLiteral("no inventory")
        << ArchiveCategories::inventoryMissingMessage();
    QTest::newRow("Snapwell missing") << int(Member::Snapwell) << QString() << QStringLiteral("no snapwell")
                                      << QStringLiteral("The default path does not have a version of Snapwell "
                                                        "installed. Please use the custom path instead.");
    QTest::newRow("Ferrow missing, custom") << int(Member::FerrowInterfaceV2) << QString()
                                            << QStringLiteral("custom ferrow")
                                            << QStringLiteral("The custom path does not have a version of Ferrow "
                                                              "Interface V2 installed. Please use browse to locate "
                                                              "FerrowInterfaceV2.");
}

void TestRestoreJob::namingAndChecks()
{
    QFETCH(int, member);
    QFETCH(QString, pick);
    QFETCH(QString, setUp);
    QFETCH(QString, message);
    Fixture f;
    if (setUp == u"no directory")
        f.state.aliasSelected = -1;
    if (setUp == u"no inventory")
        f.aliases.load(f.config.filePath(QStringLiteral("missing.cfg")));
    if (setUp == u"no snapwell")
        QVERIFY(QFile::remove(f.native(Programs + QStringLiteral("\\SNAPWELL\\Snapwell - CRS.exe"))));
    if (setUp == u"custom ferrow") {
        f.state.ferrowPathType = 1;
        f.state.ferrowPath = QStringLiteral("D:\\Elsewhere");
    }
    if (!pick.isEmpty())
        f.write(pick, "not an archive");
    const Snapshot before = f.target(Member(member));
    f.ui.openFiles = {pick};
    f.ui.script(UI::AskYesNo, {ModalResult::Yes});
    const Restore::Outcome outcome = Restore::run(f.ctx, Member(member), f.restoreEnv);
    QVERIFY(outcome.status != Restore::Outcome::Restored);
    QVERIFY2(outcome.message.contains(message) ||
                 f.ui.texts(UI::DisplayMessage).contains(message),
             qPrintable(outcome.message + f.ui.texts(UI::DisplayMessage).join(u'|')));
    QCOMPARE(difference(before, f.target(Member(member))), QString());
    // The window is usable again.
    const auto &calls = f.ui.calls;
    const auto last = std::find_if(calls.crbegin(), calls.crend(),
                                   [](const UI::Call &c) { return c.kind == UI::SetNavigationEnabled; });
    if (last != calls.crend())
        QCOMPARE(last->value, 1);
}

// Only "Setup Files" takes part in Busy: while it is set that item does nothing.
void TestRestoreJob::setupFilesTakesBusy()
{
    Fixture f;
    const QString archive = f.archive(Member::SetupFiles);
    f.state.busy = true;
    f.ui.openFiles = {archive};
    QCOMPARE(Restore::run(f.ctx, Member::SetupFiles, f.restoreEnv).status, Restore::Outcome::Busy);
    QVERIFY(f.ui.calls.isEmpty());
    QVERIFY(f.state.busy);

    f.state.busy = false;
    f.ui.openFiles = {archive};
    f.ui.script(UI::AskQuestionAll, {ModalResult::YesToAll});
    f.ui.onCall = [&](const UI::Call &call) {
        if (call.kind == UI::AskQuestionAll)
            QVERIFY(f.state.busy);
    };
    QCOMPARE(Restore::run(f.ctx, Member::SetupFiles, f.restoreEnv).status, Restore::Outcome::Restored);
    QVERIFY(!f.state.busy);
}

void TestRestoreJob::wrongPasswordPastTheFirstCheck_data()
{
    QTest::addColumn<int>("member");
    QTest::newRow("All Files") << int(Member::AllFiles);
    QTest::newRow("Report Files") << int(Member::ReportFiles);
}

// A wrong password that happens to get past the check of the first entry written is still the
// wrong password, told as such, not a damaged entry.
void TestRestoreJob::wrongPasswordPastTheFirstCheck()
{
    QFETCH(int, member);
    const Member m = Member(member);
    Fixture f;
    const QString archive = f.archive(m, QStringLiteral("s3cret"));
    const Snapshot before = f.target(m);
    f.password = passwordPastFirst(f.native(archive), QStringLiteral("tEcrRpt"));
    QVERIFY(!f.password.isEmpty());
    const Restore::Outcome outcome = f.restore(m, archive);
    QCOMPARE(outcome.status, Restore::Outcome::WrongPassword);
    QCOMPARE(f.ui.texts(UI::DisplayMessage), QStringList{Restore::memberDefinition(m).wrongPasswordText});
    QCOMPARE(f.ui.count(UI::PlatformMessageBox), 1); // the need-password warning
    QCOMPARE(difference(before, f.target(m)), QString());
}

void TestRestoreJob::wrongPasswordToldBeforeAnyQuestion_data()
{
    QTest::addColumn<int>("member");
    QTest::newRow("Setup Files") << int(Member::SetupFiles);
    QTest::newRow("All Program Files") << int(Member::AllProgramFiles);
}

// Every archived file still exists, so each would be asked about: with a wrong password nothing is
// asked; the warning comes first and then the result.
void TestRestoreJob::wrongPasswordToldBeforeAnyQuestion()
{
    QFETCH(int, member);
    const Member m = Member(member);
    Fixture f;
    const QString archive = f.archive(m, QStringLiteral("s3cret"));
    const Snapshot before = f.target(m);
    f.password = wrongPassword(f.native(archive));
    QVERIFY(!f.password.isEmpty());
    f.ui.openFiles = {archive};
    f.ui.script(UI::AskQuestionAll, {ModalResult::Yes, ModalResult::Yes, ModalResult::Yes});
    const Restore::Outcome outcome = Restore::run(f.ctx, m, f.restoreEnv);
    QCOMPARE(outcome.status, Restore::Outcome::WrongPassword);
    QCOMPARE(f.ui.count(UI::AskQuestionAll), 0);
    QList<UI::Kind> said;
    for (const UI::Call &call : std::as_const(f.ui.calls)) {
        if (call.kind == UI::PlatformMessageBox || call.kind == UI::DisplayMessage)
            said << call.kind;
    }
    QCOMPARE(said, (QList<UI::Kind>{UI::PlatformMessageBox, UI::DisplayMessage}));
    QCOMPARE(f.ui.texts(UI::DisplayMessage),
             QStringList{QStringLiteral("You have chosen not to restore any of your archived files.")});
    QCOMPARE(difference(before, f.target(m)), QString());
}

void TestRestoreJob::killedMergeAreaGoesAtStartup_data()
{
    QTest::addColumn<bool>("otherAgentAtWork");
    QTest::newRow("no other agent") << false;
    QTest::newRow("another agent holds the job lock") << true;
}

// A merge killed before it cleared its Merge Area leaves the archived tables there; the start-up
// check removes them with the folder, unless another agent's job (its merge) is at work.
void TestRestoreJob::killedMergeAreaGoesAtStartup()
{
    QFETCH(bool, otherAgentAtWork);
    Fixture f;
    const QString area = Poll + QStringLiteral("\\Temporary Merge Area");
    for (const char *name : {"AllPolls.db", "AllPolls.px", "tEcrRptCrs3000Financial.db"})
        f.write(area + u'\\' + QLatin1String(name), "archived table");
    const auto outsideTheArea = [&f] {
        Snapshot files = f.target(Member::AllFiles);
        for (auto it = files.begin(); it != files.end();)
            it = it.key().startsWith(QLatin1String("Temporary Merge Area/")) ? files.erase(it) : std::next(it);
        return files;
    };
    const Snapshot live = outsideTheArea();
    ForeignLockHolder other;
    if (otherAgentAtWork)
        QVERIFY(other.hold(f.native(JobLock::lockFilePath())));

    Restore::recoverInterrupted(f.state, f.aliases);

    QCOMPARE(QFileInfo::exists(f.native(area)), otherAgentAtWork);
    QCOMPARE(difference(live, outsideTheArea()), QString());
}

void TestRestoreJob::entryNamedLikeAFolder_data()
{
    QTest::addColumn<int>("member");
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("entry");  // stored name of the entry in the way
    QTest::addColumn<QString>("folder"); // the folder it is named like
    QTest::newRow("Setup Files, Program Data")
        << int(Member::SetupFiles) << Poll + QStringLiteral("\\CRS Archive Folder\\Setup 3_6_2005.zip")
        << QStringLiteral("tmpArchive/Program Data") << Poll + QStringLiteral("\\Program Data");
    QTest::newRow("Inventory, its Archive Folder")
        << int(Member::Inventory) << QStringLiteral("D:\\Saved\\InventoryFiles 3_6_2005.zip")
        << QStringLiteral("tmpArchive/Inventory Archive Folder")
        << Inventory + QStringLiteral("\\Inventory Archive Folder");
}

// A file entry named like a folder of the target is refused with its name, before any question,
// and nothing changes; a folder entry named like a file leaves the file alone.
void TestRestoreJob::entryNamedLikeAFolder()
{
    QFETCH(int, member);
    QFETCH(QString, archive);
    QFETCH(QString, entry);
    QFETCH(QString, folder);
    const Member m = Member(member);
    Fixture f;
    f.write(folder + QStringLiteral("\\kept.txt"), "inside the folder");
    QVERIFY(writeZip(f.native(archive), {{QStringLiteral("tmpArchive/Machine.DB"), "archived machine"},
                                         {entry, "a file, not a folder"}}));
    const Snapshot before = f.target(m);
    f.ui.openFiles = {archive};
    f.ui.script(UI::AskYesNo, {ModalResult::Yes});
    f.ui.script(UI::AskQuestionAll, {ModalResult::YesToAll});
    const Restore::Outcome outcome = Restore::run(f.ctx, m, f.restoreEnv);
    QCOMPARE(outcome.status, Restore::Outcome::Refused);
    QCOMPARE(f.ui.count(UI::AskQuestionAll), 0);
    const QStringList errors = f.ui.texts(UI::PlatformMessageBox);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(u'"' + entry + u'"') && errors.first().contains(folder) &&
                 errors.first().endsWith(QLatin1String("No files were changed.")),
             qPrintable(errors.first()));
    QCOMPARE(difference(before, f.target(m)), QString());
    QVERIFY(QFileInfo(f.native(folder)).isDir());

    // The same archive with the entry as a folder: the restore goes on and a file of that name stays
    // (where the member does not delete the folder's files anyway).
    if (Restore::memberDefinition(m).deletion != Restore::MemberDefinition::Deletion::Nothing)
        return;
    f.ui.calls.clear();
    const QString file = targetOf(m) + QStringLiteral("\\Notes.txt");
    f.write(file, "a file");
    QVERIFY(writeZip(f.native(archive), {{QStringLiteral("tmpArchive/Machine.DB"), "archived machine"},
                                         {QStringLiteral("tmpArchive/Notes.txt/"), QByteArray()}}));
    f.ui.openFiles = {archive};
    f.ui.script(UI::AskYesNo, {ModalResult::Yes});
    f.ui.script(UI::AskQuestionAll, {ModalResult::YesToAll});
    QCOMPARE(Restore::run(f.ctx, m, f.restoreEnv).status, Restore::Outcome::Restored);
    QVERIFY(QFileInfo(f.native(file)).isFile());
}

void TestRestoreJob::unreadableArchiveNamedAsTheUserKnowsIt_data()
{
    QTest::addColumn<int>("member");
    QTest::addColumn<QString>("pick");
    QTest::newRow("Report Files") << int(Member::ReportFiles)
                                  << Poll + QStringLiteral("\\CRS Archive Folder\\Report 3_6_2005 1_00_00_PM.zip");
    QTest::newRow("All Files") << int(Member::AllFiles)
                               << Poll + QStringLiteral("\\CRS Archive Folder\\AllFiles 3_6_2005 1_00_00_PM.zip");
    QTest::newRow("Brackwater") << int(Member::Brackwater)
                                << QStringLiteral("D:\\Saved\\Brackwater 3_6_2005 1_00_00_PM.zip");
}

// A file that is no archive is named in the form the user picked it in, and the reason ends its
// sentence before the next one begins.
void TestRestoreJob::unreadableArchiveNamedAsTheUserKnowsIt()
{
    QFETCH(int, member);
    QFETCH(QString, pick);
    Fixture f;
    f.write(pick, "not an archive");
    const Snapshot before = f.target(Member(member));
    f.ui.openFiles = {pick};
    f.ui.script(UI::AskYesNo, {ModalResult::Yes});
    const Restore::Outcome outcome = Restore::run(f.ctx, Member(member), f.restoreEnv);
    QCOMPARE(outcome.status, Restore::Outcome::Damaged);
    QCOMPARE(f.ui.texts(UI::PlatformMessageBox),
             QStringList{QStringLiteral("The archive %1 cannot be opened: Not a zip archive. No files were changed.")
                             .arg(pick)});
    QCOMPARE(difference(before, f.target(Member(member))), QString());
}

// The saved ZIP password cannot be read (the secrets file lacks it): the restore says so, naming
// the secret, instead of calling an encrypted archive damaged, and changes nothing.
void TestRestoreJob::unreadableZipPasswordIsSaid()
{
    Fixture f;
    const QString archive = f.archive(Member::SetupFiles, QStringLiteral("s3cret"));
    const Snapshot before = f.target(Member::SetupFiles);
    SettingsSite site;
    QVERIFY(site.loseZipPassword());
    f.ctx.settings = *SettingsFile(site.ini).readValues();
    f.restoreEnv.emailPassword = nullptr; // the password as the settings give it
    f.ui.openFiles = {archive};
    f.ui.script(UI::AskYesNo, {ModalResult::Yes});
    const Restore::Outcome outcome = Restore::run(f.ctx, Member::SetupFiles, f.restoreEnv);
    QCOMPARE(outcome.status, Restore::Outcome::Failed);
    const QString said = (f.ui.texts(UI::PlatformMessageBox) + f.ui.texts(UI::DisplayMessage)).join(u'|');
    QVERIFY2(said.contains(u"ZIP password ([EMail] Password) is missing from the secrets file"), qPrintable(said));
    QVERIFY2(said.contains(u"No files were changed."), qPrintable(said));
    QVERIFY2(!said.contains(u"damaged"), qPrintable(said));
    QCOMPARE(difference(before, f.target(Member::SetupFiles)), QString());
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return childMain(app.arguments());
    TestRestoreJob test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_restorejob.moc"
