/*
 * Turns category captions and dates into the text that archive names carry, picks from a listing
 * the entries a download fetches, and checks whether a listed name can become a local file name.
 * selectFtpFiles runs selectStep once for the base selection and once per date flag, all appending
 * to one list, so an entry can appear several times. Every match goes through containsText, so an
 * empty key, name or date text matches nothing.
 */
#include "ftp/ftpselect.h"

#include "base/categorytable.h"
#include "platform/datetimetext.h"

namespace {

// A substring test as the engine's string search does it: an empty text is never found.
bool containsText(const QString &entry, const QString &text, Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    return !text.isEmpty() && entry.contains(text, cs);
}

// One selection step: over the names (when there are any) and the entries, each entry that holds
// the key, passes the step's date test and holds the name.
template <typename DateTest>
void selectStep(const QStringList &entries, const QString &key, const QStringList &names, DateTest dateTest,
                QStringList *files)
{
    // Each name gets its own full pass over the entries, so with names "a" and "b" an entry
    // holding both is appended twice. A null name, used when there are no names, waives the name
    // test.
    auto take = [&](const QString &name) {
        for (const QString &entry : entries)
            if (containsText(entry, key) && dateTest(entry) &&
                (name.isNull() || containsText(entry, name, Qt::CaseInsensitive)))
                files->append(entry);
    };
    if (names.isEmpty())
        take(QString());
    else
        for (const QString &name : names)
            take(name);
}

} // namespace

QString ftpCategoryWord(const QString &caption)
{
    const std::optional<CategoryId> id = CategoryTable::byCaption(caption);
    return id ? CategoryTable::ftpWord(*id) : QString();
}

QString ftpDateText(const QDate &date)
{
    return shortDateText(date).replace(u'/', u'_');
}

QStringList selectFtpFiles(const QStringList &entries, const QString &key, quint8 flags,
                           const QStringList &names, const QDate &today)
{
    using namespace FtpDownloadFlag;
    const bool allDates = flags & AllDates;
    const bool dateFilter = flags & (Today | Yesterday | PrevWeek);
    QStringList files;
    QString todayText; // prepared only when the base step selects nothing
    // With AllDates set, or with no date flag at all, the base step takes every entry holding the
    // key and todayText stays empty, so a Today flag set beside AllDates adds nothing. Otherwise
    // only the date steps below select.
    if (!allDates && dateFilter)
        todayText = ftpDateText(today);
    else
        selectStep(
            entries, key, names, [](const QString &) { return true; }, &files);

    if (flags & Today)
        selectStep(
            entries, key, names, [&](const QString &entry) { return containsText(entry, todayText); },
            &files);
    if (flags & Yesterday) {
        const QString yesterday = ftpDateText(today.addDays(-1));
        selectStep(
            entries, key, names, [&](const QString &entry) { return containsText(entry, yesterday); },
            &files);
    }
    if (flags & PrevWeek) {
        QStringList week;
        // back runs from 0 to 6: today and the six days before it, seven date texts in all.
        for (int back = 0; back < 7; ++back)
            week.append(ftpDateText(today.addDays(-back)));
        selectStep(
            entries, key, names,
            [&](const QString &entry) {
                for (const QString &day : week)
                    if (containsText(entry, day))
                        return true;
                return false;
            },
            &files);
    }
    return files;
}

bool isSafeRemoteName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // Below 0x20 and DEL are refused, as are the characters Windows forbids; "/", "\" and ":"
    // would also let the name reach a subfolder or a drive.
    for (QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
        if (QStringLiteral("/\\:<>\"|?*").contains(c))
            return false;
    }
    if (name.endsWith(u'.') || name.endsWith(u' '))
        return false;
    // Windows opens a device for these names, whatever the extension.
    const QString stem = name.section(u'.', 0, 0).trimmed().toUpper();
    static const QStringList devices{QStringLiteral("CON"),    QStringLiteral("PRN"),
                                     QStringLiteral("AUX"),    QStringLiteral("NUL"),
                                     QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    // stem is the text before the first dot, trimmed and upper-cased, so "nul.txt" and "Con .log"
    // both give a device name.
    if (devices.contains(stem))
        return false;
    // Only COM1 to COM9 and LPT1 to LPT9 match: "COM0" and "COM10" pass.
    if (stem.size() == 4 &&
        (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"))) && stem[3] >= u'1' &&
        stem[3] <= u'9')
        return false;
    return true;
}
