#pragma once

#include "platform/mailtext.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// Sends one message with one file attached through an SMTP server (libcurl). Blocking: run it off
// the GUI thread. Nothing here touches the Settings File; the caller hands in every value.
namespace Smtp {

enum class Security { None = 0, StartTls = 1, Tls = 2 };

struct Server {
    QString host;
    int port = 25;
    Security security = Security::None;
    QString user; // empty: no authentication
    QString password;
    // With Security::None and a user: the password goes only under STARTTLS, and a server that
    // does not offer it is an error, unless a log-in in clear was allowed on purpose.
    bool allowPlainLogin = false;
    // Only the TCP connect; the greeting and every later reply are bounded by readTimeoutMs.
    int connectTimeoutMs = 1000;
    // Longest silence of the server before the send ends with an error.
    int readTimeoutMs = 60000;
    // Certificates to trust instead of the system's (a server with its own authority); empty:
    // the system's. Certificates and host names are always verified.
    QString caFile;
    // Set from another thread to stop the send (the person pressed Cancel); checked about once a
    // second and while waiting for each reply.
    const std::atomic<bool> *cancel = nullptr;
};

struct Message {
    QString from;
    // Addresses as typed ("a@b.example" or "Name <a@b.example>"); all are "To" recipients.
    QStringList recipients;
    QString subject;
    QString body;           // lines ended by CR LF
    QString attachmentPath; // native path; empty or missing: no attachment
    QString attachmentName; // the name the attachment carries in the mail
};

struct Result {
    // Kinds of failure the caller may explain in its own terms (the setting that changes it).
    enum class Failure { None, Other, NoTls, Certificate, Cancelled };
    bool sent = false;
    Failure failure = Failure::None;
    QString error; // the server's reason where it gave one, else the client's
};

// Called from the sending thread with bytes sent so far and the whole size (0 when unknown).
using Progress = std::function<void(qint64 sent, qint64 total)>;

Result send(const Server &server, const Message &message, const Progress &progress = {});

// Comma-separated addresses, trimmed; empty entries are dropped.
QStringList parseAddressList(const QString &text);
using MailText::bareAddress;
using MailText::dateHeader;
using MailText::encodeHeaderText;

} // namespace Smtp
