/*
 * Drives the setup wizard through its pages with simulated clicks on a temporary home made for
 * each test, and checks what each page shows and what ends up on disk and in the registry hive.
 * Each test builds the main backdrop window, hands it to a SetupWizard with default options and
 * calls start. It then steps with click, which presses a named button on whatever page is current.
 * Loops compare page ids with "<" to walk forward, so they rely on the ids rising in page order
 * from Splash to Copy. Every run ends through the finished signal, whose argument tells whether
 * setup succeeded.
 */
#include "setup/payload.h"
#include "setup/setupscript.h"
#include "setup/setupwizard.h"
#include "setup/tfrmtessaryinstall.h"
#include "setup/wizardpages.h"
#include "setupchecks.h"
#include "support/temphome.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace SetupChecks;

// The setup wizard driven page by page, as a person clicks through it, on a temporary home.
class TestSetupWizard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void installThroughThePages();
    void cancelOnAPageInstallsNothing_data();
    void cancelOnAPageInstallsNothing();
    void failureShowsSetupIncomplete();
    void nextNeedsSomethingToInstall();
    void copyPageShowsProgress();
    void closeBoxes_data();
    void closeBoxes();

private:
    // Options as a user who changes nothing would leave them. The uninstaller to copy is the path
    // of the "true" executable found on the search path.
    static InstallOptions defaults()
    {
        InstallOptions o;
        o.destination = SetupScript::defaultDestination();
        o.menuFolder = SetupScript::DefaultMenuFolder;
        o.uninstallerSource = QStandardPaths::findExecutable(QStringLiteral("true"));
        return o;
    }
    // Finds a child widget by object name. On a miss it logs the page's object name and the wanted
    // name and returns null, so a renamed widget shows up in the log.
    template <typename T> static T *child(QWidget *page, const char *name)
    {
        T *w = page->findChild<T *>(QLatin1String(name));
        if (!w)
            qWarning("%s has no %s", qPrintable(page->objectName()), name);
        return w;
    }
    // Checks that the button exists, is shown and is enabled before pressing it, so a test cannot
    // pass by clicking a hidden or disabled button.
    static void click(SetupWizard &wizard, const char *button)
    {
        QPushButton *b = child<QPushButton>(wizard.currentPage(), button);
        QVERIFY(b && b->isVisible() && b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Saves a picture of the screen when TESSARY_SETUP_SHOTS names a folder (run under Xvfb).
    static void shoot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("TESSARY_SETUP_SHOTS");
        if (dir.isEmpty())
            return;
        // The short wait runs the event loop so pending paints reach the screen before it is
        // grabbed.
        QTest::qWait(200);
        QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    // The home's snapshot minus everything under the registry folder, so file comparisons ignore
    // the hive; tests that care about the hive check it separately.
    static QMap<QString, QByteArray> filesOf(const TempHome &home)
    {
        QMap<QString, QByteArray> files = home.snapshot();
        files.removeIf([&](const auto &it) { return it.key().startsWith(home.registryDir()); });
        return files;
    }
};

// initTestCase runs before every other test, and QtTest skips them all when it fails, so nothing
// runs without the payload.
void TestSetupWizard::initTestCase() { QVERIFY(Payload::load()); }

void TestSetupWizard::installThroughThePages()
{
    TempHome home;
    TfrmTessaryInstall window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Kestrune SYSTEMS PRESENTS"));
    QCOMPARE(window.size(), QSize(696, 485));
    window.show();
    shoot(QStringLiteral("main-window"));
    SetupWizard wizard(&window, defaults());
    // The spy is attached before start so no emission of finished is missed; each test expects
    // exactly one.
    QSignalSpy finished(&wizard, &SetupWizard::finished);
    wizard.start();

    // The splash page: never "< Previous"; "Next >" is the default button and has the focus.
    QCOMPARE(wizard.currentId(), SetupWizard::Splash);
    WizardPage *splash = wizard.currentPage();
    QCOMPARE(splash->objectName(), QStringLiteral("TfrmBeforeInstallDialog"));
    QCOMPARE(splash->windowTitle(), QStringLiteral("TESSARY ARCHIVE AGENT INSTALL"));
    QCOMPARE(splash->size(), QSize(478, 395));
    QVERIFY(!splash->previousButton()->isVisible());
    QVERIFY(splash->nextButton()->isDefault());
    QCOMPARE(splash->focusWidget(), splash->nextButton());
    QCOMPARE(child<QLabel>(splash, "lblPresents")->text(), QStringLiteral("Kestrune SYSTEMS PRESENTS"));
    QCOMPARE(child<QLabel>(splash, "lblProduct")->text(), QStringLiteral("Tessary Archive Agent"));
    QVERIFY(window.isVisible());
    shoot(QStringLiteral("0-splash"));

    click(wizard, "btnNext");
    QCOMPARE(wizard.currentId(), SetupWizard::Welcome);
    QVERIFY(!splash->isVisible());
    QVERIFY(wizard.currentPage()->previousButton()->isVisible());
    // Label object names are not checked here, so the loop accepts the welcome sentence from any
    // label of the page.
    QVERIFY(wizard.currentPage()->findChildren<QLabel *>().size() > 1);
    bool welcome = false;
    for (QLabel *l : wizard.currentPage()->findChildren<QLabel *>())
        welcome = welcome || l->text() == u"This program will install the software on your computer.";
    QVERIFY(welcome);
    shoot(QStringLiteral("1-welcome"));

    click(wizard, "btnNext");
    QCOMPARE(wizard.currentId(), SetupWizard::Readme);
    const QString readme = child<QPlainTextEdit>(wizard.currentPage(), "memReadme")->toPlainText();
    // Every word of the file, in order, with the maker's five notes as paragraphs of their own.
    QCOMPARE(readme.simplified(),
             QString::fromUtf8(readAll(QStringLiteral(":/payload/TessaryArchive_readme.txt")))
                 .remove(QRegularExpression(QStringLiteral("\n=+\n")))
                 .simplified());
    // simplified() folds all whitespace, so the comparison above proves only the words and their
    // order, with lines made only of "=" stripped from the source. These checks prove each note
    // still starts on a line of its own.
    for (const char *note : {"\n1. ", "\n2. ", "\n3. ", "\n4. ", "\n5. "})
        QVERIFY2(readme.contains(QLatin1String(note)), note);
    shoot(QStringLiteral("2-readme"));

    // Setup type: the destination changed here is kept when going back and forth.
    click(wizard, "btnNext");
    QCOMPARE(wizard.currentId(), SetupWizard::InstallType);
    QLineEdit *dest = child<QLineEdit>(wizard.currentPage(), "edtDestination");
    QCOMPARE(dest->text(), QDir::toNativeSeparators(SetupScript::defaultDestination()));
    shoot(QStringLiteral("3-setup-type"));
    // The chosen folder lies inside the temporary home and contains a space, which the link and
    // registry checks below must find intact.
    const QString chosen = home.home() + QStringLiteral("/Shop PC/Agent");
    dest->setText(chosen);
    // Going back one page and forward again must show the edited text, not the default.
    click(wizard, "btnPrevious");
    QCOMPARE(wizard.currentId(), SetupWizard::Readme);
    click(wizard, "btnNext");
    QCOMPARE(child<QLineEdit>(wizard.currentPage(), "edtDestination")->text(), chosen);

    // Components: both groups offered with their descriptions; clear "Help Files".
    click(wizard, "btnNext");
    QCOMPARE(wizard.currentId(), SetupWizard::FileGroups);
    // The components page repeats the destination, so this shows the value carried over from the
    // page before.
    QCOMPARE(child<QLineEdit>(wizard.currentPage(), "edtDestination")->text(), chosen);
    QCheckBox *program = child<QCheckBox>(wizard.currentPage(), "chkGroup0");
    QCheckBox *help = child<QCheckBox>(wizard.currentPage(), "chkGroup1");
    QCOMPARE(program->text(), QStringLiteral("Archive Agent Program"));
    QCOMPARE(help->text(), QStringLiteral("Help Files"));
    QVERIFY(program->isChecked() && help->isChecked());
    shoot(QStringLiteral("4-components"));
    // Unchecks "Help Files", so only the program group is installed.
    help->click();

    // Program folder of the menu.
    click(wizard, "btnNext");
    QCOMPARE(wizard.currentId(), SetupWizard::SelectFolder);
    QLineEdit *folder = child<QLineEdit>(wizard.currentPage(), "edtFolder");
    QCOMPARE(folder->text(), QStringLiteral("KESTRUNE SYSTEMS"));
    shoot(QStringLiteral("5-folder"));
    folder->setText(QStringLiteral("Dealer Tools"));

    click(wizard, "btnNext");
    QCOMPARE(wizard.currentId(), SetupWizard::Copy);
    QCOMPARE(child<QLabel>(wizard.currentPage(), "lblTitle")->text(), QStringLiteral("Copying installation files"));
    QVERIFY(wizard.currentPage()->cancelButton()->isVisible());
    // Copying runs until the wizard moves on to the Good page by itself; this polls for up to 60
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(wizard.currentId(), SetupWizard::Good, 60000);
    QCOMPARE(child<QLabel>(wizard.currentPage(), "lblTitle")->text(), QStringLiteral("Setup complete"));
    shoot(QStringLiteral("7-complete"));

    // Everything went to the chosen folder, without the help files.
    QStringList installed = QDir(chosen).entryList(QDir::Files);
    // Both lists are sorted so the comparison does not depend on listing order.
    installed.sort();
    QStringList expected{"Tessary_Archive_Agent", "TessaryArchive_readme.txt", "uninstall", "uninstall.manifest"};
    expected.sort();
    QCOMPARE(installed, expected);
    const QStringList links = shortcutFiles(home.home(), QStringLiteral("Dealer Tools"));
    QVERIFY(QFile::exists(links[0]) && !QFile::exists(links[1]) && QFile::exists(links[2]) && QFile::exists(links[5]));
    QVERIFY(execLine(links[0]).contains(chosen + QStringLiteral("/Tessary_Archive_Agent")));
    QVERIFY(readAll(links[3]).contains("Name=Dealer Tools"));
    // With help unchecked, the help key gets no value for the help file. The uninstall string
    // quotes the installed path, space included, and then passes the product name.
    QCOMPARE(registryValue(SetupScript::HelpKey, QStringLiteral("TESSARY_ARCHIVE_AGENT_HELP.HTML")), std::nullopt);
    QCOMPARE(registryValue(SetupScript::UninstallKey, QStringLiteral("UninstallString")),
             std::optional<QString>(QLatin1Char('"') + chosen + QStringLiteral("/uninstall\" Tessary Archive Agent")));
    // Nothing was created at the default destination, because the user moved it.
    QVERIFY(!QFileInfo::exists(SetupScript::defaultDestination()));

    // Finish ends the run with a single finished(true).
    click(wizard, "btnFinish");
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), true);
}

// One row for each page before Copy, stored as an int so the loop can compare it with currentId.
void TestSetupWizard::cancelOnAPageInstallsNothing_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("splash") << int(SetupWizard::Splash);
    QTest::newRow("welcome") << int(SetupWizard::Welcome);
    QTest::newRow("read-me") << int(SetupWizard::Readme);
    QTest::newRow("setup type") << int(SetupWizard::InstallType);
    QTest::newRow("components") << int(SetupWizard::FileGroups);
    QTest::newRow("program folder") << int(SetupWizard::SelectFolder);
}

void TestSetupWizard::cancelOnAPageInstallsNothing()
{
    QFETCH(int, page);
    TempHome home;
    // Taken before the window and wizard exist, so anything they write into the home shows as a
    // difference.
    const auto before = filesOf(home);
    TfrmTessaryInstall window;
    window.show();
    SetupWizard wizard(&window, defaults());
    QSignalSpy finished(&wizard, &SetupWizard::finished);
    wizard.start();
    // Clicks Next until the wanted page is current; for Splash it clicks nothing.
    while (wizard.currentId() < page)
        click(wizard, "btnNext");
    // Cancel does not close the wizard: it goes to the Bad page, and finished comes only from that
    // page's Finish.
    click(wizard, "btnCancel");
    QCOMPARE(wizard.currentId(), SetupWizard::Bad);
    QCOMPARE(child<QLabel>(wizard.currentPage(), "lblTitle")->text(), QStringLiteral("Setup incomplete"));
    QVERIFY(child<QLabel>(wizard.currentPage(), "lblResult")->text().contains(u"The installation was cancelled."));
    if (page == SetupWizard::Splash)
        shoot(QStringLiteral("8-incomplete"));
    click(wizard, "btnFinish");
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), false);
    // Cancelling leaves the home exactly as it was. The machine hive file, which filesOf leaves
    // out, must not appear either.
    QCOMPARE(filesOf(home), before);
    QVERIFY(!QFileInfo::exists(home.registryDir() + QStringLiteral("/HKEY_LOCAL_MACHINE.ini")));
}

void TestSetupWizard::closeBoxes_data()
{
    QTest::addColumn<bool>("backdrop"); // the close box of the backdrop, else of the page in front
    QTest::addColumn<bool>("installFirst");
    QTest::newRow("last page after installing") << false << true;
    QTest::newRow("backdrop after installing") << true << true;
    QTest::newRow("backdrop on a page: like Cancel, then like Finish") << true << false;
}

// A close box closes like the page's own button: Cancel on a wizard page, Finish on the last one.
void TestSetupWizard::closeBoxes()
{
    QFETCH(bool, backdrop);
    QFETCH(bool, installFirst);
    TempHome home;
    TfrmTessaryInstall window;
    window.show();
    SetupWizard wizard(&window, defaults());
    QSignalSpy finished(&wizard, &SetupWizard::finished);
    wizard.start();
    // With backdrop set, the main window is closed; otherwise the page in front closes itself, as
    // its own close box would.
    const auto closeBox = [&] {
        if (backdrop)
            window.close();
        else
            wizard.currentPage()->close();
    };
    // Next until Copy, which starts the install on arrival, then wait for Good.
    if (installFirst) {
        while (wizard.currentId() < SetupWizard::Copy)
            click(wizard, "btnNext");
        QTRY_COMPARE_WITH_TIMEOUT(wizard.currentId(), SetupWizard::Good, 60000);
    } else {
        // Stops on the Welcome page. The first close there must act as Cancel: it reaches Bad
        // without emitting finished.
        click(wizard, "btnNext");
        closeBox();
        QTRY_COMPARE(wizard.currentId(), SetupWizard::Bad);
        QVERIFY(finished.isEmpty());
    }
    // The second close, on Good or Bad, acts as Finish; finished carries true only after an
    // install.
    closeBox();
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), installFirst);
    QVERIFY(window.isVisible()); // the program ends through finished, not by a window closing under it
}

void TestSetupWizard::failureShowsSetupIncomplete()
{
    TempHome home;
    // A file where the registry folder belongs makes writing the hive fail during the install.
    QFile blocker(home.registryDir()); // the hive's folder is taken by a file
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Taken after the blocker exists, so the blocker is in both snapshots and equality shows the
    // failed install left no files.
    const auto before = filesOf(home);
    TfrmTessaryInstall window;
    window.show();
    SetupWizard wizard(&window, defaults());
    wizard.start();
    while (wizard.currentId() < SetupWizard::Copy)
        click(wizard, "btnNext");
    QTRY_COMPARE_WITH_TIMEOUT(wizard.currentId(), SetupWizard::Bad, 60000);
    const QString text = child<QLabel>(wizard.currentPage(), "lblResult")->text();
    QVERIFY2(text.contains(QStringLiteral("Cannot install into registry. Key: SOFTWARE\\Microsoft\\Windows\\Help "
                                          "Ident: TESSARY_ARCHIVE_AGENT_HELP.HTML Value ")),
             qPrintable(text));
    QCOMPARE(filesOf(home), before);
}

void TestSetupWizard::nextNeedsSomethingToInstall()
{
    TempHome home;
    TfrmTessaryInstall window;
    window.show();
    SetupWizard wizard(&window, defaults());
    wizard.start();
    while (wizard.currentId() < SetupWizard::FileGroups)
        click(wizard, "btnNext");
    WizardPage *page = wizard.currentPage();
    // Unchecking both groups leaves nothing to install and disables Next; checking one again
    // enables it.
    child<QCheckBox>(page, "chkGroup0")->click();
    child<QCheckBox>(page, "chkGroup1")->click();
    QVERIFY(!page->nextButton()->isEnabled());
    child<QCheckBox>(page, "chkGroup1")->click();
    QVERIFY(page->nextButton()->isEnabled());
    // A relative destination disables Next even with a group checked.
    child<QLineEdit>(page, "edtDestination")->setText(QStringLiteral("relative/folder"));
    QVERIFY(!page->nextButton()->isEnabled());
}

void TestSetupWizard::copyPageShowsProgress()
{
    // No temporary home is needed: the Copy page is shown directly, without start, and is fed
    // progress by hand, so nothing is installed.
    TfrmTessaryInstall window;
    window.show();
    SetupWizard wizard(&window, defaults());
    auto *copy = static_cast<CopyFilePage *>(wizard.page(SetupWizard::Copy));
    copy->show();
    // The bars are expected in thousandths: 300 of 600 gives 500 on the file bar, and 1200 of 4800
    // gives 250 on the total bar.
    copy->showProgress({QStringLiteral("Tessary_Archive_Agent"), 300, 600, 1200, 4800});
    QCOMPARE(child<QLabel>(copy, "lblFile")->text(), QStringLiteral("Copying: Tessary_Archive_Agent"));
    QCOMPARE(child<QProgressBar>(copy, "barFile")->value(), 500);
    QCOMPARE(child<QProgressBar>(copy, "barTotal")->value(), 250);
    QVERIFY(!copy->nextButton()->isVisible() && !copy->previousButton()->isVisible());
    QVERIFY(copy->cancelButton()->isVisible());
    shoot(QStringLiteral("6-copying"));
    copy->showProgress({QStringLiteral("readme"), 0, 0, 0, 0}); // an empty file is done at once
    QCOMPARE(child<QProgressBar>(copy, "barFile")->value(), 1000);
}

QTEST_MAIN(TestSetupWizard)
#include "tst_setupwizard.moc"
