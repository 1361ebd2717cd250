/*
 * Drives an FTP session over one control socket and, for each transfer, one data socket, all
 * asynchronously from Qt's event loop. Every command goes out through send(), which stores a
 * single reply handler. readControl assembles replies, multi-line ones included, and dispatch
 * passes each final reply to that handler, which usually sends the next command, so login,
 * directory queries and transfers are chains of nested handlers. A transfer completes only when
 * both its final reply (m_replyDone) and the end of its data connection (m_dataDone) have arrived,
 * in either order; dropTransfer resets all transfer state. Outcomes go out as signals, and each
 * path that emits checks through a QPointer whether a slot deleted the client.
 */
#include "ftp/ftpclient.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <cerrno>
#include <utility>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/sockios.h>
#endif

namespace {

// The number of bytes read from the file for each write to the data socket.
constexpr qint64 StoreChunk = 256 * 1024;
// pumpStore stops reading once this much waits in the socket's queue, which bounds memory for a
// store of any size.
constexpr qint64 StoreQueue = 1024 * 1024;
// A control reply that grows beyond this without a newline closes the connection.
constexpr qsizetype MaxReplyLine = 64 * 1024;
// A LIST reply larger than this fails the transfer.
constexpr qsizetype MaxListing = 32 * 1024 * 1024;

// Makes the peer see a reset instead of an orderly end, so a half-sent file is never taken as
// complete.
void resetOnClose(QTcpSocket *socket)
{
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0)
        return;
    // l_onoff 1 with l_linger 0 makes the close send a reset and discard unsent data.
    struct linger off = {1, 0};
#ifdef Q_OS_WIN
    ::setsockopt(SOCKET(fd), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&off), sizeof off);
#else
    ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &off, sizeof off);
#endif
}

// A data socket that can start TLS only where the transfer is protected: a plain QSslSocket
// copies every write into a socket of its own, which halved the upload rate.
QTcpSocket *newDataSocket(bool tls, QObject *parent)
{
    if (tls)
        return new QSslSocket(parent);
    return new QTcpSocket(parent);
}

// Accepts data connections, as sockets that can start TLS when asked to.
class DataListener : public QTcpServer {
public:
    DataListener(bool tls, QObject *parent) : QTcpServer(parent), m_tls(tls) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // Parented to the listener until acceptData takes it and reparents it to the client.
        QTcpSocket *socket = newDataSocket(m_tls, this);
        if (socket->setSocketDescriptor(descriptor))
            addPendingConnection(socket);
        else
            delete socket;
    }

private:
    bool m_tls;
};

// The CA file a user named for the site, else the one the environment names (as curl and
// OpenSSL read them); empty: the system's authorities.
QString caFileFor(const QString &setting)
{
    if (!setting.isEmpty())
        return setting;
    // SSL_CERT_FILE is checked before CURL_CA_BUNDLE, and an empty variable counts as unset.
    for (const char *name : {"SSL_CERT_FILE", "CURL_CA_BUNDLE"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

QHostAddress plain(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

} // namespace

FtpSiteAddress FtpSiteAddress::parse(const QString &url, quint16 defaultPort)
{
    FtpSiteAddress site;
    site.port = defaultPort;
    QString text = url.trimmed();
    if (text.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive))
        text = text.mid(6);
    const qsizetype slash = text.indexOf(u'/');
    if (slash >= 0)
        text.truncate(slash);
    const qsizetype at = text.lastIndexOf(u'@');
    if (at >= 0)
        text = text.mid(at + 1);
    QString portText;
    // A bracketed IPv6 host such as "[::1]:2121" gives host ::1 and port 2121; any other text
    // after ']' leaves the address invalid.
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return site;
        site.host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (rest.startsWith(u':'))
            portText = rest.mid(1);
        else if (!rest.isEmpty())
            return site;
    } else if (text.count(u':') == 1) {
        const qsizetype colon = text.indexOf(u':');
        site.host = text.left(colon);
        portText = text.mid(colon + 1);
    } else {
        site.host = text; // a bare IPv6 address has several colons and no port
    }
    if (!portText.isEmpty()) {
        bool ok = false;
        const uint port = portText.toUInt(&ok);
        // A bad port returns before valid is set, so the whole address is rejected rather than
        // falling back to the default port.
        if (!ok || port == 0 || port > 65535)
            return site;
        site.port = quint16(port);
    }
    site.valid = !site.host.isEmpty();
    return site;
}

FtpClient::FtpClient(QObject *parent) : QObject(parent)
{
    // Three single-shot timers: stall (no activity while something is awaited), quit (QUIT
    // unanswered), and login (the whole login taking too long).
    m_stallTimer.setSingleShot(true);
    connect(&m_stallTimer, &QTimer::timeout, this, &FtpClient::stalled);
    m_quitTimer.setSingleShot(true);
    connect(&m_quitTimer, &QTimer::timeout, this, &FtpClient::closeConnection);
    m_loginTimer.setSingleShot(true);
    connect(&m_loginTimer, &QTimer::timeout, this, &FtpClient::loginTimedOut);
}

void FtpClient::loginTimedOut()
{
    // The timeout is ignored once logged in or closed, because the timer can fire after the state
    // has already moved on.
    if (m_loggedIn || (m_phase != Phase::Connecting && m_phase != Phase::Connected))
        return;
    // report returns false when a slot deleted the client, after which no member may be touched.
    if (!report(FtpStatus::Timeout))
        return;
    closeConnection();
}

FtpClient::~FtpClient()
{
    dropTransfer();
    if (m_control) {
        m_control->disconnect(this);
        // QUIT goes out only on a connected session. The socket is aborted in every case, and
        // nothing is reported because this client's slots were disconnected first.
        if (m_phase == Phase::Connected) {
            m_control->write("QUIT\r\n");
            m_control->flush();
        }
        m_control->abort();
    }
}

QString FtpClient::remoteForm(const QString &path)
{
    QString form = path;
    // "dir\file.txt" becomes "dir/file.txt" for the server.
    form.replace(u'\\', u'/');
    return form;
}

bool FtpClient::isConnected() const
{
    return m_phase == Phase::Connected;
}

qint64 FtpClient::bytesTransferred() const
{
    // Only a running store with a data socket gets the queue correction; retrieves and lists
    // report m_bytes as it is.
    if (m_kind != XferKind::Store || !m_data)
        return m_bytes;
    qint64 queued = 0;
#ifdef Q_OS_LINUX
    // What the socket took but the peer has not acknowledged yet.
    int outq = 0;
    const qintptr fd = m_data->socketDescriptor();
    // Elsewhere no correction is made, and the count is what the socket handed to the system.
    if (fd >= 0 && ::ioctl(int(fd), SIOCOUTQ, &outq) == 0 && outq > 0)
        queued = outq;
#endif
    return qMax<qint64>(0, m_bytes - queued);
}

bool FtpClient::isIdle() const
{
    // Idle requires a connected session with no reply awaited, no transfer, no drain of stale
    // replies, and no open error still queued for delivery. Every command method checks this
    // first.
    return m_phase == Phase::Connected && !m_expecting && m_kind == XferKind::None && !m_draining &&
           m_deferredError.isEmpty();
}

bool FtpClient::isTransferring() const
{
    return m_kind == XferKind::Retrieve || m_kind == XferKind::Store;
}

QString FtpClient::currentDirectory() const
{
    QString dir = m_remoteDir;
    dir.replace(u'/', u'\\');
    while (dir.endsWith(u'\\'))
        dir.chop(1);
    return dir;
}

QStringList FtpClient::entryNames() const
{
    QStringList names;
    names.reserve(m_entries.size());
    for (const FtpListEntry &entry : m_entries)
        names.append(entry.name);
    return names;
}

bool FtpClient::argumentOk(const QString &argument) const
{
    // A line break or NUL would let the argument add commands of its own.
    for (QChar c : argument)
        if (c == u'\r' || c == u'\n' || c == QChar(0))
            return false;
    return true;
}

bool FtpClient::report(FtpStatus status, const QString &info)
{
    // The guard tells the caller whether a slot connected to statusChanged destroyed the client.
    QPointer<FtpClient> self(this);
    Q_EMIT statusChanged(status, info);
    return !self.isNull();
}

// ---- control connection ----

bool FtpClient::login(const QString &url, const QString &userName, const QString &password,
                      const QString &account)
{
    // Only one session exists at a time, so a logout or close must have finished before a new
    // login.
    if (m_phase != Phase::Unconnected || m_control)
        return false;
    // Credentials are checked before any state changes, so a refused call leaves the client
    // exactly as it was.
    if (!argumentOk(userName) || !argumentOk(password) || !argumentOk(account))
        return false;
    m_url = url;
    m_userName = userName;
    m_password = password;
    m_account = account;
    m_remoteDir.clear();
    m_system.clear();
    m_entries.clear();
    m_loggedIn = false;
    m_draining = false;
    m_outstanding = 0;
    m_replyBuffer.clear();
    m_inMultiLine = false;
    m_closeReported = false;
    // The login timer spans connect, TLS and the USER/PASS exchange; afterLogin stops it.
    m_phase = Phase::Connecting;
    if (m_loginTimeoutMs > 0)
        m_loginTimer.start(m_loginTimeoutMs);

    const FtpSiteAddress site = FtpSiteAddress::parse(url, m_defaultPort);
    if (!site.valid) {
        // The error is delivered from the event loop, so login still returns true and callers
        // handle every failure through signals.
        QTimer::singleShot(0, this, [this, url] {
            QPointer<FtpClient> self(this);
            Q_EMIT loginError(0, QStringLiteral("Invalid FTP site address \"%1\"").arg(url));
            if (self)
                finishClose();
        });
        return true;
    }
    m_host = site.host;
    m_protected = false;
    m_sslErrors.clear();
    // The control socket is always a QSslSocket, so explicit TLS can be started on it after AUTH
    // TLS.
    m_control = new QSslSocket(this);
    connect(m_control, &QTcpSocket::connected, this, &FtpClient::onControlConnected);
    connect(m_control, &QTcpSocket::readyRead, this, &FtpClient::readControl);
    connect(m_control, &QTcpSocket::disconnected, this, &FtpClient::onControlDisconnected);
    connect(m_control, &QTcpSocket::errorOccurred, this, &FtpClient::onControlError);
    touch();
    // A CA file that yields no certificate fails here, before any connection is attempted.
    if (m_security != FtpSecurity::None && !configureTls(m_control, false)) {
        const QString message = tlsFailureText({});
        QTimer::singleShot(0, this, [this, message] {
            QPointer<FtpClient> self(this);
            Q_EMIT loginError(0, message);
            if (self)
                closeConnection();
        });
        return true;
    }
    // Implicit TLS handshakes before the first reply, while explicit TLS starts in clear and
    // upgrades after the greeting.
    if (m_security == FtpSecurity::Implicit)
        m_control->connectToHostEncrypted(site.host, site.port);
    else
        m_control->connectToHost(site.host, site.port);
    return true;
}

void FtpClient::onControlConnected()
{
    m_phase = Phase::Connected;
    m_control->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The greeting is awaited with expect() because no command was sent for it, so m_outstanding
    // is not raised.
    expect([this](const Reply &reply) {
        if (reply.code == 220 && m_security == FtpSecurity::Explicit) {
            send("AUTH TLS", [this](const Reply &auth) {
                if (auth.code != 234) {
                    // Never the password over a connection that stays in clear.
                    localError(QStringLiteral("The FTP site does not offer TLS (it answered \"%1\" to AUTH TLS), "
                                              "so the password was not sent")
                                   .arg(auth.text()));
                    return;
                }
                // becomeIdle clears the handler so no reply is awaited during the handshake; the
                // single-shot encrypted() connection then starts sendUser once.
                becomeIdle();
                connect(m_control, &QSslSocket::encrypted, this, &FtpClient::sendUser, Qt::SingleShotConnection);
                m_control->startClientEncryption();
            });
        } else if (reply.code == 220) {
            sendUser();
        } else if (!reply.preliminary()) {
            unexpected(reply);
        }
    });
    QPointer<FtpClient> self(this);
    // connected() is emitted before the Open status, and a slot may delete the client, hence the
    // guard.
    Q_EMIT connected();
    if (self)
        report(FtpStatus::Open, m_url);
}

void FtpClient::sendUser()
{
    // encrypted() may arrive after the connection was closed, and then nothing is sent.
    if (m_phase != Phase::Connected)
        return;
    // 230 needs no password, 331 asks for PASS, and 332 asks for ACCT. PASS itself may answer 332
    // and lead to ACCT, and any other reply goes to unexpected.
    send("USER " + m_userName.toUtf8(), [this](const Reply &r) {
                if (r.code == 230)
                    afterLogin();
                else if (r.code == 331)
                    send("PASS " + m_password.toUtf8(), [this](const Reply &p) {
                        if (p.code == 230 || p.code == 202)
                            afterLogin();
                        else if (p.code == 332)
                            send("ACCT " + m_account.toUtf8(), [this](const Reply &a) {
                                if (a.positive())
                                    afterLogin();
                                else
                                    unexpected(a);
                            });
                        else
                            unexpected(p);
                    });
                else if (r.code == 332)
                    send("ACCT " + m_account.toUtf8(),
                         [this](const Reply &a) { a.positive() ? afterLogin() : unexpected(a); });
                else
                    unexpected(r);
            });
}

bool FtpClient::configureTls(QSslSocket *socket, bool data)
{
    // A data socket starts from the control connection's configuration, so it inherits the CA
    // certificates chosen there.
    QSslConfiguration config = data ? m_control->sslConfiguration() : QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Kept, so each data connection can resume the control connection's session.
    config.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    if (!data) {
        const QString caFile = caFileFor(m_caFile);
        if (!caFile.isEmpty()) {
            const QList<QSslCertificate> authorities = QSslCertificate::fromPath(caFile, QSsl::Pem);
            if (authorities.isEmpty()) {
                m_sslErrors = {QStringLiteral("no certificate could be read from the CA file %1").arg(caFile)};
                return false;
            }
            config.setCaCertificates(authorities);
        }
    } else {
        config.setSessionTicket(m_control->sslConfiguration().sessionTicket());
    }
    socket->setSslConfiguration(config);
    // Certificates are checked against the host name from the site address, not the resolved
    // address.
    socket->setPeerVerifyName(m_host);
    // Errors are only recorded here for tlsFailureText and are not ignored, so the handshake fails
    // with them.
    connect(socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
        m_sslErrors.clear();
        for (const QSslError &error : errors)
            m_sslErrors.append(error.errorString());
    });
    return true;
}

void FtpClient::protectData()
{
    // The handshake starts once the server said the transfer begins: some servers take the data
    // connection early but read nothing on it before that.
    auto *tls = qobject_cast<QSslSocket *>(m_data);
    // The handshake begins once, and only when both the socket is connected and the preliminary
    // reply is in, whichever of the two comes last.
    if (!m_protected || !tls || !m_dataConnected || !m_preliminary || m_dataTlsStarted)
        return;
    m_dataTlsStarted = true;
    if (!configureTls(tls, true))
        return;
    // Store data flows only after the handshake, since pumpStore waits on dataReady until then.
    connect(tls, &QSslSocket::encrypted, this, &FtpClient::pumpStore);
    // Each time encrypted records leave, a store whose file has been fully read tries again to
    // close.
    connect(tls, &QSslSocket::encryptedBytesWritten, this, [this] {
        if (m_kind == XferKind::Store && m_sourceDone)
            finishSending();
    });
    tls->startClientEncryption();
}

void FtpClient::finishSending()
{
    // The end of a protected store goes out only after every record of it has left.
    auto *tls = qobject_cast<QSslSocket *>(m_data);
    // finishSending is called repeatedly, and m_dataCloseSent makes the close happen once. A plain
    // socket closes at once, because disconnectFromHost waits for its buffered data.
    if (!m_data || m_dataCloseSent ||
        (tls && tls->isEncrypted() && (tls->bytesToWrite() > 0 || tls->encryptedBytesToWrite() > 0)))
        return;
    m_dataCloseSent = true;
    m_data->disconnectFromHost();
}

bool FtpClient::dataReady() const
{
    if (!m_dataConnected)
        return false;
    if (!m_protected)
        return true;
    auto *tls = qobject_cast<QSslSocket *>(m_data);
    // Under PROT P, data counts as ready only after the TLS handshake has finished.
    return tls && tls->isEncrypted();
}

QString FtpClient::tlsFailureText(const QString &what) const
{
    QString text = what.isEmpty() ? QStringLiteral("The TLS connection to the FTP site failed") : what;
    if (!m_sslErrors.isEmpty())
        text += QStringLiteral(": ") + m_sslErrors.join(QStringLiteral("; "));
    text += QStringLiteral(". To trust a server whose certificate is not signed by an authority this system "
                           "knows, name its CA certificate file in the Settings File ([FTP] CAFile) or in "
                           "SSL_CERT_FILE");
    return text;
}

void FtpClient::afterLogin()
{
    // PBSZ and PROT run once; the recursive afterLogin call then takes the logged-in branch
    // because m_protected is set.
    if (m_security != FtpSecurity::None && !m_protected) {
        // Every data connection under TLS as well (RFC 4217: PBSZ 0, then PROT P).
        send("PBSZ 0", [this](const Reply &pbsz) {
            if (!pbsz.positive()) {
                unexpected(pbsz);
                return;
            }
            send("PROT P", [this](const Reply &prot) {
                if (!prot.positive()) {
                    unexpected(prot);
                    return;
                }
                m_protected = true;
                afterLogin();
            });
        });
        return;
    }
    m_loggedIn = true;
    m_loginTimer.stop();
    becomeIdle();
    // Without m_browse the session stops after login. With it, SYST, PWD and LIST follow, each
    // only if the client is still idle after the previous report.
    if (!report(FtpStatus::Login, m_userName) || !isIdle() || !m_browse)
        return;
    // mid(4) drops the code and its separator, so "215 UNIX Type: L8" gives "UNIX Type: L8".
    send("SYST", [this](const Reply &reply) {
        // A server without SYST still has a directory to show.
        if (reply.positive())
            m_system = reply.text().mid(4);
        becomeIdle();
        if (!report(FtpStatus::System, reply.text()) || !isIdle())
            return;
        askDirectory(true);
    });
}

void FtpClient::askDirectory(bool thenList)
{
    send("PWD", [this, thenList](const Reply &reply) {
        if (reply.code != 257) {
            unexpected(reply);
            return;
        }
        // 257 "<dir>" ...; a quote inside the name is doubled.
        const QString text = reply.text().mid(4);
        QString dir;
        const qsizetype open = text.indexOf(u'"');
        if (open >= 0) {
            // A reply of 257 "/a""b" is current gives /a"b.
            for (qsizetype i = open + 1; i < text.size(); ++i) {
                if (text[i] == u'"') {
                    if (i + 1 < text.size() && text[i + 1] == u'"') {
                        dir.append(u'"');
                        ++i;
                        continue;
                    }
                    break;
                }
                dir.append(text[i]);
            }
        } else {
            // Without quotes, the first word after the code is taken as the directory.
            dir = text.section(u' ', 0, 0);
        }
        m_remoteDir = dir;
        becomeIdle();
        if (!report(FtpStatus::CurrentDir, dir) || !thenList || !isIdle())
            return;
        list();
    });
}

bool FtpClient::logout()
{
    switch (m_phase) {
    case Phase::Unconnected:
        return false;
    // While connecting there is nothing to quit, so the socket is closed at once.
    case Phase::Connecting:
        closeConnection();
        return true;
    case Phase::Quitting:
        return true;
    case Phase::Connected:
        break;
    }
    dropTransfer();
    m_phase = Phase::Quitting;
    // Any pending handler is dropped, since dispatch in the Quitting phase only waits for 221.
    m_expecting = false;
    m_handler = {};
    m_draining = false;
    m_stallTimer.stop();
    m_control->write("QUIT\r\n");
    // If 221 does not arrive within m_quitTimeoutMs, the connection is closed anyway.
    m_quitTimer.start(m_quitTimeoutMs);
    return true;
}

bool FtpClient::abort()
{
    if (!isTransferring() || m_phase != Phase::Connected)
        return false;
    cancelAtServer();
    return true;
}

void FtpClient::cancelAtServer()
{
    // ABOR goes out only when the transfer command reached the server; before that, only the
    // replies still outstanding need draining.
    const bool atServer = m_commandSent;
    dropTransfer();
    m_expecting = false;
    m_handler = {};
    if (atServer) {
        m_control->write("ABOR\r\n");
        // Counted so the drain also waits for ABOR's own reply.
        ++m_outstanding;
    }
    // The answers of every command still open are read and dropped; then the client is idle.
    if (m_outstanding > 0) {
        // While draining, dispatch swallows replies until m_outstanding reaches 0, then reports
        // Ready.
        m_draining = true;
        touch();
    } else {
        becomeIdle();
    }
}

void FtpClient::failTransfer(const QString &message)
{
    cancelAtServer();
    // Emitted after the cancel, so a slot already finds the client out of the transfer.
    Q_EMIT ftpError(0, QStringLiteral("000 ") + message);
}

bool FtpClient::changeDir(const QString &remotePath)
{
    if (!isIdle() || !m_loggedIn || !argumentOk(remotePath))
        return false;
    send("CWD " + remoteForm(remotePath).toUtf8(), [this](const Reply &reply) {
        // A successful CWD is followed by PWD and a listing, so the new directory and its entries
        // are both reported.
        if (reply.positive())
            askDirectory(true);
        else
            unexpected(reply);
    });
    return true;
}

bool FtpClient::list()
{
    return startTransfer(XferKind::List, "LIST", {});
}

bool FtpClient::retrieve(const QString &remoteName, const QString &localPath, qint64 listedSize)
{
    if (!argumentOk(remoteName))
        return false;
    if (!startTransfer(XferKind::Retrieve, "RETR " + remoteForm(remoteName).toUtf8(), localPath))
        return false;
    m_transferArgument = remoteForm(remoteName).toUtf8();
    // -1 means the listing gave no size.
    m_listedSize = listedSize;
    return true;
}

bool FtpClient::rename(const QString &fromPath, const QString &toPath)
{
    if (!isIdle() || !m_loggedIn || !argumentOk(fromPath) || !argumentOk(toPath))
        return false;
    const QByteArray to = remoteForm(toPath).toUtf8();
    // RNFR must answer 350 before RNTO is sent; the target is captured by value for the later
    // handler.
    send("RNFR " + remoteForm(fromPath).toUtf8(), [this, to](const Reply &reply) {
        if (reply.code != 350) {
            unexpected(reply);
            return;
        }
        send("RNTO " + to, [this](const Reply &r) {
            if (!r.positive()) {
                unexpected(r);
                return;
            }
            becomeIdle();
            report(FtpStatus::CommandOK, QStringLiteral("RNTO"));
        });
    });
    return true;
}

bool FtpClient::deleteFile(const QString &remotePath)
{
    if (!isIdle() || !m_loggedIn || !argumentOk(remotePath))
        return false;
    send("DELE " + remoteForm(remotePath).toUtf8(), [this](const Reply &reply) {
        if (!reply.positive()) {
            unexpected(reply);
            return;
        }
        becomeIdle();
        report(FtpStatus::CommandOK, QStringLiteral("DELE"));
    });
    return true;
}

bool FtpClient::store(const QString &remotePath, const QString &localPath)
{
    if (!argumentOk(remotePath))
        return false;
    return startTransfer(XferKind::Store, "STOR " + remoteForm(remotePath).toUtf8(), localPath);
}

void FtpClient::send(const QByteArray &command, Handler handler)
{
    // Only one command is in flight at a time: each send replaces the handler, so the next command
    // is sent from inside the previous handler.
    m_control->write(command + "\r\n");
    // Counts commands whose final reply is still due, so a cancel knows how many to drain.
    ++m_outstanding;
    m_handler = std::move(handler);
    m_expecting = true;
    touch();
}

void FtpClient::expect(Handler handler)
{
    m_handler = std::move(handler);
    m_expecting = true;
    touch();
}

void FtpClient::readControl()
{
    if (!m_control)
        return;
    // Bytes are buffered until a full line arrives, since a reply may span several reads.
    m_replyBuffer.append(m_control->readAll());
    touch();
    QPointer<FtpClient> self(this);
    QTcpSocket *control = m_control;
    // A handler may close the connection or delete the client mid-loop. The loop stops when either
    // happens, leaving the rest of the buffer unread.
    while (self && m_control == control) {
        const qsizetype end = m_replyBuffer.indexOf('\n');
        if (end < 0) {
            if (m_replyBuffer.size() > MaxReplyLine) {
                localError(QStringLiteral("The server sent a reply line that never ends"));
                if (self)
                    closeConnection();
            }
            return;
        }
        QByteArray raw = m_replyBuffer.left(end);
        m_replyBuffer.remove(0, end + 1);
        if (raw.endsWith('\r'))
            raw.chop(1);
        const QString line = QString::fromUtf8(raw);
        const bool hasCode = line.size() >= 3 && line[0].isDigit() && line[1].isDigit() && line[2].isDigit();
        if (m_inMultiLine) {
            m_partial.lines.append(line);
            // A multi-line reply ends at a line with the same code followed by a space or nothing,
            // as in "211-Features" … "211 End".
            if (hasCode && line.left(3).toInt() == m_partial.code && (line.size() == 3 || line[3] == u' ')) {
                m_inMultiLine = false;
                dispatch(m_partial);
            }
            continue;
        }
        if (!hasCode)
            continue; // noise between replies
        m_partial = Reply();
        m_partial.code = line.left(3).toInt();
        m_partial.lines = QStringList{line};
        if (line.size() > 3 && line[3] == u'-') {
            m_inMultiLine = true;
            continue;
        }
        dispatch(m_partial);
    }
}

void FtpClient::dispatch(const Reply &reply)
{
    touch();
    // Preliminary replies do not complete a command, so they leave the count alone.
    if (!reply.preliminary() && m_outstanding > 0)
        --m_outstanding;
    if (m_phase == Phase::Quitting) {
        if (reply.code == 221) {
            m_quitTimer.stop();
            // 221 accepts QUIT, and the server's close then reaches closeConnection through
            // onControlDisconnected.
            if (report(FtpStatus::Logout, m_userName) && m_control)
                m_control->disconnectFromHost();
        }
        return;
    }
    if (m_draining) {
        // Every reply that arrives while draining is dropped without reaching a handler.
        if (m_outstanding == 0) {
            m_draining = false;
            becomeIdle();
            report(FtpStatus::Ready);
        }
        return;
    }
    if (!m_expecting) {
        // A reply that nothing was waiting for is treated as an error.
        unexpected(reply);
        return;
    }
    if (reply.preliminary()) {
        // Copied because the handler may call send, which overwrites m_handler.
        Handler handler = m_handler; // the handler stays for the final reply
        handler(reply);
        return;
    }
    // Moved out and cleared before the call, so a handler that sends the next command installs a
    // fresh one.
    Handler handler = std::move(m_handler);
    m_handler = {};
    m_expecting = false;
    handler(reply);
}

void FtpClient::unexpected(const Reply &reply)
{
    dropTransfer();
    becomeIdle();
    Q_EMIT ftpError(reply.code, reply.text());
}

void FtpClient::localError(const QString &message)
{
    dropTransfer();
    becomeIdle();
    Q_EMIT ftpError(0, QStringLiteral("000 ") + message);
}

void FtpClient::becomeIdle()
{
    m_expecting = false;
    m_handler = {};
    // The stall timer keeps running while a transfer or a drain is still active.
    if (!m_draining && m_kind == XferKind::None)
        m_stallTimer.stop();
}

void FtpClient::touch()
{
    // The timer is only rearmed while something is awaited, so an idle session never times out.
    const bool waiting =
        m_phase == Phase::Connecting || m_expecting || m_kind != XferKind::None || m_draining;
    if (m_stallTimeoutMs > 0 && waiting && m_phase != Phase::Quitting)
        m_stallTimer.start(m_stallTimeoutMs);
}

void FtpClient::stalled()
{
    if (!report(FtpStatus::Timeout))
        return;
    closeConnection();
}

void FtpClient::onControlDisconnected()
{
    // A close while nothing is pending is quiet, but a close in the middle of a command is
    // reported as an error first.
    if (m_phase != Phase::Quitting && (m_expecting || m_kind != XferKind::None || m_draining)) {
        QPointer<FtpClient> self(this);
        localError(QStringLiteral("Connection closed by the server"));
        if (!self)
            return;
    }
    closeConnection();
}

void FtpClient::onControlError()
{
    if (!m_control)
        return;
    // While connecting, failures go to loginError with the socket's error code, and then the
    // client closes.
    if (m_phase == Phase::Connecting) {
        const QAbstractSocket::SocketError code = m_control->error();
        const QString text = m_control->errorString();
        QPointer<FtpClient> self(this);
        Q_EMIT loginError(int(code), text);
        if (self)
            closeConnection();
        return;
    }
    if (m_control->error() == QAbstractSocket::RemoteHostClosedError)
        return; // disconnected() follows
    if (m_phase != Phase::Quitting) {
        QPointer<FtpClient> self(this);
        if (m_control->error() == QAbstractSocket::SslHandshakeFailedError)
            localError(tlsFailureText({}));
        else
            localError(m_control->errorString());
        if (!self)
            return;
    }
    closeConnection();
}

void FtpClient::closeConnection()
{
    dropTransfer();
    m_stallTimer.stop();
    m_quitTimer.stop();
    m_loginTimer.stop();
    if (m_control) {
        QTcpSocket *control = m_control;
        // Cleared before abort so that signals raised during it find no control socket;
        // deleteLater is used because this may run inside one of the socket's own signals.
        m_control = nullptr;
        control->disconnect(this);
        control->abort();
        control->deleteLater();
    }
    finishClose();
}

void FtpClient::finishClose()
{
    m_deferredError.clear();
    m_phase = Phase::Unconnected;
    m_loggedIn = false;
    m_draining = false;
    m_outstanding = 0;
    m_expecting = false;
    m_handler = {};
    m_stallTimer.stop();
    // Close is reported once per login, and login() clears the flag.
    if (!m_closeReported) {
        m_closeReported = true;
        report(FtpStatus::Close);
    }
}

// ---- data transfers ----

bool FtpClient::startTransfer(XferKind kind, const QByteArray &command, const QString &localPath)
{
    // Transfers, like every other command, start only from idle.
    if (!isIdle() || !m_loggedIn)
        return false;
    m_kind = kind;
    m_transferCommand = command;
    m_commandSent = false;
    m_preliminary = false;
    m_dataConnected = false;
    m_dataDone = false;
    m_dataError = false;
    m_replyDone = false;
    m_sourceDone = false;
    m_transferArgument.clear();
    m_listedSize = -1;
    m_sizeReply = -1;
    m_announcedSize = -1;
    m_finalReply = Reply();
    m_listing.clear();
    m_bytes = 0;
    m_progressReported = false;
    // Invalidated so that waitForPlacement starts a fresh wait for this transfer.
    m_lockWait.invalidate();

    QString openError;
    if (kind == XferKind::Retrieve) {
        // QSaveFile writes to a temporary file and replaces localPath only on commit;
        // cancelWriting in dropTransfer discards it.
        m_sink = std::make_unique<QSaveFile>(localPath);
        // Unbuffered: a write that fails (a full disk) says so at once, with its reason.
        if (!m_sink->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            openError = QStringLiteral("Cannot write %1: %2").arg(localPath, m_sink->errorString());
#ifndef Q_OS_WIN
        else // its partial file is named like a killed archive job's: the lock says it is being written
            ::flock(m_sink->handle(), LOCK_SH);
#endif
    } else if (kind == XferKind::Store) {
        m_source = std::make_unique<QFile>(localPath);
        if (!m_source->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            openError = QStringLiteral("Cannot read %1: %2").arg(localPath, m_source->errorString());
    }
    if (!openError.isEmpty()) {
        // Reported from the event loop, like every other outcome.
        m_kind = XferKind::None;
        m_sink.reset();
        m_source.reset();
        // m_deferredError keeps isIdle false until the queued error is delivered, so no other
        // command can start in between.
        m_deferredError = openError;
        QTimer::singleShot(0, this, [this] {
            const QString message = std::exchange(m_deferredError, QString());
            // The message is dropped if the session closed in the meantime, and finishClose clears
            // it as well.
            if (!message.isEmpty() && m_phase == Phase::Connected)
                localError(message);
        });
        return true;
    }
    if (kind == XferKind::List) {
        openDataChannel();
    } else {
        // Retrieve and store switch to binary mode, while a listing stays in the server's current
        // type.
        send("TYPE I", [this](const Reply &reply) {
            if (!reply.positive()) {
                unexpected(reply);
                return;
            }
            if (m_kind != XferKind::Retrieve || m_transferArgument.isEmpty()) {
                openDataChannel();
                return;
            }
            // The size the server gives now, to check what arrives against; a server without SIZE
            // refuses it and the other sizes count.
            send("SIZE " + m_transferArgument, [this](const Reply &size) {
                bool ok = false;
                const qint64 bytes = size.text().mid(4).trimmed().toLongLong(&ok);
                // Only 213 with a number is accepted; anything else leaves m_sizeReply at -1 and
                // the transfer goes on.
                if (size.code == 213 && ok && bytes >= 0)
                    m_sizeReply = bytes;
                openDataChannel();
            });
        });
    }
    return true;
}

void FtpClient::openDataChannel()
{
    if (m_passive) {
        send("EPSV", [this](const Reply &reply) { passiveReply(reply, true); });
        return;
    }
    // Active mode: the client listens and the server connects to it.
    m_listener = new DataListener(m_protected, this);
    connect(m_listener, &QTcpServer::newConnection, this, &FtpClient::acceptData);
    // Listening on the control connection's local address lets the server reach the same
    // interface.
    const QHostAddress local = plain(m_control->localAddress());
    if (!m_listener->listen(local, 0)) {
        localError(QStringLiteral("Cannot open a port for the data connection: ") +
                   m_listener->errorString());
        return;
    }
    const quint16 port = m_listener->serverPort();
    QByteArray command;
    if (local.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 a = local.toIPv4Address();
        command = QStringLiteral("PORT %1,%2,%3,%4,%5,%6")
                      .arg((a >> 24) & 255)
                      .arg((a >> 16) & 255)
                      .arg((a >> 8) & 255)
                      .arg(a & 255)
                      .arg(port >> 8)
                      .arg(port & 255)
                      .toLatin1();
    } else {
        // IPv6 goes through EPRT with protocol number 2.
        command = QStringLiteral("EPRT |2|%1|%2|").arg(local.toString()).arg(port).toLatin1();
    }
    // In active mode the transfer command follows the PORT reply at once, and the server connects
    // after it.
    send(command, [this](const Reply &reply) {
        if (reply.positive())
            sendTransferCommand();
        else
            unexpected(reply);
    });
}

void FtpClient::passiveReply(const Reply &reply, bool extended)
{
    // Only the port is taken from the reply: the data connection goes to the control
    // connection's peer, whatever address the server names.
    if (extended) {
        // Matches "(|||port|)" with any repeated delimiter, so (|||50000|) gives port 50000.
        static const QRegularExpression epsv(QStringLiteral("\\((.)\\1\\1(\\d{1,5})\\1\\)"));
        const QRegularExpressionMatch match = epsv.match(reply.text());
        if (reply.code == 229 && match.hasMatch()) {
            connectData(m_control->peerAddress(), quint16(match.captured(2).toUInt()));
            return;
        }
        // A 5xx answer to EPSV falls back to PASV, but only over IPv4, which PASV can express.
        if (reply.code >= 500 && m_control->peerAddress().protocol() == QAbstractSocket::IPv4Protocol) {
            send("PASV", [this](const Reply &r) { passiveReply(r, false); });
            return;
        }
        unexpected(reply);
        return;
    }
    static const QRegularExpression pasv(QStringLiteral("(\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)"));
    const QRegularExpressionMatch match = pasv.match(reply.text());
    if (reply.code != 227 || !match.hasMatch()) {
        unexpected(reply);
        return;
    }
    // (10,0,0,5,195,80) gives port 195*256+80 = 50000, and the four address numbers are not used.
    const uint port = match.captured(5).toUInt() * 256 + match.captured(6).toUInt();
    connectData(m_control->peerAddress(), quint16(port));
}

void FtpClient::connectData(const QHostAddress &address, quint16 port)
{
    m_data = newDataSocket(m_protected, this);
    attachData(m_data);
    connect(m_data, &QTcpSocket::connected, this, [this] {
        m_dataConnected = true;
        touch();
        protectData();
        // In passive mode the transfer command waits until the data connection is up.
        sendTransferCommand();
    });
    touch();
    m_data->connectToHost(address, port);
}

void FtpClient::acceptData()
{
    while (m_listener && m_listener->hasPendingConnections()) {
        QTcpSocket *socket = m_listener->nextPendingConnection();
        // A connection from any host other than the control peer, or any second connection, is
        // refused.
        const bool fromServer =
            m_control && plain(socket->peerAddress()).isEqual(plain(m_control->peerAddress()));
        if (m_data || !fromServer) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_data = socket;
        socket->setParent(this);
        attachData(socket);
        m_dataConnected = true;
        // Only one data connection is accepted per transfer, so the listener closes on the first.
        m_listener->close();
        touch();
        protectData();
        // Data, or even the whole close, may have arrived before the socket was taken over, so
        // both are handled now.
        if (socket->bytesAvailable() > 0)
            readData();
        if (m_data && socket->state() != QAbstractSocket::ConnectedState)
            dataFinished();
        else
            pumpStore();
    }
}

void FtpClient::attachData(QTcpSocket *socket)
{
    connect(socket, &QTcpSocket::readyRead, this, &FtpClient::readData);
    connect(socket, &QTcpSocket::bytesWritten, this, [this](qint64 written) {
        if (m_kind != XferKind::Store)
            return;
        // Counts what the socket wrote to the system; bytesTransferred subtracts what is still
        // queued there.
        m_bytes += written;
        touch();
        pumpStore();
        if (m_kind == XferKind::Store)
            progress();
    });
    connect(socket, &QTcpSocket::disconnected, this, &FtpClient::dataFinished);
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
        if (socket != m_data)
            return;
        // A failure before connecting ends the transfer outright, since nothing was sent on it.
        if (!m_dataConnected) {
            localError(QStringLiteral("Cannot open the data connection: ") + socket->errorString());
            return;
        }
        if (error == QAbstractSocket::SslHandshakeFailedError) {
            failTransfer(tlsFailureText(QStringLiteral("The TLS connection for the data failed")));
            return;
        }
        if (error == QAbstractSocket::RemoteHostClosedError) {
            auto *tls = qobject_cast<QSslSocket *>(socket);
            if (tls && tls->isEncrypted()) {
                // The server's TLS close: the data is whole (a cut connection has no such end), and
                // some servers wait for ours before they answer the transfer command.
                QPointer<QTcpSocket> guard(socket);
                dataFinished();
                if (guard && guard == m_data)
                    guard->disconnectFromHost();
                return;
            }
        }
        // On a plain socket the server's close is the normal end of the data.
        if (error != QAbstractSocket::RemoteHostClosedError)
            m_dataError = true; // disconnected() follows; the server's reply decides the rest
    });
}

void FtpClient::sendTransferCommand()
{
    // Called both from the data connection and from the PORT reply; the flag makes the command go
    // out once.
    if (m_commandSent || m_kind == XferKind::None)
        return;
    m_commandSent = true;
    send(m_transferCommand, [this](const Reply &reply) { transferReply(reply); });
}

void FtpClient::transferReply(const Reply &reply)
{
    if (reply.preliminary()) {
        if (m_kind == XferKind::Retrieve) {
            static const QRegularExpression announced(QStringLiteral("\\((\\d+) bytes?\\)"),
                                                      QRegularExpression::CaseInsensitiveOption);
            // "150 Opening data connection for f (1234 bytes)" gives 1234.
            const QRegularExpressionMatch match = announced.match(reply.lines.join(u' '));
            bool ok = false;
            const qint64 bytes = match.hasMatch() ? match.captured(1).toLongLong(&ok) : -1;
            if (ok)
                m_announcedSize = bytes;
        }
        // Data of a store goes out only after the server said it is ready for it.
        m_preliminary = true;
        protectData();
        pumpStore();
        return;
    }
    if (!reply.positive()) {
        unexpected(reply);
        return;
    }
    // The final reply may come before the data socket closes, so maybeFinishTransfer waits for
    // both.
    m_replyDone = true;
    m_finalReply = reply;
    maybeFinishTransfer();
}

void FtpClient::readData()
{
    if (!m_data)
        return;
    const QByteArray chunk = m_data->readAll();
    if (chunk.isEmpty())
        return;
    touch();
    if (m_kind == XferKind::List) {
        m_listing.append(chunk);
        // Above MaxListing the transfer is cancelled at the server and reported.
        if (m_listing.size() > MaxListing)
            failTransfer(QStringLiteral("The directory listing is too long"));
        return;
    }
    if (m_kind != XferKind::Retrieve)
        return;
    m_bytes += chunk.size();
    // errno is cleared so that a failing unbuffered write leaves its own code to read.
    errno = 0;
    if (m_sink->write(chunk) != chunk.size()) {
        const int code = errno;
        // Disk-full and over-quota errors get a plain reason; other failures use QSaveFile's text.
        const QString why = code == ENOSPC || code == EDQUOT ? QStringLiteral("the disk is full")
                                                              : m_sink->errorString();
        failTransfer(QStringLiteral("Cannot write %1: %2").arg(m_sink->fileName(), why));
        return;
    }
    progress();
}

void FtpClient::pumpStore()
{
    if (m_kind != XferKind::Store || !m_data || !m_preliminary || !dataReady() || m_sourceDone)
        return;
    // Fills the socket queue up to StoreQueue, then waits for bytesWritten to call again.
    while (m_data->bytesToWrite() < StoreQueue) {
        QByteArray &chunk = freeStoreBuffer();
        chunk.resize(StoreChunk);
        const qint64 got = m_source->read(chunk.data(), StoreChunk);
        chunk.resize(qMax<qint64>(0, got));
        // Zero bytes at the end of the file is the normal end of the file; zero elsewhere, or -1,
        // is a read error.
        if (got <= 0) {
            if (got < 0 || !m_source->atEnd()) {
                failTransfer(
                    QStringLiteral("Cannot read %1: %2").arg(m_source->fileName(), m_source->errorString()));
                return;
            }
            m_sourceDone = true;
            finishSending();
            return;
        }
        m_data->write(chunk);
    }
}

QByteArray &FtpClient::freeStoreBuffer()
{
    // A chunk written whole is shared with the socket's queue, not copied; once the socket let go
    // of it, it is read into again, so a store touches a few chunks of memory whatever the size.
    for (QByteArray &buffer : m_storeBuffers)
        if (buffer.isDetached())
            return buffer;
    // Reached only when every existing buffer is still shared with the socket, so the pool grows
    // by one chunk.
    m_storeBuffers.append(QByteArray());
    m_storeBuffers.last().reserve(StoreChunk);
    return m_storeBuffers.last();
}

void FtpClient::dataFinished()
{
    if (!m_data || m_kind == XferKind::None)
        return;
    // Reads what was left in the socket before the close. That read may itself fail the transfer
    // and clear m_data.
    readData();
    if (!m_data)
        return;
    m_dataDone = true;
    maybeFinishTransfer();
}

void FtpClient::maybeFinishTransfer()
{
    if (!m_replyDone || !m_dataDone)
        return;
    const XferKind kind = m_kind;
    // A data error, or a store whose file was not fully sent, fails even after a positive final
    // reply.
    if (m_dataError || (kind == XferKind::Store && !m_sourceDone)) {
        localError(QStringLiteral("The data connection failed"));
        return;
    }
    if (kind == XferKind::Retrieve) {
        const QString shortText = shortTransferText();
        if (!shortText.isEmpty()) {
            localError(shortText);
            return;
        }
    }
    // Held until the file is in place.
    std::optional<JobLock> placement;
    // A false result means the transfer either ended with an error or scheduled a later retry of
    // this function.
    if (kind == XferKind::Retrieve && m_placeUnderJobLock && !waitForPlacement(placement))
        return;
    // commit replaces the local file; if it fails, the sink is discarded and the failure reported.
    if (kind == XferKind::Retrieve && !m_sink->commit()) {
        const QString message =
            QStringLiteral("Cannot save %1: %2").arg(m_sink->fileName(), m_sink->errorString());
        m_sink.reset();
        localError(message);
        return;
    }
    if (kind == XferKind::List)
        m_entries = parseFtpListing(m_listing);
    m_listing.clear();
    // dropTransfer sees both replyDone and dataDone set, so the data socket closes without a
    // reset.
    dropTransfer();
    becomeIdle();
    // m_bytes is read after dropTransfer, which leaves it untouched.
    if (kind == XferKind::List)
        report(FtpStatus::DirList);
    else
        report(FtpStatus::TransferOK, QString::number(m_bytes));
}

bool FtpClient::waitForPlacement(std::optional<JobLock> &lock)
{
    // Checked without blocking; while the lock is busy this is retried every 100 ms from the event
    // loop until JobLock::waitLimitMs() passes.
    lock.emplace(JobLock::tryNow());
    if (lock->status() == JobLock::Status::Busy) {
        if (!m_lockWait.isValid()) {
            m_lockWait.start();
            m_lockWaitTold = -1;
        }
        if (m_lockWait.elapsed() < JobLock::waitLimitMs()) {
            // Not a stall: the data is all here, another agent's job is still running.
            touch();
            // One Waiting report per second; the dots cycle from 1 to 20, so second 23 shows 4.
            const qint64 second = m_lockWait.elapsed() / 1000;
            if (second != m_lockWaitTold) {
                m_lockWaitTold = second;
                if (!report(FtpStatus::Waiting, QStringLiteral("Waiting for another job of the Tessary Archive "
                                                               "Agent to end") +
                                                    QString(int(second % 20) + 1, u'.')))
                    return false;
            }
            QTimer::singleShot(100, this, [this] {
                // The retry runs only if the same transfer is still waiting, because a cancel in
                // the meantime clears these.
                if (m_kind == XferKind::Retrieve && m_replyDone && m_dataDone && m_sink)
                    maybeFinishTransfer();
            });
            return false;
        }
    }
    m_lockWait.invalidate();
    if (lock->held())
        return true;
    // Busy here means the wait limit has passed.
    const QString message = lock->status() == JobLock::Status::Busy
                                ? QStringLiteral("Another job of the Tessary Archive Agent kept running, so %1 was not "
                                                 "saved")
                                      .arg(m_sink->fileName())
                                : QStringLiteral("Cannot save %1: %2").arg(m_sink->fileName(), lock->failureText());
    localError(message);
    return false;
}

void FtpClient::dropTransfer()
{
    // A transfer whose reply and data both completed closes normally; any other gets a reset, so
    // the peer does not see it as complete.
    const bool finished = m_replyDone && m_dataDone;
    if (m_data) {
        QTcpSocket *data = m_data;
        m_data = nullptr;
        data->disconnect(this);
        if (!finished)
            resetOnClose(data);
        data->abort();
        data->deleteLater();
    }
    if (m_listener) {
        m_listener->disconnect(this);
        m_listener->close();
        m_listener->deleteLater();
        m_listener = nullptr;
    }
    if (m_sink) {
        // Discards the partial download, and the target file keeps its previous content.
        m_sink->cancelWriting();
        m_sink.reset();
    }
    m_source.reset();
    m_storeBuffers.clear();
    m_kind = XferKind::None;
    m_commandSent = false;
    m_preliminary = false;
    m_dataConnected = false;
    m_dataTlsStarted = false;
    m_dataCloseSent = false;
    m_dataDone = false;
    m_replyDone = false;
    m_sourceDone = false;
}

QString FtpClient::shortTransferText() const
{
    // The size from the 150 reply wins, then SIZE, then the listing. An announced 1000 with 900
    // received gives "ended after 900 of the 1000 bytes".
    const qint64 expected = m_announcedSize >= 0 ? m_announcedSize
                            : m_sizeReply >= 0   ? m_sizeReply
                                                 : m_listedSize;
    if (expected < 0 || m_bytes == expected)
        return {};
    if (m_bytes < expected)
        return QStringLiteral("The transfer ended after %1 of the %2 bytes the server gave as the file's size")
            .arg(m_bytes)
            .arg(expected);
    return QStringLiteral("The server sent %1 bytes where it gave the file's size as %2").arg(m_bytes).arg(expected);
}

void FtpClient::progress()
{
    // At most one Progress report goes out per m_progressIntervalMs, and the first always does.
    if (m_progressReported && m_progressClock.elapsed() < m_progressIntervalMs)
        return;
    m_progressReported = true;
    m_progressClock.restart();
    report(FtpStatus::Progress, QString::number(bytesTransferred()));
}
