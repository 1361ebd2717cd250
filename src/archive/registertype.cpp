/*
 * Works out the register brand of an archive from the names of its report tables, and asks before
 * a restore or merge crosses brands. brandOfTable maps one entry name to a brand word, ofEntries
 * combines the results over all entries, and confirm decides whether the question is needed.
 */
#include "archive/registertype.h"

#include "archive/zipcomponent.h"
#include "base/modalresult.h"
#include "base/userinterface.h"

#include <QSet>

namespace RegisterType {

namespace {

// The word after "tEcrRpt" or "EcrRpt" in a report table's name, by brand.
struct BrandPart {
    const char *part;
    const char *brand;
};
constexpr BrandPart BrandParts[] = {{"Crs", "CRS"}, {"Sharp", "Sharp"}, {"Sam", "Samsung"}, {"Tec", "TEC"}};

QString brandOfTable(const QString &fileName)
{
    QString rest;
    // "tEcrRpt" is tried first, so "tEcrRptCrs3000Memo" leaves "Crs3000Memo". A name starting with
    // neither prefix leaves rest empty and so has no brand.
    for (const QLatin1String prefix : {QLatin1String("tEcrRpt"), QLatin1String("EcrRpt")}) {
        if (fileName.startsWith(prefix, Qt::CaseInsensitive)) {
            rest = fileName.mid(prefix.size());
            break;
        }
    }
    // Parts are matched case-insensitively against the start of rest, and the first part that
    // matches wins.
    for (const BrandPart &brand : BrandParts) {
        if (!rest.isEmpty() && rest.startsWith(QLatin1String(brand.part), Qt::CaseInsensitive))
            return QLatin1String(brand.brand);
    }
    return QString();
}

} // namespace

QString ofEntries(const QList<ZipEntry> &entries)
{
    QSet<QString> brands;
    for (const ZipEntry &entry : entries) {
        const QString brand = brandOfTable(entry.bare);
        if (!brand.isEmpty())
            brands.insert(brand);
    }
    // Entries holding both Crs and Tec tables give two brands, so the result is empty, the same as
    // having no tables.
    return brands.size() == 1 ? *brands.cbegin() : QString();
}

bool confirm(UserInterface &ui, const QString &archiveBrand, const QString &directoryBrand, Operation operation)
{
    // An unknown brand on either side, or a case-insensitive match, returns true without asking.
    if (archiveBrand.isEmpty() || directoryBrand.isEmpty() ||
        archiveBrand.compare(directoryBrand, Qt::CaseInsensitive) == 0)
        return true;
    const QString what = operation == Operation::Restore
                             ? QStringLiteral("Restoring it replaces %1 data with %2 data.")
                             : QStringLiteral("Merging it adds %2 polls and reports to the %1 data.");
    // With archive "TEC" and directory "CRS" on Restore, the text reads "...holds TEC data, but it
    // would go into the CRS data directory.  Restoring it replaces CRS data with TEC data.  Do you
    // want to continue?"
    const QString text =
        QStringLiteral("The selected archive holds %1 data, but it would go into the %2 data directory.  ")
            .arg(archiveBrand, directoryBrand) +
        what.arg(directoryBrand, archiveBrand) + QStringLiteral("  Do you want to continue?");
    // Only a Yes answer continues; any other result returns false.
    return ui.platformMessageBox(text, QStringLiteral("Tessary Archive Agent"),
                                 UserInterface::MbYesNo | UserInterface::MbDefButton2,
                                 UserInterface::MbIconWarning) == ModalResult::Yes;
}

} // namespace RegisterType
