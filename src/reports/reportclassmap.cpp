/*
 * Holds an ordered list of rules that turns a poll's report class and register class into a report
 * table name. tableFor walks every rule in turn against the current name, which is upper-cased
 * again at each rule, so a matching rule replaces the name before the next rule tests it.
 * containsAny does the substring tests over the rules' nullptr-ended lists. isTableName and
 * tableFileExists keep file lookups to plain names in the folder, and applyCrsFallback drops a
 * three-character suffix from a CRS name whose file is missing.
 */
#include "reports/reportclassmap.h"

#include "platform/paths.h"

#include <QLatin1StringView>

namespace ReportClassMap {

namespace {

using enum RegisterTest;

// clang-format off
constexpr Rule kRules[] = {
    {"M1", true,  {"3000SALES303", "3000SALES224"}, None, {}, "tEcrRptCrs3000Sales", nullptr, nullptr},
    {"M2", true,  {"3000MEMO303", "3000MEMO224"}, None, {}, "tEcrRptCrs3000Memo", nullptr, nullptr},
    {"M3", true,  {"3000SYSBAL303", "3000SYSBAL224"}, None, {}, "tEcrRptCrs3000SysBal", nullptr, nullptr},
    {"M4", true,  {"3000RCPTS303", "3000RCPTS224"}, None, {}, "tEcrRptCrs3000Receipts", nullptr, nullptr},
    {"1",  false, {"3000FNCL"}, None, {}, "tEcrRptCrs3000Financial", nullptr, nullptr},
    {"2",  false, {"3000DAYSHIFT"}, AnyOf, {"303", "304", "305"}, "tEcrRptCrs3000DaySh303", nullptr, nullptr},
    {"3",  false, {"3000MAJORGROUP"}, NoneOf, {"224"}, "tEcrRptCrs3000MajGroup", nullptr, nullptr},
    {"4",  false, {"3000RCPTS"}, None, {}, "tEcrRptCrs3000Receipts", nullptr, nullptr},
    {"5",  false, {"3000OPNORDTRK3"}, None, {}, "tEcrRptCrs3000OpnOrd3", nullptr, nullptr},
    {"6",  false, {"3000PRODUCTMIX"}, None, {}, "tEcrRptCrs3000ProdMix", nullptr, nullptr},
    {"7",  false, {"3000PRDPRJ"}, None, {}, "tEcrRptCrs3000ProdPrj", nullptr, nullptr},
    {"8",  false, {"3000SALESLABOR"}, None, {}, "tEcrRptCrs3000SalesLab", nullptr, nullptr},
    {"9",  false, {"3000TIMEKEEPING"}, AlternativeFor, {"224"}, "tEcrRptCrs3000TimeKeep",
         "tEcrRptCrs3000TimeKeeping", nullptr},
    {"10", false, {"3000TIMEPERIOD", "3000TPEATIN", "3000TPTAKEOUT", "3000TPTRACK"}, AlternativeFor, {"224"},
         "tEcrRptCrs3000TimePer", "tEcrRptCrs3000TimePeriod", nullptr},
    {"11", false, {"750INGRDNTSTCK"}, None, {}, "tEcrRptSharp750IgdStk", nullptr, nullptr},
    {"12", false, {"750HOURLYGRP"}, None, {}, "tEcrRptSharp750HrGp", nullptr, nullptr},
    {"13", false, {"750DRVTHRUCLSD"}, None, {}, "tEcrRptSharp750DrvCld", nullptr, nullptr},
    {"14", false, {"750DEPTMRKDWN"}, None, {}, "tEcrRptSharp750DptMdn", nullptr, nullptr},
    {"15", false, {"770INGRDNTSTCK"}, None, {}, "tEcrRptSharp770IgtStk", nullptr, nullptr},
    {"16", false, {"770HOURLYGRP"}, None, {}, "tEcrRptSharp770HlyGp", nullptr, nullptr},
    {"17", false, {"770DRVTHRUCLSD"}, None, {}, "tEcrRptSharp770DrvCld", nullptr, nullptr},
    {"18", false, {"770DEPTMRKDWN"}, None, {}, "tEcrRptSharp770DptMdn", nullptr, nullptr},
    {"19", false, {"410TRANSACTION"}, None, {}, "tEcrRptSharp410Tran", nullptr, nullptr},
    {"20", false, {"410DEPARTMENT"}, None, {}, "tEcrRptSharp410Dpt", nullptr, "tEcrRptSharp410Dpt2A"},
    {"21", false, {"410DAILY"}, None, {}, "tEcrRptSharp410Dly", nullptr, nullptr},
    {"22", false, {"420TRANSACTION"}, None, {}, "tEcrRptSharp410Tran", nullptr, nullptr},
    {"23", false, {"420DEPARTMENT"}, None, {}, "tEcrRptSharp410Dpt", nullptr, "tEcrRptSharp410Dpt2A"},
    {"24", false, {"420DAILY"}, None, {}, "tEcrRptSharp410Dly", nullptr, nullptr},
    {"25", false, {"450TRANSACTION"}, None, {}, "tEcrRptSharp450Tran", nullptr, nullptr},
    {"26", false, {"450DEPARTMENT"}, None, {}, "tEcrRptSharp450Dpt", nullptr, nullptr},
    {"27", false, {"450DAILY"}, None, {}, "tEcrRptSharp450Dly", nullptr, nullptr},
    {"28", false, {"600DEPTMRKDWN"}, None, {}, "tEcrRptSharp600DptMdn", nullptr, nullptr},
    {"M5", true,  {"3301HOURLYGRP"}, None, {}, "tEcrRptSharp3301HrGp", nullptr, nullptr},
    {"29", false, {"MA1650FINANCIAL"}, None, {}, "tEcrRptTecMa1650Financ", nullptr, nullptr},
    {"30", false, {"MA1450FINANCIAL"}, None, {}, "tEcrRptTecMa1450Financ", nullptr, nullptr},
    {"31", false, {"FS2600FINANCIAL"}, None, {}, "tEcrRptTecFS2600Financ", nullptr, nullptr},
    {"32", false, {"FS2600CUSTOMER"}, None, {}, "tEcrRptTecFs2600Cstmr", nullptr, nullptr},
    {"33", false, {"FS2600CRDTCARD"}, None, {}, "tEcrRptTecFs2600Credit", nullptr, nullptr},
    {"34", false, {"FS2600CLKDAILY"}, None, {}, "tEcrRptTecFs2600ClkDay", nullptr, nullptr},
    {"35", false, {"FS2600DAYPART"}, None, {}, "tEcrRptTecFs2600DayPart", nullptr, nullptr},
    {"36", false, {"FS2600COMBODTL"}, None, {}, "tEcrRptTecFs2600CmbDtl", nullptr, nullptr},
    {"37", false, {"1000TIMEPERIOD", "1000TPEATIN", "1000TPTAKEOUT", "1000TPDRVTHRU", "1000TPTRK"}, None, {},
         "tEcrRptSam1000TimePer", nullptr, nullptr},
    {"38", false, {"SAMGSTCHK"}, None, {}, "tEcrRptSamGstChk", nullptr, nullptr},
    {"39", false, {"SAMGRP"}, None, {}, "tEcrRptSamGroup", nullptr, nullptr},
};
// clang-format on

template <size_t N> bool containsAny(const QString &text, const char *const (&parts)[N])
{
    // Unset trailing entries of a rule's list are nullptr by aggregate initialisation, so the walk
    // stops there; a list whose first entry is nullptr (written `{}`) gives false.
    for (const char *part : parts) {
        if (!part)
            break;
        if (text.contains(QLatin1StringView(part)))
            return true;
    }
    return false;
}

} // namespace

// A span over the static array, so it stays valid for the life of the program.
std::span<const Rule> rules()
{
    return kRules;
}

QString tableFor(const QString &ecrRptClass, const QString &ecrClass, Use use)
{
    // Starts as read, with its letter case kept; only a rule that matches replaces it.
    QString name = ecrRptClass;
    for (const Rule &rule : kRules) {
        // Delete walks skip M1..M5; Merge walks every rule.
        if (rule.mergeOnly && use != Use::Merge)
            continue;
        // Upper-cased inside the loop because an earlier rule may already have replaced the name.
        const QString upper = name.toUpper();
        if (!containsAny(upper, rule.names))
            continue;
        // Tested against the register class as stored, with case kept: for rule 3 (NoneOf "224"),
        // a class holding "224" makes the rule skip.
        const bool registerHit = containsAny(ecrClass, rule.registerParts);
        // None and AlternativeFor always pass here; only AnyOf and NoneOf can reject a rule.
        if ((rule.registerTest == AnyOf && !registerHit) || (rule.registerTest == NoneOf && registerHit))
            continue;
        const char *result = rule.table;
        // Rule 9: a register class holding "224" gives tEcrRptCrs3000TimeKeeping, any other gives
        // tEcrRptCrs3000TimeKeep.
        if (rule.registerTest == AlternativeFor && registerHit)
            result = rule.alternative;
        // Only rules 20 and 23 set twoA, and only a merge walk uses it.
        if (rule.twoA && use == Use::Merge && upper.contains(QLatin1StringView("2A")))
            result = rule.twoA;
        name = QString::fromLatin1(result);
    }
    return name;
}

bool isTableName(const QString &tableName)
{
    // Empty, "." and ".." would name the folder or its parent instead of a table file.
    if (tableName.isEmpty() || tableName == u"." || tableName == u"..")
        return false;
    for (const QChar c : tableName) {
        // Slashes and backslashes would reach another folder, a colon a drive, and characters
        // below 0x20 are refused outright.
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20)
            return false;
    }
    return true;
}

bool tableFileExists(const QString &folder, const QString &tableName)
{
    // The name is checked before any path is built from it.
    return isTableName(tableName) && fileExists(windowsJoin(folder, tableName + QStringLiteral(".db")));
}

QString applyCrsFallback(const QString &tableName, const QString &folder)
{
    // Names without "CRS" in any letter case, and CRS names whose file exists, are returned
    // unchanged.
    if (!tableName.toUpper().contains(QLatin1StringView("CRS")) || tableFileExists(folder, tableName))
        return tableName;
    // "tEcrRptCrs3000DaySh303" with no such file becomes "tEcrRptCrs3000DaySh"; the shortened name
    // is not checked again.
    return tableName.left(std::max<qsizetype>(0, tableName.size() - 3));
}

} // namespace ReportClassMap
