// The FTP page of the real window: uploads started from the list reach the server with their
// rows, a failed one turns red, a download waits behind its category's upload ("Pending"), the
// side panels open for their items, and the page's one scroll bar hides the newest rows;
// screenshots on request (TESSARY_SHOTS).
#include "base/settingsfile.h"
#include "datadirs/aliasconfig.h"
#include "ftp/tftpcontrol.h"
#include "gui/ftppage.h"
#include "gui/ftprecords.h"
#include "gui/tfrmmain.h"
#include "platform/clock.h"
#include "platform/datetimetext.h"
#include "support/ftpserver.h"
#include "support/wineprefix.h"
#include "support/fakeclock.h"
#include "support/screenshot.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QListWidget>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

namespace {

bool writeText(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

} // namespace

class TestFtpPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rowsSidePanelsAndScrolling();
    void manyRowsKeepTheirHeight();
};

void TestFtpPage::rowsSidePanelsAndScrolling()
{
    setShortDateFormatOverride(QStringLiteral("M/d/yyyy"));
    setLongTimeFormatOverride(QStringLiteral("h:mm:ss AP"));
    FtpTestServer server(FtpTestServer::Pyftpdlib);
    QVERIFY2(server.start(), qPrintable(server.error()));
    QTemporaryDir dir;
    TestWinePrefix prefix(QStringLiteral("cd"));
    QVERIFY(prefix.writeFile(QStringLiteral("D:\\Poll\\History.DB"), QByteArray(300000, 'h')));
    QVERIFY(prefix.writeFile(QStringLiteral("D:\\Poll\\Program Data\\0001.PLU.DB"), "plu"));
    const QString ini = dir.filePath(QStringLiteral("agent.INI"));
    QString remote = server.remotePath(QStringLiteral("incoming")).replace(u'/', u'\\') + u'\\';
    QVERIFY(writeText(ini, QStringLiteral("[Secrets]\nStore=file\nFile=%1\n[FTP]\nCustom=1\nURL=%2\nUserName=%3\n"
                                          "Password=%4\nPath=%5\nCustomName=Store1\n[FTPDown]\nAll=1\n")
                               .arg(dir.filePath(QStringLiteral("s")), server.address(), server.userName(),
                                    server.password(), remote)));
    QVERIFY(writeText(dir.filePath(QStringLiteral("aliases.cfg")), QStringLiteral("[TESSARY_CRS_DATA]\nPATH=D:\\Poll\n")));
    AliasConfig aliases;
    QVERIFY(aliases.load(dir.filePath(QStringLiteral("aliases.cfg"))));
    FakeClock clock{QDate(2005, 3, 14), QTime(9, 26, 53)};
    {
        TfrmMain window(aliases, clock, ini);
        QVERIFY(window.FormCreate());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.state().aliasSelected = 0;
        auto *page = window.findChild<FtpPage *>();
        QVERIFY(page);

        window.findChild<QPushButton *>(QStringLiteral("barFTPUpload"))->click();
        QCOMPARE(window.frontPanel(), window.panel(QStringLiteral("pnlFTP")));

        // An upload that arrives, and a download of its category that waits behind it.
        window.clickItem(TfrmMain::GroupFtpUpload, 0);
        window.clickItem(TfrmMain::GroupFtpDownload, 0);
        tFtpControl *control = page->control();
        QVERIFY(control);
        QCOMPARE(control->lastSeq(), 1);
        QCOMPARE(control->transfer(1)->row().statusText, QStringLiteral("Pending"));
        // A brand category of a site nobody answers at: its row turns red.
        writeText(ini, QStringLiteral("[Secrets]\nStore=file\nFile=%1\n[FTP]\nCustom=1\nURL=127.0.0.1:%2\n")
                           .arg(dir.filePath(QStringLiteral("s")))
                           .arg(FtpTestServer::freePort()));
        window.clickItem(TfrmMain::GroupFtpDownload, 2);
        QTRY_VERIFY_WITH_TIMEOUT(control->transfer(2)->row().red, 10000);
        window.clickItem(TfrmMain::GroupFtpDownload, 1); // Setup Files: nothing waits for it
        QTRY_VERIFY_WITH_TIMEOUT(control->transfer(0)->done(), 10000);
        QCOMPARE(control->transfer(0)->row().statusText, QStringLiteral("Upload Complete"));
        QTRY_VERIFY_WITH_TIMEOUT(control->allClosed(), 10000);
        QCOMPARE(control->transfer(1)->row().statusText, QStringLiteral("Download Complete"));
        // One pending for the picture: a download behind a transfer that has not ended.
        window.clickItem(TfrmMain::GroupFtpUpload, 5); // PLU/UPC Files: the side panel
        QVERIFY(page->pnlFtpPLU->isVisible());
        QCOMPARE(page->lstFtpPLU->count(), 1);
        shoot(window, QStringLiteral("ftp-page-plu"));
        window.clickItem(TfrmMain::GroupFtpUpload, 7); // Snapwell: the capture panel
        QVERIFY(page->pnlFtpCapture->isVisible());
        QVERIFY(!page->pnlFtpPLU->isVisible());
        QCOMPARE(page->rgpCapPathOptionFtp->title(), QStringLiteral("Archive Snapwell Files From:"));
        window.clickItem(TfrmMain::GroupFtpUpload, 9); // Brackwater: always its custom location
        QVERIFY(!page->rgpCapPathOptionFtp->isEnabled());
        shoot(window, QStringLiteral("ftp-page-capture"));
        // Beside the side panel every row still shows its abort button whole, and nothing of the
        // row lies over anything else of it.
        const QList<QFrame *> rows = window.findChildren<QFrame *>(QStringLiteral("RowPanel"));
        QVERIFY(!rows.isEmpty());
        for (QFrame *row : rows) {
            const QRect inside = row->rect();
            QList<QWidget *> shown;
            for (QWidget *part : row->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (part->isVisibleTo(row))
                    shown << part;
            auto *abort = row->findChild<QPushButton *>(QStringLiteral("AbortButton"));
            QVERIFY(abort && shown.contains(abort));
            for (QWidget *part : shown) {
                QVERIFY2(inside.contains(part->geometry()), qPrintable(part->objectName()));
                for (QWidget *other : shown)
                    QVERIFY2(part == other || !part->geometry().intersects(other->geometry()),
                             qPrintable(part->objectName() + QStringLiteral(" over ") + other->objectName()));
            }
        }
        page->btnCaptureFtp->hide();
        window.findChild<QPushButton *>(QStringLiteral("barFTPDownload"))->click();
        QVERIFY(!page->pnlFtpCapture->isVisible());
        shoot(window, QStringLiteral("ftp-page-rows"));

        // Every row fits: the bar has nothing to move, and every row stays shown.
        QVERIFY(control->lastSeq() + 1 <= page->records()->rowsInView());
        page->sbFtp->setValue(1);
        QCOMPARE(page->sbFtp->maximum(), 0);
        QCOMPARE(page->sbFtp->value(), 0);
        QVERIFY(control->transfer(control->lastSeq())->row().visible);
        window.close();
    }
    setShortDateFormatOverride({});
    setLongTimeFormatOverride({});
}

// More rows than the list holds keep their height and stay whole; the page's one scroll bar
// picks which are shown, and its end brings the oldest row into view. Status texts show whole.
void TestFtpPage::manyRowsKeepTheirHeight()
{
    QTemporaryDir dir;
    TestWinePrefix prefix(QStringLiteral("cd"));
    const QString ini = dir.filePath(QStringLiteral("agent.INI"));
    QVERIFY(writeText(ini, QStringLiteral("[Secrets]\nStore=file\nFile=%1\n").arg(dir.filePath(QStringLiteral("s")))));
    QVERIFY(writeText(dir.filePath(QStringLiteral("aliases.cfg")), QStringLiteral("[TESSARY_CRS_DATA]\nPATH=D:\\Poll\n")));
    AliasConfig aliases;
    QVERIFY(aliases.load(dir.filePath(QStringLiteral("aliases.cfg"))));
    FakeClock clock{QDate(2005, 3, 14), QTime(9, 26, 53)};
    TfrmMain window(aliases, clock, ini);
    QVERIFY(window.FormCreate());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *page = window.findChild<FtpPage *>();
    QVERIFY(page);
    window.findChild<QPushButton *>(QStringLiteral("barFTPUpload"))->click();
    FtpRecords *records = page->records();
    QScrollBar *bar = page->sbFtp;
    auto *scroll = records->findChild<QScrollArea *>();
    QVERIFY(scroll);
    page->FormShow();
    tFtpControl *control = page->control();
    QVERIFY(control);

    // Downloads to a port nobody listens on: each gets its row, none waits behind another.
    const QString url = QStringLiteral("127.0.0.1:%1").arg(FtpTestServer::freePort());
    auto start = [&](int i) {
        control->StartDownload(records, url, QStringLiteral("user"), QStringLiteral("pw"), QString(),
                               QStringLiteral("Row %1").arg(i), dir.path(), QStringLiteral("\\"),
                               QStringLiteral("Tessary"), 0, std::make_shared<QStringList>());
    };
    const int count = records->rowsInView() + 3;
    for (int i = 0; i < count; ++i)
        start(i);
    QTRY_VERIFY_WITH_TIMEOUT(control->allClosed(), 10000);
    QApplication::processEvents();

    // Exactly one vertical scroll bar is shown beside the list, and it is sbFtp.
    const QRect list(records->mapTo(&window, QPoint(0, 0)), records->size());
    QList<QScrollBar *> beside;
    for (QScrollBar *other : window.findChildren<QScrollBar *>()) {
        if (other->orientation() != Qt::Vertical || !other->isVisible())
            continue;
        const QRect at(other->mapTo(&window, QPoint(0, 0)), other->size());
        if (at.intersects(list.adjusted(0, 0, 40, 0)))
            beside << other;
    }
    QCOMPARE(beside, QList<QScrollBar *>{bar});
    QVERIFY(bar->geometry().left() > records->geometry().right());
    QCOMPARE(bar->maximum(), count - records->rowsInView());

    const QRect view = scroll->viewport()->rect();
    // Every row shown is full height and either wholly in the list or wholly below it; the list is
    // full; every status in view is whole.
    auto rowsInList = [&] {
        QList<QFrame *> seen;
        for (QFrame *row : records->findChildren<QFrame *>(QStringLiteral("RowPanel"))) {
            if (!row->isVisible())
                continue;
            [&] { QCOMPARE(row->height(), 20); }();
            const QRect at(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
            if (!at.intersects(view))
                continue;
            [&] { QVERIFY2(view.contains(at), "a row is cut"); }();
            seen << row;
        }
        return seen;
    };
    auto caption = [](QFrame *row) { return row->findChild<QLabel *>(QStringLiteral("CaptionLabel"))->text(); };
    QList<QFrame *> seen = rowsInList();
    QCOMPARE(seen.size(), records->rowsInView());
    for (QFrame *row : seen) {
        auto *label = row->findChild<QLabel *>(QStringLiteral("StatusLabel"));
        QVERIFY(label->isVisible());
        const tFtp *transfer = control->transfer(caption(row).mid(4).toInt());
        QCOMPARE(label->text(), transfer->row().statusText);
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
    }
    shoot(window, QStringLiteral("ftp-page-many-rows"));
    // Focus moving to a row below the list (as tabbing does) leaves the list where the bar put it.
    scroll->ensureWidgetVisible(records->findChildren<QFrame *>(QStringLiteral("RowPanel")).constFirst());
    QApplication::processEvents();
    QCOMPARE(rowsInList(), seen);

    // The end of the bar brings the oldest row into view, with the list still full.
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    seen = rowsInList();
    QCOMPARE(seen.size(), records->rowsInView());
    QVERIFY(!control->transfer(count - 1)->row().visible);
    QStringList captions;
    for (QFrame *row : seen)
        captions << caption(row);
    QVERIFY2(captions.contains(QStringLiteral("Row 0")), qPrintable(captions.join(u',')));
    shoot(window, QStringLiteral("ftp-page-many-rows-end"));

    // The wheel moves the bar one step while it has the focus.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    page->pnlRecordsClick();
    QTRY_VERIFY(bar->hasFocus());
    QWheelEvent wheel(QPointF(5, 5), bar->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar, &wheel);
    QCOMPARE(bar->value(), bar->maximum() - 1);

    // A new transfer shows on top, whole, and the range grows by its row.
    start(count);
    QApplication::processEvents();
    QCOMPARE(bar->value(), 0);
    QCOMPARE(bar->maximum(), count + 1 - records->rowsInView());
    seen = rowsInList();
    QCOMPARE(seen.size(), records->rowsInView());
    captions.clear();
    for (QFrame *row : seen)
        captions << caption(row);
    QVERIFY2(captions.contains(QStringLiteral("Row %1").arg(count)), qPrintable(captions.join(u',')));
    QTRY_VERIFY_WITH_TIMEOUT(control->allClosed(), 10000);
    window.close();
}

QTEST_MAIN(TestFtpPage)
#include "tst_ftppage.moc"
