/*
 * Tests the archive retention dialog and the verify results dialog on their own. The retention
 * tests build the dialog on a temporary settings file and check each row's days and count spin
 * boxes: their names, their defaults, their layout inside the group, what OK writes to the
 * Retention section, and that Escape leaves the file byte for byte unchanged. The verify test
 * passes one good and one bad archive result and expects a summary line, the bad archive listed
 * first and drawn in red, and a separate message when the list is empty. Screenshots go through
 * shoot.
 */
#include "archive/archiveverify.h"
#include "base/modalresult.h"
#include "base/settingsfile.h"
#include "gui/gradientband.h"
#include "gui/shapebutton.h"
#include "gui/tfrmretention.h"
#include "gui/tfrmverifyresults.h"
#include "support/screenshot.h"
#include "support/settingssite.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

namespace {

// Row keys in the dialog's row order; each key forms both the spin box names and the settings
// keys, for example Log gives spnLogDays and LogDays.
const char *const Keys[TfrmRetention::RowCount] = {"Log",       "Setup",   "Report", "AllPrgs", "AllFiles",
                                                   "PLU",       "Inventory", "Capture", "Ferrow", "Brackwater"};

} // namespace

class TestRetentionDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void retentionLooksAsDescribed()
    {
        SettingsSite site;
        TfrmRetention dialog(site.ini);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Archive Retention"));
        QVERIFY(dialog.findChild<GradientBand *>(QStringLiteral("Image1")));
        for (int i = 0; i < TfrmRetention::RowCount; ++i) {
            QCOMPARE(dialog.days[i]->objectName(), QStringLiteral("spn%1Days").arg(QLatin1String(Keys[i])));
            QCOMPARE(dialog.counts[i]->objectName(), QStringLiteral("spn%1Count").arg(QLatin1String(Keys[i])));
            // Nothing stored: every category keeps all.
            QCOMPARE(dialog.days[i]->value(), 0);
            // A count of 0 is shown as the text all rather than a number.
            QCOMPARE(dialog.counts[i]->text(), QStringLiteral("all"));
        }
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        for (int i = 0; i < TfrmRetention::RowCount; ++i) {
            QVERIFY(dialog.grpRetention->rect().contains(dialog.days[i]->geometry()));
            QVERIFY(dialog.grpRetention->rect().contains(dialog.counts[i]->geometry()));
            // Within each row, the days box lies fully to the left of the count box.
            QVERIFY(dialog.days[i]->geometry().right() < dialog.counts[i]->x());
        }
        QVERIFY(dialog.btnOK->y() > dialog.grpRetention->geometry().bottom());
        QVERIFY(dialog.btnOK->geometry().bottom() < dialog.band()->y());
        shoot(dialog, QStringLiteral("archive-retention"));
    }

    void okWritesTheRules()
    {
        // Stored values for two rows plus an unrelated Data section; OK must leave that section
        // alone.
        SettingsSite site("[Retention]\nLogDays=30\nAllFilesCount=7\n[Data]\nPath=D:\\Keep\n");
        {
            TfrmRetention dialog(site.ini);
            QCOMPARE(dialog.days[0]->value(), 30);
            QCOMPARE(dialog.counts[4]->value(), 7);
            dialog.days[0]->setValue(0);
            dialog.counts[1]->setValue(5);
            dialog.days[9]->setValue(14);
            // Queued with a zero delay, so the click runs once exec has started its modal loop.
            QTimer::singleShot(0, &dialog, [&] { QTest::mouseClick(dialog.btnOK, Qt::LeftButton); });
            QCOMPARE(dialog.exec(), int(ModalResult::Ok));
        }
        const SettingsFile file(site.ini);
        // A value changed to 0 is written as 0 instead of being removed, since the fallback of -1
        // would show a missing key.
        QCOMPARE(file.readInteger(QStringLiteral("Retention"), QStringLiteral("LogDays"), -1), 0);
        QCOMPARE(file.readInteger(QStringLiteral("Retention"), QStringLiteral("SetupCount"), -1), 5);
        // AllFilesCount was not touched in the dialog, yet it keeps its stored 7.
        QCOMPARE(file.readInteger(QStringLiteral("Retention"), QStringLiteral("AllFilesCount"), -1), 7);
        QCOMPARE(file.readInteger(QStringLiteral("Retention"), QStringLiteral("BrackwaterDays"), -1), 14);
        // CaptureCount was never stored, but it reads 0 rather than -1, so OK writes every row,
        // not only those that changed.
        QCOMPARE(file.readInteger(QStringLiteral("Retention"), QStringLiteral("CaptureCount"), -1), 0);
        // Other sections are left as they were.
        QCOMPARE(file.readString(QStringLiteral("Data"), QStringLiteral("Path")), QStringLiteral("D:\\Keep"));
    }

    void cancelWritesNothing()
    {
        SettingsSite site("[Retention]\nLogDays=30\n");
        const QByteArray before = site.bytes();
        TfrmRetention dialog(site.ini);
        dialog.days[0]->setValue(2);
        QTimer::singleShot(0, &dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
        QCOMPARE(dialog.exec(), int(ModalResult::Cancel));
        // Cancel does not write anything: the file bytes are identical to those from before the
        // dialog opened.
        QCOMPARE(site.bytes(), before);
    }

    void verifyResultsBadFirst()
    {
        ArchiveVerify::Result good;
        good.path = QStringLiteral("/srv/a.zip");
        good.ok = true;
        good.entries = 3;
        good.tables = 1;
        ArchiveVerify::Result bad;
        bad.path = QStringLiteral("/srv/b.zip");
        // Has a problem and ok left unset, so it counts as the one bad archive in the summary.
        bad.problem = QStringLiteral("it cannot be opened: Not a zip archive");
        TfrmVerifyResults dialog({good, bad});
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Verify Archives"));
        QCOMPARE(dialog.lblSummary->text(), QStringLiteral("2 archives checked, 1 bad."));
        QCOMPARE(dialog.lstResults->count(), 2);
        QCOMPARE(dialog.lstResults->item(0)->text(), bad.line());
        QCOMPARE(dialog.lstResults->item(1)->text(), good.line());
        QCOMPARE(dialog.lstResults->item(0)->foreground().color(), QColor(Qt::red));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        shoot(dialog, QStringLiteral("verify-archives"));
        QTimer::singleShot(0, &dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
        dialog.exec();
        // Given no results, the summary says no archives were found.
        TfrmVerifyResults none({});
        QCOMPARE(none.lblSummary->text(), QStringLiteral("No archives were found in the archive folders."));
    }
};

QTEST_MAIN(TestRetentionDialogs)
#include "tst_retentiondialogs.moc"
