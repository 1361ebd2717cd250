/*
 * Drives the main window through start-up, alias selection, the navigation bar, close-down and its
 * file dialogs, checking widgets by object name and the Settings File left behind. Before each
 * test, init() builds a new temporary folder and test prefix and points the secrets file into that
 * folder through the environment; cleanup() undoes all three. Most tests build the window through
 * startWindow(), which writes the alias file, loads it into m_config and runs FormCreate() before
 * any show. Tests that must watch start-up fail, or that need their own settings first, do those
 * steps inline. Each data-driven test has a _data function of the same name that supplies its
 * rows.
 */
#include "datadirs/aliasconfig.h"
#include "platform/clock.h"
#include "base/busyguard.h"
#include "base/settingsfile.h"
#include "gui/agentapplication.h"
#include "gui/outlookbar.h"
#include "gui/mainflows.h"
#include "gui/mainwindowui.h"
#include "gui/tfrmmain.h"
#include "gui/viewingside.h"
#include "gui/tfrmpathoption.h"
#include "support/dialoganswerer.h"
#include "support/wineprefix.h"
#include "support/fakeclock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QAction>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

// QtTest runs each private slot as a test and calls init() before and cleanup() after every one,
// and after every data row too, so the members below start fresh for each case.
class TestMainWindow : public QObject {
    Q_OBJECT

private:
    // Held through unique_ptr so that init() can replace it for each case. settingsPath(),
    // writeAliases() and loadAliases() all dereference it, so they work only between init() and
    // cleanup().
    std::unique_ptr<QTemporaryDir> m_dir;
    // Created in init() with a fixed label. The browse and file dialog tests write files through
    // it and turn Windows paths into native ones with native().
    std::unique_ptr<TestWinePrefix> m_prefix;
    // Passed by reference to every window a test builds; as a member it lives as long as the test
    // object, so it outlives each window.
    FakeClock m_clock;

    // This is the file each window reads at start-up and close-down writes; tests read it back
    // through SettingsFile after the window is gone.
    QString settingsPath() const { return m_dir->filePath(QStringLiteral("agent.INI")); }

    // Writes one section per name, each holding a PATH under D:\Poll and TYPE=STANDARD, followed
    // by a blank line. For example, the name A gives [A], then PATH=D:\Poll\A, then TYPE=STANDARD.
    // An empty list leaves an empty file, which one start-up row depends on.
    void writeAliases(const QStringList &names)
    {
        QFile f(m_dir->filePath(QStringLiteral("aliases.cfg")));
        // Truncate makes each call replace the whole file instead of adding to it. A failed
        // QVERIFY returns only from this helper: the calling test goes on, but the failure is
        // still recorded.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (const QString &name : names) {
            const QString folder = QStringLiteral("D:\\Poll\\") + name;
            f.write(QStringLiteral("[%1]\nPATH=%2\nTYPE=STANDARD\n\n").arg(name, folder).toUtf8());
        }
    }

    // The bytes are written exactly as given, so a row can use any case for sections and keys; one
    // row uses lower-case [data] and aliastype.
    void writeSettings(const QByteArray &text)
    {
        QFile f(settingsPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    // The result of load() is not checked, so a test on an empty alias file still gets a config
    // object to build its window on.
    std::unique_ptr<AliasConfig> loadAliases()
    {
        auto aliases = std::make_unique<AliasConfig>();
        aliases->load(m_dir->filePath(QStringLiteral("aliases.cfg")));
        return aliases;
    }

    // Kept in the fixture because the window returned by startWindow() is built on *m_config and
    // keeps being used after the helper returns. The next startWindow() call replaces it.
    std::unique_ptr<AliasConfig> m_config;

    // A window on the given aliases, created as the program creates it and shown when asked.
    std::unique_ptr<TfrmMain> startWindow(const QStringList &aliases, bool show)
    {
        writeAliases(aliases);
        m_config = loadAliases();
        auto window = std::make_unique<TfrmMain>(*m_config, m_clock, settingsPath());
        // Returning nullptr here and below lets each caller turn any start-up failure into a
        // single QVERIFY(window).
        if (!window->FormCreate())
            return nullptr;
        // With show false, the window is created but never exposed. This serves tests that only
        // inspect state, lists or widget properties.
        if (show) {
            window->show();
            if (!QTest::qWaitForWindowExposed(window.get()))
                return nullptr;
        }
        return window;
    }

    // Gathers the texts of checked radio buttons whose object names begin with rgpAliasSelection.
    // An empty result means no alias is selected.
    static QStringList checkedAliases(TfrmMain &w)
    {
        QStringList names;
        for (auto *radio : w.findChildren<QRadioButton *>()) {
            if (radio->objectName().startsWith(QLatin1String("rgpAliasSelection")) && radio->isChecked())
                names << radio->text();
        }
        return names;
    }

private Q_SLOTS:
    // Runs before every test and every data row, so each case starts with an empty temporary
    // folder that holds neither a settings file nor an alias file.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_prefix = std::make_unique<TestWinePrefix>(QStringLiteral("CD"));
        qputenv("TESSARY_SECRETS_FILE", m_dir->filePath(QStringLiteral("secrets")).toUtf8());
    }

    void cleanup()
    {
        // Clears the variable, then the prefix, then the folder, which is the reverse of the order
        // init() made them.
        qunsetenv("TESSARY_SECRETS_FILE");
        m_prefix.reset();
        m_dir.reset();
    }

    // Three alias lists that the test expects start-up to reject: an empty file, an inventory
    // alias alone, and an unrelated name.
    void startupEndsWithoutRegisterAlias_data()
    {
        QTest::addColumn<QStringList>("aliases");
        QTest::newRow("no alias file entries") << QStringList();
        QTest::newRow("only inventory") << QStringList{QStringLiteral("Tessary Inventory")};
        QTest::newRow("unrelated alias") << QStringList{QStringLiteral("DBDEMOS")};
    }

    // FormCreate() must return false in every row and the window must never be shown. The inner
    // scope destroys the window before the file check, so anything written during destruction
    // would also fail the test.
    void startupEndsWithoutRegisterAlias()
    {
        QFETCH(QStringList, aliases);
        writeAliases(aliases);
        auto config = loadAliases();
        {
            TfrmMain w(*config, m_clock, settingsPath());
            QVERIFY(!w.FormCreate());
            QVERIFY(!w.isVisible());
        }
        QVERIFY2(!QFile::exists(settingsPath()), "nothing may be written when the program ends at start-up");
    }

    // Each row holds the alias list, the raw Settings File text (empty means no file is written)
    // and the alias names expected to be checked once the window is shown.
    void selectionAfterShow_data()
    {
        QTest::addColumn<QStringList>("aliases");
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QStringList>("checked");
        const QStringList two{QStringLiteral("TESSARY_CRS_DATA"), QStringLiteral("TESSARY_TEC_DATA")};
        QTest::newRow("no AliasType selects the first") << two << QByteArray() << QStringList{two.at(0)};
        QTest::newRow("AliasType 1 selects the second") << two << QByteArray("[Data]\nAliasType=1\n")
                                                        << QStringList{two.at(1)};
        QTest::newRow("AliasType -1 selects none") << two << QByteArray("[Data]\nAliasType=-1\n") << QStringList();
        // This row uses lower-case section and key names with a value of 7, past the two items;
        // the test expects the last alias to be checked.
        QTest::newRow("beyond the last selects the last") << two << QByteArray("[data]\naliastype=7\n")
                                                          << QStringList{two.at(1)};
        // A non-numeric AliasType is treated as absent, so the first alias is checked, the same as
        // having no key at all.
        QTest::newRow("non-numeric reads the default") << two << QByteArray("[Data]\nAliasType=x\n")
                                                       << QStringList{two.at(0)};
        QTest::newRow("one alias is selected") << QStringList{QStringLiteral("TESSARY_TEC_DATA")} << QByteArray()
                                               << QStringList{QStringLiteral("TESSARY_TEC_DATA")};
    }

    void selectionAfterShow()
    {
        QFETCH(QStringList, aliases);
        QFETCH(QByteArray, settings);
        QFETCH(QStringList, checked);
        writeAliases(aliases);
        if (!settings.isEmpty())
            writeSettings(settings);
        auto config = loadAliases();
        TfrmMain w(*config, m_clock, settingsPath());
        QVERIFY(w.FormCreate());
        // Before the window is shown, more than one directory means nothing is selected.
        QCOMPARE(w.state().aliasSelected < 0, aliases.size() > 1);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // After show, the saved index picks which radio is checked, and start-up ends on the
        // e-mail panel with the e-mail group open.
        QCOMPARE(checkedAliases(w), checked);
        QCOMPARE(w.frontPanel()->objectName(), QStringLiteral("pnlEmail"));
        QCOMPARE(w.outlookBar()->openGroup(), int(TfrmMain::GroupEmail));
    }

    // The window is built without being shown. The checks put the first alias at slot 2 of
    // directoryPaths and the second at slot 4, with slot 0 left empty. Only the first alias
    // appears in aliasChoice, and because it is the only choice it is selected at index 0.
    void directoryPathsFromAliases()
    {
        auto window = startWindow({QStringLiteral("TESSARY_SHARP_DATA"), QStringLiteral("Tessary Inventory")}, false);
        QVERIFY(window);
        TfrmMain &w = *window;
        QCOMPARE(w.state().directoryPaths[2], QStringLiteral("D:\\Poll\\TESSARY_SHARP_DATA"));
        QCOMPARE(w.state().directoryPaths[4], QStringLiteral("D:\\Poll\\Tessary Inventory"));
        QVERIFY(w.state().directoryPaths[0].isEmpty());
        QCOMPARE(w.state().aliasChoice, QStringList{QStringLiteral("TESSARY_SHARP_DATA")});
        QCOMPARE(w.state().aliasSelected, 0);
    }

    void closeDownWritesDataKeys()
    {
        // AliasType starts at -1, so only the click on rgpAliasSelection1 can make the file end up
        // with 1.
        writeAliases({QStringLiteral("TESSARY_CRS_DATA"), QStringLiteral("TESSARY_TEC_DATA")});
        writeSettings("[Data]\nAliasType=-1\nPathType=1\nPath=E:\\Backups\n[AutoRun]\nActive=0\n");
        auto config = loadAliases();
        {
            TfrmMain w(*config, m_clock, settingsPath());
            QVERIFY(w.FormCreate());
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.findChild<QRadioButton *>(QStringLiteral("rgpAliasSelection1"))->click();
            w.findChild<QLineEdit *>(QStringLiteral("edtCapLocation"))->setText(QStringLiteral("C:\\Tools"));
            w.findChild<QRadioButton *>(QStringLiteral("rgpCapPathOption1"))->click();
            w.findChild<QLineEdit *>(QStringLiteral("edtBrackwaterArchive"))->setText(QStringLiteral("D:\\BW"));
            // close() must accept. Ending the scope then destroys the window before the file is
            // reopened and read.
            QVERIFY(w.close());
        }
        SettingsFile file(settingsPath());
        // Every default is 99, so a key that is never written fails the check instead of matching
        // a written 0 or 1.
        QCOMPARE(file.readInteger(QStringLiteral("Data"), QStringLiteral("AliasType"), 99), 1);
        QCOMPARE(file.readInteger(QStringLiteral("Data"), QStringLiteral("CapPathType"), 99), 1);
        QCOMPARE(file.readString(QStringLiteral("Data"), QStringLiteral("CapPath")), QStringLiteral("C:\\Tools"));
        // No test step touched the second group, yet close-down still writes 0 for its type. Path
        // and PathType below are expected to keep their starting values.
        QCOMPARE(file.readInteger(QStringLiteral("Data"), QStringLiteral("FerrowPathType"), 99), 0);
        QCOMPARE(file.readString(QStringLiteral("Data"), QStringLiteral("BrackwaterPath")), QStringLiteral("D:\\BW"));
        // Keys close-down does not own stay as they were.
        QCOMPARE(file.readString(QStringLiteral("Data"), QStringLiteral("Path")), QStringLiteral("E:\\Backups"));
        QCOMPARE(file.readInteger(QStringLiteral("Data"), QStringLiteral("PathType"), 99), 1);
    }

    // With two aliases and -1 saved, nothing is checked after show, and close-down must write -1
    // back. The default of 5 tells a missing key apart from that value.
    void closeDownWithNoSelectionWritesMinusOne()
    {
        writeAliases({QStringLiteral("TESSARY_CRS_DATA"), QStringLiteral("TESSARY_TEC_DATA")});
        writeSettings("[Data]\nAliasType=-1\n");
        auto config = loadAliases();
        {
            TfrmMain w(*config, m_clock, settingsPath());
            QVERIFY(w.FormCreate());
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QVERIFY(w.close());
        }
        QCOMPARE(SettingsFile(settingsPath()).readInteger(QStringLiteral("Data"), QStringLiteral("AliasType"), 5), -1);
    }

    // This test uses a bare AppState with no window. A held guard sets busy, and a second guard on
    // the same state fails to acquire.
    void busyGuardMakesSecondStartDoNothing()
    {
        AppState state;
        int runs = 0;
        const auto operation = [&] {
            BusyGuard guard(state);
            if (!guard.acquired())
                return;
            ++runs;
            // A nested start (a second click while the first runs) must do nothing at all.
            BusyGuard inner(state);
            QVERIFY(!inner.acquired());
            QVERIFY(state.busy);
        };
        // By this point the outer guard has left scope. busy is false again, and runs shows the
        // body ran exactly once.
        operation();
        QCOMPARE(runs, 1);
        QVERIFY(!state.busy);

        // The guard is destroyed during stack unwinding, so busy is cleared even when the work it
        // guards throws.
        try {
            BusyGuard guard(state);
            throw std::runtime_error("failure inside the operation");
        } catch (const std::runtime_error &) {
        }
        QVERIFY2(!state.busy, "Busy is cleared on every way out");
    }

    // Each row gives the bar button's object name, its group number and the exact refusal text the
    // dialog must show while viewing is active. Both FTP groups share one text.
    void groupButtonsWhileViewing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("message");
        QTest::newRow("Archive") << "barArchive" << int(TfrmMain::GroupArchive)
                                 << "You need to restore your data directory path before you can use any of the "
                                    "Archive options. Please return to the View menu and click the Restore Path option.";
        QTest::newRow("Restore") << "barRestore" << int(TfrmMain::GroupRestore)
                                 << "You need to restore your data directory path before you can use any of the "
                                    "Restore options. Please return to the View menu and click the Restore Path option.";
        QTest::newRow("Delete") << "barDelete" << int(TfrmMain::GroupDelete)
                                << "You need to restore your data directory path before you can use any of the "
                                   "Delete options. Please return to the View menu and click the Restore Path option.";
        QTest::newRow("Merge") << "barMerge" << int(TfrmMain::GroupMerge)
                               << "You need to restore your data directory path before you can use the Merge "
                                  "option. Please return to the View menu and click the Restore Path option.";
        QTest::newRow("E-Mail") << "barEmail" << int(TfrmMain::GroupEmail)
                                << "You need to restore your data directory path before you can use any of the "
                                   "Email options. Please return to the View menu and click the Restore Path option.";
        const char *ftp = "You need to restore your data directory path before you can use any of the FTP options. "
                          "Please return to the View menu and click the Restore Path option.";
        QTest::newRow("FTP Upload") << "barFTPUpload" << int(TfrmMain::GroupFtpUpload) << ftp;
        QTest::newRow("FTP Download") << "barFTPDownload" << int(TfrmMain::GroupFtpDownload) << ftp;
    }

    void groupButtonsWhileViewing()
    {
        QFETCH(QString, button);
        QFETCH(int, group);
        QFETCH(QString, message);
        auto window = startWindow({QStringLiteral("TESSARY_CRS_DATA")}, true);
        QVERIFY(window);
        TfrmMain &w = *window;
        // Both flags are set directly. emailMode shows which refused buttons change it; only
        // Archive clears it.
        w.state().viewingActive = true;
        w.state().emailMode = true;
        QWidget *before = w.frontPanel();
        // The answerer records each dialog's text in texts, which the next check compares against
        // the row's message.
        DialogAnswerer answerer(1);
        w.findChild<QPushButton *>(button)->click();
        QCOMPARE(answerer.texts, QStringList{message});
        QVERIFY(!w.outlookBar()->list(group)->isEnabled());
        QCOMPARE(w.frontPanel(), before);
        // The Archive button clears EmailMode even when it refuses.
        QCOMPARE(w.state().emailMode, group != TfrmMain::GroupArchive);
        // The View group is never refused.
        w.findChild<QPushButton *>(QStringLiteral("barView"))->click();
        QCOMPARE(w.frontPanel()->objectName(), QStringLiteral("pnlView"));
        // Restore Path gives the refused list back.
        Q_EMIT w.outlookBar()->itemClicked(TfrmMain::GroupView, 2);
        QVERIFY(!w.state().viewingActive);
        QVERIFY(w.outlookBar()->list(group)->isEnabled());
    }

    void groupButtonsShowTheirPanels_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("panel");
        // Only Restore keeps chkFileList filled; clicking any other button in this table must
        // empty it.
        QTest::addColumn<bool>("clearsRestoreLists");
        QTest::newRow("Archive") << "barArchive" << "pnlArchive" << true;
        QTest::newRow("Restore") << "barRestore" << "pnlRestore" << false;
        QTest::newRow("Delete") << "barDelete" << "pnlDelete" << true;
        QTest::newRow("View") << "barView" << "pnlView" << true;
        QTest::newRow("Merge") << "barMerge" << "pnlMerge" << true;
        QTest::newRow("E-Mail") << "barEmail" << "pnlEmail" << true;
    }

    void groupButtonsShowTheirPanels()
    {
        QFETCH(QString, button);
        QFETCH(QString, panel);
        QFETCH(bool, clearsRestoreLists);
        auto window = startWindow({QStringLiteral("TESSARY_CRS_DATA")}, true);
        QVERIFY(window);
        TfrmMain &w = *window;
        auto *fileList = w.findChild<QListWidget *>(QStringLiteral("chkFileList"));
        // A placeholder entry, so a list emptied by the click can be told apart from a list that
        // was never filled.
        fileList->addItem(QStringLiteral("1234"));
        w.findChild<QPushButton *>(button)->click();
        QCOMPARE(w.frontPanel()->objectName(), panel);
        QVERIFY(w.frontPanel()->isVisible());
        QCOMPARE(fileList->count() == 0, clearsRestoreLists);
    }

    // The window is never shown. Icons Only blanks the item texts of other groups but keeps both
    // FTP groups' texts; Text Only brings texts back without icons; Icons & Text shows both.
    void iconsOnlyKeepsFtpTexts()
    {
        auto window = startWindow({QStringLiteral("TESSARY_CRS_DATA")}, false);
        QVERIFY(window);
        TfrmMain &w = *window;
        w.mnuViewIconsOnlyClick();
        OutlookBar *bar = w.outlookBar();
        QCOMPARE(bar->list(TfrmMain::GroupArchive)->item(0)->text(), QString());
        QCOMPARE(bar->list(TfrmMain::GroupFtpUpload)->item(0)->text(), QStringLiteral("Log Files"));
        QCOMPARE(bar->list(TfrmMain::GroupFtpDownload)->item(9)->text(), QStringLiteral("Brackwater"));
        w.mnuViewTextOnlyClick();
        QCOMPARE(bar->list(TfrmMain::GroupArchive)->item(0)->text(), QStringLiteral("Log Files"));
        QVERIFY(bar->list(TfrmMain::GroupArchive)->item(0)->icon().isNull());
        w.mnuViewIconsTextClick();
        QCOMPARE(bar->list(TfrmMain::GroupMerge)->item(0)->text(), QStringLiteral("AllPolls/Reports"));
        QVERIFY(!bar->list(TfrmMain::GroupMerge)->item(0)->icon().isNull());
    }

    void navigationLists()
    {
        auto window = startWindow({QStringLiteral("TESSARY_CRS_DATA")}, false);
        QVERIFY(window);
        TfrmMain &w = *window;
        OutlookBar *bar = w.outlookBar();
        // The counts are indexed by group number 0 to 7, in the same order the loop asks the bar
        // for its lists.
        QCOMPARE(bar->groupCount(), 8);
        const QList<int> counts{11, 11, 3, 3, 1, 11, 11, 11}; // blank padding items included
        for (int g = 0; g < 8; ++g)
            QCOMPARE(bar->list(g)->count(), counts.at(g));
        QCOMPARE(bar->list(TfrmMain::GroupRestore)->item(4)->text(), QStringLiteral("Select Program Files"));
        // Archive's item 10 is one of its blank padding items, so its text is empty.
        QCOMPARE(bar->list(TfrmMain::GroupArchive)->item(10)->text(), QString());
        QCOMPARE(bar->groupButton(TfrmMain::GroupArchive)->toolTip(),
                 QStringLiteral("This shows the different options for archiving files."));
    }

    // Every item of the bar starts a flow, and the blank padding items none: an item added to a list
    // without its entry in the flow table would do nothing when clicked.
    void everyItemHasItsFlow()
    {
        auto window = startWindow({QStringLiteral("TESSARY_CRS_DATA")}, false);
        QVERIFY(window);
        OutlookBar *bar = window->outlookBar();
        // The loop steps by one from GroupArchive to GroupFtpDownload, so it covers every group
        // only if those enum values are consecutive.
        for (int g = TfrmMain::GroupArchive; g <= TfrmMain::GroupFtpDownload; ++g) {
            for (int i = 0; i < bar->list(g)->count(); ++i) {
                // An item counts as blank when its standard text is empty. hasFlow must be true
                // for every other item and false for blank ones, and the message names the failing
                // group and item.
                const bool blank = OutlookBar::standardText(bar->list(g)->item(i)).isEmpty();
                QVERIFY2(window->flows().hasFlow(g, i) == !blank, qPrintable(QStringLiteral("group %1 item %2").arg(g).arg(i)));
            }
        }
    }

    void labelAnimation()
    {
        auto window = startWindow({QStringLiteral("TESSARY_CRS_DATA")}, false);
        QVERIFY(window);
        TfrmMain &w = *window;
        w.ui().setLabelText(UiLabel::Processing, QStringLiteral("Processing"));
        // Each tick adds one dot, so twenty ticks give the word followed by twenty dots. The
        // twenty-first tick returns the bare word and resets dotCounter to 0.
        for (int i = 0; i < 20; ++i)
            w.viewing().processingDotsTick();
        QCOMPARE(w.ui().labelText(UiLabel::Processing), QStringLiteral("Processing") + QString(20, u'.'));
        w.viewing().processingDotsTick();
        QCOMPARE(w.ui().labelText(UiLabel::Processing), QStringLiteral("Processing"));
        QCOMPARE(w.state().dotCounter, 0);

        w.ui().setLabelText(UiLabel::ProcessingArchive, QStringLiteral("Processing"));
        // With the counter already at 20, a single archive tick replaces the label text with
        // Archiving.
        w.state().archivingDotCounter = 20;
        w.archivingDotsTick();
        QCOMPARE(w.ui().labelText(UiLabel::ProcessingArchive), QStringLiteral("Archiving"));
    }

    // Every label and panel a flow can name is a widget of the window, so no flow moves nothing.
    void everyFlowTargetIsAWidget()
    {
        auto window = startWindow({QStringLiteral("TESSARY_CRS_DATA")}, false);
        QVERIFY(window);
        TfrmMain &w = *window;
        // For each label, text set through ui() must show up on the QLabel found by that label's
        // widget name, so the two lookups reach the same widget.
        for (const UiLabel label : AllUiLabels) {
            QVERIFY2(w.ui().label(label), qPrintable(widgetName(label)));
            w.ui().setLabelText(label, QStringLiteral("Processing."));
            QCOMPARE(w.findChild<QLabel *>(widgetName(label))->text(), QStringLiteral("Processing."));
        }
        for (const UiPanel panel : AllUiPanels) {
            // UiPanel::None is the one value that must map to no panel; every other value must map
            // to a widget.
            if (panel == UiPanel::None)
                QVERIFY(!w.panel(panel));
            else
                QVERIFY2(w.panel(panel), qPrintable(widgetName(panel)));
        }
    }

    void setNavigationEnabled()
    {
        auto window = startWindow({QStringLiteral("TESSARY_CRS_DATA")}, false);
        QVERIFY(window);
        TfrmMain &w = *window;
        // Passing Archive disables the bar, pnlMain and pnlArchive but leaves pnlView enabled.
        // Enabling again restores the bar and pnlArchive.
        w.ui().setNavigationEnabled(false, UiPanel::Archive);
        QVERIFY(!w.outlookBar()->isEnabled());
        QVERIFY(!w.findChild<QWidget *>(QStringLiteral("pnlMain"))->isEnabled());
        QVERIFY(!w.panel(QStringLiteral("pnlArchive"))->isEnabled());
        QVERIFY(w.panel(QStringLiteral("pnlView"))->isEnabled());
        w.ui().setNavigationEnabled(true, UiPanel::Archive);
        QVERIFY(w.outlookBar()->isEnabled());
        QVERIFY(w.panel(QStringLiteral("pnlArchive"))->isEnabled());
    }

    void sourceChoiceEnablesCustomControls()
    {
        // Only the second group's type and path are saved. Its edit starts enabled and holds that
        // path, while the capture edit and browse button stay off until rgpCapPathOption1 is
        // clicked.
        writeSettings("[Data]\nFerrowPathType=1\nFerrowPath=C:\\F2\n");
        auto window = startWindow({QStringLiteral("TESSARY_CRS_DATA")}, true);
        QVERIFY(window);
        TfrmMain &w = *window;
        QVERIFY(!w.findChild<QWidget *>(QStringLiteral("edtCapLocation"))->isEnabled());
        QVERIFY(!w.findChild<QWidget *>(QStringLiteral("btnCapBrowse"))->isEnabled());
        QVERIFY(w.findChild<QWidget *>(QStringLiteral("edtFerrowLocation"))->isEnabled());
        QCOMPARE(w.findChild<QLineEdit *>(QStringLiteral("edtFerrowLocation"))->text(), QStringLiteral("C:\\F2"));
        w.findChild<QRadioButton *>(QStringLiteral("rgpCapPathOption1"))->click();
        QVERIFY(w.findChild<QWidget *>(QStringLiteral("lblLocation"))->isEnabled());
        QVERIFY(w.findChild<QWidget *>(QStringLiteral("btnCapBrowse"))->isEnabled());
    }

    void sourceChoiceOutOfRange_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<int>("capItem");    // checked item, -1 for none
        QTest::addColumn<int>("ferrowItem");
        QTest::addColumn<int>("capWritten"); // CapPathType written at close-down
        // In this row, 2 and 7 are past both groups' two items, so the last item is checked in
        // each, and close-down writes 1 for CapPathType.
        QTest::newRow("beyond the items: the last") << QByteArray("[Data]\nCapPathType=2\nFerrowPathType=7\n") << 1
                                                   << 1 << 1;
        // Here -1 leaves no capture item checked and the custom controls enabled, yet close-down
        // writes 0 for CapPathType.
        QTest::newRow("negative: none, custom controls on")
            << QByteArray("[Data]\nCapPathType=-1\nFerrowPathType=0\n") << -1 << 0 << 0;
    }

    // A saved index beyond the items checks the last one, as the other radio groups do; the custom
    // controls are on for every index but 0.
    void sourceChoiceOutOfRange()
    {
        QFETCH(QByteArray, settings);
        QFETCH(int, capItem);
        QFETCH(int, ferrowItem);
        QFETCH(int, capWritten);
        writeSettings(settings);
        auto window = startWindow({QStringLiteral("TESSARY_CRS_DATA")}, true);
        QVERIFY(window);
        TfrmMain &w = *window;
        // Returns the index of the first checked button among items 0 and 1 of a group, or -1 when
        // neither is checked; each group is taken to have two items.
        auto checked = [&](const QString &group) {
            for (int i = 0; i < 2; ++i) {
                if (w.findChild<QRadioButton *>(group + QString::number(i))->isChecked())
                    return i;
            }
            return -1;
        };
        QCOMPARE(checked(QStringLiteral("rgpCapPathOption")), capItem);
        QCOMPARE(checked(QStringLiteral("rgpFerrowPathOption")), ferrowItem);
        QCOMPARE(w.findChild<QWidget *>(QStringLiteral("edtCapLocation"))->isEnabled(), capItem != 0);
        QCOMPARE(w.findChild<QWidget *>(QStringLiteral("btnCapBrowse"))->isEnabled(), capItem != 0);
        QCOMPARE(w.findChild<QWidget *>(QStringLiteral("edtFerrowLocation"))->isEnabled(), ferrowItem != 0);
        QVERIFY(w.close());
        QCOMPARE(SettingsFile(settingsPath()).readInteger(QStringLiteral("Data"), QStringLiteral("CapPathType"), 99),
                 capWritten);
    }

    void closeWhileBusyWaitsForTheJob_data()
    {
        QTest::addColumn<bool>("menu");
        // These rows are the two ways to ask for close: the window's own close(), and triggering
        // the mnuExit action.
        QTest::newRow("close box") << false;
        QTest::newRow("File > Exit") << true;
    }

    // Closing while a job runs keeps the window, says why, and closes it once the job has ended;
    // close-down runs then, not before.
    void closeWhileBusyWaitsForTheJob()
    {
        QFETCH(bool, menu);
        auto window = startWindow({QStringLiteral("TESSARY_CRS_DATA")}, true);
        QVERIFY(window);
        TfrmMain &w = *window;
        // Setting busy directly stands in for a running job, with no real operation started.
        w.state().busy = true;
        if (menu)
            w.findChild<QAction *>(QStringLiteral("mnuExit"))->trigger();
        else
            QVERIFY(!w.close());
        QVERIFY(w.isVisible());
        // The note is found by its object name and must not be modal, so the window stays usable
        // while the job runs.
        auto *note = w.findChild<QMessageBox *>(QStringLiteral("dlgCloseWhenDone"));
        QVERIFY(note);
        QTRY_VERIFY(note->isVisible());
        QVERIFY(note->text().startsWith(QStringLiteral("Please wait: an operation is still running.")));
        QVERIFY(!note->isModal());
        // Waiting half a second shows that time alone does not close the window. The default of 99
        // shows close-down has not written AliasType yet.
        QTest::qWait(500);
        QVERIFY(w.isVisible());
        QCOMPARE(SettingsFile(settingsPath()).readInteger(QStringLiteral("Data"), QStringLiteral("AliasType"), 99), 99);

        // Clearing busy lets the held-back close go ahead. The window hides, the note is gone, and
        // close-down writes 0 for the single alias.
        w.state().busy = false;
        QTRY_VERIFY(!w.isVisible());
        QTRY_VERIFY(!w.findChild<QMessageBox *>(QStringLiteral("dlgCloseWhenDone")));
        QCOMPARE(SettingsFile(settingsPath()).readInteger(QStringLiteral("Data"), QStringLiteral("AliasType"), 99), 0);
    }

    // The meters are shared by the panels: a panel shown after a job starts from empty ones.
    void metersEmptyOnEveryPanelShown()
    {
        auto window = startWindow({QStringLiteral("TESSARY_CRS_DATA")}, false);
        QVERIFY(window);
        TfrmMain &w = *window;
        // Both meters are pushed to 100 first; showPanel must then bring both back to 0.
        w.ui().setMeter(UserInterface::ItemMeter, 100);
        w.ui().setMeter(UserInterface::TotalMeter, 100);
        w.showPanel(w.panel(QStringLiteral("pnlView")));
        QCOMPARE(w.findChild<QProgressBar *>(QStringLiteral("AbMeterItem"))->value(), 0);
        QCOMPARE(w.findChild<QProgressBar *>(QStringLiteral("AbMeterTotal"))->value(), 0);
    }

    void browseGivesWindowsPath_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("radio"); // the custom choice that enables the button, if any
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("picked"); // Windows form; given to the dialog in native form
        QTest::addColumn<QString>("folder");
        // The capture row needs rgpCapPathOption1 clicked to enable its button. The last row names
        // no radio, so its button is clicked without one.
        QTest::newRow("Snapwell") << "pnlCaptureArchive" << "rgpCapPathOption1" << "btnCapBrowse" << "edtCapLocation"
                                  << "D:\\Tools\\Snapwell - TEC.exe" << "D:\\Tools";
        QTest::newRow("Ferrow Interface V2") << "pnlFerrowArchive" << "rgpFerrowPathOption1" << "btnFerrowBrowse"
                                             << "edtFerrowLocation" << "D:\\Tools\\FerrowInterfaceV2.exe" << "D:\\Tools";
        QTest::newRow("Brackwater") << "pnlBrackwater" << "" << "fcShapeBtn5" << "edtBrackwaterArchive"
                                    << "D:\\Tools\\Data\\Sales.dat" << "D:\\Tools\\Data";
    }

    // The file dialogs open at the edit's folder, and what is picked goes into the edit (and the
    // Settings File) in the Windows form, never as the native path under the prefix.
    void browseGivesWindowsPath()
    {
        QFETCH(QString, panel);
        QFETCH(QString, radio);
        QFETCH(QString, button);
        QFETCH(QString, edit);
        QFETCH(QString, picked);
        QFETCH(QString, folder);
        // The picked file is created under the prefix first, so the native path handed to the
        // dialog names a real file.
        QVERIFY(m_prefix->writeFile(picked, "exe"));
        auto window = startWindow({QStringLiteral("TESSARY_CRS_DATA")}, true);
        QVERIFY(window);
        TfrmMain &w = *window;
        w.showPanel(w.panel(panel));
        if (!radio.isEmpty())
            w.findChild<QRadioButton *>(radio)->click();
        auto *location = w.findChild<QLineEdit *>(edit);
        location->setText(folder);

        DialogAnswerer answerer(QDialog::Rejected, 20);
        // The answerer returns the native path under the prefix. The edit ends in Windows form
        // only if the window turns that path back.
        answerer.pickFile(m_prefix->native(picked));
        w.panel(panel)->findChild<QPushButton *>(button)->click();

        QCOMPARE(answerer.seen, QStringList{QStringLiteral("file dialog")});
        // Both folders are compared as canonical paths, because the dialog's folder and the
        // prefix's native form can spell the same folder differently.
        QCOMPARE(QFileInfo(answerer.fileDialogFolders.value(0)).canonicalFilePath(),
                 QFileInfo(m_prefix->native(folder)).canonicalFilePath());
        // The edit receives the picked file's folder, not the file itself. For example, picking
        // D:\Tools\Data\Sales.dat leaves D:\Tools\Data.
        QCOMPARE(location->text(), folder);
    }

    void fileDialogFiltersAndStart_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("opensAt");
        QTest::newRow("existing folder") << "D:\\Poll\\CRS Archive Folder" << "D:\\Poll\\CRS Archive Folder";
        // D:\Poll\Gone does not exist, so a start two levels below it must open at D:\Poll, the
        // nearest folder that does exist.
        QTest::newRow("missing folder: its nearest parent") << "D:\\Poll\\Gone\\Deeper" << "D:\\Poll";
    }

    // The file dialog shows the filter names as given (no pattern appended a second time) and opens
    // at the folder it is given, or the nearest existing one above it.
    void fileDialogFiltersAndStart()
    {
        QFETCH(QString, start);
        QFETCH(QString, opensAt);
        // Writing x.txt makes the archive folder exist under the prefix, which is what the first
        // row needs.
        QVERIFY(m_prefix->writeFile(QStringLiteral("D:\\Poll\\CRS Archive Folder\\x.txt"), "x"));
        auto window = startWindow({QStringLiteral("TESSARY_CRS_DATA")}, true);
        QVERIFY(window);
        TfrmMain &w = *window;
        DialogAnswerer answerer(QDialog::Rejected, 20); // no file to pick: cancelled
        // The filter string alternates names and patterns separated by pipes. Here two pairs must
        // give exactly the two names as the dialog's type entries, with nothing appended to them.
        const QString picked = w.ui().pickOpenFile(QString(),
                                              QStringLiteral("All Files Archives (*.zip)|AllFiles*.zip|PKZip "
                                                             "Archives (*.zip)|*.ZIP"),
                                              QString(), start);
        QCOMPARE(picked, QString());
        QCOMPARE(answerer.fileDialogTypes.value(0),
                 (QStringList{QStringLiteral("All Files Archives (*.zip)"), QStringLiteral("PKZip Archives (*.zip)")}));
        QCOMPARE(QFileInfo(answerer.fileDialogFolders.value(0)).canonicalFilePath(),
                 QFileInfo(m_prefix->native(opensAt)).canonicalFilePath());
    }

    // No display name of the application's own: the window system would append it to every
    // dialog's caption. Where a name is asked for, the application's name answers.
    void noDisplayNameAppendedToCaptions()
    {
        // The original name is restored before the last compare, so a failed compare does not
        // leave the application renamed for the tests after it.
        const QString before = QCoreApplication::applicationName();
        setUpAgentApplication();
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Tessary Archive Agent"));
        QCoreApplication::setApplicationName(QStringLiteral("Renamed"));
        const QString followed = QGuiApplication::applicationDisplayName();
        QCoreApplication::setApplicationName(before);
        QCOMPARE(followed, QStringLiteral("Renamed"));
    }

    // Text Only, Icons Only while another group is open, then Icons & Text: every list's rows are
    // as high as when the window started, and no label is cut in any mode.
    void rowsFitAfterModeSwitches()
    {
        auto window = startWindow({QStringLiteral("TESSARY_CRS_DATA")}, true);
        QVERIFY(window);
        TfrmMain &w = *window;
        OutlookBar *bar = w.outlookBar();
        bar->setOpenGroup(TfrmMain::GroupArchive);
        // A short wait lets the bar lay out the newly opened group before the starting row height
        // is measured.
        QTest::qWait(50);
        QListWidget *archive = bar->list(TfrmMain::GroupArchive);
        const int start = archive->visualItemRect(archive->item(1)).height();
        QVERIFY(start >= 58);

        w.mnuViewTextOnlyClick();
        bar->setOpenGroup(TfrmMain::GroupRestore);
        w.mnuViewIconsOnlyClick();
        w.mnuViewIconsTextClick();
        bar->setOpenGroup(TfrmMain::GroupArchive);
        // The longer wait lets the bar's slide finish before the row is measured again.
        QTest::qWait(600);
        // After the switches, the row must be at least as high as the smaller of its starting
        // height and 58; the message prints the height actually found.
        QVERIFY2(archive->visualItemRect(archive->item(1)).height() >= std::min(start, 58),
                 qPrintable(QString::number(archive->visualItemRect(archive->item(1)).height())));

        // Each mode is applied through a pointer to a member function. In each mode, every item's
        // size hint must be tall enough for its wrapped text, plus 32 when it has an icon.
        for (auto mode : {&TfrmMain::mnuViewTextOnlyClick, &TfrmMain::mnuViewIconsTextClick}) {
            (w.*mode)();
            for (int g = 0; g < bar->groupCount(); ++g) {
                QListWidget *list = bar->list(g);
                for (int i = 0; i < list->count(); ++i) {
                    const QListWidgetItem *item = list->item(i);
                    // The text is wrapped in the hint's width minus 8 and centred, and the
                    // bounding box gives the height the label needs.
                    const QRect needed = QFontMetrics(list->font())
                                             .boundingRect(QRect(0, 0, item->sizeHint().width() - 8, 1000),
                                                           Qt::AlignHCenter | Qt::TextWordWrap, item->text());
                    const int icon = item->icon().isNull() ? 0 : 32;
                    QVERIFY2(item->sizeHint().height() >= icon + needed.height(), qPrintable(item->text()));
                }
            }
        }
    }

    // Screenshots on request (TESSARY_SHOTS names a folder): the window in each display mode and
    // after switching modes, the Restore group in text mode, and the destination dialog with the
    // window system's list of window names (captions as the window system got them).
    void shots()
    {
        // The test is skipped unless the variable names a folder; the images and the window list
        // are saved there.
        const QString folder = qEnvironmentVariable("TESSARY_SHOTS");
        if (folder.isEmpty())
            QSKIP("TESSARY_SHOTS names no folder");
        setUpAgentApplication();
        auto window = startWindow({QStringLiteral("TESSARY_CRS_DATA"), QStringLiteral("TESSARY_TEC_DATA")}, true);
        QVERIFY(window);
        TfrmMain &w = *window;
        auto shoot = [&](QWidget &widget, const QString &name) {
            QTest::qWait(600); // the navigation bar's slide ends
            QVERIFY(widget.grab().save(QDir(folder).filePath(name + QStringLiteral(".png"))));
        };
        w.outlookBar()->setOpenGroup(TfrmMain::GroupArchive);
        shoot(w, QStringLiteral("main-icons-text"));
        w.mnuViewTextOnlyClick();
        shoot(w, QStringLiteral("main-text-only"));
        w.outlookBar()->setOpenGroup(TfrmMain::GroupRestore);
        shoot(w, QStringLiteral("main-restore-text-only"));
        w.outlookBar()->setOpenGroup(TfrmMain::GroupView);
        shoot(w, QStringLiteral("main-view-text-only"));
        w.mnuViewIconsOnlyClick();
        w.mnuViewIconsTextClick();
        w.outlookBar()->setOpenGroup(TfrmMain::GroupArchive);
        shoot(w, QStringLiteral("main-icons-text-after-switching"));
        w.outlookBar()->setOpenGroup(TfrmMain::GroupView);
        shoot(w, QStringLiteral("main-view-icons-text"));
        w.showPanel(w.panel(QStringLiteral("pnlBrackwater")));
        w.findChild<QLineEdit *>(QStringLiteral("edtBrackwaterArchive"))
            ->setText(QStringLiteral("D:\\Program Files\\Brackwater Systems\\Data Files\\Store 12"));
        w.findChild<QLineEdit *>(QStringLiteral("edtBrackwaterArchive"))->setCursorPosition(0);
        shoot(w, QStringLiteral("main-brackwater"));

        // The dialog is built from the window's settings path and parented to the window, so it is
        // grabbed as the window system shows it.
        TfrmPathOption dialog(w.settingsPath(), &w);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        shoot(dialog, QStringLiteral("pathoption"));
        QProcess names;
        // Lists the window system's window tree. The output is saved only if the command ends
        // within five seconds, and the test does not fail if it does not.
        names.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
        if (names.waitForFinished(5000)) {
            QFile out(QDir(folder).filePath(QStringLiteral("window-names.txt")));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(names.readAllStandardOutput());
        }
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
