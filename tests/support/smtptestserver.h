#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// An SMTP peer on 127.0.0.1 for one test: aiosmtpd (or a small stub that misbehaves on purpose)
// run by tests/support/smtpserver.py under /usr/bin/python3, stopped when the object goes.
class SmtpTestServer {
public:
    struct Options {
        // "accept", "close-mid-data", "silent-greeting", "silent-after-data", "hang-connect"
        QString mode = QStringLiteral("accept");
        QStringList refuse; // recipients answered with 550
        bool starttls = false;
        bool starttlsOptional = false; // STARTTLS offered, not required
        bool smtps = false;
        QString auth; // "user:password": AUTH required (after TLS)
        bool authInClear = false; // AUTH offered on a plain connection too
    };

    SmtpTestServer();
    explicit SmtpTestServer(const Options &options);
    ~SmtpTestServer();
    SmtpTestServer(const SmtpTestServer &) = delete;
    SmtpTestServer &operator=(const SmtpTestServer &) = delete;

    bool isRunning() const { return m_port > 0; }
    QString error() const { return m_error; }
    int port() const { return m_port; }
    // The certificate of the TLS modes (a throw-away one made with openssl): the CA file to trust.
    QString certificate() const { return m_certificate; }

    struct Message {
        QJsonObject info;             // mail_from, rcpt_tos, headers, raw_headers, body, attachments
        QByteArray raw;               // the data as received
        QList<QByteArray> attachments; // decoded, in order
    };
    // The messages stored so far, in order of arrival.
    QList<Message> messages() const;
    // One entry per AUTH the server took, in order: "tls" or "plain" (the password went in clear).
    QStringList authLog() const;
    // Waits until at least count messages were stored.
    bool waitForMessages(int count, int ms = 10000) const;

    // Stops the peer now (a server that is down for the rest of the test).
    void stop();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QString m_error;
    QString m_certificate;
};
