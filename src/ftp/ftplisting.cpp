/*
 * Parses an FTP directory listing into entries holding a name, a size and directory and link
 * flags. parseFtpListing splits the raw bytes into lines and decodes each line as UTF-8, falling
 * back to Latin-1. parseFtpListLine then sends each line to the DOS-style parser when it starts
 * with a digit, and to the Unix-style parser otherwise. Lines that neither parser accepts, and the
 * "." and ".." entries, are skipped silently.
 */
#include "ftp/ftplisting.h"

#include <QRegularExpression>
#include <QStringConverter>
#include <QStringList>

namespace {

// Only three-letter month abbreviations match, ignoring case, so "June" is rejected.
bool isMonth(QStringView word)
{
    static const char *const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    if (word.size() != 3)
        return false;
    for (const char *month : months)
        if (word.compare(QLatin1String(month), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Empty text does not count as a number, so an empty day never matches.
bool isAllDigits(QStringView word)
{
    if (word.isEmpty())
        return false;
    for (QChar c : word)
        if (!c.isDigit())
            return false;
    return true;
}

// "12:34" or a year.
bool isTimeOrYear(QStringView word)
{
    // Accepts an hour of one or two digits with minutes and optional seconds, such as "9:05" or
    // "12:34:56", or any four digits.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2}:\\d{2}(:\\d{2})?|\\d{4})$"));
    return pattern.match(word).hasMatch();
}

struct Token {
    qsizetype begin;
    qsizetype end;
};

// Tokens are begin/end offsets into the line, split on spaces and tabs. A run of blanks gives no
// empty tokens.
QList<Token> tokenize(const QString &line)
{
    QList<Token> tokens;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
            ++i;
        if (i >= line.size())
            break;
        qsizetype start = i;
        while (i < line.size() && line[i] != u' ' && line[i] != u'\t')
            ++i;
        tokens.append({start, i});
    }
    return tokens;
}

bool parseUnix(const QString &line, FtpListEntry *entry)
{
    // The caller never passes an empty line, so there is always a first character to read.
    const QChar type = line.at(0);
    // The first character must be a listed type letter, and the line must have at least ten
    // characters, the width of a permission field.
    if (!QStringLiteral("-dlpcbsDn").contains(type) || line.size() < 10)
        return false;
    const QList<Token> tokens = tokenize(line);
    auto word = [&](int i) {
        return QStringView(line).mid(tokens[i].begin, tokens[i].end - tokens[i].begin);
    };
    // Owner and group may be missing or contain blanks: find the date (month, day, time or year)
    // and take the size just before it and the name right after it.
    for (int i = 2; i + 2 < tokens.size(); ++i) {
        if (!isMonth(word(i)) || !isAllDigits(word(i + 1)) || !isTimeOrYear(word(i + 2)))
            continue;
        const int day = word(i + 1).toInt();
        // A day outside 1 to 31 means this was not the date, so the search moves on to later
        // tokens.
        if (day < 1 || day > 31)
            continue;
        // Exactly one blank separates the date from the name, so names that begin with blanks
        // keep them.
        qsizetype nameStart = tokens[i + 2].end + 1;
        // A line that ends right at the time or year has no name, so it is rejected.
        if (nameStart >= line.size())
            return false;
        QString name = line.mid(nameStart);
        if (type == u'l') {
            // For a link, everything from the first " -> " on is dropped, leaving only the link's
            // own name.
            const qsizetype arrow = name.indexOf(QLatin1String(" -> "));
            if (arrow >= 0)
                name.truncate(arrow);
        }
        bool sizeOk = false;
        const qint64 size = word(i - 1).toLongLong(&sizeOk);
        entry->name = name;
        entry->isDirectory = type == u'd';
        entry->isLink = type == u'l';
        // A size token that is not a number is stored as -1.
        entry->size = sizeOk ? size : -1;
        return true;
    }
    return false;
}

bool parseDos(const QString &line, FtpListEntry *entry)
{
    // The AM/PM part is optional, for 24-hour listings. Padding that follows the single blank
    // after the size falls into the name capture and is stripped below.
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{1,2})-(\\d{1,2})-(\\d{2,4})\\s+(\\d{1,2}):(\\d{2})\\s*([AaPp][Mm])?\\s+(<DIR>|\\d+)\\s(.+)$"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return false;
    // The name begins after the single blank that follows the size column's padding.
    QString name = match.captured(8);
    while (name.startsWith(u' '))
        name.remove(0, 1);
    // A name made only of blanks is rejected.
    if (name.isEmpty())
        return false;
    const QString sizeText = match.captured(7);
    entry->name = name;
    entry->isDirectory = sizeText.compare(QLatin1String("<DIR>"), Qt::CaseInsensitive) == 0;
    entry->isLink = false;
    // A directory gets size -1, and only the text "<DIR>", in any case, marks one.
    entry->size = entry->isDirectory ? -1 : sizeText.toLongLong();
    return true;
}

QString decodeLine(const QByteArray &bytes)
{
    // A stateless decoder judges each line on its own. Any invalid UTF-8 byte sends the whole line
    // through Latin-1 instead.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

} // namespace

bool parseFtpListLine(const QString &line, FtpListEntry *entry)
{
    if (line.isEmpty())
        return false;
    FtpListEntry parsed;
    // A leading digit means a DOS-style date; any other line is tried as a Unix listing.
    if (!(line.at(0).isDigit() ? parseDos(line, &parsed) : parseUnix(line, &parsed)))
        return false;
    // The listing's own "." and ".." entries are dropped here.
    if (parsed.name == QLatin1String(".") || parsed.name == QLatin1String(".."))
        return false;
    *entry = parsed;
    return true;
}

QList<FtpListEntry> parseFtpListing(const QByteArray &listing)
{
    QList<FtpListEntry> entries;
    qsizetype start = 0;
    while (start < listing.size()) {
        // Handles both LF and CRLF endings, and a final line with no newline is still parsed.
        qsizetype end = listing.indexOf('\n', start);
        if (end < 0)
            end = listing.size();
        QByteArray raw = listing.mid(start, end - start);
        if (raw.endsWith('\r'))
            raw.chop(1);
        start = end + 1;
        FtpListEntry entry;
        if (parseFtpListLine(decodeLine(raw), &entry))
            entries.append(entry);
    }
    return entries;
}
