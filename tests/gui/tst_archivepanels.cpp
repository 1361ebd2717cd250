/*
 * Runs the main window against a temporary test prefix and checks the archive actions of its
 * Archive group from end to end. init gives each slot a fresh temporary directory and prefix, and
 * cleanup releases them. startWindow starts the window from an alias text and switches it to the
 * Archive group. The tests write files into the prefix under Windows paths, click items by
 * emitting the bar's itemClicked signal, and read results back as zip names in the archive folder
 * and as the message texts gathered by a DialogAnswerer that accepts each dialog.
 */
#include "datadirs/aliasconfig.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "base/settingsfile.h"
#include "gui/outlookbar.h"
#include "gui/tfrmmain.h"
#include "support/archivecheck.h"
#include "support/wineprefix.h"
#include "support/fakeclock.h"
#include "support/dialoganswerer.h"
#include "support/mainwindowstart.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

// The Archive group's items and the archive buttons of the PLU/UPC and sibling-product panels,
// clicked in the real window.
class TestArchivePanels : public QObject {
    Q_OBJECT

private:
    // Held through unique_ptr so that init and cleanup can replace them for each slot.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestWinePrefix> m_prefix;
    // Passed by reference to startMainWindow together with the fake clock, so both live as long as
    // the test object.
    std::unique_ptr<AliasConfig> m_aliases;
    FakeClock m_clock;

    QString aliasFile() const { return m_dir->filePath(QStringLiteral("aliases.cfg")); }
    QString settingsFile() const { return m_dir->filePath(QStringLiteral("agent.INI")); }

    // Returns null when startMainWindow gives no window, and each caller checks that with QVERIFY.
    std::unique_ptr<TfrmMain> startWindow(const QByteArray &aliases)
    {
        auto window = startMainWindow(aliasFile(), aliases, m_aliases, m_clock, settingsFile());
        if (window)
            window->barArchiveClick();
        return window;
    }

    QStringList archivesIn(const QString &folder) const
    {
        // The folder is given as a Windows path, so it is converted to a host path first; only
        // *.zip files directly inside it are listed, by name.
        return QDir(toNativePath(folder)).entryList(QStringList{QStringLiteral("*.zip")}, QDir::Files);
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_prefix = std::make_unique<TestWinePrefix>(QStringLiteral("cd"));
    }

    void cleanup()
    {
        // Resetting both after each slot keeps one slot's files out of the next.
        m_prefix.reset();
        m_dir.reset();
    }

    void programIdPage()
    {
        // Five files, but only the numeric IDs 0001 and 0002 are expected in the list; Default.PLU
        // is not one of them.
        for (const char *name : {"0002.PLU", "0001.PLU", "0001.UPC", "0002.tEcrPrgUpc.DB", "Default.PLU"})
            QVERIFY(
                m_prefix->writeFile(QStringLiteral("D:\\Poll\\Program Data\\") + QLatin1String(name), name));
        auto w = startWindow("[TESSARY_CRS_DATA]\nPATH=D:\\Poll\n");
        QVERIFY(w);
        DialogAnswerer closer(QDialog::Accepted);

        // The "PLU/UPC Files" item of the Archive list shows the page and lists the Program IDs.
        Q_EMIT w->outlookBar()->itemClicked(TfrmMain::GroupArchive, 5);
        QCOMPARE(w->frontPanel()->objectName(), QStringLiteral("pnlArchivePLU"));
        auto *list = w->findChild<QListWidget *>(QStringLiteral("lstArchivePLU"));
        // Two entries from five files, because the IDs repeat across extensions; they are listed
        // in ascending order.
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), QStringLiteral("0001"));
        QCOMPARE(list->item(1)->text(), QStringLiteral("0002"));
        QCOMPARE(list->item(1)->checkState(), Qt::Unchecked);
        QVERIFY(list->item(1)->flags() & Qt::ItemIsUserCheckable);
        // Showing the page has not produced any dialog.
        QVERIFY(closer.texts.isEmpty());

        // "Archive Selected" takes the checked IDs.
        list->item(1)->setCheckState(Qt::Checked);
        w->findChild<QPushButton *>(QStringLiteral("btnArchiveSelPLUs"))->click();
        const QString folder = QStringLiteral("D:\\Poll\\CRS Archive Folder\\");
        QStringList made = archivesIn(folder);
        QCOMPARE(made.size(), 1);
        // Only the files of ID 0002 are taken, stored under tmpArchive/ inside the zip.
        QCOMPARE(zipinfoEntries(toNativePath(folder + made.first())),
                 QStringList({QStringLiteral("tmpArchive/0002.PLU"),
                              QStringLiteral("tmpArchive/0002.tEcrPrgUpc.DB")}));
        // The count in the message is the two files of ID 0002.
        QCOMPARE(closer.texts,
                 QStringList{QStringLiteral("2 files have been saved to ") + folder + made.first()});
        QVERIFY(w->outlookBar()->isEnabled());

        // "Archive All" takes every PLU and UPC file.
        QFile::remove(toNativePath(folder + made.first()));
        w->findChild<QPushButton *>(QStringLiteral("btnArchiveALLPLUs"))->click();
        made = archivesIn(folder);
        QCOMPARE(made.size(), 1);
        // All five written files are included, Default.PLU among them.
        QCOMPARE(zipinfoEntries(toNativePath(folder + made.first())).size(), 5);
    }

    void siblingButtonsTakeWhatThePanelsShow()
    {
        QVERIFY(m_prefix->writeFile(QStringLiteral("D:\\Brack\\a.dat"), "a"));
        QVERIFY(m_prefix->writeFile(QStringLiteral("D:\\Brack\\c.txt"), "c"));
        QVERIFY(m_prefix->writeFile(QStringLiteral("D:\\Snap\\Snapwell - CRS.exe"), "exe"));
        QVERIFY(m_prefix->writeFile(QStringLiteral("D:\\Snap\\Capture.txt"), "capture"));
        auto w = startWindow("[TESSARY_CRS_DATA]\nPATH=D:\\Poll\n");
        QVERIFY(w);
        DialogAnswerer closer(QDialog::Accepted);

        Q_EMIT w->outlookBar()->itemClicked(TfrmMain::GroupArchive, 9);
        w->findChild<QLineEdit *>(QStringLiteral("edtBrackwaterArchive"))
            ->setText(QStringLiteral("D:\\Brack"));
        w->findChild<QPushButton *>(QStringLiteral("btnArchiveBrackwater"))->click();
        const QString brackwater =
            QStringLiteral("C:\\Program Files\\KESTRUNE SYSTEMS\\Brackwater500\\Archive Folder\\");
        QCOMPARE(archivesIn(brackwater).size(), 1);
        // The message counts 1 file, although the source folder holds two.
        QCOMPARE(closer.texts.value(0), QStringLiteral("1 files have been saved to ") + brackwater +
                                            archivesIn(brackwater).value(0));
        // The panel the user is on stays in front.
        QCOMPARE(w->frontPanel()->objectName(), QStringLiteral("pnlBrackwater"));

        Q_EMIT w->outlookBar()->itemClicked(TfrmMain::GroupArchive, 7);
        w->findChild<QRadioButton *>(QStringLiteral("rgpCapPathOption1"))->click();
        w->findChild<QLineEdit *>(QStringLiteral("edtCapLocation"))->setText(QStringLiteral("D:\\Snap"));
        w->findChild<QPushButton *>(QStringLiteral("btnCaptureArchive"))->click();
        const QString snapwell =
            QStringLiteral("C:\\Program Files\\KESTRUNE SYSTEMS\\SNAPWELL\\Archive Folder\\");
        QCOMPARE(archivesIn(snapwell).size(), 1);
        QCOMPARE(closer.texts.size(), 2);
        // The location typed on the panel ends up in the window state once the archive button has
        // been used.
        QCOMPARE(w->state().capPath, QStringLiteral("D:\\Snap"));
    }

    void dataItems()
    {
        QVERIFY(m_prefix->writeFile(QStringLiteral("D:\\Poll\\Machine.DB"), "machine"));
        QVERIFY(m_prefix->writeFile(QStringLiteral("D:\\Poll\\AllPolls.DB"), "polls"));
        auto w = startWindow("[TESSARY_CRS_DATA]\nPATH=D:\\Poll\n");
        QVERIFY(w);
        DialogAnswerer closer(QDialog::Accepted);
        const QString folder = QStringLiteral("D:\\Poll\\CRS Archive Folder\\");
        // Setup, Report, All Program, All Files: one archive each, by its prefix.
        const char *const prefixes[] = {"Setup ", "Report ", "AllProgram ", "AllFiles "};
        // Each item adds one zip, so after item n the folder holds n zips; for example, after item
        // 3 there are three, one of them starting with "AllProgram ".
        for (int item = 1; item <= 4; ++item) {
            Q_EMIT w->outlookBar()->itemClicked(TfrmMain::GroupArchive, item);
            const QStringList made = archivesIn(folder);
            QCOMPARE(made.size(), item);
            // any_of is used because the listing order does not follow the order of the clicks.
            QVERIFY(std::any_of(made.cbegin(), made.cend(), [&](const QString &name) {
                return name.startsWith(QLatin1String(prefixes[item - 1]));
            }));
        }
        QCOMPARE(closer.texts.size(), 4);
    }

    void inventoryAliasUnreadableEndsTheProgram()
    {
        auto w = startWindow("[TESSARY_CRS_DATA]\nPATH=D:\\Poll\n\n[Tessary Inventory]\nPATH=C:\\Inv\n");
        QVERIFY(w);
        DialogAnswerer closer(QDialog::Accepted);
        // The alias file is removed after the start, so the inventory alias cannot be read when
        // item 6 is clicked.
        QVERIFY(QFile::remove(aliasFile()));
        Q_EMIT w->outlookBar()->itemClicked(TfrmMain::GroupArchive, 6);
        QCOMPARE(closer.texts,
                 QStringList{QStringLiteral("Tessary Inventory cannot be found on your computer.  Please "
                                            "contact sales@kestrune.example to purchase.")});
        // After the message, the window is hidden and not left in the busy state.
        QVERIFY(!w->isVisible());
        QVERIFY(!w->state().busy);
    }
};

QTEST_MAIN(TestArchivePanels)
#include "tst_archivepanels.moc"
