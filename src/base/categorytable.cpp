/*
 * Holds the fixed table of archive categories as one constexpr array and answers every lookup from
 * it: a row by id, an id by caption, each text column as a QString, and three visiting orders. Two
 * compile-time checks make sure each id has exactly one row and that no two rows share an upload
 * rank. The first check lets row() index by id, and the second gives uploadOrder() a strict order.
 * The id index and the three orders are built on the first call into function-local statics and
 * are then returned by reference. The two navigation lists are built from the rows again on every
 * call.
 */
#include "base/categorytable.h"

#include <algorithm>

namespace CategoryTable {

namespace {

using enum CategoryId;
using C = CategorySource;
using R = CategoryRestore;
using S = AutoRunSection;

// The row order here is the list order used by listOrder() and archiveListItems(). Key order comes
// from the enum values and upload order from the rank column, so moving a row changes only the
// lists.
constexpr std::array<CategoryRow, CategoryCount> Rows{{
    // id, caption, options caption, key, prefix, line word, upload rank, source, side panel,
    // restore, icon, flag, options boxes
    {Log, "Log Files", "Log Files", "Log", "Log ", "Log", 3, C::DataDirectory, false, R::None, 4, &S::log,
     {"chkLog", "chkLogEmail", "chkLogUp", "chkLogDwn"}},
    {Setup, "Setup Files", "Setup Files", "Setup", "Setup ", "Setup", 4, C::DataDirectory, false, R::Member, 6,
     &S::setup, {"chkSetup", "chkSetupEmail", "chkSetupUp", "chkSetupDwn"}},
    {Report, "Report Files", "Report Files", "Report", "Report ", "Report", 2, C::DataDirectory, false, R::Member, 0,
     &S::report, {"chkReport", "chkReportEmail", "chkReportUp", "chkReportDwn"}},
    {AllPrgs, "All Program Files", "All Program Files", "AllPrgs", "AllProgram ", "AllProgram", 0, C::DataDirectory,
     false, R::Member, 1, &S::allPrgs, {"chkAllPrgs", "chkAllPrgsEmail", "chkAllPrgsUp", "chkAllPrgsDwn"}},
    {AllFiles, "All Files", "All Files", "AllFiles", "AllFiles ", "AllFiles", 1, C::DataDirectory, false, R::Member, 3,
     &S::allFiles, {"chkAllFiles", "chkAllFilesEmail", "chkAllFilesUp", "chkAllFilesDwn"}},
    {PLU, "PLU/UPC Files", "PLU/UPC", "PLU", "PLU ", "PLU", 8, C::DataDirectory, true, R::ProgramIds, 16, &S::plu,
     {"chkPLU", "chkEmailPLU", "chkPluUp", "chkPluDwn"}},
    {Inventory, "Inventory", "Inventory Files", "Inventory", "InventoryFiles ", "Inventory", 5, C::Inventory,
     false, R::Member, 12, &S::inventory, {"chkInventory", "chkInventoryEmail", "chkInvtUp", "chkInvtDwn"}},
    {Capture, "Snapwell", "Snapwell Files", "Capture", "Snapwell ", "Snapwell", 6, C::Sibling, true, R::Member, 13,
     &S::capture, {"chkCapture", "chkCaptureEmail", "chkCapUp", "chkCapDwn"}},
    {Ferrow, "Ferrow Interface V2", "Ferrow Interface V2 Files", "Ferrow", "FerrowInterfaceV2 ",
     "Ferrow Interface V2", 7, C::Sibling, true, R::Member, 14, &S::ferrow,
     {"chkFerrow", "chkFerrowEmail", "chkFerrowUp", "chkFerrowDwn"}},
    {Brackwater, "Brackwater", "Brackwater", "Brackwater", "Brackwater ", "Brackwater", 9, C::Sibling, true, R::Member,
     17, &S::brackwater, {"chkBrackwater", "chkBrackwaterEmail", "chkBrackwaterUp", "chkBrackwaterDwn"}},
}};

// Every id has exactly one row, and no two rows share an upload rank.
constexpr bool everyIdOnce()
{
    std::array<int, CategoryCount> seen{};
    for (const CategoryRow &r : Rows) {
        const int i = int(r.id);
        // The post-increment gives the old count, so a second row with the same id sees 1 and
        // fails the check. With CategoryCount rows, no repeats and every id in range, each id is
        // then present once.
        if (i < 0 || i >= CategoryCount || seen[i]++)
            return false;
    }
    return true;
}
static_assert(everyIdOnce(), "each CategoryId needs exactly one row");

constexpr bool ranksDistinct()
{
    // Compares every pair of rows at compile time; with ten rows that is 45 comparisons.
    for (std::size_t i = 0; i < Rows.size(); ++i)
        for (std::size_t j = i + 1; j < Rows.size(); ++j)
            if (Rows[i].uploadRank == Rows[j].uploadRank)
                return false;
    return true;
}
static_assert(ranksDistinct(), "the upload order needs distinct ranks");

// The table's strings are ASCII literals, so reading them as Latin-1 gives the same text.
QString text(const char *latin1) { return QString::fromLatin1(latin1); }

// The ids in row order; each ordering starts from this.
std::array<CategoryId, CategoryCount> idsOfRows()
{
    std::array<CategoryId, CategoryCount> ids{};
    std::transform(Rows.begin(), Rows.end(), ids.begin(), [](const CategoryRow &r) { return r.id; });
    return ids;
}

// Sorts a copy of the row-order ids. Ids are distinct and ranks are distinct, so it does not
// matter that std::sort is not stable.
template <typename Less>
std::array<CategoryId, CategoryCount> sortedIds(Less less)
{
    std::array<CategoryId, CategoryCount> ids = idsOfRows();
    std::sort(ids.begin(), ids.end(), less);
    return ids;
}

} // namespace

const std::array<CategoryRow, CategoryCount> &rows() { return Rows; }

const CategoryRow &row(CategoryId id)
{
    // Filled once on the first call. everyIdOnce guarantees that every slot gets a pointer, so the
    // dereference below never meets a null. The pointers point into the static table and stay
    // valid.
    static const std::array<const CategoryRow *, CategoryCount> byId = [] {
        std::array<const CategoryRow *, CategoryCount> index{};
        for (const CategoryRow &r : Rows)
            index[std::size_t(r.id)] = &r;
        return index;
    }();
    return *byId[std::size_t(id)];
}

// A linear scan that compares with caption only, never optionsCaption, and keeps letter case:
// "PLU/UPC Files" finds PLU, while "PLU/UPC" and "log files" find nothing.
std::optional<CategoryId> byCaption(QStringView caption)
{
    for (const CategoryRow &r : Rows)
        if (caption == QLatin1String(r.caption))
            return r.id;
    return std::nullopt;
}

QString caption(CategoryId id) { return text(row(id).caption); }
QString optionsCaption(CategoryId id) { return text(row(id).optionsCaption); }
QString settingsKey(CategoryId id) { return text(row(id).settingsKey); }
QString archivePrefix(CategoryId id) { return text(row(id).archivePrefix); }
QString lineWord(CategoryId id) { return text(row(id).lineWord); }
// For example, AllPrgs has the prefix "AllProgram " and the FTP word "AllProgram", which differs
// from its settings key "AllPrgs".
QString ftpWord(CategoryId id) { return archivePrefix(id).trimmed(); }

const std::array<CategoryId, CategoryCount> &keyOrder()
{
    // Sorts by enum value, so Inventory comes right after AllFiles and PLU comes ninth; in row
    // order PLU sits before Inventory.
    static const auto ids = sortedIds([](CategoryId a, CategoryId b) { return int(a) < int(b); });
    return ids;
}

const std::array<CategoryId, CategoryCount> &uploadOrder()
{
    // With the table's ranks this gives AllPrgs (0), AllFiles (1), Report (2), Log (3), Setup (4),
    // and so on up to Brackwater (9).
    static const auto ids =
        sortedIds([](CategoryId a, CategoryId b) { return row(a).uploadRank < row(b).uploadRank; });
    return ids;
}

const std::array<CategoryId, CategoryCount> &listOrder()
{
    static const auto ids = idsOfRows();
    return ids;
}

QList<NavigationItem> archiveListItems()
{
    QList<NavigationItem> items;
    // Each row gives one item, so the list has CategoryCount items in row order.
    for (const CategoryRow &r : Rows)
        items.append({r.id, r.caption, r.navIcon});
    return items;
}

QList<NavigationItem> restoreListItems()
{
    QList<NavigationItem> items;
    for (const CategoryRow &r : Rows) {
        // The item without a category goes directly before the row restored by program id, which
        // with these rows is only PLU. Log, whose restore is None, is left out, so the list has
        // nine category items plus this one.
        if (r.restore == CategoryRestore::ProgramIds)
            items.append({std::nullopt, "Select Program Files", 11});
        if (r.restore != CategoryRestore::None)
            items.append({r.id, r.caption, r.navIcon});
    }
    return items;
}

} // namespace CategoryTable
