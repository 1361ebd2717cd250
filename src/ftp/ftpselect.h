#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// The bits of DownloadFlags.
namespace FtpDownloadFlag {
inline constexpr quint8 AllDates = 1;
inline constexpr quint8 Today = 2;
inline constexpr quint8 Yesterday = 4;
inline constexpr quint8 PrevWeek = 8;
inline constexpr quint8 ByName = 16;
} // namespace FtpDownloadFlag

// The word the upload flows put into archive names after the brand, of the category a transfer's
// caption names ("Log Files" -> "Log"); empty for any other caption.
QString ftpCategoryWord(const QString &caption);

// A day's date as archive names carry it: the short date text with "/" turned into "_".
QString ftpDateText(const QDate &date);

// Chooses the remote entries a download retrieves, in retrieval order. key and date texts match
// case-sensitively, names without regard to case; an empty text never matches. The steps add
// to one list and nothing removes duplicates: base selection (all dates, or no date filter), then
// today, yesterday and the previous seven days, each over the names in order (when there are
// names) and the entries in listing order.
QStringList selectFtpFiles(const QStringList &entries, const QString &key, quint8 flags,
                           const QStringList &names, const QDate &today);

// Whether a remote name may become a local file name inside the download folder: one plain
// component (no separator, drive, "." or ".."), no control or reserved characters, no trailing
// dot or blank, no reserved device name (CON, NUL, COM1, ...).
bool isSafeRemoteName(const QString &name);
