/*
 * Tests showPlatformMessageBox, which shows a modal QMessageBox named PlatformMessageBox and
 * returns a number for the button that closed it. The call blocks, so each test first queues an
 * action with whenBoxShows. That action reads the box's title, text, icon, buttons and default
 * button, then clicks a button or presses a key. The return value is compared once the call has
 * come back.
 */
#include "gui/platformmessagebox.h"
#include "base/userinterface.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Runs action on the modal box once it is up (the box blocks in exec, so this is queued
// before it is shown). Gives up, closing every window, rather than hang the test.
void whenBoxShows(std::function<void(QMessageBox *)> action, int triesLeft = 500)
{
    // The first try runs on the next event loop pass, and each retry 10 ms later; 500 retries give
    // about 5 seconds before the test gives up.
    QTimer::singleShot(triesLeft == 500 ? 0 : 10, [action, triesLeft] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && box->isVisible()) {
            action(box);
        } else if (triesLeft > 0) {
            whenBoxShows(action, triesLeft - 1);
        } else {
            // Closing every window ends the blocking call, so a box that never appears fails the
            // comparisons instead of hanging the run.
            QApplication::closeAllWindows();
        }
    });
}

using UI = UserInterface;

} // namespace

class TestPlatformMessageBox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void buttons_data();
    void buttons();
    void escape_data();
    void escape();
    void yesNoHasNoWayOutButItsButtons();
    void littleTextKeepsTheWholeCaption();
    void secondButtonAsDefault();
};

void TestPlatformMessageBox::buttons_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("expectedIcon");
    QTest::addColumn<QString>("click");
    QTest::addColumn<int>("result");

    const QStringList ok{"btnOK"};
    const QStringList okCancel{"btnOK", "btnCancel"};
    const QStringList yesNo{"btnYes", "btnNo"};
    const QStringList yesNoCancel{"btnYes", "btnNo", "btnCancel"};
    const QStringList abortRetryIgnore{"btnAbort", "btnRetry", "btnIgnore"};
    const QStringList retryCancel{"btnRetry", "btnCancel"};
    // As the rows show, each button maps to a fixed return code: OK 1, Cancel 2, Abort 3, Retry 4,
    // Ignore 5, Yes 6, No 7.
    QTest::newRow("ok") << int(UI::MbOk) << int(UI::MbIconNone) << ok << int(QMessageBox::NoIcon) << "btnOK"
                        << 1;
    QTest::newRow("ok, information") << int(UI::MbOk) << int(UI::MbIconInformation) << ok
                                     << int(QMessageBox::Information) << "btnOK" << 1;
    QTest::newRow("ok cancel: ok") << int(UI::MbOkCancel) << int(UI::MbIconQuestion) << okCancel
                                   << int(QMessageBox::Question) << "btnOK" << 1;
    QTest::newRow("ok cancel: cancel") << int(UI::MbOkCancel) << int(UI::MbIconWarning) << okCancel
                                       << int(QMessageBox::Warning) << "btnCancel" << 2;
    QTest::newRow("yes no: yes") << int(UI::MbYesNo) << int(UI::MbIconError) << yesNo
                                 << int(QMessageBox::Critical) << "btnYes" << 6;
    QTest::newRow("yes no: no") << int(UI::MbYesNo) << int(UI::MbIconQuestion) << yesNo
                                << int(QMessageBox::Question) << "btnNo" << 7;
    // These rows pass raw flag values for button sets with no named constant used here.
    QTest::newRow("yes no cancel: cancel")
        << 0x3 << 0 << yesNoCancel << int(QMessageBox::NoIcon) << "btnCancel" << 2;
    QTest::newRow("abort retry ignore: ignore")
        << 0x2 << 0 << abortRetryIgnore << int(QMessageBox::NoIcon) << "btnIgnore" << 5;
    QTest::newRow("abort retry ignore: abort")
        << 0x2 << 0 << abortRetryIgnore << int(QMessageBox::NoIcon) << "btnAbort" << 3;
    QTest::newRow("retry cancel: retry")
        << 0x5 << 0 << retryCancel << int(QMessageBox::NoIcon) << "btnRetry" << 4;
    // Other flags (modality) ride along in the same value and change nothing here.
    QTest::newRow("extra flags") << (UI::MbYesNo | 0x1000) << int(UI::MbIconWarning) << yesNo
                                 << int(QMessageBox::Warning) << "btnNo" << 7;
}

void TestPlatformMessageBox::buttons()
{
    QFETCH(int, buttons);
    QFETCH(int, icon);
    QFETCH(QStringList, names);
    QFETCH(int, expectedIcon);
    QFETCH(QString, click);
    // The first name is taken before the list is sorted, since the first listed button must be the
    // default.
    const QString firstName = names.first(); // the default button, as on Windows

    QStringList seenNames;
    QString seenTitle, seenText, seenDefault, seenObjectName;
    int seenIcon = -1;
    whenBoxShows([&](QMessageBox *box) {
        seenObjectName = box->objectName();
        seenTitle = box->windowTitle();
        seenText = box->text();
        seenIcon = box->icon();
        for (QAbstractButton *b : box->buttons())
            seenNames.append(b->objectName());
        // A box with no default button records an empty name, so the comparison fails instead of
        // dereferencing null.
        seenDefault = box->defaultButton() ? box->defaultButton()->objectName() : QString();
        box->findChild<QPushButton *>(click)->click();
    });
    const int result = showPlatformMessageBox(nullptr, QStringLiteral("No disk in drive!"),
                                              QStringLiteral("Tessary Archive Agent"), buttons, icon);
    QTEST(result, "result");
    QCOMPARE(seenObjectName, QStringLiteral("PlatformMessageBox"));
    QCOMPARE(seenTitle, QStringLiteral("Tessary Archive Agent"));
    QCOMPARE(seenText, QStringLiteral("No disk in drive!"));
    QCOMPARE(seenIcon, expectedIcon);
    // Both lists are sorted because only the set of buttons is checked, not the order buttons()
    // returns.
    seenNames.sort();
    names.sort();
    QCOMPARE(seenNames, names);
    QCOMPARE(seenDefault, firstName);
}

void TestPlatformMessageBox::escape_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("result");
    QTest::newRow("ok") << int(UI::MbOk) << 1;
    QTest::newRow("ok cancel") << int(UI::MbOkCancel) << 2;
    QTest::newRow("yes no cancel") << 0x3 << 2;
    QTest::newRow("retry cancel") << 0x5 << 2;
}

void TestPlatformMessageBox::escape()
{
    QFETCH(int, buttons);
    // Escape answers as Cancel (2) where the box has a Cancel button; a lone OK box returns 1.
    whenBoxShows([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); });
    QTEST(showPlatformMessageBox(nullptr, QStringLiteral("text"), QStringLiteral("caption"), buttons, 0),
          "result");
}

void TestPlatformMessageBox::yesNoHasNoWayOutButItsButtons()
{
    bool stillOpenAfterEscape = false;
    whenBoxShows([&](QMessageBox *box) {
        QTest::keyClick(box, Qt::Key_Escape);
        box->close();
        // The check is queued behind the Escape and close events and tied to the box, so it runs
        // after they are handled and is dropped if the box is destroyed. Clicking Yes then ends
        // the box with 6.
        QTimer::singleShot(0, box, [&stillOpenAfterEscape, box] {
            stillOpenAfterEscape = box->isVisible();
            box->findChild<QPushButton *>(QStringLiteral("btnYes"))->click();
        });
    });
    QCOMPARE(showPlatformMessageBox(nullptr, QStringLiteral("Overwrite?"), QStringLiteral("caption"),
                                    UI::MbYesNo, UI::MbIconQuestion),
             6);
    QVERIFY(stillOpenAfterEscape);
}

// A box with little or no text (the summary of an Auto Run with nothing chosen) is still wide
// enough for its caption beside the title bar's icon and three buttons.
void TestPlatformMessageBox::littleTextKeepsTheWholeCaption()
{
    const QString caption = QStringLiteral("Tessary Archive Agent");
    int width = 0;
    whenBoxShows([&](QMessageBox *box) {
        width = box->width();
        box->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    });
    // The text is only line breaks, so the caption alone decides the width.
    showPlatformMessageBox(nullptr, QStringLiteral("\r\n\r\n"), caption, UI::MbOk, UI::MbIconNone);
    QFont bold = QApplication::font();
    bold.setBold(true);
    // 4 * 32 reserves 128 px beyond the bold caption. A caption 150 px wide in bold therefore
    // needs a box at least 278 px wide.
    QVERIFY2(width >= QFontMetrics(bold).horizontalAdvance(caption) + 4 * 32, qPrintable(QString::number(width)));
}

// A question whose safe answer is No has No as its default button.
void TestPlatformMessageBox::secondButtonAsDefault()
{
    // MbDefButton2 makes the second button the default, so Return presses No and the call returns
    // 7.
    QString defaultButton;
    whenBoxShows([&](QMessageBox *box) {
        defaultButton = box->defaultButton() ? box->defaultButton()->objectName() : QString();
        QTest::keyClick(box, Qt::Key_Return);
    });
    const int result = showPlatformMessageBox(nullptr, QStringLiteral("Go on?"), QStringLiteral("Tessary Archive Agent"),
                                              UI::MbYesNo | UI::MbDefButton2, UI::MbIconWarning);
    QCOMPARE(defaultButton, QStringLiteral("btnNo"));
    QCOMPARE(result, 7);
}

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestPlatformMessageBox)
#include "tst_platformmessagebox.moc"
