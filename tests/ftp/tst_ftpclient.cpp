/*
 * Tests the FTP client in layers: parsers for listing lines and site addresses first, then full
 * sessions against test servers chosen by data rows, then failure paths (refused log-in, missing
 * paths, unreachable or silent peers, line breaks in arguments) and TLS. Every client command
 * returns at once and reports its outcome later through statusChanged, ftpError or loginError. So
 * each session test attaches a Recorder before login and polls its counts with timed waits.
 * loggedIn is the shared start of a session, and RecordingRelay sits between client and server
 * when a test must inspect the bytes the client sent.
 */
#include "ftp/ftpclient.h"
#include "support/fakeftpserver.h"
#include "support/ftpserver.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// Everything a client reported, in order.
struct Recorder {
    // One statusChanged emission; info is the signal's text, for example the directory reported
    // with CurrentDir.
    struct Event {
        FtpStatus status;
        QString info;
    };
    // Every status in emission order, Progress included; count, statuses and lastInfo all read
    // from this list.
    QList<Event> events;
    // Code and text of each ftpError in arrival order; tests treat an empty list as "no failure so
    // far" and index it by that order.
    QList<std::pair<int, QString>> errors;
    QList<std::pair<int, QString>> loginErrors;
    int connectedCount = 0;
    // Optional hook run from inside the signal handler after the event is stored, so a test can
    // act on the client in the middle of a transfer.
    std::function<void(FtpStatus)> onStatus;

    // Must be built before login so no early signal is missed; the lambdas are connected without a
    // context object, so they stay connected for the client's lifetime.
    explicit Recorder(FtpClient &client)
    {
        QObject::connect(&client, &FtpClient::statusChanged, [this](FtpStatus status, const QString &info) {
            events.append({status, info});
            if (onStatus)
                onStatus(status);
        });
        QObject::connect(&client, &FtpClient::ftpError, [this](int code, const QString &text) {
            errors.append({code, text});
        });
        QObject::connect(&client, &FtpClient::loginError, [this](int code, const QString &text) {
            loginErrors.append({code, text});
        });
        QObject::connect(&client, &FtpClient::connected, [this] { ++connectedCount; });
    }
    // Counts Progress events too, unlike statuses.
    int count(FtpStatus status) const
    {
        int n = 0;
        for (const Event &event : events)
            n += event.status == status;
        return n;
    }
    // Drops Progress because how many arrive depends on timing and file sizes; this keeps sequence
    // comparisons stable.
    QList<FtpStatus> statuses() const
    {
        QList<FtpStatus> list;
        for (const Event &event : events)
            if (event.status != FtpStatus::Progress)
                list.append(event.status);
        return list;
    }
    // Searches from the end so the newest info wins; returns an empty string when the status was
    // never reported.
    QString lastInfo(FtpStatus status) const
    {
        for (qsizetype i = events.size() - 1; i >= 0; --i)
            if (events[i].status == status)
                return events[i].info;
        return {};
    }
};

// Upper bound in milliseconds for every timed wait; the QTRY macros return as soon as their
// condition holds.
constexpr int Wait = 20000;

// Passes one TCP connection at a time through to a server and keeps what the client sent, so a
// test can see what crossed the wire.
class RecordingRelay : public QObject {
public:
    // Client-to-server bytes of every connection the relay accepted, appended in arrival order.
    QByteArray fromClient;

    explicit RecordingRelay(quint16 target) : m_target(target)
    {
        // Port 0 lets the system choose a free port, which port() then reports.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection, since one newConnection signal can stand for
            // several.
            while (QTcpSocket *client = m_server.nextPendingConnection()) {
                // The outgoing socket is a child of the accepted one, so it is deleted with it;
                // each lambda uses the partner socket as its context, so it stops once that socket
                // is gone.
                auto *server = new QTcpSocket(client);
                connect(client, &QTcpSocket::readyRead, server, [this, client, server] {
                    const QByteArray bytes = client->readAll();
                    fromClient += bytes;
                    server->write(bytes);
                });
                connect(server, &QTcpSocket::readyRead, client, [client, server] { client->write(server->readAll()); });
                // Closing in both directions lets either end see the other side hang up.
                connect(client, &QTcpSocket::disconnected, server, &QTcpSocket::disconnectFromHost);
                connect(server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
                server->connectToHost(QHostAddress::LocalHost, m_target);
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
    quint16 m_target;
};

} // namespace

class TestFtpClient : public QObject {
    Q_OBJECT

private:
    // Starts a server of the row's kind and logs a client in, waiting for the first listing.
    bool loggedIn(FtpTestServer &server, FtpClient &client, Recorder &recorder);

private Q_SLOTS:
    void listingLines_data();
    void listingLines();
    void listingBlock();
    void siteAddress_data();
    void siteAddress();

    void roundTrip_data() { addFtpServerRows(); }
    void roundTrip();
    void abortMidTransfer_data() { addFtpServerRows(); }
    void abortMidTransfer();
    void refusedLogin_data();
    void refusedLogin();
    void missingRemoteFolderAndFile_data() { addFtpServerRows(); }
    void missingRemoteFolderAndFile();
    void unreachableSite();
    void silentServerTimesOut();
    void lineBreaksInArgumentsAreRefused();

    void tlsRoundTrip_data();
    void tlsRoundTrip();
    void untrustedCertificateIsRefused();
    void siteWithoutTlsNeverGetsThePassword();
};

// Reads the current row's passive column, so every test that calls it needs rows with that column.
// login's return value only says the request was taken; the result is a true return only when
// exactly one DirList arrived and no ftpError did, within Wait.
bool TestFtpClient::loggedIn(FtpTestServer &server, FtpClient &client, Recorder &recorder)
{
    QFETCH(bool, passive);
    if (!server.start()) {
        qWarning() << server.error();
        return false;
    }
    client.setPassiveMode(passive);
    if (!client.login(server.address(), server.userName(), server.password(), QString()))
        return false;
    QDeadlineTimer deadline(Wait);
    // qWait keeps the event loop running; the loop ends on the first listing, the first error or
    // the deadline.
    while (!deadline.hasExpired() && recorder.count(FtpStatus::DirList) == 0 && recorder.errors.isEmpty())
        QTest::qWait(10);
    return recorder.count(FtpStatus::DirList) == 1 && recorder.errors.isEmpty();
}

// Each row gives a raw listing line and whether it is an entry; for non-entries the other columns
// are ignored.
void TestFtpClient::listingLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("isEntry");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isDirectory");
    QTest::addColumn<qint64>("size");

    // Unix variants: a missing group column, an owner with blanks, a leading blank kept in the
    // name, and a name that looks like a date (taken whole after the first date and time).
    QTest::newRow("unix file, time")
        << "-rw-r--r--    1 1000     1000         1234 Dec 13 02:25 CRSLog 12_13_2026.zip" << true
        << "CRSLog 12_13_2026.zip" << false << qint64(1234);
    QTest::newRow("unix directory, year")
        << "drwxr-xr-x   2 ftp ftp 4096 Jan  5  2024 incoming" << true << "incoming" << true << qint64(4096);
    QTest::newRow("unix, no group column")
        << "-rw-r--r-- 1 owner 77 Feb 28 11:00 a.zip" << true << "a.zip" << false << qint64(77);
    QTest::newRow("unix, owner with blanks")
        << "-rw-r--r-- 1 Store Owner staff 5 Mar 1 09:15 b.zip" << true << "b.zip" << false << qint64(5);
    QTest::newRow("unix, name with leading blank")
        << "-rw-r--r-- 1 a b 5 Mar 1 09:15  two" << true << " two" << false << qint64(5);
    QTest::newRow("unix, name looks like a date")
        << "-rw-r--r-- 1 a b 5 Mar 1 09:15 Dec 13 02:25 x" << true << "Dec 13 02:25 x" << false << qint64(5);
    // A link keeps only the part before " -> ", and its size is the link's own 11 bytes;
    // 5368709120 is above 2^32, so the size must be parsed as 64-bit.
    QTest::newRow("unix link") << "lrwxrwxrwx 1 a b 11 Mar 1 09:15 latest.zip -> old/one.zip" << true
                               << "latest.zip" << false << qint64(11);
    QTest::newRow("unix, huge size") << "-rw-r--r-- 1 a b 5368709120 Mar 1 2025 big.zip" << true << "big.zip"
                                     << false << qint64(5368709120);
    // DOS format with two- or four-digit years and 12- or 24-hour times; a <DIR> line gives a
    // directory with size -1.
    QTest::newRow("dos file") << "12-13-26  02:25AM              1234 CRSLog 12_13_2026.zip" << true
                              << "CRSLog 12_13_2026.zip" << false << qint64(1234);
    QTest::newRow("dos directory") << "01-05-2024  11:40PM       <DIR>          incoming" << true
                                   << "incoming" << true << qint64(-1);
    QTest::newRow("dos, 24-hour time")
        << "03-07-05  16:05                 9 x.zip" << true << "x.zip" << false << qint64(9);
    // Not entries: the total line, "." and "..", free text, a Unix line whose name is empty, and
    // an empty line.
    QTest::newRow("total line") << "total 24" << false << "" << false << qint64(0);
    QTest::newRow("dot") << "drwxr-xr-x 2 a b 4096 Mar 1 09:15 ." << false << "" << false << qint64(0);
    QTest::newRow("dot dot") << "12-13-26  02:25AM       <DIR>          .." << false << "" << false
                             << qint64(0);
    QTest::newRow("banner") << "Welcome to the archive" << false << "" << false << qint64(0);
    QTest::newRow("unix, nothing after the date")
        << "-rw-r--r-- 1 a b 5 Mar 1 09:15" << false << "" << false << qint64(0);
    QTest::newRow("empty") << "" << false << "" << false << qint64(0);
}

void TestFtpClient::listingLines()
{
    QFETCH(QString, line);
    QFETCH(bool, isEntry);
    FtpListEntry entry;
    QCOMPARE(parseFtpListLine(line, &entry), isEntry);
    if (!isEntry)
        return;
    // QTEST compares with the row's column of that name.
    QTEST(entry.name, "name");
    QTEST(entry.isDirectory, "isDirectory");
    QTEST(entry.size, "size");
}

void TestFtpClient::listingBlock()
{
    // Line ends of either kind, a last line without one, names in UTF-8 and in Latin-1.
    const QByteArray listing = "total 3\r\n"
                               "-rw-r--r-- 1 a b 5 Mar 1 09:15 caf\xc3\xa9.zip\r\n"
                               "-rw-r--r-- 1 a b 5 Mar 1 09:15 na\xefve.zip\n"
                               "12-13-26  02:25AM              1234 last.zip";
    // Four lines yield three entries because the total line is skipped. The lone 0xEF byte is not
    // valid UTF-8, so that line's name must be read as Latin-1 while the line before it stays
    // UTF-8.
    const QList<FtpListEntry> entries = parseFtpListing(listing);
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[0].name, QString::fromUtf8("caf\xc3\xa9.zip"));
    QCOMPARE(entries[1].name, QString::fromLatin1("na\xefve.zip"));
    QCOMPARE(entries[2].name, QStringLiteral("last.zip"));
}

void TestFtpClient::siteAddress_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("host") << "ftp.example.com" << true << "ftp.example.com" << 21;
    QTest::newRow("host and port") << "127.0.0.1:2121" << true << "127.0.0.1" << 2121;
    QTest::newRow("scheme and path") << "ftp://ftp.example.com:990/pub/x" << true << "ftp.example.com" << 990;
    QTest::newRow("bracketed v6 with port") << "[::1]:2121" << true << "::1" << 2121;
    // With more than one colon and no brackets, the whole text is the host and the default 21
    // applies.
    QTest::newRow("bare v6") << "::1" << true << "::1" << 21;
    QTest::newRow("blanks around") << "  host:22  " << true << "host" << 22;
    // Port 0, ports above 65535 and non-numeric ports all make the address invalid, and so does an
    // empty string.
    QTest::newRow("port zero") << "host:0" << false << "host" << 0;
    QTest::newRow("port too large") << "host:70000" << false << "host" << 0;
    QTest::newRow("port not a number") << "host:ftp" << false << "host" << 0;
    QTest::newRow("empty") << "" << false << "" << 0;
}

void TestFtpClient::siteAddress()
{
    QFETCH(QString, url);
    QFETCH(bool, valid);
    // 21 is the default port used when the text names none, as in the first row.
    const FtpSiteAddress site = FtpSiteAddress::parse(url, 21);
    QCOMPARE(site.valid, valid);
    if (!valid)
        return;
    QTEST(site.host, "host");
    QTEST(int(site.port), "port");
}

void TestFtpClient::roundTrip()
{
    QFETCH(FtpTestServer::Kind, kind);
    FtpTestServer server(kind);
    FtpClient client;
    Recorder recorder(client);
    QVERIFY(loggedIn(server, client, recorder));
    QCOMPARE(recorder.statuses(), (QList<FtpStatus>{FtpStatus::Open, FtpStatus::Login, FtpStatus::System,
                                                    FtpStatus::CurrentDir, FtpStatus::DirList}));
    QCOMPARE(recorder.connectedCount, 1);
    // The view's form: backslashes, no trailing one ("" for "/").
    QString root = server.remotePath(QString());
    root.chop(1);
    QCOMPARE(recorder.lastInfo(FtpStatus::CurrentDir), root.isEmpty() ? QStringLiteral("/") : root);
    QCOMPARE(client.currentDirectory(), QString(root).replace(u'/', u'\\'));
    QVERIFY(client.entryNames().contains(QStringLiteral("incoming")));

    // Backslashes are sent as slashes.
    const QString incoming = server.remotePath(QStringLiteral("incoming"));
    // Ends with a backslash, so changeDir must take a trailing one; the reported directory has
    // slashes and none at the end, which the next check confirms by appending one.
    QString backslashed = incoming + u'/';
    backslashed.replace(u'/', u'\\');
    QVERIFY(client.changeDir(backslashed));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count(FtpStatus::DirList), 2, Wait);
    QCOMPARE(recorder.lastInfo(FtpStatus::CurrentDir), incoming);
    QCOMPARE(client.currentDirectory() + u'\\', backslashed);

    QTemporaryDir local;
    // Empty, one short read, a whole number of read blocks, and many blocks with a short last one:
    // an upload reads each block into a buffer that is used again once the socket has sent it.
    const QList<qsizetype> sizes{0, 1000, 1024 * 1024, 8 * 1024 * 1024 + 3};
    // Cumulative TransferOK count: each size adds one store and one retrieve.
    int done = 0;
    for (qsizetype size : sizes) {
        const QByteArray bytes = randomTestBytes(size);
        const QString name = QStringLiteral("file %1.zip").arg(size);
        QVERIFY(writeTestFile(local.filePath(name), bytes));
        QVERIFY(client.store(backslashed + name, local.filePath(name)));
        ++done;
        QTRY_COMPARE_WITH_TIMEOUT(recorder.count(FtpStatus::TransferOK), done, Wait);
        QVERIFY2(recorder.errors.isEmpty(), qPrintable(recorder.errors.value(0).second));
        // bytesTransferred covers only the latest transfer, so it must equal this file's size, 0
        // included.
        QCOMPARE(client.bytesTransferred(), qint64(size));
        QVERIFY(readTestFile(server.root() + QStringLiteral("/incoming/") + name) == bytes);

        const QString back = local.filePath(QStringLiteral("back ") + name);
        // A bare name resolves against the current directory, which is now incoming.
        QVERIFY(client.retrieve(name, back));
        ++done;
        QTRY_COMPARE_WITH_TIMEOUT(recorder.count(FtpStatus::TransferOK), done, Wait);
        QVERIFY2(recorder.errors.isEmpty(), qPrintable(recorder.errors.value(0).second));
        QCOMPARE(client.bytesTransferred(), qint64(size));
        QVERIFY(readTestFile(back) == bytes);
    }
    QVERIFY(recorder.count(FtpStatus::Progress) >= 2);

    QVERIFY(client.list());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count(FtpStatus::DirList), 3, Wait);
    const QList<FtpListEntry> entries = client.entries();
    // The folder holds exactly the four uploads, and each size matches the number in its name,
    // e.g. "file 1000.zip" of 1000 bytes.
    QCOMPARE(entries.size(), sizes.size());
    for (const FtpListEntry &entry : entries)
        QCOMPARE(entry.name, QStringLiteral("file %1.zip").arg(entry.size));

    // Logout reports Logout and then Close; once disconnected, a second logout is refused.
    QVERIFY(client.logout());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count(FtpStatus::Close), 1, Wait);
    QCOMPARE(recorder.count(FtpStatus::Logout), 1);
    QVERIFY(!client.isConnected());
    QVERIFY(!client.logout());
}

void TestFtpClient::abortMidTransfer()
{
    QFETCH(FtpTestServer::Kind, kind);
    FtpTestServer server(kind);
    FtpClient client;
    Recorder recorder(client);
    QVERIFY(loggedIn(server, client, recorder));
    QVERIFY(!client.abort()); // nothing moves yet

    // 16 MiB, so the transfer is still running when the first Progress arrives.
    const QByteArray big = randomTestBytes(16 * 1024 * 1024);
    QVERIFY(writeTestFile(server.root() + QStringLiteral("/incoming/big.zip"), big));
    QVERIFY(client.changeDir(server.remotePath(QStringLiteral("incoming"))));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count(FtpStatus::DirList), 2, Wait);

    QTemporaryDir local;
    const QString target = local.filePath(QStringLiteral("big.zip"));
    // A file already at the target lets the test prove that an aborted download does not overwrite
    // it.
    QVERIFY(writeTestFile(target, "the older file of that name"));
    bool aborted = false;
    // Aborts once, on the first Progress; abort returns true only while a transfer is moving, and
    // that result ends the waits below.
    recorder.onStatus = [&](FtpStatus status) {
        if (status == FtpStatus::Progress && !aborted)
            aborted = client.abort();
    };
    QVERIFY(client.retrieve(QStringLiteral("big.zip"), target));
    QTRY_VERIFY_WITH_TIMEOUT(aborted, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(client.isIdle(), Wait);
    QCOMPARE(recorder.count(FtpStatus::TransferOK), 0);
    // An abort the test asked for is not reported through ftpError.
    QVERIFY(recorder.errors.isEmpty());
    // Nothing half-written: the older file is untouched and no temporary file is left.
    QCOMPARE(readTestFile(target), QByteArray("the older file of that name"));
    QCOMPARE(QDir(local.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("big.zip")});

    // Upload aborted the same way.
    aborted = false;
    QVERIFY(writeTestFile(local.filePath(QStringLiteral("up.zip")), big));
    QVERIFY(client.store(server.remotePath(QStringLiteral("incoming/up.zip")),
                         local.filePath(QStringLiteral("up.zip"))));
    QTRY_VERIFY_WITH_TIMEOUT(aborted, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(client.isIdle(), Wait);
    QCOMPARE(recorder.count(FtpStatus::TransferOK), 0);
    QVERIFY(!client.abort());

    // The control connection is still in step: the next command gets its own answer.
    recorder.onStatus = {};
    QVERIFY(client.list());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count(FtpStatus::DirList), 3, Wait);
    QVERIFY(client.entryNames().contains(QStringLiteral("big.zip")));
    QVERIFY(recorder.errors.isEmpty());
}

// Three refusals across two server kinds; the password is always "wrong" and only the user name
// varies.
void TestFtpClient::refusedLogin_data()
{
    QTest::addColumn<FtpTestServer::Kind>("kind");
    QTest::addColumn<bool>("passive");
    QTest::addColumn<QString>("user");
    QTest::newRow("pyftpdlib, wrong password") << FtpTestServer::Pyftpdlib << false << "tester";
    QTest::newRow("pyftpdlib, unknown user") << FtpTestServer::Pyftpdlib << false << "nobody";
    QTest::newRow("vsftpd, user not allowed") << FtpTestServer::Vsftpd << false << "bob";
}

void TestFtpClient::refusedLogin()
{
    QFETCH(FtpTestServer::Kind, kind);
    QFETCH(QString, user);
    FtpTestServer server(kind);
    QVERIFY2(server.start(), qPrintable(server.error()));
    FtpClient client;
    Recorder recorder(client);
    QVERIFY(client.login(server.address(), user, QStringLiteral("wrong"), QString()));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.errors.size(), 1, Wait);
    // Code 530, and the text is the whole reply line, with more after "530 ".
    QCOMPARE(recorder.errors[0].first, 530);
    QVERIFY(recorder.errors[0].second.startsWith(QLatin1String("530 ")));
    QVERIFY(recorder.errors[0].second.size() > 4);
    QCOMPARE(recorder.count(FtpStatus::Login), 0);
    QVERIFY(!client.isLoggedIn());
    // logout is still accepted after a refused log-in and ends in Close.
    QVERIFY(client.logout());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count(FtpStatus::Close), 1, Wait);
}

void TestFtpClient::missingRemoteFolderAndFile()
{
    QFETCH(FtpTestServer::Kind, kind);
    FtpTestServer server(kind);
    FtpClient client;
    Recorder recorder(client);
    QVERIFY(loggedIn(server, client, recorder));

    // errors keeps growing across the steps below, so each wait is for one more entry.
    QVERIFY(client.changeDir(QStringLiteral("\\not here\\")));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.errors.size(), 1, Wait);
    QCOMPARE(recorder.errors[0].first, 550);
    QVERIFY(client.isIdle());
    // A failed change reports no new directory.
    QCOMPARE(recorder.count(FtpStatus::CurrentDir), 1);

    QTemporaryDir local;
    QVERIFY(client.retrieve(QStringLiteral("missing.zip"), local.filePath(QStringLiteral("missing.zip"))));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.errors.size(), 2, Wait);
    QCOMPARE(recorder.errors[1].first, 550);
    // A failed retrieve leaves no file behind, not even an empty one.
    QVERIFY(QDir(local.path()).isEmpty(QDir::Files | QDir::Hidden));

    // A store into a folder that does not exist.
    QVERIFY(writeTestFile(local.filePath(QStringLiteral("a.zip")), "abc"));
    QVERIFY(client.store(QStringLiteral("\\no folder\\a.zip"), local.filePath(QStringLiteral("a.zip"))));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.errors.size(), 3, Wait);
    // Only a 5xx class is required, since server kinds answer with different codes.
    QVERIFY(recorder.errors[2].first >= 500);

    // A local file that cannot be read is an error of its own, not a hang.
    QVERIFY(client.store(server.remotePath(QStringLiteral("incoming/b.zip")),
                         local.filePath(QStringLiteral("absent.zip"))));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.errors.size(), 4, Wait);
    // Code 0 marks a failure that came with no server reply.
    QCOMPARE(recorder.errors[3].first, 0);
    QVERIFY(client.isIdle());
    QCOMPARE(recorder.count(FtpStatus::TransferOK), 0);
}

void TestFtpClient::unreachableSite()
{
    FtpClient client;
    Recorder recorder(client);
    // The port comes from FtpTestServer::freePort and has no server behind it, so the connection
    // attempt fails later.
    QVERIFY(client.login(QStringLiteral("127.0.0.1:%1").arg(FtpTestServer::freePort()), QStringLiteral("u"),
                         QStringLiteral("p"), QString()));
    // A second login while the first is still pending is refused at once.
    QVERIFY(!client.login(QStringLiteral("127.0.0.1"), QStringLiteral("u"), QStringLiteral("p"), QString()));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count(FtpStatus::Close), 1, Wait);
    QCOMPARE(recorder.loginErrors.size(), 1);
    // No Open, because the connection never came up; exactly one loginError.
    QCOMPARE(recorder.count(FtpStatus::Open), 0);

    // An address that cannot be parsed fails the same way, from the event loop.
    QVERIFY(
        client.login(QStringLiteral("host:notaport"), QStringLiteral("u"), QStringLiteral("p"), QString()));
    // The parse failure is not reported synchronously; it arrives through the event loop with its
    // own Close.
    QCOMPARE(recorder.loginErrors.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count(FtpStatus::Close), 2, Wait);
    QCOMPARE(recorder.loginErrors.size(), 2);
}

void TestFtpClient::silentServerTimesOut()
{
    // Accepts the connection and never says a word.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    FtpClient client;
    // 300 ms without any reply ends the session long before Wait.
    client.setStallTimeout(300);
    Recorder recorder(client);
    QVERIFY(client.login(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()), QStringLiteral("u"),
                         QStringLiteral("p"), QString()));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count(FtpStatus::Close), 1, Wait);
    // Open comes from the TCP connection alone, before any greeting; after it only Timeout and
    // Close.
    QCOMPARE(recorder.statuses(), (QList<FtpStatus>{FtpStatus::Open, FtpStatus::Timeout, FtpStatus::Close}));
}

void TestFtpClient::lineBreaksInArgumentsAreRefused()
{
    FtpClient client;
    QVERIFY(
        !client.login(QStringLiteral("127.0.0.1:1"), QStringLiteral("u\r\nDELE x"), QStringLiteral("p"), {}));
    QVERIFY(!client.login(QStringLiteral("127.0.0.1:1"), QStringLiteral("u"), QStringLiteral("p\nx"), {}));
    QVERIFY(!client.retrieve(QStringLiteral("a\r\nDELE b"), QStringLiteral("/tmp/x")));
}

void TestFtpClient::tlsRoundTrip_data()
{
    QTest::addColumn<FtpTestServer::Kind>("kind");
    QTest::addColumn<FtpSecurity>("security");
    QTest::addColumn<bool>("passive");
    // Six rows: pyftpdlib explicit, vsftpd explicit and vsftpd implicit, each in active and in
    // passive mode.
    for (const bool passive : {false, true}) {
        const char *mode = passive ? "passive" : "active";
        QTest::addRow("pyftpdlib explicit %s", mode) << FtpTestServer::Pyftpdlib << FtpSecurity::Explicit << passive;
        QTest::addRow("vsftpd explicit %s", mode) << FtpTestServer::Vsftpd << FtpSecurity::Explicit << passive;
        QTest::addRow("vsftpd implicit %s", mode) << FtpTestServer::Vsftpd << FtpSecurity::Implicit << passive;
    }
}

// Both TLS modes against servers that require TLS for the log-in and the data (vsftpd also the
// resumed session on each data connection): files go up and come back byte for byte, and the
// password is nowhere in what the client sent.
void TestFtpClient::tlsRoundTrip()
{
    QFETCH(FtpTestServer::Kind, kind);
    QFETCH(FtpSecurity, security);
    QFETCH(bool, passive);
    FtpTestServer server(kind);
    // The server's TLS mode follows the row's client setting.
    server.setTls(security == FtpSecurity::Implicit ? FtpTestServer::Tls::Implicit : FtpTestServer::Tls::Explicit);
    QVERIFY2(server.start(), qPrintable(server.error()));
    // The client connects to the relay, not to the server, so every byte it sends is recorded.
    RecordingRelay relay(server.port());
    FtpClient client;
    client.setSecurity(security);
    // The server's own certificate file is the trust anchor, so the chain can be verified.
    client.setCaFile(server.certificateFile());
    client.setPassiveMode(passive);
    client.setStallTimeout(Wait);
    Recorder recorder(client);
    // The password depends on the server kind: pyftpdlib takes the server's own password, vsftpd a
    // fixed address-like one.
    const QString password = kind == FtpTestServer::Pyftpdlib ? server.password() : QStringLiteral("mark@example.com");
    QVERIFY(client.login(QStringLiteral("127.0.0.1:%1").arg(relay.port()), server.userName(), password, QString()));
    // Stops on success, on any error or on Close, so a failed handshake is reported by the checks
    // below rather than just timing out.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.count(FtpStatus::DirList) == 1 || !recorder.errors.isEmpty() ||
                                 recorder.count(FtpStatus::Close) > 0,
                             Wait);
    QVERIFY2(recorder.errors.isEmpty(), qPrintable(recorder.errors.value(0).second));
    QVERIFY2(recorder.loginErrors.isEmpty(), qPrintable(recorder.loginErrors.value(0).second));
    QCOMPARE(recorder.count(FtpStatus::DirList), 1);

    QTemporaryDir local;
    const QString remote = server.remotePath(QStringLiteral("incoming/"));
    int done = 0;
    // An empty file and one of 3 MiB plus 5 bytes, each sent up and fetched back.
    for (const qsizetype size : {qsizetype(0), qsizetype(3 * 1024 * 1024 + 5)}) {
        const QByteArray bytes = randomTestBytes(size);
        const QString name = QStringLiteral("tls %1.zip").arg(size);
        QVERIFY(writeTestFile(local.filePath(name), bytes));
        QVERIFY(client.store(remote + name, local.filePath(name)));
        // Also stops on an error, so the next line prints its text.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.count(FtpStatus::TransferOK) == done + 1 || !recorder.errors.isEmpty(), Wait);
        QVERIFY2(recorder.errors.isEmpty(), qPrintable(recorder.errors.value(0).second));
        ++done;
        QVERIFY(readTestFile(server.root() + QStringLiteral("/incoming/") + name) == bytes);
        const QString back = local.filePath(QStringLiteral("back ") + name);
        QVERIFY(client.retrieve(remote + name, back));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.count(FtpStatus::TransferOK) == done + 1 || !recorder.errors.isEmpty(), Wait);
        QVERIFY2(recorder.errors.isEmpty(), qPrintable(recorder.errors.value(0).second));
        ++done;
        QVERIFY(readTestFile(back) == bytes);
    }
    QVERIFY(client.logout());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count(FtpStatus::Close), 1, Wait);
    // Neither the password nor the PASS command appears in the recorded bytes, so the log-in
    // crossed the wire encrypted; only explicit mode starts in plain text, with AUTH TLS.
    QVERIFY(!relay.fromClient.isEmpty());
    QVERIFY(!relay.fromClient.contains(password.toUtf8()));
    QVERIFY(!relay.fromClient.contains("PASS"));
    if (security == FtpSecurity::Explicit)
        QVERIFY(relay.fromClient.startsWith("AUTH TLS\r\n"));
}

void TestFtpClient::untrustedCertificateIsRefused()
{
    // The server's certificate is signed by nobody the client trusts: no log-in, and the error
    // says how to trust it. The variables curl and OpenSSL read count like the setting.
    FtpTestServer server(FtpTestServer::Pyftpdlib);
    server.setTls(FtpTestServer::Tls::Explicit);
    QVERIFY2(server.start(), qPrintable(server.error()));
    // A fresh client on each pass; without the variable, log-in must fail, and with SSL_CERT_FILE
    // pointing at the server's certificate it must succeed.
    for (const bool trustedByEnvironment : {false, true}) {
        if (trustedByEnvironment)
            qputenv("SSL_CERT_FILE", server.certificateFile().toLocal8Bit());
        else
            qunsetenv("SSL_CERT_FILE");
        FtpClient client;
        client.setSecurity(FtpSecurity::Explicit);
        Recorder recorder(client);
        QVERIFY(client.login(server.address(), server.userName(), server.password(), QString()));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.count(FtpStatus::DirList) == 1 || !recorder.errors.isEmpty(), Wait);
        if (trustedByEnvironment) {
            QVERIFY2(recorder.errors.isEmpty(), qPrintable(recorder.errors.value(0).second));
            continue;
        }
        QCOMPARE(recorder.count(FtpStatus::Login), 0);
        // The first error must name the [FTP] CAFile setting and mention a certificate.
        const QString text = recorder.errors.constFirst().second;
        QVERIFY2(text.contains(QLatin1String("[FTP] CAFile")), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("certificate")), qPrintable(text));
    }
    // Unset again so later tests do not inherit the trust.
    qunsetenv("SSL_CERT_FILE");
}

void TestFtpClient::siteWithoutTlsNeverGetsThePassword()
{
    FakeFtpServer server; // answers "502" to AUTH TLS
    FtpClient client;
    client.setSecurity(FtpSecurity::Explicit);
    Recorder recorder(client);
    QVERIFY(client.login(server.address(), QStringLiteral("u"), QStringLiteral("secret"), QString()));
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.errors.isEmpty(), Wait);
    QVERIFY2(recorder.errors.constFirst().second.contains(QLatin1String("does not offer TLS")),
             qPrintable(recorder.errors.constFirst().second));
    // AUTH was sent but USER and PASS never were: a refused AUTH TLS ends the session instead of
    // falling back to plain text.
    QVERIFY(server.received(QStringLiteral("AUTH")));
    QVERIFY(!server.received(QStringLiteral("USER")));
    QVERIFY(!server.received(QStringLiteral("PASS")));
    QCOMPARE(recorder.count(FtpStatus::Login), 0);
}

QTEST_GUILESS_MAIN(TestFtpClient)
#include "tst_ftpclient.moc"
