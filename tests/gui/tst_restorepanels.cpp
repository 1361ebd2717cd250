// The two program panels of the Restore group in the real window: the list buttons fill the check
// lists through the real dialogs, and the restore buttons put the checked programs back.

#include "archive/zipcomponent.h"
#include "datadirs/aliasconfig.h"
#include "gui/tfrmmain.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "support/wineprefix.h"
#include "support/fakeclock.h"
#include "support/dialoganswerer.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

// Checks both program panels of the Restore group with one data-driven test. Each run builds a zip
// in the archive folder holding three program tables for each of five ids, opens the main window,
// and goes to the panel given by the data row. The list button fills the check list through the
// real file and question dialogs, two entries are checked, and the restore button is expected to
// put back only the files of those ids into Program Data. The last check tells the two panels
// apart: the program panel restores every table of an id, while the PLU/UPC panel leaves out the
// department table.
class TestRestorePanels : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void programPanelsFilledAndRestored_data();
    void programPanelsFilledAndRestored();
};

void TestRestorePanels::programPanelsFilledAndRestored_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("getButton");
    QTest::addColumn<QString>("restoreButton");
    QTest::addColumn<int>("item");
    // Each row names the panel, its check list, the button that fills it, the button that
    // restores, and the index of the panel in the Restore group.
    QTest::newRow("Select Program Files") << "pnlRestoreSelect" << "chkFileList" << "fcShapeBtn2" << "fcShapeBtn1" << 4;
    QTest::newRow("PLU/UPC Files") << "pnlRestorePLU" << "lstRestorePLU" << "btnFileList" << "btnRestoreSel" << 5;
}

void TestRestorePanels::programPanelsFilledAndRestored()
{
    QFETCH(QString, panel);
    QFETCH(QString, list);
    QFETCH(QString, getButton);
    QFETCH(QString, restoreButton);
    QFETCH(int, item);

    QTemporaryDir dir;
    TestWinePrefix prefix(QStringLiteral("cd"));
    const QString archive = QStringLiteral("D:\\Poll\\CRS Archive Folder\\AllProgram 3_14_2026 9_26_53_AM.zip");
    {
        ZipComponent maker;
        QDir().mkpath(prefix.native(QStringLiteral("D:\\Poll\\CRS Archive Folder")));
        maker.setFileName(archive);
        for (const char *id : {"0001", "0002", "0017", "Bakery", "Store.1"}) {
            for (const char *table : {"tEcrPrgPlu.DB", "tEcrPrgUpc.DB", "tEcrPrgDept.DB"}) {
                // Staged names are id.table, for example 0017.tEcrPrgUpc.DB, so the archive holds
                // 15 files that group into 5 ids.
                const QString staged = QStringLiteral("C:\\tmpArchive\\%1.%2").arg(QLatin1String(id), QLatin1String(table));
                QVERIFY(prefix.writeFile(staged, QByteArray("archived ") + id));
                maker.addFiles(staged);
            }
        }
        maker.save();
        maker.closeArchive();
    }
    QDir().mkpath(prefix.native(QStringLiteral("D:\\Poll\\Program Data")));
    QFile aliasFile(dir.filePath(QStringLiteral("aliases.cfg")));
    QVERIFY(aliasFile.open(QIODevice::WriteOnly));
    aliasFile.write("[TESSARY_CRS_DATA]\nPATH=D:\\Poll\n");
    aliasFile.close();
    AliasConfig aliases;
    aliases.load(aliasFile.fileName());
    FakeClock clock;
    TfrmMain window(aliases, clock, dir.filePath(QStringLiteral("agent.INI")));
    QVERIFY(window.FormCreate());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Selects the single alias, so the restore targets D:\Poll\Program Data.
    window.state().aliasSelected = 0;

    // The file dialog picks the archive, questions get "Yes" (or "Yes To All"), messages are closed.
    DialogAnswerer answerer(QDialog::Accepted, 20);
    // The file dialog is given the host path of the archive; in every other dialog the first of
    // these buttons that exists is pressed.
    answerer.pickFile(prefix.native(archive))
        .pressFirstOf({QStringLiteral("btnYesAll"), QStringLiteral("fcShapeBtn1"), QStringLiteral("btnOK")});
    window.barRestoreClick();
    window.clickItem(TfrmMain::GroupRestore, item);
    QCOMPARE(window.frontPanel(), window.panel(panel));

    auto *checkList = window.findChild<QListWidget *>(list);
    QVERIFY(checkList);
    window.panel(panel)->findChild<QPushButton *>(getButton)->click();
    // Waits, because the list is filled while the dialogs are being answered; the five ids appear
    // in sorted order, 0001 first and Store.1 last.
    QTRY_COMPARE(checkList->count(), 5);
    QCOMPARE(checkList->item(0)->text(), QStringLiteral("0001"));
    QCOMPARE(checkList->item(4)->text(), QStringLiteral("Store.1"));
    // Checks 0002 and Store.1, leaving 0001 unchecked so the test can also show that nothing extra
    // is restored.
    checkList->item(1)->setCheckState(Qt::Checked);
    checkList->item(4)->setCheckState(Qt::Checked);
    // Lets the check-state changes be handled before the screenshot and the restore.
    QApplication::processEvents();

    if (!qEnvironmentVariableIsEmpty("TESSARY_SHOTS")) {
        const QString file = QDir(qEnvironmentVariable("TESSARY_SHOTS")).filePath(panel + QStringLiteral(".png"));
        QVERIFY(window.grab().save(file));
    }

    window.panel(panel)->findChild<QPushButton *>(restoreButton)->click();
    const QString data = prefix.native(QStringLiteral("D:\\Poll\\Program Data"));
    // Waits for the first restored file before checking the rest.
    QTRY_VERIFY(QFileInfo::exists(data + QStringLiteral("/0002.tEcrPrgPlu.DB")));
    QVERIFY(QFileInfo::exists(data + QStringLiteral("/Store.1.tEcrPrgUpc.DB")));
    QVERIFY(!QFileInfo::exists(data + QStringLiteral("/0001.tEcrPrgPlu.DB")));
    // Program files are put back whole; the PLU/UPC panel only brings PLU and UPC files.
    QCOMPARE(QFileInfo::exists(data + QStringLiteral("/0002.tEcrPrgDept.DB")), item == 4);
}

QTEST_MAIN(TestRestorePanels)
#include "tst_restorepanels.moc"
