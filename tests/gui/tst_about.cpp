/*
 * Drives the about box through Qt Test: each slot builds a real TfrmAbout, shows it, and checks
 * its layout, its texts, its link labels and the result codes of the ways it closes. Link clicks
 * go to an opener installed with setOpener before the box is shown, so the test records the
 * targets instead of launching anything. Modal paths queue zero-delay timers before calling exec,
 * because exec blocks until one of those timers acts on the open box. The two helpers in the
 * anonymous namespace search every QLabel child by its text, which lets the layout checks find
 * labels that have no object name.
 */
#include "base/contact.h"
#include "base/modalresult.h"
#include "gui/gradientband.h"
#include "gui/linklabel.h"
#include "gui/shapebutton.h"
#include "gui/tfrmabout.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>

// Each slot is its own Qt Test case; a slot with a _data twin runs once for each row added there
// and reads that row with QFETCH.
class TestAbout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void layoutAndTexts();
    void namesTheSettingsFile_data();
    void namesTheSettingsFile();
    void linksOpenTargets_data();
    void linksOpenTargets();
    void linkNeedsFullClick();
    void closing_data();
    void closing();
};

namespace {

// Collects the text of every QLabel at any depth, because findChildren searches recursively by
// default; callers only test membership, so the order does not matter.
QStringList labelTexts(const QWidget &window)
{
    QStringList texts;
    const auto labels = window.findChildren<QLabel *>();
    for (const QLabel *label : labels)
        texts << label->text();
    return texts;
}

// Returns the first label whose text matches exactly, or nullptr, so the caller's QVERIFY fails
// instead of dereferencing null; if two labels share a text, only the first one found is checked.
const QLabel *labelWithText(const QWidget &window, const QString &text)
{
    const auto labels = window.findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

} // namespace

void TestAbout::layoutAndTexts()
{
    TfrmAbout about;
    about.show();
    // Geometry and fonts are read only after the window is mapped, so each slot that checks
    // positions waits for exposure first.
    QVERIFY(QTest::qWaitForWindowExposed(&about));

    QCOMPARE(about.windowTitle(), QStringLiteral("Kestrune SYSTEMS - About Tessary Archive Agent"));
    QCOMPARE(about.size(), QSize(361, 236));
    // Equal minimum and maximum sizes mean the box cannot be resized.
    QCOMPARE(about.minimumSize(), about.maximumSize());
    QCOMPARE(about.palette().color(QPalette::Window), QColor(Qt::white));

    const QLabel *product = labelWithText(about, QStringLiteral("Tessary Archive Agent"));
    QVERIFY(product);
    QVERIFY(product->font().bold());
    QCOMPARE(product->font().pixelSize(), 16);
    const QLabel *version = labelWithText(about, QStringLiteral("Version: 3.0"));
    QVERIFY(version);
    QVERIFY(version->font().bold());
    QCOMPARE(version->font().pixelSize(), 13);
    // A larger y is further down, so the version line sits below the product name.
    QVERIFY(version->y() > product->y());
    const QLabel *copyright = labelWithText(about, QString::fromLatin1(Contact::CopyrightLine));
    QVERIFY(copyright);
    QCOMPARE(copyright->font().pixelSize(), 11);

    const QStringList texts = labelTexts(about);
    for (const QString &expected :
         {QStringLiteral(" Kestrune SYSTEMS"), QString::fromLatin1(Contact::AddressLine1),
          QString::fromLatin1(Contact::AddressLine2), QStringLiteral("Voice:"),
          QString::fromLatin1(Contact::Voice), QStringLiteral("Fax:"), QString::fromLatin1(Contact::Fax),
          QStringLiteral("Sales:"), QString::fromLatin1(Contact::SalesEmail), QStringLiteral("Support:"),
          QString::fromLatin1(Contact::SupportEmail)}) {
        // The expected text doubles as the failure message, so the log names any missing entry;
        // the leading space in the first entry is part of the label text, because contains
        // compares whole strings.
        QVERIFY2(texts.contains(expected), qPrintable(expected));
    }

    // Separator between the heading and the company block; nothing spills out of the box.
    const auto *separator = about.findChild<QFrame *>(QStringLiteral("Bevel1"));
    QVERIFY(separator);
    QCOMPARE(separator->frameShape(), QFrame::HLine);
    QCOMPARE(separator->frameShadow(), QFrame::Sunken);
    QVERIFY(separator->y() > copyright->geometry().bottom());
    const auto labels = about.findChildren<QLabel *>();
    // Each label rectangle must lie wholly inside the client rect, so no text is clipped at the
    // window edge.
    for (const QLabel *label : labels)
        QVERIFY2(about.rect().contains(label->geometry()), qPrintable(label->text()));
    // The support link starts to the right of the web site link's right edge, so the two do not
    // overlap.
    QVERIFY(about.lblSupport->x() > about.lblWebSite->geometry().right());

    auto *band = about.findChild<GradientBand *>(QStringLiteral("Image1"));
    QVERIFY(band);
    // The band spans the full width at the bottom: 236 - 22 puts its top at y = 214, so it ends
    // exactly at the bottom edge of the 236-pixel window.
    QCOMPARE(band->geometry(), QRect(0, 236 - 22, 361, 22));
    QCOMPARE(about.btnOK->text(), QStringLiteral("OK"));
    QVERIFY(about.btnOK->isDefault());
    // The OK button's bottom is above the band's top, so the band never covers it.
    QVERIFY(about.btnOK->geometry().bottom() < band->y());
}

// The short path is 32 characters and must appear verbatim; the long one is well over 40 and
// exercises the shortening.
void TestAbout::namesTheSettingsFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("short") << QStringLiteral("/opt/a/Tessary_Archive_Agent.INI");
    QTest::newRow("long") << QStringLiteral("/home/store/.config/Kestrune SYSTEMS/Tessary Archive Agent/"
                                            "Tessary_Archive_Agent.INI");
}

// The file in use is named in the box; a long path is shortened in its middle, never cut off at
// the end or drawn under the OK button, and given whole in the tip.
void TestAbout::namesTheSettingsFile()
{
    QFETCH(QString, path);
    TfrmAbout about;
    about.setSettingsFile(path);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    const QLabel *label = about.findChild<QLabel *>(QStringLiteral("lblSettingsFile"));
    QVERIFY(label);
    QVERIFY(label->text().startsWith(QLatin1String("Settings File: /")));
    QVERIFY(label->text().endsWith(QLatin1String(".INI")));
    QCOMPARE(label->toolTip(), path);
    // The rendered text fits inside the label width, so the text is shortened before it is drawn
    // rather than clipped.
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
    QVERIFY(label->geometry().right() < about.btnOK->x());
    QVERIFY(label->geometry().bottom() < about.height());
    // Only paths under 40 characters are compared exactly; a long path is checked only by its
    // prefix, its suffix and its fit.
    if (path.size() < 40)
        QCOMPARE(label->text(), QStringLiteral("Settings File: ") + path);
}

void TestAbout::linksOpenTargets_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("target");

    QTest::newRow("web site") << "lblWebSite"
                              << "Click to open Kestrune's web site" << QString::fromLatin1(Contact::WebSite);
    QTest::newRow("sales") << "lblSales"
                           << "Click to email sales"
                           << QStringLiteral("mailto:") + QString::fromLatin1(Contact::SalesEmail);
    QTest::newRow("support") << "lblSupport"
                             << "Click to email support"
                             << QStringLiteral("mailto:") + QString::fromLatin1(Contact::SupportEmail);
}

void TestAbout::linksOpenTargets()
{
    QFETCH(QString, link);
    QFETCH(QString, hint);
    QFETCH(QString, target);

    TfrmAbout about;
    QStringList opened;
    // Each call appends its target, so the list shows both how many opens a click caused and where
    // each one went.
    about.setOpener([&opened](const QString &what) { opened << what; });
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));

    auto *label = about.findChild<LinkLabel *>(link);
    QVERIFY(label);
    QCOMPARE(label->toolTip(), hint);
    QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(label->font().underline());
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::blue));
    QVERIFY(!label->text().isEmpty());

    QTest::mouseClick(label, Qt::LeftButton);
    // A second call or a different target fails this comparison.
    QCOMPARE(opened, QStringList{target});
    // The box stays open after a link opens its target.
    QVERIFY(about.isVisible());
}

void TestAbout::linkNeedsFullClick()
{
    TfrmAbout about;
    QStringList opened;
    about.setOpener([&opened](const QString &what) { opened << what; });
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));

    // A press dragged off the link, or a right click, opens nothing.
    QTest::mousePress(about.lblSales, Qt::LeftButton);
    // The release point is in label coordinates, so (-20, -20) lies above and to the left of the
    // label.
    QTest::mouseRelease(about.lblSales, Qt::LeftButton, {}, QPoint(-20, -20));
    QTest::mouseClick(about.lblSales, Qt::RightButton);
    // Neither gesture reached the opener.
    QVERIFY(opened.isEmpty());
}

void TestAbout::closing_data()
{
    // how picks the closing gesture: 0 clicks OK, 1 presses Return on the focused widget, 2 closes
    // the window.
    QTest::addColumn<int>("how");
    QTest::addColumn<int>("expected");
    QTest::newRow("OK button") << 0 << ModalResult::Ok;
    QTest::newRow("Enter") << 1 << ModalResult::Ok;
    QTest::newRow("close box") << 2 << ModalResult::Cancel;
}

void TestAbout::closing()
{
    QFETCH(int, how);
    QFETCH(int, expected);

    QWidget owner;
    // QPointer becomes null if the box is deleted, so the queued lambdas test it before they touch
    // the box.
    QPointer<TfrmAbout> about = new TfrmAbout(&owner);
    // The timer fires only after exec has started its event loop, so the gesture acts on a box
    // that is already modal.
    QTimer::singleShot(0, [about, how] {
        if (!about)
            return;
        if (how == 0)
            QTest::mouseClick(about->btnOK, Qt::LeftButton);
        else if (how == 1)
            QTest::keyClick(about->focusWidget() ? about->focusWidget() : about.data(), Qt::Key_Return);
        else
            about->close();
        // If the gesture did not end the dialog, done(-1) makes exec return -1, so the comparison
        // fails instead of hanging.
        QTimer::singleShot(0, [about] {
            if (about && about->isVisible())
                about->done(-1);
        });
    });
    QCOMPARE(about->exec(), expected);
    // The box is a child of owner, so it is deleted here to leave owner empty before the execute
    // check.
    delete about.data();

    // The shared entry point frees its box too.
    QTimer::singleShot(0, [] {
        // execute shows its box modally, so the box is found through activeModalWidget and closed
        // with its OK button.
        if (auto *shown = qobject_cast<TfrmAbout *>(QApplication::activeModalWidget()))
            shown->btnOK->click();
    });
    TfrmAbout::execute(&owner);
    // findChildren is recursive, so a box left anywhere under owner would fail this check.
    QVERIFY(owner.findChildren<TfrmAbout *>().isEmpty());
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
