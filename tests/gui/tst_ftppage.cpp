// The FTP page of the real window: uploads started from the list reach the server with their
// rows, a failed one turns red, a download waits behind its category's upload ("Pending"), the
// side panels open for their items, and the scroll bar hides the newest rows; screenshots on
// request (TESSARY_SHOTS).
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
        window.fcOutlookBarFTPUploadListItemClick(0);
        window.fcOutlookBarFTPDownloadListItemClick(0);
        tFtpControl *control = page->control();
        QVERIFY(control);
        QCOMPARE(control->lastSeq(), 1);
        QCOMPARE(control->transfer(1)->row().statusText, QStringLiteral("Pending"));
        // A brand category of a site nobody answers at: its row turns red.
        writeText(ini, QStringLiteral("[Secrets]\nStore=file\nFile=%1\n[FTP]\nCustom=1\nURL=127.0.0.1:%2\n")
                           .arg(dir.filePath(QStringLiteral("s")))
                           .arg(FtpTestServer::freePort()));
        window.fcOutlookBarFTPDownloadListItemClick(2);
        QTRY_VERIFY_WITH_TIMEOUT(control->transfer(2)->row().red, 10000);
        window.fcOutlookBarFTPDownloadListItemClick(1); // Setup Files: nothing waits for it
        QTRY_VERIFY_WITH_TIMEOUT(control->transfer(0)->done(), 10000);
        QCOMPARE(control->transfer(0)->row().statusText, QStringLiteral("Upload Complete"));
        QTRY_VERIFY_WITH_TIMEOUT(control->allClosed(), 10000);
        QCOMPARE(control->transfer(1)->row().statusText, QStringLiteral("Download Complete"));
        // One pending for the picture: a download behind a transfer that has not ended.
        window.fcOutlookBarFTPUploadListItemClick(5); // PLU/UPC Files: the side panel
        QVERIFY(page->pnlFtpPLU->isVisible());
        QCOMPARE(page->lstFtpPLU->count(), 1);
        shoot(window, QStringLiteral("ftp-page-plu"));
        window.fcOutlookBarFTPUploadListItemClick(7); // Snapwell: the capture panel
        QVERIFY(page->pnlFtpCapture->isVisible());
        QVERIFY(!page->pnlFtpPLU->isVisible());
        QCOMPARE(page->rgpCapPathOptionFtp->title(), QStringLiteral("Archive Snapwell Files From:"));
        window.fcOutlookBarFTPUploadListItemClick(9); // Brackwater: always its custom location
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

        // Position 1 hides the newest row; the bar's range catches up.
        page->sbFtp->setValue(1);
        QVERIFY(!control->transfer(control->lastSeq())->row().visible);
        QCOMPARE(page->sbFtp->maximum(), control->lastSeq());
        window.close();
    }
    setShortDateFormatOverride({});
    setLongTimeFormatOverride({});
}

// More rows than the list holds keep their height and scroll; a status naming host and port
// shows whole.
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
    auto *scroll = records->findChild<QScrollArea *>();
    QVERIFY(scroll);

    const QString status = QStringLiteral("Connected to 127.0.0.1:2121");
    std::vector<std::unique_ptr<FtpRowView>> views;
    views.push_back(records->addRow(QStringLiteral("Snapwell"), QStringLiteral("Tessary"), QStringLiteral("Abort"), {}));
    views.back()->setStatusText(status);
    QApplication::processEvents();
    QVERIFY(!scroll->verticalScrollBar()->isVisible());
    const int normal = records->findChild<QFrame *>(QStringLiteral("RowPanel"))->height();
    QVERIFY(normal >= 18);
    for (int i = 1; i < 12; ++i) {
        views.push_back(records->addRow(QStringLiteral("Row %1").arg(i), QStringLiteral("Tessary"),
                                        QStringLiteral("Abort"), {}));
        views.back()->setStatusText(status);
    }
    QApplication::processEvents();
    const QList<QFrame *> rows = records->findChildren<QFrame *>(QStringLiteral("RowPanel"));
    QCOMPARE(rows.size(), 12);
    for (QFrame *row : rows) {
        QCOMPARE(row->height(), normal);
        auto *label = row->findChild<QLabel *>(QStringLiteral("StatusLabel"));
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), status);
        QVERIFY(label->fontMetrics().horizontalAdvance(status) <= label->width());
    }
    QVERIFY(scroll->verticalScrollBar()->isVisible());
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    shoot(window, QStringLiteral("ftp-page-many-rows"));
    // The oldest row is reachable.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QApplication::processEvents();
    QFrame *oldest = nullptr;
    for (QFrame *row : rows)
        if (row->findChild<QLabel *>(QStringLiteral("CaptionLabel"))->text() == QStringLiteral("Snapwell"))
            oldest = row;
    QVERIFY(oldest);
    const QRect seen(oldest->mapTo(scroll->viewport(), QPoint(0, 0)), oldest->size());
    QVERIFY(scroll->viewport()->rect().contains(seen));
    views.clear();
    window.close();
}

QTEST_MAIN(TestFtpPage)
#include "tst_ftppage.moc"
