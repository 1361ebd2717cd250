#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// Pieces of an Internet message (RFC 5322, MIME) shared by every way the agent sends mail.
namespace MailText {

// A header value: plain text stays as it is, other text becomes RFC 2047 encoded words (UTF-8,
// base64), folded between words. Line breaks and other control characters never reach the header.
QByteArray encodeHeaderText(const QString &text);
// Control characters (line breaks among them) made blanks, so a value stays one header line.
QString withoutControls(QString text);
bool hasControls(const QString &text);
// RFC 5322 date ("Sun, 13 Dec 2026 02:24:51 +0100"), English names whatever the locale.
QByteArray dateHeader(const QDateTime &time);
// The bare address of one entry: the text between "<" and ">" when there is one, else the entry.
QString bareAddress(const QString &entry);
// A new "<unique@domain>", the domain taken from the sender's address when it has a usable one.
QByteArray messageId(const QString &from);

struct Attachment {
    QString path; // native path of the file
    QString name; // the name it carries in the mail
};

// A whole message for a mail transfer agent that reads its recipients from the headers
// (sendmail -t): headers, a text part and base64 attachments, lines ended by CR LF.
// False with error when an attachment cannot be read.
struct Composed {
    QByteArray headers; // To, Cc, Bcc, Subject, Date, Message-ID: one line each, CR LF ended
    QByteArray text;    // the whole message
};
bool composeMessage(const QString &to, const QString &cc, const QString &bcc, const QString &subject,
                    const QString &body, const QList<Attachment> &attachments, Composed *out, QString *error);

} // namespace MailText
