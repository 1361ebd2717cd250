/*
 * Builds the text of an Internet message: header values kept to one line, RFC 2047 encoded words,
 * RFC 5322 dates, Message-IDs and a whole multipart/mixed message. composeMessage drives the rest.
 * It gathers the header lines, runs the subject through encodeHeaderText, stamps the current local
 * time and a Message-ID, then appends a base64 text part and one base64 part per attachment. No
 * state is kept between calls.
 */
#include "platform/mailtext.h"

#include <QFile>
#include <QUuid>

namespace MailText {

namespace {

// Only printable ASCII (0x20 to 0x7e) counts as plain; controls fail too, and an empty text
// passes.
bool isPlainAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

// Base64 in lines of 76 characters, each ended by CR LF.
QByteArray base64Lines(const QByteArray &data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    // Room for the encoded text, CR LF per full line and one more for the last partial line. 100
    // bytes of data give 136 characters, so lines of 76 and 60 and 140 bytes in all. Empty data
    // gives empty output.
    out.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        out += encoded.mid(i, 76) + "\r\n";
    return out;
}

// A file name parameter; RFC 2231 form when the name is not plain ASCII or holds a quote.
QByteArray fileNameParameter(const QString &name)
{
    const QString clean = withoutControls(name);
    // A quote or backslash would need escaping inside the quoted string, so such names take the
    // extended form as well.
    if (isPlainAscii(clean) && !clean.contains(u'"') && !clean.contains(u'\\'))
        return "filename=\"" + clean.toLatin1() + '"';
    // Percent-encoded UTF-8: "ä b.zip" becomes filename*=UTF-8''%C3%A4%20b.zip.
    return "filename*=UTF-8''" + clean.toUtf8().toPercentEncoding();
}

} // namespace

QString withoutControls(QString text)
{
    for (QChar &c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u' ';
    }
    return text;
}

bool hasControls(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

QByteArray encodeHeaderText(const QString &text)
{
    // Any control character fails the plain test, so it reaches the encoded branch, where
    // withoutControls makes it a blank.
    if (isPlainAscii(text))
        return text.toLatin1();
    const QString clean = withoutControls(text);
    // Encoded words of at most 75 characters: 45 bytes of UTF-8 give 60 of base64, and a
    // character is never split between two words.
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < clean.size();) {
        // A surrogate pair is one character and moves as a unit; a lone high surrogate at the end
        // goes alone.
        const qsizetype width = (clean.at(i).isHighSurrogate() && i + 1 < clean.size()) ? 2 : 1;
        const QByteArray bytes = clean.mid(i, width).toUtf8();
        // 45 bytes keep each word at 72 characters: 10 for the prefix, 60 of base64 and 2 for the
        // end mark. Thirty "ä" (2 bytes each) give words of 22 and 8 characters, since a 23rd
        // would make 46 bytes.
        if (chunk.size() + bytes.size() > 45) {
            words.append(chunk);
            chunk.clear();
        }
        chunk += bytes;
        i += width;
    }
    if (!chunk.isEmpty())
        words.append(chunk);
    QByteArray out;
    for (const QByteArray &word : std::as_const(words)) {
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + word.toBase64() + "?=";
    }
    return out;
}

QByteArray dateHeader(const QDateTime &time)
{
    static const char *const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate date = time.date();
    const QTime clock = time.time();
    const int offset = time.offsetFromUtc() / 60;
    const int absOffset = offset < 0 ? -offset : offset;
    // Offset in minutes: +3600 seconds gives +0100, −16200 gives −270, printed −0430. dayOfWeek
    // runs from 1 (Monday) to 7, hence the minus one.
    return QStringLiteral("%1, %2 %3 %4 %5:%6:%7 %8%9%10")
        .arg(QLatin1String(days[date.dayOfWeek() - 1]))
        .arg(date.day())
        .arg(QLatin1String(months[date.month() - 1]))
        .arg(date.year())
        .arg(clock.hour(), 2, 10, QLatin1Char('0'))
        .arg(clock.minute(), 2, 10, QLatin1Char('0'))
        .arg(clock.second(), 2, 10, QLatin1Char('0'))
        .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(absOffset / 60, 2, 10, QLatin1Char('0'))
        .arg(absOffset % 60, 2, 10, QLatin1Char('0'))
        .toLatin1();
}

QString bareAddress(const QString &entry)
{
    // The last "<" and ">" win, so "A <x> <y@z>" yields "y@z"; a ">" before the "<" makes the
    // whole trimmed entry the address.
    const qsizetype open = entry.lastIndexOf(u'<');
    const qsizetype close = entry.lastIndexOf(u'>');
    if (open >= 0 && close > open)
        return entry.mid(open + 1, close - open - 1).trimmed();
    return entry.trimmed();
}

QByteArray messageId(const QString &from)
{
    const QString address = bareAddress(from);
    const qsizetype at = address.lastIndexOf(u'@');
    QString domain = at >= 0 ? address.mid(at + 1) : QString();
    for (const QChar c : std::as_const(domain)) {
        // Any character other than an ASCII letter, digit, dot or hyphen drops the whole domain.
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'.' && c != u'-') {
            domain.clear();
            break;
        }
    }
    if (domain.isEmpty())
        domain = QStringLiteral("tessary-archive-agent.invalid");
    return '<' + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '@' + domain.toLatin1() + '>';
}

bool composeMessage(const QString &to, const QString &cc, const QString &bcc, const QString &subject,
                    const QString &body, const QList<Attachment> &attachments, Composed *out, QString *error)
{
    QByteArray headers;
    const auto header = [&headers](const char *name, const QString &value) {
        // Blank values leave their header out; others go in as raw UTF-8, not encoded words, with
        // controls blanked.
        if (!value.trimmed().isEmpty())
            headers += QByteArray(name) + ": " + withoutControls(value).toUtf8() + "\r\n";
    };
    header("To", to);
    header("Cc", cc);
    header("Bcc", bcc);
    headers += "Subject: " + encodeHeaderText(subject) + "\r\n";
    headers += "Date: " + dateHeader(QDateTime::currentDateTime()) + "\r\n";
    // With an empty sender no domain is found, so this Message-ID always ends in the fallback
    // domain.
    headers += "Message-ID: " + messageId(QString()) + "\r\n";

    // Id128 gives 32 hex digits, and "_" is outside the base64 alphabet, so the boundary cannot
    // turn up inside an encoded part.
    const QByteArray boundary = "=_tessary_" + QUuid::createUuid().toByteArray(QUuid::Id128);
    QByteArray text = headers;
    text += "MIME-Version: 1.0\r\n";
    text += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    text += "--" + boundary + "\r\n";
    text += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    text += base64Lines(body.toUtf8());
    for (const Attachment &attachment : attachments) {
        QFile file(attachment.path);
        // A failed open or read returns at once with path and reason, and out is left untouched.
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("%1: %2").arg(attachment.path, file.errorString());
            return false;
        }
        const QByteArray data = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            *error = QStringLiteral("%1: %2").arg(attachment.path, file.errorString());
            return false;
        }
        // The type follows the name carried in the mail, not the file on disk.
        const QByteArray type = attachment.name.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive)
                                    ? "application/zip"
                                    : "application/octet-stream";
        text += "--" + boundary + "\r\n";
        text += "Content-Type: " + type + "\r\n";
        text += "Content-Disposition: attachment; " + fileNameParameter(attachment.name) + "\r\n";
        text += "Content-Transfer-Encoding: base64\r\n\r\n";
        text += base64Lines(data);
    }
    text += "--" + boundary + "--\r\n";
    out->headers = headers;
    out->text = text;
    return true;
}

} // namespace MailText
