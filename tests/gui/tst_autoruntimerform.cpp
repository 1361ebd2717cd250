/*
 * Qt Test cases check the Auto Run countdown dialog: its look and layout at creation, the message
 * after a given number of ticks, the automatic Yes when the count runs out, and how each way of
 * ending it stops the count. Each case builds its own TfrmAutoRunTimerForm and calls Timer1Timer()
 * directly rather than waiting on the one-second timer, so no case waits in real time. The
 * countdown helper builds the whole expected message for a number of seconds, so checks compare
 * full texts.
 */
#include "base/modalresult.h"
#include "gui/gradientband.h"
#include "gui/tfrmautoruntimerform.h"

#include "support/screenshot.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

namespace {

// Expected label text for a number of remaining seconds; for example, countdown(29) reads
// "archived in 29 seconds".
QString countdown(int seconds)
{
    return QStringLiteral("You are currently set up to Auto Archive, your data will be archived in %1 seconds. "
                          "Press Yes to archive Now, or No to cancel.")
        .arg(seconds);
}

} // namespace

class TestAutoRunTimerForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void looksAsDescribed()
    {
        TfrmAutoRunTimerForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Kestrune SYSTEMS - Tessary Archive Agent"));
        QCOMPARE(form.palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(form.lblMessage->size(), QSize(401, 65));
        QVERIFY(form.lblMessage->wordWrap());
        QCOMPARE(form.lblMessage->font().pixelSize(), 13);
        QCOMPARE(form.lblMessage->text(), countdown(30));
        QCOMPARE(form.btnYes->kind(), ShapeButton::Kind::Yes);
        QCOMPARE(form.btnYes->modalResult(), int(ModalResult::Yes));
        QVERIFY(form.btnYes->isDefault());
        QCOMPARE(form.btnNo->kind(), ShapeButton::Kind::No);
        QCOMPARE(form.btnNo->modalResult(), int(ModalResult::No));
        QVERIFY(form.btnNo->isCancel());
        QCOMPARE(form.Timer1->objectName(), QStringLiteral("Timer1"));
        QCOMPARE(form.Timer1->interval(), 1000);
        QVERIFY(form.Timer1->isActive()); // runs from creation
        // counter() is one below the seconds in the text: 30 shown and 29 here, then 29 shown and
        // 28 after one tick (see countdownTexts_data).
        QCOMPARE(form.counter(), 29);
        // A normal border: the user may resize it.
        QVERIFY(form.minimumSize() != form.maximumSize());

        // Geometry is read only after the window is exposed, so the layout has been applied.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QRect yes = form.btnYes->geometry();
        const QRect no = form.btnNo->geometry();
        QVERIFY(yes.right() < no.left());
        QVERIFY(form.rect().contains(yes) && form.rect().contains(no));
        QVERIFY(form.lblMessage->geometry().bottom() < yes.top());
        QVERIFY(form.imgX->geometry().right() < form.lblMessage->x());
        // The buttons sit above the band that band() returns, not over it.
        QVERIFY(no.bottom() < form.band()->geometry().top());
        // The whole text fits its label.
        const QRect needed = form.lblMessage->fontMetrics().boundingRect(
            QRect(0, 0, form.lblMessage->width(), 1000), Qt::TextWordWrap, countdown(30));
        // The text is measured at the label's width in a box 1000 pixels tall, so only the wrapped
        // height counts; it must not exceed the 65-pixel label.
        QVERIFY(needed.height() <= form.lblMessage->height());
        // Saves a picture of the dialog under this name.
        shoot(form, QStringLiteral("autorun-countdown"));
    }

    void countdownTexts_data()
    {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("counter");
        // Columns are ticks fired, seconds then shown and counter left; 29 ticks show 1 with
        // counter 0, the last tick before the automatic Yes.
        QTest::newRow("first second") << 1 << 29 << 28;
        QTest::newRow("half way") << 15 << 15 << 14;
        QTest::newRow("last second") << 29 << 1 << 0;
    }

    void countdownTexts()
    {
        QFETCH(int, ticks);
        QFETCH(int, shown);
        QFETCH(int, counter);
        TfrmAutoRunTimerForm form;
        for (int i = 0; i < ticks; ++i)
            form.Timer1Timer();
        QCOMPARE(form.lblMessage->text(), countdown(shown));
        QCOMPARE(form.counter(), counter);
        QCOMPARE(form.result(), 0); // still open
        QVERIFY(form.Timer1->isActive());
        // Each tick draws attention once, so flashCount() equals the ticks fired.
        QCOMPARE(form.flashCount(), ticks);
    }

    // Left alone, the dialog answers Yes by itself on the 30th tick, having shown 30 down to 1.
    void answersYesAfterThirtySeconds()
    {
        TfrmAutoRunTimerForm form;
        QStringList shown{form.lblMessage->text()};
        int ticks = 0;
        // The ticks run from a zero-delay single shot, so they happen inside exec()'s event loop;
        // the loop stops when the dialog hides, and the 100 cap keeps a countdown that never ends
        // from looping forever.
        QTimer::singleShot(0, &form, [&] {
            while (form.isVisible() && ticks < 100) {
                ++ticks;
                form.Timer1Timer();
                // Text is recorded only while visible, so the final tick that answers Yes adds no
                // entry and shown ends with 30 texts.
                if (form.isVisible())
                    shown << form.lblMessage->text();
            }
        });
        QCOMPARE(form.exec(), int(ModalResult::Yes));
        // The 30th tick is the one that ends the dialog.
        QCOMPARE(ticks, 30);
        QVERIFY(!form.Timer1->isActive());
        QCOMPARE(form.counter(), 30);
        QStringList expected;
        for (int seconds = 30; seconds >= 1; --seconds)
            expected << countdown(seconds);
        QCOMPARE(shown, expected);
    }

    void endings_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::newRow("Yes") << QStringLiteral("btnYes") << int(ModalResult::Yes);
        QTest::newRow("No") << QStringLiteral("btnNo") << int(ModalResult::No);
        QTest::newRow("Escape answers No") << QStringLiteral("escape") << int(ModalResult::No);
        // The close box gives Cancel, while Escape reaches btnNo, the cancel button, and gives No.
        QTest::newRow("close box") << QStringLiteral("close") << int(ModalResult::Cancel);
    }

    // Every ending stops the count, so no later tick can press Yes.
    void endings()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        TfrmAutoRunTimerForm form;
        // One tick first moves the text to 29; the final check shows nothing moved it after the
        // ending.
        form.Timer1Timer();
        // The ending is sent from a zero-delay single shot so it reaches the dialog while exec()
        // runs modally; buttons are found by object name, which the row's how value holds.
        QTimer::singleShot(0, &form, [&] {
            if (how == QLatin1String("escape"))
                QTest::keyClick(&form, Qt::Key_Escape);
            else if (how == QLatin1String("close"))
                form.close();
            else
                QTest::mouseClick(form.findChild<QPushButton *>(how), Qt::LeftButton);
        });
        QCOMPARE(form.exec(), result);
        // The timer is stopped after every ending, so a later timeout cannot answer Yes.
        QVERIFY(!form.Timer1->isActive());
        QCOMPARE(form.lblMessage->text(), countdown(29));
    }
};

// Supplies main() and the application object the widgets need.
QTEST_MAIN(TestAutoRunTimerForm)
#include "tst_autoruntimerform.moc"
