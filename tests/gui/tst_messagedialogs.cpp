/*
 * Exercises the four message dialogs and the ShapeButton and Artwork helpers they use. Each dialog
 * kind is driven in one of two ways. runWith registers a callback through whenModal and then makes
 * the blocking MessageDialogs call, so the callback acts on the dialog from inside its modal loop.
 * create instead builds the form directly, so a test can show it and inspect its geometry, text
 * rendering and focus. Data-driven slots pair each dialog kind with the actions, layout values and
 * captions it must produce.
 */
#include "base/modalresult.h"
#include "gui/artwork.h"
#include "gui/gradientband.h"
#include "gui/messagedialogs.h"
#include "gui/shapebutton.h"
#include "gui/tfrmlongmessage.h"
#include "gui/tfrmmessage.h"
#include "gui/tfrmquestionall.h"
#include "gui/tfrmyesno.h"
#include "support/dialoganswerer.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDirIterator>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Stored as int in the QTest data columns and cast back with DialogKind(kind) in the test slots.
enum DialogKind { Message, YesNo, LongMessage, QuestionAll };
// CloseBox is simulated with QWidget::close(), standing in for the title-bar close button; it
// needs no button name.
enum Action { Click, Escape, Enter, CloseBox };

// Dispatches to the blocking convenience call for the kind and returns its modal result; -1 is
// reached only for a value outside the enum.
int ask(DialogKind kind, QWidget *parent, const QString &text)
{
    switch (kind) {
    case Message:
        return MessageDialogs::displayMessage(parent, text);
    case YesNo:
        return MessageDialogs::askYesNo(parent, text);
    case LongMessage:
        return MessageDialogs::askLongMessage(parent, text);
    case QuestionAll:
        return MessageDialogs::askQuestionAll(parent, text);
    }
    return -1;
}

// Builds the form without showing it; the caller owns it through the unique_ptr. With no parent
// the dialog is a top-level window, and an out-of-range kind yields an empty pointer.
std::unique_ptr<MessageDialog> create(DialogKind kind, QWidget *parent = nullptr)
{
    switch (kind) {
    case Message:
        return std::make_unique<TfrmMessage>(parent);
    case YesNo:
        return std::make_unique<TfrmYesNo>(parent);
    case LongMessage:
        return std::make_unique<TfrmLongMessage>(parent);
    case QuestionAll:
        return std::make_unique<TfrmQuestionAll>(parent);
    }
    return {};
}

// Runs one of the four operations; `act` gets the dialog once it is up.
int runWith(DialogKind kind, QWidget *parent, const QString &text, const std::function<void(QDialog *)> &act)
{
    // Must be registered before ask, because ask does not return until the dialog closes and the
    // callback has to run while it is open. A top widget that is not a QDialog is ignored, leaving
    // act uncalled.
    whenModal([act](QWidget *top) {
        if (auto *dialog = qobject_cast<QDialog *>(top))
            act(dialog);
    });
    return ask(kind, parent, text);
}

// Sends keys where a user's press would land, so the default and cancel handling sees them; falls
// back to the dialog itself when nothing has focus.
QWidget *keyTarget(QDialog *dialog)
{
    return dialog->focusWidget() ? dialog->focusWidget() : dialog;
}

// Renders the widget into an image so tests can compare pixels and tell whether visible text
// changed.
QImage rendered(QWidget *widget)
{
    return widget->grab().toImage();
}

} // namespace

// Each private slot is one test run by QTest; a slot ending in _data supplies the rows for the
// slot of the same name.
class TestMessageDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void modalResults_data();
    void modalResults();
    void messageIgnoresEscape();
    void layout_data();
    void layout();
    void longTextIsCutNotScrolled_data();
    void longTextIsCutNotScrolled();
    void textShownUnchangedWithLineBreaks();
    void emptyTextShowsButtons();
    void resizingMessageKeepsLabel();
    void questionAllTabOrder();
    void shapeButtonKinds_data();
    void shapeButtonKinds();
    void artwork();
};

// Escape maps to the cancel button's result and Enter to the default button's, while the close box
// gives Cancel for every kind. The No button differs by dialog: YesNo returns Cancel, whereas
// LongMessage and QuestionAll return No. Rows that need no button carry an empty name.
void TestMessageDialogs::modalResults_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("expected");

    QTest::newRow("message OK") << int(Message) << int(Click) << "btnOK" << ModalResult::Ok;
    QTest::newRow("message Enter") << int(Message) << int(Enter) << "" << ModalResult::Ok;
    QTest::newRow("message close box") << int(Message) << int(CloseBox) << "" << ModalResult::Cancel;

    QTest::newRow("yesno Yes") << int(YesNo) << int(Click) << "fcShapeBtn1" << ModalResult::Yes;
    QTest::newRow("yesno No gives Cancel")
        << int(YesNo) << int(Click) << "fcShapeBtn2" << ModalResult::Cancel;
    QTest::newRow("yesno Escape") << int(YesNo) << int(Escape) << "" << ModalResult::Cancel;
    QTest::newRow("yesno Enter") << int(YesNo) << int(Enter) << "" << ModalResult::Yes;
    QTest::newRow("yesno close box") << int(YesNo) << int(CloseBox) << "" << ModalResult::Cancel;

    QTest::newRow("long Yes") << int(LongMessage) << int(Click) << "fcShapeBtn1" << ModalResult::Yes;
    QTest::newRow("long No") << int(LongMessage) << int(Click) << "fcShapeBtn2" << ModalResult::No;
    QTest::newRow("long Escape") << int(LongMessage) << int(Escape) << "" << ModalResult::No;
    QTest::newRow("long Enter") << int(LongMessage) << int(Enter) << "" << ModalResult::Yes;
    QTest::newRow("long close box") << int(LongMessage) << int(CloseBox) << "" << ModalResult::Cancel;

    QTest::newRow("all Yes To All") << int(QuestionAll) << int(Click) << "btnYesAll" << ModalResult::YesToAll;
    QTest::newRow("all Yes") << int(QuestionAll) << int(Click) << "fcShapeBtn1" << ModalResult::Yes;
    QTest::newRow("all No") << int(QuestionAll) << int(Click) << "fcShapeBtn2" << ModalResult::No;
    QTest::newRow("all No To All") << int(QuestionAll) << int(Click) << "btnNoAll" << ModalResult::NoToAll;
    QTest::newRow("all Escape") << int(QuestionAll) << int(Escape) << "" << ModalResult::No;
    QTest::newRow("all Enter") << int(QuestionAll) << int(Enter) << "" << ModalResult::Yes;
    QTest::newRow("all close box") << int(QuestionAll) << int(CloseBox) << "" << ModalResult::Cancel;
}

void TestMessageDialogs::modalResults()
{
    QFETCH(int, kind);
    QFETCH(int, action);
    QFETCH(QString, button);
    QFETCH(int, expected);

    // A stack parent, so the test can check the dialog is parented to it and that none are left as
    // its children afterwards.
    QWidget owner;
    const QString text = QStringLiteral("Do you want to go on?");
    bool acted = false;
    QString seenText;
    QWidget *seenParent = nullptr;

    // The lambda captures locals by reference; they outlive it because runWith returns only after
    // the dialog has closed.
    const int result = runWith(DialogKind(kind), &owner, text, [&](QDialog *dialog) {
        acted = true;
        // Read before acting, since clicking or closing ends the dialog.
        seenParent = dialog->parentWidget();
        if (auto *label = dialog->findChild<QLabel *>(QStringLiteral("lblMessage")))
            seenText = label->text();
        switch (Action(action)) {
        case Click:
            if (auto *target = dialog->findChild<ShapeButton *>(button))
                QTest::mouseClick(target, Qt::LeftButton);
            break;
        case Escape:
            QTest::keyClick(keyTarget(dialog), Qt::Key_Escape);
            break;
        case Enter:
            QTest::keyClick(keyTarget(dialog), Qt::Key_Return);
            break;
        case CloseBox:
            dialog->close();
            break;
        }
    });

    // Proves the callback ran on a QDialog; otherwise the other checks would compare default
    // values.
    QVERIFY(acted);
    QCOMPARE(seenParent, &owner);
    QCOMPARE(seenText, text);
    QCOMPARE(result, expected);
    // Each call frees its dialog.
    QVERIFY(owner.findChildren<QDialog *>().isEmpty());
}

void TestMessageDialogs::messageIgnoresEscape()
{
    // The information message has no cancel button: Escape leaves it open.
    bool stillOpen = false;
    // A null parent, so the dialog is top-level.
    const int result = runWith(Message, nullptr, QStringLiteral("Done."), [&](QDialog *dialog) {
        QTest::keyClick(keyTarget(dialog), Qt::Key_Escape);
        // Visibility is read right after Escape. The click on btnOK that follows is what ends the
        // modal loop so runWith can return.
        stillOpen = dialog->isVisible();
        QTest::mouseClick(dialog->findChild<ShapeButton *>(QStringLiteral("btnOK")), Qt::LeftButton);
    });
    QVERIFY(stillOpen);
    QCOMPARE(result, ModalResult::Ok);
}

// Each row gives the exact dialog size, whether it may be resized, the label's fixed size, the
// button object names from left to right with their captions, and the default and cancel button
// names. An empty cancel name means no button is the cancel one.
void TestMessageDialogs::layout_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<bool>("resizable");
    QTest::addColumn<QSize>("textArea");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QString>("defaultButton");
    QTest::addColumn<QString>("cancelButton");

    QTest::newRow("message") << int(Message) << QSize(448, 185) << true << QSize(329, 103)
                             << QStringList{"btnOK"} << QStringList{"OK"} << "btnOK"
                             << "";
    QTest::newRow("yesno") << int(YesNo) << QSize(506, 167) << false << QSize(401, 89)
                           << QStringList{"fcShapeBtn1", "fcShapeBtn2"} << QStringList{"&Yes", "&No"}
                           << "fcShapeBtn1"
                           << "fcShapeBtn2";
    QTest::newRow("long") << int(LongMessage) << QSize(577, 247) << false << QSize(473, 169)
                          << QStringList{"fcShapeBtn1", "fcShapeBtn2"} << QStringList{"&Yes", "&No"}
                          << "fcShapeBtn1"
                          << "fcShapeBtn2";
    QTest::newRow("questionall") << int(QuestionAll) << QSize(577, 151) << false << QSize(457, 73)
                                 << QStringList{"btnYesAll", "fcShapeBtn1", "fcShapeBtn2", "btnNoAll"}
                                 << QStringList{"&Yes To All", "&Yes", "&No", "No &To All"} << "fcShapeBtn1"
                                 << "fcShapeBtn2";
}

void TestMessageDialogs::layout()
{
    QFETCH(int, kind);
    QFETCH(QSize, client);
    QFETCH(bool, resizable);
    QFETCH(QSize, textArea);
    QFETCH(QStringList, buttons);
    QFETCH(QStringList, captions);
    QFETCH(QString, defaultButton);
    QFETCH(QString, cancelButton);

    // An owner in the corner of the screen: the dialog still comes up in the screen's centre.
    QWidget owner;
    // A small owner in the top-left corner, so centring on the owner would fail the centre check
    // below.
    owner.setGeometry(0, 0, 120, 80);
    owner.show();
    auto dialog = create(DialogKind(kind), &owner);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // Offset of the frame's centre from the centre of the screen's available area; each axis may
    // be off by at most 16 pixels.
    const QPoint offCentre =
        dialog->frameGeometry().center() - dialog->screen()->availableGeometry().center();
    // Placed before the first show, when the frame is not yet known: allow a frame's width.
    QVERIFY2(qAbs(offCentre.x()) <= 16 && qAbs(offCentre.y()) <= 16,
             qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));

    QCOMPARE(dialog->windowTitle(), QStringLiteral("Kestrune SYSTEMS - Tessary Archive Agent"));
    QCOMPARE(dialog->size(), client);
    // A fixed-size dialog has equal minimum and maximum sizes; the message dialog is the one row
    // where they differ.
    QCOMPARE(dialog->minimumSize() == dialog->maximumSize(), !resizable);
    QCOMPARE(dialog->palette().color(QPalette::Window), QColor(Qt::white));

    auto *label = dialog->findChild<QLabel *>(QStringLiteral("lblMessage"));
    QVERIFY(label);
    // Size, minimum and maximum all equal the text area, so the label cannot grow to fit long
    // text.
    QCOMPARE(label->size(), textArea);
    QCOMPARE(label->minimumSize(), textArea);
    QCOMPARE(label->maximumSize(), textArea);
    QVERIFY(label->wordWrap());
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->font().family(), QStringLiteral("Arial"));
    QCOMPARE(label->font().pixelSize(), 13);
    QVERIFY(!label->font().bold());
    QVERIFY(dialog->rect().contains(label->geometry()));

    auto *picture = dialog->findChild<QLabel *>(QStringLiteral("imgX"));
    QVERIFY(picture);
    QCOMPARE(picture->size(), QSize(73, 73));
    QVERIFY(!picture->pixmap().isNull());
    // The picture and the text must not overlap.
    QVERIFY(!picture->geometry().intersects(label->geometry()));

    auto *band = dialog->findChild<GradientBand *>(QStringLiteral("Image1"));
    QVERIFY(band);
    // A 22-pixel strip across the full width at the bottom edge; for the message row, 448 by 185
    // gives QRect(0, 163, 448, 22).
    QCOMPARE(band->geometry(), QRect(0, client.height() - 22, client.width(), 22));

    // Buttons left to right, each fully above the band.
    int previousRight = -1;
    for (int i = 0; i < buttons.size(); ++i) {
        auto *button = dialog->findChild<ShapeButton *>(buttons.at(i));
        QVERIFY2(button, qPrintable(buttons.at(i)));
        QCOMPARE(button->text(), captions.at(i));
        QCOMPARE(button->font().family(), QStringLiteral("Arial"));
        QCOMPARE(button->font().pixelSize(), 13);
        QVERIFY(button->font().bold());
        // Strictly greater, so neighbouring buttons neither overlap nor touch, and they keep the
        // listed order.
        QVERIFY(button->geometry().left() > previousRight);
        QVERIFY(button->geometry().bottom() < band->geometry().top());
        QVERIFY(!button->geometry().intersects(label->geometry()));
        previousRight = button->geometry().right();
        QCOMPARE(button->isDefault(), buttons.at(i) == defaultButton);
        QCOMPARE(button->isCancel(), buttons.at(i) == cancelButton);
    }
    // No ShapeButtons beyond the listed ones.
    QCOMPARE(dialog->findChildren<ShapeButton *>().size(), buttons.size());
    // Enter answers the default button from the start.
    QCOMPARE(dialog->focusWidget(), dialog->findChild<ShapeButton *>(defaultButton));
}

void TestMessageDialogs::longTextIsCutNotScrolled_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("message") << int(Message);
    QTest::newRow("yesno") << int(YesNo);
    QTest::newRow("long") << int(LongMessage);
    QTest::newRow("questionall") << int(QuestionAll);
}

void TestMessageDialogs::longTextIsCutNotScrolled()
{
    QFETCH(int, kind);
    auto dialog = create(DialogKind(kind));
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    const QSize dialogSize = dialog->size();
    // lblMessage is reached directly as a member of MessageDialog.
    QLabel *label = dialog->lblMessage;
    const QSize labelSize = label->size();

    const QString head = QStringLiteral("The first line of the message.");
    dialog->setMessage(head);
    // Baseline image of the label showing only the first line.
    const QImage headOnly = rendered(label);

    // A line just below the head must show; the same line far below the bottom edge must not.
    dialog->setMessage(head + QStringLiteral("\r\nSECOND LINE"));
    QVERIFY(rendered(label) != headOnly);
    // Thirty line breaks push the tail past the label's bottom edge. The label keeps the full
    // text, yet its pixels match the head-only baseline.
    const QString overflow =
        head + QString(QStringLiteral("\r\n")).repeated(30) + QStringLiteral("THE TAIL THAT DOES NOT FIT");
    dialog->setMessage(overflow);
    QCOMPARE(label->text(), overflow);
    QCOMPARE(rendered(label), headOnly);

    // No growth and no scrolling.
    QCOMPARE(label->size(), labelSize);
    QCOMPARE(dialog->size(), dialogSize);
    // No scroll area or scroll bar may exist anywhere in the dialog.
    QVERIFY(dialog->findChildren<QAbstractScrollArea *>().isEmpty());
    QVERIFY(dialog->findChildren<QScrollBar *>().isEmpty());
}

void TestMessageDialogs::textShownUnchangedWithLineBreaks()
{
    TfrmYesNo dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // The text is kept exactly; markup and ampersands are not interpreted.
    const QString text = QStringLiteral("Restore <b>R&D</b> reports?\r\nC:\\Data\\A&B.DB");
    dialog.setMessage(text);
    QCOMPARE(dialog.message(), text);
    QCOMPARE(dialog.lblMessage->textFormat(), Qt::PlainText);

    // "\r\n" breaks the line, and the carriage return leaves no mark of its own.
    dialog.setMessage(QStringLiteral("first\r\nsecond"));
    // Baseline rendering of the two lines joined by CR LF.
    const QImage crlf = rendered(dialog.lblMessage);
    dialog.setMessage(QStringLiteral("first\nsecond"));
    // A lone LF must render the same, so CR draws nothing.
    QCOMPARE(rendered(dialog.lblMessage), crlf);
    dialog.setMessage(QStringLiteral("first second"));
    // Joining with a space must look different, proving the break actually splits the line.
    QVERIFY(rendered(dialog.lblMessage) != crlf);
}

void TestMessageDialogs::emptyTextShowsButtons()
{
    // Starts non-empty, so the isEmpty check proves the label was read and really held an empty
    // string.
    QString seenText = QStringLiteral("not seen");
    QStringList visibleButtons;
    const int result = runWith(QuestionAll, nullptr, QString(), [&](QDialog *dialog) {
        seenText = dialog->findChild<QLabel *>(QStringLiteral("lblMessage"))->text();
        const auto buttons = dialog->findChildren<ShapeButton *>();
        for (ShapeButton *button : buttons) {
            if (button->isVisible() && button->isEnabled())
                visibleButtons << button->objectName();
        }
        // Clicking btnNoAll closes the dialog with NoToAll, checked below.
        QTest::mouseClick(dialog->findChild<ShapeButton *>(QStringLiteral("btnNoAll")), Qt::LeftButton);
    });
    QVERIFY(seenText.isEmpty());
    // Sorted so the comparison does not depend on the order findChildren returns.
    visibleButtons.sort();
    QCOMPARE(visibleButtons, (QStringList{"btnNoAll", "btnYesAll", "fcShapeBtn1", "fcShapeBtn2"}));
    QCOMPARE(result, ModalResult::NoToAll);
}

void TestMessageDialogs::resizingMessageKeepsLabel()
{
    TfrmMessage dialog;
    // Twenty repeats wrap far beyond the label, so any resize of the label would change what is
    // rendered.
    dialog.setMessage(QString(QStringLiteral("A long message that wraps over many lines. ")).repeated(20));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QRect labelBefore = dialog.lblMessage->geometry();
    const QImage textBefore = rendered(dialog.lblMessage);

    dialog.resize(800, 500);
    // Waits, since a shown window's new size may take effect only after events are processed.
    QTRY_COMPARE(dialog.size(), QSize(800, 500));
    // The label keeps its place and size when the dialog grows, so the rendered text stays the
    // same.
    QCOMPARE(dialog.lblMessage->geometry(), labelBefore);
    QCOMPARE(rendered(dialog.lblMessage), textBefore);
    // The band stays on the bottom edge.
    auto *band = dialog.findChild<GradientBand *>(QStringLiteral("Image1"));
    // With the dialog at 800 by 500, the band is QRect(0, 478, 800, 22).
    QCOMPARE(band->geometry(), QRect(0, 500 - 22, 800, 22));
}

void TestMessageDialogs::questionAllTabOrder()
{
    TfrmQuestionAll dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Tab moves focus only in the active window, so the test waits until the dialog is active.
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));

    dialog.btnYesAll->setFocus(Qt::OtherFocusReason);
    QCOMPARE(dialog.focusWidget(), dialog.btnYesAll);
    // Tab order from btnYesAll: btnNoAll comes next although it sits rightmost, then the Yes and
    // No buttons, then back to btnYesAll.
    const QList<QWidget *> expected{dialog.btnNoAll, dialog.fcShapeBtn1, dialog.fcShapeBtn2,
                                    dialog.btnYesAll};
    for (QWidget *next : expected) {
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
        QCOMPARE(dialog.focusWidget(), next);
    }
}

void TestMessageDialogs::shapeButtonKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("glyph");

    // The custom kind has no caption, a result of 0 and no icon.
    QTest::newRow("custom") << int(ShapeButton::Kind::Custom) << QString() << 0 << false;
    QTest::newRow("ok") << int(ShapeButton::Kind::Ok) << "OK" << ModalResult::Ok << true;
    QTest::newRow("yes") << int(ShapeButton::Kind::Yes) << "&Yes" << ModalResult::Yes << true;
    QTest::newRow("no") << int(ShapeButton::Kind::No) << "&No" << ModalResult::No << true;
}

void TestMessageDialogs::shapeButtonKinds()
{
    QFETCH(int, kind);
    QFETCH(QString, caption);
    QFETCH(int, result);
    QFETCH(bool, glyph);

    QDialog dialog;
    auto *button = new ShapeButton(ShapeButton::Kind(kind), &dialog);
    QCOMPARE(button->text(), caption);
    QCOMPARE(button->modalResult(), result);
    QCOMPARE(!button->icon().isNull(), glyph);
    // Every kind is at least 75 pixels wide.
    QVERIFY(button->sizeHint().width() >= 75);

    // Clicking closes the dialog with the button's result; a button without one leaves it open.
    bool stillOpen = false;
    // A zero-delay timer runs once exec's event loop is going. If the click does not close the
    // dialog, done(99) ends exec so the test cannot hang, and 99 marks that path.
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(button, Qt::LeftButton);
        stillOpen = dialog.isVisible();
        if (stillOpen)
            dialog.done(99);
    });
    const int closedWith = dialog.exec();
    QCOMPARE(stillOpen, result == 0);
    // For example, the ok row closes with ModalResult::Ok, while the custom row stays open and
    // ends with 99.
    QCOMPARE(closedWith, result == 0 ? 99 : result);
}

void TestMessageDialogs::artwork()
{
    // Every picture in the resources is valid SVG.
    Artwork::navImage(0); // registers the resources
    int files = 0;
    // Walks the resource root and all its subdirectories for SVG files.
    QDirIterator it(QStringLiteral(":/"), {QStringLiteral("*.svg")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QVERIFY2(QSvgRenderer(path).isValid(), qPrintable(path));
        ++files;
    }
    // There must be more SVG files than navigation images, so other artwork is covered too.
    QVERIFY(files > Artwork::NavImageCount);

    // One distinct 32 x 32 picture per navigation index; nothing beyond the list.
    QList<QImage> seen;
    for (int index = 0; index < Artwork::NavImageCount; ++index) {
        const QIcon icon = Artwork::navImage(index);
        QVERIFY2(!icon.isNull(), qPrintable(QString::number(index)));
        const QPixmap pixmap = Artwork::navPixmap(index);
        QCOMPARE(pixmap.deviceIndependentSize().toSize(), QSize(32, 32));
        const QImage image = pixmap.toImage();
        // QImage equality compares pixels, so this rejects two indices that share a picture.
        QVERIFY2(!seen.contains(image), qPrintable(QString::number(index)));
        seen << image;
    }
    // Out-of-range indices must yield a null icon rather than a picture.
    for (const int index : {-1, 18, 100})
        QVERIFY(Artwork::navImage(index).isNull());

    QCOMPARE(Artwork::banner().deviceIndependentSize().toSize(), QSize(593, 105));
    QCOMPARE(Artwork::bottomStrip().deviceIndependentSize().toSize(), QSize(593, 25));
    const QPixmap exclamation = Artwork::disc(Artwork::Disc::Exclamation);
    const QPixmap question = Artwork::disc(Artwork::Disc::Question);
    QCOMPARE(exclamation.deviceIndependentSize().toSize(), QSize(73, 73));
    QVERIFY(exclamation.toImage() != question.toImage());
    QVERIFY(!Artwork::appIcon().isNull());
    QList<QImage> small;
    // Walks the enum values as ints from 0 up to and including CheckAll, rendering each glyph at
    // 16 by 16.
    for (int glyph = 0; glyph <= int(Artwork::Glyph::CheckAll); ++glyph)
        small << Artwork::glyph(Artwork::Glyph(glyph)).pixmap(16, 16).toImage();
    for (int group = 0; group <= int(Artwork::Group::FtpDownload); ++group)
        small << Artwork::groupIcon(Artwork::Group(group)).pixmap(16, 16).toImage();
    // indexOf returns i only when no earlier image is equal, so every glyph and group icon must
    // differ from all the others, across both enums.
    for (int i = 0; i < small.size(); ++i) {
        QVERIFY2(!small.at(i).isNull(), qPrintable(QString::number(i)));
        QCOMPARE(small.indexOf(small.at(i)), i);
    }
}

// Creates the application object and runs every test slot; the moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestMessageDialogs)
#include "tst_messagedialogs.moc"
