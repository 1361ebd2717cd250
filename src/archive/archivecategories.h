#pragma once

#include "archive/archivejob.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class AliasConfig;

// The Archive Categories beyond Log Files (archivejob.h): each is the Archive Job with its folders,
// file selection, prefix, Processing label, counting rule and texts. The PLU/UPC category is in
// programidarchive.h.
namespace ArchiveCategories {

inline constexpr char InventoryAlias[] = "Tessary Inventory";
inline constexpr char SnapwellArchiveFolder[] =
    "C:\\Program Files\\KESTRUNE SYSTEMS\\SNAPWELL\\Archive Folder\\";
inline constexpr char FerrowArchiveFolder[] =
    "C:\\Program Files\\KESTRUNE SYSTEMS\\Ferrow2\\Archive Folder\\";
inline constexpr char BrackwaterArchiveFolder[] =
    "C:\\Program Files\\KESTRUNE SYSTEMS\\Brackwater500\\Archive Folder\\";
inline constexpr char BrackwaterProductFolder[] = "C:\\Program Files\\KESTRUNE SYSTEMS\\Brackwater500\\";

// The setup tables and texts of a Data Directory; every file found counts.
const ArchiveCategory &setupFiles();
// Every file of a Data Directory's folder that the report rule takes.
const ArchiveCategory &reportFiles();
// Every file of "Program Data", then the three Machine files of the folder (one each).
const ArchiveCategory &allProgramFiles();
// Every file of the folder, of "Program Data" and of "Program Exports".
const ArchiveCategory &allFiles();
// Every file of the folder of the alias "Tessary Inventory", archived inside it.
const ArchiveCategory &inventory();
// The "*.txt" files of the Snapwell folder chosen on its panel.
const ArchiveCategory &snapwell();
// Every file of the "DATA" folder of the Ferrow Interface V2 folder chosen on its panel.
const ArchiveCategory &ferrowInterfaceV2();
// The ".DAT" and ".IDX" files of the Brackwater folder on its panel.
const ArchiveCategory &brackwater();

// "Tessary Inventory cannot be found on your computer.  Please contact <sales> to purchase."
QString inventoryMissingMessage();
// The PATH of the alias "Tessary Inventory", read afresh from the alias configuration the engine
// keeps; nothing when it cannot be read (the file is gone or unreadable, or lacks the alias).
std::optional<QString> readInventoryPath(const AliasConfig &aliases);

// The report rule: the upper-case name contains none of ".TXT", "SCHED", "SCRIPTS", "PENDING",
// "HISTORY", "COMMLOG", "KEYVIOL".
bool isReportFile(const QString &name);
// "PARADOX.LCK" and "PDOXUSRS.LCK", whatever their letter case.
bool isLockFile(const QString &name);

// Where a restore of an All Files archive puts its entries: each folder (relative to the Data
// Directory's folder, "" for the folder itself) with the masks extracted into it, in order. The
// settings texts that "*.txt" also puts into "Program Exports" belong to the folder itself.
struct RestoreFolder {
    QString folder;
    QStringList masks;
};
const QList<RestoreFolder> &allFilesRestorePlan();
const QStringList &settingsTexts(); // "autosets.txt", "colors.txt", "calendar.txt"

} // namespace ArchiveCategories
