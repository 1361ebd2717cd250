/*
 * Checks the start-up warning about failing Auto Runs in the real main window. Each data row
 * records one earlier Auto Run in the settings, a failure five days back or a success the day
 * before, and then opens the window. A 5 ms timer watches for modal dialogs while the window
 * starts, keeps the message text, notes whether the Auto Run countdown timer is already running,
 * and closes the dialog with OK. The test expects exactly one warning, shown before the countdown
 * is armed, only in the failure case, and the countdown running afterwards.
 */
#include "autorun/runlog.h"
#include "base/modalresult.h"
#include "base/settingsfile.h"
#include "datadirs/aliasconfig.h"
#include "gui/tfrmmain.h"
#include "support/fakeclock.h"
#include "support/wineprefix.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestStaleRunWarning : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shownOnceWhenTheWindowOpens_data();
    void shownOnceWhenTheWindowOpens();
};

void TestStaleRunWarning::shownOnceWhenTheWindowOpens_data()
{
    QTest::addColumn<int>("lastRunDaysAgo");
    QTest::addColumn<int>("lastRunExit");
    QTest::addColumn<bool>("warned");
    // Exit code 1 five days ago gives a warning; exit code 0 the day before gives none.
    QTest::newRow("only failures for five days") << 5 << 1 << true;
    QTest::newRow("a success yesterday") << 1 << 0 << false;
}

void TestStaleRunWarning::shownOnceWhenTheWindowOpens()
{
    // The window tells of a scheduled Auto Run that stopped working once, when it opens, before the
    // start-up countdown is armed.
    QFETCH(int, lastRunDaysAgo);
    QFETCH(int, lastRunExit);
    QFETCH(bool, warned);
    QTemporaryDir dir;
    TestWinePrefix prefix(QStringLiteral("CD"));
    QVERIFY(QDir().mkpath(prefix.native(QStringLiteral("D:\\Poll"))));
    const QString settings = dir.filePath(QStringLiteral("agent.INI"));
    QFile ini(settings);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // Turns Auto Run and its log on, and points the secret store at a file inside the temporary
    // folder.
    ini.write("[AutoRun]\nActive=1\nLog=1\n[Secrets]\nStore=file\nFile=" + QFile::encodeName(dir.filePath("vault")) + '\n');
    ini.close();
    QFile aliasFile(dir.filePath(QStringLiteral("aliases.cfg")));
    QVERIFY(aliasFile.open(QIODevice::WriteOnly));
    aliasFile.write("[TESSARY_CRS_DATA]\nPATH=D:\\Poll\nTYPE=STANDARD\n");
    aliasFile.close();
    FakeClock clock{QDate(2026, 12, 13), QTime(8, 0)};
    // Stores the last run with the same start and end time, lastRunDaysAgo days before the fake
    // clock's time, with the given exit code.
    QVERIFY(AutoRun::recordRun(settings, clock.time.addDays(-lastRunDaysAgo), clock.time.addDays(-lastRunDaysAgo),
                               lastRunExit, QStringLiteral("ERROR: Auto Archiving Log Files: NO FILES\n")));

    QStringList shown;
    bool armedWhileShown = false;
    // The last dialog already handled, so each dialog is recorded and closed only once while the
    // timer keeps firing; QPointer clears itself if that dialog is deleted.
    QPointer<QWidget> handled;
    QTimer poll;
    AliasConfig aliases;
    QVERIFY(aliases.load(aliasFile.fileName()));
    TfrmMain window(aliases, clock, settings);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || dialog == handled)
            return;
        handled = dialog;
        if (auto *label = dialog->findChild<QLabel *>(QStringLiteral("lblMessage")))
            shown << label->text();
        // Notes whether the countdown was already running while the warning was on screen.
        armedWhileShown = window.findChild<QTimer *>(QStringLiteral("tmrAutoRun"))->isActive();
        dialog->done(ModalResult::Ok);
    });
    // Started before FormCreate, so a warning that runs its own modal loop during start-up is
    // still caught and closed.
    poll.start(5);
    QVERIFY(window.FormCreate());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Gives any pending start-up dialog time to appear and be handled.
    QTest::qWait(50);
    QTimer *timer4 = window.findChild<QTimer *>(QStringLiteral("tmrAutoRun"));
    QVERIFY(timer4->isActive());
    // Stops the countdown once it has been checked, so it cannot fire during the rest of the test.
    timer4->stop();

    if (warned) {
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().startsWith(QLatin1String("WARNING: No unattended Auto Run has succeeded since ")),
                 qPrintable(shown.first()));
        QVERIFY(!armedWhileShown);
    } else {
        QCOMPARE(shown, QStringList());
    }
}

QTEST_MAIN(TestStaleRunWarning)
#include "tst_stalerunwarning.moc"
