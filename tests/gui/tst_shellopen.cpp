/*
 * Tests how shell targets become URLs and how they are passed to the desktop. The data rows cover
 * web and mail links, surrounding blanks, Windows file and folder paths mapped under the test
 * prefix's dosdevices folder, native paths, an empty target and a device name; the last two must
 * give no usable URL. The second test registers a catcher for https and mailto so shellOpen can be
 * seen handing each URL to QDesktopServices without anything being opened.
 */
#include "gui/shellopen.h"
#include "support/wineprefix.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QTest>

// Stands in for the desktop's handlers, so nothing is really opened.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> seen;
public Q_SLOTS:
    // Called by name through QDesktopServices::setUrlHandler, so it must stay a slot named open
    // that takes a QUrl.
    void open(const QUrl &url) { seen.append(url); }
};

class TestShellOpen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void urls_data();
    void urls();
    void handedToTheDesktop();
};

void TestShellOpen::urls_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expected"); // "<P>" stands for the Wine prefix

    QTest::newRow("web") << "https://www.example.com/support"
                         << "https://www.example.com/support";
    QTest::newRow("mail") << "mailto:support@example.com?subject=Archive%20Agent"
                          << "mailto:support@example.com?subject=Archive%20Agent";
    QTest::newRow("blanks around") << "  http://example.com  "
                                   << "http://example.com";
    QTest::newRow("Windows file") << "C:\\Help\\Manual.pdf"
                                  << "file://<P>/dosdevices/c:/Help/Manual.pdf";
    // The trailing backslash stays a trailing slash and the spaces are percent-encoded.
    QTest::newRow("Windows folder") << "C:\\Poll\\CRS Archive Folder\\"
                                    << "file://<P>/dosdevices/c:/Poll/CRS%20Archive%20Folder/";
    QTest::newRow("native file") << "/usr/share/doc/readme.txt"
                                 << "file:///usr/share/doc/readme.txt";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("device") << "\\\\.\\COM1"
                            << "";
}

void TestShellOpen::urls()
{
    QFETCH(QString, target);
    QFETCH(QString, expected);
    TestWinePrefix wine;
    // Replaces the placeholder with this prefix's folder, so the expected URL matches wherever the
    // prefix is created.
    expected.replace(QLatin1String("<P>"), wine.prefix());
    const QUrl url = shellOpenUrl(target);
    // No expected URL means the target must give an invalid or empty URL.
    if (expected.isEmpty())
        QVERIFY(!url.isValid() || url.isEmpty());
    else
        QCOMPARE(url.toString(QUrl::FullyEncoded), QUrl(expected).toString(QUrl::FullyEncoded));
}

void TestShellOpen::handedToTheDesktop()
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
    QVERIFY(shellOpen(QStringLiteral("https://www.example.com/")));
    QVERIFY(shellOpen(QStringLiteral("mailto:support@example.com")));
    // An empty target is refused and reaches no handler, so catcher.seen keeps exactly two URLs.
    QVERIFY(!shellOpen(QString()));
    // Removes the handlers again before the check, so nothing else in the process sends URLs to
    // this catcher.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QCOMPARE(catcher.seen, (QList<QUrl>{QUrl(QStringLiteral("https://www.example.com/")),
                                        QUrl(QStringLiteral("mailto:support@example.com"))}));
}

QTEST_MAIN(TestShellOpen)
#include "tst_shellopen.moc"
