/*
 * Runs a real FTP server as a child process for tests. pyftpdlib runs an embedded Python script
 * that knows one user and anonymous logins. vsftpd runs from a configuration written into the
 * temporary folder and accepts anonymous logins only. start() prepares the root with a writable
 * "incoming" folder, makes a self-signed certificate with openssl when TLS is asked for, launches
 * the process and polls its port until the server greets or stops. stop() terminates the process
 * and kills it if needed. The helpers at the end make repeatable test bytes, read and write files,
 * add the server data rows and turn remote paths into backslash form.
 */
#include "support/ftpserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

namespace {

// Arguments: the root folder, the transfer rate limit (0 for none), then the certificate and key
// files when TLS is on. The script prints its listening port on stdout, which is how start()
// learns it.
const char pyftpdlibScript[] = R"(import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler, TLS_FTPHandler, TLS_DTPHandler
# One thread per connection: the single-threaded server now and then stops reading one of two
# connections that log in at the same moment.
from pyftpdlib.servers import ThreadedFTPServer as FTPServer

logging.basicConfig(level=logging.CRITICAL)
root = sys.argv[1]
auth = DummyAuthorizer()
auth.add_user("tester", "secret", root, perm="elradfmwMT")
auth.add_anonymous(root, perm="elradfmwMT")
tls = len(sys.argv) > 3 and sys.argv[3] != ""
handler = TLS_FTPHandler if tls else FTPHandler
if tls:
    handler.certfile = sys.argv[3]
    handler.keyfile = sys.argv[4]
    handler.tls_control_required = True
    handler.tls_data_required = True
handler.authorizer = auth
handler.auth_failed_timeout = 0.1
rate = int(sys.argv[2]) if len(sys.argv) > 2 else 0
if rate > 0:
    if tls:
        class Throttled(ThrottledDTPHandler, TLS_DTPHandler):
            pass
    else:
        Throttled = ThrottledDTPHandler
    Throttled.read_limit = rate
    Throttled.write_limit = rate
    handler.dtp_handler = Throttled
server = FTPServer(("127.0.0.1", 0), handler)
print(server.socket.getsockname()[1], flush=True)
server.serve_forever(handle_exit=True)
)";

bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    // True only when the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

bool answers(quint16 port, bool greetsInClear)
{
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), port);
    // Each attempt uses a new socket. A false result lets start() wait and try again.
    if (!probe.waitForConnected(200))
        return false;
    if (!greetsInClear)
        return true; // implicit TLS: the greeting comes only after a handshake
    // A greeting proves the server is ready, not only its socket.
    return probe.waitForReadyRead(2000) && probe.readAll().startsWith("220");
}

} // namespace

FtpTestServer::FtpTestServer(Kind kind) : m_kind(kind)
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
}

FtpTestServer::~FtpTestServer()
{
    // The server is stopped before the permissions change, so nothing holds the root while it
    // changes.
    stop();
    // The read-only root would keep the temporary folder from being removed.
    QFile::setPermissions(root(), QFileDevice::Permissions(0x7755));
}

quint16 FtpTestServer::freePort()
{
    // Listening on port 0 makes the system choose a free port. The listener closes on return, so
    // the port is free but not reserved.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

QString FtpTestServer::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString FtpTestServer::userName() const
{
    return m_kind == Pyftpdlib ? QStringLiteral("tester") : QStringLiteral("anonymous");
}

QString FtpTestServer::password() const
{
    return m_kind == Pyftpdlib ? QStringLiteral("secret") : QStringLiteral("guest@example.com");
}

QString FtpTestServer::root() const
{
    return m_dir.filePath(QStringLiteral("root"));
}

QString FtpTestServer::remotePath(const QString &relative) const
{
    // pyftpdlib shows paths from the user's root, so "incoming/a.zip" becomes "/incoming/a.zip".
    // For vsftpd the path starts with the root's canonical path on disk, for example
    // "/tmp/x/root/incoming/a.zip".
    const QString base = m_kind == Pyftpdlib ? QString() : QDir(root()).canonicalPath();
    return base + u'/' + relative;
}

bool FtpTestServer::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

bool FtpTestServer::start()
{
    // QTemporaryDir can fail to create its folder; every later step writes into it.
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // mkpath creates both the root and "incoming". "incoming" then gets the permissions that keep
    // it writable for uploads once vsftpd's root is read-only.
    QDir().mkpath(root() + QStringLiteral("/incoming"));
    QFile::setPermissions(root() + QStringLiteral("/incoming"), QFileDevice::Permissions(0x7777));

    if (m_kind == Pyftpdlib) {
        const QString script = m_dir.filePath(QStringLiteral("server.py"));
        if (!writeText(script, pyftpdlibScript)) {
            m_error = QStringLiteral("cannot write the server script");
            return false;
        }
        // m_maxRate is passed on as the third argument. The script throttles only when it is above
        // 0.
        QStringList args{script, root(), QString::number(m_maxRate)};
        // This check comes after the script is written but before anything starts, so nothing
        // needs stopping.
        if (m_tls == Tls::Implicit) {
            m_error = QStringLiteral("pyftpdlib has no implicit TLS");
            return false;
        }
        if (m_tls == Tls::Explicit) {
            if (!makeCertificate())
                return false;
            args << certificateFile() << m_dir.filePath(QStringLiteral("key.pem"));
        }
        m_process.start(QStringLiteral("/usr/bin/python3"), args);
        // waitForReadyRead waits for the port line that the script prints once it is listening.
        if (!m_process.waitForStarted(5000) || !m_process.waitForReadyRead(10000)) {
            m_error = QStringLiteral("pyftpdlib did not start: ") +
                      QString::fromLocal8Bit(m_process.readAllStandardError());
            stop();
            return false;
        }
        // The first line on stdout is the port number.
        m_port = quint16(m_process.readLine().trimmed().toUInt());
    } else {
        // Anonymous only: an unprivileged vsftpd cannot check local passwords. It refuses a
        // writable root for anonymous users, so the root is read-only and "incoming" writable.
        const QString empty = m_dir.filePath(QStringLiteral("empty"));
        QDir().mkpath(empty);
        // vsftpd must be told its port, so a free one is picked in advance. If another process
        // takes it meanwhile, the polling below fails.
        m_port = freePort();
        const QString config = m_dir.filePath(QStringLiteral("vsftpd.conf"));
        QByteArray tls;
        // Explicit and implicit TLS share one configuration; only implicit_ssl differs.
        if (m_tls != Tls::None) {
            if (!makeCertificate())
                return false;
            // Its own defaults otherwise: session reuse on data connections required.
            tls = QStringLiteral("ssl_enable=YES\n"
                                 "allow_anon_ssl=YES\n"
                                 "force_anon_logins_ssl=YES\n"
                                 "force_anon_data_ssl=YES\n"
                                 "ssl_ciphers=HIGH\n"
                                 "rsa_cert_file=%1\n"
                                 "rsa_private_key_file=%2\n"
                                 "implicit_ssl=%3\n")
                      .arg(certificateFile(), m_dir.filePath(QStringLiteral("key.pem")),
                           m_tls == Tls::Implicit ? QStringLiteral("YES") : QStringLiteral("NO"))
                      .toLocal8Bit();
        }
        const QByteArray text = QStringLiteral("listen=YES\n"
                                               "listen_address=127.0.0.1\n"
                                               "listen_port=%1\n"
                                               "background=NO\n"
                                               "run_as_launching_user=YES\n"
                                               "anonymous_enable=YES\n"
                                               "local_enable=NO\n"
                                               "anon_root=%2\n"
                                               "write_enable=YES\n"
                                               "anon_upload_enable=YES\n"
                                               "anon_mkdir_write_enable=YES\n"
                                               "anon_other_write_enable=YES\n"
                                               "anon_world_readable_only=NO\n"
                                               "anon_umask=022\n"
                                               "connect_from_port_20=NO\n"
                                               "port_enable=YES\n"
                                               "pasv_enable=YES\n"
                                               "secure_chroot_dir=%3\n"
                                               "seccomp_sandbox=NO\n"
                                               "xferlog_enable=NO\n"
                                               "syslog_enable=NO\n"
                                               "vsftpd_log_file=%4\n"
                                               "use_localtime=NO\n"
                                               "delay_failed_login=0\n"
                                               "anon_max_rate=%5\n")
                                    .arg(m_port)
                                    .arg(root(), empty, m_dir.filePath(QStringLiteral("vsftpd.log")))
                                    .arg(m_maxRate)
                                    .toLocal8Bit() +
                               tls;
        if (!writeText(config, text)) {
            m_error = QStringLiteral("cannot write the vsftpd configuration");
            return false;
        }
        // The root is made read-only only now, after "incoming" and the configuration are written
        // inside the temporary folder.
        QFile::setPermissions(root(), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther);
        m_process.start(QStringLiteral("/usr/sbin/vsftpd"), {config});
        // vsftpd prints no port, so only the polling below shows that it is ready.
        if (!m_process.waitForStarted(5000)) {
            m_error = QStringLiteral("vsftpd did not start");
            return false;
        }
    }
    // Polls every 50 ms for up to 10 s. A process that has exited ends the loop at once, with its
    // output as the error.
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running) {
            m_error =
                kindName(m_kind) + QStringLiteral(" stopped: ") +
                QString::fromLocal8Bit(m_process.readAllStandardError() + m_process.readAllStandardOutput());
            return false;
        }
        // With implicit TLS a TCP connection is enough, because no clear-text greeting comes.
        if (answers(m_port, m_tls != Tls::Implicit))
            return true;
        QThread::msleep(50);
    }
    m_error = kindName(m_kind) + QStringLiteral(" does not answer on port ") + QString::number(m_port);
    // Stopping here means a failed start leaves no server running.
    stop();
    return false;
}

void FtpTestServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // terminate() asks the process to end. kill() follows if it has not finished within 3 s.
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QString FtpTestServer::certificateFile() const
{
    return m_dir.filePath(QStringLiteral("cert.pem"));
}

bool FtpTestServer::makeCertificate()
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                   m_dir.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"), certificateFile()});
    // waitForFinished also returns false when openssl could not be started at all.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl could not make a certificate: ") +
                  QString::fromLocal8Bit(openssl.readAllStandardError());
        return false;
    }
    return true;
}

QByteArray randomTestBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The seed depends only on size, so the same size always gives the same bytes on every run.
    QRandomGenerator generator(quint32(size) * 2654435761u + 7);
    qsizetype i = 0;
    // Four bytes are taken from each generated word. Remaining bytes take one draw each: for size
    // 10, two words fill 8 bytes and two more draws fill bytes 8 and 9.
    for (; i + 4 <= size; i += 4) {
        const quint32 word = generator.generate();
        memcpy(bytes.data() + i, &word, 4);
    }
    for (; i < size; ++i)
        bytes[i] = char(generator.generate());
    return bytes;
}

bool writeTestFile(const QString &nativePath, const QByteArray &bytes)
{
    QFile file(nativePath);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readTestFile(const QString &nativePath)
{
    QFile file(nativePath);
    // "<missing>" makes a missing file compare unequal even to an expected empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void addFtpServerRows()
{
    // Tests read these columns with QFETCH, giving each server kind in active and in passive mode.
    QTest::addColumn<FtpTestServer::Kind>("kind");
    QTest::addColumn<bool>("passive");
    QTest::newRow("pyftpdlib active") << FtpTestServer::Pyftpdlib << false;
    QTest::newRow("pyftpdlib passive") << FtpTestServer::Pyftpdlib << true;
    QTest::newRow("vsftpd active") << FtpTestServer::Vsftpd << false;
    QTest::newRow("vsftpd passive") << FtpTestServer::Vsftpd << true;
}

QString windowsRemote(const FtpTestServer &server, const QString &relative)
{
    QString path = server.remotePath(relative);
    path.replace(u'/', u'\\');
    // A trailing backslash is added only when missing: for pyftpdlib, "incoming" becomes
    // "\incoming\", and "" gives "/" and so "\".
    return path.endsWith(u'\\') ? path : path + u'\\';
}
