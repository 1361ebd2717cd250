#include "autorun/autoruncycle.h"
#include "autorun/runlog.h"
#include "base/modalresult.h"
#include "base/settingsfile.h"
#include "datadirs/aliasconfig.h"
#include "ftp/tftpcontrol.h"
#include "gui/ftppage.h"
#include "gui/tfrmautorunopt.h"
#include "gui/tfrmautoruntimerform.h"
#include "gui/tfrmmain.h"
#include "support/fakeclock.h"
#include "support/screenshot.h"
#include "support/wineprefix.h"
#include "support/mainwindowstart.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <sys/stat.h>
#include <memory>

namespace {

const QString EmptySummary = QStringLiteral("\r\n\r\n\r\n\r\n");

// Answers the dialogs of one cycle: the countdown as told, the summary box with OK (keeping its
// title and text), any other dialog with OK (keeping its message).
class CycleDriver : public QObject {
public:
    enum Answer { Yes, No, Escape, CloseBox, LeftAlone };

    explicit CycleDriver(Answer answer) : m_answer(answer)
    {
        m_poll.setInterval(5);
        connect(&m_poll, &QTimer::timeout, this, &CycleDriver::answer);
        m_poll.start();
    }

    int countdowns = 0;
    int ticks = 0;
    QStringList summaries;
    QStringList summaryTitles;
    QStringList otherMessages;
    QString optionsDialog;
    // Runs before any other dialog is answered, while the cycle waits for it.
    std::function<void()> beforeOtherAnswer;

private:
    void answer()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == m_handled)
            return;
        m_handled = modal;
        if (auto *countdown = qobject_cast<TfrmAutoRunTimerForm *>(modal)) {
            ++countdowns;
            switch (m_answer) {
            case Yes:
                QTest::mouseClick(countdown->btnYes, Qt::LeftButton);
                break;
            case No:
                QTest::mouseClick(countdown->btnNo, Qt::LeftButton);
                break;
            case Escape:
                QTest::keyClick(countdown, Qt::Key_Escape);
                break;
            case CloseBox:
                countdown->close();
                break;
            case LeftAlone:
                // Thirty seconds of clock ticks, without the wait.
                while (countdown->isVisible() && ticks < 100) {
                    ++ticks;
                    countdown->Timer1Timer();
                }
                break;
            }
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            summaryTitles << box->windowTitle();
            summaries << box->text();
            shoot(*box, QStringLiteral("autorun-summary-%1").arg(summaries.size()), 200);
            box->findChild<QAbstractButton *>(QStringLiteral("btnOK"))->click();
        } else if (auto *options = qobject_cast<TfrmAutoRunOpt *>(modal)) {
            optionsDialog = options->windowTitle();
            options->reject();
        } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            if (auto *label = dialog->findChild<QLabel *>(QStringLiteral("lblMessage")))
                otherMessages << label->text();
            if (beforeOtherAnswer)
                beforeOtherAnswer();
            dialog->done(ModalResult::Ok);
        }
    }

    Answer m_answer;
    QTimer m_poll;
    QPointer<QWidget> m_handled;
};

} // namespace

class TestAutoRunWindow : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestWinePrefix> m_prefix;
    std::unique_ptr<AliasConfig> m_aliases;
    FakeClock m_clock{QDate(2005, 3, 7), QTime(16, 5, 9)}; // the stamp of the archive names below

    // The CRS directory at D:\Poll, selected; the Settings File holds the given sections.
    std::unique_ptr<TfrmMain> startWindow(const QByteArray &settings)
    {
        return writeSettings(settings) ? startWindow() : nullptr;
    }

    bool writeSettings(const QByteArray &settings) const
    {
        QFile ini(settingsPath());
        return ini.open(QIODevice::WriteOnly | QIODevice::Truncate) && ini.write(settings) == settings.size();
    }

    QString settingsPath() const { return m_dir->filePath(QStringLiteral("agent.INI")); }

    // The window on the Settings File as it is.
    std::unique_ptr<TfrmMain> startWindow()
    {
        return startMainWindow(m_dir->filePath(QStringLiteral("aliases.cfg")),
                               "[TESSARY_CRS_DATA]\nPATH=D:\\Poll\nTYPE=STANDARD\n\n", m_aliases, m_clock,
                               m_dir->filePath(QStringLiteral("agent.INI")));
    }

    static QTimer *timer4(TfrmMain &window) { return window.findChild<QTimer *>(QStringLiteral("tmrAutoRun")); }

    static void verifyCycleOver(TfrmMain &window)
    {
        const AppState &state = window.state();
        QVERIFY(!state.createdFiles && !state.emailedFiles && !state.uploadedFiles && !state.downloadedFiles &&
                !state.autoRunErrors);
        QVERIFY(!state.autoRunMode);
        QVERIFY(!state.emailMode);
        QVERIFY(!timer4(window)->isActive()); // once per start of the program
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_prefix = std::make_unique<TestWinePrefix>(QStringLiteral("CD"));
        QVERIFY(QDir().mkpath(m_prefix->native(QStringLiteral("D:\\Poll"))));
        qputenv("TESSARY_SECRETS_FILE", m_dir->filePath(QStringLiteral("secrets")).toUtf8());
    }

    void cleanup()
    {
        qunsetenv("TESSARY_SECRETS_FILE");
        m_aliases.reset();
        m_prefix.reset();
        m_dir.reset();
    }

    void armedWhenActive_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("armed");
        QTest::newRow("active") << QByteArray("[AutoRun]\nActive=1\nLog=1\n") << true;
        QTest::newRow("not active, categories chosen") << QByteArray("[AutoRun]\nActive=0\nLog=1\n") << false;
        QTest::newRow("no Settings File keys") << QByteArray() << false;
    }

    void armedWhenActive()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, armed);
        auto window = startWindow(settings);
        QVERIFY(window);
        QTimer *timer = timer4(*window);
        QVERIFY(timer);
        QCOMPARE(timer->isActive(), armed);
        QCOMPARE(timer->interval(), 1000);
        QVERIFY(timer->isSingleShot());
        timer->stop(); // the cycle itself is driven by the tests below
    }

    void countdownAnswers_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("goesOn");
        QTest::newRow("Yes") << int(CycleDriver::Yes) << true;
        QTest::newRow("automatic Yes after 30 ticks") << int(CycleDriver::LeftAlone) << true;
        QTest::newRow("close box starts at once") << int(CycleDriver::CloseBox) << true;
        QTest::newRow("No does nothing") << int(CycleDriver::No) << false;
        QTest::newRow("Escape does nothing") << int(CycleDriver::Escape) << false;
    }

    // "Active" with every category off: after the countdown only the FTP page comes forward and an
    // empty summary is shown; No or Escape ends the cycle with nothing done.
    void countdownAnswers()
    {
        QFETCH(int, answer);
        QFETCH(bool, goesOn);
        auto window = startWindow("[AutoRun]\nActive=1\n");
        QVERIFY(window);
        timer4(*window)->stop();
        QWidget *before = window->frontPanel();

        CycleDriver driver{CycleDriver::Answer(answer)};
        window->autoRunDue();

        QCOMPARE(driver.countdowns, 1);
        if (answer == CycleDriver::LeftAlone)
            QCOMPARE(driver.ticks, 30);
        QVERIFY2(driver.otherMessages.isEmpty(), qPrintable(driver.otherMessages.join(u'\n')));
        if (goesOn) {
            QCOMPARE(driver.summaries, QStringList{AutoRun::NothingChosenLine + QStringLiteral("\r\n")});
            QCOMPARE(driver.summaryTitles, QStringList{QGuiApplication::applicationDisplayName()});
            QCOMPARE(window->frontPanel(), window->panel(QStringLiteral("pnlFTP")));
        } else {
            QVERIFY(driver.summaries.isEmpty());
            QCOMPARE(window->frontPanel(), before);
        }
        verifyCycleOver(*window);
    }

    // Uploads start with All Program Files; the window does not wait for them, so the summary lists
    // both as still running, in the order they were started, and the FTP page shows their rows.
    void uploadsStillRunningInOrder()
    {
        QTcpServer silent; // takes the connections and never greets
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        auto window = startWindow(QStringLiteral("[AutoRun]\nActive=1\n[AutoUp]\nLog=1\nAllPrgs=1\n"
                                                 "[FTP]\nCustom=1\nURL=127.0.0.1:%1\nUserName=u\nPath=\\in\\\n"
                                                 "CustomName=Store1\n")
                                      .arg(silent.serverPort())
                                      .toUtf8());
        QVERIFY(window);
        timer4(*window)->stop();
        QVERIFY(m_prefix->writeFile(QStringLiteral("D:\\Poll\\History.DB"), "log"));
        QVERIFY(m_prefix->writeFile(QStringLiteral("D:\\Poll\\Program Data\\0001.EcrPrg.DB"), "program"));

        CycleDriver driver{CycleDriver::Yes};
        window->autoRunDue();

        QVERIFY2(driver.otherMessages.isEmpty(), qPrintable(driver.otherMessages.join(u'\n')));
        QCOMPARE(driver.summaries.size(), 1);
        const QString site = QStringLiteral(" to 127.0.0.1:%1\\in\\ (still running)\r\n").arg(silent.serverPort());
        const QString expected = QStringLiteral("\r\n\r\nAuto Run has Uploaded these files: \r\n") +
                                 QStringLiteral("Store1_CRSAllProgram 3_7_2005 4_05_09_PM.zip") + site +
                                 QStringLiteral("Store1_CRSLog 3_7_2005 4_05_09_PM.zip") + site +
                                 QStringLiteral("\r\n\r\n");
        QCOMPARE(driver.summaries.constFirst(), expected);
        QCOMPARE(window->frontPanel(), window->panel(QStringLiteral("pnlFTP")));
        QCOMPARE(window->findChild<FtpPage *>()->control()->transfers().size(), 2);
        verifyCycleOver(*window);
    }

    // A dialog a flow shows even in Auto Run Mode is shown in the window and waited for; the cycle
    // then goes on and the summary lists the failure.
    void dialogsShownEvenInAutoRunMode()
    {
        auto window = startWindow("[AutoRun]\nActive=1\n[AutoDown]\nLog=1\n[FTP]\nCustom=0\n");
        QVERIFY(window);
        timer4(*window)->stop();

        // The user also asks to close the window meanwhile: it stays until the cycle has ended.
        CycleDriver driver{CycleDriver::Yes};
        bool stayedOpen = false;
        driver.beforeOtherAnswer = [&] {
            window->close();
            stayedOpen = window->isVisible();
        };
        window->autoRunDue();

        QCOMPARE(driver.otherMessages, QStringList{QStringLiteral("Cannot Download from Default Site!")});
        QVERIFY(stayedOpen);
        QCOMPARE(driver.summaries,
                 QStringList{EmptySummary +
                             QStringLiteral("ERROR: Auto FTP Downloading Log Files: Cannot Download from Default Site!\r\n")});
        verifyCycleOver(*window);
        QTRY_VERIFY(!window->isVisible());
    }

    // A job of the user's still running when the timer fires: the cycle waits for it.
    void waitsForARunningJob()
    {
        auto window = startWindow("[AutoRun]\nActive=1\n");
        QVERIFY(window);
        timer4(*window)->stop();
        CycleDriver driver{CycleDriver::No};
        window->state().busy = true;
        window->autoRunDue();
        QCOMPARE(driver.countdowns, 0);
        QVERIFY(timer4(*window)->isActive());
        window->state().busy = false;
        QTRY_COMPARE_WITH_TIMEOUT(driver.countdowns, 1, 5000);
        QTRY_VERIFY(!window->state().autoRunErrors);
        QVERIFY(!timer4(*window)->isActive());
    }

    void unreadableSettingsFileIsSaid_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not text, with Active=1") << "binary" << "is not a readable settings file";
        QTest::newRow("4.2 MB, with Active=1") << "oversized" << "is too large for a configuration file.";
        QTest::newRow("a FIFO") << "fifo" << "is not a regular file.";
    }

    // The window does not take a Settings File it cannot read as defaults in silence: it says so
    // once, naming the file, and arms no Auto Run; a timer that fires anyway runs no cycle.
    void unreadableSettingsFileIsSaid()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QByteArray active = "[AutoRun]\nActive=1\n";
        if (kind == u"binary")
            QVERIFY(writeSettings(active + QByteArray("\0\x01", 2)));
        else if (kind == u"oversized")
            QVERIFY(writeSettings(active + QByteArray(4200 * 1024, ';')));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(settingsPath()).constData(), 0600), 0);

        CycleDriver driver{CycleDriver::Yes};
        auto window = startWindow();
        QVERIFY(window);
        QCOMPARE(driver.otherMessages.size(), 1);
        const QString said = driver.otherMessages.constFirst();
        QVERIFY2(said.startsWith(QStringLiteral("The Settings File cannot be read: '") + settingsPath()), qPrintable(said));
        QVERIFY2(said.contains(reason), qPrintable(said));
        QVERIFY2(said.contains(QLatin1String("The Auto Run is not started")), qPrintable(said));
        QVERIFY(!timer4(*window)->isActive());

        window->autoRunDue();
        QCOMPARE(driver.countdowns, 0);
        QVERIFY(driver.summaries.isEmpty());
        QCOMPARE(driver.otherMessages.size(), 2);
        QVERIFY2(driver.otherMessages.at(1).endsWith(QLatin1String(" The Auto Run did not start.")),
                 qPrintable(driver.otherMessages.at(1)));
        QVERIFY(!QFile::exists(AutoRun::RunLog::pathFor(settingsPath())));

        // A flow started now works with the defaults; the user has heard why already.
        const FlowContext ctx = window->flowContext();
        QCOMPARE(driver.otherMessages.size(), 2);
        verifyCycleOver(*window);
    }

    // A Settings File that stops being readable while the window is open is said when the next
    // flow starts, once for each new reason.
    void flowsSayANewSettingsProblemOnce()
    {
        CycleDriver driver{CycleDriver::No};
        auto window = startWindow("[AutoRun]\nActive=0\n");
        QVERIFY(window);
        QVERIFY(driver.otherMessages.isEmpty());

        QVERIFY(writeSettings(QByteArray("[FTP]\nURL=\x01\n")));
        for (int i = 0; i < 2; ++i) {
            const FlowContext ctx = window->flowContext();
            QCOMPARE(ctx.settings.path(), settingsPath());
        }
        QCOMPARE(driver.otherMessages.size(), 1);
        QVERIFY2(driver.otherMessages.at(0).endsWith(QLatin1String(" This operation works with the default options.")),
                 qPrintable(driver.otherMessages.at(0)));

        QVERIFY(writeSettings("[FTP]\nURL=x\n"));
        QCOMPARE(window->flowContext().settings.readString(QStringLiteral("FTP"), QStringLiteral("URL")),
                 QStringLiteral("x"));
        QVERIFY(QFile::remove(settingsPath()));
        (void)window->flowContext(); // a missing file is made at the first save, as before
        QVERIFY(writeSettings(QByteArray("[FTP]\nURL=\x01\n")));
        (void)window->flowContext();
        QCOMPARE(driver.otherMessages.size(), 2);
    }

    void menuOpensTheOptions()
    {
        auto window = startWindow(QByteArray());
        QVERIFY(window);
        CycleDriver driver{CycleDriver::No};
        window->findChild<QAction *>(QStringLiteral("mnuAutoRunOptions"))->trigger();
        QCOMPARE(driver.optionsDialog, QStringLiteral("AutoRun Options"));
        QVERIFY(!timer4(*window)->isActive()); // saved options act at the next start
    }
};

QTEST_MAIN(TestAutoRunWindow)
#include "tst_autorunwindow.moc"
