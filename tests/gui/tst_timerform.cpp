/*
 * Tests the dialog that counts down 90 seconds before it resets the viewing path. Ticks are driven
 * by calling Timer1Timer directly, so no real second ever passes. Together the tests check the
 * layout and first text, the message and counter after a given number of ticks, the automatic Yes
 * on the 90th tick, Yes and No from the buttons, and Cancel from the close box while Escape does
 * nothing. In every closing case the timer must be stopped.
 */
#include "gui/tfrmtimerform.h"
#include "base/modalresult.h"
#include "gui/gradientband.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

namespace {

// Expected message for a given number of remaining seconds; it must match the dialog's wording
// exactly.
QString countdown(int seconds)
{
    return QStringLiteral(
               "Your Tessary Polling directory has been set to a viewing directory for the past 2 hours. "
               "Your path will be reset in %1 seconds. Press Yes to reset Now, or No to continue with the "
               "viewing path.")
        .arg(seconds);
}

} // namespace

class TestTimerForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void looksAsDescribed()
    {
        TfrmTimerForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Kestrune SYSTEMS - Tessary Archive Agent"));
        QCOMPARE(form.palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(form.lblMessage->objectName(), QStringLiteral("lblMessage"));
        QCOMPARE(form.lblMessage->text(), countdown(90));
        QCOMPARE(form.btnYes->objectName(), QStringLiteral("btnYes"));
        QCOMPARE(form.btnYes->text(), QStringLiteral("&YES"));
        QCOMPARE(form.btnYes->modalResult(), int(ModalResult::Yes));
        QCOMPARE(form.btnNo->objectName(), QStringLiteral("btnNo"));
        QCOMPARE(form.btnNo->text(), QStringLiteral("&NO"));
        QCOMPARE(form.btnNo->modalResult(), int(ModalResult::No));
        QCOMPARE(form.Timer1->objectName(), QStringLiteral("Timer1"));
        QCOMPARE(form.Timer1->interval(), 1000);
        QVERIFY(form.Timer1->isActive()); // runs from creation
        // Right after creation the text shows 90 while counter() already reads 89.
        QCOMPARE(form.counter(), 89);
        QVERIFY(form.findChild<GradientBand *>(QStringLiteral("Image1")));

        // Buttons side by side above the band, inside the window, the message not under them.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QRect yes = form.btnYes->geometry();
        const QRect no = form.btnNo->geometry();
        QVERIFY(yes.right() < no.left());
        QVERIFY(form.rect().contains(yes) && form.rect().contains(no));
        QVERIFY(form.lblMessage->geometry().bottom() < yes.top());
        QVERIFY(no.bottom() < form.findChild<GradientBand *>(QStringLiteral("Image1"))->geometry().top());
    }

    void countdownTexts_data()
    {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("counter");
        // After n ticks the text shows 90 - n and the counter reads 89 - n, so 89 ticks show 1 and
        // leave the counter at 0.
        QTest::newRow("first second") << 1 << 89 << 88;
        QTest::newRow("half way") << 45 << 45 << 44;
        QTest::newRow("last second") << 89 << 1 << 0;
    }

    void countdownTexts()
    {
        QFETCH(int, ticks);
        QFETCH(int, shown);
        QFETCH(int, counter);
        TfrmTimerForm form;
        for (int i = 0; i < ticks; ++i)
            form.Timer1Timer();
        QCOMPARE(form.lblMessage->text(), countdown(shown));
        QCOMPARE(form.counter(), counter);
        QCOMPARE(form.result(), 0); // still open
        QVERIFY(form.Timer1->isActive());
        // Each tick flashes the window once, so the flash count equals the number of ticks.
        QCOMPARE(form.flashCount(), ticks); // every second draws attention
    }

    // Left alone, the dialog answers Yes by itself on the 90th second.
    void answersYesAfterNinetySeconds()
    {
        TfrmTimerForm form;
        int ticks = 0;
        // Runs inside exec's loop and keeps ticking until the dialog closes; the cap of 200 only
        // keeps the loop from running forever if it never closes.
        QTimer::singleShot(0, &form, [&] {
            while (form.isVisible() && ticks < 200) {
                ++ticks;
                form.Timer1Timer();
            }
        });
        QCOMPARE(form.exec(), int(ModalResult::Yes));
        QCOMPARE(ticks, 90);
        QVERIFY(!form.Timer1->isActive());
        // After it closes by itself the counter reads 90 and the text still shows 1 second.
        QCOMPARE(form.counter(), 90);
        QCOMPARE(form.lblMessage->text(), countdown(1));
    }

    void buttons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("YES") << QStringLiteral("btnYes") << int(ModalResult::Yes);
        QTest::newRow("NO") << QStringLiteral("btnNo") << int(ModalResult::No);
    }

    void buttons()
    {
        QFETCH(QString, button);
        QFETCH(int, result);
        TfrmTimerForm form;
        // One tick first, so the flash count can show that the button adds a flash of its own.
        form.Timer1Timer();
        QTimer::singleShot(0, &form,
                           [&] { QTest::mouseClick(form.findChild<QPushButton *>(button), Qt::LeftButton); });
        QCOMPARE(form.exec(), result);
        QVERIFY(!form.Timer1->isActive());
        QCOMPARE(form.flashCount(), 2); // the tick, then once more for the button
    }

    void closeBoxAndEscape()
    {
        TfrmTimerForm form;
        QTimer::singleShot(0, &form, [&] {
            QTest::keyClick(&form, Qt::Key_Escape); // no cancel button: nothing happens
            QVERIFY(form.isVisible());
            // Closing through the window frame is the only way out here besides the buttons, and
            // it gives Cancel.
            form.close();
        });
        QCOMPARE(form.exec(), int(ModalResult::Cancel));
        QVERIFY(!form.Timer1->isActive());
    }
};

QTEST_MAIN(TestTimerForm)
#include "tst_timerform.moc"
