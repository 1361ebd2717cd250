/*
 * Builds the Debian package once with CPack and checks it from several sides: its file listing and
 * modes, its control fields, its menu entry, its manual pages, lintian's verdict, and real
 * installs. initTestCase must run first, since it stores the package path in m_deb and the
 * dpkg-deb listing in m_listing, which every later slot reads. field() queries one control field
 * per call by spawning dpkg-deb. installInto prepares a private dpkg database under a temporary
 * root, which installRunRemove and ordinaryUserRunsTheInstalledAgent install into. The slots that
 * need root or change the system skip themselves unless their conditions hold.
 */
#include "tools/polldatagenerator.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// The Debian package as CPack builds it from this tree: its contents and control data, its menu
// entry, and an installation into a scratch root that runs the agent and is then removed.
class TestDebPackage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before every other slot and runs none of them if it fails, so a missing
    // tool or a failed build stops the whole class here.
    void initTestCase();
    void contents_data();
    void contents();
    void dependenciesAreRealPackages();
    void menuEntry();
    void installRunRemove();
    void lintianFindsNoError();
    void manualPagesRender();
    void ordinaryUserRunsTheInstalledAgent();
    void installOnThisSystem();

private:
    // exitCode stays -1 when the process timed out, crashed or was killed, so a caller testing for
    // 0 never mistakes those for success.
    struct Result {
        int exitCode = -1;
        QString out;
    };
    // Waits seconds × 1000 ms (the default 120 gives 120000). On a timeout it kills the process
    // and waits again so the QProcess is not destroyed while its child still runs. The output is
    // stdout followed by stderr, not interleaved.
    static Result run(const QString &program, const QStringList &args, const QString &dir = {}, int seconds = 120)
    {
        QProcess p;
        if (!dir.isEmpty())
            p.setWorkingDirectory(dir);
        p.start(program, args);
        if (!p.waitForFinished(seconds * 1000)) {
            p.kill();
            p.waitForFinished();
            return {-1, QStringLiteral("timed out: ") + program};
        }
        // A crash yields -1 even when exitCode() happens to read 0.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError())};
    }
    // The scratch root has none of the libraries: they are checked above and found on this system.
    static QStringList dpkgOptions(const QTemporaryDir &root)
    {
        // --force-not-root lets dpkg act on a root it does not own, and --log=/dev/null sends
        // dpkg's log nowhere.
        return {QStringLiteral("--root=") + root.path(), QStringLiteral("--force-depends"),
                QStringLiteral("--force-not-root"), QStringLiteral("--log=/dev/null")};
    }
    // dpkg installs the package into a scratch root of its own (its own database there).
    void installInto(const QTemporaryDir &root);
    // trimmed() drops the trailing newline of dpkg-deb -f. Each call starts a new process, so
    // calls inside loops cost one run each.
    QString field(const QString &name) const
    {
        return run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_deb, name}).out.trimmed();
    }

    // Holds the CPack output. m_deb points inside it, so that path is only good while this object
    // lives.
    QTemporaryDir m_out;
    QString m_deb;
    QStringList m_listing; // dpkg-deb -c, one line an entry
};

void TestDebPackage::initTestCase()
{
    // Only these four tools are required up front. dpkg-query, lintian, man, desktop-file-validate
    // and setpriv are checked or skipped in the slots that use them.
    for (const char *tool : {"cpack", "dpkg-deb", "dpkg", "dpkg-shlibdeps"})
        QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing (scripts/install-deps.sh installs it)").arg(QLatin1String(tool))));
    QVERIFY(m_out.isValid());
    // CPack runs in the build tree and, with -B, writes into the scratch folder. It gets 600 s,
    // where run() defaults to 120 s.
    const Result r = run(QStringLiteral("cpack"), {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), m_out.path()},
                         QStringLiteral(TESSARY_BINARY_DIR), 600);
    QVERIFY2(r.exitCode == 0, qPrintable(r.out));
    const QStringList debs = QDir(m_out.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
    // Exactly one .deb keeps m_deb unambiguous; a second package file fails here.
    QCOMPARE(debs.size(), 1);
    // The pattern is name_version_architecture.deb. The version may hold only digits and dots, so
    // a version carrying a '-' revision would not match.
    QVERIFY2(QRegularExpression(QStringLiteral("^tessary-archive-agent_[0-9.]+_[a-z0-9]+\\.deb$")).match(debs[0]).hasMatch(),
             qPrintable(debs[0]));
    m_deb = QDir(m_out.path()).filePath(debs[0]);
    const Result listing = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), m_deb});
    QCOMPARE(listing.exitCode, 0);
    // SkipEmptyParts drops the empty piece after the final newline.
    m_listing = listing.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestDebPackage::contents_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind"); // "exec", "file", or the target of a link

    // dpkg-deb -c lists paths with a leading "./", so every expected path carries one.
    const QString app = QStringLiteral("./usr/lib/tessary-archive-agent/");
    // Each program yields three rows: the executable, a /usr/bin symlink whose expected target is
    // relative, and a gzipped section-1 manual page.
    for (const char *program : {"Tessary_Archive_Agent", "tablecat", "polldatagen"}) {
        QTest::addRow("%s", program) << app + QLatin1String(program) << QStringLiteral("exec");
        QTest::addRow("%s in /usr/bin", program)
            << QStringLiteral("./usr/bin/") + QLatin1String(program)
            << QStringLiteral("../lib/tessary-archive-agent/") + QLatin1String(program);
        QTest::addRow("manual page of %s", program)
            << QStringLiteral("./usr/share/man/man1/") + QLatin1String(program) + QStringLiteral(".1.gz")
            << QStringLiteral("file");
    }
    QTest::newRow("copyright") << QStringLiteral("./usr/share/doc/tessary-archive-agent/copyright") << QStringLiteral("file");
    QTest::newRow("changelog") << QStringLiteral("./usr/share/doc/tessary-archive-agent/changelog.gz")
                               << QStringLiteral("file");
    QTest::newRow("timer") << QStringLiteral("./usr/lib/systemd/user/tessary-archive-agent.timer") << QStringLiteral("file");
    QTest::newRow("service") << QStringLiteral("./usr/lib/systemd/user/tessary-archive-agent.service")
                             << QStringLiteral("file");
    QTest::newRow("manual") << app + QStringLiteral("TESSARY_ARCHIVE_AGENT_HELP.html") << QStringLiteral("file");
    QTest::newRow("read-me") << app + QStringLiteral("TessaryArchive_readme.txt") << QStringLiteral("file");
    QTest::newRow("menu entry") << QStringLiteral("./usr/share/applications/tessary-archive-agent.desktop")
                                << QStringLiteral("file");
    QTest::newRow("icon") << QStringLiteral("./usr/share/icons/hicolor/scalable/apps/tessary-archive-agent.svg")
                          << QStringLiteral("file");
}

void TestDebPackage::contents()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    // The leading space anchors the match to a whole path. The " -> " form matches a symlink line,
    // whose path is followed by its target; when several lines match, the last one wins.
    QString entry;
    for (const QString &line : std::as_const(m_listing))
        if (line.endsWith(QLatin1Char(' ') + path) || line.contains(QLatin1Char(' ') + path + QStringLiteral(" -> ")))
            entry = line;
    QVERIFY2(!entry.isEmpty(), qPrintable(m_listing.join(QLatin1Char('\n'))));
    // The listing begins with mode and owner, so "-rwxr-xr-x root/root" means mode 0755 owned by
    // root:root.
    if (kind == u"exec")
        QVERIFY2(entry.startsWith(u"-rwxr-xr-x root/root"), qPrintable(entry));
    else if (kind == u"file")
        QVERIFY2(entry.startsWith(u"-rw-r--r-- root/root"), qPrintable(entry));
    else
        QVERIFY2(entry.startsWith(u'l') && entry.endsWith(QStringLiteral(" -> ") + kind), qPrintable(entry));
}

// Every package the control data names exists here under that name (the test machine has what
// the agent needs), and the libraries the agent links are among them.
void TestDebPackage::dependenciesAreRealPackages()
{
    QCOMPARE(field(QStringLiteral("Package")), QStringLiteral("tessary-archive-agent"));
    QVERIFY(!field(QStringLiteral("Maintainer")).isEmpty());
    const QString depends = field(QStringLiteral("Depends"));
    // These four libraries must be named somewhere in Depends, whether as a whole entry or as an
    // alternative.
    for (const char *lib : {"libqt6widgets6", "libqt6svg6", "libzip4", "libqt6keychain1"})
        QVERIFY2(depends.contains(QLatin1String(lib)), qPrintable(depends));
    // Depends is split into comma clauses and each clause into '|' alternatives. Only the first
    // word of an alternative is kept, so "libzip4 (>= 1.0)" is looked up as "libzip4". A clause
    // passes when dpkg-query -W exits 0 for any alternative; once one is found, || skips querying
    // the rest.
    for (const QString &dep : depends.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool found = false;
        for (const QString &alt : dep.split(QLatin1Char('|'))) {
            const QString name = alt.trimmed().section(QLatin1Char(' '), 0, 0);
            found = found || run(QStringLiteral("dpkg-query"), {QStringLiteral("-W"), name}).exitCode == 0;
        }
        QVERIFY2(found, qPrintable(dep));
    }
}

void TestDebPackage::menuEntry()
{
    QTemporaryDir x;
    // Extracting with -x is enough for this check, so no install takes place here.
    QCOMPARE(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, x.path()}).exitCode, 0);
    const QString entry = x.filePath(QStringLiteral("usr/share/applications/tessary-archive-agent.desktop"));
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    QVERIFY2(!tool.isEmpty(), "desktop-file-validate is missing (desktop-file-utils)");
    const Result v = run(tool, {entry});
    // The entry must pass silently, because any printed warning or hint fails the check even when
    // the exit code is 0.
    QVERIFY2(v.exitCode == 0 && v.out.trimmed().isEmpty(), qPrintable(v.out));
    QFile f(entry);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // Newlines on both sides require the Exec line to be exactly this path, with no arguments or
    // field codes.
    QVERIFY(text.contains("\nExec=/usr/lib/tessary-archive-agent/Tessary_Archive_Agent\n"));
    QVERIFY(QFileInfo(x.filePath(QStringLiteral("usr/lib/tessary-archive-agent/Tessary_Archive_Agent"))).isExecutable());
}

// dpkg installs into a scratch root of its own (its own database there), the agent runs from
// the installed files, and removing the package leaves no file behind.
void TestDebPackage::installInto(const QTemporaryDir &root)
{
    // dpkg with --root reads its database from var/lib/dpkg in that root. An empty status file
    // says no package is installed there yet.
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("var/lib/dpkg/info"))));
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("var/lib/dpkg/updates"))));
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("var/log"))));
    QFile status(root.filePath(QStringLiteral("var/lib/dpkg/status")));
    QVERIFY(status.open(QIODevice::WriteOnly));
    status.close();
    // A QVERIFY failing in this helper returns only from the helper, so each caller checks
    // QTest::currentTestFailed() before using the root.
    const Result installed = run(QStringLiteral("dpkg"), dpkgOptions(root) + QStringList{QStringLiteral("-i"), m_deb});
    QVERIFY2(installed.exitCode == 0, qPrintable(installed.out));
}

void TestDebPackage::installRunRemove()
{
    QTemporaryDir root;
    installInto(root);
    if (QTest::currentTestFailed())
        return;
    const QStringList dpkg = dpkgOptions(root);

    // Both the real binary and its /usr/bin symlink must start and print usage.
    for (const char *agent : {"usr/lib/tessary-archive-agent/Tessary_Archive_Agent", "usr/bin/Tessary_Archive_Agent"}) {
        const Result help = run(root.filePath(QLatin1String(agent)), {QStringLiteral("--help")});
        QVERIFY2(help.exitCode == 0 && help.out.contains(u"Usage: Tessary_Archive_Agent"), qPrintable(help.out));
    }
    const Result tablecat = run(root.filePath(QStringLiteral("usr/bin/tablecat")), {QStringLiteral("--help")});
    QVERIFY2(tablecat.out.contains(u"tablecat"), qPrintable(tablecat.out));
    for (const char *program : {"Tessary_Archive_Agent", "tablecat", "polldatagen"}) {
        const Result version = run(root.filePath(QStringLiteral("usr/bin/")) + QLatin1String(program), {QStringLiteral("--version")});
        // The output must be exactly "<program> <Version field>\n". stderr is appended to it, so
        // anything printed on stderr also fails the match.
        QVERIFY2(version.exitCode == 0 && version.out == QLatin1String(program) + QStringLiteral(" ") +
                                                             field(QStringLiteral("Version")) + u'\n',
                 qPrintable(version.out));
    }

    // --purge removes configuration files as well as the package's files.
    const Result removed = run(QStringLiteral("dpkg"), dpkg + QStringList{QStringLiteral("--purge"),
                                                                          QStringLiteral("tessary-archive-agent")});
    QVERIFY2(removed.exitCode == 0, qPrintable(removed.out));
    QStringList left;
    // Walks every file, hidden and system files included, and ignores var/, where dpkg keeps its
    // own database. Any other file left over came from the package.
    QDirIterator it(root.path(), QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (!f.startsWith(root.filePath(QStringLiteral("var/"))))
            left << f;
    }
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));
    // The program folder is checked separately because the file walk cannot see an empty
    // directory.
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("usr/lib/tessary-archive-agent"))));
}

void TestDebPackage::lintianFindsNoError()
{
    const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
    QVERIFY2(!lintian.isEmpty(), "lintian is missing (scripts/install-test-deps.sh installs it)");
    // Run as root it would drop to nobody and fail to read the package in a private folder.
    const Result r = run(lintian, {QStringLiteral("--allow-root"), QStringLiteral("--fail-on"), QStringLiteral("error"),
                                   QStringLiteral("--no-tag-display-limit"), m_deb},
                         {}, 300);
    QVERIFY2(r.exitCode == 0, qPrintable(r.out));
    // Error tags are printed with an "E: " prefix, so any such line also fails the check.
    QVERIFY2(!r.out.contains(QLatin1String("E: ")), qPrintable(r.out));
}

// Each manual page is well-formed troff: man renders it without a warning.
void TestDebPackage::manualPagesRender()
{
    QTemporaryDir x;
    // The package is extracted before the man check, so a broken package fails here rather than
    // being skipped.
    QCOMPARE(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, x.path()}).exitCode, 0);
    if (QStandardPaths::findExecutable(QStringLiteral("man")).isEmpty())
        QSKIP("man is missing");
    for (const char *program : {"Tessary_Archive_Agent", "tablecat", "polldatagen"}) {
        QProcess man;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A fixed width of 80 makes the rendering independent of the terminal running the test.
        env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
        man.setProcessEnvironment(env);
        // -l renders the extracted file itself instead of searching the manual path. --warnings
        // asks for troff warnings on stderr, and any stderr output fails below.
        man.start(QStringLiteral("man"), {QStringLiteral("--warnings"), QStringLiteral("-l"),
                                          x.filePath(QStringLiteral("usr/share/man/man1/%1.1.gz").arg(QLatin1String(program)))});
        QVERIFY(man.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(man.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(man.readAllStandardError());
        QCOMPARE(man.exitCode(), 0);
        QVERIFY2(err.trimmed().isEmpty(), qPrintable(err));
        QVERIFY2(out.contains(QLatin1String("SYNOPSIS")) && out.contains(QLatin1String("--version")), qPrintable(out));
    }
}

// Installed as a store PC has it (root-owned, in /usr/lib) and started by an ordinary user: the files
// of the user go to the user's configuration folder, a start without an alias file says where it
// looked, an unattended run records itself there, and two users open the same tables.
void TestDebPackage::ordinaryUserRunsTheInstalledAgent()
{
    // Root is needed to chown the home folder and to switch to another user with setpriv.
    if (geteuid() != 0)
        QSKIP("needs root to install and to act as another user");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("setpriv (util-linux) is missing");
    const passwd *nobody = ::getpwnam("nobody");
    const group *nogroup = ::getgrnam("nogroup");
    if (!nobody || !nogroup)
        QSKIP("no user nobody or group nogroup");
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nogroup->gr_gid;

    QTemporaryDir root;
    installInto(root);
    if (QTest::currentTestFailed())
        return;
    // QTemporaryDir creates its folder readable only by its owner, so both folders are opened to
    // 0755 for nobody to reach the programs and the home folder.
    QCOMPARE(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    QTemporaryDir homes;
    QCOMPARE(::chmod(QFile::encodeName(homes.path()).constData(), 0755), 0);
    const QString home = homes.filePath(QStringLiteral("store"));
    QVERIFY(QDir().mkpath(home));
    // nobody must own the home folder so the agent, running as nobody, can create .config in it.
    QCOMPARE(::chown(QFile::encodeName(home).constData(), uid, gid), 0);
    const QString config = home + QStringLiteral("/.config/Kestrune SYSTEMS/Tessary Archive Agent");
    const QString settings = config + QStringLiteral("/Tessary_Archive_Agent.INI");

    const QString app = root.filePath(QStringLiteral("usr/lib/tessary-archive-agent/"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without a display the agent runs headless. Without XDG_CONFIG_HOME, its configuration must
    // land under HOME/.config. The two TESSARY_ variables are removed so values from the test's
    // own environment never reach the agent.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME", "TESSARY_ALIASES",
                             "TESSARY_SECRETS_FILE"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home);
    // The wine prefix lives inside the home folder, where the poll data is written below.
    env.insert(QStringLiteral("WINEPREFIX"), home + QStringLiteral("/wine"));
    // With ordinary true, setpriv starts the program as nobody:nogroup with supplementary groups
    // cleared; with false, it runs as root. After 120 s without finishing, the process is killed
    // and reports -1.
    const auto asUser = [&](bool ordinary, const QString &program, const QStringList &args,
                            const QProcessEnvironment &environment) {
        QProcess p;
        p.setProcessEnvironment(environment);
        p.setWorkingDirectory(home);
        if (ordinary)
            p.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                                           QStringLiteral("--clear-groups"), app + program} + args);
        else
            p.start(app + program, args);
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
        }
        return Result{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                      QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError())};
    };
    const auto agent = [&](const QStringList &args) { return asUser(true, QStringLiteral("Tessary_Archive_Agent"), args, env); };

    // Nothing set up yet: --help names the files, an unattended run refuses without a trace.
    const Result help = agent({QStringLiteral("--help")});
    QVERIFY2(help.exitCode == 0 && help.out.contains(QStringLiteral("Settings file: ") + settings), qPrintable(help.out));
    QVERIFY2(help.out.contains(QLatin1String("Alias file: none found (looked for ")), qPrintable(help.out));
    // A refused unattended run must exit 1, name the missing settings file, and leave neither a
    // .config folder nor a log beside the program.
    const Result refused = agent({QStringLiteral("--auto-run")});
    QVERIFY2(refused.exitCode == 1 && refused.out.contains(settings + QStringLiteral(" does not exist")),
             qPrintable(refused.out));
    QVERIFY(!QFileInfo::exists(home + QStringLiteral("/.config")));
    QVERIFY(!QFileInfo::exists(app + QStringLiteral("Tessary_Archive_Agent-autorun.log")));

    // A window start without an alias file asks for it instead of ending without a word.
    QProcessEnvironment windowEnv = env;
    // The offscreen platform lets the window start with no display.
    windowEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess window;
    // Merged channels let one readAll() gather both stdout and stderr.
    window.setProcessChannelMode(QProcess::MergedChannels);
    window.setProcessEnvironment(windowEnv);
    window.setWorkingDirectory(home);
    window.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                             QStringLiteral("--clear-groups"), app + QStringLiteral("Tessary_Archive_Agent")});
    QString said;
    // Reading stops when the prompt text arrives, when the process ends, or after 30 s without new
    // output.
    while (!said.contains(QLatin1String("asking for it.")) && window.state() != QProcess::NotRunning &&
           window.waitForReadyRead(30000))
        said += QString::fromLocal8Bit(window.readAll());
    // The window must still be running, waiting for the alias file rather than exiting; only then
    // is it killed.
    QVERIFY2(window.state() == QProcess::Running, qPrintable(said));
    window.kill();
    window.waitForFinished();
    QVERIFY2(said.contains(QLatin1String("No alias file of Tessary Polling was found (looked for ")), qPrintable(said));
    // The program folder must be among the places the message lists.
    QVERIFY2(said.contains(app + QStringLiteral("TessaryAliases.cfg")), qPrintable(said));

    // The user's own data, alias file and Settings File with Auto Run on.
    const QString data = home + QStringLiteral("/wine/dosdevices/d:/Poll/CRS");
    // Two days of data with two rows per report, ending on a fixed day so each run generates the
    // same tables.
    PollDataOptions options;
    options.folder = data;
    options.days = 2;
    options.rowsPerReport = 2;
    options.lastDay = QDate(2024, 3, 15);
    generatePollData(options);
    QVERIFY(QDir().mkpath(home + QStringLiteral("/wine/dosdevices/c:")));
    QVERIFY(QDir().mkpath(config));
    QFile aliases(config + QStringLiteral("/TessaryAliases.cfg"));
    QVERIFY(aliases.open(QIODevice::WriteOnly));
    aliases.write("[TESSARY_CRS_DATA]\nPATH=D:\\Poll\\CRS\nTYPE=STANDARD\n");
    aliases.close();
    QFile ini(settings);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[AutoRun]\nActive=1\nLog=1\n");
    ini.close();
    // Root wrote the data, alias and settings files, so ownership is handed to nobody afterwards
    // for the agent to read and write them.
    QCOMPARE(run(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("nobody:nogroup"), home}).exitCode, 0);

    const Result autoRun = agent({QStringLiteral("--auto-run")});
    QVERIFY2(autoRun.exitCode == 0 && autoRun.out.startsWith(QLatin1String("Auto Run has created these files: ")),
             qPrintable(autoRun.out));
    const QFileInfo record(config + QStringLiteral("/Tessary_Archive_Agent-autorun.log"));
    QVERIFY(record.isFile());
    // The log must belong to nobody's uid, which shows the user's own process wrote it into the
    // user's folder.
    QCOMPARE(record.ownerId(), uid);
    const Result status = agent({QStringLiteral("--status")});
    QVERIFY2(status.exitCode == 0 && status.out.contains(QStringLiteral("Settings File: ") + settings) &&
                 status.out.contains(QLatin1String("  succeeded")),
             qPrintable(status.out));

    // Two users read the same tables, root first (it once left a lock folder nobody could use).
    const QStringList table{QStringLiteral("--limit"), QStringLiteral("1"), data + QStringLiteral("/AllPolls.db")};
    // Root reads first, so whatever its run leaves beside the table must still let nobody read it
    // afterwards.
    const Result byRoot = asUser(false, QStringLiteral("tablecat"), table, env);
    QVERIFY2(byRoot.exitCode == 0, qPrintable(byRoot.out));
    const Result byUser = asUser(true, QStringLiteral("tablecat"), table, env);
    QVERIFY2(byUser.exitCode == 0, qPrintable(byUser.out));
}

// The real thing, for a throw-away machine only: apt installs the package with its dependencies
// and removes it again. Asked for with TESSARY_TEST_APT_INSTALL=1, as root.
void TestDebPackage::installOnThisSystem()
{
    // Both conditions are required: the variable must be exactly "1" and the process must run as
    // root.
    if (qEnvironmentVariable("TESSARY_TEST_APT_INSTALL") != u"1" || geteuid() != 0)
        QSKIP("changes the system: set TESSARY_TEST_APT_INSTALL=1 and run as root");
    // Given a path to a .deb, apt-get installs it along with the dependencies it names.
    // Recommended packages are left out.
    const Result installed = run(QStringLiteral("apt-get"), {QStringLiteral("install"), QStringLiteral("-y"),
                                                             QStringLiteral("--no-install-recommends"), m_deb}, {}, 600);
    QVERIFY2(installed.exitCode == 0, qPrintable(installed.out));
    const Result help = run(QStringLiteral("/usr/bin/Tessary_Archive_Agent"), {QStringLiteral("--help")});
    QVERIFY2(help.exitCode == 0 && help.out.contains(u"Usage: Tessary_Archive_Agent"), qPrintable(help.out));
    const Result removed = run(QStringLiteral("apt-get"), {QStringLiteral("purge"), QStringLiteral("-y"),
                                                           QStringLiteral("tessary-archive-agent")}, {}, 600);
    // After the purge, both the program folder and the /usr/bin link must be gone.
    QVERIFY2(removed.exitCode == 0, qPrintable(removed.out));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/usr/lib/tessary-archive-agent")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/usr/bin/Tessary_Archive_Agent")));
}

// Creates a QCoreApplication, with no GUI, and runs every slot of the class.
QTEST_GUILESS_MAIN(TestDebPackage)
#include "tst_debpackage.moc"
