#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// The Archive Categories as data: one row each, read by the Auto Run cycle, the settings, retention,
// the FTP and restore flows and the dialogs. What a category does (which files, which folders) is
// its rule in the archive layer (archive/categoryrules.h).
//
// Adding a category: a CategoryId at the end, a field in AutoRunSection, a row in categorytable.cpp,
// its rule; see docs/ARCHITECTURE.md.

// In the order of the Auto Run keys (the archive and e-mail phases visit them so).
enum class CategoryId { Log, Setup, Report, AllPrgs, AllFiles, Inventory, Capture, Ferrow, PLU, Brackwater };
inline constexpr int CategoryCount = 10;

// Which categories one section of the Auto Run options chooses ([AutoRun], [AutoEmail], [AutoUp],
// [AutoDown]); a row names its field.
struct AutoRunSection {
    bool log = false;
    bool setup = false;
    bool report = false;
    bool allPrgs = false;
    bool allFiles = false;
    bool inventory = false;
    bool capture = false;
    bool ferrow = false;
    bool plu = false;
    bool brackwater = false;
};

// Where a category's files and its archive, upload and download folders are.
enum class CategorySource {
    DataDirectory, // the selected Data Directory ("<brand> Archive Folder", "<brand> FTP Upload", ...)
    Inventory,     // the folder of the alias "Tessary Inventory"
    Sibling,       // a sibling product's folder, chosen on its panel
};

// What the Restore group offers for a category.
enum class CategoryRestore {
    None,       // nothing: the category is not in the group
    Member,     // a member of the Restore Job (restore/restorejob.h)
    ProgramIds, // the Program ID panel (restore/programrestore.h)
};

struct CategoryRow {
    CategoryId id;
    const char *caption;        // "Setup Files": navigation items, FTP rows, restore item, Auto Run lines
    const char *optionsCaption; // the row of the Auto Run and retention dialogs ("PLU/UPC", "Inventory Files")
    // "Setup": its key in the four Auto Run sections and, with "Days"/"Count", in [Retention].
    const char *settingsKey;
    // "Setup ": archive names are the prefix, the date stamp, " ", the time stamp, ".zip". Without
    // its blank it is the FTP word: uploads are named "<label>_<brand><prefix>...", so a download
    // selects "<brand><word>".
    const char *archivePrefix;
    const char *lineWord; // "Setup": "ERROR: Auto Archiving/Emailing Setup Files", ...
    int uploadRank;       // the upload phase goes by rising rank (the large archives first)
    CategorySource source;
    bool sidePanel; // its list item shows a panel first (the Program IDs, a sibling product's source)
    CategoryRestore restore;
    int navIcon;                  // the image of its navigation item
    bool AutoRunSection::*chosen; // its flag in an Auto Run section
    // The options grid's boxes: archive, e-mail, upload, download.
    std::array<const char *, 4> optionBoxes;
};

// An item of a navigation list: a category, or (category empty) an item of its own.
struct NavigationItem {
    std::optional<CategoryId> category;
    const char *text;
    int icon;
};

namespace CategoryTable {

// Every row, in the order the window and the dialogs list them (Log, Setup, Report, All Program,
// All Files, PLU/UPC, Inventory, Snapwell, Ferrow Interface V2, Brackwater).
const std::array<CategoryRow, CategoryCount> &rows();
const CategoryRow &row(CategoryId id);

// The id of a caption as the rows give it (exact, letter case too); nothing for any other text.
std::optional<CategoryId> byCaption(QStringView caption);

QString caption(CategoryId id);
QString optionsCaption(CategoryId id);
QString settingsKey(CategoryId id);
QString archivePrefix(CategoryId id);
QString lineWord(CategoryId id);
QString ftpWord(CategoryId id); // the prefix without its blank; a restored archive's name holds it too

// The orders the Auto Run cycle visits: by id (the keys' order), by upload rank; and the list order.
const std::array<CategoryId, CategoryCount> &keyOrder();
const std::array<CategoryId, CategoryCount> &uploadOrder();
const std::array<CategoryId, CategoryCount> &listOrder();

// The Archive list (also the E-Mail and FTP lists): every category. The Restore list: the
// categories with something to restore, "Select Program Files" before the Program ID one.
QList<NavigationItem> archiveListItems();
QList<NavigationItem> restoreListItems();

} // namespace CategoryTable
