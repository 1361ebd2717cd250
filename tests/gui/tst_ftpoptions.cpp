// The FTP Options dialog: what it shows from the Settings File, its rules for the site, the date
// boxes and the names, what OK, the close box and Escape store, and the test log-in against a
// local server; screenshots of both pages on request (TESSARY_SHOTS).
#include "base/contact.h"
#include "base/settingsfile.h"
#include "gui/shapebutton.h"
#include "gui/tfrmftp.h"
#include "support/ftpserver.h"
#include "support/screenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// A Settings File of the test's own (passwords in a secrets file beside it).
class TestSettings {
public:
    // Every file starts with a Secrets section sending passwords to file "s" in the same temporary
    // directory, followed by the caller's sections.
    explicit TestSettings(const QString &sections = {})
    {
        m_path = m_dir.filePath(QStringLiteral("Tessary_Archive_Agent.INI"));
        QFile file(m_path);
        // If the file cannot be opened it stays empty, and the checks on stored values fail later.
        if (file.open(QIODevice::WriteOnly))
            file.write((QStringLiteral("[Secrets]\nStore=file\nFile=%1\n").arg(m_dir.filePath(QStringLiteral("s"))) +
                        sections)
                           .toUtf8());
        file.close();
    }
    QString path() const { return m_path; }
    // readValues yields an optional; an unreadable file gives empty values instead of an error.
    SettingsValues values() const { return SettingsFile(m_path).readValues().value_or(SettingsValues()); }
    QString text() const
    {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    // The temporary directory, the INI file and the secrets file are removed when TestSettings
    // goes out of scope, so tests never share files.
    QTemporaryDir m_dir;
    QString m_path;
};

// Custom=0 selects the default site (site index 0) while still carrying stored custom values for
// URL, user name, path and password.
const QString Stored = QStringLiteral("[FTP]\nCustom=0\nURL=dealer.example\nUserName=store\nPassword=pw\n"
                                      "Path=\\stores\\\nCustomName=Store1\nPassive=1\n");

QRadioButton *radio(QGroupBox *group, int index)
{
    // Radio buttons are named after their group plus an index, e.g. "rgpFTPSite1" for the second
    // button of rgpFTPSite.
    return group->findChild<QRadioButton *>(group->objectName() + QString::number(index));
}

} // namespace

class TestFtpOptions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsStoredValuesGreyed();
    void defaultSiteStoresTheDefaults();
    void dateBoxes_data();
    void dateBoxes();
    void names();
    void closeBoxSavesEscapeDoesNot();
    void failedSaveChangesNothing();
    void downPathOption();
    void testLogInBrowsesTheSite();
    void securityIsStoredAndTheCaFileKept();
};

void TestFtpOptions::showsStoredValuesGreyed()
{
    TestSettings settings(Stored + QStringLiteral("[FTPDown]\nDownCust=1\nDownPath=C:\\Down\nToday=1\nByName=1\n"
                                                  "NameCount=2\nName1=Store2\nName2=Store1\n"));
    TfrmFtp dialog(settings.path());
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("FTP Options"));
    QCOMPARE(dialog.siteIndex(), 0);
    QCOMPARE(dialog.edtUrl->text(), QStringLiteral("dealer.example"));
    QCOMPARE(dialog.edtUserName->text(), QStringLiteral("store"));
    QCOMPARE(dialog.edtPath->text(), QStringLiteral("\\stores\\"));
    QCOMPARE(dialog.edtPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(dialog.edtCustomName->text(), QStringLiteral("Store1"));
    QVERIFY(dialog.cbxPassive->isChecked());
    // With the default site chosen, the site fields and both log-in buttons are disabled; the
    // custom name stays editable.
    for (QWidget *w : std::initializer_list<QWidget *>{dialog.edtUrl, dialog.edtPath, dialog.edtUserName,
                                                       dialog.edtPassword, dialog.btnLogIn, dialog.btnLogOff})
        QVERIFY(!w->isEnabled());
    QVERIFY(dialog.edtCustomName->isEnabled());
    QVERIFY(dialog.ftpClientDirectory->isHidden());
    shoot(dialog, QStringLiteral("ftpoptions-setup"), 200);

    dialog.pageControl->setCurrentIndex(1);
    // DownCust=1 selects the second download-path option, so the stored path is shown and
    // editable.
    QCOMPARE(dialog.downPathIndex(), 1);
    QCOMPARE(dialog.edtDownPath->text(), QStringLiteral("C:\\Down"));
    QVERIFY(dialog.edtDownPath->isEnabled());
    QVERIFY(dialog.cbxToday->isChecked());
    QVERIFY(dialog.lbxNames->isVisible());
    QCOMPARE(dialog.lbxNames->count(), 2);
    // Name2=Store1 comes first because the list is sorted, not kept in file order.
    QCOMPARE(dialog.lbxNames->item(0)->text(), QStringLiteral("Store1")); // sorted
    shoot(dialog, QStringLiteral("ftpoptions-download"), 200);
    dialog.btnCancel->click();
}

void TestFtpOptions::defaultSiteStoresTheDefaults()
{
    TestSettings settings(Stored);
    TfrmFtp dialog(settings.path());
    dialog.show();
    // Choosing the custom site enables the fields but keeps the stored values in them.
    radio(dialog.rgpFTPSite, 1)->click();
    QVERIFY(dialog.edtUrl->isEnabled());
    QCOMPARE(dialog.edtUrl->text(), QStringLiteral("dealer.example")); // still the stored values
    // Going back to the default site fills in the fixed default values.
    radio(dialog.rgpFTPSite, 0)->click();
    QCOMPARE(dialog.edtUserName->text(), QStringLiteral("anonymous"));
    QCOMPARE(dialog.edtUrl->text(), QString::fromLatin1(Contact::FtpSite));
    QCOMPARE(dialog.edtPath->text(), QStringLiteral("\\incoming\\"));
    QCOMPARE(dialog.edtPassword->text(), QString::fromLatin1(Contact::SupportEmail));
    dialog.btnOK->click();
    QVERIFY(dialog.saveError().isEmpty());

    const Settings::FtpSettings ftp = Settings::readFtpSection(settings.values());
    QCOMPARE(ftp.custom, 0);
    QCOMPARE(ftp.url, QString::fromLatin1(Contact::FtpSite));
    QCOMPARE(ftp.userName, QStringLiteral("anonymous"));
    QCOMPARE(ftp.password, QString::fromLatin1(Contact::SupportEmail));
    QCOMPARE(ftp.customName, QStringLiteral("Store1"));
    QVERIFY(ftp.passive);
    // After OK the password key is absent from the FTP section; the secret went to the secrets
    // file.
    QVERIFY(!IniDocument::parse(settings.text().toUtf8()).value(Settings::SectionFtp, Settings::KeyPassword));
    QVERIFY(!settings.text().contains(QString::fromLatin1(Contact::SupportEmail))); // the secret is not in the file
}

// A save the secret store refuses changes nothing: the new custom name is not in force either.
void TestFtpOptions::failedSaveChangesNothing()
{
    TestSettings settings(Stored);
    // The same "s" file TestSettings named as the secret store.
    const QString store = QFileInfo(settings.path()).absoluteDir().filePath(QStringLiteral("s"));
    {
        QFile file(store);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // An empty store file, readable by others: the checks below expect the secret store to refuse
    // saving into it.
    QVERIFY(QFile::setPermissions(store, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    const QString before = settings.text();
    TfrmFtp dialog(settings.path());
    dialog.show();
    dialog.edtCustomName->setText(QStringLiteral("Store9"));
    dialog.edtPassword->setText(QStringLiteral("new-pw"));
    QString box;
    // The failed save shows a modal box from inside btnOK's click. This queued call records that
    // box's text and closes it so the click can return.
    QTimer::singleShot(0, [&box] {
        if (auto *shown = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            box = shown->text();
            shown->done(1);
        }
    });
    dialog.btnOK->click();
    QVERIFY2(box.contains(QStringLiteral("could not be saved")), qPrintable(box));
    QVERIFY(!dialog.saveError().isEmpty());
    // The file is compared byte for byte, so not even the unrelated custom name was written.
    QCOMPARE(settings.text(), before);
    QCOMPARE(Settings::readFtpSection(settings.values()).customName, QStringLiteral("Store1"));
}

void TestFtpOptions::dateBoxes_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QStringList>("checked");
    const QString all = QStringLiteral("cbxDownloadAll"), today = QStringLiteral("cbxToday"),
                  yesterday = QStringLiteral("cbxYesterday"), week = QStringLiteral("cbxPrevWeek");
    QTest::newRow("today and yesterday") << QStringList{today, yesterday} << QStringList{today, yesterday};
    // Checking the previous week clears both single days.
    QTest::newRow("week clears today and yesterday") << QStringList{today, yesterday, week} << QStringList{week};
    QTest::newRow("all clears the days") << QStringList{today, yesterday, all} << QStringList{all};
    QTest::newRow("today clears all and week") << QStringList{all, today} << QStringList{today};
    // Clicking today a second time unchecks it and leaves yesterday as it was.
    QTest::newRow("clearing changes nothing else") << QStringList{today, yesterday, today} << QStringList{yesterday};
}

void TestFtpOptions::dateBoxes()
{
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, checked);
    TestSettings settings;
    TfrmFtp dialog(settings.path());
    dialog.show();
    dialog.pageControl->setCurrentIndex(1);
    for (const QString &name : clicks)
        dialog.findChild<QCheckBox *>(name)->click();
    QStringList on;
    // The boxes are read in a fixed order (all, today, yesterday, week), and the data lists follow
    // that same order.
    for (QCheckBox *box : {dialog.cbxDownloadAll, dialog.cbxToday, dialog.cbxYesterday, dialog.cbxPrevWeek})
        if (box->isChecked())
            on.append(box->objectName());
    QCOMPARE(on, checked);
    dialog.btnCancel->click();
}

void TestFtpOptions::names()
{
    TestSettings settings(QStringLiteral("[FTPDown]\nByName=1\nNameCount=10\n") + [] {
        QString keys;
        for (int i = 1; i <= 10; ++i)
            keys += QStringLiteral("Name%1=n%2\n").arg(i).arg(i, 2, 10, QLatin1Char('0'));
        return keys;
    }());
    TfrmFtp dialog(settings.path());
    dialog.show();
    dialog.pageControl->setCurrentIndex(1);
    QCOMPARE(dialog.lbxNames->count(), 10);
    // Each Add clears the edit box. "zeta" matches "Zeta" regardless of case and is not added
    // again, and "" is never added, so 10 + 2 = 12.
    for (const char *name : {"Zeta", "zeta", "", "alpha"}) {
        dialog.edtName->setText(QString::fromLatin1(name));
        dialog.btnAdd->click();
        QVERIFY(dialog.edtName->text().isEmpty());
    }
    QCOMPARE(dialog.lbxNames->count(), 12); // "zeta" once, "" never
    // The sorted list ignores case: alpha, n01 to n10, Zeta, so Zeta is at index 11.
    for (int i : {0, 1, 2})
        dialog.lbxNames->item(i)->setSelected(true); // alpha, n01, n02
    dialog.lbxNames->item(11)->setSelected(true);    // Zeta
    dialog.btnDelete->click();
    // Four selected names deleted: 12 - 4 = 8.
    QCOMPARE(dialog.lbxNames->count(), 8);
    // Unchecking by-name hides the list, yet the remaining names are still stored on OK.
    dialog.cbxName->click(); // hidden, but the names stay
    QVERIFY(dialog.lbxNames->isHidden());
    dialog.btnOK->click();

    const Settings::FtpDownSettings down = Settings::readFtpDownSection(settings.values());
    QVERIFY(!down.byName);
    QCOMPARE(down.names, (QStringList{QStringLiteral("n03"), QStringLiteral("n04"), QStringLiteral("n05"),
                                      QStringLiteral("n06"), QStringLiteral("n07"), QStringLiteral("n08"),
                                      QStringLiteral("n09"), QStringLiteral("n10")}));
    QVERIFY(settings.text().contains(QStringLiteral("NameCount=8")));
    // The old Name10 line remains in the file, but NameCount=8 means readers never reach it.
    QVERIFY(settings.text().contains(QStringLiteral("Name10=n10"))); // beyond the count, left unread
}

void TestFtpOptions::closeBoxSavesEscapeDoesNot()
{
    {
        TestSettings settings(Stored);
        TfrmFtp dialog(settings.path());
        dialog.show();
        dialog.edtCustomName->setText(QStringLiteral("Changed"));
        // Escape closes without storing the changed name.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(Settings::readFtpSection(settings.values()).customName, QStringLiteral("Store1"));
    }
    {
        TestSettings settings(Stored);
        TfrmFtp dialog(settings.path());
        dialog.show();
        dialog.edtCustomName->setText(QStringLiteral("Changed"));
        // The close box stores the edits, just as OK does.
        dialog.close();
        QCOMPARE(Settings::readFtpSection(settings.values()).customName, QStringLiteral("Changed"));
    }
}

void TestFtpOptions::downPathOption()
{
    TestSettings settings(QStringLiteral("[FTPDown]\nDownCust=0\nDownPath=C:\\Kept\n"));
    TfrmFtp dialog(settings.path());
    dialog.show();
    dialog.pageControl->setCurrentIndex(1);
    // With DownCust=0 the edit box is empty even though DownPath holds C:\Kept.
    QVERIFY(dialog.edtDownPath->text().isEmpty());
    QVERIFY(!dialog.edtDownPath->isEnabled());
    QVERIFY(!dialog.btnDownPath->isEnabled());
    radio(dialog.rgpDownPathOpt, 1)->click();
    QVERIFY(dialog.edtDownPath->isEnabled());
    QVERIFY(dialog.btnDownPath->isEnabled());
    dialog.btnOK->click(); // no folder picked: stored empty
    const Settings::FtpDownSettings down = Settings::readFtpDownSection(settings.values(), QStringLiteral("x"));
    QCOMPARE(down.downCust, 1);
    // The empty edit box is stored, so C:\Kept is not kept.
    QCOMPARE(down.downPath, QString());
}

void TestFtpOptions::testLogInBrowsesTheSite()
{
    // A real local FTP server, so log-in and listing go over the network.
    FtpTestServer server(FtpTestServer::Pyftpdlib);
    QVERIFY2(server.start(), qPrintable(server.error()));
    QVERIFY(QDir(server.root()).mkpath(QStringLiteral("incoming/store1")));
    // Custom=1 makes the site fields active, and they point at the local server's address and
    // account.
    TestSettings settings(QStringLiteral("[FTP]\nCustom=1\nURL=%1\nUserName=%2\nPassword=%3\n")
                              .arg(server.address(), server.userName(), server.password()));
    TfrmFtp dialog(settings.path());
    dialog.show();
    QStringList boxes;
    QTimer answer;
    // Every 50 ms the timer finds any visible platform message box, records its non-empty label
    // texts and clicks its OK. Without this the log-in messages would block the test.
    connect(&answer, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("PlatformMessageBox") && w->isVisible()) {
                for (QLabel *label : w->findChildren<QLabel *>())
                    if (!label->text().isEmpty())
                        boxes.append(label->text());
                if (auto *ok = w->findChild<QPushButton *>(QStringLiteral("btnOK")))
                    ok->click();
            }
        }
    });
    answer.start(50);
    dialog.btnLogIn->click();
    QVERIFY(dialog.ftpClientDirectory->isVisible());
    // Listing is asynchronous, so the test waits up to 10 s for the root folder to show
    // "incoming".
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.ftpClientDirectory->findItems(QStringLiteral("incoming"), Qt::MatchExactly).isEmpty(),
                             10000);
    QVERIFY(boxes.contains(QStringLiteral("You are now Connected to the FTP Site")));
    QListWidgetItem *incoming = dialog.ftpClientDirectory->findItems(QStringLiteral("incoming"), Qt::MatchExactly).first();
    // A double-click opens a folder; the single clicks below only choose a path.
    Q_EMIT dialog.ftpClientDirectory->itemDoubleClicked(incoming);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.ftpClientDirectory->findItems(QStringLiteral("store1"), Qt::MatchExactly).isEmpty(),
                             10000);
    // A click takes the folder clicked; ".." its parent.
    Q_EMIT dialog.ftpClientDirectory->itemPressed(
        dialog.ftpClientDirectory->findItems(QStringLiteral("store1"), Qt::MatchExactly).first());
    QCOMPARE(dialog.edtPath->text(), QStringLiteral("\\incoming\\store1\\"));
    Q_EMIT dialog.ftpClientDirectory->itemPressed(dialog.ftpClientDirectory->item(0));
    // The list now shows \incoming\, so ".." (item 0) gives the root, "\".
    QCOMPARE(dialog.edtPath->text(), QStringLiteral("\\"));
    shoot(dialog, QStringLiteral("ftpoptions-browse"), 200);
    dialog.btnLogOff->click();
    QVERIFY(dialog.ftpClientDirectory->isHidden());

    // A site nobody answers at.
    dialog.edtUrl->setText(QStringLiteral("127.0.0.1:%1").arg(FtpTestServer::freePort()));
    boxes.clear();
    dialog.btnLogIn->click();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.filter(QStringLiteral("There was an error Logging in to the FTP Site")).isEmpty(),
                             10000);

    // A refused password: the log-in failed, and the site is never said to be connected.
    dialog.edtUrl->setText(server.address());
    dialog.edtPassword->setText(QStringLiteral("wrong"));
    boxes.clear();
    dialog.btnLogIn->click();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.filter(QStringLiteral("There was an error Logging in to the FTP Site")).isEmpty(),
                             10000);
    // Gives a late "connected" message time to appear before its absence is asserted.
    QTest::qWait(100);
    QVERIFY2(!boxes.contains(QStringLiteral("You are now Connected to the FTP Site")), qPrintable(boxes.join(u'|')));
    dialog.btnCancel->click();
}

void TestFtpOptions::securityIsStoredAndTheCaFileKept()
{
    // Stored ends in the FTP section, so these two keys belong to it.
    TestSettings settings(Stored + QStringLiteral("Security=2\nCAFile=/etc/store-ca.pem\n"));
    TfrmFtp dialog(settings.path());
    dialog.show();
    // Stored value 2 is shown as "Implicit TLS"; index 1 is then stored as 1.
    QCOMPARE(dialog.cboSecurity->currentText(), QStringLiteral("Implicit TLS"));
    dialog.cboSecurity->setCurrentIndex(1);
    dialog.btnOK->click();
    const Settings::FtpSettings ftp = Settings::readFtpSection(settings.values());
    QCOMPARE(ftp.security, 1);
    QCOMPARE(ftp.caFile, QStringLiteral("/etc/store-ca.pem")); // no control edits it: kept as it was
    QVERIFY(settings.text().contains(QStringLiteral("Security=1")));
}

QTEST_MAIN(TestFtpOptions)
#include "tst_ftpoptions.moc"
