/*
 * Table-driven tests of Wildcard::matches and Wildcard::hasWildcards. Each matches_data row gives
 * a mask, a name and whether the name should match; the rows cover "*.*" and "*", extensions taken
 * after the last dot, "*." for names without a dot, a trailing ".*" that also takes undotted
 * names, "?" matching one character or nothing before a dot or at the end, matching without case
 * beyond ASCII, and an empty mask.
 */
#include "platform/wildcard.h"

#include <QTest>

class TestWildcard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void matches_data();
    void matches();
    void hasWildcards();
};

void TestWildcard::matches_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");

    // The tag shows mask and name, so a failing row is reported by both.
    auto row = [](const char *mask, const char *name, bool expected) {
        QTest::addRow("%s ~ %s", mask, name)
            << QString::fromUtf8(mask) << QString::fromUtf8(name) << expected;
    };
    // "*.*" is every name, dotted or not.
    row("*.*", "AllPolls.DB", true);
    row("*.*", "README", true);
    row("*.*", ".hidden", true);
    row("*.*", "a.b.c", true);
    row("*", "anything at all", true);
    // Extensions, case-insensitive, against the last dot.
    row("*.db", "AllPolls.DB", true);
    // The whole extension must match; "dbx" is not "db".
    row("*.db", "AllPolls.dbx", false);
    row("*.db", "AllPolls", false);
    // Only the part after the last dot counts: "a.db.db" matches "*.db", "x.db.bak" does not.
    row("*.db", "a.db.db", true);
    row("*.db", "x.db.bak", false);
    row("*.txt", "Notes.TXT", true);
    row("*.ZIP", "Log 3_7_2005 4_05_09_PM.zip", true);
    // "*." is a name without extension.
    row("*.", "README", true);
    row("*.", "readme.txt", false);
    // Trailing ".*" also takes names without a dot.
    row("AllPolls.*", "AllPolls.db", true);
    row("AllPolls.*", "ALLPOLLS.PX", true);
    // The trailing ".*" lets "AllPolls" match without any dot, while "AllPollsX" still fails on
    // the literal prefix.
    row("AllPolls.*", "AllPolls", true);
    row("AllPolls.*", "AllPollsX.db", false);
    row("tEcrRpt*.*", "TECRRPT01.DB", true);
    row("tEcrRpt*.*", "tEcrRpt", true);
    // The mask is anchored at the start: "t" before "EcrRpt" breaks the match.
    row("EcrRpt*.*", "tEcrRpt01.db", false);
    row("EcrRpt*.*", "EcrRpt01.db", true);
    // Masks of the program file categories.
    row("*.tEcrPrg*.*", "1.tEcrPrg01.db", true);
    row("*.tEcrPrg*.*", "DEFAULT.TECRPRG.DB", true);
    // The literal ".tEcrPrg" needs a dot before it, which "tEcrPrg01.db" lacks.
    row("*.tEcrPrg*.*", "tEcrPrg01.db", false);
    row("*.EcrPrg*.*", "12.tEcrPrg.db", false);
    row("*PLU*.*", "1.PLU", true);
    row("*PLU*.*", "PLU", true);
    row("*PLU*.*", "x.plu.db", true);
    row("*PLU*.*", "PUL.db", false);
    row("*.*PLU*", "1.PLU", true);
    row("*.*PLU*", "1.db", false);
    row("7.*PLU*.*", "7.EcrPLU.db", true);
    // "7." must start the name, so "17." does not match.
    row("7.*PLU*.*", "17.EcrPLU.db", false);
    // "?" is one character, or nothing before a dot or at the end.
    row("file?.txt", "file1.txt", true);
    // "?" matches nothing just before the dot, but in "a?c" it must take one character, and never
    // a dot.
    row("file?.txt", "file.txt", true);
    row("file?.txt", "file12.txt", false);
    row("a?c", "abc", true);
    row("a?c", "ac", false);
    row("a?c", "a.c", false);
    row("??.*", "ab.c", true);
    row("??.*", "a.c", true);
    row("??.*", "abc.d", false);
    row("ab??", "ab", true);
    // Literal names and prefixes.
    row("colors.txt", "COLORS.TXT", true);
    row("colors.txt", "colors.txt.bak", false);
    row("colors.txt", "xcolors.txt", false);
    row("setup*.zip", "Setup 3_7_2005 4_05_09_PM.zip", true);
    row("Report*.zip", "AllFiles 3_7_2005.zip", false);
    row("*a", "banana", true);
    row("*an*an*", "banana", true);
    // "banana" holds "an" only twice, so a mask needing three fails.
    row("*an*an*an*", "banana", false);
    // Letters beyond ASCII compare without case as well.
    row("*.ÄÖ", "daten.äö", true);
    row("STRASSE", "strasse", true);
    // An empty mask finds nothing.
    row("", "x", false);
    row("", "", false);
}

void TestWildcard::matches()
{
    QFETCH(QString, mask);
    QFETCH(QString, name);
    QFETCH(bool, expected);
    // matches() takes the name first and the mask second, the reverse of the column order.
    QCOMPARE(Wildcard::matches(name, mask), expected);
}

void TestWildcard::hasWildcards()
{
    QVERIFY(Wildcard::hasWildcards(QStringLiteral("*.db")));
    QVERIFY(Wildcard::hasWildcards(QStringLiteral("file?.txt")));
    QVERIFY(!Wildcard::hasWildcards(QStringLiteral("AllPolls.db")));
}

QTEST_GUILESS_MAIN(TestWildcard)
#include "tst_wildcard.moc"
