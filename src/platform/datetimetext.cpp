/*
 * Supplies the date and time formats that text is written and read in: a process-wide override,
 * else an environment variable, else the system locale's pattern reshaped for file names and Qt.
 * Unquoted stretches of a locale pattern keep only letters Qt formats, two-digit years widen to
 * four, and zone letters and direction marks go. Output always uses Latin digits; parseShortDate
 * tries the format exactly, then falls back to bare numbers in the format's field order.
 */
#include "platform/datetimetext.h"

#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QRegularExpression>

#include <ctime>

namespace {

// Guards both overrides, which the setters may change while effective() reads them.
QMutex overrideLock;
QString shortDateOverride;
QString longTimeOverride;

bool isCLocale(const QLocale &locale)
{
    return locale.language() == QLocale::C;
}

// The locale whose month and AM/PM names are written.
QLocale textLocale()
{
    const QLocale system = QLocale::system();
    return isCLocale(system) ? QLocale::c() : system;
}

// Windows writes these texts with Latin digits whatever the language; they go into file names.
QString latinDigits(QString text)
{
    // Only non-ASCII digits change, e.g. an Arabic-Indic three becomes "3".
    for (QChar &c : text)
        if (c.isDigit() && c.digitValue() >= 0 && c.unicode() > 0x7F)
            c = QChar(u'0' + c.digitValue());
    return text;
}

// Applies edit to every stretch of the format outside single-quoted literals.
template <typename Edit> QString editUnquoted(const QString &format, Edit edit)
{
    QString out;
    QString plain;
    bool quoted = false;
    // A quote toggles literal mode and is copied itself; the plain stretch before an opening quote
    // is edited at that point, so quoted text never reaches edit.
    for (const QChar c : format) {
        if (c == u'\'') {
            if (!quoted) {
                out += edit(plain);
                plain.clear();
            }
            quoted = !quoted;
            out += c;
        } else if (quoted) {
            out += c;
        } else {
            plain += c;
        }
    }
    // After an unclosed quote the rest was copied verbatim, and edit sees an empty stretch.
    return out + edit(plain);
}

// Direction marks belong in displayed text, not in file names.
QString withoutDirectionMarks(QString format)
{
    format.remove(QChar(0x200E));
    format.remove(QChar(0x200F));
    format.remove(QChar(0x061C));
    return format;
}

// Pattern letters Qt formats in dates and times ("P"/"p" only after "A"/"a").
bool isFormatLetter(QChar c)
{
    return QStringView(u"dMyhHmszaAt").contains(c);
}

// Letters of a locale's pattern that Qt would print as they are: the CLDR day period "B" (zh_TW
// "Bh:mm:ss") becomes AM/PM, any other is dropped, so no text ever shows a bare pattern letter.
QString formattableLetters(const QString &plain)
{
    QString out;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const QChar c = plain.at(i);
        const bool letter = c.unicode() < 0x80 && c.isLetter();
        // "ap" or "AP" is copied as a pair so that its "p" is not dropped as an unknown letter.
        if (!letter || isFormatLetter(c)) {
            out += c;
            if ((c == u'a' || c == u'A') && i + 1 < plain.size() &&
                (plain.at(i + 1) == u'p' || plain.at(i + 1) == u'P'))
                out += plain.at(++i);
            continue;
        }
        // A run such as "BBBB" becomes a single "AP"; any other ASCII letter outside the set, such
        // as "E", is dropped.
        if (c == u'B' || c == u'b') {
            while (i + 1 < plain.size() && plain.at(i + 1) == c)
                ++i;
            out += QStringLiteral("AP");
        }
    }
    return out;
}

} // namespace

bool formatsEveryLetter(const QString &format)
{
    bool every = true;
    // The lambda returns plain, so the edited string is discarded and only the comparison counts.
    editUnquoted(format, [&every](const QString &plain) {
        if (formattableLetters(plain) != plain)
            every = false;
        return plain;
    });
    return every;
}

QString windowsShortDateFormat(const QLocale &locale)
{
    if (isCLocale(locale))
        return QStringLiteral("M/d/yyyy");
    // Matches exactly two y's, so "dd.MM.yy" becomes "dd.MM.yyyy" while "yyyy" stays.
    static const QRegularExpression twoDigitYear(QStringLiteral("(?<!y)yy(?!y)"));
    return editUnquoted(withoutDirectionMarks(locale.dateFormat(QLocale::ShortFormat)), [](QString plain) {
        return formattableLetters(plain).replace(twoDigitYear, QStringLiteral("yyyy"));
    });
}

QString windowsLongTimeFormat(const QLocale &locale)
{
    if (isCLocale(locale))
        return QStringLiteral("h:mm:ss AP");
    static const QRegularExpression zone(QStringLiteral("t+"));
    static const QRegularExpression emptyBrackets(QStringLiteral("\\(\\s*\\)|\\[\\s*\\]"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString format =
        editUnquoted(withoutDirectionMarks(locale.timeFormat(QLocale::LongFormat)), [](QString plain) {
            // Zone letters go first, then the brackets they leave empty and whitespace runs, so
            // "h:mm:ss (t)" ends as "h:mm:ss" after the trim.
            return formattableLetters(plain.remove(zone))
                .remove(emptyBrackets)
                .replace(spaces, QStringLiteral(" "));
        });
    return format.trimmed();
}

namespace {

QString effective(const QString &override, const char *variable, QString (*fromLocale)(const QLocale &))
{
    {
        QMutexLocker locker(&overrideLock);
        // An empty override defers to the environment variable, and that to the locale.
        if (!override.isEmpty())
            return override;
    }
    const QString fromEnvironment = qEnvironmentVariable(variable);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return fromLocale(QLocale::system());
}

int fullYear(int twoDigits)
{
    const int thisYear = QDate::currentDate().year();
    const int base = thisYear - 50;
    // Window of a hundred years starting fifty back: if this year were 2024, base is 1974, so 74
    // gives 1974, 73 gives 2073 and 5 gives 2005.
    int full = base / 100 * 100 + twoDigits;
    if (full < base)
        full += 100;
    return full;
}

} // namespace

QString shortDateFormat()
{
    return effective(shortDateOverride, "TESSARY_SHORT_DATE_FORMAT", windowsShortDateFormat);
}

QString longTimeFormat()
{
    return effective(longTimeOverride, "TESSARY_LONG_TIME_FORMAT", windowsLongTimeFormat);
}

QString shortDateText(const QDate &date)
{
    return latinDigits(textLocale().toString(date, shortDateFormat()));
}

QString shortDateText(const QDateTime &dateTime)
{
    return shortDateText(dateTime.date());
}

QString longTimeText(const QTime &time)
{
    return latinDigits(textLocale().toString(time, longTimeFormat()));
}

QString longTimeText(const QDateTime &dateTime)
{
    return longTimeText(dateTime.time());
}

QDate parseShortDate(const QString &text)
{
    const QString format = shortDateFormat();
    // The system locale is tried before C so that month and AM/PM names in its language parse.
    const QString trimmed = latinDigits(text.trimmed());
    for (const QLocale &locale : {textLocale(), QLocale::c()}) {
        const QDate exact = locale.toDate(trimmed, format);
        if (exact.isValid())
            return exact;
    }

    // Field order of the format, from its unquoted letters; month names cannot be read by number.
    QString order;
    // Collects the field order, e.g. "dMy" for "dd/MM/yyyy".
    editUnquoted(format, [&order](const QString &plain) {
        for (const QChar c : plain)
            if ((c == u'd' || c == u'M' || c == u'y') && !order.contains(c))
                order += c;
        return plain;
    });
    // A format lacking day, month or year, or naming months, gets no numeric fallback.
    if (order.size() != 3 || format.contains(QLatin1String("MMM")))
        return {};

    static const QRegularExpression number(QStringLiteral("[0-9]+"));
    // Two or three digit groups with separators, e.g. "3-7-24" or "3.7."; anything else fails.
    static const QRegularExpression onlyNumbers(QStringLiteral("^[0-9]+([^0-9]+[0-9]+){1,2}[^0-9]*$"));
    if (!onlyNumbers.match(trimmed).hasMatch())
        return {};
    QList<int> values;
    QList<int> lengths;
    for (const QRegularExpressionMatch &m : number.globalMatch(trimmed)) {
        values.append(m.captured().toInt());
        lengths.append(m.capturedLength());
    }
    int day = 0, month = 0, year = QDate::currentDate().year();
    if (values.size() == 3) {
        // A year written with one or two digits widens through fullYear, while "0024" stays year
        // 24; with two numbers the year is the current one.
        for (int i = 0; i < 3; ++i) {
            const QChar field = order.at(i);
            if (field == u'd')
                day = values.at(i);
            else if (field == u'M')
                month = values.at(i);
            else
                year = lengths.at(i) <= 2 ? fullYear(values.at(i)) : values.at(i);
        }
    } else {
        // Day and month alone, in the order they have in the format.
        QString dayMonth = order;
        dayMonth.remove(u'y');
        // With "M/d/yyyy" the order becomes "Md", so "7/3" reads as month 7, day 3.
        day = values.at(dayMonth.indexOf(u'd'));
        month = values.at(dayMonth.indexOf(u'M'));
    }
    // Parts out of range, such as month 13, give an invalid QDate, as the early returns do.
    return QDate(year, month, day);
}

void setShortDateFormatOverride(const QString &format)
{
    QMutexLocker locker(&overrideLock);
    shortDateOverride = format;
}

void setLongTimeFormatOverride(const QString &format)
{
    QMutexLocker locker(&overrideLock);
    longTimeOverride = format;
}

void readTimeZoneOnce()
{
    // Skipped when TZ is already set, so the environment's choice stands, or when there is no
    // /etc/localtime to name.
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(QStringLiteral("/etc/localtime")))
        return;
    // The same zone, named so that the library keeps it once loaded.
    qputenv("TZ", ":/etc/localtime");
    tzset();
}
