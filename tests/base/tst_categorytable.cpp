/*
 * Checks that the category table agrees with itself and with the code that reads it: Auto Run
 * flags and phases, archive rules, restore members and the navigation lists. Most tests walk
 * CategoryTable::rows() and compare each row with a lookup keyed by its id, such as row(),
 * byCaption(), archiveRule() or memberDefinition(). A row changed in one place but not in the
 * other then fails here. The column test is data-driven: each data row gives a function that reads
 * one field as text, and every row's value must be non-empty and unique. Fixed lists of captions
 * and icons pin the upload and navigation orders.
 */
#include "archive/categoryrules.h"
#include "autorun/autoruncycle.h"
#include "base/categorytable.h"
#include "restore/restorejob.h"

#include <QSet>
#include <QTest>

#include <functional>

// The category table holds together: every id once, texts and keys that tell the categories apart,
// the orders the Auto Run cycle and the lists use, and for each row its archive rule and its
// restore member.
class TestCategoryTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyIdHasOneRow();
    void columnsTellCategoriesApart_data();
    void columnsTellCategoriesApart();
    void prefixIsTheWordAndOneBlank();
    void captionsLeadBackToTheirRow();
    void flagsAreTheirOwn();
    void orders();
    void everyCategoryHasItsRule();
    void restoreMembersFollowTheRows();
    void navigationLists();
};

namespace {

using Column = std::function<QString(const CategoryRow &row)>;

// Row fields are plain char pointers; this turns them into QString so they compare with the
// QString results of the lookups.
QString latin1(const char *text) { return QString::fromLatin1(text); }

// Maps an order of ids to captions, so orders from different sources compare as lists of names and
// a mismatch prints readable text.
QStringList captionsOf(const std::array<CategoryId, CategoryCount> &ids)
{
    QStringList captions;
    for (const CategoryId id : ids)
        captions.append(CategoryTable::caption(id));
    return captions;
}

} // namespace

void TestCategoryTable::everyIdHasOneRow()
{
    QSet<int> seen;
    for (const CategoryRow &row : CategoryTable::rows()) {
        // The range check, the duplicate check and the final count together prove that the ids are
        // exactly 0 to CategoryCount - 1, each once.
        QVERIFY2(int(row.id) >= 0 && int(row.id) < CategoryCount, row.caption);
        QVERIFY2(!seen.contains(int(row.id)), row.caption);
        seen.insert(int(row.id));
        // row(id) must hand back the very entry that rows() holds, checked by address, not an
        // equal value somewhere else.
        QCOMPARE(&CategoryTable::row(row.id), &row);
    }
    QCOMPARE(seen.size(), CategoryCount);
}

void TestCategoryTable::columnsTellCategoriesApart_data()
{
    QTest::addColumn<Column>("column");
    QTest::newRow("caption") << Column([](const CategoryRow &r) { return latin1(r.caption); });
    QTest::newRow("options caption") << Column([](const CategoryRow &r) { return latin1(r.optionsCaption); });
    QTest::newRow("settings key") << Column([](const CategoryRow &r) { return latin1(r.settingsKey); });
    QTest::newRow("archive prefix") << Column([](const CategoryRow &r) { return latin1(r.archivePrefix); });
    QTest::newRow("line word") << Column([](const CategoryRow &r) { return latin1(r.lineWord); });
    // Numbers are turned into text so the same uniqueness check applies; a rank or icon of 0 still
    // gives "0", so the non-empty check only bites the text columns.
    QTest::newRow("upload rank") << Column([](const CategoryRow &r) { return QString::number(r.uploadRank); });
    QTest::newRow("icon") << Column([](const CategoryRow &r) { return QString::number(r.navIcon); });
    // Each of the four option boxes gets its own data row, and the lambda captures box by value so
    // each reads its own index.
    for (int box = 0; box < 4; ++box)
        QTest::addRow("options box %d", box)
            << Column([box](const CategoryRow &r) { return latin1(r.optionBoxes[std::size_t(box)]); });
}

void TestCategoryTable::columnsTellCategoriesApart()
{
    QFETCH(Column, column);
    QSet<QString> seen;
    for (const CategoryRow &row : CategoryTable::rows()) {
        const QString value = column(row);
        QVERIFY2(!value.isEmpty(), row.caption);
        // On failure the message shows the repeated value itself, not the row, so the clash can be
        // found.
        QVERIFY2(!seen.contains(value), qPrintable(value));
        seen.insert(value);
    }
}

void TestCategoryTable::prefixIsTheWordAndOneBlank()
{
    // Retention and the download selection find archives by the prefix; a blank inside it or a
    // missing one at its end would take another category's archives.
    for (const CategoryRow &row : CategoryTable::rows()) {
        const QString prefix = latin1(row.archivePrefix);
        // The single blank must be the last character, so the prefix is one word followed by one
        // blank.
        QVERIFY2(prefix.endsWith(u' ') && prefix.count(u' ') == 1, row.caption);
        // The prefix must be built from ftpWord, so both spellings of the category word stay the
        // same.
        QCOMPARE(CategoryTable::ftpWord(row.id) + u' ', prefix);
        // No prefix may be the start of another row's prefix, or a prefix match would also select
        // the other category's archives.
        for (const CategoryRow &other : CategoryTable::rows())
            QVERIFY2(&other == &row || !latin1(other.archivePrefix).startsWith(prefix), row.caption);
    }
}

void TestCategoryTable::captionsLeadBackToTheirRow()
{
    // byCaption must map every caption back to its own id, so the caption texts work as keys.
    for (const CategoryRow &row : CategoryTable::rows())
        QCOMPARE(CategoryTable::byCaption(latin1(row.caption)), std::optional<CategoryId>(row.id));
    // Texts that are no caption: the PLU upload's row caption, letter case, options captions.
    for (const char *text : {"PLU", "log files", "", "Inventory Files", "Setup Files "})
        QVERIFY2(!CategoryTable::byCaption(latin1(text)), text);
}

void TestCategoryTable::flagsAreTheirOwn()
{
    for (const CategoryRow &row : CategoryTable::rows()) {
        // Only the flag this row points to is set; the test relies on a fresh section having every
        // other flag false.
        AutoRunSection section;
        // chosen is a pointer to a bool member of AutoRunSection; isChosen must then report
        // exactly this row, which shows that no two rows share a flag.
        section.*row.chosen = true;
        for (const CategoryRow &other : CategoryTable::rows())
            QCOMPARE(AutoRun::isChosen(section, other.id), other.id == row.id);
    }
}

void TestCategoryTable::orders()
{
    // The key order must be the plain id order 0, 1, 2 and so on.
    const auto &keys = CategoryTable::keyOrder();
    for (int i = 0; i < CategoryCount; ++i)
        QCOMPARE(int(keys[std::size_t(i)]), i);

    const auto &uploads = CategoryTable::uploadOrder();
    QSet<int> seen;
    // Ranks must rise strictly along the upload order, and the set must reach every id, so the
    // order is the rows sorted by uploadRank.
    for (std::size_t i = 0; i < uploads.size(); ++i) {
        seen.insert(int(uploads[i]));
        if (i > 0)
            QVERIFY(CategoryTable::row(uploads[i - 1]).uploadRank < CategoryTable::row(uploads[i]).uploadRank);
    }
    QCOMPARE(seen.size(), CategoryCount);
    // The large archives go first.
    QCOMPARE(captionsOf(uploads),
             (QStringList{"All Program Files", "All Files", "Report Files", "Log Files", "Setup Files", "Inventory",
                          "Snapwell", "Ferrow Interface V2", "PLU/UPC Files", "Brackwater"}));
    // Auto Run uploads in the table's upload order and archives in its key order.
    QCOMPARE(captionsOf(AutoRun::phaseOrder(AutoRun::Phase::Upload)), captionsOf(uploads));
    QCOMPARE(captionsOf(AutoRun::phaseOrder(AutoRun::Phase::Archive)), captionsOf(keys));

    const auto &list = CategoryTable::listOrder();
    for (std::size_t i = 0; i < list.size(); ++i)
        QCOMPARE(list[i], CategoryTable::rows()[i].id);
}

void TestCategoryTable::everyCategoryHasItsRule()
{
    for (const CategoryRow &row : CategoryTable::rows()) {
        // The rule looked up by id must carry the row's id, caption and prefix, list the row's
        // line word among its failure texts and have at least one group.
        const ArchiveCategory &rule = archiveRule(row.id);
        QCOMPARE(rule.id, std::optional<CategoryId>(row.id));
        QCOMPARE(rule.name, latin1(row.caption));
        QCOMPARE(rule.prefix, latin1(row.archivePrefix));
        QVERIFY2(rule.texts.failed.contains(latin1(row.lineWord)), row.caption);
        QVERIFY2(!rule.groups.isEmpty(), row.caption);
    }
}

void TestCategoryTable::restoreMembersFollowTheRows()
{
    QList<CategoryId> withMember;
    for (const CategoryRow &row : CategoryTable::rows()) {
        const Restore::MemberDefinition *member = Restore::memberDefinition(row.id);
        // A restore member exists exactly for the rows marked CategoryRestore::Member, and for no
        // others.
        QCOMPARE(member != nullptr, row.restore == CategoryRestore::Member);
        if (!member)
            continue;
        withMember.append(row.id);
        QCOMPARE(member->category, row.id);
        QCOMPARE(member->item, latin1(row.caption));
    }
    QList<CategoryId> members;
    for (const Restore::Member member : Restore::members()) {
        members.append(Restore::memberCategory(member));
        // Looking up a definition by member and by its category must give the same object.
        QCOMPARE(&Restore::memberDefinition(member), Restore::memberDefinition(Restore::memberCategory(member)));
    }
    // members() must list those categories in the order of the rows.
    QCOMPARE(members, withMember);
}

void TestCategoryTable::navigationLists()
{
    using Item = std::pair<QString, int>;
    // A category's item shows its caption; an item of its own has no category.
    const auto items = [](const QList<NavigationItem> &list) {
        QList<Item> result;
        for (const NavigationItem &item : list)
            result.append({item.category ? CategoryTable::caption(*item.category) : latin1(item.text), item.icon});
        return result;
    };
    // An item with a category must carry that category's caption as its own text.
    for (const NavigationItem &item : CategoryTable::archiveListItems() + CategoryTable::restoreListItems())
        QCOMPARE(latin1(item.text), item.category ? CategoryTable::caption(*item.category) : latin1(item.text));
    QCOMPARE(items(CategoryTable::archiveListItems()),
             (QList<Item>{{"Log Files", 4}, {"Setup Files", 6}, {"Report Files", 0}, {"All Program Files", 1},
                          {"All Files", 3}, {"PLU/UPC Files", 16}, {"Inventory", 12}, {"Snapwell", 13},
                          {"Ferrow Interface V2", 14}, {"Brackwater", 17}}));
    // Restore: no Log Files; "Select Program Files" (no category) before PLU/UPC.
    const QList<NavigationItem> restore = CategoryTable::restoreListItems();
    QCOMPARE(items(restore),
             (QList<Item>{{"Setup Files", 6}, {"Report Files", 0}, {"All Program Files", 1}, {"All Files", 3},
                          {"Select Program Files", 11}, {"PLU/UPC Files", 16}, {"Inventory", 12}, {"Snapwell", 13},
                          {"Ferrow Interface V2", 14}, {"Brackwater", 17}}));
    // The fifth restore item, "Select Program Files", is the one item without a category.
    QVERIFY(!restore.at(4).category);
}

QTEST_GUILESS_MAIN(TestCategoryTable)
#include "tst_categorytable.moc"
