/*
 * Tests the SMTP client against a local SmtpTestServer peer, and also tests its address and date
 * helpers directly. Each slot starts its own peer, builds settings with serverAt and a message
 * with message(), and calls Smtp::send. It then checks the Result together with what the peer
 * recorded: the JSON info (mail_from, rcpt_tos, headers, raw_headers, body, attachments), the raw
 * attachment bytes and the authentication log. Data-driven slots pair a _data method that adds
 * columns and rows with a body that fetches them with QFETCH. The last two slot pairs call
 * parseAddressList, bareAddress and dateHeader with no server at all.
 */
#include "mail/smtpclient.h"
#include "support/smtptestserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimeZone>

using Smtp::Security;

// Every private slot is run by QTest in declaration order, and each _data slot feeds the rows of
// the slot with the same name minus the suffix.
class TestSmtpClient : public QObject {
    Q_OBJECT

private:
    // Points the client at the peer's loopback port. The 2000 ms read time-out lets silent-peer
    // rows in failuresEndWithTheirReason fail well inside that test's 8000 ms limit.
    static Smtp::Server serverAt(const SmtpTestServer &peer)
    {
        Smtp::Server server;
        server.host = QStringLiteral("127.0.0.1");
        server.port = peer.port();
        server.readTimeoutMs = 2000;
        return server;
    }

    // Builds the default message with two recipients, a subject and attachment name full of spaces
    // and underscores, and a body line that starts with a dot, so dot-stuffing on the wire must be
    // undone by the peer. An empty attachment path sends no attachment.
    static Smtp::Message message(const QString &attachment = {})
    {
        Smtp::Message m;
        m.from = QStringLiteral("Corner Store <store@shop.example>");
        m.recipients = {QStringLiteral("support@kestrune.example"), QStringLiteral("dealer@dealer.example")};
        m.subject = QStringLiteral("Nightly Log 3_7_2005 4_05_09_PM.zip");
        m.body = QStringLiteral("Register data attached.\r\n\r\n.a line that starts with a dot\r\n");
        m.attachmentPath = attachment;
        m.attachmentName = QStringLiteral("Log 3_7_2005 4_05_09_PM.zip");
        return m;
    }

    // Bytes that trip careless encoders: line ends, dots at line starts, NULs, high bytes.
    static QByteArray awkwardBytes(int size)
    {
        // Starts zero-filled, and every byte is then overwritten by the loop below.
        QByteArray bytes(size, '\0');
        // A fixed seed of 7 gives the same bytes on every run, so a failure repeats exactly.
        QRandomGenerator random(7);
        for (int i = 0; i < size; ++i)
            bytes[i] = char(random.bounded(256));
        // Overwrites 7 bytes at offset 1000 with CRLF, dot, CRLF (the DATA end marker) followed by
        // a dot after a bare LF. Callers pass 100000 or 300000 bytes, so the offset is always
        // inside the array.
        bytes.replace(1000, 7, "\r\n.\r\n.\n");
        return bytes;
    }

private Q_SLOTS:
    // Sends a 300000-byte attachment and checks that the envelope, every header, the body and the
    // attachment bytes all arrive unchanged.
    void deliversTheMessageAsSent()
    {
        SmtpTestServer peer;
        QVERIFY2(peer.isRunning(), qPrintable(peer.error()));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Log 3_7_2005 4_05_09_PM.zip"));
        const QByteArray bytes = awkwardBytes(300000);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        // The progress callback overwrites these on each call, so after send they hold the last
        // report.
        qint64 lastSent = 0, lastTotal = 0;
        const Smtp::Result result = Smtp::send(serverAt(peer), message(path), [&](qint64 sent, qint64 total) {
            lastSent = sent;
            lastTotal = total;
        });
        QVERIFY2(result.sent, qPrintable(result.error));
        // send has returned, but the peer records the message on its own side, so the test waits
        // for it before reading messages().
        QVERIFY(peer.waitForMessages(1));
        const SmtpTestServer::Message got = peer.messages().first();
        const QJsonObject headers = got.info.value(QStringLiteral("headers")).toObject();

        // The envelope sender is the bare address, without the display name that the From header
        // keeps.
        QCOMPARE(got.info.value(QStringLiteral("mail_from")).toString(), QStringLiteral("store@shop.example"));
        QCOMPARE(got.info.value(QStringLiteral("rcpt_tos")).toArray(),
                 QJsonArray({QStringLiteral("support@kestrune.example"), QStringLiteral("dealer@dealer.example")}));
        QCOMPARE(headers.value(QStringLiteral("Subject")).toString(), QStringLiteral("Nightly Log 3_7_2005 4_05_09_PM.zip"));
        QCOMPARE(headers.value(QStringLiteral("From")).toString(), QStringLiteral("Corner Store <store@shop.example>"));
        QCOMPARE(headers.value(QStringLiteral("To")).toString(),
                 QStringLiteral("support@kestrune.example, dealer@dealer.example"));
        // Both recipients go into To, so no Cc header appears in either spelling.
        QVERIFY(!headers.contains(QStringLiteral("Cc")) && !headers.contains(QStringLiteral("CC")));
        // The Message-ID domain must match the sender's domain, shop.example.
        QVERIFY(headers.value(QStringLiteral("Message-ID")).toString().endsWith(QStringLiteral("@shop.example>")));
        const QString date = headers.value(QStringLiteral("Date")).toString();
        QVERIFY2(QDateTime::fromString(date, Qt::RFC2822Date).isValid(), qPrintable(date));
        // Line ends are normalised to LF before comparing, so only the text matters, and the line
        // that starts with a dot must keep exactly one dot.
        QCOMPARE(got.info.value(QStringLiteral("body")).toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                 QStringLiteral("Register data attached.\n\n.a line that starts with a dot\n"));

        const QJsonArray attachments = got.info.value(QStringLiteral("attachments")).toArray();
        QCOMPARE(attachments.size(), 1);
        QCOMPARE(attachments.at(0)[QStringLiteral("filename")].toString(), QStringLiteral("Log 3_7_2005 4_05_09_PM.zip"));
        // The peer reports application/zip for an attachment whose name ends in .zip.
        QCOMPARE(attachments.at(0)[QStringLiteral("content_type")].toString(), QStringLiteral("application/zip"));
        // A byte-for-byte comparison, so any NUL, high byte or line end damaged in encoding fails
        // here.
        QVERIFY(got.attachments.first() == bytes);
        // The bytes sent include headers and the encoded attachment, so the last count must exceed
        // the raw 300000 bytes.
        QVERIFY(lastSent > bytes.size());
        // A total of zero or less means it was not known; otherwise the final report must reach it
        // exactly.
        QVERIFY(lastTotal <= 0 || lastSent == lastTotal);
    }

    // An attachment path that names no file still delivers the message, just with an empty
    // attachments list.
    void missingAttachmentSendsTheMessageAlone()
    {
        SmtpTestServer peer;
        QVERIFY2(peer.isRunning(), qPrintable(peer.error()));
        QTemporaryDir dir;
        const Smtp::Result result = Smtp::send(serverAt(peer), message(dir.filePath(QStringLiteral("gone.zip"))));
        QVERIFY2(result.sent, qPrintable(result.error));
        QVERIFY(peer.waitForMessages(1));
        QVERIFY(peer.messages().first().info.value(QStringLiteral("attachments")).toArray().isEmpty());
    }

    // Each row is a subject that must survive header encoding: plain, a leading blank, long
    // accented text, characters outside the BMP, and a typed CRLF.
    void subjectsArriveAsWritten_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::newRow("plain") << QStringLiteral("Backup Log 3_7_2005.zip");
        QTest::newRow("empty text before the name") << QStringLiteral(" Log 3_7_2005.zip");
        QTest::newRow("accents, long") << QStringLiteral(
            "Tagesabschluss für die Filiale Münster-Süd, Kasse 3 — März 2005, bitte prüfen Log 3_7_2005.zip");
        QTest::newRow("outside the BMP") << QStringLiteral("Kasse 🧾 😀 Log.zip");
        // Written raw, the CRLF would end the Subject and start a Bcc header that adds a
        // recipient.
        QTest::newRow("line break typed in") << QStringLiteral("first\r\nBcc: victim@evil.example");
    }
    void subjectsArriveAsWritten()
    {
        QFETCH(QString, subject);
        SmtpTestServer peer;
        QVERIFY2(peer.isRunning(), qPrintable(peer.error()));
        Smtp::Message m = message();
        m.subject = subject;
        const Smtp::Result result = Smtp::send(serverAt(peer), m);
        QVERIFY2(result.sent, qPrintable(result.error));
        QVERIFY(peer.waitForMessages(1));
        const SmtpTestServer::Message got = peer.messages().first();
        QString expected = subject;
        // CRLF becomes two spaces, and then simplified() on both sides collapses whitespace, so
        // any folding or replacement of the break is accepted.
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("  "));
        const QString arrived = got.info[QStringLiteral("headers")][QStringLiteral("Subject")].toString();
        // A typed line break never becomes a header of its own.
        QVERIFY(!got.info[QStringLiteral("headers")].toObject().contains(QStringLiteral("Bcc")));
        // Typed line breaks are compared loosely; a leading blank is checked on the raw line,
        // because parsed header values lose the blank after the colon.
        if (subject.contains(u'\n'))
            QCOMPARE(arrived.simplified(), expected.simplified());
        else if (subject.startsWith(u' ')) // a parser drops the blank after the colon: look at the line
            QVERIFY(got.info[QStringLiteral("raw_headers")].toString().split(QStringLiteral("\r\n")).contains(QStringLiteral("Subject: ") + subject));
        else
            QCOMPARE(arrived, expected);
        // The injected Bcc row must still reach exactly the two real recipients.
        QCOMPARE(got.info[QStringLiteral("rcpt_tos")].toArray().size(), 2);
        // No raw header line may exceed 998 characters, the RFC 5322 limit, so the long accented
        // subject must be folded or encoded to fit.
        for (const QString &line : got.info[QStringLiteral("raw_headers")].toString().split(QStringLiteral("\r\n")))
            QVERIFY2(line.size() <= 998, qPrintable(line.left(80)));
    }

    // The mode column selects how the peer misbehaves and refuse lists the recipients it rejects.
    // Expected is a substring of the error, and an empty value means any non-empty error will do.
    void failuresEndWithTheirReason_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("refuse");
        QTest::addColumn<QString>("expected");
        // Only dealer is refused, yet nothing may be delivered to support either: the peer must
        // end up with no messages at all.
        QTest::newRow("recipient refused") << QStringLiteral("accept") << QStringList{QStringLiteral("dealer@dealer.example")}
                                           << QStringLiteral("550 5.1.1 <dealer@dealer.example>: Recipient address rejected");
        QTest::newRow("closed mid-DATA") << QStringLiteral("close-mid-data") << QStringList() << QString();
        QTest::newRow("no greeting") << QStringLiteral("silent-greeting") << QStringList()
                                     << QStringLiteral("stopped answering");
        QTest::newRow("no reply after the message") << QStringLiteral("silent-after-data") << QStringList()
                                                    << QStringLiteral("stopped answering");
        // The error must name the host, which proves the failure came from the connection step.
        QTest::newRow("connect never completes") << QStringLiteral("hang-connect") << QStringList()
                                                 << QStringLiteral("Could not connect to the SMTP server 127.0.0.1");
    }
    void failuresEndWithTheirReason()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, refuse);
        QFETCH(QString, expected);
        SmtpTestServer::Options options;
        options.mode = mode;
        options.refuse = refuse;
        SmtpTestServer peer(options);
        QVERIFY2(peer.isRunning(), qPrintable(peer.error()));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.zip"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(awkwardBytes(100000));
        file.close();

        // Times the whole send, to prove every failure mode ends on its own rather than hanging.
        QElapsedTimer timer;
        timer.start();
        const Smtp::Result result = Smtp::send(serverAt(peer), message(path));
        QVERIFY(!result.sent);
        QVERIFY(!result.error.isEmpty());
        if (!expected.isEmpty())
            QVERIFY2(result.error.contains(expected), qPrintable(result.error));
        // 8000 ms leaves room for the 2000 ms read time-out from serverAt plus set-up, but not for
        // an unbounded wait.
        QVERIFY2(timer.elapsed() < 8000, qPrintable(QString::number(timer.elapsed())));
        // Waiting 200 ms gives a message that arrives late the chance to show up before the empty
        // check.
        QTest::qWait(200);
        QVERIFY(peer.messages().isEmpty());
    }

    void serverThatIsDown()
    {
        // The peer is destroyed at the end of the inner block, so nothing listens on the port it
        // had.
        int port = 0;
        {
            SmtpTestServer peer;
            QVERIFY2(peer.isRunning(), qPrintable(peer.error()));
            port = peer.port();
        }
        Smtp::Server server;
        server.host = QStringLiteral("127.0.0.1");
        server.port = port;
        const Smtp::Result result = Smtp::send(server, message());
        QVERIFY(!result.sent);
        // Only requires the host to appear in the error, whatever the exact wording.
        QVERIFY2(result.error.contains(QStringLiteral("127.0.0.1")), qPrintable(result.error));
    }

    void tlsAndAuthentication_data()
    {
        // smtps makes the peer speak TLS from the first byte; otherwise the peer offers STARTTLS.
        QTest::addColumn<bool>("smtps");
        QTest::addColumn<int>("security");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("expected"); // empty: delivered
        // In these rows the peer offers only STARTTLS or only implicit TLS.
        QTest::newRow("STARTTLS and AUTH") << false << int(Security::StartTls) << QStringLiteral("s3cret pass") << true
                                           << QString();
        QTest::newRow("TLS from the start") << true << int(Security::Tls) << QStringLiteral("s3cret pass") << true
                                            << QString();
        QTest::newRow("wrong password") << false << int(Security::StartTls) << QStringLiteral("wrong") << true
                                        << QStringLiteral("535");
        // With a user and no security set, the password goes under STARTTLS when it is offered.
        QTest::newRow("no security set, server offers STARTTLS") << false << int(Security::None)
                                                                 << QStringLiteral("s3cret pass") << true << QString();
        // Trust is withheld by pointing caFile at a file that holds no certificate, so the peer's
        // certificate cannot be verified.
        QTest::newRow("certificate not trusted") << false << int(Security::StartTls) << QStringLiteral("s3cret pass")
                                                 << false << QStringLiteral("certificate");
    }
    void tlsAndAuthentication()
    {
        QFETCH(bool, smtps);
        QFETCH(int, security);
        QFETCH(QString, password);
        QFETCH(bool, trusted);
        QFETCH(QString, expected);
        SmtpTestServer::Options options;
        options.starttls = !smtps;
        options.smtps = smtps;
        // The peer accepts only this user and password, given as user:password.
        options.auth = QStringLiteral("store:s3cret pass");
        SmtpTestServer peer(options);
        QVERIFY2(peer.isRunning(), qPrintable(peer.error()));

        Smtp::Server server = serverAt(peer);
        server.security = Security(security);
        server.user = QStringLiteral("store");
        server.password = password;
        // The peer's own certificate as the CA file lets the client verify it.
        if (trusted)
            server.caFile = peer.certificate();
        else
            server.caFile = QStringLiteral(TESSARY_SOURCE_DIR "/tests/support/smtpserver.py"); // holds no certificate
        const Smtp::Result result = Smtp::send(server, message());
        if (expected.isEmpty()) {
            QVERIFY2(result.sent, qPrintable(result.error));
            QVERIFY(peer.waitForMessages(1));
        } else {
            QVERIFY(!result.sent);
            // The check ignores case, so "535" or "certificate" may appear in any letter case.
            QVERIFY2(result.error.contains(expected, Qt::CaseInsensitive), qPrintable(result.error));
            QVERIFY(peer.messages().isEmpty());
        }
        // A Certificate failure is reported exactly in the untrusted row and in no other.
        QCOMPARE(result.failure == Smtp::Result::Failure::Certificate, !trusted);
        // In every row, no AUTH ever happened outside TLS.
        QVERIFY(!peer.authLog().contains(QStringLiteral("plain")));
    }

    // A password goes only under TLS: STARTTLS when offered; a server without TLS is refused
    // before any AUTH, unless a plain log-in was allowed on purpose.
    void passwordOnlyUnderTls_data()
    {
        // The columns are: whether the peer offers STARTTLS, whether the client may log in without
        // TLS, whether delivery must succeed, and the expected peer auth log.
        QTest::addColumn<bool>("starttlsOffered");
        QTest::addColumn<bool>("allowPlain");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QStringList>("authLog");
        QTest::newRow("STARTTLS offered, not required") << true << false << true << QStringList{QStringLiteral("tls")};
        QTest::newRow("STARTTLS offered, plain allowed") << true << true << true << QStringList{QStringLiteral("tls")};
        QTest::newRow("no TLS offered") << false << false << false << QStringList();
        QTest::newRow("no TLS, plain log-in allowed on purpose") << false << true << true
                                                                 << QStringList{QStringLiteral("plain")};
    }
    void passwordOnlyUnderTls()
    {
        QFETCH(bool, starttlsOffered);
        QFETCH(bool, allowPlain);
        QFETCH(bool, sent);
        QFETCH(QStringList, authLog);
        SmtpTestServer::Options options;
        // When STARTTLS is not offered, authInClear lets the peer accept AUTH in the clear, so
        // only the client's own rule can refuse.
        options.starttlsOptional = starttlsOffered;
        options.auth = QStringLiteral("store:s3cret pass");
        options.authInClear = !starttlsOffered;
        SmtpTestServer peer(options);
        QVERIFY2(peer.isRunning(), qPrintable(peer.error()));

        Smtp::Server server = serverAt(peer);
        // With security set to None, the client alone must choose between STARTTLS and a plain
        // log-in.
        server.security = Security::None;
        server.user = QStringLiteral("store");
        server.password = QStringLiteral("s3cret pass");
        server.allowPlainLogin = allowPlain;
        server.caFile = peer.certificate();
        const Smtp::Result result = Smtp::send(server, message());
        QCOMPARE(result.sent, sent);
        if (sent) {
            QVERIFY(peer.waitForMessages(1));
        } else {
            QCOMPARE(result.failure, Smtp::Result::Failure::NoTls);
            QVERIFY2(result.error.contains(QStringLiteral("the password was not sent")), qPrintable(result.error));
        }
        // The log gets "tls" or "plain" for each AUTH; in the refused row it stays empty, proving
        // the password was never sent.
        QCOMPARE(peer.authLog(), authLog);
    }

    // A send that waits on a silent server stops when the person cancels, long before the
    // read time-out would end it.
    void cancelWhileWaiting()
    {
        SmtpTestServer::Options options;
        options.mode = QStringLiteral("silent-greeting");
        SmtpTestServer peer(options);
        QVERIFY2(peer.isRunning(), qPrintable(peer.error()));
        Smtp::Server server = serverAt(peer);
        // 120000 ms is far longer than the 30000 ms wait below, so only the cancel flag can end
        // the send in time.
        server.readTimeoutMs = 120000;
        // The flag is atomic because the test thread writes it while the sender thread reads it.
        std::atomic<bool> cancel{false};
        server.cancel = &cancel;
        Smtp::Result result;
        // result and server are captured by reference; result is read only after wait() returns
        // true, when the thread has finished writing it.
        std::unique_ptr<QThread> sender(QThread::create([&] { result = Smtp::send(server, message()); }));
        sender->start();
        // A false return from wait(300) means the send is still blocked on the silent greeting.
        QVERIFY(!sender->wait(300)); // still waiting for the greeting
        cancel = true;
        QVERIFY(sender->wait(30000));
        QVERIFY(!result.sent);
        QCOMPARE(result.failure, Smtp::Result::Failure::Cancelled);
        QCOMPARE(result.error, QStringLiteral("Sending was cancelled."));
    }

    // Each row is a setting the client must reject before it sends anything: no host, no
    // recipient, CRLF commands in an address, or a host containing a path.
    void badSettingsNeverReachTheServer_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QStringList>("recipients");
        QTest::newRow("no server") << QString() << QStringLiteral("a@b.example") << QStringList{QStringLiteral("c@d.example")};
        QTest::newRow("no recipient") << QStringLiteral("127.0.0.1") << QStringLiteral("a@b.example") << QStringList();
        QTest::newRow("command in a recipient")
            << QStringLiteral("127.0.0.1") << QStringLiteral("a@b.example")
            << QStringList{QStringLiteral("c@d.example>\r\nRCPT TO:<x@evil.example")};
        QTest::newRow("command in the sender") << QStringLiteral("127.0.0.1")
                                               << QStringLiteral("a@b.example>\r\nRSET") << QStringList{QStringLiteral("c@d.example")};
        QTest::newRow("server name with a path") << QStringLiteral("mail.example/x y") << QStringLiteral("a@b.example")
                                                 << QStringList{QStringLiteral("c@d.example")};
    }
    void badSettingsNeverReachTheServer()
    {
        QFETCH(QString, host);
        QFETCH(QString, from);
        QFETCH(QStringList, recipients);
        SmtpTestServer peer;
        QVERIFY2(peer.isRunning(), qPrintable(peer.error()));
        Smtp::Server server = serverAt(peer);
        // The host is replaced only when the row gives something other than the loopback address,
        // so the "no server" row runs with an empty host.
        if (host != QStringLiteral("127.0.0.1"))
            server.host = host;
        Smtp::Message m = message();
        m.from = from;
        m.recipients = recipients;
        const Smtp::Result result = Smtp::send(server, m);
        QVERIFY(!result.sent);
        QVERIFY(!result.error.isEmpty());
        // A short wait, so any connection that did slip through would leave a message before the
        // check.
        QTest::qWait(100);
        QVERIFY(peer.messages().isEmpty());
    }

    void addressLists_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QStringList>("bare");
        // Empty entries, blanks and trailing commas are dropped. A display name stays in the
        // parsed entry and is removed only by bareAddress.
        QTest::newRow("to and cc joined") << QStringLiteral("a@x.example, b@y.example,") << QStringList{QStringLiteral("a@x.example"), QStringLiteral("b@y.example")}
                                          << QStringList{QStringLiteral("a@x.example"), QStringLiteral("b@y.example")};
        QTest::newRow("empty cc") << QStringLiteral("a@x.example,") << QStringList{QStringLiteral("a@x.example")}
                                  << QStringList{QStringLiteral("a@x.example")};
        QTest::newRow("names and blanks") << QStringLiteral(" , Dealer <d@z.example> ,,  ")
                                          << QStringList{QStringLiteral("Dealer <d@z.example>")}
                                          << QStringList{QStringLiteral("d@z.example")};
        QTest::newRow("nothing") << QStringLiteral(",") << QStringList() << QStringList();
    }
    void addressLists()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, addresses);
        QFETCH(QStringList, bare);
        const QStringList parsed = Smtp::parseAddressList(text);
        QCOMPARE(parsed, addresses);
        QStringList bareParsed;
        for (const QString &entry : parsed)
            bareParsed.append(Smtp::bareAddress(entry));
        QCOMPARE(bareParsed, bare);
    }

    void dateHeaders_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QByteArray>("header");
        // 8 hours west of UTC becomes -0800, and the day of the month has no leading zero: "7
        // Mar".
        QTest::newRow("west of UTC") << QDateTime(QDate(2005, 3, 7), QTime(16, 5, 9), QTimeZone(-8 * 3600))
                                     << QByteArray("Mon, 7 Mar 2005 16:05:09 -0800");
        // 5 * 3600 + 1800 = 19800 seconds, which is written as +0530.
        QTest::newRow("half hours east") << QDateTime(QDate(2026, 12, 13), QTime(2, 4, 0), QTimeZone(5 * 3600 + 1800))
                                         << QByteArray("Sun, 13 Dec 2026 02:04:00 +0530");
    }
    void dateHeaders()
    {
        QFETCH(QDateTime, time);
        QFETCH(QByteArray, header);
        // Compares raw bytes, so the weekday, the spacing and the sign of the offset must all
        // match exactly.
        QCOMPARE(Smtp::dateHeader(time), header);
    }
};

// Runs the tests with a QCoreApplication and no GUI, then includes the moc output that the
// Q_OBJECT class in this file needs.
QTEST_GUILESS_MAIN(TestSmtpClient)
#include "tst_smtpclient.moc"
