#pragma once

#include <QList>
#include <QString>

class UserInterface;
struct ZipEntry;

// Which register brand's data an archive holds, told by what it holds rather than by its name:
// the report tables of each brand carry the brand in their names ("tEcrRptCrs3000Memo",
// "tEcrRptTecFs2600Cstmr"). Restoring or merging one brand's archive into another brand's Data
// Directory would replace or mix data without a word, so the user is asked first.
namespace RegisterType {

// The brand word ("CRS", "Samsung", "Sharp", "TEC") of the report tables among the entries; empty
// when there are none, or tables of more than one brand.
QString ofEntries(const QList<ZipEntry> &entries);

enum class Operation { Restore, Merge };

// True when the operation may go on: the archive's brand is unknown or that of the directory, or
// the user answered Yes to the question that names both (No is its default; an unattended run
// answers No).
bool confirm(UserInterface &ui, const QString &archiveBrand, const QString &directoryBrand, Operation operation);

} // namespace RegisterType
