// The built agent run by a scheduler: `--auto-run` with every key of the four Auto Run sections on,
// against an SMTP and an FTP server on 127.0.0.1, on generated demo data.
#include "autorun/runlog.h"
#include "base/settingsfile.h"
#include "platform/paths.h"
#include "support/ftpserver.h"
#include "support/smtptestserver.h"
#include "support/wineprefix.h"
#include "tools/polldatagenerator.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Windows-style folder where the sibling products are generated; the Brackwater path in the
// Settings File and the Inventory alias both point beneath it.
const QString Programs = QStringLiteral("C:\\Program Files\\KESTRUNE SYSTEMS");
// Keys switched on in each Auto Run section. Its size, ten, is the exact number of archives the
// run must list as created, and the least number of uploads, mails and upload or mail error lines
// expected.
const QStringList Keys{"Log", "Setup", "Report", "AllPrgs", "AllFiles", "PLU", "Inventory", "Capture", "Ferrow",
                       "Brackwater"};
// Download categories in the order the Downloaded block must list them. Line i is compared with
// entry i, so this order must match the agent's. Each category also needs exactly one download
// error line when the server is down.
const QStringList Categories{"Log Files", "Setup Files",  "Report Files",        "All Program Files", "All Files",
                             "Inventory", "Snapwell",     "Ferrow Interface V2", "PLU/UPC Files",     "Brackwater"};
// A kill time-out, not a measure: a run that hangs must not hang the suite.
constexpr int RunBound = 240000;

bool writeText(const QString &path, const QString &text)
{
    QFile file(path);
    // Truncate replaces any earlier file. Returns false only if the open fails or write returns
    // -1; empty text writes nothing and still succeeds.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

QString allKeysOn(const QString &section)
{
    // For example, "AutoUp" gives "[AutoUp]\nLog=1\nSetup=1\n…Brackwater=1\n", one line per key in
    // Keys order, with no blank line after it.
    QString text = u'[' + section + QStringLiteral("]\n");
    for (const QString &key : Keys)
        text += key + QStringLiteral("=1\n");
    return text;
}

// The lines of one block of the summary: those after its header, up to the next empty line.
QStringList block(const QString &out, const QString &header)
{
    const QStringList lines = out.split(u'\n');
    // The header must equal a whole line exactly, trailing space included. Without it the block is
    // empty, and the callers' count checks then fail with the full output.
    const qsizetype at = lines.indexOf(header);
    if (at < 0)
        return {};
    QStringList result;
    for (qsizetype i = at + 1; i < lines.size() && !lines.at(i).isEmpty(); ++i)
        result << lines.at(i);
    return result;
}

// Every ZIP given is whole (each entry's CRC checked by Python's zipfile); prints the bad ones.
QString brokenArchives(const QStringList &nativePaths)
{
    QProcess check;
    // The paths follow the script as its arguments. testzip returns the first bad entry's name, or
    // None; an exception, such as a file that is not a ZIP, prints its message. Empty output means
    // every archive is whole.
    check.start(QStringLiteral("/usr/bin/python3"),
                QStringList{QStringLiteral("-c"),
                            QStringLiteral("import sys, zipfile\n"
                                           "for p in sys.argv[1:]:\n"
                                           "    try:\n"
                                           "        bad = zipfile.ZipFile(p).testzip()\n"
                                           "    except Exception as e:\n"
                                           "        bad = str(e)\n"
                                           "    if bad: print(p, bad)\n")} +
                    nativePaths);
    // A run that never ends, or a python3 that never starts, returns non-empty text, so the
    // comparison with an empty string fails.
    if (!check.waitForFinished(60000))
        return QStringLiteral("the check did not end");
    // Standard error is included, so a Python traceback also fails the comparison.
    return QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError());
}

// The demo site: a CRS Data Directory, the Inventory and the three sibling products, the alias
// file, and a Settings File with every Auto Run key on; passwords only in the secrets file.
struct DemoSite {
    // The Wine prefix whose native() gives the host path for a Windows path; find() searches only
    // inside it.
    TestWinePrefix prefix{QStringLiteral("cd")};
    // Removed with the DemoSite. It holds the alias, settings and secrets files, which lie outside
    // the prefix, so find() never matches them.
    QTemporaryDir config;
    QString aliasFile = config.filePath(QStringLiteral("TessaryAliases.cfg"));
    QString settingsFile = config.filePath(QStringLiteral("Tessary_Archive_Agent.INI"));
    QString secretsFile = config.filePath(QStringLiteral("vault.dat")); // named unlike the password

    DemoSite()
    {
        // Three days with a fixed seed and last day, so every run generates the same data.
        PollDataOptions options;
        options.folder = prefix.native(QStringLiteral("D:\\Poll\\CRS"));
        options.brand = QStringLiteral("CRS");
        options.days = 3;
        options.rowsPerReport = 4;
        options.seed = 5;
        options.lastDay = QDate(2024, 3, 15);
        generatePollData(options);
        generateSiblingProducts(prefix.native(Programs));
        // The alias paths must match the folders generated above: the CRS data in D:\Poll\CRS and
        // the Inventory under Programs.
        writeText(aliasFile, QStringLiteral("[TESSARY_CRS_DATA]\nPATH=D:\\Poll\\CRS\nTYPE=STANDARD\n\n"
                                            "[Tessary Inventory]\nPATH=") +
                                 Programs + QStringLiteral("\\Inventory\n"));
    }

    bool configure(const FtpTestServer &ftp, const QString &ftpAddress, int smtpPort)
    {
        // Member calls bind before +, so each arg() fills only its own literal. The first fills %1
        // and %2 with the secrets file and Programs. arg(smtpPort) fills %1 of the mail literal,
        // and the three-string arg() then fills the lowest remaining markers, %2 to %4. Active=1
        // follows the AutoRun keys directly, so it stays in that section.
        const QString text =
            QStringLiteral("[Secrets]\nStore=file\nFile=%1\n[Data]\nAliasType=0\nBrackwaterPath=%2\\Brackwater500\n")
                .arg(secretsFile, Programs) +
            allKeysOn(QStringLiteral("AutoRun")) + QStringLiteral("Active=1\n") + allKeysOn(QStringLiteral("AutoEmail")) +
            allKeysOn(QStringLiteral("AutoUp")) + allKeysOn(QStringLiteral("AutoDown")) +
            QStringLiteral("[EMail]\nType=0\nSMTP=127.0.0.1\nPort=%1\nFrom=store@shop.example\n"
                           "TO=support@kestrune.example\nSubject=Nightly\nEmailOptsOK=1\n"
                           "[FTP]\nCustom=1\nURL=%2\nUserName=%3\nPath=%4\nCustomName=Store1\n[FTPDown]\nAll=1\n")
                .arg(smtpPort)
                .arg(ftpAddress, ftp.userName(), windowsRemote(ftp, QStringLiteral("incoming")));
        // The password goes where the agent keeps it: the secret store, never the Settings File.
        return writeText(settingsFile, text) &&
               SettingsFile(settingsFile).writeString(QStringLiteral("FTP"), QStringLiteral("Password"), ftp.password());
    }

    // ended is false when the run hit RunBound; status is -1 after a crash or a kill, else the
    // exit code; out holds both output channels.
    struct Outcome {
        bool ended = false;
        int status = -1;
        QString out;
    };
    Outcome run() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without any display the agent has no window to open or wait on; dropping
        // TESSARY_SECRETS_FILE keeps an outer value from changing where the secret store is.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "TESSARY_SECRETS_FILE"})
            env.remove(QString::fromLatin1(name));
        QProcess agent;
        agent.setProcessEnvironment(env);
        // Merged channels keep the agent's lines in one stream, in the order it wrote them, for
        // block() and the ERROR checks.
        agent.setProcessChannelMode(QProcess::MergedChannels);
        agent.start(QStringLiteral(TESSARY_BINARY_DIR "/Tessary_Archive_Agent"),
                    {QStringLiteral("--auto-run"), QStringLiteral("--settings"), settingsFile,
                     QStringLiteral("--aliases"), aliasFile});
        Outcome outcome;
        // waitForFinished returns false on the time-out. The kill and the further wait let the
        // exit status become a crash, so status is -1 and the remaining output is still read.
        outcome.ended = agent.waitForFinished(RunBound);
        if (!outcome.ended) {
            agent.kill();
            agent.waitForFinished(10000);
        }
        outcome.status = agent.exitStatus() == QProcess::NormalExit ? agent.exitCode() : -1;
        outcome.out = QString::fromUtf8(agent.readAll());
        return outcome;
    }

    // Files of this name anywhere in the prefix.
    QStringList find(const QString &name) const
    {
        QStringList found;
        // The name is used as a wildcard filter across every subfolder. One archive may turn up in
        // several folders, so callers filter the result.
        QDirIterator it(prefix.prefix(), QStringList{name}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }
};

} // namespace

class TestAutoRunEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void everythingArrives();
    void everyFailureHasItsLine();
};

// A skip in initTestCase skips every test function of the class.
void TestAutoRunEndToEnd::initTestCase()
{
#ifdef TESSARY_WITHOUT_GUI
    QSKIP("the agent is not built without the GUI");
#endif
}

void TestAutoRunEndToEnd::everythingArrives()
{
    // The servers start first, because configure needs their address, user and port.
    FtpTestServer ftp(FtpTestServer::Pyftpdlib);
    QVERIFY2(ftp.start(), qPrintable(ftp.error()));
    SmtpTestServer smtp;
    QVERIFY2(smtp.isRunning(), qPrintable(smtp.error()));
    DemoSite site;
    QVERIFY(site.configure(ftp, ftp.address(), smtp.port()));

    const DemoSite::Outcome outcome = site.run();

    QVERIFY2(outcome.ended, qPrintable(outcome.out));
    QVERIFY2(outcome.status == 0, qPrintable(outcome.out));
    // Any "ERROR" anywhere in the output fails, including one inside a file name.
    QVERIFY2(!outcome.out.contains(QLatin1String("ERROR")), qPrintable(outcome.out));

    // Every archive made is listed, whole, in the archive phase's order.
    const QStringList created = block(outcome.out, QStringLiteral("Auto Run has created these files: "));
    // One archive per key; each listed path is Windows-style and is turned into a host path before
    // the ZIP check.
    QCOMPARE(created.size(), Keys.size());
    QStringList createdNative;
    for (const QString &path : created)
        createdNative << toNativePath(path);
    QCOMPARE(brokenArchives(createdNative), QString());

    // Every upload is on the server byte for byte; the local copy stays in its FTP Upload folder.
    const QStringList uploaded = block(outcome.out, QStringLiteral("Auto Run has Uploaded these files: "));
    QVERIFY2(uploaded.size() >= Keys.size(), qPrintable(outcome.out));
    const QString incoming = ftp.root() + QStringLiteral("/incoming/");
    for (const QString &line : uploaded) {
        // A line reads "NAME to SITE"; the part before the first " to " is the archive name
        // searched for in the prefix.
        const QString name = line.section(QStringLiteral(" to "), 0, 0);
        const QStringList local = site.find(name);
        QVERIFY2(!local.isEmpty(), qPrintable(line));
        // Exactly one copy must lie under a path containing "FTP Upload" (a case-sensitive match);
        // other copies, such as downloads, are ignored.
        const QStringList uploadCopies = local.filter(QStringLiteral("FTP Upload"));
        QCOMPARE(uploadCopies.size(), 1);
        QCOMPARE(readTestFile(incoming + name), readTestFile(uploadCopies.first()));
    }

    // Every category was downloaded into its folder, each file byte for byte the server's.
    const QStringList downloaded = block(outcome.out, QStringLiteral("Auto Run has Downloaded these files: "));
    QCOMPARE(downloaded.size(), Categories.size());
    for (int i = 0; i < Categories.size(); ++i) {
        // Checks both the order and the category name; the folder is everything after the first "
        // to ", so a folder name containing " to " stays whole.
        QVERIFY2(downloaded.at(i).startsWith(Categories.at(i) + QStringLiteral(" to ")), qPrintable(downloaded.at(i)));
        const QString folder = toNativePath(downloaded.at(i).section(QStringLiteral(" to "), 1));
        // Hidden files count too. Each one is compared with the server's file of the same name in
        // incoming.
        const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        QVERIFY2(!files.isEmpty(), qPrintable(downloaded.at(i)));
        for (const QString &file : files)
            QCOMPARE(readTestFile(folder + u'/' + file), readTestFile(incoming + file));
    }

    // Every mail arrived with its archive, whole.
    const QStringList emailed = block(outcome.out, QStringLiteral("Auto Run has Emailed these files: "));
    QVERIFY2(emailed.size() >= Keys.size(), qPrintable(outcome.out));
    // Waits for one message per emailed line; the exact count is checked next, so an extra mail
    // also fails.
    QVERIFY(smtp.waitForMessages(int(emailed.size())));
    const QList<SmtpTestServer::Message> messages = smtp.messages();
    QCOMPARE(messages.size(), emailed.size());
    QTemporaryDir attachments;
    QStringList attachmentPaths;
    QStringList names;
    for (const SmtpTestServer::Message &message : messages) {
        // The JSON list of attachments must line up, index by index, with the raw attachment
        // bytes.
        const QJsonArray parts = message.info[QStringLiteral("attachments")].toArray();
        QCOMPARE(parts.size(), message.attachments.size());
        for (int i = 0; i < parts.size(); ++i) {
            const QString name = parts.at(i).toObject()[QStringLiteral("filename")].toString();
            names << name;
            // Numbered file names (0.zip, 1.zip, …) are unique, so attachments with the same name
            // in different mails cannot overwrite each other.
            attachmentPaths << attachments.filePath(QString::number(attachmentPaths.size()) + QStringLiteral(".zip"));
            QVERIFY(writeTestFile(attachmentPaths.last(), message.attachments.at(i)));
        }
    }
    for (const QString &name : emailed)
        QVERIFY2(names.contains(name), qPrintable(name + u'\n' + names.join(u'\n')));
    QCOMPARE(brokenArchives(attachmentPaths), QString());

    // The password never left the secret store.
    const AutoRun::RunLog log(site.settingsFile);
    for (const QString &path : {site.settingsFile, log.path()})
        QVERIFY2(!readTestFile(path).contains(ftp.password().toUtf8()), qPrintable(path));
    QVERIFY(!outcome.out.contains(ftp.password()));
    const QList<AutoRun::RunEntry> runs = AutoRun::RunLog::runs(log.read().value());
    // The configuration folder is new, so the log holds exactly this one run.
    QCOMPARE(runs.size(), 1);
    QVERIFY(runs.first().succeeded());
}

void TestAutoRunEndToEnd::everyFailureHasItsLine()
{
    // The FTP server is down and the SMTP server refuses the recipient: every transfer and every
    // mail has its error line, the run still ends by itself, and its exit says it failed.
    FtpTestServer ftp(FtpTestServer::Pyftpdlib);
    QVERIFY2(ftp.start(), qPrintable(ftp.error()));
    SmtpTestServer::Options refusing;
    refusing.refuse = {QStringLiteral("support@kestrune.example")};
    SmtpTestServer smtp(refusing);
    QVERIFY2(smtp.isRunning(), qPrintable(smtp.error()));
    DemoSite site;
    QVERIFY(site.configure(ftp, ftp.address(), smtp.port()));
    // Stopped only after configure has read its address and user, so every transfer now meets a
    // closed port.
    ftp.stop();

    const DemoSite::Outcome outcome = site.run();

    QVERIFY2(outcome.ended, qPrintable(outcome.out));
    // A normal exit with a failure code: not 0, and not -1, which would mean a crash or the
    // time-out kill.
    QVERIFY2(outcome.status != 0 && outcome.status != -1, qPrintable(outcome.out));
    // The archives are still made.
    QCOMPARE(block(outcome.out, QStringLiteral("Auto Run has created these files: ")).size(), Keys.size());
    // No success block may appear at all, not even an empty one.
    for (const char *header : {"Auto Run has Uploaded these files: ", "Auto Run has Downloaded these files: ",
                               "Auto Run has Emailed these files: "})
        QVERIFY2(!outcome.out.contains(QLatin1String(header)), qPrintable(outcome.out));
    const QStringList lines = outcome.out.split(u'\n');
    for (const QString &category : Categories) {
        // The category is escaped because it is inserted into a pattern; ".{4,}" requires a reason
        // of at least four characters after the colon.
        QVERIFY2(lines.filter(QRegularExpression(QStringLiteral("^ERROR: Auto FTP Downloading %1: .{4,}")
                                                     .arg(QRegularExpression::escape(category))))
                         .size() == 1,
                 qPrintable(category + u'\n' + outcome.out));
    }
    QVERIFY2(lines.filter(QRegularExpression(QStringLiteral("^ERROR: Auto FTP Uploading .+: .{4,}"))).size() >=
                 Keys.size(),
             qPrintable(outcome.out));
    // Each mail line must carry the server's 550 refusal code.
    QVERIFY2(lines.filter(QRegularExpression(QStringLiteral("^ERROR: Auto Emailing .+: .*550"))).size() >= Keys.size(),
             qPrintable(outcome.out));
    // The SMTP error dialog is printed, nobody waits for it.
    QVERIFY2(outcome.out.contains(QLatin1String("Message: ERROR: 550")), qPrintable(outcome.out));
    const QList<AutoRun::RunEntry> runs = AutoRun::RunLog::runs(AutoRun::RunLog(site.settingsFile).read().value());
    QCOMPARE(runs.size(), 1);
    // The run log records the same code the process exited with.
    QCOMPARE(runs.first().exitStatus, outcome.status);
    QVERIFY(runs.first().firstErrorLine().startsWith(QLatin1String("ERROR: Auto ")));
}

QTEST_GUILESS_MAIN(TestAutoRunEndToEnd)
#include "tst_autorunendtoend.moc"
