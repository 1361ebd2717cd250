/*
 * Tests the date and time text helpers. The short-date and long-time formats come from the system
 * locale and can be overridden by TESSARY_SHORT_DATE_FORMAT, TESSARY_LONG_TIME_FORMAT or the
 * setters, with the setters winning. The tests also cover the Windows-shaped formats derived from
 * any QLocale, the lenient reading of typed dates, and readTimeZoneOnce. Overrides are
 * process-wide state, so init clears both kinds before every test function and cleanup clears them
 * after it. Each test therefore starts from the system locale's formats. Checks whose text depends
 * on the system language skip unless it is C.
 */
#include "platform/datetimetext.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <ctime>

namespace {

// Every field differs: month 3 and day 7 show which comes first, and hour 16 shows the 12-hour
// form as 4 PM.
const QDateTime kStamp(QDate(2005, 3, 7), QTime(16, 5, 9));

// A format's letters outside quoted literals.
QString unquoted(const QString &format)
{
    // Each apostrophe flips the quoted state and is itself dropped, so "d 'de' M" gives "d  M" and
    // a doubled apostrophe leaves nothing behind.
    QString letters;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted)
            letters += c;
    }
    return letters;
}

} // namespace

class TestDateTimeText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void cLocaleIsUsEnglish();
    void overrides_data();
    void overrides();
    void parseTakesOtherDigits();
    void setterBeatsEnvironment();
    void localesShapedLikeWindows_data();
    void localesShapedLikeWindows();
    void noLocaleKeepsZoneOrShortYear();
    void parseShortDate_data();
    void parseShortDate();
    void parseRoundTrips_data();
    void parseRoundTrips();
    void timeZoneReadOnce_data();
    void timeZoneReadOnce();
};

// Both the variables and the setters are cleared because either one alone would still override the
// system's formats.
void TestDateTimeText::init()
{
    qunsetenv("TESSARY_SHORT_DATE_FORMAT");
    qunsetenv("TESSARY_LONG_TIME_FORMAT");
    setShortDateFormatOverride(QString());
    setLongTimeFormatOverride(QString());
}

void TestDateTimeText::cleanup()
{
    // Repeated after each test so that a check failing and returning early still leaves no
    // override for the next one.
    init();
}

void TestDateTimeText::cLocaleIsUsEnglish()
{
    // The C locale must give US-style formats: 21:17:05 becomes 9:17:05 PM and midnight becomes
    // 12:00:00 AM, the 12-hour form having no hour zero.
    if (QLocale::system().language() != QLocale::C)
        QSKIP("the system locale is not C (the test suite runs with LC_ALL=C.UTF-8)");
    QCOMPARE(shortDateFormat(), QStringLiteral("M/d/yyyy"));
    QCOMPARE(longTimeFormat(), QStringLiteral("h:mm:ss AP"));
    QCOMPARE(shortDateText(kStamp), QStringLiteral("3/7/2005"));
    QCOMPARE(longTimeText(kStamp), QStringLiteral("4:05:09 PM"));
    QCOMPARE(shortDateText(QDate(2026, 12, 12)), QStringLiteral("12/12/2026"));
    QCOMPARE(longTimeText(QTime(21, 17, 5)), QStringLiteral("9:17:05 PM"));
    QCOMPARE(longTimeText(QTime(0, 0, 0)), QStringLiteral("12:00:00 AM"));
}

void TestDateTimeText::overrides_data()
{
    QTest::addColumn<bool>("fromEnvironment");
    QTest::addColumn<QString>("dateFormat");
    QTest::addColumn<QString>("timeFormat");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");

    // Each format pair is added twice, once per way of setting it, giving rows such as "setter
    // dashes" and "environment dashes".
    for (bool env : {false, true}) {
        const char *how = env ? "environment" : "setter";
        QTest::addRow("%s dashes", how) << env << "dd-MM-yyyy"
                                        << "HH:mm:ss"
                                        << "07-03-2005"
                                        << "16:05:09";
        QTest::addRow("%s ISO", how) << env << "yyyy-MM-dd"
                                     << "HH.mm.ss"
                                     << "2005-03-07"
                                     << "16.05.09";
        QTest::addRow("%s month name", how) << env << "d MMM yyyy"
                                            << "h:mm:ss ap"
                                            << "7 Mar 2005"
                                            << "4:05:09 pm";
    }
}

void TestDateTimeText::overrides()
{
    QFETCH(bool, fromEnvironment);
    QFETCH(QString, dateFormat);
    QFETCH(QString, timeFormat);
    QFETCH(QString, date);
    QFETCH(QString, time);
    // Only the MMM rows print a month name, and month names follow the system language, so those
    // rows skip outside the C locale.
    if (QLocale::system().language() != QLocale::C && dateFormat.contains(QLatin1String("MMM")))
        QSKIP("month names follow the system language");

    if (fromEnvironment) {
        qputenv("TESSARY_SHORT_DATE_FORMAT", dateFormat.toUtf8());
        qputenv("TESSARY_LONG_TIME_FORMAT", timeFormat.toUtf8());
    } else {
        setShortDateFormatOverride(dateFormat);
        setLongTimeFormatOverride(timeFormat);
    }
    // The getters must report exactly the override. The QDateTime overloads and the separate QDate
    // and QTime overloads must all format with it.
    QCOMPARE(shortDateFormat(), dateFormat);
    QCOMPARE(longTimeFormat(), timeFormat);
    QCOMPARE(shortDateText(kStamp), date);
    QCOMPARE(longTimeText(kStamp), time);
    QCOMPARE(shortDateText(kStamp.date()), date);
    QCOMPARE(longTimeText(kStamp.time()), time);
}

// Texts are written with Latin digits under every system locale (the overrides rows above
// check it when the suite runs with LC_ALL=ar_EG.UTF-8); dates typed with other digits still read.
void TestDateTimeText::parseTakesOtherDigits()
{
    setShortDateFormatOverride(QStringLiteral("dd-MM-yyyy"));
    // Under dd-MM-yyyy, this text written with non-Latin digits must read as 7 March 2005.
    QCOMPARE(::parseShortDate(QStringLiteral("\u0660\u0667-\u0660\u0663-\u0662\u0660\u0660\u0665")),
             QDate(2005, 3, 7));
}

void TestDateTimeText::setterBeatsEnvironment()
{
    qputenv("TESSARY_SHORT_DATE_FORMAT", "yyyy.MM.dd");
    // With both set, the setter wins; clearing it with an empty string falls back to the variable,
    // giving 2005.03.07.
    setShortDateFormatOverride(QStringLiteral("dd/MM/yyyy"));
    QCOMPARE(shortDateText(kStamp), QStringLiteral("07/03/2005"));
    setShortDateFormatOverride(QString());
    QCOMPARE(shortDateText(kStamp), QStringLiteral("2005.03.07"));
}

void TestDateTimeText::localesShapedLikeWindows_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");

    QTest::newRow("C") << "C"
                       << "M/d/yyyy"
                       << "h:mm:ss AP";
    QTest::newRow("en_US") << "en_US"
                           << "M/d/yyyy"
                           << "h:mm:ss AP";
    QTest::newRow("en_GB") << "en_GB"
                           << "dd/MM/yyyy"
                           << "HH:mm:ss";
    QTest::newRow("de_DE") << "de_DE"
                           << "dd.MM.yyyy"
                           << "HH:mm:ss";
    QTest::newRow("zh_CN zone first") << "zh_CN"
                                      << "yyyy/M/d"
                                      << "HH:mm:ss";
    // The CLDR day period "B" is no Qt pattern letter: it becomes AM/PM.
    QTest::newRow("zh_TW day period") << "zh_TW"
                                      << "yyyy/M/d"
                                      << "APh:mm:ss";
}

void TestDateTimeText::localesShapedLikeWindows()
{
    QFETCH(QString, locale);
    QFETCH(QString, date);
    QFETCH(QString, time);
    // Each locale must give these exact Qt format strings; the zh_TW row shows the AM/PM marker
    // standing where the day period was.
    QCOMPARE(windowsShortDateFormat(QLocale(locale)), date);
    QCOMPARE(windowsLongTimeFormat(QLocale(locale)), time);
}

// Whatever the locale: no time zone in the time, seconds kept, four-digit years, no
// direction marks (these texts end up in file names).
void TestDateTimeText::noLocaleKeepsZoneOrShortYear()
{
    // The size check keeps the loop from passing over an almost empty list.
    const QList<QLocale> all =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    QVERIFY(all.size() > 100);
    for (const QLocale &locale : all) {
        const QString time = windowsLongTimeFormat(locale);
        const QString date = windowsShortDateFormat(locale);
        const QString where = locale.name() + QLatin1String(": ") + date + QLatin1String(" / ") + time;
        // The time format must produce some text for 16:05:09.
        QVERIFY2(!locale.toString(kStamp.time(), time).isEmpty(), qPrintable(where));
        // Letters are checked with quoted literals removed, so a literal word holding t, s or y
        // neither fails nor satisfies a check; t is Qt's time-zone letter.
        QVERIFY2(!unquoted(time).contains(u't'), qPrintable(where));
        QVERIFY2(unquoted(time).contains(u's'), qPrintable(where));
        // A date has either no year at all or yyyy; yy or yyy on its own fails.
        QVERIFY2(!unquoted(date).contains(u'y') || unquoted(date).contains(QLatin1String("yyyy")),
                 qPrintable(where));
        QVERIFY2(!date.contains(QChar(0x200F)) && !date.contains(QChar(0x200E)), qPrintable(where));
        // No letter left that Qt would print as it is.
        QVERIFY2(formatsEveryLetter(time) && formatsEveryLetter(date), qPrintable(where));
    }
}

void TestDateTimeText::parseShortDate_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected");

    // Computed at data time for the rows that give no year, which the parser is expected to fill
    // with the current year.
    const int thisYear = QDate::currentDate().year();
    QTest::newRow("US exact") << "M/d/yyyy"
                              << "3/7/2005" << QDate(2005, 3, 7);
    QTest::newRow("US padded") << "M/d/yyyy"
                               << "03/07/2005" << QDate(2005, 3, 7);
    QTest::newRow("US blanks around") << "M/d/yyyy"
                                      << " 12/31/2026 " << QDate(2026, 12, 31);
    // Two-digit years pick a century: 05 reads as 2005 and 95 as 1995.
    QTest::newRow("two-digit year, this century") << "M/d/yyyy"
                                                  << "3/7/05" << QDate(2005, 3, 7);
    QTest::newRow("two-digit year, last century") << "M/d/yyyy"
                                                  << "3/7/95" << QDate(1995, 3, 7);
    // Separators need not match the format's: 3-7-2005 reads under M/d/yyyy.
    QTest::newRow("other separator") << "M/d/yyyy"
                                     << "3-7-2005" << QDate(2005, 3, 7);
    QTest::newRow("day and month only") << "M/d/yyyy"
                                        << "3/7" << QDate(thisYear, 3, 7);
    // Out-of-range fields, trailing text such as a time, words and empty text all give a null
    // QDate rather than a corrected date.
    QTest::newRow("month out of range") << "M/d/yyyy"
                                        << "13/1/2005" << QDate();
    QTest::newRow("no such day") << "M/d/yyyy"
                                 << "2/30/2005" << QDate();
    QTest::newRow("time after the date") << "M/d/yyyy"
                                         << "3/7/2005 4:05:09 PM" << QDate();
    QTest::newRow("words") << "M/d/yyyy"
                           << "yesterday" << QDate();
    QTest::newRow("empty") << "M/d/yyyy"
                           << "" << QDate();
    QTest::newRow("German") << "dd.MM.yyyy"
                            << "07.03.2005" << QDate(2005, 3, 7);
    // Field widths are not enforced: 7.3.05 reads under dd.MM.yyyy, with a short year.
    QTest::newRow("German short") << "dd.MM.yyyy"
                                  << "7.3.05" << QDate(2005, 3, 7);
    QTest::newRow("day first, day and month") << "dd/MM/yyyy"
                                              << "7/3" << QDate(thisYear, 3, 7);
    QTest::newRow("ISO") << "yyyy-MM-dd"
                         << "2005-03-07" << QDate(2005, 3, 7);
    QTest::newRow("ISO unpadded") << "yyyy-MM-dd"
                                  << "2005-3-7" << QDate(2005, 3, 7);
    // If quotes were not honored, the y inside 'y' would be taken as a year field.
    QTest::newRow("quoted letters are no fields") << "d 'de' M 'y' yyyy"
                                                  << "7 de 3 y 2005" << QDate(2005, 3, 7);
}

void TestDateTimeText::parseShortDate()
{
    QFETCH(QString, format);
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    // Parsing follows the short-date override, so the format decides the field order.
    setShortDateFormatOverride(format);
    QCOMPARE(::parseShortDate(text), expected);
}

void TestDateTimeText::parseRoundTrips_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("US") << "M/d/yyyy";
    QTest::newRow("dashes") << "dd-MM-yyyy";
    QTest::newRow("month name") << "d MMM yyyy";
    // An empty format clears the override, so this row round-trips through the system locale's own
    // format.
    QTest::newRow("none: system") << "";
}

void TestDateTimeText::parseRoundTrips()
{
    QFETCH(QString, format);
    setShortDateFormatOverride(format);
    // The dates include a leap day, a day 31 and a year in the last century; each text written by
    // shortDateText must read back to the same date.
    for (const QDate &date : {QDate(2005, 3, 7), QDate(2026, 12, 12), QDate(1999, 1, 31), QDate(2024, 2, 29)})
        QCOMPARE(::parseShortDate(shortDateText(date)), date);
}

void TestDateTimeText::timeZoneReadOnce_data()
{
    QTest::addColumn<QByteArray>("before"); // empty: TZ unset
    QTest::addColumn<QByteArray>("after");

    // With TZ unset, readTimeZoneOnce is expected to set it to name /etc/localtime explicitly; a
    // TZ the user set stays as it was.
    QTest::newRow("unset: the system's zone, named") << QByteArray() << QByteArray(":/etc/localtime");
    QTest::newRow("set by the user: kept") << QByteArray("EST5EDT") << QByteArray("EST5EDT");
}

void TestDateTimeText::timeZoneReadOnce()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    // The expected TZ value names this file, so the check holds only where the file exists.
    if (!QFile::exists(QStringLiteral("/etc/localtime")))
        QSKIP("this machine has no /etc/localtime");
    const QByteArray saved = qgetenv("TZ");
    // qgetenv returns empty both for an unset TZ and for an empty one. Whether TZ was set is
    // therefore kept apart, so the exact prior state can be restored.
    const bool wasSet = qEnvironmentVariableIsSet("TZ");
    // Runs on every exit, including a failed QCOMPARE that returns early, and calls tzset so the C
    // library drops the test's zone too.
    auto restore = qScopeGuard([&] {
        if (wasSet)
            qputenv("TZ", saved);
        else
            qunsetenv("TZ");
        tzset();
    });
    if (before.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", before);
    // tzset makes the C library reread TZ before the offsets below are measured.
    tzset();
    // A winter and a summer instant: the zone's offsets must not move.
    const QList<qint64> instants{1736942400, 1752580800};
    // Offsets are measured before readTimeZoneOnce and compared after it, so naming the zone must
    // not move either instant's UTC offset.
    QList<int> offsets;
    for (qint64 t : instants)
        offsets << QDateTime::fromSecsSinceEpoch(t).offsetFromUtc();

    readTimeZoneOnce();
    QCOMPARE(qgetenv("TZ"), after);
    for (int i = 0; i < instants.size(); ++i)
        QCOMPARE(QDateTime::fromSecsSinceEpoch(instants[i]).offsetFromUtc(), offsets[i]);
}

QTEST_GUILESS_MAIN(TestDateTimeText)
#include "tst_datetimetext.moc"
