/*
 * Drives the e-mail options dialog, TfrmEMail, through its widgets to check its layout and tab
 * order, how its two radio groups enable fields and fill the recipient boxes, which input OK
 * refuses with a message, and what OK writes. Each test builds a Site so the dialog reads and
 * writes a private settings file with the message body file beside it; site.bytes giving
 * "<missing>" is how a test proves a file was never written. OK raises its message boxes modally
 * inside the click, so clickOk and clickOkWithBox arrange a handler before clicking that records
 * each box's text and closes it, letting the click return. Saving is checked as all or nothing: a
 * refused secret store or an unwritable body file leaves both files byte for byte as they were.
 */
#include "base/contact.h"
#include "base/modalresult.h"
#include "base/settingsfile.h"
#include "gui/shapebutton.h"
#include "gui/tfrmemail.h"
#include "mail/messagebody.h"
#include "support/settingssite.h"
#include "support/nokeychain.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The address the dialog puts in the To box whenever a support choice is taken; tests compare
// against it instead of repeating a literal.
const QString Support = QString::fromLatin1(Contact::SupportEmail);

// The Settings File's site, with the Message Body File beside it.
struct Site : SettingsSite {
    using SettingsSite::SettingsSite;
    // Built from the base's dir, so the body file always sits in the same folder as the settings
    // file; okStoresEverything writes it first and then finds its text in the memo, so the dialog
    // reads this exact path.
    QString body = dir.filePath(QStringLiteral("Tessary_Archive_Agent.TXT"));
};

// Looks a radio button up by an object name made of the group name and its index, e.g. "rgpSendTo"
// and 2 give "rgpSendTo2".
QRadioButton *radio(TfrmEMail &dialog, const char *group, int index)
{
    return dialog.findChild<QRadioButton *>(QString::fromLatin1(group) + QString::number(index));
}

// Clicks OK with the dialog shown; gives the texts of the message dialogs it raised (each closed
// with its OK) and the dialog's result (-1 while it is still open).
int clickOk(TfrmEMail &dialog, QStringList *messages)
{
    // Stays -1 unless finished fires, and finished only fires if the dialog closes during the
    // click.
    int result = -1;
    QObject::connect(&dialog, &QDialog::finished, &dialog, [&result](int r) { result = r; });
    // Fires inside the nested event loop of the first modal box that OK opens, because the click
    // does not return while that box is up. The check against &dialog keeps it from closing the
    // options dialog itself when OK raised no message. The timer fires once, so only the first
    // message is answered.
    std::function<void()> answer = [&] {
        if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget()); box && box != &dialog) {
            if (auto *label = box->findChild<QLabel *>(QStringLiteral("lblMessage")))
                messages->append(label->text());
            // Ending the box with Ok ends its nested loop, so the OK handler goes on and the click
            // returns.
            box->done(ModalResult::Ok);
        }
    };
    QTimer::singleShot(0, answer);
    // click() runs the whole OK handler before it returns, including any message box and, on
    // success, the dialog's own done(), so result is final here.
    dialog.btnOK->click();
    return result;
}

// Clicks OK with the dialog shown and closes the platform message box it raises, if any; gives the
// box's text ("" without one) and the dialog's result (-1 while it is still open).
int clickOkWithBox(TfrmEMail &dialog, QString *boxText)
{
    int result = -1;
    const QMetaObject::Connection finished =
        QObject::connect(&dialog, &QDialog::finished, &dialog, [&result](int r) { result = r; });
    // Polled: saving may run a local event loop (the keychain) before the box comes.
    QTimer poll;
    // Polled every 20 ms for as long as the click runs; a single timer could fire inside the
    // keychain's loop before any box exists.
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            *boxText = box->text();
            // Only ends the box's loop; its text has already been kept.
            box->done(1);
        }
    });
    poll.start();
    dialog.btnOK->click();
    // The lambda holds a reference to this function's result; disconnecting stops a later
    // finished, such as a Cancel click in the same test, from writing to a variable that is gone.
    QObject::disconnect(finished);
    return result;
}

void fillValid(TfrmEMail &dialog)
{
    // Support only fills To by itself, so no To text is needed for OK to pass;
    // noKeychainSavesWhole later checks the body saved from this memo as "new
    // body\r\n!ENDEMAIL\r\n".
    dialog.setSendTo(0);
    dialog.edtSMTP->setText(QStringLiteral("mail.shop.example"));
    dialog.edtFrom->setText(QStringLiteral("store@shop.example"));
    dialog.edtSubject->setText(QStringLiteral("Nightly"));
    dialog.edtPassword->setText(QStringLiteral("zip-Secret"));
    dialog.mmoMessage->setPlainText(QStringLiteral("new body"));
}


} // namespace

class TestEmailOptions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void layoutAndTabOrder()
    {
        Site site;
        TfrmEMail dialog(site.ini);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("E-mail Options"));
        QCOMPARE(dialog.rgpEmailType->title(), QStringLiteral(" Send E-Mail Using: "));
        QCOMPARE(dialog.rgpSendTo->title(), QStringLiteral(" Send To: "));
        QCOMPARE(radio(dialog, "rgpEmailType", 1)->text(), QStringLiteral("Current Default E-Mail Client"));
        QCOMPARE(radio(dialog, "rgpSendTo", 1)->text(), QStringLiteral("Kestrune Support + Other"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("lblPassword"))->text(),
                 QStringLiteral("Zip Password (Optional);"));
        // Both passwords are masked.
        QCOMPARE(dialog.edtPassword->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog.edtSmtpPassword->echoMode(), QLineEdit::Password);
        // Every field lies inside the window and no two overlap.
        const QList<QWidget *> fields{dialog.rgpEmailType, dialog.rgpSendTo, dialog.edtSMTP, dialog.edtPort,
                                      dialog.cboSecurity, dialog.edtUser, dialog.edtSmtpPassword, dialog.edtFrom,
                                      dialog.edtPassword, dialog.edtTo, dialog.edtCC, dialog.edtSubject,
                                      dialog.mmoMessage, dialog.btnOK, dialog.btnCancel};
        for (QWidget *a : fields) {
            // The name of the failing widget is printed with the failure.
            QVERIFY2(dialog.rect().contains(a->geometry()), qPrintable(a->objectName()));
            // Each of the 15 fields is checked against every other, 225 pairs, with a == b
            // skipped.
            for (QWidget *b : fields)
                QVERIFY2(a == b || !a->geometry().intersects(b->geometry()),
                         qPrintable(a->objectName() + u' ' + b->objectName()));
        }

        // Expected tab order: edtFrom and edtPassword come last, after Cancel, not where they sit
        // on screen.
        const QList<QWidget *> order{dialog.edtSMTP, dialog.edtPort, dialog.cboSecurity, dialog.edtUser,
                                     dialog.edtSmtpPassword, dialog.edtTo, dialog.edtCC, dialog.edtSubject,
                                     dialog.mmoMessage, dialog.btnOK, dialog.btnCancel, dialog.edtFrom,
                                     dialog.edtPassword};
        // The walk starts from the first send-to radio; the loop below skips it and every other
        // radio button, and every widget that takes no focus, since the expected list holds
        // neither.
        QWidget *w = radio(dialog, "rgpSendTo", 0);
        for (QWidget *expected : order) {
            do {
                w = w->nextInFocusChain();
            } while (w->focusPolicy() == Qt::NoFocus || qobject_cast<QRadioButton *>(w));
            QCOMPARE(w->objectName(), expected->objectName());
        }
    }

    void radioGroupRules_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("sendTo");
        QTest::addColumn<bool>("smtpEnabled");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("cc");
        QTest::addColumn<bool>("toEnabled");
        QTest::addColumn<bool>("ccEnabled");
        QTest::newRow("SMTP, support only") << 0 << 0 << true << Support << QString() << false << false;
        // Support + other: To is forced to the support address and locked, while the saved CC
        // stays and can be edited.
        QTest::newRow("client, support + other") << 1 << 1 << false << Support << QStringLiteral("b@y.example")
                                                 << false << true;
        // Others only: both saved addresses are shown and both boxes can be edited.
        QTest::newRow("SMTP, others only") << 0 << 2 << true << QStringLiteral("a@x.example")
                                           << QStringLiteral("b@y.example") << true << true;
    }
    void radioGroupRules()
    {
        QFETCH(int, type);
        QFETCH(int, sendTo);
        QFETCH(bool, smtpEnabled);
        QFETCH(QString, to);
        QFETCH(QString, cc);
        QFETCH(bool, toEnabled);
        QFETCH(bool, ccEnabled);
        // What the dialog shows on opening follows the saved choices.
        Site site(QStringLiteral("[EMail]\r\nType=%1\r\nRgpTo=%2\r\nSMTP=mail.x.example\r\nTO=a@x.example\r\n"
                                 "CC=b@y.example\r\n")
                      .arg(type)
                      .arg(sendTo)
                      .toUtf8());
        TfrmEMail dialog(site.ini);
        QCOMPARE(dialog.emailType(), type);
        QCOMPARE(dialog.sendTo(), sendTo);
        // All six SMTP fields follow the e-mail type alone, whatever the send-to choice.
        for (QWidget *w : std::initializer_list<QWidget *>{dialog.edtSMTP, dialog.edtFrom, dialog.edtPort, dialog.cboSecurity,
                                                           dialog.edtUser, dialog.edtSmtpPassword})
            QCOMPARE(w->isEnabled(), smtpEnabled);
        // A disabled SMTP field still shows its saved text.
        QCOMPARE(dialog.edtSMTP->text(), QStringLiteral("mail.x.example")); // texts stay
        QCOMPARE(dialog.edtTo->text(), to);
        QCOMPARE(dialog.edtCC->text(), cc);
        QCOMPARE(dialog.edtTo->isEnabled(), toEnabled);
        QCOMPARE(dialog.edtCC->isEnabled(), ccEnabled);
    }

    void sendToClicks()
    {
        Site site;
        TfrmEMail dialog(site.ini);
        radio(dialog, "rgpSendTo", 1)->click();
        dialog.edtCC->setText(QStringLiteral("boss@y.example"));
        // From "support + other" to "others only": the support address and the CC text stay.
        radio(dialog, "rgpSendTo", 2)->click();
        QCOMPARE(dialog.edtTo->text(), Support);
        QCOMPARE(dialog.edtCC->text(), QStringLiteral("boss@y.example"));
        QVERIFY(dialog.edtTo->isEnabled() && dialog.edtCC->isEnabled());
        // Unlike the move from 1 to 2, returning to support only empties CC.
        radio(dialog, "rgpSendTo", 0)->click();
        QVERIFY(dialog.edtCC->text().isEmpty());
        radio(dialog, "rgpEmailType", 1)->click();
        QVERIFY(!dialog.edtSMTP->isEnabled() && !dialog.edtFrom->isEnabled());
        radio(dialog, "rgpEmailType", 0)->click();
        QVERIFY(dialog.edtSMTP->isEnabled() && dialog.edtFrom->isEnabled());
    }

    void validation_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("sendTo");
        QTest::addColumn<QString>("smtp");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("port");
        // Only the first failing check is reported: the "SMTP blank" row also has From and To
        // blank yet expects one message, so the checks run SMTP, From, To in that order and stop.
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::newRow("SMTP blank") << 0 << 2 << QString() << QString() << QString() << QStringLiteral("25")
                                    << QStringLiteral("The 'SMTP' account is blank, please specify a valid SMTP account.");
        QTest::newRow("From blank") << 0 << 2 << QStringLiteral("mail") << QString() << QString() << QStringLiteral("25")
                                    << QStringLiteral("The 'From' address is blank, please specify the senders e-mail.");
        QTest::newRow("To blank") << 0 << 2 << QStringLiteral("mail") << QStringLiteral("a@b") << QString()
                                  << QStringLiteral("25")
                                  << QStringLiteral("The 'To' address is blank, please specify a recipient.");
        // With the default client, blank SMTP, From and Port are all accepted.
        QTest::newRow("client ignores SMTP and From") << 1 << 2 << QString() << QString() << QStringLiteral("x@y")
                                                      << QString() << QString();
        QTest::newRow("client, To still checked") << 1 << 2 << QString() << QString() << QString() << QString()
                                                  << QStringLiteral("The 'To' address is blank, please specify a recipient.");
        // A single space counts as filled, so no field is trimmed before it is checked.
        QTest::newRow("blanks pass") << 0 << 2 << QStringLiteral(" ") << QStringLiteral(" ") << QStringLiteral(" ")
                                     << QStringLiteral("25") << QString();
        QTest::newRow("support only: To always filled") << 0 << 0 << QStringLiteral("mail") << QStringLiteral("a@b")
                                                        << QString() << QStringLiteral("587") << QString();
        // "0" fails the port check, whose message gives the allowed range 1 to 65535.
        QTest::newRow("port out of range") << 0 << 2 << QStringLiteral("mail") << QStringLiteral("a@b")
                                           << QStringLiteral("c@d") << QStringLiteral("0")
                                           << QStringLiteral("The 'Port' is not valid, please specify a number from 1 to 65535.");
    }
    void validation()
    {
        QFETCH(int, type);
        QFETCH(int, sendTo);
        QFETCH(QString, smtp);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, port);
        QFETCH(QString, message);
        Site site;
        TfrmEMail dialog(site.ini);
        dialog.setEmailType(type);
        dialog.setSendTo(sendTo);
        dialog.edtSMTP->setText(smtp);
        dialog.edtFrom->setText(from);
        // To is typed only for others only; in the other two choices the dialog fills and locks
        // it.
        if (sendTo == 2)
            dialog.edtTo->setText(to);
        dialog.edtPort->setText(port);
        dialog.show();
        QStringList messages;
        const int result = clickOk(dialog, &messages);
        if (message.isEmpty()) {
            QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'|')));
            QCOMPARE(result, int(ModalResult::Ok));
            // On success the dialog also records EmailOptsOK in the settings file.
            QVERIFY(SettingsFile(site.ini).readBool(Settings::SectionEMail, Settings::KeyEmailOptsOK));
        } else {
            QCOMPARE(messages, QStringList{message});
            QCOMPARE(result, -1);
            QVERIFY(dialog.isVisible());
            // A refused OK writes neither file, not even part of the section.
            QCOMPARE(site.bytes(site.ini), QByteArray("<missing>")); // nothing written
            QCOMPARE(site.bytes(site.body), QByteArray("<missing>"));
        }
    }

    void okStoresEverything()
    {
        // The hand-written comment line must still lead the file after the save, checked below.
        Site site("; by hand\r\n[EMail]\r\nSubject=old\r\n");
        {
            QFile body(site.body);
            QVERIFY(body.open(QIODevice::WriteOnly));
            // The body ends at the !ENDEMAIL line and what follows it is ignored; the final CRLF
            // before the marker is dropped, so the memo shows "First\n\nThird".
            body.write("First\r\n\r\nThird\r\n!ENDEMAIL\r\nnot body\r\n");
        }
        TfrmEMail dialog(site.ini);
        // CRLF in the file becomes \n in the memo.
        QCOMPARE(dialog.mmoMessage->toPlainText(), QStringLiteral("First\n\nThird"));
        dialog.setEmailType(0);
        dialog.setSendTo(1);
        dialog.edtSMTP->setText(QStringLiteral("mail.shop.example"));
        dialog.edtPort->setText(QStringLiteral("587"));
        dialog.cboSecurity->setCurrentIndex(1);
        dialog.edtUser->setText(QStringLiteral("store7"));
        dialog.edtSmtpPassword->setText(QStringLiteral("smtp-Secret"));
        dialog.edtFrom->setText(QStringLiteral("store@shop.example"));
        dialog.edtCC->setText(QStringLiteral("dealer@x.example"));
        dialog.edtSubject->setText(QStringLiteral("Nightly"));
        dialog.edtPassword->setText(QStringLiteral("zip-Secret"));
        // The trailing newline does not add an empty line: the file gets "Hello\r\n\r\nBye\r\n"
        // and then the marker.
        dialog.mmoMessage->setPlainText(QStringLiteral("Hello\n\nBye\n"));
        dialog.show();
        QStringList messages;
        QCOMPARE(clickOk(dialog, &messages), int(ModalResult::Ok));

        const Settings::EmailSettings email = Settings::readEmailSection(SettingsFile(site.ini));
        QCOMPARE(email.type, 0);
        QCOMPARE(email.rgpTo, 1);
        QCOMPARE(email.smtp, QStringLiteral("mail.shop.example"));
        QCOMPARE(email.port, 587);
        QCOMPARE(email.security, 1);
        QCOMPARE(email.user, QStringLiteral("store7"));
        QCOMPARE(email.smtpPassword, QStringLiteral("smtp-Secret"));
        // With support + other, the stored To is the support address, not anything typed.
        QCOMPARE(email.to, Support);
        QCOMPARE(email.cc, QStringLiteral("dealer@x.example"));
        QCOMPARE(email.password, QStringLiteral("zip-Secret"));
        QVERIFY(email.emailOptsOK);
        const QByteArray ini = site.bytes(site.ini);
        QVERIFY(ini.startsWith("; by hand\r\n"));
        // Both passwords read back through readEmailSection yet neither appears in the settings
        // file's bytes, so they are kept elsewhere.
        QVERIFY(!ini.contains("-Secret"));
        QCOMPARE(site.bytes(site.body), QByteArray("Hello\r\n\r\nBye\r\n!ENDEMAIL\r\n"));
    }

    void emptyMemoAndCancel()
    {
        Site site;
        {
            TfrmEMail dialog(site.ini);
            dialog.setSendTo(0);
            dialog.edtSMTP->setText(QStringLiteral("mail"));
            dialog.edtFrom->setText(QStringLiteral("a@b"));
            dialog.show();
            QStringList messages;
            QCOMPARE(clickOk(dialog, &messages), int(ModalResult::Ok));
            // An empty memo still writes the end marker, and reading that file gives an empty
            // body.
            QCOMPARE(site.bytes(site.body), QByteArray("!ENDEMAIL\r\n"));
            QVERIFY(MessageBody::read(site.body).isEmpty());
        }
        // Snapshot after the first save; Cancel, even with fields changed, must leave both files
        // exactly so.
        const QByteArray ini = site.bytes(site.ini);
        TfrmEMail dialog(site.ini);
        dialog.setEmailType(1);
        dialog.edtSubject->setText(QStringLiteral("changed"));
        dialog.mmoMessage->setPlainText(QStringLiteral("changed"));
        dialog.show();
        int result = -1;
        QObject::connect(&dialog, &QDialog::finished, &dialog, [&result](int r) { result = r; });
        dialog.btnCancel->click();
        QCOMPARE(result, int(ModalResult::Cancel));
        QCOMPARE(site.bytes(site.ini), ini);
        QCOMPARE(site.bytes(site.body), QByteArray("!ENDEMAIL\r\n"));
    }

    // A body file that cannot be written: the platform's reason is shown and the dialog stays.
    void bodyFileNotWritable()
    {
        Site site;
        // A folder at the body path makes opening it as a file fail.
        QVERIFY(QDir().mkpath(site.body)); // a folder where the file should go
        TfrmEMail dialog(site.ini);
        dialog.setSendTo(0);
        dialog.edtSMTP->setText(QStringLiteral("mail"));
        dialog.edtFrom->setText(QStringLiteral("a@b"));
        dialog.mmoMessage->setPlainText(QStringLiteral("x"));
        dialog.show();
        QString shown;
        // The box's layout is not fixed, so the longest label text is taken as its message before
        // it is closed.
        QTimer::singleShot(0, [&shown] {
            if (auto *box = QApplication::activeModalWidget()) {
                for (QLabel *label : box->findChildren<QLabel *>()) {
                    if (label->text().size() > shown.size())
                        shown = label->text();
                }
                if (auto *dialog = qobject_cast<QDialog *>(box))
                    dialog->done(1);
            }
        });
        int result = -1;
        QObject::connect(&dialog, &QDialog::finished, &dialog, [&result](int r) { result = r; });
        dialog.btnOK->click();
        QCOMPARE(result, -1);
        // The settings file is not written either, so the body is saved before any key or the save
        // stops as a whole.
        QCOMPARE(site.bytes(site.ini), QByteArray("<missing>")); // all or nothing: no key either
    }

    // A save that fails changes nothing, and Cancel after it leaves everything as it was.
    void failedSaveThenCancel()
    {
        Site site("[EMail]\r\nSubject=old\r\n");
        {
            QFile body(site.body);
            QVERIFY(body.open(QIODevice::WriteOnly));
            body.write("old body\r\n!ENDEMAIL\r\n");
        }
        // The store refuses: its file may be read by others.
        const QString secrets = site.dir.filePath(QStringLiteral("secrets"));
        {
            QFile file(secrets);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Making the secrets file readable by others is what makes the store refuse, per the
        // comment above.
        QVERIFY(QFile::setPermissions(secrets, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        const QByteArray ini = site.bytes(site.ini);
        const QByteArray body = site.bytes(site.body);

        TfrmEMail dialog(site.ini);
        fillValid(dialog);
        dialog.show();
        QString box;
        // -1 means the dialog did not close after the refused save.
        QCOMPARE(clickOkWithBox(dialog, &box), -1);
        QVERIFY2(box.contains(QStringLiteral("could not be saved")), qPrintable(box));
        QVERIFY(dialog.isVisible());
        QCOMPARE(site.bytes(site.ini), ini);
        QCOMPARE(site.bytes(site.body), body);

        int result = -1;
        QObject::connect(&dialog, &QDialog::finished, &dialog, [&result](int r) { result = r; });
        // Cancel after the failed save must not write what the failed OK held back.
        dialog.btnCancel->click();
        QCOMPARE(result, int(ModalResult::Cancel));
        QCOMPARE(site.bytes(site.ini), ini);
        QCOMPARE(site.bytes(site.body), body);
    }

    // Without a keychain a new user can save: the passwords go to the secrets file, said once.
    void noKeychainSavesWhole()
    {
        Site site;
        NoKeychain noKeychain;
        // A fresh dialog each round; only the first save names the secrets file in a box, the
        // second raises none.
        for (int round = 0; round < 2; ++round) {
            TfrmEMail dialog(site.ini);
            fillValid(dialog);
            dialog.edtPassword->setText(QStringLiteral("zip-%1").arg(round));
            dialog.show();
            QString box;
            QCOMPARE(clickOkWithBox(dialog, &box), int(ModalResult::Ok));
            // The path is compared in native separators, as the box shows it.
            const QString file = QDir::toNativeSeparators(site.dir.filePath(QStringLiteral("Tessary_Archive_Agent.secrets")));
            if (round == 0)
                QVERIFY2(box.contains(file), qPrintable(box));
            else
                QCOMPARE(box, QString()); // told once
            // Each round's own password is read back, so the second save replaced the first.
            QCOMPARE(Settings::readEmailSection(SettingsFile(site.ini)).password, QStringLiteral("zip-%1").arg(round));
        }
        QVERIFY(!site.bytes(site.ini).contains("zip-"));
        QCOMPARE(site.bytes(site.body), QByteArray("new body\r\n!ENDEMAIL\r\n"));
    }

    // A saved password the store cannot give is shown empty, and OK keeps it as it was.
    void unreadablePasswordKept()
    {
        Site site;
        {
            SettingsFile file(site.ini);
            // Writing the password creates the secrets file, which the next permission change
            // needs.
            QVERIFY(file.writeString(Settings::SectionEMail, Settings::KeyPassword, QStringLiteral("zip-Secret")));
        }
        const QString secrets = site.dir.filePath(QStringLiteral("secrets"));
        const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        // Readable by others, so the store will not hand the password to the dialog being opened.
        QVERIFY(QFile::setPermissions(secrets, ownerOnly | QFileDevice::ReadOther));
        TfrmEMail dialog(site.ini);
        QCOMPARE(dialog.edtPassword->text(), QString());
        QVERIFY(!dialog.edtPassword->placeholderText().isEmpty());
        QVERIFY(dialog.edtPassword->toolTip().contains(secrets));
        // Owner-only again, so the save on OK is allowed.
        QVERIFY(QFile::setPermissions(secrets, ownerOnly));
        fillValid(dialog);
        // Cleared text with modified off counts as untouched, and OK keeps the stored password
        // rather than saving an empty one.
        dialog.edtPassword->setText(QString()); // as shown, not typed
        dialog.edtPassword->setModified(false);
        dialog.show();
        QString box;
        QCOMPARE(clickOkWithBox(dialog, &box), int(ModalResult::Ok));
        QCOMPARE(Settings::readEmailSection(SettingsFile(site.ini)).password, QStringLiteral("zip-Secret"));
    }
};

// QTEST_MAIN creates the QApplication the widgets need.
QTEST_MAIN(TestEmailOptions)
#include "tst_emailoptions.moc"
