#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// The Debian package as CPack builds it from this tree: its contents and control data, its menu
// entry, and an installation into a scratch root that runs the agent and is then removed.
class TestDebPackage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void contents_data();
    void contents();
    void dependenciesAreRealPackages();
    void menuEntry();
    void installRunRemove();
    void installOnThisSystem();

private:
    struct Result {
        int exitCode = -1;
        QString out;
    };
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
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError())};
    }
    QString field(const QString &name) const
    {
        return run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_deb, name}).out.trimmed();
    }

    QTemporaryDir m_out;
    QString m_deb;
    QStringList m_listing; // dpkg-deb -c, one line an entry
};

void TestDebPackage::initTestCase()
{
    for (const char *tool : {"cpack", "dpkg-deb", "dpkg", "dpkg-shlibdeps"})
        QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing (scripts/install-deps.sh installs it)").arg(QLatin1String(tool))));
    QVERIFY(m_out.isValid());
    const Result r = run(QStringLiteral("cpack"), {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), m_out.path()},
                         QStringLiteral(TESSARY_BINARY_DIR), 600);
    QVERIFY2(r.exitCode == 0, qPrintable(r.out));
    const QStringList debs = QDir(m_out.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
    QCOMPARE(debs.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^tessary-archive-agent_[0-9.]+_[a-z0-9]+\\.deb$")).match(debs[0]).hasMatch(),
             qPrintable(debs[0]));
    m_deb = QDir(m_out.path()).filePath(debs[0]);
    const Result listing = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), m_deb});
    QCOMPARE(listing.exitCode, 0);
    m_listing = listing.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestDebPackage::contents_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind"); // "exec", "file", or the target of a link

    const QString app = QStringLiteral("./opt/tessary-archive-agent/");
    for (const char *program : {"Tessary_Archive_Agent", "tablecat", "polldatagen"}) {
        QTest::addRow("%s", program) << app + QLatin1String(program) << QStringLiteral("exec");
        QTest::addRow("%s in /usr/bin", program)
            << QStringLiteral("./usr/bin/") + QLatin1String(program)
            << QStringLiteral("../../opt/tessary-archive-agent/") + QLatin1String(program);
    }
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
    QString entry;
    for (const QString &line : std::as_const(m_listing))
        if (line.endsWith(QLatin1Char(' ') + path) || line.contains(QLatin1Char(' ') + path + QStringLiteral(" -> ")))
            entry = line;
    QVERIFY2(!entry.isEmpty(), qPrintable(m_listing.join(QLatin1Char('\n'))));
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
    for (const char *lib : {"libqt6widgets6", "libqt6svg6", "libzip4", "libqt6keychain1"})
        QVERIFY2(depends.contains(QLatin1String(lib)), qPrintable(depends));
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
    QCOMPARE(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, x.path()}).exitCode, 0);
    const QString entry = x.filePath(QStringLiteral("usr/share/applications/tessary-archive-agent.desktop"));
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    QVERIFY2(!tool.isEmpty(), "desktop-file-validate is missing (desktop-file-utils)");
    const Result v = run(tool, {entry});
    QVERIFY2(v.exitCode == 0 && v.out.trimmed().isEmpty(), qPrintable(v.out));
    QFile f(entry);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QVERIFY(text.contains("\nExec=/opt/tessary-archive-agent/Tessary_Archive_Agent\n"));
    QVERIFY(QFileInfo(x.filePath(QStringLiteral("opt/tessary-archive-agent/Tessary_Archive_Agent"))).isExecutable());
}

// dpkg installs into a scratch root of its own (its own database there), the agent runs from
// the installed files, and removing the package leaves no file behind.
void TestDebPackage::installRunRemove()
{
    QTemporaryDir root;
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("var/lib/dpkg/info"))));
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("var/lib/dpkg/updates"))));
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("var/log"))));
    QFile status(root.filePath(QStringLiteral("var/lib/dpkg/status")));
    QVERIFY(status.open(QIODevice::WriteOnly));
    status.close();
    // The scratch root has none of the libraries: they are checked above and found on this system.
    const QStringList dpkg = {QStringLiteral("--root=") + root.path(), QStringLiteral("--force-depends"),
                              QStringLiteral("--force-not-root"), QStringLiteral("--log=/dev/null")};
    const Result installed = run(QStringLiteral("dpkg"), dpkg + QStringList{QStringLiteral("-i"), m_deb});
    QVERIFY2(installed.exitCode == 0, qPrintable(installed.out));

    for (const char *agent : {"opt/tessary-archive-agent/Tessary_Archive_Agent", "usr/bin/Tessary_Archive_Agent"}) {
        const Result help = run(root.filePath(QLatin1String(agent)), {QStringLiteral("--help")});
        QVERIFY2(help.exitCode == 0 && help.out.contains(u"Usage: Tessary_Archive_Agent"), qPrintable(help.out));
    }
    const Result tablecat = run(root.filePath(QStringLiteral("usr/bin/tablecat")), {QStringLiteral("--help")});
    QVERIFY2(tablecat.out.contains(u"tablecat"), qPrintable(tablecat.out));

    const Result removed = run(QStringLiteral("dpkg"), dpkg + QStringList{QStringLiteral("--purge"),
                                                                          QStringLiteral("tessary-archive-agent")});
    QVERIFY2(removed.exitCode == 0, qPrintable(removed.out));
    QStringList left;
    QDirIterator it(root.path(), QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (!f.startsWith(root.filePath(QStringLiteral("var/"))))
            left << f;
    }
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("opt/tessary-archive-agent"))));
}

// The real thing, for a throw-away machine only: apt installs the package with its dependencies
// and removes it again. Asked for with TESSARY_TEST_APT_INSTALL=1, as root.
void TestDebPackage::installOnThisSystem()
{
    if (qEnvironmentVariable("TESSARY_TEST_APT_INSTALL") != u"1" || geteuid() != 0)
        QSKIP("changes the system: set TESSARY_TEST_APT_INSTALL=1 and run as root");
    const Result installed = run(QStringLiteral("apt-get"), {QStringLiteral("install"), QStringLiteral("-y"),
                                                             QStringLiteral("--no-install-recommends"), m_deb}, {}, 600);
    QVERIFY2(installed.exitCode == 0, qPrintable(installed.out));
    const Result help = run(QStringLiteral("/usr/bin/Tessary_Archive_Agent"), {QStringLiteral("--help")});
    QVERIFY2(help.exitCode == 0 && help.out.contains(u"Usage: Tessary_Archive_Agent"), qPrintable(help.out));
    const Result removed = run(QStringLiteral("apt-get"), {QStringLiteral("purge"), QStringLiteral("-y"),
                                                           QStringLiteral("tessary-archive-agent")}, {}, 600);
    QVERIFY2(removed.exitCode == 0, qPrintable(removed.out));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/opt/tessary-archive-agent")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/usr/bin/Tessary_Archive_Agent")));
}

QTEST_GUILESS_MAIN(TestDebPackage)
#include "tst_debpackage.moc"
