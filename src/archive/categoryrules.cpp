/*
 * Maps each CategoryId to the function that returns its ArchiveCategory, through a table indexed
 * by the id's value. A compile-time check proves the table is complete and in id order, so
 * archiveRule can index it directly.
 */
#include "archive/categoryrules.h"

#include "archive/archivecategories.h"
#include "archive/programidarchive.h"

namespace {

struct Rule {
    CategoryId id;
    // Called on each lookup, so archiveRule returns whatever reference that function gives.
    const ArchiveCategory &(*category)();
};

using enum CategoryId;

constexpr std::array<Rule, CategoryCount> Rules{{
    {Log, &ArchiveCategories::logFiles},
    {Setup, &ArchiveCategories::setupFiles},
    {Report, &ArchiveCategories::reportFiles},
    {AllPrgs, &ArchiveCategories::allProgramFiles},
    {AllFiles, &ArchiveCategories::allFiles},
    {Inventory, &ArchiveCategories::inventory},
    {Capture, &ArchiveCategories::snapwell},
    {Ferrow, &ArchiveCategories::ferrowInterfaceV2},
    {PLU, &ProgramIdArchive::allPluFiles},
    {Brackwater, &ArchiveCategories::brackwater},
}};

// Rules in id order, none missing: an id added to the table without its rule fails here.
constexpr bool everyIdHasItsRule()
{
    for (int i = 0; i < CategoryCount; ++i)
        if (int(Rules[i].id) != i || Rules[i].category == nullptr)
            return false;
    return true;
}
static_assert(everyIdHasItsRule(), "each CategoryId needs its rule, in id order");

} // namespace

const ArchiveCategory &archiveRule(CategoryId id)
{
    // There is no run-time bounds check: the id must be one of the CategoryCount values.
    return Rules[std::size_t(id)].category();
}
