/*
 * Checks the AutoRun options dialog against a Settings File kept in a temporary site: its layout,
 * how it opens from stored keys, what OK writes, that every way of leaving writes nothing, and how
 * a failed write is reported. The Grid table gives each row's caption, key and four box names, and
 * Sections gives each column's settings section, so one row index and one column index locate both
 * a box and the key it stands for. everyKey builds a whole file with every key at one value, and
 * pattern gives the chequered values that the write tests set and then expect back. Modal steps
 * run from zero-delay timers queued before exec, or before the click that raises a message box.
 */
#include "base/modalresult.h"
#include "base/settingsfile.h"
#include "gui/gradientband.h"
#include "gui/shapebutton.h"
#include "gui/tfrmautorunopt.h"
#include "support/enforcedpermissions.h"

#include "support/screenshot.h"
#include "support/settingssite.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The grid, top to bottom: the row caption, the key, and the archive, e-mail, upload and download boxes.
struct GridRow {
    // Shown as the archive box's text and used as the first of the four captions checked in each
    // row.
    const char *caption;
    // Key name used in each of the four sections.
    const char *key;
    // Object names in column order: archive, e-mail, upload, download.
    const char *boxes[4];
};
// The rows are listed in the top-to-bottom order that looksAsDescribed checks on screen.
const GridRow Grid[] = {
    {"Log Files", "Log", {"chkLog", "chkLogEmail", "chkLogUp", "chkLogDwn"}},
    {"Setup Files", "Setup", {"chkSetup", "chkSetupEmail", "chkSetupUp", "chkSetupDwn"}},
    {"Report Files", "Report", {"chkReport", "chkReportEmail", "chkReportUp", "chkReportDwn"}},
    {"All Program Files", "AllPrgs", {"chkAllPrgs", "chkAllPrgsEmail", "chkAllPrgsUp", "chkAllPrgsDwn"}},
    {"All Files", "AllFiles", {"chkAllFiles", "chkAllFilesEmail", "chkAllFilesUp", "chkAllFilesDwn"}},
    {"PLU/UPC", "PLU", {"chkPLU", "chkEmailPLU", "chkPluUp", "chkPluDwn"}},
    {"Inventory Files", "Inventory", {"chkInventory", "chkInventoryEmail", "chkInvtUp", "chkInvtDwn"}},
    {"Snapwell Files", "Capture", {"chkCapture", "chkCaptureEmail", "chkCapUp", "chkCapDwn"}},
    {"Ferrow Interface V2 Files", "Ferrow", {"chkFerrow", "chkFerrowEmail", "chkFerrowUp", "chkFerrowDwn"}},
    {"Brackwater", "Brackwater", {"chkBrackwater", "chkBrackwaterEmail", "chkBrackwaterUp", "chkBrackwaterDwn"}},
};
// Indexed by column, so Sections[column] is the section that holds the keys of that column's
// boxes.
const char *const Sections[4] = {"AutoRun", "AutoEmail", "AutoUp", "AutoDown"};
// The e-mail column's boxes open only when the e-mail options were saved.
constexpr int EmailColumn = 1;

// Every key of the four sections set to one value, and the [EMail] line given.
QByteArray everyKey(bool on, const QByteArray &emailLine)
{
    // Booleans are stored as 1 and 0.
    const QByteArray value = on ? "1" : "0";
    QByteArray text;
    for (int column = 0; column < 4; ++column) {
        text += QByteArray("[") + Sections[column] + "]\n";
        // Active goes only into the first section and SkipLarge only into the e-mail section. For
        // example, everyKey(false, "EmailOptsOK=1") gives [AutoRun] with Active=0 and each grid
        // key at 0, then [AutoEmail] with SkipLarge=0 and the grid keys, and so on, ending with
        // [EMail] and EmailOptsOK=1.
        if (column == 0)
            text += "Active=" + value + "\n";
        if (column == EmailColumn)
            text += "SkipLarge=" + value + "\n";
        for (const GridRow &row : Grid)
            text += QByteArray(row.key) + "=" + value + "\n";
    }
    // An empty line writes no [EMail] section at all, which is the third opening case.
    if (!emailLine.isEmpty())
        text += "[EMail]\n" + emailLine + "\n";
    return text;
}

QCheckBox *box(TfrmAutoRunOpt &dialog, const char *name)
{
    // Returns null when no box has that name; the grid loops dereference the result, so every name
    // in Grid must exist.
    return dialog.findChild<QCheckBox *>(QString::fromLatin1(name));
}

// Whether a row and column's box is on in the chequered pattern the tests click.
bool pattern(int row, int column)
{
    // Row 0 gives on, off, on, off across the columns; row 1 gives off, on, off, on.
    return (row + column) % 2 == 0;
}

} // namespace

class TestAutoRunOptions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void looksAsDescribed()
    {
        SettingsSite site;
        TfrmAutoRunOpt dialog(site.ini);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("AutoRun Options"));
        QCOMPARE(dialog.size(), QSize(395, 377));
        QCOMPARE(dialog.palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(dialog.grpAutoRun->title(), QStringLiteral(" Archive/E-Mail on Startup: "));
        QCOMPARE(dialog.chkActive->objectName(), QStringLiteral("chkActive"));
        QCOMPARE(dialog.chkActive->text(), QStringLiteral("Activate Auto Run/E-Mail"));
        QCOMPARE(dialog.chkLargeFiles->objectName(), QStringLiteral("chkLargeFiles"));
        QCOMPARE(dialog.chkLargeFiles->text(), QStringLiteral("Always Skip Large EMails"));
        QCOMPARE(dialog.btnOK->objectName(), QStringLiteral("btnOK"));
        QVERIFY(dialog.btnOK->isDefault());
        QCOMPARE(dialog.btnCancel->objectName(), QStringLiteral("btnCancel"));
        QCOMPARE(dialog.btnCancel->kind(), ShapeButton::Kind::Cancel);
        QCOMPARE(dialog.btnCancel->text(), QStringLiteral("Cancel"));
        QVERIFY(dialog.btnCancel->isCancel());
        QVERIFY(dialog.findChild<GradientBand *>(QStringLiteral("Image1")));
        // The 42 boxes of the keys, and the one that verifies archives before sending.
        QCOMPARE(dialog.findChildren<QCheckBox *>().size(), 4 * int(std::size(Grid)) + 3);
        QCOMPARE(dialog.chkVerifyBeforeSend->objectName(), QStringLiteral("chkVerifyBeforeSend"));
        QCOMPARE(dialog.chkVerifyBeforeSend->text(), QStringLiteral("Verify Before Sending"));

        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Rows top to bottom, columns left to right, captions as given, the text of each box whole.
        int lastTop = -1;
        for (const GridRow &row : Grid) {
            QCheckBox *archive = box(dialog, row.boxes[0]);
            QVERIFY2(archive, row.boxes[0]);
            QCOMPARE(archive->parentWidget(), dialog.grpAutoRun);
            QCOMPARE(archive->text(), QString::fromLatin1(row.caption));
            QVERIFY(archive->y() > lastTop);
            lastTop = archive->y();
            const char *captions[4] = {row.caption, "E-Mail", "Upload", "Download"};
            int lastRight = -1;
            for (int column = 0; column < 4; ++column) {
                QCheckBox *b = box(dialog, row.boxes[column]);
                QVERIFY2(b, row.boxes[column]);
                QCOMPARE(b->text(), QString::fromLatin1(captions[column]));
                QCOMPARE(b->y(), archive->y());
                QVERIFY2(b->x() > lastRight, row.boxes[column]);
                lastRight = b->geometry().right();
                // A width of at least the size hint means the caption is not cut off.
                QVERIFY2(b->width() >= b->sizeHint().width(), row.boxes[column]);
                QVERIFY2(dialog.grpAutoRun->rect().contains(b->geometry()), row.boxes[column]);
            }
        }
        // Active above the grid, Skip Large below it, the buttons under both, above the band.
        QVERIFY(dialog.chkActive->geometry().bottom() < dialog.grpAutoRun->y());
        QVERIFY(dialog.chkLargeFiles->y() > dialog.grpAutoRun->geometry().bottom());
        QVERIFY(dialog.btnOK->y() > dialog.chkLargeFiles->geometry().bottom());
        // Verify Before Sending on the same line, right of it, whole and inside the dialog.
        QCOMPARE(dialog.chkVerifyBeforeSend->y(), dialog.chkLargeFiles->y());
        QVERIFY(dialog.chkVerifyBeforeSend->x() > dialog.chkLargeFiles->geometry().right());
        QVERIFY(dialog.chkVerifyBeforeSend->width() >= dialog.chkVerifyBeforeSend->sizeHint().width());
        QVERIFY(dialog.rect().contains(dialog.chkVerifyBeforeSend->geometry()));
        QVERIFY(dialog.btnOK->geometry().bottom() < dialog.band()->y());
        QVERIFY(dialog.btnOK->geometry().right() < dialog.btnCancel->x());
        shoot(dialog, QStringLiteral("autorun-options"));
    }

    void opening_data()
    {
        QTest::addColumn<QByteArray>("emailLine");
        QTest::addColumn<bool>("emailOpen");
        QTest::newRow("e-mail options saved") << QByteArray("EmailOptsOK=1") << true;
        QTest::newRow("e-mail options not saved") << QByteArray("EmailOptsOK=0") << false;
        QTest::newRow("no e-mail options at all") << QByteArray() << false;
    }

    // Every stored key is on: the e-mail column shows its keys only once the e-mail options were saved.
    void opening()
    {
        QFETCH(QByteArray, emailLine);
        QFETCH(bool, emailOpen);
        SettingsSite site(everyKey(true, emailLine));
        TfrmAutoRunOpt dialog(site.ini);
        QVERIFY(dialog.chkActive->isChecked());
        QVERIFY(dialog.chkActive->isEnabled());
        for (const GridRow &row : Grid) {
            for (int column = 0; column < 4; ++column) {
                QCheckBox *b = box(dialog, row.boxes[column]);
                // Every column except e-mail is open; the e-mail column is open only when
                // emailOpen is true. A closed e-mail box is unchecked and disabled even though its
                // key is stored as 1.
                const bool open = column != EmailColumn || emailOpen;
                QVERIFY2(b->isChecked() == open, row.boxes[column]);
                QVERIFY2(b->isEnabled() == open, row.boxes[column]);
            }
        }
        // Skip Large follows the same rule as the e-mail column.
        QCOMPARE(dialog.chkLargeFiles->isChecked(), emailOpen);
        QCOMPARE(dialog.chkLargeFiles->isEnabled(), emailOpen);
        if (emailOpen) {
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            shoot(dialog, QStringLiteral("autorun-options-all-on"));
        }
    }

    void okWritesEveryKey_data()
    {
        QTest::addColumn<bool>("emailOpen");
        QTest::newRow("e-mail column open") << true;
        QTest::newRow("e-mail column closed") << false;
    }

    // OK writes all 42 keys from the boxes; a closed e-mail column writes false over what was stored.
    void okWritesEveryKey()
    {
        QFETCH(bool, emailOpen);
        SettingsSite site(everyKey(true, emailOpen ? "EmailOptsOK=1" : "EmailOptsOK=0"));
        {
            TfrmAutoRunOpt dialog(site.ini);
            // Only enabled boxes are set, so disabled e-mail boxes stay unchecked.
            for (int r = 0; r < TfrmAutoRunOpt::RowCount; ++r)
                for (int column = 0; column < 4; ++column)
                    if (box(dialog, Grid[r].boxes[column])->isEnabled())
                        box(dialog, Grid[r].boxes[column])->setChecked(pattern(r, column));
            int result = -1;
            // The finished signal's code must match what exec returns.
            connect(&dialog, &QDialog::finished, &dialog, [&result](int r) { result = r; });
            QTimer::singleShot(0, &dialog, [&] { QTest::mouseClick(dialog.btnOK, Qt::LeftButton); });
            QCOMPARE(dialog.exec(), int(ModalResult::Ok));
            QCOMPARE(result, int(ModalResult::Ok));
        }
        const SettingsFile file(site.ini);
        QVERIFY(file.readBool(QStringLiteral("AutoRun"), QStringLiteral("Active")));
        // The default is true, so a closed column passes only if SkipLarge is written as false
        // rather than left out.
        QCOMPARE(file.readBool(QStringLiteral("AutoEmail"), QStringLiteral("SkipLarge"), true), emailOpen);
        for (int r = 0; r < TfrmAutoRunOpt::RowCount; ++r) {
            for (int column = 0; column < 4; ++column) {
                // Example: row 1, column 1 is on by pattern, but it is expected true only when the
                // e-mail column is open; row 0, column 1 is false in either case.
                const bool expected = pattern(r, column) && (column != EmailColumn || emailOpen);
                const QString section = QString::fromLatin1(Sections[column]);
                const QString key = QString::fromLatin1(Grid[r].key);
                // Read with the opposite default: the key must be in the file.
                QVERIFY2(file.readBool(section, key, !expected) == expected, qPrintable(section + u'/' + key));
            }
        }
        // Written as the file format writes booleans.
        QVERIFY(site.bytes().contains("\nLog=1"));
        QVERIFY(site.bytes().contains("\nSetup=0"));
    }

    // Unchecking "Activate" keeps every other choice as it was.
    void okWithActiveOffKeepsTheChoices()
    {
        // Every key is stored on and the e-mail options are saved, so every box opens checked and
        // enabled.
        SettingsSite site(everyKey(true, "EmailOptsOK=1"));
        {
            TfrmAutoRunOpt dialog(site.ini);
            dialog.chkActive->setChecked(false);
            QTimer::singleShot(0, &dialog, [&] { dialog.btnOK->click(); });
            QCOMPARE(dialog.exec(), int(ModalResult::Ok));
        }
        // Reads the whole file back through the settings reader, not key by key.
        const AutoRunFlags stored = Settings::readAutoRunFlags(SettingsFile(site.ini));
        QVERIFY(!stored.active);
        QVERIFY(stored.skipLarge);
        for (const AutoRunSection *section : {&stored.run, &stored.email, &stored.up, &stored.down}) {
            QVERIFY(section->log && section->setup && section->report && section->allPrgs && section->allFiles);
            QVERIFY(section->inventory && section->capture && section->ferrow && section->plu && section->brackwater);
        }
    }

    void leavingWritesNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel button") << QStringLiteral("cancel");
        QTest::newRow("Escape") << QStringLiteral("escape");
        QTest::newRow("close box") << QStringLiteral("close");
    }

    void leavingWritesNothing()
    {
        QFETCH(QString, how);
        SettingsSite site(everyKey(false, "EmailOptsOK=1"));
        const QByteArray before = site.bytes();
        TfrmAutoRunOpt dialog(site.ini);
        // The file starts all off and every box is now on, so any write would change its bytes.
        for (QCheckBox *b : dialog.findChildren<QCheckBox *>())
            b->setChecked(true);
        QTimer::singleShot(0, &dialog, [&] {
            if (how == QLatin1String("cancel"))
                QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
            else if (how == QLatin1String("escape"))
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                dialog.close();
        });
        // All three gestures end with Cancel.
        QCOMPARE(dialog.exec(), int(ModalResult::Cancel));
        QCOMPARE(site.bytes(), before);
    }

    // Verify Before Sending opens as stored and OK writes it, whatever the e-mail column.
    void verifyBeforeSendingKey_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("opensChecked");
        QTest::addColumn<bool>("click");
        // The key is absent in the first row, so the box opens unchecked; clicking toggles the box
        // and leaving it keeps the stored value.
        QTest::newRow("absent, checked") << QByteArray() << false << true;
        QTest::newRow("on, unchecked") << QByteArray("[AutoRun]\nVerifyBeforeSend=1\n") << true << true;
        QTest::newRow("on, left") << QByteArray("[AutoRun]\nVerifyBeforeSend=1\n") << true << false;
    }
    void verifyBeforeSendingKey()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, opensChecked);
        QFETCH(bool, click);
        SettingsSite site(stored);
        {
            TfrmAutoRunOpt dialog(site.ini);
            QCOMPARE(dialog.chkVerifyBeforeSend->isChecked(), opensChecked);
            QVERIFY(dialog.chkVerifyBeforeSend->isEnabled());
            if (click)
                dialog.chkVerifyBeforeSend->click();
            QTimer::singleShot(0, &dialog, [&] { dialog.btnOK->click(); });
            QCOMPARE(dialog.exec(), int(ModalResult::Ok));
        }
        // Example: stored on and clicked gives false; absent and clicked gives true.
        const bool expected = click ? !opensChecked : opensChecked;
        // The opposite default again means the key must be present in the file.
        QCOMPARE(SettingsFile(site.ini).readBool(QStringLiteral("AutoRun"), QStringLiteral("VerifyBeforeSend"),
                                                 !expected),
                 expected);
    }

    // A Settings File that cannot be written: the user is told, the file is untouched and the
    // dialog stays open with the choices, to try again or cancel.
    void writeFailureIsReported()
    {
        SettingsSite site(everyKey(false, "EmailOptsOK=1"));
        const QByteArray before = site.bytes();
        TfrmAutoRunOpt dialog(site.ini);
        dialog.chkActive->setChecked(true);
        box(dialog, "chkLogUp")->setChecked(true);

        // The folder's permissions are kept so they can be restored after the failed write.
        QFile::Permissions folder = QFile::permissions(site.dir.path());
        // Owner read and execute only, so the folder loses its write permission.
        QVERIFY(QFile::setPermissions(site.dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        QString shown;
        int result = -1;
        connect(&dialog, &QDialog::finished, &dialog, [&result](int r) { result = r; });
        {
            EnforcedPermissions enforced;
            // Queued before the click: the message box runs its own modal loop, in which this
            // timer reads its text and presses its OK.
            QTimer::singleShot(0, &dialog, [&] {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                    shown = box->text();
                    box->findChild<QAbstractButton *>(QStringLiteral("btnOK"))->click();
                }
            });
            // The checks below rely on the failed write and its message box finishing before click
            // returns.
            dialog.btnOK->click();
        }
        // Restored before the checks, so a failing check does not leave the temporary folder
        // read-only.
        QVERIFY(QFile::setPermissions(site.dir.path(), folder));

        QVERIFY2(shown.startsWith(QStringLiteral("The Auto Run options could not be saved to ") + site.ini),
                 qPrintable(shown));
        QCOMPARE(result, -1); // still open
        QVERIFY(dialog.chkActive->isChecked());
        QVERIFY(box(dialog, "chkLogUp")->isChecked());
        QCOMPARE(site.bytes(), before);
    }
};

QTEST_MAIN(TestAutoRunOptions)
#include "tst_autorunoptions.moc"
