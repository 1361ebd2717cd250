#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>

// The system's short date and long time texts (archive names, messages, report dates).
//
// The formats come, in this order, from the override set below, the environment variables
// TESSARY_SHORT_DATE_FORMAT and TESSARY_LONG_TIME_FORMAT (Qt format strings such as
// "dd-MM-yyyy" or "HH:mm:ss"), or the system locale shaped like the Windows settings: the
// short date with a four-digit year, the long time with seconds and no time zone. The C
// locale stands for US English ("M/d/yyyy", "h:mm:ss AP"), as on a fresh Windows.

QString shortDateFormat();
QString longTimeFormat();

// A locale's formats shaped like the Windows ones (what is used when nothing overrides).
QString windowsShortDateFormat(const QLocale &locale);
QString windowsLongTimeFormat(const QLocale &locale);

// True when Qt formats every unquoted letter of the format (none would be printed as it is).
bool formatsEveryLetter(const QString &format);

QString shortDateText(const QDate &date);
QString shortDateText(const QDateTime &dateTime);
QString longTimeText(const QTime &time);
QString longTimeText(const QDateTime &dateTime);

// Reads a date written in the short date format. Like the Windows conversion it also takes
// one- or two-digit days and months, two-digit years (placed within 50 years of today) and
// day and month alone (this year), in the format's order. Invalid QDate when unreadable.
QDate parseShortDate(const QString &text);

// Overrides for tests and settings; an empty format removes the override.
void setShortDateFormatOverride(const QString &format);
void setLongTimeFormatOverride(const QString &format);

// Lets the C library read the time zone once for the whole process. Without TZ, glibc checks
// /etc/localtime again on every local-time conversion, one stat per file time in jobs of many
// thousand files. Call first thing in main, before any thread starts; a TZ already set is kept.
void readTimeZoneOnce();
