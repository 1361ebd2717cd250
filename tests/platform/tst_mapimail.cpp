/*
 * Tests of TMAPIMail, which turns a message's fields into calls on a SimpleMapi back end. They
 * also cover SystemMailer, the back end that hands mail to a sendmail-style command or, for the
 * compose window, to xdg-email. The static helpers for recipient prefixes, attachment names, error
 * texts and exit-code mapping are checked from data tables. FakeMapi replaces the back end to
 * record call order, flags and session. The mailer tests run msmtp against an SmtpTestServer, or
 * run a fake xdg-email script found through PATH.
 */
#include "platform/mapimail.h"
#include "support/smtptestserver.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Simple MAPI as a script: answers from fields, every call noted.
class FakeMapi : public SimpleMapi {
public:
    // Each answer field starts at success, so a test sets only the call it wants to fail. A reset
    // profile means there is no default profile.
    std::optional<QString> profile = QStringLiteral("Default");
    int logonResult = SuccessSuccess;
    int sendResult = SuccessSuccess;
    int logoffResult = SuccessSuccess;
    // resolveName takes its answers from the front of this list, one per call, and answers success
    // once the list is empty.
    QList<int> resolveResults; // answers of resolveName, front first; empty: success

    QStringList calls;
    Message sent;
    int sentFlags = -1;
    // Starts at 99, so a send made without a session shows 0 and no send at all leaves 99.
    quintptr sentSession = 99;

    std::optional<QString> defaultProfile() override { return profile; }
    int logon(const QString &name, int flags, quintptr *session) override
    {
        calls << QStringLiteral("logon %1 %2").arg(name).arg(flags);
        *session = 42;
        return logonResult;
    }
    int sendMail(quintptr session, const Message &message, int flags) override
    {
        calls << QStringLiteral("send");
        sent = message;
        sentFlags = flags;
        sentSession = session;
        return sendResult;
    }
    int resolveName(const QString &name, int flags, Recipient *resolved) override
    {
        calls << QStringLiteral("resolve %1 %2").arg(name).arg(flags);
        // A failed answer leaves resolved as it was, so only successful lookups change the
        // recipient.
        const int answer = resolveResults.isEmpty() ? SuccessSuccess : resolveResults.takeFirst();
        if (answer == SuccessSuccess) {
            resolved->name = QStringLiteral("Resolved ") + name;
            resolved->address = QStringLiteral("SMTP:resolved@x.example");
            resolved->entryId = "id";
        }
        return answer;
    }
    int logoff(quintptr session) override
    {
        calls << QStringLiteral("logoff %1").arg(session);
        return logoffResult;
    }
};

void writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions permissions = {})
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    if (permissions)
        QVERIFY(file.setPermissions(permissions));
}

} // namespace

class TestMapiMail : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void recipientPrefixes_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("recipClass");
        QTest::addColumn<QString>("rest");
        // Only a leading CC: or BCC:, in any case and followed by a colon, picks class 2 or 3 and
        // is cut off. Anything else is class 1 with the entry kept whole, including "BC:" and a
        // prefix after a blank. The rest fills both name and address, and "CC:" alone leaves them
        // empty.
        QTest::newRow("main") << QStringLiteral("smtp:a@x.example") << 1 << QStringLiteral("smtp:a@x.example");
        QTest::newRow("copy") << QStringLiteral("CC:smtp:b@x.example") << 2 << QStringLiteral("smtp:b@x.example");
        QTest::newRow("copy, lower case") << QStringLiteral("cc:smtp:b@x.example") << 2 << QStringLiteral("smtp:b@x.example");
        QTest::newRow("copy, mixed case") << QStringLiteral("cC:b") << 2 << QStringLiteral("b");
        QTest::newRow("blind copy") << QStringLiteral("BCC:smtp:c@x.example") << 3 << QStringLiteral("smtp:c@x.example");
        QTest::newRow("blind copy, lower case") << QStringLiteral("bcc:c") << 3 << QStringLiteral("c");
        QTest::newRow("no colon") << QStringLiteral("CCx@x.example") << 1 << QStringLiteral("CCx@x.example");
        QTest::newRow("BC only") << QStringLiteral("BC:d@x.example") << 1 << QStringLiteral("BC:d@x.example");
        QTest::newRow("blank before the prefix") << QStringLiteral(" CC:e") << 1 << QStringLiteral(" CC:e");
        QTest::newRow("prefix only") << QStringLiteral("CC:") << 2 << QString();
    }
    void recipientPrefixes()
    {
        QFETCH(QString, entry);
        QFETCH(int, recipClass);
        QFETCH(QString, rest);
        const SimpleMapi::Recipient recipient = TMAPIMail::recipientOf(entry);
        QCOMPARE(recipient.recipClass, recipClass);
        QCOMPARE(recipient.name, rest);
        QCOMPARE(recipient.address, rest);
    }

    void attachmentNames_data()
    {
        QTest::addColumn<QStringList>("attachments");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("shown");
        // The name at the same index is shown when there is one. Otherwise the file name after the
        // last backslash or slash is used. Names beyond the attachment count are ignored, the full
        // path stays as given, and position is -1.
        QTest::newRow("name given") << QStringList{QStringLiteral("C:\\A\\Log 1.zip")} << QStringList{QStringLiteral("Today.zip")}
                                    << QStringList{QStringLiteral("Today.zip")};
        QTest::newRow("second without a name")
            << QStringList{QStringLiteral("C:\\A\\one.zip"), QStringLiteral("C:\\B\\two.zip")}
            << QStringList{QStringLiteral("First")} << QStringList{QStringLiteral("First"), QStringLiteral("two.zip")};
        QTest::newRow("no names, native paths")
            << QStringList{QStringLiteral("/srv/poll/Log 3_7_2005.zip"), QStringLiteral("plain.zip")} << QStringList()
            << QStringList{QStringLiteral("Log 3_7_2005.zip"), QStringLiteral("plain.zip")};
        QTest::newRow("more names than files") << QStringList{QStringLiteral("C:\\x.zip")}
                                               << QStringList{QStringLiteral("a"), QStringLiteral("b")}
                                               << QStringList{QStringLiteral("a")};
    }
    void attachmentNames()
    {
        QFETCH(QStringList, attachments);
        QFETCH(QStringList, names);
        QFETCH(QStringList, shown);
        const QList<SimpleMapi::FileDesc> files = TMAPIMail::fileDescriptors(attachments, names);
        QCOMPARE(files.size(), shown.size());
        for (qsizetype i = 0; i < files.size(); ++i) {
            QCOMPARE(files.at(i).fileName, shown.at(i));
            QCOMPARE(files.at(i).pathName, attachments.at(i));
            QCOMPARE(files.at(i).position, -1);
        }
    }

    void errorTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // Indexed by code from 0 to 26. Codes 0 and 7 have no text and come back as "Unknown Error
        // Code: n", as 27 and negative codes do.
        const char *const texts[] = {nullptr,
                                     "User cancelled request",
                                     "General MAPI failure",
                                     "Logon failure",
                                     "Disk full",
                                     "Insufficient memory",
                                     "Access denied",
                                     nullptr,
                                     "Too many sessions",
                                     "Too many files open",
                                     "Too many recipients",
                                     "Attachment not found",
                                     "Failed to open attachment",
                                     "Failed to write attachment",
                                     "Unknown recipient",
                                     "Invalid recipient type",
                                     "No messages",
                                     "Invalid message",
                                     "Text too large.",
                                     "Invalid session",
                                     "Type not supported",
                                     "Ambiguous recipient",
                                     "Message in use",
                                     "Network failure",
                                     "Invalid edit fields",
                                     "Invalid recipients",
                                     "Not supported"};
        // addRow names each row by its code, such as "14".
        for (int code = 0; code <= 26; ++code) {
            const QString text = texts[code] ? QString::fromLatin1(texts[code])
                                             : QStringLiteral("Unknown Error Code: %1").arg(code);
            QTest::addRow("%d", code) << code << text;
        }
        QTest::newRow("27") << 27 << QStringLiteral("Unknown Error Code: 27");
        QTest::newRow("negative") << -5 << QStringLiteral("Unknown Error Code: -5");
    }
    void errorTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(TMAPIMail::mapiErrorText(code), text);
    }

    void defaults()
    {
        QObject owner;
        auto *mail = new TMAPIMail(&owner);
        QCOMPARE(mail->parent(), &owner);
        // A new object shows the compose window by default, with name resolution and receipts off,
        // empty lists and texts, and lastError 0.
        QVERIFY(mail->editDialog());
        QVERIFY(!mail->resolveNames() && !mail->requestReceipt());
        QVERIFY(mail->recipients().isEmpty() && mail->attachments().isEmpty() && mail->attachmentNames().isEmpty());
        QVERIFY(mail->subject().isEmpty() && mail->body().isEmpty());
        QCOMPARE(mail->lastError(), 0);
    }

    // The calls and flags of one send, by profile, log-on answer and compose window.
    void sendCalls_data()
    {
        QTest::addColumn<bool>("profile");
        QTest::addColumn<bool>("editDialog");
        QTest::addColumn<int>("sendResult");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("flags");
        // Worked flags: send flags start at 1, no profile adds 2 (giving 3), the compose window
        // adds 8 (giving 9), and both give 11. With a profile, the log-on uses "Default" with
        // flags 2 and session 42. Without one there is neither log-on nor log-off, and the send
        // gets session 0.
        QTest::newRow("profile, no window") << true << false << 0
                                            << QStringList{QStringLiteral("logon Default 2"), QStringLiteral("send"),
                                                           QStringLiteral("logoff 42")}
                                            << 1;
        QTest::newRow("no profile, no window")
            << false << false << 1 << QStringList{QStringLiteral("send")} << 3;
        QTest::newRow("profile, compose window") << true << true << 0
                                                 << QStringList{QStringLiteral("logon Default 2"), QStringLiteral("send"),
                                                                QStringLiteral("logoff 42")}
                                                 << 9;
        QTest::newRow("no profile, compose window") << false << true << 0 << QStringList{QStringLiteral("send")} << 11;
        // A failing send still logs off, returns false and keeps its code 11 in lastError.
        QTest::newRow("attachment missing") << true << false << 11
                                            << QStringList{QStringLiteral("logon Default 2"), QStringLiteral("send"),
                                                           QStringLiteral("logoff 42")}
                                            << 1;
    }
    void sendCalls()
    {
        QFETCH(bool, profile);
        QFETCH(bool, editDialog);
        QFETCH(int, sendResult);
        QFETCH(QStringList, calls);
        QFETCH(int, flags);
        FakeMapi mapi;
        if (!profile)
            mapi.profile.reset();
        mapi.sendResult = sendResult;
        // A failing log-off does not change the send's result.
        mapi.logoffResult = 2; // ignored
        // Passing the fake as second argument makes TMAPIMail call it instead of a real back end.
        TMAPIMail mail(nullptr, &mapi);
        mail.setSubject(QStringLiteral("Subject Log.zip"));
        mail.setBody(QStringLiteral("one\r\ntwo\r\n"));
        // The CC: prefix gives the second recipient class 2 and is stripped from its address. The
        // attachment's shown name is the last part of its Windows path.
        mail.setRecipients({QStringLiteral("smtp:a@x.example"), QStringLiteral("CC:smtp:b@x.example")});
        mail.setAttachments({QStringLiteral("C:\\Poll\\Log.zip")});
        mail.setEditDialog(editDialog);

        QCOMPARE(mail.send(), sendResult == 0);
        QCOMPARE(mail.lastError(), sendResult);
        QCOMPARE(mapi.calls, calls);
        QCOMPARE(mapi.sentFlags, flags);
        QCOMPARE(mapi.sentSession, profile ? quintptr(42) : quintptr(0));
        QCOMPARE(mapi.sent.subject, QStringLiteral("Subject Log.zip"));
        QCOMPARE(mapi.sent.noteText, QStringLiteral("one\r\ntwo\r\n"));
        QCOMPARE(mapi.sent.recipients.size(), 2);
        QCOMPARE(mapi.sent.recipients.at(1).recipClass, 2);
        QCOMPARE(mapi.sent.recipients.at(1).address, QStringLiteral("smtp:b@x.example"));
        QCOMPARE(mapi.sent.files.size(), 1);
        QCOMPARE(mapi.sent.files.at(0).fileName, QStringLiteral("Log.zip"));
    }

    void failedLogonRaisesAndSendsNothing()
    {
        FakeMapi mapi;
        // Code 3 is "Logon failure" in the text table. It makes send throw MapiError instead of
        // returning false, and nothing is called after the log-on, not even logoff.
        mapi.logonResult = 3;
        TMAPIMail mail(nullptr, &mapi);
        mail.setRecipients({QStringLiteral("smtp:a@x.example")});
        try {
            mail.send();
            QFAIL("no error raised");
        } catch (const MapiError &e) {
            QCOMPARE(e.message(), QStringLiteral("MAPI Error 3: Logon failure"));
            QCOMPARE(e.code(), 3);
        }
        QCOMPARE(mapi.calls, QStringList{QStringLiteral("logon Default 2")});
    }

    void resolvingNames()
    {
        FakeMapi mapi;
        // Traced: Dealer's first lookup, with flags 0, gets 14, so it is tried again with flags 8
        // and resolved. Boss succeeds at once. The bcc: prefix is stripped before the lookup, yet
        // the resolved recipient keeps class 3 and takes the entry id from the lookup.
        mapi.resolveResults = {14, 0, 0};
        TMAPIMail mail(nullptr, &mapi);
        mail.setResolveNames(true);
        mail.setEditDialog(false);
        mail.setRecipients({QStringLiteral("Dealer"), QStringLiteral("bcc:Boss")});
        QVERIFY(mail.send());
        QCOMPARE(mapi.calls, (QStringList{QStringLiteral("logon Default 2"), QStringLiteral("resolve Dealer 0"),
                                          QStringLiteral("resolve Dealer 8"), QStringLiteral("resolve Boss 0"),
                                          QStringLiteral("send"), QStringLiteral("logoff 42")}));
        QCOMPARE(mapi.sent.recipients.at(0).name, QStringLiteral("Resolved Dealer"));
        QCOMPARE(mapi.sent.recipients.at(1).recipClass, 3);
        QCOMPARE(mapi.sent.recipients.at(1).entryId, QByteArray("id"));
    }

    void mailerExitCodes_data()
    {
        QTest::addColumn<bool>("xdg");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("result");
        // Exit statuses map onto codes of the text table. No such user, no such host and bad data
        // give 14. Unavailable, try later and protocol give 23. 77 gives 6, 78 gives 3, 73 gives
        // 4, and any other failing status gives 2. For xdg-email, 1, 2, 3 and 4 give 17, 11, 1 and
        // 2.
        QTest::newRow("sendmail ok") << false << 0 << 0;
        QTest::newRow("sendmail no such user") << false << 67 << 14;
        QTest::newRow("sendmail no such host") << false << 68 << 14;
        QTest::newRow("sendmail server unavailable") << false << 69 << 23;
        QTest::newRow("sendmail try later") << false << 75 << 23;
        QTest::newRow("sendmail protocol") << false << 76 << 23;
        QTest::newRow("sendmail refused access") << false << 77 << 6;
        QTest::newRow("sendmail badly set up") << false << 78 << 3;
        QTest::newRow("sendmail bad data (msmtp: recipient refused)") << false << 65 << 14;
        QTest::newRow("sendmail cannot create") << false << 73 << 4;
        QTest::newRow("sendmail anything else") << false << 1 << 2;
        QTest::newRow("xdg-email ok") << true << 0 << 0;
        QTest::newRow("xdg-email bad arguments") << true << 1 << 17;
        QTest::newRow("xdg-email file missing") << true << 2 << 11;
        QTest::newRow("xdg-email no mail client") << true << 3 << 1;
        QTest::newRow("xdg-email failed") << true << 4 << 2;
    }
    void mailerExitCodes()
    {
        QFETCH(bool, xdg);
        QFETCH(int, exitCode);
        QFETCH(int, result);
        QCOMPARE(xdg ? SystemMailer::xdgEmailResult(exitCode) : SystemMailer::sendmailResult(exitCode), result);
    }

    // With no mailer there is no profile: no log-on, and the send answers 1 as Simple MAPI does
    // when it is not installed.
    void noMailer()
    {
        // The command's program does not exist, so there is no default profile, and send neither
        // logs on nor throws.
        SystemMailer mailer(QStringLiteral("/nonexistent/sendmail -oi"));
        QVERIFY(!mailer.defaultProfile());
        TMAPIMail mail(nullptr, &mailer);
        mail.setEditDialog(false);
        mail.setRecipients({QStringLiteral("smtp:a@x.example")});
        QVERIFY(!mail.send());
        QCOMPARE(mail.lastError(), 1);
    }

    // The sendmail interface of a real mailer (msmtp) delivering to aiosmtpd.
    void msmtpDelivers()
    {
        SmtpTestServer peer;
        QVERIFY2(peer.isRunning(), qPrintable(peer.error()));
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("msmtprc"));
        // Points msmtp at the local test server without authentication or TLS, in a file only its
        // owner may read and write.
        writeFile(config,
                  QStringLiteral("account default\nhost 127.0.0.1\nport %1\nfrom store@shop.example\nauth off\ntls off\n")
                      .arg(peer.port())
                      .toUtf8(),
                  QFile::ReadOwner | QFile::WriteOwner);
        const QString archive = dir.filePath(QStringLiteral("Log 3_7_2005 4_05_09_PM.zip"));
        // 70000 bytes of a non-text pattern, with the SMTP end-of-data sequence CR LF dot CR LF
        // placed inside. The final comparison shows the attachment arrives byte for byte, that
        // sequence included.
        QByteArray bytes(70000, '\0');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919) % 251);
        bytes.replace(100, 5, "\r\n.\r\n");
        writeFile(archive, bytes);

        // The quotes keep the configuration path one argument even if it holds blanks.
        // defaultProfile then names the program alone.
        SystemMailer mailer(QStringLiteral("/usr/bin/msmtp -C \"%1\"").arg(config));
        QCOMPARE(mailer.defaultProfile(), std::optional<QString>(QStringLiteral("/usr/bin/msmtp")));
        TMAPIMail mail(nullptr, &mailer);
        mail.setEditDialog(false);
        mail.setSubject(QStringLiteral("Tägliche Sicherung Log 3_7_2005 4_05_09_PM.zip"));
        // A body line holding only a dot and a non-ASCII subject both have to arrive unchanged.
        mail.setBody(QStringLiteral("Body line\r\n.\r\nlast\r\n"));
        mail.setRecipients({QStringLiteral("smtp:dealer@x.example"), QStringLiteral("CC:smtp:boss@y.example"),
                            QStringLiteral("BCC:smtp:audit@z.example")});
        mail.setAttachments({archive});
        QVERIFY2(mail.send(), qPrintable(TMAPIMail::mapiErrorText(mail.lastError())));
        QVERIFY(peer.waitForMessages(1));
        const SmtpTestServer::Message got = peer.messages().first();
        const QJsonObject headers = got.info[QStringLiteral("headers")].toObject();
        QCOMPARE(got.info[QStringLiteral("mail_from")].toString(), QStringLiteral("store@shop.example"));
        // All three addresses reach the envelope, but the BCC one appears in no header.
        QStringList rcpt;
        for (const QJsonValue &v : got.info[QStringLiteral("rcpt_tos")].toArray())
            rcpt << v.toString();
        rcpt.sort();
        QCOMPARE(rcpt, (QStringList{QStringLiteral("audit@z.example"), QStringLiteral("boss@y.example"),
                                    QStringLiteral("dealer@x.example")}));
        QCOMPARE(headers[QStringLiteral("To")].toString(), QStringLiteral("dealer@x.example"));
        QCOMPARE(headers[QStringLiteral("Cc")].toString(), QStringLiteral("boss@y.example"));
        QVERIFY(!headers.contains(QStringLiteral("Bcc")));
        QCOMPARE(headers[QStringLiteral("Subject")].toString(), QStringLiteral("Tägliche Sicherung Log 3_7_2005 4_05_09_PM.zip"));
        // Line endings are normalised before comparing, so only the text, including the lone dot
        // line, is checked.
        QCOMPARE(got.info[QStringLiteral("body")].toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                 QStringLiteral("Body line\n.\nlast\n"));
        QCOMPARE(got.info[QStringLiteral("attachments")].toArray().at(0)[QStringLiteral("filename")].toString(),
                 QStringLiteral("Log 3_7_2005 4_05_09_PM.zip"));
        QVERIFY(got.attachments.value(0) == bytes);
    }

    // What the mailer says about a message it could not hand on, in Simple MAPI's terms.
    void mailerFailures_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<int>("result");
        // Codes as in the text table: 11 attachment not found, 14 unknown recipient, 23 network
        // failure, 25 invalid recipients.
        QTest::newRow("attachment missing") << QStringLiteral("missing") << 11;
        QTest::newRow("recipient refused") << QStringLiteral("refused") << 14;
        QTest::newRow("server down") << QStringLiteral("down") << 23;
        QTest::newRow("no recipients") << QStringLiteral("none") << 25;
        QTest::newRow("line break in a recipient") << QStringLiteral("injected") << 25;
    }
    void mailerFailures()
    {
        QFETCH(QString, problem);
        QFETCH(int, result);
        SmtpTestServer::Options options;
        options.refuse = {QStringLiteral("dealer@x.example")};
        SmtpTestServer peer(options);
        QVERIFY2(peer.isRunning(), qPrintable(peer.error()));
        // The port is read before a possible stop, so the "down" row configures a port where
        // nothing listens any more.
        const int port = peer.port();
        if (problem == QStringLiteral("down"))
            peer.stop();
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("msmtprc"));
        writeFile(config,
                  QStringLiteral("account default\nhost 127.0.0.1\nport %1\nfrom store@shop.example\n"
                                 "auth off\ntls off\ntimeout 5\n")
                      .arg(port)
                      .toUtf8(),
                  QFile::ReadOwner | QFile::WriteOwner);
        const QString archive = dir.filePath(QStringLiteral("a.zip"));
        // Only the "missing" row leaves the attachment unwritten.
        if (problem != QStringLiteral("missing"))
            writeFile(archive, "PK");

        SystemMailer mailer(QStringLiteral("/usr/bin/msmtp -C ") + config);
        TMAPIMail mail(nullptr, &mailer);
        mail.setEditDialog(false);
        if (problem == QStringLiteral("refused"))
            mail.setRecipients({QStringLiteral("smtp:dealer@x.example")});
        else if (problem == QStringLiteral("injected"))
            mail.setRecipients({QStringLiteral("smtp:ok@x.example\r\nBcc: victim@evil.example")});
        else if (problem != QStringLiteral("none"))
            mail.setRecipients({QStringLiteral("smtp:ok@x.example")});
        mail.setAttachments({archive});
        QVERIFY(!mail.send());
        QCOMPARE(mail.lastError(), result);
        // A stopped server cannot report messages, so only the other rows check that nothing was
        // delivered.
        if (problem != QStringLiteral("down"))
            QVERIFY(peer.messages().isEmpty());
    }

    // The compose window goes through xdg-email with every part as an argument of its own.
    void composeWindowThroughXdgEmail()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("args"));
        const QString fake = dir.filePath(QStringLiteral("xdg-email"));
        // The fake script writes each argument it gets on a line of its own into the log, showing
        // exactly how the mailer split them.
        writeFile(fake,
                  QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\nexit 0\n")
                      .arg(log)
                      .toUtf8(),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString archive = dir.filePath(QStringLiteral("Log 1.zip"));
        writeFile(archive, "PK");
        const QByteArray path = qgetenv("PATH");
        // The script's folder goes first in PATH, so it is found before any installed xdg-email.
        qputenv("PATH", QFile::encodeName(dir.path()) + ':' + path);
        // The sendmail program is absent, yet the compose window, on by default, still goes
        // through xdg-email.
        SystemMailer mailer(QStringLiteral("/nonexistent/sendmail"));
        TMAPIMail mail(nullptr, &mailer);
        mail.setSubject(QStringLiteral("S Log 1.zip"));
        mail.setBody(QStringLiteral("b\r\n"));
        mail.setRecipients({QStringLiteral("smtp:a@x.example"), QStringLiteral("CC:smtp:b@x.example"),
                            QStringLiteral("smtp:--help")});
        mail.setAttachments({archive});
        const bool sent = mail.send();
        // PATH is restored before the checks, so a failed check does not leave it changed.
        qputenv("PATH", path);
        QVERIFY(sent);
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList args = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        // Worked order: --utf8 first, then the CC address, subject, body and attachment as option
        // pairs, and the main addresses joined into one mailto: URL last. Splitting the log at
        // line ends turns the body "b\r\n" into "b\r". "smtp:--help" ends up inside the URL, never
        // as an option.
        QCOMPARE(args, (QStringList{QStringLiteral("--utf8"), QStringLiteral("--cc"), QStringLiteral("b@x.example"),
                                    QStringLiteral("--subject"), QStringLiteral("S Log 1.zip"), QStringLiteral("--body"),
                                    QStringLiteral("b\r"), QStringLiteral("--attach"), archive,
                                    QStringLiteral("mailto:a@x.example,--help")}));
    }
};

QTEST_GUILESS_MAIN(TestMapiMail)
#include "tst_mapimail.moc"
