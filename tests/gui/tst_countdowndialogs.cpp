/*
 * Qt Test cases run shared checks against both countdown dialogs, TfrmTimerForm and
 * TfrmAutoRunTimerForm, through their common CountdownDialog base. A Form value in each data row
 * picks the dialog through make(), its length through secondsOf() and its expected message through
 * countdown(), so one test body covers both. Ticks come from direct calls to Timer1Timer(), and
 * modal answers are sent from zero-delay single shots so that they arrive inside exec(). The
 * attention test installs a recording hook through the static setAttentionHook and clears it with
 * a scope guard, so the hook does not outlive that test.
 */
#include "base/modalresult.h"
#include "gui/gradientband.h"
#include "gui/tfrmautoruntimerform.h"
#include "gui/tfrmtimerform.h"

#include "support/screenshot.h"

#include <QLabel>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <memory>

// The two countdowns: the view's reset question (90 seconds) and the Auto Run's start (30).
namespace {

// Picks which dialog a data row tests.
enum class Form { View, AutoRun };

// Returns the dialog as its base class, so test bodies use only CountdownDialog members; the
// unique_ptr owns it.
std::unique_ptr<CountdownDialog> make(Form form)
{
    if (form == Form::View)
        return std::make_unique<TfrmTimerForm>();
    return std::make_unique<TfrmAutoRunTimerForm>();
}

// Full length of each count, the number shown in the message at creation.
int secondsOf(Form form)
{
    return form == Form::View ? 90 : 30;
}

// Expected whole message; for example, countdown(Form::View, 45) says "reset in 45 seconds".
QString countdown(Form form, int seconds)
{
    if (form == Form::View)
        return QStringLiteral(
                   "Your Tessary Polling directory has been set to a viewing directory for the past 2 hours. "
                   "Your path will be reset in %1 seconds. Press Yes to reset Now, or No to continue with the "
                   "viewing path.")
            .arg(seconds);
    return QStringLiteral("You are currently set up to Auto Archive, your data will be archived in %1 seconds. "
                          "Press Yes to archive Now, or No to cancel.")
        .arg(seconds);
}

// Each data function calls this first, so every row begins with its Form.
void addForms()
{
    QTest::addColumn<Form>("form");
}

} // namespace

// Registering Form lets it be a QTest column and be read by QFETCH.
Q_DECLARE_METATYPE(Form)

class TestCountdownDialogs : public QObject {
    Q_OBJECT

private:
    // What both share: the caption, the timer running from creation, the buttons side by side
    // above the band and inside the window, the message not under them.
    static void checkCommonLook(CountdownDialog &dialog, int seconds)
    {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Kestrune SYSTEMS - Tessary Archive Agent"));
        QCOMPARE(dialog.palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(dialog.btnYes->modalResult(), int(ModalResult::Yes));
        QCOMPARE(dialog.btnNo->modalResult(), int(ModalResult::No));
        QCOMPARE(dialog.Timer1->objectName(), QStringLiteral("Timer1"));
        QCOMPARE(dialog.Timer1->interval(), 1000);
        QVERIFY(dialog.Timer1->isActive());
        // At creation the counter is one below the seconds in the text: 89 for the view, 29 for
        // Auto Run.
        QCOMPARE(dialog.counter(), seconds - 1);

        // Geometry is read only after the window is exposed, so the layout has been applied.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QRect yes = dialog.btnYes->geometry();
        const QRect no = dialog.btnNo->geometry();
        QVERIFY(yes.right() < no.left());
        QVERIFY(dialog.rect().contains(yes) && dialog.rect().contains(no));
        QVERIFY(dialog.lblMessage->geometry().bottom() < yes.top());
        // The buttons sit above the band that band() returns.
        QVERIFY(no.bottom() < dialog.band()->geometry().top());
    }

private Q_SLOTS:
    void viewLooksAsDescribed()
    {
        TfrmTimerForm form;
        QCOMPARE(form.lblMessage->objectName(), QStringLiteral("lblMessage"));
        QCOMPARE(form.lblMessage->text(), countdown(Form::View, 90));
        // The object names matter: endings finds the buttons by these names through findChild.
        QCOMPARE(form.btnYes->objectName(), QStringLiteral("btnYes"));
        QCOMPARE(form.btnYes->text(), QStringLiteral("&YES"));
        QCOMPARE(form.btnNo->objectName(), QStringLiteral("btnNo"));
        QCOMPARE(form.btnNo->text(), QStringLiteral("&NO"));
        // The view's band must be a GradientBand child named Image1.
        QVERIFY(form.findChild<GradientBand *>(QStringLiteral("Image1")));
        checkCommonLook(form, 90);
    }

    void autoRunLooksAsDescribed()
    {
        TfrmAutoRunTimerForm form;
        // Label size, wrapping and font size are checked for the Auto Run dialog only.
        QCOMPARE(form.lblMessage->size(), QSize(401, 65));
        QVERIFY(form.lblMessage->wordWrap());
        QCOMPARE(form.lblMessage->font().pixelSize(), 13);
        QCOMPARE(form.lblMessage->text(), countdown(Form::AutoRun, 30));
        QCOMPARE(form.btnYes->kind(), ShapeButton::Kind::Yes);
        QVERIFY(form.btnYes->isDefault());
        QCOMPARE(form.btnNo->kind(), ShapeButton::Kind::No);
        QVERIFY(form.btnNo->isCancel());
        // A normal border: the user may resize it.
        QVERIFY(form.minimumSize() != form.maximumSize());
        checkCommonLook(form, 30);
        // The image lies wholly left of the message.
        QVERIFY(form.imgX->geometry().right() < form.lblMessage->x());
        // The whole text fits its label.
        const QRect needed = form.lblMessage->fontMetrics().boundingRect(
            QRect(0, 0, form.lblMessage->width(), 1000), Qt::TextWordWrap, countdown(Form::AutoRun, 30));
        // Measured at the label's width in a 1000-pixel-tall box, so only the wrapped height
        // counts against the label's height.
        QVERIFY(needed.height() <= form.lblMessage->height());
        shoot(form, QStringLiteral("autorun-countdown"));
    }

    void countdownTexts_data()
    {
        addForms();
        QTest::addColumn<int>("ticks");
        QTest::addColumn<int>("shown");
        // Columns are ticks fired and seconds then shown; for example, 45 ticks from 90 show 45.
        QTest::newRow("view: first second") << Form::View << 1 << 89;
        QTest::newRow("view: half way") << Form::View << 45 << 45;
        QTest::newRow("view: last second") << Form::View << 89 << 1;
        QTest::newRow("auto run: first second") << Form::AutoRun << 1 << 29;
        QTest::newRow("auto run: half way") << Form::AutoRun << 15 << 15;
        QTest::newRow("auto run: last second") << Form::AutoRun << 29 << 1;
    }

    // Each tick shows one second less and draws attention once.
    void countdownTexts()
    {
        QFETCH(Form, form);
        QFETCH(int, ticks);
        QFETCH(int, shown);
        const auto dialog = make(form);
        for (int i = 0; i < ticks; ++i)
            dialog->Timer1Timer();
        QCOMPARE(dialog->lblMessage->text(), countdown(form, shown));
        // The counter stays one below the shown seconds after any number of ticks.
        QCOMPARE(dialog->counter(), shown - 1);
        QCOMPARE(dialog->result(), 0); // still open
        QVERIFY(dialog->Timer1->isActive());
        // Each tick draws attention once, so flashCount() equals the ticks fired.
        QCOMPARE(dialog->flashCount(), ticks);
    }

    void answersYesByItself_data()
    {
        addForms();
        QTest::newRow("view, after 90 seconds") << Form::View;
        QTest::newRow("auto run, after 30 seconds") << Form::AutoRun;
    }

    // Left alone, the dialog answers Yes by itself on its last tick, having shown every second.
    void answersYesByItself()
    {
        QFETCH(Form, form);
        const int seconds = secondsOf(form);
        const auto dialog = make(form);
        QStringList shown{dialog->lblMessage->text()};
        int ticks = 0;
        // Ticks run inside exec()'s loop until the dialog hides; the 200 cap lies above the view's
        // 90 ticks and stops a count that never ends.
        QTimer::singleShot(0, dialog.get(), [&] {
            while (dialog->isVisible() && ticks < 200) {
                ++ticks;
                dialog->Timer1Timer();
                // Text is recorded only while visible, so the answering tick adds none and shown
                // ends with exactly seconds entries.
                if (dialog->isVisible())
                    shown << dialog->lblMessage->text();
            }
        });
        QCOMPARE(dialog->exec(), int(ModalResult::Yes));
        QCOMPARE(ticks, seconds);
        QVERIFY(!dialog->Timer1->isActive());
        // After the automatic Yes the counter equals the full count, 90 or 30.
        QCOMPARE(dialog->counter(), seconds);
        QStringList expected;
        for (int left = seconds; left >= 1; --left)
            expected << countdown(form, left);
        QCOMPARE(shown, expected);
    }

    void endings_data()
    {
        addForms();
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::newRow("view: YES") << Form::View << QStringLiteral("btnYes") << int(ModalResult::Yes);
        QTest::newRow("view: NO") << Form::View << QStringLiteral("btnNo") << int(ModalResult::No);
        // No cancel button: Escape does nothing, the close box cancels.
        QTest::newRow("view: Escape, then the close box") << Form::View << QStringLiteral("escape, close")
                                                          << int(ModalResult::Cancel);
        // Auto Run rows mirror the view, but Escape gives No here.
        QTest::newRow("auto run: Yes") << Form::AutoRun << QStringLiteral("btnYes") << int(ModalResult::Yes);
        QTest::newRow("auto run: No") << Form::AutoRun << QStringLiteral("btnNo") << int(ModalResult::No);
        QTest::newRow("auto run: Escape answers No") << Form::AutoRun << QStringLiteral("escape")
                                                     << int(ModalResult::No);
        QTest::newRow("auto run: close box") << Form::AutoRun << QStringLiteral("close") << int(ModalResult::Cancel);
    }

    // Every ending stops the count, so no later tick can press Yes.
    void endings()
    {
        QFETCH(Form, form);
        QFETCH(QString, how);
        QFETCH(int, result);
        const auto dialog = make(form);
        // One tick first moves the text to one below the full count; the check after exec() shows
        // nothing moved it again.
        dialog->Timer1Timer();
        bool openAfterEscape = false;
        QTimer::singleShot(0, dialog.get(), [&] {
            // The "escape, close" row presses Escape first and then uses the close box; the
            // "escape" row uses Escape alone.
            if (how.startsWith(QLatin1String("escape"))) {
                QTest::keyClick(dialog.get(), Qt::Key_Escape);
                // Records whether Escape left the dialog open, checked only for the view's row.
                openAfterEscape = dialog->isVisible();
            }
            if (how.endsWith(QLatin1String("close")))
                dialog->close();
            else if (how.startsWith(QLatin1String("btn")))
                QTest::mouseClick(dialog->findChild<QPushButton *>(how), Qt::LeftButton);
        });
        QCOMPARE(dialog->exec(), result);
        QVERIFY(!dialog->Timer1->isActive());
        // The text still shows the one tick taken before the ending.
        QCOMPARE(dialog->lblMessage->text(), countdown(form, secondsOf(form) - 1));
        if (how == QLatin1String("escape, close"))
            QVERIFY(openAfterEscape);
        if (how.startsWith(QLatin1String("btn")))
            QCOMPARE(dialog->flashCount(), 2); // the tick, then once more for the button
    }

    void blinksOnceASecond_data()
    {
        addForms();
        QTest::newRow("view") << Form::View;
        QTest::newRow("auto run") << Form::AutoRun;
    }

    // Each tick inverts the attention state of the dialog (its caption) and of its owner (the
    // taskbar entry), also while the dialog has the focus; once it is closed neither asks for
    // attention any more.
    void blinksOnceASecond()
    {
        QFETCH(Form, form);
        QWidget owner;
        owner.show();
        QList<std::pair<QWidget *, bool>> requests;
        // The hook records each attention request with its window and on/off state, in order.
        CountdownDialog::setAttentionHook([&](QWidget *window, bool on) { requests.append({window, on}); });
        // The guard clears the hook even when a check fails and returns early.
        const auto restore = qScopeGuard([] { CountdownDialog::setAttentionHook({}); });
        std::unique_ptr<CountdownDialog> dialog;
        // The owner is passed to the constructor so requests aimed at it can be told apart.
        if (form == Form::View)
            dialog = std::make_unique<TfrmTimerForm>(&owner);
        else
            dialog = std::make_unique<TfrmAutoRunTimerForm>(&owner);
        dialog->show();
        dialog->activateWindow();
        // The dialog is made active to show the blinking goes on while it has the focus.
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        // Keeps only the requests for one window, in the order they were made.
        const auto statesOf = [&](QWidget *window) {
            QList<bool> states;
            for (const auto &[asked, on] : std::as_const(requests)) {
                if (asked == window)
                    states << on;
            }
            return states;
        };
        for (int tick = 0; tick < 5; ++tick)
            dialog->Timer1Timer();
        // Five ticks alternate, starting with on, so the fifth leaves the attention state on.
        const QList<bool> blinking{true, false, true, false, true};
        QCOMPARE(statesOf(dialog.get()), blinking);
        QCOMPARE(statesOf(&owner), blinking);
        QVERIFY(dialog->flashState());

        // Ending the dialog sends a final off to both the dialog and its owner.
        dialog->done(ModalResult::No);
        QCOMPARE(statesOf(dialog.get()).constLast(), false);
        QCOMPARE(statesOf(&owner).constLast(), false);
        QVERIFY(!dialog->flashState());
    }
};

// Supplies main() and the application object the widgets need.
QTEST_MAIN(TestCountdownDialogs)
#include "tst_countdowndialogs.moc"
