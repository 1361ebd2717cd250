#pragma once

#include <QString>

#include <span>

// Which report table holds the lines of a poll: the Report Class Map turns an AllPolls row's
// "EcrRptClass" (and its register class "EcrClass") into a report table name.
namespace ReportClassMap {

// Deleting walks the "Both" rules only; merging walks the merge-only rules as well.
enum class Use { Delete, Merge };

// How a rule looks at the register class ("EcrClass", plain substring tests as stored).
enum class RegisterTest {
    None,           // not looked at
    AnyOf,          // the rule applies only when the class holds one of the parts
    NoneOf,         // the rule applies only when the class holds none of the parts
    AlternativeFor, // the rule always applies; a class holding one of the parts gets `alternative`
};

struct Rule {
    const char *id; // "M1".."M5", "1".."39"
    bool mergeOnly;
    const char *names[6]; // upper-case parts, any one of them matches; ends at nullptr
    RegisterTest registerTest;
    const char *registerParts[4]; // ends at nullptr
    const char *table;            // the resulting table name
    const char *alternative;      // AlternativeFor: the result for a class holding one of the parts
    const char *twoA;             // merging only: the result when the name also holds "2A"
};

// Every rule in walking order (the merge walk starts with M1..M4, M5 sits after rule 28).
std::span<const Rule> rules();

// The table name for a report class: each rule, top to bottom, tests the current name
// (upper-cased) and, when it matches, replaces it; a name no rule changes stays exactly as read.
QString tableFor(const QString &ecrRptClass, const QString &ecrClass, Use use);

// A CRS table name whose ".db" is not in the folder loses its last three characters (the
// register-class suffix the polling software adds). folder is a Data Directory's folder in
// Windows or native form.
QString applyCrsFallback(const QString &tableName, const QString &folder);

// A name read from a table that can name a table file of the folder: not empty, no folder part,
// drive or control character.
bool isTableName(const QString &tableName);

// True when the folder holds "<tableName>.db" (found without regard to letter case).
bool tableFileExists(const QString &folder, const QString &tableName);

} // namespace ReportClassMap
