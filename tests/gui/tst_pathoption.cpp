/*
 * Tests the destination-path options dialog and the two folder pickers it can open. Each test
 * writes a settings file into a temporary folder through TestSettings, builds the dialog on that
 * file's path, works its controls, then reads the file back both as raw bytes and through
 * SettingsFile to see which keys changed and which bytes stayed. Steps that must run while a
 * dialog blocks in exec are registered with whenModal before exec is called. Message boxes raised
 * by those steps are answered through answerPlatformMessageBox, which collects their text into a
 * list. The picker tests build dialogs by kind through makeDialog and check tab order, captions,
 * sizes and layout.
 */
#include "platform/paths.h"
#include "base/modalresult.h"
#include "base/settingsfile.h"
#include "gui/folderlist.h"
#include "gui/gradientband.h"
#include "gui/shapebutton.h"
#include "gui/tfrmdriveselect.h"
#include "gui/tfrmfinddirectory.h"
#include "gui/tfrmpathoption.h"
#include "support/enforcedpermissions.h"
#include "support/wineprefix.h"
#include "support/dialoganswerer.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// A Settings File in a temporary folder, for the dialog and the checks to open.
class TestSettings {
public:
    // A null array writes no file, so the dialog meets a missing settings file, and validity then
    // only means the temporary folder exists. An empty but non-null array still creates a
    // zero-length file. With contents, the object is valid only if the file opened and every byte
    // was written.
    explicit TestSettings(const QByteArray &contents = {})
    {
        m_path = m_dir.path() + QStringLiteral("/Tessary_Archive_Agent.INI");
        if (!contents.isNull()) {
            QFile file(m_path);
            // The QFile closes when it leaves this block, so the bytes are on disk before any
            // dialog opens the path.
            m_valid = file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
        } else {
            m_valid = m_dir.isValid();
        }
    }

    bool isValid() const { return m_valid; }
    QString path() const { return m_path; }
    QString folder() const { return m_dir.path(); }
    QByteArray bytes() const
    {
        QFile file(m_path);
        // The "<missing>" sentinel lets a comparison tell an absent file from an empty one;
        // openReadsKeys expects it for the row that writes no file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

private:
    // QTemporaryDir removes the folder and the settings file inside it when the object is
    // destroyed, so no test sees another test's file.
    QTemporaryDir m_dir;
    QString m_path;
    bool m_valid = false;
};

// The fixture uses CRLF lines, a hand-written comment line, and an AliasType key placed ahead of
// the two keys the dialog owns, followed by a second section. The save tests check that those
// parts survive byte for byte. PathType=1 with Path=D:\Old opens the dialog on the custom choice
// with that path.
const QByteArray Existing = "; kept by hand\r\n[Data]\r\nAliasType=2\r\nPathType=1\r\nPath=D:\\Old\r\n"
                            "[FTP]\r\nURL=ftp.example.net\r\n";

// Finds a radio button by object name, built from the group name plus the index; index 1 looks up
// "rgpPathOption1". It returns null when no such child exists.
QRadioButton *radio(TfrmPathOption &dialog, int index)
{
    return dialog.findChild<QRadioButton *>(QStringLiteral("rgpPathOption") + QString::number(index));
}

enum Picker { DriveSelect, FindDirectory, PathOption };

// The settings path is passed on only for PathOption. A kind outside the enum falls through the
// switch and returns an empty pointer.
std::unique_ptr<QDialog> makeDialog(int kind, const QString &settingsPath = {})
{
    switch (Picker(kind)) {
    case DriveSelect:
        return std::make_unique<TfrmDriveSelect>();
    case FindDirectory:
        return std::make_unique<TfrmFindDirectory>();
    case PathOption:
        return std::make_unique<TfrmPathOption>(settingsPath);
    }
    return {};
}

} // namespace

class TestPathOption : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void openReadsKeys_data();
    void openReadsKeys();
    void radioClickAppliesRule();
    void okStores_data();
    void okStores();
    void okRefusesUnusableFolder_data();
    void okRefusesUnusableFolder();
    void cancelWritesNothing_data();
    void cancelWritesNothing();
    void failedWriteKeepsDialogOpen();
    void browse_data();
    void browse();
    void pickerTabOrder_data();
    void pickerTabOrder();
    void captionsAndSizes_data();
    void captionsAndSizes();
    void findDirectoryPlacedAndResizable();
};

void TestPathOption::openReadsKeys_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("location");

    // The rows show how PathType is read. Text that is not a number gives 0. A value of 4, past
    // the two buttons, selects the last one, index 1. A value of -1 leaves no button checked, so
    // radioIndex is -1. The default choice still loads the saved Path into the field.
    QTest::newRow("no settings file") << QByteArray() << 0 << "";
    QTest::newRow("custom") << Existing << 1 << "D:\\Old";
    QTest::newRow("default keeps the saved path")
        << QByteArray("[Data]\nPathType=0\nPath=E:\\Keep\n") << 0 << "E:\\Keep";
    QTest::newRow("not a number") << QByteArray("[Data]\nPathType=yes\n") << 0 << "";
    QTest::newRow("beyond the items: the last") << QByteArray("[Data]\nPathType=4\n") << 1 << "";
    QTest::newRow("negative: none checked") << QByteArray("[Data]\nPathType=-1\n") << -1 << "";
}

void TestPathOption::openReadsKeys()
{
    QFETCH(QByteArray, contents);
    QFETCH(int, index);
    QFETCH(QString, location);
    TestSettings settings(contents);
    QVERIFY(settings.isValid());

    TfrmPathOption dialog(settings.path());
    QCOMPARE(dialog.radioIndex(), index);
    QCOMPARE(dialog.edtLocation->text(), location);
    // Any index other than 0 counts as custom, so the -1 row (no button checked) also expects the
    // label, the field and Browse to be enabled.
    const bool custom = index != 0;
    QCOMPARE(dialog.lblLocation->isEnabled(), custom);
    QCOMPARE(dialog.edtLocation->isEnabled(), custom);
    QCOMPARE(dialog.btnBrowse->isEnabled(), custom);
    QCOMPARE(settings.bytes(),
             contents.isNull() ? QByteArray("<missing>") : contents); // reading writes nothing
}

// Starts from a missing file, so the default button is checked and the location controls begin
// disabled. Each click must apply the enable rule at once, without waiting for OK.
void TestPathOption::radioClickAppliesRule()
{
    TestSettings settings;
    TfrmPathOption dialog(settings.path());
    dialog.show();
    QVERIFY(!dialog.edtLocation->isEnabled());

    QTest::mouseClick(radio(dialog, 1), Qt::LeftButton);
    QCOMPARE(dialog.radioIndex(), 1);
    QVERIFY(dialog.lblLocation->isEnabled() && dialog.edtLocation->isEnabled() &&
            dialog.btnBrowse->isEnabled());

    QTest::mouseClick(radio(dialog, 0), Qt::LeftButton);
    QCOMPARE(dialog.radioIndex(), 0);
    QVERIFY(!dialog.lblLocation->isEnabled() && !dialog.edtLocation->isEnabled() &&
            !dialog.btnBrowse->isEnabled());
}

void TestPathOption::okStores_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");

    // On OK exactly one trailing backslash is removed. "C:\Backup\\" with two becomes
    // "C:\Backup\". Text is stored under the default choice as well, trimmed the same way.
    QTest::newRow("one trailing backslash removed") << 1 << "C:\\Backup\\"
                                                    << "C:\\Backup";
    QTest::newRow("only one of two") << 1 << "C:\\Backup\\\\"
                                     << "C:\\Backup\\";
    QTest::newRow("without backslash") << 1 << "E:\\Archives"
                                       << "E:\\Archives";
    QTest::newRow("empty text stores empty Path") << 1 << ""
                                                  << "";
    QTest::newRow("default choice keeps the text") << 0 << "D:\\Old\\"
                                                   << "D:\\Old";
}

void TestPathOption::okStores()
{
    QFETCH(int, index);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    TestSettings settings(Existing);
    QVERIFY(settings.isValid());

    TfrmPathOption dialog(settings.path());
    // These steps click the chosen button, type the text and press OK while the dialog is modal.
    // Pressing OK is what makes exec return Accepted.
    whenModal([&](QWidget *) {
        QTest::mouseClick(radio(dialog, index), Qt::LeftButton);
        dialog.edtLocation->setText(typed);
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(dialog.pathType(), index);
    QCOMPARE(dialog.path(), stored);

    const SettingsFile file(settings.path());
    QCOMPARE(file.readInteger(Settings::SectionData, Settings::KeyPathType, -9), index);
    QCOMPARE(file.readString(Settings::SectionData, Settings::KeyPath, QStringLiteral("<none>")), stored);
    // The rest of the file stays as it was.
    const QByteArray after = settings.bytes();
    // startsWith checks that the hand comment, the CRLF endings and AliasType still come first,
    // ahead of the keys the dialog rewrote.
    QVERIFY(after.startsWith("; kept by hand\r\n[Data]\r\nAliasType=2\r\n"));
    QVERIFY(after.contains("[FTP]\r\nURL=ftp.example.net\r\n"));
}

void TestPathOption::okRefusesUnusableFolder_data()
{
    QTest::addColumn<QString>("typed");
    // Four kinds of unusable text: characters the platform forbids in names, a bare relative name,
    // a drive with no root, and a root with no drive.
    QTest::newRow("characters Windows refuses") << "D:\\Poll\\Bad|Na?me";
    QTest::newRow("relative") << "MyBackups";
    QTest::newRow("drive without its root") << "D:Backups";
    QTest::newRow("rooted on no drive") << "\\Backups";
}

// A custom folder the archive could not be moved to is refused with a message; the dialog stays
// open with the text, writes nothing, and takes a usable folder afterwards.
void TestPathOption::okRefusesUnusableFolder()
{
    QFETCH(QString, typed);
    TestSettings settings(Existing);
    QVERIFY(settings.isValid());

    TfrmPathOption dialog(settings.path());
    QStringList said;
    bool openAfterRefusal = false;
    QString textAfterRefusal;
    QByteArray afterRefusal;
    whenModal([&](QWidget *) {
        QTest::mouseClick(radio(dialog, 1), Qt::LeftButton);
        dialog.edtLocation->setText(typed);
        // The answerer is set up before the click that raises the refusal box, so the box gets
        // answered and its text lands in said.
        answerPlatformMessageBox(&said);
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        // These three values are captured between the two OK clicks, while the dialog is still up
        // after the refusal.
        openAfterRefusal = dialog.isVisible();
        textAfterRefusal = dialog.edtLocation->text();
        afterRefusal = settings.bytes();
        // The second OK gets a usable folder with a trailing backslash, which is stored as
        // "D:\Backups".
        dialog.edtLocation->setText(QStringLiteral("D:\\Backups\\"));
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));

    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().startsWith(QStringLiteral("The folder \"") + typed + QStringLiteral("\" cannot be used.")),
             qPrintable(said.first()));
    QVERIFY(openAfterRefusal);
    QCOMPARE(textAfterRefusal, typed);
    // After the refusal the file must still be byte-identical to the fixture, so the refusal
    // happens before anything is written.
    QCOMPARE(afterRefusal, Existing);
    QCOMPARE(dialog.path(), QStringLiteral("D:\\Backups"));
    QCOMPARE(SettingsFile(settings.path()).readString(Settings::SectionData, Settings::KeyPath), QStringLiteral("D:\\Backups"));
}

void TestPathOption::cancelWritesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel button") << "button";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close box") << "close";
}

void TestPathOption::cancelWritesNothing()
{
    QFETCH(QString, how);
    TestSettings settings(Existing);
    QVERIFY(settings.isValid());

    TfrmPathOption dialog(settings.path());
    whenModal([&](QWidget *) {
        // The choice and text are changed before cancelling, so any write would show up as a
        // difference from Existing.
        QTest::mouseClick(radio(dialog, 0), Qt::LeftButton);
        dialog.edtLocation->setText(QStringLiteral("C:\\Elsewhere\\"));
        if (how == QLatin1String("button"))
            QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(dialog.edtLocation, Qt::Key_Escape);
        else
            dialog.close();
    });
    // Every way of closing must yield ModalResult::Cancel from exec.
    QCOMPARE(dialog.exec(), ModalResult::Cancel);
    QCOMPARE(settings.bytes(), Existing);
}

void TestPathOption::failedWriteKeepsDialogOpen()
{
    TestSettings settings(Existing);
    QVERIFY(settings.isValid());
    // The QFile on the folder path is used only to read and change the folder's permissions;
    // permissions are saved first so they can be restored.
    QFile folder(settings.folder());
    const QFileDevice::Permissions writable = folder.permissions();

    TfrmPathOption dialog(settings.path());
    QStringList said;
    bool openAfterFailure = false;
    QByteArray afterFailure;
    // This starts true, so the test is skipped only when EnforcedPermissions reports that it could
    // not enforce permissions.
    bool enforced = true;
    whenModal([&](QWidget *) {
        dialog.edtLocation->setText(QStringLiteral("C:\\Backup\\"));
        {
            // The new file cannot be put beside the old one.
            EnforcedPermissions permissions;
            // The check is reported as not enforced when the process can write regardless of
            // permission bits; the skip message names root for that case.
            enforced = permissions.enforced();
            // With only read and search rights for the owner, no new file can be created in the
            // folder, so the save fails.
            folder.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            answerPlatformMessageBox(&said);
            QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
            // Permissions are restored inside the block, before the second OK, so that click can
            // write the file.
            folder.setPermissions(writable);
        }
        openAfterFailure = dialog.isVisible();
        afterFailure = settings.bytes();
        // Once the folder can be written again, OK saves what is still in the dialog.
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    });
    const int result = dialog.exec();
    // The skip is decided only after exec has returned, so the modal loop and its queued steps
    // have finished.
    if (!enforced)
        QSKIP("root could not give up its right to write anywhere");

    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().startsWith(QStringLiteral("The destination options could not be saved to ")),
             qPrintable(said.first()));
    // The failure message must name the folder that could not be written.
    QVERIFY(said.first().contains(settings.folder()));
    QVERIFY(openAfterFailure);
    QCOMPARE(afterFailure, Existing);
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(dialog.path(), QStringLiteral("C:\\Backup"));
    QCOMPARE(SettingsFile(settings.path()).readString(Settings::SectionData, Settings::KeyPath),
             QStringLiteral("C:\\Backup"));
}

void TestPathOption::browse_data()
{
    // Worked rows: a missing start "C:\Backup\Gone\" opens the list at its nearest existing
    // parent, "C:\Backup". Empty text opens at "C:\". After Make Folder, OK keeps the shown folder
    // rather than entering the new one.
    QTest::addColumn<QString>("start");    // the location text when Browse is clicked
    QTest::addColumn<QString>("listFrom"); // where the picker's list starts
    QTest::addColumn<QString>("open");     // subfolder opened in the picker, "" for none
    QTest::addColumn<QString>("make");     // folder made with "Make Folder", "" for none
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("location"); // the location text afterwards

    QTest::newRow("OK takes the shown folder") << "C:\\Backup"
                                               << "C:\\Backup"
                                               << "2005"
                                               << "" << true << "C:\\Backup\\2005";
    QTest::newRow("missing start folder: nearest parent") << "C:\\Backup\\Gone\\"
                                                          << "C:\\Backup"
                                                          << ""
                                                          << "" << true << "C:\\Backup";
    QTest::newRow("empty location starts on C") << ""
                                                << "C:\\"
                                                << ""
                                                << "" << true << "C:\\";
    QTest::newRow("Cancel after making a folder keeps folder and field") << "C:\\Backup"
                                                                         << "C:\\Backup"
                                                                         << ""
                                                                         << "Kept" << false << "C:\\Backup";
    QTest::newRow("OK after making a folder does not enter it") << "C:\\Backup"
                                                                << "C:\\Backup"
                                                                << ""
                                                                << "New" << true << "C:\\Backup";
}

void TestPathOption::browse()
{
    QFETCH(QString, start);
    QFETCH(QString, listFrom);
    QFETCH(QString, open);
    QFETCH(QString, make);
    QFETCH(bool, ok);
    QFETCH(QString, location);
    // Writing C:\Backup\2005\a.zip gives the picker the Backup and 2005 folders to list.
    TestWinePrefix prefix(QStringLiteral("cd"));
    QVERIFY(prefix.isValid());
    QVERIFY(prefix.writeFile(QStringLiteral("C:\\Backup\\2005\\a.zip")));
    // PathType=1 makes the custom choice active, so Browse is enabled.
    TestSettings settings(QByteArray("[Data]\r\nPathType=1\r\n"));

    TfrmPathOption dialog(settings.path());
    dialog.edtLocation->setText(start);
    QString seenStart;
    QString seenCaption;
    // Two levels of modal steps. The outer steps run in the options dialog, register the inner
    // ones, then click Browse. Browse opens the picker modally, and the inner steps run inside it.
    whenModal([&](QWidget *) {
        whenModal([&](QWidget *picker) {
            auto *select = qobject_cast<TfrmDriveSelect *>(picker);
            // Skips any modal widget that is not the picker, such as an unrelated dialog.
            if (!select)
                return;
            seenCaption = select->windowTitle();
            seenStart = select->lstDir->folder();
            if (!open.isEmpty())
                select->lstDir->openRow(
                    select->lstDir->row(select->lstDir->findItems(open, Qt::MatchExactly).value(0)));
            if (!make.isEmpty()) {
                select->edtFolder->setText(make);
                QTest::mouseClick(select->btnAdd, Qt::LeftButton);
            }
            QTest::mouseClick(ok ? select->btnOK : select->btnCancel, Qt::LeftButton);
        });
        QTest::mouseClick(dialog.btnBrowse, Qt::LeftButton);
        // Once Browse returns, no picker may remain as a child of the options dialog.
        QCOMPARE(dialog.findChildren<TfrmDriveSelect *>().size(), 0); // the picker is freed
        // The options dialog is cancelled only to end exec; this test checks the field text, not
        // exec's result.
        QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    });
    dialog.exec();

    QCOMPARE(seenCaption, QStringLiteral("Select Directory"));
    QCOMPARE(seenStart, listFrom);
    QCOMPARE(dialog.edtLocation->text(), location);
    // The made folder must exist under the folder the list started from, whether OK or Cancel was
    // pressed.
    if (!make.isEmpty())
        QVERIFY(directoryExists(includeTrailingBackslash(listFrom) + make));
}

void TestPathOption::pickerTabOrder_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("order");

    // The two pickers differ only at the end of the order: the folder field comes before Make
    // Folder in one and after it in the other.
    QTest::newRow("Select Directory")
        << int(DriveSelect) << QStringList{"cboDrive", "lstDir", "btnOK", "btnCancel", "edtFolder", "btnAdd"};
    QTest::newRow("Find Directory") << int(FindDirectory) << QStringList{"cboDrive",  "lstDir", "btnOK",
                                                                         "btnCancel", "btnAdd", "edtFolder"};
}

// Starts at the first named widget and walks nextInFocusChain once around the ring. Only
// tab-focusable, visible widgets named in the expected list are recorded, in the order met. The
// walk stops on a null link or on returning to the start.
void TestPathOption::pickerTabOrder()
{
    QFETCH(int, kind);
    QFETCH(QStringList, order);
    TestWinePrefix prefix;
    auto dialog = makeDialog(kind);
    dialog->show();

    QWidget *first = dialog->findChild<QWidget *>(order.first());
    QVERIFY(first);
    // The first widget in the expected order must also be the one holding focus when the dialog is
    // shown.
    QCOMPARE(dialog->focusWidget(), first);
    QStringList seen;
    QWidget *w = first;
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && order.contains(w->objectName()) &&
            w->isVisibleTo(dialog.get()))
            seen.append(w->objectName());
        w = w->nextInFocusChain();
    } while (w && w != first);
    QCOMPARE(seen, order);
}

void TestPathOption::captionsAndSizes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<bool>("banded"); // white with the gradient band
    QTest::addColumn<QSize>("list");

    QTest::newRow("Select Directory")
        << int(DriveSelect) << "Select Directory" << QSize(344, 225) << true << true << QSize(329, 97);
    // Outer 334 x 206 on a frame of 4 px borders and a 19 px caption.
    QTest::newRow("Find Directory") << int(FindDirectory) << "Find Directory" << QSize(326, 179) << false
                                    << false << QSize(185, 97);
    // An invalid QSize in the list column means the dialog has no folder list, so the list size
    // check is skipped.
    QTest::newRow("Destination Path Options")
        << int(PathOption) << "Destination Path Options" << QSize(294, 218) << true << true << QSize();
}

void TestPathOption::captionsAndSizes()
{
    QFETCH(int, kind);
    QFETCH(QString, caption);
    QFETCH(QSize, client);
    QFETCH(bool, fixed);
    QFETCH(bool, banded);
    QFETCH(QSize, list);
    TestWinePrefix prefix;
    TestSettings settings;
    auto dialog = makeDialog(kind, settings.path());
    dialog->show();

    QCOMPARE(dialog->windowTitle(), caption);
    QCOMPARE(dialog->size(), client);
    // A dialog counts as fixed-size when its minimum and maximum sizes are equal.
    QCOMPARE(dialog->minimumSize() == dialog->maximumSize(), fixed);
    const QColor background = dialog->palette().color(QPalette::Window);
    if (banded) {
        QCOMPARE(background, QColor(Qt::white));
        auto *band = dialog->findChild<GradientBand *>(QStringLiteral("Image1"));
        QVERIFY(band);
        // The band spans the full client width along the bottom edge. For the options dialog it
        // starts at y = 218 - DefaultHeight.
        QCOMPARE(band->geometry(), QRect(0, client.height() - GradientBand::DefaultHeight, client.width(),
                                         GradientBand::DefaultHeight));
    } else {
        QCOMPARE(background, dialog->palette().color(QPalette::Button));
        QVERIFY(!dialog->findChild<GradientBand *>());
    }
    if (list.isValid())
        QCOMPARE(dialog->findChild<FolderList *>(QStringLiteral("lstDir"))->size(), list);

    // Every control lies inside the window and clear of the band; none overlaps another.
    const int bottom = client.height() - (banded ? GradientBand::DefaultHeight : 0);
    QList<QWidget *> controls;
    // Only direct children are checked, so controls inside the group box are not compared with
    // each other; the group box itself is. The band is left out because controls must stay clear
    // of it.
    for (QWidget *child : dialog->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible() && !qobject_cast<GradientBand *>(child))
            controls.append(child);
    }
    // Requiring at least five controls keeps the layout checks from passing on an empty list.
    QVERIFY(controls.size() >= 5);
    for (QWidget *c : std::as_const(controls)) {
        // QRect right() and bottom() are inclusive (left + width - 1), so "< width" means the
        // control ends inside the window.
        QVERIFY2(c->geometry().left() >= 0 && c->geometry().right() < client.width() &&
                     c->geometry().top() >= 0 && c->geometry().bottom() < bottom,
                 qPrintable(c->objectName()));
        for (QWidget *other : std::as_const(controls))
            QVERIFY2(c == other || !c->geometry().intersects(other->geometry()),
                     qPrintable(c->objectName() + u' ' + other->objectName()));
    }

    if (kind == PathOption) {
        // The static_cast holds because kind PathOption makes makeDialog create a TfrmPathOption.
        auto *options = static_cast<TfrmPathOption *>(dialog.get());
        QCOMPARE(options->rgpPathOption->title(), QStringLiteral(" Archive Files To: "));
        QCOMPARE(radio(*options, 0)->text(), QStringLiteral("Default Data Locations"));
        QCOMPARE(radio(*options, 1)->text(), QStringLiteral("Custom Data Locations"));
        QCOMPARE(options->lblLocation->text(), QStringLiteral("Custom Data Location"));
        QCOMPARE(options->btnBrowse->text(), QStringLiteral("..."));
        QCOMPARE(options->btnBrowse->toolTip(), QStringLiteral("Browse For Folder"));
        QCOMPARE(options->btnOK->text(), QStringLiteral("OK"));
        QCOMPARE(options->btnCancel->text(), QStringLiteral("Cancel"));
    } else {
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("btnAdd"))->text(),
                 QStringLiteral("Make Folder"));
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("btnOK"))->text(), QStringLiteral("OK"));
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("btnCancel"))->text(),
                 QStringLiteral("Cancel"));
    }
}

void TestPathOption::findDirectoryPlacedAndResizable()
{
    TestWinePrefix prefix;
    TfrmFindDirectory dialog;
    dialog.show();
    const QRect usable = dialog.screen()->availableGeometry();
    // The window opens at DesignedPosition, measured from the top-left of the screen's available
    // area.
    QCOMPARE(dialog.pos(), usable.topLeft() + TfrmFindDirectory::DesignedPosition);

    // A larger window gives the list the room; the buttons stay under it.
    dialog.resize(480, 320);
    QVERIFY(dialog.lstDir->width() > 185 && dialog.lstDir->height() > 97);
    // bottom() is inclusive, so "+ 9" leaves 8 empty pixel rows between the list and the buttons.
    QCOMPARE(dialog.btnOK->y(), dialog.lstDir->geometry().bottom() + 9);
    QVERIFY(dialog.btnAdd->geometry().right() < dialog.width());
    QVERIFY(!dialog.btnAdd->geometry().intersects(dialog.lstDir->geometry()));
}

// QTEST_MAIN creates the application object and runs the private slots in order. The moc include
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestPathOption)
#include "tst_pathoption.moc"
