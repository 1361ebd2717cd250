/*
 * Sends one mail through an SMTP server with a single blocking libcurl transfer. send first
 * rejects a missing host, a missing recipient, addresses with control characters and an invalid
 * URL. It then sets up one easy handle: the TLS policy, the log-in, the envelope, the headers, and
 * a MIME body made of a text part and an optional file part. During curl_easy_perform the two
 * callbacks share a Session on send's stack: onDebug gathers the server's replies and stamps each
 * bit of traffic, and onProgress checks for cancellation and both time-outs and passes progress
 * on. Afterwards the Session and libcurl's code are turned into one Result.
 */
#include "mail/smtpclient.h"

#include "platform/mailtext.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace Smtp {

namespace {

// curl_global_init must run before any handle is made and must not run in two threads at once;
// call_once does it on the first send only.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct SlistDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// curl_slist_append returns the list's head, or null on failure with the old list intact.
// Releasing before reset keeps unique_ptr from freeing the very head it is handed back. A line
// that could not be added is dropped silently.
void append(Slist &list, const QByteArray &line)
{
    curl_slist *grown = curl_slist_append(list.get(), line.constData());
    if (grown) {
        (void)list.release();
        list.reset(grown);
    }
}

// What the callbacks share during one send.
struct Session {
    CURL *handle = nullptr;
    const Server *server = nullptr;
    const Progress *progress = nullptr;
    QElapsedTimer clock;
    // Milliseconds on clock at the last traffic seen in either direction; onProgress measures
    // silence from it.
    qint64 lastActivityMs = 0;
    QByteArray reply;      // the reply being read, all its lines
    QByteArray lastError;  // the last complete reply that refused something (4xx, 5xx)
    // True between replies, so the next incoming line clears reply and starts a new one; false
    // while a multi-line reply is still arriving.
    bool replyComplete = true;
    QString abortReason;
    bool cancelled = false;
};

// With CURLOPT_VERBOSE set, libcurl passes all traffic here, and for SMTP CURLINFO_HEADER_IN
// carries the server's reply lines. Example: "250-mail.example" followed by "250 OK" gives reply
// "250-mail.example 250 OK", which is complete only after the second line.
int onDebug(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    auto *session = static_cast<Session *>(user);
    switch (type) {
    case CURLINFO_HEADER_IN: {
        // Replies come line by line; "250-" continues, "250 " ends one.
        const QByteArray line = QByteArray(data, qsizetype(size)).trimmed();
        if (session->replyComplete)
            session->reply.clear();
        if (!session->reply.isEmpty())
            session->reply += ' ';
        session->reply += line;
        session->replyComplete = !(line.size() > 3 && line.at(3) == '-');
        // Only refusals are kept, so a later "221" closing reply does not hide an earlier "550"
        // recipient refusal.
        if (session->replyComplete && (session->reply.startsWith('4') || session->reply.startsWith('5')))
            session->lastError = session->reply;
        session->lastActivityMs = session->clock.elapsed();
        break;
    }
    case CURLINFO_HEADER_OUT:
    case CURLINFO_DATA_OUT:
    case CURLINFO_DATA_IN:
    case CURLINFO_SSL_DATA_IN:
    case CURLINFO_SSL_DATA_OUT:
        session->lastActivityMs = session->clock.elapsed();
        break;
    default:
        break;
    }
    return 0;
}

QString connectText(const Server &server)
{
    return QStringLiteral("Could not connect to the SMTP server %1 (port %2) within %3 milliseconds.")
        .arg(server.host)
        .arg(server.port)
        .arg(server.connectTimeoutMs);
}

// Rounds up to whole seconds: 60000 ms gives 60, 1500 ms gives 2.
QString silenceText(const Server &server)
{
    return QStringLiteral("The SMTP server %1 stopped answering (no reply within %2 seconds).")
        .arg(server.host)
        .arg((server.readTimeoutMs + 999) / 1000);
}

// libcurl calls this about once a second even while nothing moves: the place for both time-outs.
int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow)
{
    auto *session = static_cast<Session *>(user);
    const Server &server = *session->server;
    // Any non-zero return makes curl_easy_perform stop with an error. cancelled and abortReason
    // record which check stopped it, since libcurl's code alone cannot tell them apart.
    if (server.cancel && server.cancel->load()) {
        session->cancelled = true;
        session->abortReason = QStringLiteral("Sending was cancelled.");
        return 1;
    }
    const qint64 now = session->clock.elapsed();
    curl_off_t connectUs = 0;
    curl_easy_getinfo(session->handle, CURLINFO_CONNECT_TIME_T, &connectUs);
    // CONNECT_TIME_T stays 0 until the TCP connect has finished, so only the connect time-out
    // applies before then. After it, silence counts from the later of the last traffic and the
    // moment of connecting. Example: connected at 300 ms, nothing heard since, readTimeoutMs
    // 60000: the send stops once the clock passes 60300 ms.
    if (connectUs == 0) {
        if (now > server.connectTimeoutMs) {
            session->abortReason = connectText(server);
            return 1;
        }
    } else if (now - qMax(session->lastActivityMs, qint64(connectUs / 1000)) > server.readTimeoutMs) {
        session->abortReason = silenceText(server);
        return 1;
    }
    if (session->progress && *session->progress)
        (*session->progress)(qint64(ulnow), qint64(ultotal));
    return 0;
}

QString curlText(CURLcode code, const char *errorBuffer)
{
    const QString detail = QString::fromUtf8(errorBuffer).trimmed();
    return detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : detail;
}

} // namespace

QStringList parseAddressList(const QString &text)
{
    QStringList result;
    for (const QString &part : text.split(u',')) {
        const QString entry = part.trimmed();
        if (!entry.isEmpty())
            result.append(entry);
    }
    return result;
}

Result send(const Server &server, const Message &message, const Progress &progress)
{
    Result result;
    // These early errors leave failure at None with only error set, and no connection is tried.
    if (server.host.trimmed().isEmpty()) {
        result.error = QStringLiteral("No SMTP server is set.");
        return result;
    }
    if (message.recipients.isEmpty()) {
        result.error = QStringLiteral("No recipient address is set.");
        return result;
    }
    // An address that could end the SMTP command it stands in would let a setting add commands.
    for (const QString &address : message.recipients + QStringList{message.from}) {
        if (MailText::hasControls(address)) {
            result.error = QStringLiteral("The address \"%1\" is not valid.").arg(MailText::withoutControls(address));
            return result;
        }
    }

    QUrl url;
    url.setScheme(server.security == Security::Tls ? QStringLiteral("smtps") : QStringLiteral("smtp"));
    url.setHost(server.host.trimmed());
    url.setPort(server.port);
    if (!url.isValid() || url.host().isEmpty() || server.port <= 0 || server.port > 65535) {
        result.error = QStringLiteral("The SMTP server \"%1\" (port %2) is not valid.").arg(server.host).arg(server.port);
        return result;
    }

    initCurlOnce();
    std::unique_ptr<CURL, void (*)(CURL *)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        result.error = QStringLiteral("The mail client could not be started.");
        return result;
    }
    CURL *h = curl.get();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Session session;
    session.handle = h;
    session.server = &server;
    session.progress = &progress;

    const QByteArray urlBytes = url.toEncoded();
    curl_easy_setopt(h, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    const bool logsIn = !server.user.isEmpty();
    // A log-in on a plain connection goes under STARTTLS when the server offers it; without it the
    // password never leaves, unless a plain log-in was allowed on purpose.
    long useSsl = CURLUSESSL_ALL;
    // StartTls and Tls always demand TLS. With None: no log-in means no TLS, an allowed plain
    // log-in tries STARTTLS, and otherwise CURLUSESSL_ALL makes a server without STARTTLS fail
    // with CURLE_USE_SSL_FAILED, which is reported below as NoTls.
    if (server.security == Security::None)
        useSsl = !logsIn ? CURLUSESSL_NONE : server.allowPlainLogin ? CURLUSESSL_TRY : CURLUSESSL_ALL;
    curl_easy_setopt(h, CURLOPT_USE_SSL, useSsl);
    const QByteArray caFile = QFile::encodeName(server.caFile);
    if (!caFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
    const QByteArray user = server.user.toUtf8();
    // Not const, so this copy can be overwritten with zero bytes once the transfer is over.
    QByteArray password = server.password.toUtf8();
    if (logsIn) {
        curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    }

    const QByteArray from = '<' + bareAddress(message.from).toUtf8() + '>';
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.constData());
    // libcurl uses slists in place rather than copying them, so recipients and headers stay in
    // scope until after curl_easy_perform.
    Slist recipients;
    for (const QString &entry : message.recipients)
        append(recipients, '<' + bareAddress(entry).toUtf8() + '>');
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());

    Slist headers;
    // With CURLOPT_MIMEPOST, this list supplies the mail's own headers. Values taken from the
    // message lose their control characters, so none can break into a new header line.
    append(headers, "Date: " + dateHeader(QDateTime::currentDateTime()));
    append(headers, "From: " + MailText::withoutControls(message.from).toUtf8());
    append(headers, "To: " + MailText::withoutControls(message.recipients.join(QStringLiteral(", "))).toUtf8());
    append(headers, "Message-ID: " + MailText::messageId(message.from));
    append(headers, "Subject: " + encodeHeaderText(message.subject));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    std::unique_ptr<curl_mime, void (*)(curl_mime *)> mime(curl_mime_init(h), curl_mime_free);
    curl_mimepart *text = curl_mime_addpart(mime.get());
    const QByteArray body = message.body.toUtf8();
    curl_mime_data(text, body.constData(), size_t(body.size()));
    curl_mime_type(text, "text/plain; charset=UTF-8");
    curl_mime_encoder(text, "quoted-printable");
    const QByteArray attachmentPath = QFile::encodeName(message.attachmentPath);
    const QByteArray attachmentName = MailText::withoutControls(message.attachmentName).toUtf8();
    // An empty path, a missing file or a directory sends the text part alone, without an error.
    if (!message.attachmentPath.isEmpty() && QFileInfo(message.attachmentPath).isFile()) {
        curl_mimepart *file = curl_mime_addpart(mime.get());
        curl_mime_filedata(file, attachmentPath.constData());
        curl_mime_filename(file, attachmentName.isEmpty() ? nullptr : attachmentName.constData());
        curl_mime_type(file, "application/zip");
        curl_mime_encoder(file, "base64");
    }
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());

    // libcurl calls the debug callback only in verbose mode, so without this onDebug would see no
    // replies.
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, onDebug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &session);
    // Turns on onProgress, which carries the cancel check and both time-outs; with the defaults
    // the backup limit below is 1000 + 60000 + 2000 = 63000 ms.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &session);
    // libcurl's own connect time-out also covers the greeting and log-in; the progress callback
    // bounds the TCP connect and every silence instead, and this only backs it up.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(server.connectTimeoutMs) + server.readTimeoutMs + 2000);
    // The wait for the final reply after the message runs without the progress callback.
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long((server.readTimeoutMs + 999) / 1000));

    session.clock.start();
    const CURLcode code = curl_easy_perform(h);
    // The UTF-8 copy of the password is wiped as soon as libcurl is done with it.
    password.fill('\0');

    if (code == CURLE_OK) {
        result.sent = true;
        return result;
    }
    // Read again so that a libcurl time-out can be placed before or after the TCP connect.
    curl_off_t connectUs = 0;
    curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connectUs);
    result.failure = Result::Failure::Other;
    // The order matters. Cancellation comes first, then the TLS and certificate kinds the caller
    // can explain, then a reason set by onProgress, then libcurl's own time-out, then the server's
    // last refusal, and libcurl's text last. Example: a recipient refused with a 550 reply fails
    // the transfer, and its text becomes the error when nothing earlier matched.
    if (session.cancelled) {
        result.failure = Result::Failure::Cancelled;
        result.error = session.abortReason;
    } else if (code == CURLE_USE_SSL_FAILED) {
        result.failure = Result::Failure::NoTls;
        result.error = server.security == Security::None && logsIn
                           ? QStringLiteral("The SMTP server %1 does not offer TLS (STARTTLS), so the password was "
                                            "not sent.")
                                 .arg(server.host)
                           : QStringLiteral("The SMTP server %1 does not offer TLS (STARTTLS).").arg(server.host);
    } else if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE) {
        result.failure = Result::Failure::Certificate;
        result.error = QStringLiteral("The certificate of the SMTP server %1 could not be verified (%2).")
                           .arg(server.host, curlText(code, errorBuffer));
    } else if (!session.abortReason.isEmpty()) {
        result.error = session.abortReason;
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        result.error = connectUs == 0 ? connectText(server) : silenceText(server);
    } else if (!session.lastError.isEmpty()) {
        result.error = QString::fromUtf8(session.lastError);
    } else {
        result.error = curlText(code, errorBuffer);
    }
    return result;
}

} // namespace Smtp
