/*
 * Drives the setup's installation engine, its uninstaller and the built setup program against a
 * throwaway home from TempHome, and checks the files, shortcuts and registry values each run
 * leaves. Most cases call Installer::install and Uninstaller::uninstall in-process, with options
 * built by optionsFor. Others start the setup program or the installed uninstaller through
 * QProcess with the home's environment, or fork a child that stops an install partway. Results are
 * judged by comparing filesOf snapshots taken before and after a run, and registry values are
 * checked one by one through registryValue. initTestCase must find the payload and the setup
 * program before any case can run.
 */
#include "setup/installer.h"
#include "setup/manifest.h"
#include "setup/payload.h"
#include "setup/setupscript.h"
#include "setup/shortcuts.h"
#include "setup/uninstaller.h"
#include "setupchecks.h"
#include "support/temphome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

using namespace SetupChecks;

// The installation engine and the uninstaller, on a temporary home: what lands where, that a
// failure, a cancel or a kill leaves everything as it was, and that the uninstaller removes only
// what is still as it was installed.
class TestSetupInstaller : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void installedAndRemoved();
    void uninstallLeavesNoRegistryBehind();
    void secondCopyElsewhere();
    void oneSetupAtATime();
    // Each *_data slot supplies the rows for the slot of the same name without the suffix, which
    // reads its columns with QFETCH.
    void options_data();
    void options();
    void failureUndoesTheRun_data();
    void failureUndoesTheRun();
    void killedRunIsUndoneAtNextStart();
    void uninstallKeepsWhatChangedSince();
    void reinstallWithFewerFiles();
    void execArgument_data();
    void execArgument();
    void unattendedCommandLine_data();
    void unattendedCommandLine();

private:
    // Most cases never run the uninstaller program: a small stand-in keeps them quick.
    static InstallOptions optionsFor(const QString &destination, bool realUninstaller = false)
    {
        InstallOptions o;
        o.destination = destination;
        o.menuFolder = SetupScript::DefaultMenuFolder;
        // With realUninstaller the setup program itself is given as the uninstaller source,
        // because some cases run it; otherwise the `true` executable found on PATH is given, which
        // exits 0 and does nothing.
        o.uninstallerSource =
            realUninstaller ? setupProgram() : QStandardPaths::findExecutable(QStringLiteral("true"));
        return o;
    }
    // Files and folders of the home, without the registry hives (compared value by value).
    static QMap<QString, QByteArray> filesOf(const TempHome &home)
    {
        QMap<QString, QByteArray> files = home.snapshot();
        // The prefix match on the key also drops the registry folder's own entry, because snapshot
        // lists folders as keys too (uninstallLeavesNoRegistryBehind looks for exactly that key).
        files.removeIf([&](const auto &it) { return it.key().startsWith(home.registryDir()); });
        return files;
    }
    // A home with an older installation in the default folder, a file of the user's beside it,
    // someone else's menu entry and registry values the setup will replace.
    static void seedEarlierState(const TempHome &home, const QString &dest)
    {
        QVERIFY(QDir().mkpath(dest));
        // A file under the agent's own name, so the install must replace it and any undone run
        // must restore these exact bytes.
        QFile agent(dest + QStringLiteral("/Tessary_Archive_Agent"));
        QVERIFY(agent.open(QIODevice::WriteOnly));
        agent.write("the agent of an earlier version");
        agent.close();
        // The .INI is not among the files the setup installs, so it must survive both the install
        // and any undo untouched.
        QFile mine(dest + QStringLiteral("/Tessary_Archive_Agent.INI"));
        QVERIFY(mine.open(QIODevice::WriteOnly));
        mine.write("[Data]\nSelected=1\n");
        mine.close();
        // A foreign desktop entry in the user's applications folder, to show that menu work
        // touches only the setup's own entries.
        const QString apps = home.home() + QStringLiteral("/.local/share/applications");
        QVERIFY(QDir().mkpath(apps));
        QFile other(apps + QStringLiteral("/someone-else.desktop"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("[Desktop Entry]\nType=Application\nName=Other\nExec=other\n");
        other.close();
        // An UninstallString that the setup overwrites; verifyEarlierRegistry expects this value
        // back after any failed or recovered run.
        QVERIFY(Registry::writeString(SetupScript::Hive, SetupScript::UninstallKey, QStringLiteral("UninstallString"),
                                      QStringLiteral("earlier uninstaller")));
        // A help registration under another ident, which every run must leave alone.
        QVERIFY(Registry::writeString(SetupScript::Hive, SetupScript::HelpKey, QStringLiteral("OTHER.HLP"),
                                      QStringLiteral("C:\\Other")));
    }
    static void verifyEarlierRegistry()
    {
        // Checks the registry as seedEarlierState left it: the seeded UninstallString is back,
        // there is no DisplayName and no ident for this product's help file, and the foreign help
        // value is intact.
        QCOMPARE(registryValue(SetupScript::UninstallKey, QStringLiteral("UninstallString")),
                 std::optional<QString>(QStringLiteral("earlier uninstaller")));
        QCOMPARE(registryValue(SetupScript::UninstallKey, QStringLiteral("DisplayName")), std::nullopt);
        // The ident is looked up through SetupScript::helpIdent(helpFileName()) rather than
        // written out as a literal.
        QCOMPARE(registryValue(SetupScript::HelpKey, SetupScript::helpIdent(SetupScript::helpFileName())),
                 std::nullopt);
        QCOMPARE(registryValue(SetupScript::HelpKey, QStringLiteral("OTHER.HLP")),
                 std::optional<QString>(QStringLiteral("C:\\Other")));
    }
};

void TestSetupInstaller::initTestCase()
{
    // If initTestCase fails, QTest skips every case, so a missing payload or setup program is
    // reported once instead of in each case.
    QVERIFY(Payload::load());
    QVERIFY2(QFileInfo(setupProgram()).isExecutable(), qPrintable(setupProgram()));
}

void TestSetupInstaller::installedAndRemoved()
{
    TempHome home;
    QVERIFY(home.isValid());
    // The default destination must resolve inside the temporary home, so the install never reaches
    // the real one.
    const QString dest = SetupScript::defaultDestination();
    QCOMPARE(dest, home.home() + QStringLiteral("/.local/opt/KESTRUNE SYSTEMS/TESSARY ARCHIVE AGENT"));
    // Written before the snapshot so that the final checks can show the uninstaller left this
    // foreign value in place.
    QVERIFY(Registry::writeString(SetupScript::Hive, SetupScript::HelpKey, QStringLiteral("OTHER.HLP"),
                                  QStringLiteral("C:\\Other")));
    const auto before = filesOf(home);

    // An empty string means success; any other text is the reason the install failed. The real
    // setup program is used as the uninstaller because it is run further down.
    QCOMPARE(Installer::install(optionsFor(dest, true)), QString());

    // Files, as the setup program carries them.
    for (const SetupScript::FileGroup &g : SetupScript::fileGroups())
        for (const SetupScript::File &f : g.files)
            QVERIFY2(readAll(dest + QLatin1Char('/') + f.name) == readAll(f.resource), qPrintable(f.name));
    QVERIFY(QFileInfo(dest + QStringLiteral("/Tessary_Archive_Agent")).isExecutable());
    // The installed uninstaller has the same bytes as the setup program.
    QCOMPARE(readAll(dest + QStringLiteral("/uninstall")), readAll(setupProgram()));
    QVERIFY(QFileInfo(dest + QStringLiteral("/uninstall")).isExecutable());
    // A completed run leaves no journal behind.
    QVERIFY(!QFile::exists(Installer::journalPath(dest)));
    // No temporary *.setup-new or *.setup-old file may remain anywhere under the home, hidden ones
    // included.
    QDirIterator leftovers(home.root(), {QStringLiteral("*.setup-new"), QStringLiteral("*.setup-old")},
                           QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QVERIFY(!leftovers.hasNext());

    // Shortcuts: valid entries that start the installed files.
    for (const QString &f : shortcutFiles(home.home(), SetupScript::DefaultMenuFolder)) {
        QVERIFY2(QFile::exists(f), qPrintable(f));
        // The .menu file is not passed to validate; every other shortcut file must validate
        // without a message.
        if (!f.endsWith(u".menu"))
            QVERIFY2(validate(f).isEmpty(), qPrintable(f + QLatin1Char(' ') + validate(f)));
    }
    // shortcutFiles returns paths in a fixed order, and the indexes below rely on it: 0 and 5
    // start the agent, 1 opens the help, 2 runs the uninstaller, 3 carries the menu folder's Name
    // and 4 is the .menu file.
    const QStringList links = shortcutFiles(home.home(), SetupScript::DefaultMenuFolder);
    QCOMPARE(execLine(links[0]), Shortcuts::execArgument(dest + QStringLiteral("/Tessary_Archive_Agent")));
    QCOMPARE(execLine(links[5]), execLine(links[0]));
    QVERIFY(execLine(links[1]).contains(dest + QStringLiteral("/TESSARY_ARCHIVE_AGENT_HELP.html")));
    // The uninstaller shortcut passes the product name as one quoted argument after the program
    // path as execArgument renders it.
    QCOMPARE(execLine(links[2]), Shortcuts::execArgument(dest + QStringLiteral("/uninstall")) +
                                     QStringLiteral(" \"Tessary Archive Agent\""));
    QVERIFY(readAll(links[3]).contains("Name=KESTRUNE SYSTEMS"));
    QVERIFY(readAll(links[4]).contains("<Filename>kestrune-systems-tessary-archive-agent.desktop</Filename>"));

    // Registrations.
    QCOMPARE(registryValue(SetupScript::HelpKey, QStringLiteral("TESSARY_ARCHIVE_AGENT_HELP.HTML")),
             std::optional<QString>(dest));
    QCOMPARE(registryValue(SetupScript::UninstallKey, QStringLiteral("DisplayName")),
             std::optional<QString>(QStringLiteral("Tessary Archive Agent")));
    // The uninstall entry quotes the program path and appends the product name unquoted.
    QCOMPARE(registryValue(SetupScript::UninstallKey, QStringLiteral("UninstallString")),
             std::optional<QString>(QLatin1Char('"') + dest + QStringLiteral("/uninstall\" Tessary Archive Agent")));

    // The agent starts from the installed folder.
    QProcess agent;
    // The installed agent is run with the temporary home's environment and must print its usage
    // for --help within 30 seconds.
    agent.setProcessEnvironment(home.environment());
    agent.start(dest + QStringLiteral("/Tessary_Archive_Agent"), {QStringLiteral("--help")});
    QVERIFY(agent.waitForFinished(30000));
    QCOMPARE(agent.exitCode(), 0);
    QVERIFY(agent.readAllStandardOutput().contains("Usage: Tessary_Archive_Agent"));

    // The installed uninstaller, run as the uninstall entry names it, removes all of it.
    QProcess uninstall;
    uninstall.setProcessEnvironment(home.environment());
    // Started with the product name as argument, as the UninstallString names it, plus
    // --unattended so that no window is needed.
    uninstall.start(dest + QStringLiteral("/uninstall"), {QStringLiteral("--unattended"), SetupScript::ProductName});
    QVERIFY(uninstall.waitForFinished(30000));
    QVERIFY2(uninstall.exitCode() == 0, uninstall.readAllStandardError().constData());
    // The files and folders are back to exactly what they were before, byte for byte; the
    // product's registry values are gone while the foreign one stays.
    QCOMPARE(filesOf(home), before);
    QCOMPARE(registryValue(SetupScript::HelpKey, QStringLiteral("OTHER.HLP")),
             std::optional<QString>(QStringLiteral("C:\\Other")));
    QCOMPARE(registryValue(SetupScript::HelpKey, QStringLiteral("TESSARY_ARCHIVE_AGENT_HELP.HTML")), std::nullopt);
    QCOMPARE(registryValue(SetupScript::UninstallKey, QStringLiteral("DisplayName")), std::nullopt);
    QCOMPARE(registryValue(SetupScript::UninstallKey, QStringLiteral("UninstallString")), std::nullopt);
}

// On a machine that had no registry of ours, the uninstaller leaves no empty hive file or folder.
void TestSetupInstaller::uninstallLeavesNoRegistryBehind()
{
    TempHome home;
    const QMap<QString, QByteArray> before = home.snapshot();
    // A fresh TempHome has no registry folder at all, so the final snapshot can show whether the
    // uninstaller removed the one the install created.
    QVERIFY(!before.contains(home.registryDir()));
    const QString dest = home.home() + QStringLiteral("/agent");
    QCOMPARE(Installer::install(optionsFor(dest)), QString());
    // The install must have created the hive file, or the final comparison would prove nothing.
    QVERIFY(QFileInfo(Registry::hiveFile(SetupScript::Hive)).isFile());
    const UninstallResult removed = Uninstaller::uninstall(dest);
    QVERIFY2(removed.error.isEmpty(), qPrintable(removed.error));
    // Only the keys are compared: no file or folder may remain that was not there before.
    QCOMPARE(home.snapshot().keys(), before.keys());
}

// A copy in a second folder is refused unless it replaces the first, so that removing one never
// strips the other of its menu entry, desktop shortcut and uninstall entry.
void TestSetupInstaller::secondCopyElsewhere()
{
    TempHome home;
    const QString first = home.home() + QStringLiteral("/first");
    const QString second = home.home() + QStringLiteral("/second");
    QCOMPARE(Installer::install(optionsFor(first)), QString());
    const auto installedOnce = filesOf(home);

    // The refusal names the folder the product is already installed in; nothing changes, and the
    // second folder is not even created.
    const QString refused = Installer::install(optionsFor(second));
    QVERIFY2(refused.contains(QStringLiteral("is already installed in ") + first), qPrintable(refused));
    QCOMPARE(filesOf(home), installedOnce);
    QVERIFY(!QFileInfo::exists(second));
    // The same folder again is a reinstallation, not a second copy.
    QCOMPARE(Installer::install(optionsFor(first)), QString());

    InstallOptions replacing = optionsFor(second);
    // replaceOther lets the run take over: the first copy's agent goes, and the shortcuts and the
    // uninstall entry now point at the second copy.
    replacing.replaceOther = true;
    QCOMPARE(Installer::install(replacing), QString());
    QVERIFY(!QFileInfo::exists(first + QStringLiteral("/Tessary_Archive_Agent")));
    QVERIFY(QFileInfo(second + QStringLiteral("/Tessary_Archive_Agent")).isExecutable());
    const QStringList links = shortcutFiles(home.home(), SetupScript::DefaultMenuFolder);
    QCOMPARE(execLine(links[0]), Shortcuts::execArgument(second + QStringLiteral("/Tessary_Archive_Agent")));
    QCOMPARE(registryValue(SetupScript::UninstallKey, QStringLiteral("UninstallString")),
             std::optional<QString>(SetupScript::uninstallString(second)));
    // Uninstalling the second copy removes the shared shortcuts too, since they now belong to it.
    QVERIFY(Uninstaller::uninstall(second).error.isEmpty());
    QVERIFY(!QFileInfo::exists(links[0]));
}

// While one setup runs, a second one of the same user refuses at once and changes nothing.
void TestSetupInstaller::oneSetupAtATime()
{
    TempHome home;
    QTemporaryDir runtime;
    QProcessEnvironment env = home.environment();
    // The test holds TessaryAgentSetup.lock in a private runtime folder, which it passes as
    // XDG_RUNTIME_DIR, where the setup program looks for another running setup.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    // Owner-only access, 0700, which the XDG base directory rules require of a runtime folder.
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QLockFile running(runtime.filePath(QStringLiteral("TessaryAgentSetup.lock")));
    // tryLock(0) either takes the lock at once or fails; the test must own the lock before it
    // starts the setup.
    QVERIFY(running.tryLock(0));
    const auto before = filesOf(home);
    QProcess setup;
    setup.setProcessEnvironment(env);
    setup.start(setupProgram(), {QStringLiteral("--unattended"), QStringLiteral("--prefix"), home.home() + QStringLiteral("/agent")});
    QVERIFY(setup.waitForFinished(60000));
    // Exit code 1, with the refusal on stderr and the home unchanged.
    QCOMPARE(setup.exitCode(), 1);
    QVERIFY2(setup.readAllStandardError().contains("Another setup of the Tessary Archive Agent is running"),
             "no refusal");
    QCOMPARE(filesOf(home), before);
    // Once the lock is released, the same command succeeds, so the refusal came from the lock
    // alone.
    running.unlock();
    setup.start(setupProgram(), {QStringLiteral("--unattended"), QStringLiteral("--prefix"), home.home() + QStringLiteral("/agent")});
    QVERIFY(setup.waitForFinished(60000));
    QCOMPARE(setup.exitCode(), 0);
}

void TestSetupInstaller::options_data()
{
    QTest::addColumn<bool>("helpFiles");
    QTest::addColumn<QString>("destination"); // below the home; empty: the default folder
    QTest::addColumn<QString>("menuFolder");

    QTest::newRow("everything, default places") << true << QString() << QStringLiteral("KESTRUNE SYSTEMS");
    QTest::newRow("help files cleared") << false << QString() << QStringLiteral("KESTRUNE SYSTEMS");
    // The destination contains a blank, a dollar sign and double quotes, which the shortcut Exec
    // lines and the registry values must carry intact.
    QTest::newRow("changed destination") << true << QStringLiteral("Store Tools/Agent $1 \"x\"")
                                         << QStringLiteral("KESTRUNE SYSTEMS");
    QTest::newRow("changed menu folder") << true << QString() << QStringLiteral("Dealer Tools");
}

void TestSetupInstaller::options()
{
    QFETCH(bool, helpFiles);
    QFETCH(QString, destination);
    QFETCH(QString, menuFolder);
    TempHome home;
    // An empty column means the default folder; otherwise the path is built under the temporary
    // home.
    const QString dest = destination.isEmpty() ? SetupScript::defaultDestination()
                                               : home.home() + QLatin1Char('/') + destination;
    InstallOptions o = optionsFor(dest);
    o.helpFiles = helpFiles;
    o.menuFolder = menuFolder;
    QCOMPARE(Installer::install(o), QString());

    // Exactly these names must appear in the destination, hidden files included,
    // uninstall.manifest among them.
    QStringList expected = {QStringLiteral("Tessary_Archive_Agent"), QStringLiteral("TessaryArchive_readme.txt"),
                            QStringLiteral("uninstall"), QStringLiteral("uninstall.manifest")};
    if (helpFiles)
        expected << QStringLiteral("TESSARY_ARCHIVE_AGENT_HELP.html");
    // Both lists are sorted so that the comparison does not depend on directory order.
    expected.sort();
    QStringList installed = QDir(dest).entryList(QDir::Files | QDir::Hidden);
    installed.sort();
    QCOMPARE(installed, expected);

    const QStringList links = shortcutFiles(home.home(), menuFolder);
    // Shortcut 1 opens the help, so it exists only when the help files were installed.
    QCOMPARE(QFile::exists(links[1]), helpFiles);
    for (const QString &link : links) {
        // Missing entries, such as the help link when help is off, and the .menu and .directory
        // files have no Exec line to check, so they are skipped.
        if (!QFile::exists(link) || link.endsWith(u".menu") || link.endsWith(u".directory"))
            continue;
        QVERIFY2(validate(link).isEmpty(), qPrintable(validate(link)));
        // chopped(1) drops the last character of the rendered destination, which here is the
        // closing quote, so the text matches any file below it. For example, "/h/A B" renders as
        // "/h/A B" in quotes; with the closing quote dropped it is the start of the quoted "/h/A
        // B/Tessary_Archive_Agent".
        QVERIFY2(execLine(link).contains(Shortcuts::execArgument(dest).chopped(1)), qPrintable(execLine(link)));
    }
    // Link 3 carries the chosen menu folder as its Name.
    QVERIFY(readAll(links[3]).contains(QByteArray(QByteArray("Name=") + menuFolder.toUtf8())));
    // The help registration follows the helpFiles option.
    QCOMPARE(registryValue(SetupScript::HelpKey, QStringLiteral("TESSARY_ARCHIVE_AGENT_HELP.HTML")),
             helpFiles ? std::optional<QString>(dest) : std::nullopt);
    QCOMPARE(registryValue(SetupScript::UninstallKey, QStringLiteral("UninstallString")),
             std::optional<QString>(QLatin1Char('"') + dest + QStringLiteral("/uninstall\" Tessary Archive Agent")));

    // Uninstalling removes the destination folder itself and every shortcut, the menu files
    // included.
    QCOMPARE(Uninstaller::uninstall(dest).error, QString());
    QVERIFY(!QFileInfo::exists(dest));
    for (const QString &link : links)
        QVERIFY2(!QFile::exists(link), qPrintable(link));
}

void TestSetupInstaller::failureUndoesTheRun_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("error"); // start of the reason given; %1 is the destination

    // The expected text ends at the value, which is the destination substituted for %1.
    QTest::newRow("registry cannot be written")
        << QStringLiteral("registry")
        << QStringLiteral("Cannot install into registry. Key: SOFTWARE\\Microsoft\\Windows\\Help Ident: "
                          "TESSARY_ARCHIVE_AGENT_HELP.HTML Value %1");
    QTest::newRow("menu folder cannot be made") << QStringLiteral("menu") << QStringLiteral("Cannot create the folder");
    // cancelledText and busyText come from Installer itself, so these rows match its wording
    // exactly.
    QTest::newRow("cancel while copying") << QStringLiteral("cancel") << Installer::cancelledText();
    QTest::newRow("destination is a file") << QStringLiteral("file") << QStringLiteral("The destination is a file");
    QTest::newRow("another setup works there") << QStringLiteral("busy") << Installer::busyText();
}

void TestSetupInstaller::failureUndoesTheRun()
{
    QFETCH(QString, failure);
    QFETCH(QString, error);
    TempHome home;
    QString dest = SetupScript::defaultDestination();
    // Every case starts from the older installation, so after the failure the test can check that
    // all of it is back.
    seedEarlierState(home, dest);
    if (failure == u"registry") {
        // The hive's folder is taken by a file: no value can be stored.
        QVERIFY(QDir(home.registryDir()).removeRecursively());
        QFile blocker(home.registryDir());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    } else if (failure == u"menu") {
        // A plain file where the desktop-directories folder must go makes the step that creates
        // the menu folder fail.
        QFile blocker(home.home() + QStringLiteral("/.local/share/desktop-directories"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    } else if (failure == u"file") {
        // Points the destination at the old agent file that seedEarlierState made, so the
        // destination exists as a file.
        dest += QStringLiteral("/Tessary_Archive_Agent");
    }
    std::unique_ptr<QLockFile> other;
    // The folder's lock is taken through lockFolder and held by `other` until the case ends, so
    // both the install and the uninstall below find it busy.
    if (failure == u"busy")
        QVERIFY(other = Installer::lockFolder(dest));
    // The snapshot is taken after the blockers are in place, since they must remain too.
    const auto before = filesOf(home);

    std::atomic<bool> cancel{false};
    int calls = 0;
    // The callback requires totalDone <= totalSize on every report; the cancel flag is passed by
    // pointer so that the callback can raise it during the run.
    const QString reason = Installer::install(
        optionsFor(dest),
        [&](const CopyProgress &p) {
            if (failure == u"cancel" && ++calls == 3)
                cancel = true; // in the middle of the first file
            QVERIFY(p.totalDone <= p.totalSize);
        },
        &cancel);
    // Only the start of the reason is compared, after %1 is replaced by the destination; a copy of
    // error is made so that replace() works on a temporary.
    QVERIFY2(reason.startsWith(QString(error).replace(QStringLiteral("%1"), dest)), qPrintable(reason));
    // Whatever failed, the files and folders are as they were before the run.
    QCOMPARE(filesOf(home), before);
    // In the registry case the hive folder was removed, and the seeded values with it, so there is
    // nothing earlier to check.
    if (failure != u"registry")
        verifyEarlierRegistry();
    if (failure == u"busy") // nor may the uninstaller come in
        QCOMPARE(Uninstaller::uninstall(dest).error, Installer::busyText());
}

// A run killed at any step (here: at each progress report, in a child process) leaves a journal;
// the next start puts back what was there before.
void TestSetupInstaller::killedRunIsUndoneAtNextStart()
{
    // stopAt counts progress reports. Each pass ends the child at the stopAt-th report, one report
    // later than the pass before, until a run finishes without reaching it.
    for (int stopAt = 1;; ++stopAt) {
        TempHome home;
        const QString dest = SetupScript::defaultDestination();
        seedEarlierState(home, dest);
        const auto before = filesOf(home);

        // The child shares the temporary home and runs the install on its own; _exit ends it
        // without running destructors or exit handlers, so nothing in the copied process tidies
        // up.
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            int calls = 0;
            Installer::install(optionsFor(dest), [&](const CopyProgress &) {
                if (++calls == stopAt)
                    _exit(9);
            });
            // Reaching this line means the install finished before the stopAt-th report.
            _exit(0);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        // Exit 0 ends the loop. By then more than 12 stopping points must have been tried, and the
        // completed run must have left no journal.
        if (WEXITSTATUS(status) == 0) {
            QVERIFY2(stopAt > 12, "the run reports progress at every file and every chunk");
            QVERIFY(!QFile::exists(Installer::journalPath(dest)));
            break;
        }
        QCOMPARE(WEXITSTATUS(status), 9);
        QVERIFY(QFile::exists(Installer::journalPath(dest)));
        // recover must succeed from the journal left behind and restore the seeded files and
        // registry values.
        QVERIFY(Installer::recover(dest));
        QCOMPARE(filesOf(home), before);
        verifyEarlierRegistry();
        // After the first recovery, a full install in the same home must also succeed.
        if (stopAt == 1) // and the next run goes through
            QCOMPARE(Installer::install(optionsFor(dest)), QString());
    }
}

void TestSetupInstaller::uninstallKeepsWhatChangedSince()
{
    TempHome home;
    const QString first = home.home() + QStringLiteral("/first");
    const QString second = home.home() + QStringLiteral("/second");
    QCOMPARE(Installer::install(optionsFor(first)), QString());
    // A second installation elsewhere now owns the shortcuts and the uninstall entry (made as an
    // older setup could, which did not ask: the entry of the first is out of its way).
    QVERIFY(Registry::deleteValue(SetupScript::Hive, SetupScript::UninstallKey, QStringLiteral("UninstallString")));
    // With the first copy's UninstallString deleted, the second install is not refused; it takes
    // over the shortcuts, the uninstall entry and the help registration.
    QCOMPARE(Installer::install(optionsFor(second)), QString());
    // Appending to the installed readme makes it differ from what was installed.
    QFile readme(first + QStringLiteral("/TessaryArchive_readme.txt"));
    QVERIFY(readme.open(QIODevice::Append));
    readme.write("my own notes\n");
    readme.close();

    // The uninstaller reports the changed readme in kept and leaves it, removing every other
    // installed file from the first folder.
    const UninstallResult r = Uninstaller::uninstall(first);
    QCOMPARE(r.error, QString());
    QVERIFY(r.kept.contains(first + QStringLiteral("/TessaryArchive_readme.txt")));
    QCOMPARE(QDir(first).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("TessaryArchive_readme.txt")});
    // The shortcuts, which point at the second copy, stay.
    for (const QString &link : shortcutFiles(home.home(), SetupScript::DefaultMenuFolder))
        QVERIFY2(QFile::exists(link), qPrintable(link));
    QVERIFY(execLine(shortcutFiles(home.home(), SetupScript::DefaultMenuFolder)[0]).contains(second));
    // The uninstall entry and the help registration still name the second folder.
    QCOMPARE(registryValue(SetupScript::UninstallKey, QStringLiteral("UninstallString")),
             std::optional<QString>(QLatin1Char('"') + second + QStringLiteral("/uninstall\" Tessary Archive Agent")));
    QCOMPARE(registryValue(SetupScript::HelpKey, QStringLiteral("TESSARY_ARCHIVE_AGENT_HELP.HTML")),
             std::optional<QString>(second));

    // The second uninstall removes everything, the shortcuts and the DisplayName included.
    QCOMPARE(Uninstaller::uninstall(second).error, QString());
    QVERIFY(!QFileInfo::exists(second));
    for (const QString &link : shortcutFiles(home.home(), SetupScript::DefaultMenuFolder))
        QVERIFY2(!QFile::exists(link), qPrintable(link));
    QCOMPARE(registryValue(SetupScript::UninstallKey, QStringLiteral("DisplayName")), std::nullopt);
    // No installation left to remove: a clear error.
    QVERIFY(Uninstaller::uninstall(second).error.startsWith(u"No installation was found"));
}

void TestSetupInstaller::reinstallWithFewerFiles()
{
    TempHome home;
    const QString dest = SetupScript::defaultDestination();
    QCOMPARE(Installer::install(optionsFor(dest)), QString());
    InstallOptions o = optionsFor(dest);
    o.helpFiles = false;
    // The second run goes over the same folder without the help files.
    QCOMPARE(Installer::install(o), QString());
    // The list still names the help files of the first run, so they go too.
    QCOMPARE(Uninstaller::uninstall(dest).error, QString());
    QVERIFY(!QFileInfo::exists(dest));
    // Link 1, the help shortcut, and the help registration are gone as well.
    QVERIFY(!QFile::exists(shortcutFiles(home.home(), SetupScript::DefaultMenuFolder)[1]));
    QCOMPARE(registryValue(SetupScript::HelpKey, QStringLiteral("TESSARY_ARCHIVE_AGENT_HELP.HTML")), std::nullopt);
}

void TestSetupInstaller::execArgument_data()
{
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("quoted");
    // A plain path goes through unchanged.
    QTest::newRow("plain") << QStringLiteral("/opt/agent") << QStringLiteral("/opt/agent");
    QTest::newRow("blanks") << QStringLiteral("/opt/A B/agent") << QStringLiteral("\"/opt/A B/agent\"");
    // Reserved characters call for double quotes, and inside them $, the backtick, the double
    // quote and the backslash are each escaped with a backslash, as the desktop entry Exec rules
    // require.
    QTest::newRow("shell characters") << QStringLiteral("/x/$HOME;`id`") << QStringLiteral("\"/x/\\$HOME;\\`id\\`\"");
    QTest::newRow("quote and backslash") << QStringLiteral("a\"b\\c") << QStringLiteral("\"a\\\"b\\\\c\"");
    // A percent sign is doubled so that %u is not read as a field code; it needs no quotes.
    QTest::newRow("percent is no field code") << QStringLiteral("/x/100%u") << QStringLiteral("/x/100%%u");
    // An empty argument becomes a pair of quotes, so it still counts as one argument.
    QTest::newRow("empty") << QString() << QStringLiteral("\"\"");
}

void TestSetupInstaller::execArgument()
{
    QFETCH(QString, arg);
    QFETCH(QString, quoted);
    QCOMPARE(Shortcuts::execArgument(arg), quoted);
}

void TestSetupInstaller::unattendedCommandLine_data()
{
    QTest::addColumn<QStringList>("args"); // %1 stands for a folder in the temporary home
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("help"); // help file installed
    QTest::addColumn<QString>("output");

    // Exit 0 means installed, 1 a failed install, and 2 a command line or environment the setup
    // could not work with.
    QTest::newRow("prefix, no help") << QStringList{"--unattended", "--prefix", "%1/agent", "--no-help"} << 0 << false
                                     << QStringLiteral("was installed in");
    QTest::newRow("prefix=") << QStringList{"--unattended", "--prefix=%1/agent"} << 0 << true
                             << QStringLiteral("was installed in");
    // The test creates %1/file as an empty file, so here --prefix points at a file.
    QTest::newRow("prefix is a file") << QStringList{"--unattended", "--prefix", "%1/file"} << 1 << false
                                      << QStringLiteral("Setup failed: The destination is a file");
    QTest::newRow("unknown option") << QStringList{"--unattended", "--quiet"} << 2 << false
                                    << QStringLiteral("Unknown option: --quiet");
    // An option that follows --prefix is not taken as its folder.
    QTest::newRow("prefix without its folder") << QStringList{"--unattended", "--prefix", "--no-help"} << 2 << false
                                               << QStringLiteral("The option --prefix needs a folder.");
    QTest::newRow("prefix at the end") << QStringList{"--unattended", "--prefix"} << 2 << false
                                       << QStringLiteral("The option --prefix needs a folder.");
    QTest::newRow("empty prefix=") << QStringList{"--unattended", "--prefix="} << 2 << false
                                   << QStringLiteral("The option --prefix needs a folder.");
    // --replace with no earlier copy installs normally.
    QTest::newRow("replace with nothing to replace") << QStringList{"--unattended", "--replace", "--prefix", "%1/agent"}
                                                     << 0 << true << QStringLiteral("was installed in");
    // No display: one line instead of Qt's abort; the unattended mode needs none.
    QTest::newRow("wizard without a display") << QStringList{"NODISPLAY"} << 2 << false
                                              << QStringLiteral("the setup wizard needs a display");
    QTest::newRow("unattended without a display") << QStringList{"NODISPLAY", "--unattended", "--prefix", "%1/agent"}
                                                  << 0 << true << QStringLiteral("was installed in");
}

void TestSetupInstaller::unattendedCommandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(bool, help);
    QFETCH(QString, output);
    TempHome home;
    // The file that the "prefix is a file" row points at; it is created for every row.
    QFile file(home.home() + QStringLiteral("/file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // %1 becomes the temporary home in every argument, the --prefix= form included.
    for (QString &a : args)
        a.replace(QStringLiteral("%1"), home.home());

    QProcessEnvironment env = home.environment();
    // The marker is dropped, and DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are removed, so the
    // setup finds no display to use.
    if (args.value(0) == u"NODISPLAY") {
        args.removeFirst();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
    }
    QProcess setup;
    setup.setProcessEnvironment(env);
    setup.start(setupProgram(), args);
    QVERIFY(setup.waitForFinished(60000));
    // Both streams are read together, because the expected text may be on either one.
    const QString out = QString::fromLocal8Bit(setup.readAllStandardOutput() + setup.readAllStandardError());
    QVERIFY2(out.contains(output), qPrintable(out));
    QCOMPARE(setup.exitCode(), exitCode);
    const QString dest = home.home() + QStringLiteral("/agent");
    // The agent exists under %1/agent exactly when the run succeeded.
    QCOMPARE(QFile::exists(dest + QStringLiteral("/Tessary_Archive_Agent")), exitCode == 0);
    // The help file appears only in the rows marked help.
    QCOMPARE(QFile::exists(dest + QStringLiteral("/TESSARY_ARCHIVE_AGENT_HELP.html")), help);
    // After a failure nothing may land in the default folder either, so an unusable prefix never
    // falls back to it.
    if (exitCode != 0)
        QVERIFY(!QFileInfo::exists(SetupScript::defaultDestination()));
}

// QTEST_GUILESS_MAIN runs the cases under a QCoreApplication, so the test process itself needs no
// display.
QTEST_GUILESS_MAIN(TestSetupInstaller)
#include "tst_setupinstaller.moc"
