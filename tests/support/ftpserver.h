#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real FTP server on 127.0.0.1 for one test, serving a fresh temporary folder: pyftpdlib (run by
// /usr/bin/python3 with a script of our own; user "tester", password "secret", and anonymous) or
// vsftpd (a configuration of our own, running as the current user; anonymous only). The folder
// holds "incoming", where both let everyone upload. The server stops when the object goes.
class FtpTestServer {
public:
    enum Kind { Pyftpdlib, Vsftpd };

    explicit FtpTestServer(Kind kind);
    ~FtpTestServer();
    FtpTestServer(const FtpTestServer &) = delete;
    FtpTestServer &operator=(const FtpTestServer &) = delete;

    // Caps each transfer at this many bytes per second (0: no cap). Set before start(): on the
    // loopback a whole download can end before a test's next step otherwise.
    void setMaxRate(int bytesPerSecond) { m_maxRate = bytesPerSecond; }
    // TLS required for the log-in and every transfer, with a certificate for 127.0.0.1 made by
    // openssl for this server: explicit (AUTH TLS) on both servers, implicit on vsftpd only (false
    // from start() for pyftpdlib). Set before start().
    enum class Tls { None, Explicit, Implicit };
    void setTls(Tls tls) { m_tls = tls; }
    // The certificate's file (PEM), once start() made it: the authority a client must trust.
    QString certificateFile() const;
    // Starts the server and waits until it answers; false with the reason in error().
    bool start();
    void stop();
    bool isRunning() const;

    Kind kind() const { return m_kind; }
    static QString kindName(Kind kind)
    {
        return kind == Pyftpdlib ? QStringLiteral("pyftpdlib") : QStringLiteral("vsftpd");
    }
    quint16 port() const { return m_port; }
    QString address() const; // "127.0.0.1:<port>"
    // A user name and password the server accepts.
    QString userName() const;
    QString password() const;
    // The native folder the server serves.
    QString root() const;
    // A folder below root() as the server names it in commands, in slash form. pyftpdlib shows
    // root() as "/"; vsftpd, which cannot change its root without privileges, shows real paths.
    QString remotePath(const QString &relative) const;
    QString error() const { return m_error; }

    // A TCP port nobody listens on right now.
    static quint16 freePort();

private:
    Kind m_kind;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    int m_maxRate = 0;
    Tls m_tls = Tls::None;
    bool makeCertificate();
    QString m_error;
};

Q_DECLARE_METATYPE(FtpTestServer::Kind)

// A folder of the server in the agent's remote form ("/srv/x/incoming" -> "\\srv\\x\\incoming\\").
QString windowsRemote(const FtpTestServer &server, const QString &relative);

// The columns "kind" and "passive" with a row for each server in active and in passive mode.
void addFtpServerRows();

// Incompressible test data, the same for the same size.
QByteArray randomTestBytes(qsizetype size);
bool writeTestFile(const QString &nativePath, const QByteArray &bytes);
// The file's bytes, or "<missing>" when it cannot be read.
QByteArray readTestFile(const QString &nativePath);
