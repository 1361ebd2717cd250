/*
 * Tests the step that mails a finished archive, through SMTP or a Simple MAPI mail client, and the
 * Message Body File it reads. MailFixture extends ArchiveFixture. It writes the [EMail] settings
 * and rereads them into ctx.settings after every write. It also replaces the SMTP and MAPI
 * transports with fakes that record what they were handed and answer with smtpAnswer or the
 * RecordingMapi::Shared values. Tests either call the e-mail step alone on an archive of a chosen
 * size or run the whole ArchiveJob. Several swap in a default Transport, so the real client talks
 * to a local SmtpTestServer. Results are read from the fixture state, the scripted UI's texts and
 * the fakes' records.
 */
#include "archive/archivecategories.h"
#include "mail/archivemail.h"
#include "mail/messagebody.h"
#include "platform/mapimail.h"
#include "base/modalresult.h"
#include "base/settingsfile.h"
#include "support/archivecheck.h"
#include "support/archivefixture.h"
#include "support/nokeychain.h"
#include "support/smtptestserver.h"

#include <QFile>
#include <QJsonArray>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

using Kind = ScriptedUserInterface::Kind;

namespace {

// Windows-style paths; prefix.writeFile and native() take them as they are, and the archive name
// is the one every test expects to see mailed.
const QString ArchiveFolder = QStringLiteral("D:\\Poll\\CRS Archive Folder\\");
const QString ArchiveName = QStringLiteral("Log 3_7_2005 4_05_09_PM.zip");
// Shown for every MAPI failure in throughTheMailClient, whatever the code; only the Auto Run error
// line names the cause.
const QString GeneralError = QStringLiteral(
    "There was an error trying to e-mail the file(s). Please make sure the e-mail options have been properly set up.");

// Simple MAPI that records what it was given and answers as told.
class RecordingMapi : public SimpleMapi {
public:
    // Owned by the fixture, not by a RecordingMapi, because the transport makes a new
    // RecordingMapi on every call; tests set the answers before the step and read the record after
    // it.
    struct Shared {
        bool profile = true;
        int logonResult = 0;
        int sendResult = 0;
        Message sent;
        // flags stays -1 and sends stays 0 until sendMail runs, so a test can tell that no send
        // was tried.
        int flags = -1;
        int sends = 0;
    };
    explicit RecordingMapi(Shared &shared) : m_shared(shared) {}
    std::optional<QString> defaultProfile() override
    {
        // With profile false there is no default profile; throughTheMailClient then expects send
        // flags 3 instead of 1.
        return m_shared.profile ? std::optional<QString>(QStringLiteral("mailer")) : std::nullopt;
    }
    // Writes session 1 even when logonResult reports a failure.
    int logon(const QString &, int, quintptr *session) override
    {
        *session = 1;
        return m_shared.logonResult;
    }
    int sendMail(quintptr, const Message &message, int flags) override
    {
        m_shared.sent = message;
        m_shared.flags = flags;
        ++m_shared.sends;
        return m_shared.sendResult;
    }
    int resolveName(const QString &, int, Recipient *) override { return 0; }
    int logoff(quintptr) override { return 0; }

private:
    Shared &m_shared;
};

// The archive fixture with a Settings File, a secrets file and a Message Body File of its own.
struct MailFixture : ArchiveFixture {
    QTemporaryDir dir;
    // Members initialise in declaration order, so dir exists before ini is built from it.
    QString ini = dir.filePath(QStringLiteral("agent.INI"));
    ArchiveMail::Transport transport;
    // What the SMTP transport was handed (the fake one), and how often.
    QList<Smtp::Message> smtpSent;
    QList<Smtp::Server> smtpServers;
    // Starts as the successful answer, so fake sends succeed unless a test changes it.
    Smtp::Result smtpAnswer{true, {}, {}};
    RecordingMapi::Shared mapi;

    MailFixture()
    {
        // Each fixture has its own secrets file in its own directory; the destructor unsets the
        // variable again.
        qputenv("TESSARY_SECRETS_FILE", QFile::encodeName(dir.filePath(QStringLiteral("secrets"))));
        transport.readTimeoutMs = 1500;
        // The fake SMTP transport touches no network. It records the server and message, reports
        // half progress once if a callback was given, and returns smtpAnswer.
        transport.smtp = [this](const Smtp::Server &server, const Smtp::Message &message, const Smtp::Progress &progress) {
            smtpServers.append(server);
            smtpSent.append(message);
            if (progress)
                progress(50, 100);
            return smtpAnswer;
        };
        // Each call gives a fresh RecordingMapi over the same Shared block, so what it records
        // outlives the object.
        transport.mapi = [this] { return std::make_unique<RecordingMapi>(mapi); };
        ctx.mailArchive = ArchiveMail::mailStep(transport);
        state.emailMode = true;
        // Reread once so ctx.settings holds the defaults before any test writes a setting.
        reread();
    }
    ~MailFixture() { qunsetenv("TESSARY_SECRETS_FILE"); }

    // The flows read the Settings File as it was when they started.
    void reread() { ctx.settings = SettingsFile(ini).readValues().value_or(SettingsValues()); }
    QString bodyFile() const { return MessageBody::filePath(ini); }

    void setEmail(int type, const QString &to, const QString &cc, const QString &subject = QStringLiteral("Nightly"))
    {
        SettingsFile file(ini);
        // The six keys are written in one batch. A failed commit fails the test with the batch's
        // error text. Tests pass 0 as the type for SMTP and 1 for the mail client.
        SettingsFile::Batch batch = file.beginWrite();
        using namespace Settings;
        batch.writeInteger(SectionEMail, KeyType, type);
        batch.writeString(SectionEMail, KeySMTP, QStringLiteral("127.0.0.1"));
        batch.writeString(SectionEMail, KeyFrom, QStringLiteral("store@shop.example"));
        batch.writeString(SectionEMail, KeyTO, to);
        batch.writeString(SectionEMail, KeyCC, cc);
        batch.writeString(SectionEMail, KeySubject, subject);
        QVERIFY2(batch.commit(), qPrintable(batch.errorString()));
        reread();
    }
    // Writes one [EMail] key and rereads, so the next step sees it.
    void set(const QString &key, const QString &value)
    {
        QVERIFY(SettingsFile(ini).writeString(Settings::SectionEMail, key, value));
        reread();
    }
    // Byte i is (i * 31 + name length) mod 256, so "History.DB" (10 characters) starts 10, 41, 72.
    // Logs with different names get different contents, which archiveProblems can tell apart after
    // unpacking.
    QString writeLog(const QString &name, int size = 3000)
    {
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i)
            bytes[i] = char((i * 31 + name.size()) % 256);
        prefix.writeFile(QStringLiteral("D:\\Poll\\") + name, bytes);
        return native(QStringLiteral("D:\\Poll\\") + name);
    }
    // An archive of exactly size bytes where the e-mail step finds one.
    QString archiveOfSize(qint64 size)
    {
        // Put where the e-mail step looks, so only the size varies between rows; 'z' fill bytes
        // make the content irrelevant.
        const QString path = ArchiveFolder + ArchiveName;
        prefix.writeFile(path, QByteArray(size, 'z'));
        return path;
    }
    void step(const QString &path)
    {
        // Runs only the e-mail step for this one archive, labelled as the log-files category,
        // without building a real archive first.
        const ArchiveCategory &logs = ArchiveCategories::logFiles();
        ArchiveMail::emailStep(ctx, {logs.name, logs.processingLabelEmail, logs.texts.emailSkip, path, ArchiveName},
                               transport);
    }
};

} // namespace

class TestArchiveMail : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The whole road through a real SMTP server: archive, encrypt, mail, delete.
    void logFilesMailedThroughSmtp()
    {
        // A local SMTP server; its port goes into the settings so the real client connects to it.
        SmtpTestServer peer;
        QVERIFY2(peer.isRunning(), qPrintable(peer.error()));
        MailFixture f;
        f.setEmail(0, QStringLiteral("support@kestrune.example"), QStringLiteral("dealer@x.example, boss@y.example"));
        f.set(Settings::KeyPort, QString::number(peer.port()));
        QString error;
        QVERIFY(MessageBody::write({QStringLiteral("Store 7, register 2."), QString(), QStringLiteral(".")}, &error,
                                   f.bodyFile()));
        // The ZIP password the job encrypts with; archiveProblems later opens the received archive
        // with the same password.
        f.env.emailPassword = [] { return QStringLiteral("violet-9"); };
        const QString history = f.writeLog(QStringLiteral("History.DB"), 5000);
        const QString pending = f.writeLog(QStringLiteral("Pending.DB"), 7000);
        // The real client, with a copy of the archive kept as it was handed over.
        QByteArray handed;
        // Copies the attachment before the real send. The step deletes the archive afterwards, and
        // the copy is what the received attachment must equal.
        f.transport.smtp = [&](const Smtp::Server &server, const Smtp::Message &message, const Smtp::Progress &progress) {
            QFile file(message.attachmentPath);
            if (file.open(QIODevice::ReadOnly))
                handed = file.readAll();
            return Smtp::send(server, message, progress);
        };
        // Emplaced empty so they can be dereferenced and compared after the run.
        f.state.emailedFiles.emplace();
        f.state.autoRunErrors.emplace();

        const ArchiveOutcome outcome = ArchiveJob::run(f.ctx, ArchiveCategories::logFiles(), f.env);
        QCOMPARE(outcome.status, ArchiveOutcome::Emailed);
        QVERIFY(peer.waitForMessages(1));
        const SmtpTestServer::Message got = peer.messages().first();
        QVERIFY(!handed.isEmpty());
        QVERIFY(got.attachments.value(0) == handed);
        QTemporaryDir check;
        const QString received = check.filePath(ArchiveName);
        QFile out(received);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(got.attachments.value(0));
        out.close();
        // An empty string from archiveProblems means both logs are in the archive under
        // tmpArchive/, match the originals and open with the password.
        QCOMPARE(archiveProblems(received, {QStringLiteral("tmpArchive/History.DB"), QStringLiteral("tmpArchive/Pending.DB")},
                                 {history, pending}, QStringLiteral("violet-9"), true),
                 QString());

        const QJsonObject headers = got.info[QStringLiteral("headers")].toObject();
        QCOMPARE(headers[QStringLiteral("Subject")].toString(), QStringLiteral("Nightly ") + ArchiveName);
        QCOMPARE(got.info[QStringLiteral("mail_from")].toString(), QStringLiteral("store@shop.example"));
        // The To address and both CC addresses become envelope recipients, split at the comma,
        // while no Cc header is written.
        QCOMPARE(got.info[QStringLiteral("rcpt_tos")].toArray(),
                 QJsonArray({QStringLiteral("support@kestrune.example"), QStringLiteral("dealer@x.example"),
                             QStringLiteral("boss@y.example")}));
        QVERIFY(!headers.contains(QStringLiteral("Cc")));
        QCOMPARE(got.info[QStringLiteral("attachments")].toArray().at(0)[QStringLiteral("filename")].toString(), ArchiveName);
        // Three body lines, the middle one empty and the last a lone dot, arrive as written once
        // CRLF is turned into LF.
        QCOMPARE(got.info[QStringLiteral("body")].toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                 QStringLiteral("Store 7, register 2.\n\n.\n"));

        // A mailed archive does not stay in the archive folder.
        QVERIFY(f.archivesIn(ArchiveFolder).isEmpty());
        QCOMPARE(*f.state.emailedFiles, QStringList{ArchiveName});
        QVERIFY(f.state.autoRunErrors->isEmpty());
        QCOMPARE(f.ui.texts(Kind::PlatformMessageBox), QStringList{ArchiveName + QStringLiteral(" sent successful")});
        QVERIFY(f.ui.texts(Kind::DisplayMessage).isEmpty());
        QVERIFY(f.ui.processEventsCount > 0);
        // The processing label is cleared once the send is done.
        QCOMPARE(f.ui.labelText(UiLabel::ProcessingEmail), QString());
    }

    void sizeLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("autoRun");
        QTest::addColumn<bool>("skipLarge");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("sent");
        // 3000000 bytes is mailed without a question. At 3000001 the user is asked outside Auto
        // Run. In Auto Run the archive is skipped only when SkipLarge is set and is sent
        // otherwise. An answer of 0 means no scripted reply.
        QTest::newRow("at the limit") << qint64(3000000) << false << false << 0 << false << true;
        QTest::newRow("above, Yes") << qint64(3000001) << false << false << ModalResult::Yes << true << true;
        QTest::newRow("above, No") << qint64(3000001) << false << false << ModalResult::No << true << false;
        QTest::newRow("above, Auto Run, SkipLarge") << qint64(3000001) << true << true << 0 << false << false;
        QTest::newRow("above, Auto Run, no SkipLarge") << qint64(3000001) << true << false << 0 << false << true;
        QTest::newRow("at the limit, Auto Run, SkipLarge") << qint64(3000000) << true << true << 0 << false << true;
    }
    void sizeLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, autoRun);
        QFETCH(bool, skipLarge);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, sent);
        MailFixture f;
        f.setEmail(0, QStringLiteral("support@kestrune.example"), QString());
        f.state.autoRunMode = autoRun;
        f.state.autoRun.skipLarge = skipLarge;
        f.state.emailedFiles.emplace();
        f.state.autoRunErrors.emplace();
        // Only rows that expect the question script a reply for the platform box.
        if (answer)
            f.ui.script(Kind::PlatformMessageBox, {answer});
        f.step(f.archiveOfSize(size));

        QStringList boxes = f.ui.texts(Kind::PlatformMessageBox);
        QCOMPARE(boxes.contains(ArchiveMail::largeArchiveQuestion()), asked);
        QCOMPARE(f.smtpSent.size(), sent ? 1 : 0);
        QCOMPARE(f.state.emailedFiles->size(), sent ? 1 : 0);
        // For example Auto Run, SkipLarge and 3000001 bytes give exactly one FILE SKIPPED line;
        // 3000000 bytes gives none.
        const bool skipLine = autoRun && skipLarge && size > 3000000;
        QCOMPARE(*f.state.autoRunErrors,
                 skipLine ? QStringList{QStringLiteral("FILE SKIPPED: Emailing Log Files: FILE TOO LARGE")} : QStringList());
        // The success box only outside Auto Run Mode.
        QCOMPARE(boxes.contains(ArchiveName + QStringLiteral(" sent successful")), sent && !autoRun);
        // The archive is gone in every row, even when the user said No or it was skipped.
        QVERIFY(f.archivesIn(ArchiveFolder).isEmpty());
    }

    void smtpMessageFromSettings_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("cc");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QStringList>("recipients");
        QTest::addColumn<QString>("mailSubject");
        // The mail subject is the Subject setting, a space and the archive name, so an empty
        // Subject gives a leading space.
        QTest::newRow("empty CC") << QStringLiteral("a@x.example") << QString() << QStringLiteral("Daily")
                                  << QStringList{QStringLiteral("a@x.example")} << QStringLiteral("Daily ") + ArchiveName;
        QTest::newRow("empty subject") << QStringLiteral("a@x.example") << QStringLiteral("b@y.example, c@z.example")
                                       << QString()
                                       << QStringList{QStringLiteral("a@x.example"), QStringLiteral("b@y.example"),
                                                      QStringLiteral("c@z.example")}
                                       << QStringLiteral(" ") + ArchiveName;
        // Empty entries and blanks between commas are dropped, and To and CC are merged into one
        // recipient list.
        QTest::newRow("lists with gaps") << QStringLiteral("a@x.example,, ") << QStringLiteral(",b@y.example")
                                         << QStringLiteral("S")
                                         << QStringList{QStringLiteral("a@x.example"), QStringLiteral("b@y.example")}
                                         << QStringLiteral("S ") + ArchiveName;
    }
    void smtpMessageFromSettings()
    {
        QFETCH(QString, to);
        QFETCH(QString, cc);
        QFETCH(QString, subject);
        QFETCH(QStringList, recipients);
        QFETCH(QString, mailSubject);
        MailFixture f;
        f.setEmail(0, to, cc, subject);
        f.set(Settings::KeyPort, QStringLiteral("587"));
        // Security 1 is expected to become StartTls; the stored password must reach the server
        // record but not the INI.
        f.set(Settings::KeySecurity, QStringLiteral("1"));
        f.set(Settings::KeyUser, QStringLiteral("store7"));
        f.set(Settings::KeySmtpPassword, QStringLiteral("smtp pass"));
        const QString path = f.archiveOfSize(100);
        f.step(path);
        QCOMPARE(f.smtpSent.size(), 1);
        const Smtp::Message &m = f.smtpSent.first();
        QCOMPARE(m.recipients, recipients);
        QCOMPARE(m.subject, mailSubject);
        QCOMPARE(m.from, QStringLiteral("store@shop.example"));
        QCOMPARE(m.attachmentName, ArchiveName);
        QCOMPARE(m.attachmentPath, f.native(path));
        QVERIFY(m.body.isEmpty()); // no Message Body File
        const Smtp::Server &s = f.smtpServers.first();
        QCOMPARE(s.host, QStringLiteral("127.0.0.1"));
        QCOMPARE(s.port, 587);
        QCOMPARE(s.security, Smtp::Security::StartTls);
        QCOMPARE(s.user, QStringLiteral("store7"));
        QCOMPARE(s.password, QStringLiteral("smtp pass"));
        // The connect timeout is 1000 ms here, separate from the 1500 ms read timeout the fixture
        // sets.
        QCOMPARE(s.connectTimeoutMs, 1000);
        QVERIFY(!QFile::exists(f.native(path)));
        QFile settings(f.ini);
        QVERIFY(settings.open(QIODevice::ReadOnly));
        // The SMTP password was saved through set() yet must not appear in the Settings File as
        // plain text.
        QVERIFY(!settings.readAll().contains("smtp pass"));
    }

    // A send that failed is never listed as e-mailed; the reason is shown and noted.
    void smtpFailures_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<int>("security");
        QTest::addColumn<QString>("message"); // what the error message begins with; empty: sent
        // mode tells SmtpTestServer how to behave; for "closed mid-DATA" only the "ERROR: " prefix
        // is checked.
        QTest::newRow("recipient refused") << QStringLiteral("accept") << false << 0
                                           << QStringLiteral("ERROR: 550 5.1.1 <support@kestrune.example>: Recipient address rejected");
        QTest::newRow("closed mid-DATA") << QStringLiteral("close-mid-data") << false << 0 << QStringLiteral("ERROR: ");
        QTest::newRow("never answers") << QStringLiteral("silent-greeting") << false << 0
                                       << QStringLiteral("ERROR: The SMTP server 127.0.0.1 stopped answering");
        // A log-in with no security set goes under the STARTTLS the server offers.
        QTest::newRow("wants STARTTLS, none set") << QStringLiteral("accept") << true << 0 << QString();
        QTest::newRow("STARTTLS and log-in set") << QStringLiteral("accept") << true << 1 << QString();
    }
    void smtpFailures()
    {
        QFETCH(QString, mode);
        QFETCH(bool, tls);
        QFETCH(int, security);
        QFETCH(QString, message);
        SmtpTestServer::Options options;
        options.mode = mode;
        // The recipient is refused only in the plain accept row; the STARTTLS rows must succeed.
        if (mode == QStringLiteral("accept") && !tls)
            options.refuse = {QStringLiteral("support@kestrune.example")};
        options.starttls = tls;
        if (tls)
            options.auth = QStringLiteral("store7:smtp pass");
        SmtpTestServer peer(options);
        QVERIFY2(peer.isRunning(), qPrintable(peer.error()));
        // Each row runs outside and inside Auto Run; the error line is expected in autoRunErrors
        // in both.
        for (const bool autoRun : {false, true}) {
            MailFixture f;
            // A default Transport replaces the fakes so the real SMTP client talks to peer; caFile
            // lets it trust the server's certificate.
            f.transport = ArchiveMail::Transport();
            f.transport.readTimeoutMs = 1500;
            f.transport.caFile = peer.certificate();
            f.setEmail(0, QStringLiteral("support@kestrune.example"), QStringLiteral("dealer@x.example"));
            f.set(Settings::KeyPort, QString::number(peer.port()));
            f.set(Settings::KeySecurity, QString::number(security));
            if (tls) {
                f.set(Settings::KeyUser, QStringLiteral("store7"));
                f.set(Settings::KeySmtpPassword, QStringLiteral("smtp pass"));
            }
            f.state.autoRunMode = autoRun;
            f.state.emailedFiles.emplace();
            f.state.autoRunErrors.emplace();
            // The 20000-byte archive is well under the size limit, so no question interrupts the
            // send.
            f.step(f.archiveOfSize(20000));

            QVERIFY(f.archivesIn(ArchiveFolder).isEmpty());
            const QStringList shown = f.ui.texts(Kind::DisplayMessage);
            if (message.isEmpty()) {
                QVERIFY2(shown.isEmpty(), qPrintable(shown.join(u'|')));
                QCOMPARE(*f.state.emailedFiles, QStringList{ArchiveName});
                continue;
            }
            QCOMPARE(shown.size(), 1);
            QVERIFY2(shown.first().startsWith(message), qPrintable(shown.first()));
            QVERIFY(f.state.emailedFiles->isEmpty());
            QCOMPARE(f.state.autoRunErrors->size(), 1);
            const QString line = f.state.autoRunErrors->first();
            QVERIFY2(line.startsWith(QStringLiteral("ERROR: Auto Emailing Log Files: ")), qPrintable(line));
            // "ERROR: Auto Emailing Log Files: " is 32 characters and "ERROR: " is 7. The error
            // line must carry the shown reason with its whitespace collapsed.
            QCOMPARE(line.mid(32), shown.first().mid(7).simplified());
            // A failed send never shows the success box.
            QVERIFY(f.ui.texts(Kind::PlatformMessageBox).isEmpty());
        }
    }

    // What refused a send on purpose says how to change it: the setting for a plain log-in, or
    // how to trust a server; a CA file from the settings or the environment is honoured.
    void securitySettings_data()
    {
        QTest::addColumn<bool>("tlsServer"); // STARTTLS required, else no TLS with AUTH in clear
        QTest::addColumn<QString>("trust");  // "setting", "relative setting", "SSL_CERT_FILE", "CURL_CA_BUNDLE",
                                             // "wrong file", or empty
        QTest::addColumn<QString>("message"); // part of the error shown; empty: sent
        // A server offering AUTH without TLS: the client refuses to log in, and the message names
        // the PlainLogin setting.
        QTest::newRow("no TLS for the password") << false << QString()
                                                 << QStringLiteral("set PlainLogin=1 in the [EMail] section");
        QTest::newRow("certificate not trusted") << true << QStringLiteral("wrong file")
                                                 << QStringLiteral("name that file with CAFile= in the [EMail] section");
        QTest::newRow("CAFile setting") << true << QStringLiteral("setting") << QString();
        QTest::newRow("CAFile beside the settings") << true << QStringLiteral("relative setting") << QString();
        QTest::newRow("SSL_CERT_FILE") << true << QStringLiteral("SSL_CERT_FILE") << QString();
        QTest::newRow("CURL_CA_BUNDLE") << true << QStringLiteral("CURL_CA_BUNDLE") << QString();
    }
    void securitySettings()
    {
        QFETCH(bool, tlsServer);
        QFETCH(QString, trust);
        QFETCH(QString, message);
        SmtpTestServer::Options options;
        options.starttls = tlsServer;
        options.authInClear = !tlsServer;
        options.auth = QStringLiteral("store7:smtp pass");
        SmtpTestServer peer(options);
        QVERIFY2(peer.isRunning(), qPrintable(peer.error()));
        MailFixture f;
        f.transport = ArchiveMail::Transport();
        f.transport.readTimeoutMs = 1500;
        f.setEmail(0, QStringLiteral("support@kestrune.example"), QString());
        f.set(Settings::KeyPort, QString::number(peer.port()));
        f.set(Settings::KeyUser, QStringLiteral("store7"));
        f.set(Settings::KeySmtpPassword, QStringLiteral("smtp pass"));
        if (trust == QStringLiteral("setting")) {
            f.set(Settings::KeyCAFile, peer.certificate());
        } else if (trust == QStringLiteral("relative setting")) {
            QVERIFY(QFile::copy(peer.certificate(), f.dir.filePath(QStringLiteral("shop-ca.pem"))));
            // A bare file name in CAFile is looked for beside the Settings File, where the
            // certificate was copied.
            f.set(Settings::KeyCAFile, QStringLiteral("shop-ca.pem"));
        } else if (trust == QStringLiteral("wrong file")) {
            // The Settings File itself holds no certificate, so trust fails and the message says
            // how to name the right file.
            f.set(Settings::KeyCAFile, f.ini); // holds no certificate
        }
        // Both variables are saved and unset so only the row's choice counts. They are restored
        // after the step, and a saved empty value is restored as unset.
        const QByteArray variables[] = {qgetenv("SSL_CERT_FILE"), qgetenv("CURL_CA_BUNDLE")};
        qunsetenv("SSL_CERT_FILE");
        qunsetenv("CURL_CA_BUNDLE");
        if (trust.endsWith(QStringLiteral("_FILE")) || trust.endsWith(QStringLiteral("_BUNDLE")))
            qputenv(trust.toLatin1().constData(), QFile::encodeName(peer.certificate()));
        // Auto Run, so a refusal also lands in autoRunErrors, which is checked below.
        f.state.autoRunMode = true;
        f.state.emailedFiles.emplace();
        f.state.autoRunErrors.emplace();
        f.step(f.archiveOfSize(2000));
        for (const auto &[name, value] : {std::pair{"SSL_CERT_FILE", variables[0]}, std::pair{"CURL_CA_BUNDLE", variables[1]}}) {
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, value);
        }

        const QStringList shown = f.ui.texts(Kind::DisplayMessage);
        QVERIFY(!peer.authLog().contains(QStringLiteral("plain")));
        if (message.isEmpty()) {
            QVERIFY2(shown.isEmpty(), qPrintable(shown.join(u'|')));
            QVERIFY(peer.waitForMessages(1));
            return;
        }
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().contains(message), qPrintable(shown.first()));
        // The same hint must reach the Auto Run error line, not only the shown message.
        QVERIFY(f.state.autoRunErrors->first().contains(message));
        QVERIFY(peer.messages().isEmpty());
    }

    // A password the settings file says was saved but that cannot be read stops the step: no
    // archive is mailed without its ZIP password, no log-in is tried with another password.
    void unreadablePasswordStopsTheStep_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("ZIP password") << Settings::KeyPassword;
        QTest::newRow("SMTP password") << Settings::KeySmtpPassword;
    }
    void unreadablePasswordStopsTheStep()
    {
        QFETCH(QString, key);
        MailFixture f;
        f.setEmail(0, QStringLiteral("support@kestrune.example"), QString());
        f.set(Settings::KeyUser, QStringLiteral("store7"));
        f.set(key, QStringLiteral("saved-secret"));
        // The secrets file is there but may not be used: others could read it.
        QVERIFY(QFile::setPermissions(f.dir.filePath(QStringLiteral("secrets")),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        f.reread();
        // Null, so the password comes from the settings and secrets file.
        f.env.emailPassword = nullptr; // the password as the settings give it
        f.writeLog(QStringLiteral("History.DB"));
        f.state.autoRunMode = true;
        f.state.emailedFiles.emplace();
        f.state.autoRunErrors.emplace();

        const ArchiveOutcome outcome = ArchiveJob::run(f.ctx, ArchiveCategories::logFiles(), f.env);
        QVERIFY(f.smtpSent.isEmpty());
        QVERIFY(f.archivesIn(ArchiveFolder).isEmpty());
        QVERIFY(f.state.emailedFiles->isEmpty());
        // The message names the section and key, for example "([EMail] Password) could not be
        // read", and the secrets file's path.
        const QString what = QStringLiteral("([EMail] %1) could not be read").arg(key);
        const QString shown = f.state.autoRunErrors->join(u'|') + f.ui.texts(Kind::DisplayMessage).join(u'|');
        QVERIFY2(shown.contains(what), qPrintable(shown));
        QVERIFY2(shown.contains(f.dir.filePath(QStringLiteral("secrets"))), qPrintable(shown));
        // Only a missing ZIP password is checked to fail the whole job; for the SMTP password the
        // checks above cover the missing send and the message.
        if (key == Settings::KeyPassword)
            QCOMPARE(outcome.status, ArchiveOutcome::Failed);
    }

    // No keychain on this system: saving the options keeps the ZIP password in the secrets file by
    // itself, and the next archive for e-mail is encrypted with it.
    void noKeychainStillEncrypts()
    {
        MailFixture f;
        SettingsFile file(f.ini);
        SettingsFile::Batch batch = file.beginWrite();
        Settings::EmailSettings email;
        email.smtp = QStringLiteral("127.0.0.1");
        email.from = QStringLiteral("store@shop.example");
        email.to = QStringLiteral("support@kestrune.example");
        email.password = QStringLiteral("violet-9");
        email.emailOptsOK = true;
        // The [EMail] section is written with emailOptsOK and the ZIP password as one batch.
        Settings::writeEmailSection(batch, email);
        {
            // In scope only for the commit, so the save runs with no keychain; the batch's notice
            // must then be non-empty.
            NoKeychain noKeychain;
            QVERIFY2(batch.commit(), qPrintable(batch.errorString()));
        }
        QVERIFY(!batch.notice().isEmpty());
        qunsetenv("TESSARY_SECRETS_FILE"); // the file the save chose is the store of record now
        f.reread();
        f.env.emailPassword = nullptr; // the password as the settings give it
        const QString history = f.writeLog(QStringLiteral("History.DB"), 4000);
        QTemporaryDir check;
        const QString received = check.filePath(ArchiveName);
        // The fake copies the attachment before the step deletes it, and reports success.
        f.transport.smtp = [&](const Smtp::Server &, const Smtp::Message &message, const Smtp::Progress &) {
            QFile::copy(message.attachmentPath, received);
            return Smtp::Result{true, {}, {}};
        };
        const ArchiveOutcome outcome = ArchiveJob::run(f.ctx, ArchiveCategories::logFiles(), f.env);
        QCOMPARE(outcome.status, ArchiveOutcome::Emailed);
        QCOMPARE(archiveProblems(received, {QStringLiteral("tmpArchive/History.DB")}, {history},
                                 QStringLiteral("violet-9"), true),
                 QString());
    }

    // A send that waits on a silent server shows that it is sending and can be cancelled.
    void cancelWhileSending()
    {
        SmtpTestServer::Options options;
        options.mode = QStringLiteral("silent-greeting");
        SmtpTestServer peer(options);
        QVERIFY2(peer.isRunning(), qPrintable(peer.error()));
        MailFixture f;
        f.transport = ArchiveMail::Transport();
        // A two-minute read timeout, so only the cancel can end the wait on the silent server well
        // before then.
        f.transport.readTimeoutMs = 120000;
        f.setEmail(0, QStringLiteral("support@kestrune.example"), QString());
        f.set(Settings::KeyPort, QString::number(peer.port()));
        // The scripted UI cancels during the wait; the wait texts must start with "Sending
        // <name>..." and end empty once the wait is closed.
        f.ui.cancelWaitAt = 2;
        f.state.emailedFiles.emplace();
        f.step(f.archiveOfSize(2000));

        const QString sending = QStringLiteral("Sending ") + ArchiveName;
        QVERIFY(f.ui.waits.size() > 2);
        QCOMPARE(f.ui.waits.first(), sending + QStringLiteral("..."));
        QCOMPARE(f.ui.waits.last(), QString()); // closed again
        QCOMPARE(f.ui.texts(Kind::DisplayMessage), QStringList{QStringLiteral("ERROR: Sending was cancelled.")});
        QVERIFY(f.state.emailedFiles->isEmpty());
        // The default true makes a label that was never hidden fail the check.
        QCOMPARE(f.ui.labelVisible.value(QStringLiteral("lblProcessingEmail"), true), false);
        QVERIFY(f.archivesIn(ArchiveFolder).isEmpty());
    }

    // With the system mailer chosen and no mail program there, the line says so.
    void noMailProgram()
    {
        MailFixture f;
        // Null, so the step falls back to the system mailer named by the Mailer setting, which
        // does not exist here.
        f.transport.mapi = nullptr; // the system's mailer
        f.setEmail(1, QStringLiteral("a@x.example"), QString());
        f.set(Settings::KeyMailer, QStringLiteral("/nonexistent/bin/sendmail"));
        f.state.autoRunMode = true;
        f.state.emailedFiles.emplace();
        f.state.autoRunErrors.emplace();
        f.step(f.archiveOfSize(1000));
        QCOMPARE(f.state.autoRunErrors->size(), 1);
        const QString line = f.state.autoRunErrors->first();
        QVERIFY2(line.startsWith(QStringLiteral("ERROR: Auto Emailing Log Files: No mail program was found")),
                 qPrintable(line));
        QVERIFY(line.contains(QStringLiteral("/nonexistent/bin/sendmail")));
        QVERIFY(f.state.emailedFiles->isEmpty());
    }

    void throughTheMailClient_data()
    {
        QTest::addColumn<QString>("cc");
        QTest::addColumn<bool>("profile");
        QTest::addColumn<int>("logon");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("recipients");
        QTest::addColumn<QString>("shown");   // DisplayMessage, or empty
        QTest::addColumn<QString>("errorLine");
        // Each address carries an "smtp:" prefix. The whole CC setting travels as one CC
        // recipient, commas and all, unlike the SMTP path, which splits it.
        const QStringList both{QStringLiteral("smtp:a@x.example"), QStringLiteral("CC:smtp:b@y.example, c@z.example")};
        QTest::newRow("sent") << QStringLiteral("b@y.example, c@z.example") << true << 0 << 0 << both << QString() << QString();
        QTest::newRow("empty CC: one recipient") << QString() << true << 0 << 0
                                                 << QStringList{QStringLiteral("smtp:a@x.example")} << QString() << QString();
        // The rows pair codes with error lines: send result 11 is "Attachment not found", send
        // result 1 is "User cancelled request", and logon 3 is "MAPI Error 3: Logon failure".
        QTest::newRow("attachment not found") << QStringLiteral("b@y.example, c@z.example") << true << 0 << 11 << both
                                              << GeneralError
                                              << QStringLiteral("ERROR: Auto Emailing Log Files: Attachment not found");
        QTest::newRow("no mailer") << QString() << false << 0 << 1 << QStringList{QStringLiteral("smtp:a@x.example")}
                                   << GeneralError
                                   << QStringLiteral("ERROR: Auto Emailing Log Files: User cancelled request");
        QTest::newRow("log-on fails") << QString() << true << 3 << 0 << QStringList() << GeneralError
                                      << QStringLiteral("ERROR: Auto Emailing Log Files: MAPI Error 3: Logon failure");
    }
    void throughTheMailClient()
    {
        QFETCH(QString, cc);
        QFETCH(bool, profile);
        QFETCH(int, logon);
        QFETCH(int, result);
        QFETCH(QStringList, recipients);
        QFETCH(QString, shown);
        QFETCH(QString, errorLine);
        MailFixture f;
        f.setEmail(1, QStringLiteral("a@x.example"), cc);
        QString error;
        QVERIFY(MessageBody::write({QStringLiteral("one"), QStringLiteral("two")}, &error, f.bodyFile()));
        f.mapi.profile = profile;
        f.mapi.logonResult = logon;
        f.mapi.sendResult = result;
        f.state.emailedFiles.emplace();
        f.state.autoRunErrors.emplace();
        const QString path = f.archiveOfSize(1000);
        f.step(path);

        QVERIFY(f.smtpSent.isEmpty()); // "Type" 1 never uses SMTP
        // A failed log-on means no send is tried, so the message checks are skipped.
        QCOMPARE(f.mapi.sends, logon ? 0 : 1);
        if (!logon) {
            QCOMPARE(f.mapi.sent.subject, QStringLiteral("Nightly ") + ArchiveName);
            // Each body line from the Message Body File ends with CRLF in the note text.
            QCOMPARE(f.mapi.sent.noteText, QStringLiteral("one\r\ntwo\r\n"));
            QStringList got;
            for (const SimpleMapi::Recipient &r : std::as_const(f.mapi.sent.recipients))
                got << (r.recipClass == SimpleMapi::Cc ? QStringLiteral("CC:") : QString()) + r.address;
            QCOMPARE(got, recipients);
            QCOMPARE(f.mapi.sent.files.size(), 1);
            QCOMPARE(f.mapi.sent.files.first().pathName, f.native(path));
            QCOMPARE(f.mapi.sent.files.first().fileName, ArchiveName);
            // Flags are 1 when a default profile exists and 3 when none does.
            QCOMPARE(f.mapi.flags, profile ? 1 : 3);
        }
        QCOMPARE(f.ui.texts(Kind::DisplayMessage), shown.isEmpty() ? QStringList() : QStringList{shown});
        QCOMPARE(*f.state.emailedFiles, shown.isEmpty() ? QStringList{ArchiveName} : QStringList());
        QCOMPARE(*f.state.autoRunErrors, errorLine.isEmpty() ? QStringList() : QStringList{errorLine});
        QCOMPARE(f.ui.texts(Kind::PlatformMessageBox),
                 shown.isEmpty() ? QStringList{ArchiveName + QStringLiteral(" sent successful")} : QStringList());
        // The archive is deleted whether or not the send succeeded.
        QVERIFY(!QFile::exists(f.native(path)));
    }

    void messageBodyFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        // Lines are read up to a line that is exactly !ENDEMAIL; anything after it is ignored.
        QTest::newRow("lines then the marker") << QByteArray("a\r\nb\r\n!ENDEMAIL\r\nafter\r\n")
                                               << QStringList{QStringLiteral("a"), QStringLiteral("b")};
        QTest::newRow("empty lines are body lines") << QByteArray("\r\na\r\n\r\n!ENDEMAIL\r\n")
                                                    << QStringList{QString(), QStringLiteral("a"), QString()};
        QTest::newRow("only the marker") << QByteArray("!ENDEMAIL\r\n") << QStringList();
        // The marker counts only as a whole, upper-case line: a trailing space, lower case or text
        // before it keeps the line. The last marker ends the body even without a line break.
        QTest::newRow("marker only as a whole line")
            << QByteArray("!ENDEMAIL \r\n!endemail\r\nx!ENDEMAIL\r\n!ENDEMAIL")
            << QStringList{QStringLiteral("!ENDEMAIL "), QStringLiteral("!endemail"), QStringLiteral("x!ENDEMAIL")};
        // Without a marker every line is body, and a last line without a break still counts.
        QTest::newRow("no marker: every line") << QByteArray("a\r\nb") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
        QTest::newRow("line feeds only") << QByteArray("a\nb\n!ENDEMAIL\n") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
        // Bytes above 127 are read in the Windows code page, as the expected row shows.
        QTest::newRow("Windows code page") << QByteArray("Gr\xfc\xdf" "e\r\n!ENDEMAIL\r\n") << QStringList{QStringLiteral("Grüße")};
        // An empty file gives no lines.
        QTest::newRow("empty file") << QByteArray() << QStringList();
    }
    void messageBodyFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("agent.TXT"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QCOMPARE(MessageBody::read(path), lines);
    }

    void messageBodyWrittenAndFound()
    {
        QTemporaryDir dir;
        const QString expected = dir.filePath(QStringLiteral("Tessary_Archive_Agent.TXT"));
        // The body file is the Settings File's path with .TXT in place of .INI.
        const QString body = MessageBody::filePath(dir.filePath(QStringLiteral("Tessary_Archive_Agent.INI")));
        QCOMPARE(body, expected);
        // With no file on disk, read gives an empty list.
        QVERIFY(MessageBody::read(body).isEmpty()); // no file: no body
        QString error;
        // Writing no lines leaves only the marker line with CRLF, which reads back as an empty
        // body.
        QVERIFY(MessageBody::write({}, &error, body));
        QFile file(expected);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("!ENDEMAIL\r\n"));
        file.close();
        QVERIFY(MessageBody::read(body).isEmpty());
        QVERIFY(MessageBody::write({QStringLiteral("Grüße"), QString(), QStringLiteral("end")}, &error, body));
        QCOMPARE(MessageBody::read(body), (QStringList{QStringLiteral("Grüße"), QString(), QStringLiteral("end")}));
        // For the default Settings File the body file takes the executable's base name with .TXT.
        QCOMPARE(QFileInfo(MessageBody::filePath(SettingsFile::defaultPath())).fileName(),
                 QFileInfo(executableFilePath()).completeBaseName() + QStringLiteral(".TXT"));
        // An empty Settings File path gives an empty body path, and so no body.
        QVERIFY(MessageBody::filePath(QString()).isEmpty()); // no Settings File, no body
    }
};

QTEST_GUILESS_MAIN(TestArchiveMail)
#include "tst_archivemail.moc"
