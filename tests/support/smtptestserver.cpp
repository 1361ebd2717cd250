/*
 * Starts a Python SMTP peer as a child process, reads back what it stored, and stops it. The
 * constructor builds the script's command line from Options. For any TLS mode it first makes a
 * throw-away certificate with openssl. It then starts /usr/bin/python3 and waits for a first line
 * "READY <port>"; any failure leaves m_port at 0 and a text in m_error. The script writes into the
 * received folder inside m_dir, and messages(), waitForMessages() and authLog() only read files
 * there as msg-N.json, msg-N.eml, msg-N-att-K and auth.log.
 */
#include "support/smtptestserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

namespace {

// Absolute path of the peer script, joined at build time from the TESSARY_SOURCE_DIR macro by
// string-literal concatenation.
QString scriptPath()
{
    return QStringLiteral(TESSARY_SOURCE_DIR "/tests/support/smtpserver.py");
}

// Whole contents of a file, or an empty array when it cannot be opened; messages() treats an empty
// .json as the end of the list.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Same as passing default Options: mode "accept", no refused recipients, no TLS and no AUTH.
SmtpTestServer::SmtpTestServer() : SmtpTestServer(Options{}) {}

SmtpTestServer::SmtpTestServer(const Options &options)
{
    // Without a temporary folder there is nowhere for the peer to store messages, so the server
    // stays not running (port 0) with this error.
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    const QString outdir = m_dir.filePath(QStringLiteral("received"));
    // The folder is made before the script starts, so the script can write into it at once.
    QDir().mkpath(outdir);
    QStringList arguments{scriptPath(), QStringLiteral("--mode"), options.mode, QStringLiteral("--outdir"), outdir};
    // Each refused recipient becomes its own --refuse pair.
    for (const QString &address : options.refuse)
        arguments << QStringLiteral("--refuse") << address;
    // Any of the three TLS modes needs a certificate. If more than one flag is set, the chain
    // below passes only one switch: starttls wins over starttlsOptional, which wins over smtps.
    if (options.starttls || options.starttlsOptional || options.smtps) {
        m_certificate = m_dir.filePath(QStringLiteral("cert.pem"));
        const QString key = m_dir.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                       QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"),
                       QStringLiteral("-keyout"), key, QStringLiteral("-out"), m_certificate});
        // A timeout or a non-zero exit ends setup before python is started; m_port stays 0 and
        // isRunning() is false.
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
            m_error = QStringLiteral("openssl could not make a certificate: ") +
                      QString::fromUtf8(openssl.readAllStandardError());
            return;
        }
        arguments << QStringLiteral("--tls") << m_certificate << key
                  << (options.starttls           ? QStringLiteral("--starttls")
                      : options.starttlsOptional ? QStringLiteral("--starttls-optional")
                                                 : QStringLiteral("--smtps"));
    }
    if (!options.auth.isEmpty())
        arguments << QStringLiteral("--auth") << options.auth;
    if (options.authInClear)
        arguments << QStringLiteral("--auth-in-clear");

    // Standard error is kept apart so the READY line is read from standard output alone; the error
    // text goes only into the failure message.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
    // Reads until one full line arrives, the process ends or 20 seconds pass. Waiting in 200 ms
    // steps keeps the loop checking the deadline and the process state. readLine may return part
    // of a line, so pieces are joined until the newline.
    QDeadlineTimer deadline(20000);
    QByteArray line;
    while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        if (m_process.canReadLine() || m_process.waitForReadyRead(200)) {
            line += m_process.readLine();
            if (line.endsWith('\n'))
                break;
        }
    }
    // Example: "READY 2525\n" gives mid(6) "2525\n", which is trimmed and parsed to port 2525. Any
    // other first line, or none at all, counts as a failed start.
    if (line.startsWith("READY ")) {
        m_port = line.mid(6).trimmed().toInt();
    } else {
        m_error = QStringLiteral("the SMTP peer did not start: ") +
                  QString::fromUtf8(line + m_process.readAllStandardError());
        // Stopping here keeps a half-started script from outliving the failed constructor.
        stop();
    }
}

SmtpTestServer::~SmtpTestServer()
{
    // The body runs before the members are destroyed, so the peer is ended before the temporary
    // folder it writes into is removed.
    stop();
}

void SmtpTestServer::stop()
{
    // Closing the write channel comes first, then up to five seconds for the process to exit on
    // its own. Only after that is it killed, with a second wait so it is gone on return. Once the
    // process is not running, further calls do nothing.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

QList<SmtpTestServer::Message> SmtpTestServer::messages() const
{
    QList<Message> result;
    const QString outdir = m_dir.filePath(QStringLiteral("received"));
    // Messages are read from number 1 upward without gaps. The loop stops at the first number
    // whose .json is missing or empty, so a message whose json is not yet written ends the list
    // there.
    for (int n = 1;; ++n) {
        const QString base = outdir + QStringLiteral("/msg-%1").arg(n);
        const QByteArray json = readAll(base + QStringLiteral(".json"));
        if (json.isEmpty())
            break;
        Message message;
        message.info = QJsonDocument::fromJson(json).object();
        message.raw = readAll(base + QStringLiteral(".eml"));
        // The attachment count is the length of the json's attachments array. Each attachment is
        // read from msg-N-att-K with K from 0, and a missing file gives an empty entry.
        const int count = int(message.info.value(QStringLiteral("attachments")).toArray().size());
        for (int k = 0; k < count; ++k)
            message.attachments.append(readAll(base + QStringLiteral("-att-%1").arg(k)));
        result.append(message);
    }
    return result;
}

// Re-reads all stored messages every 50 ms until count exist; returns false if ms milliseconds
// pass first. A count of 0 or less returns true at once.
bool SmtpTestServer::waitForMessages(int count, int ms) const
{
    QDeadlineTimer deadline(ms);
    while (messages().size() < count) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

QStringList SmtpTestServer::authLog() const
{
    // One entry per line; empty lines, including the one after a trailing newline, are dropped,
    // and a missing log gives an empty list.
    const QString text = QString::fromUtf8(readAll(m_dir.filePath(QStringLiteral("received/auth.log"))));
    return text.split(u'\n', Qt::SkipEmptyParts);
}
