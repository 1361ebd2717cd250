#pragma once

#include "base/joblock.h"
#include "ftp/ftplisting.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QFile;
class QSaveFile;
class QSslSocket;
class QTcpServer;
class QTcpSocket;

// How a client protects its connections.
enum class FtpSecurity {
    None = 0,     // plain FTP: the password and the files cross the wire in clear
    Explicit = 1, // AUTH TLS on the usual port, then PBSZ 0 and PROT P (RFC 4217)
    Implicit = 2, // TLS from the first byte, on port 990 unless the address names another
};

// What a client reports through statusChanged, in the order and with the values the transfer
// engine relies on.
enum class FtpStatus {
    Close = 0,  // the control connection closed (also after a connection that never opened)
    Open,       // the control connection is open
    Login,      // the server accepted the log-in
    Logout,     // the server answered QUIT
    Complete,   // not reported
    CurrentDir, // info: the directory the server reported (its own form, "/incoming")
    System,     // info: the server's system type reply
    DirList,    // a listing arrived; entries() holds it
    Info,       // not reported
    Progress,   // bytes moved; bytesTransferred() has the count
    TransferOK, // a retrieve or store ended with the server's success reply and the data's end
    Timeout,    // nothing moved for the stall time-out; the connection is closed next
    Waiting,    // info: a retrieved file waits for the job lock before it is put in place
    CommandOK,  // info: the verb ("RNTO", "DELE") of a rename or delete the server confirmed
    Ready,      // the answers after an abort have all come: the client takes requests again
};

// Where a site address points: "host", "host:port", "[v6]:port", with or without "ftp://" and a
// trailing path.
struct FtpSiteAddress {
    QString host;
    quint16 port = 21;
    bool valid = false;
    static FtpSiteAddress parse(const QString &url, quint16 defaultPort);
};

// An FTP client (RFC 959) on one control connection, driven by socket events on the thread that
// owns it; every operation returns at once and its outcome arrives as signals, one at a time.
//
// Log-in is followed, while browseAfterLogin() holds, by SYST, PWD and LIST, each reported. A
// retrieve writes to a temporary file beside the target and replaces the target only when both
// the server's success reply and the end of the data arrived; an aborted or failed retrieve
// leaves the target as it was. Data connections are active (PORT/EPRT, the default) or passive
// (EPSV, then PASV); both accept or reach only the control connection's peer.
//
// Errors: ftpError for a server reply the current step does not expect (text "123 message") and
// for local failures (code 0, text "000 message"); loginError when the control connection cannot
// be made. After any error the client is idle again and can be logged out.
class FtpClient : public QObject {
    Q_OBJECT
public:
    explicit FtpClient(QObject *parent = nullptr);
    ~FtpClient() override;

    void setDefaultPort(quint16 port) { m_defaultPort = port; }
    quint16 defaultPort() const { return m_defaultPort; }
    void setPassiveMode(bool passive) { m_passive = passive; }
    bool passiveMode() const { return m_passive; }
    // Nothing received, sent or answered for this long while the client waits: Timeout, then the
    // connection closes. 0 waits for ever.
    void setStallTimeout(int msecs) { m_stallTimeoutMs = msecs; }
    int stallTimeout() const { return m_stallTimeoutMs; }
    // The connection and log-in together may take this long (a server that takes the connection
    // and never greets, or never answers the log-in): Timeout, then the connection closes. 0 waits
    // for ever.
    void setLoginTimeout(int msecs) { m_loginTimeoutMs = msecs; }
    int loginTimeout() const { return m_loginTimeoutMs; }
    // How long a QUIT may wait for its answer before the connection is cut.
    void setQuitTimeout(int msecs) { m_quitTimeoutMs = msecs; }
    void setBrowseAfterLogin(bool browse) { m_browse = browse; }
    // TLS on the control and every data connection, the server's certificate verified against
    // the system's authorities, or only against those of caFile when one is named (else of the file
    // that SSL_CERT_FILE or CURL_CA_BUNDLE names). Data connections resume the control connection's
    // TLS session, as servers that insist on it require. A server that will not do TLS never gets
    // the password.
    void setSecurity(FtpSecurity security) { m_security = security; }
    FtpSecurity security() const { return m_security; }
    void setCaFile(const QString &path) { m_caFile = path; }
    // Progress is reported for the first data and then at most once per interval.
    void setProgressInterval(int msecs) { m_progressIntervalMs = msecs; }
    // A retrieved file is put in place only while this process holds the job lock (waiting up to
    // JobLock::waitLimitMs(), with a Waiting status each second), so a download never lands in a
    // Data Directory while another agent archives or restores there. Off by default.
    void setPlaceUnderJobLock(bool on) { m_placeUnderJobLock = on; }

    // False when the request is declined (already connected, or an argument that would break the
    // command line).
    bool login(const QString &url, const QString &userName, const QString &password, const QString &account);
    // Sends QUIT while connected; the connection then closes and Close follows. Also cuts a
    // connection that is still being made. False when there is nothing to close.
    bool logout();
    // Sends ABOR and drops the data of the transfer in progress; true only when one was.
    bool abort();
    // Remote paths may be written with backslashes; each becomes "/".
    bool changeDir(const QString &remotePath);
    bool list();
    // The file is kept only when the bytes received match the size the server gave for it: the
    // "150" reply's "(n bytes)", else the answer to SIZE, else listedSize (-1: none known).
    bool retrieve(const QString &remoteName, const QString &localPath, qint64 listedSize = -1);
    bool store(const QString &remotePath, const QString &localPath);
    // RNFR and RNTO; CommandOK ("RNTO") when the server renamed the file.
    bool rename(const QString &fromPath, const QString &toPath);
    // DELE; CommandOK ("DELE") when the server deleted the file.
    bool deleteFile(const QString &remotePath);

    bool isConnected() const;
    bool isLoggedIn() const { return m_loggedIn; }
    bool isIdle() const;
    bool isTransferring() const;
    // Bytes of the current transfer so far; for a store, those that have left this machine (the
    // system's send queue is not counted), not those handed to the socket.
    qint64 bytesTransferred() const;
    QString url() const { return m_url; }
    QString userName() const { return m_userName; }
    // The last reported directory in backslash form without a trailing backslash ("\incoming",
    // "" for the root).
    QString currentDirectory() const;
    QString remoteDirectory() const { return m_remoteDir; }
    const QList<FtpListEntry> &entries() const { return m_entries; }
    QStringList entryNames() const;
    QString systemType() const { return m_system; }

    // "\incoming\x.zip" -> "/incoming/x.zip".
    static QString remoteForm(const QString &path);

Q_SIGNALS:
    void statusChanged(FtpStatus status, const QString &info);
    void ftpError(int code, const QString &text);
    void loginError(int code, const QString &text);
    // The control connection is open (before the log-in is answered).
    void connected();

private:
    struct Reply {
        int code = 0;
        QStringList lines;
        QString text() const { return lines.isEmpty() ? QString() : lines.first(); }
        bool preliminary() const { return code >= 100 && code < 200; }
        bool positive() const { return code >= 200 && code < 300; }
    };
    enum class Phase { Unconnected, Connecting, Connected, Quitting };
    enum class XferKind { None, List, Retrieve, Store };
    using Handler = std::function<void(const Reply &)>;

    void send(const QByteArray &command, Handler handler);
    void expect(Handler handler);
    bool argumentOk(const QString &argument) const;
    void readControl();
    void dispatch(const Reply &reply);
    void unexpected(const Reply &reply);
    void localError(const QString &message);
    void becomeIdle();
    void touch();
    void stalled();
    bool report(FtpStatus status, const QString &info = {});

    void onControlConnected();
    void sendUser();
    bool configureTls(QSslSocket *socket, bool data);
    void protectData();
    bool dataReady() const;
    void finishSending();
    QString tlsFailureText(const QString &what) const;
    void onControlDisconnected();
    void onControlError();
    void closeConnection();
    void finishClose();

    void afterLogin();
    void askDirectory(bool thenList);

    bool startTransfer(XferKind kind, const QByteArray &command, const QString &localPath);
    void openDataChannel();
    void passiveReply(const Reply &reply, bool extended);
    void connectData(const QHostAddress &address, quint16 port);
    void acceptData();
    void attachData(QTcpSocket *socket);
    void sendTransferCommand();
    void transferReply(const Reply &reply);
    void readData();
    void pumpStore();
    QByteArray &freeStoreBuffer();
    void dataFinished();
    void maybeFinishTransfer();
    bool waitForPlacement(std::optional<JobLock> &lock);
    void dropTransfer();
    void cancelAtServer();
    void failTransfer(const QString &message);
    void progress();
    void loginTimedOut();
    QString shortTransferText() const;

    QSslSocket *m_control = nullptr;
    QTcpSocket *m_data = nullptr;
    QTcpServer *m_listener = nullptr;
    QTimer m_stallTimer;
    QTimer m_quitTimer;
    QTimer m_loginTimer;
    QElapsedTimer m_progressClock;
    bool m_progressReported = false;
    bool m_placeUnderJobLock = false;
    QElapsedTimer m_lockWait; // how long a retrieved file has waited for the job lock
    qint64 m_lockWaitTold = -1;

    quint16 m_defaultPort = 21;
    FtpSecurity m_security = FtpSecurity::None;
    QString m_caFile;
    QString m_host;          // as the certificate must name it
    bool m_protected = false; // PROT P is in force: data connections use TLS
    QStringList m_sslErrors; // why the last handshake failed
    bool m_passive = false;
    bool m_browse = true;
    int m_stallTimeoutMs = 0;
    int m_loginTimeoutMs = 0;
    int m_quitTimeoutMs = 5000;
    int m_progressIntervalMs = 100;

    Phase m_phase = Phase::Unconnected;
    bool m_loggedIn = false;
    bool m_closeReported = true;
    bool m_draining = false; // after ABOR: replies are dropped until every command is answered
    int m_outstanding = 0;   // commands sent whose final reply has not come
    QString m_deferredError; // a transfer that could not start, reported from the event loop
    Handler m_handler;
    bool m_expecting = false;
    QByteArray m_replyBuffer;
    Reply m_partial;
    bool m_inMultiLine = false;

    QString m_url;
    QString m_userName;
    QString m_password;
    QString m_account;
    QString m_remoteDir;
    QString m_system;
    QList<FtpListEntry> m_entries;

    // The transfer in progress.
    XferKind m_kind = XferKind::None;
    QByteArray m_transferCommand;
    std::unique_ptr<QSaveFile> m_sink;
    std::unique_ptr<QFile> m_source;
    QList<QByteArray> m_storeBuffers;
    QByteArray m_listing;
    bool m_commandSent = false;
    bool m_preliminary = false;
    bool m_dataConnected = false;
    bool m_dataTlsStarted = false;
    bool m_dataCloseSent = false;
    bool m_dataDone = false;
    bool m_dataError = false;
    bool m_replyDone = false;
    bool m_sourceDone = false;
    QByteArray m_transferArgument; // the remote path of a retrieve, for SIZE
    qint64 m_listedSize = -1;      // sizes the server gave for the file being retrieved
    qint64 m_sizeReply = -1;
    qint64 m_announcedSize = -1;
    Reply m_finalReply;
    qint64 m_bytes = 0;
};
