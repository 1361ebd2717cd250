/*
 * Builds a folder of made-up polling data for tests: report tables filled with random poll
 * results, the AllPolls index, log tables, setup and program tables, settings text files and
 * optional lock files, plus optional folders for four other products. machinesOf and classesOf
 * describe each brand's registers and which report class names lead into which table.
 * generatePollData checks the options, keeps one TableWriter open per table, and walks every day
 * and poll slot; each poll adds an AllPolls row, then that report's rows keyed by the new Poll ID,
 * then History and CommLog lines. One seeded Rng supplies every random value in call order, so
 * adding, removing or reordering a draw changes every value after it. TableWriter::finish closes a
 * table and then sets the letter case of its file extensions.
 */
#include "tools/polldatagenerator.h"

#include "paradox/paradoxtable.h"
#include "platform/fileattributes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QVariant>

#include <algorithm>
#include <vector>

namespace {

using FT = ParadoxFieldType;

// ---------------------------------------------------------------------------------------------
// What each brand's registers look like

struct Machine {
    // Register number. It is written as Machine No in every table, and it keys the per-register Z
    // counter and last-poll maps in generatePollData.
    int number;
    QString name;
    // Register class. classFits matches it against ClassDef::ecrClasses, and classNameFor puts it
    // in place of "%1" in report class names.
    QString ecrClass;
    // Program ID. Registers with equal IDs share one set of program tables, because
    // makeProgramData writes each distinct ID only once.
    QString programId;
    // Port text. It is copied into the CommLog connect lines and the Machine table.
    QString port;
};

// Chooses a report table's columns in reportFields and how reportRows fills them. generatePollData
// takes the layout of the last class that names a table, so all classes of one table should agree.
enum class Layout { Financial, Group, ProductMix, Clerk, Period, Transaction, Guest, Journal };

// A report class as the registers name it; "%1" stands for the register class.
struct ClassDef {
    // Report class name, possibly with "%1" for the register class (see classNameFor).
    QString rptClass;
    QStringList ecrClasses; // registers that send it; empty: every register of the brand
    // Target table. Several classes can name one table, and one class name can appear twice with
    // different register lists that lead to different tables.
    QString table;
    Layout layout;
};

// Gives four registers for each brand. Any name not matched by the checks below gets the last
// list, and that is how the fourth name accepted by pollDataBrand is served. The comparisons are
// case-sensitive, so callers pass the spelling returned by pollDataBrand.
QList<Machine> machinesOf(const QString &brand)
{
    if (brand == u"CRS")
        return {
            {1, QStringLiteral("Front Counter"), QStringLiteral("303"), QStringLiteral("0001"),
             QStringLiteral("COM1")},
            {2, QStringLiteral("Drive Thru"), QStringLiteral("304"), QStringLiteral("0002"),
             QStringLiteral("COM2")},
            {3, QStringLiteral("Bar"), QStringLiteral("224"), QStringLiteral("0003"), QStringLiteral("COM3")},
            {4, QStringLiteral("Patio"), QStringLiteral("303"), QStringLiteral("Store.1"),
             QStringLiteral("TCP 10.0.0.24")}};
    if (brand == u"Sharp")
        return {{1, QStringLiteral("Register 1"), QStringLiteral("UP-750"), QStringLiteral("0001"),
                 QStringLiteral("COM1")},
                {2, QStringLiteral("Register 2"), QStringLiteral("ER-A410"), QStringLiteral("0002"),
                 QStringLiteral("COM2")},
                {3, QStringLiteral("Deli"), QStringLiteral("ER-A420"), QStringLiteral("0003"),
                 QStringLiteral("COM3")},
                {4, QStringLiteral("Bakery"), QStringLiteral("UP-600"), QStringLiteral("Store.1"),
                 QStringLiteral("COM4")}};
    if (brand == u"TEC")
        return {{1, QStringLiteral("Lane 1"), QStringLiteral("FS-2600"), QStringLiteral("0001"),
                 QStringLiteral("COM1")},
                {2, QStringLiteral("Lane 2"), QStringLiteral("FS-2600"), QStringLiteral("0002"),
                 QStringLiteral("COM1")},
                {3, QStringLiteral("Office"), QStringLiteral("MA-1650"), QStringLiteral("0003"),
                 QStringLiteral("COM2")},
                {4, QStringLiteral("Garden Centre"), QStringLiteral("MA-1450"), QStringLiteral("Store.1"),
                 QStringLiteral("COM3")}};
    return {{1, QStringLiteral("Counter"), QStringLiteral("SPS-1000"), QStringLiteral("0001"),
             QStringLiteral("COM1")},
            {2, QStringLiteral("Takeout"), QStringLiteral("SPS-1000"), QStringLiteral("0002"),
             QStringLiteral("COM2")},
            {3, QStringLiteral("Bar"), QStringLiteral("SPS-2000"), QStringLiteral("0003"),
             QStringLiteral("COM3")},
            {4, QStringLiteral("Banquet"), QStringLiteral("SPS-2000"), QStringLiteral("Store.1"),
             QStringLiteral("COM4")}};
}

// Classes whose names lead to their tables through the report class map (a few on purpose
// through the CRS fallback, the 420-into-410 rule, or no rule at all).
QList<ClassDef> classesOf(const QString &brand)
{
    // Register lists shared by several entries of the first brand. Where one class name goes to
    // different tables for the two lists, it is written as two entries.
    const QStringList crs303{QStringLiteral("303"), QStringLiteral("304")};
    const QStringList crs224{QStringLiteral("224")};
    if (brand == u"CRS")
        return {{QStringLiteral("tEcrRptCrs3000Fncl"),
                 {},
                 QStringLiteral("tEcrRptCrs3000Financial"),
                 Layout::Financial},
                {QStringLiteral("tEcrRptCrs3000DayShift"), crs303, QStringLiteral("tEcrRptCrs3000DaySh303"),
                 Layout::Financial},
                {QStringLiteral("tEcrRptCrs3000MajorGroup"), crs303, QStringLiteral("tEcrRptCrs3000MajGroup"),
                 Layout::Group},
                {QStringLiteral("tEcrRptCrs3000ProductMix"),
                 {},
                 QStringLiteral("tEcrRptCrs3000ProdMix"),
                 Layout::ProductMix},
                {QStringLiteral("tEcrRptCrs3000TimeKeeping"), crs303,
                 QStringLiteral("tEcrRptCrs3000TimeKeep"), Layout::Clerk},
                {QStringLiteral("tEcrRptCrs3000TimeKeeping"), crs224,
                 QStringLiteral("tEcrRptCrs3000TimeKeeping"), Layout::Clerk},
                {QStringLiteral("tEcrRptCrs3000TpEatIn"), crs303, QStringLiteral("tEcrRptCrs3000TimePer"),
                 Layout::Period},
                {QStringLiteral("tEcrRptCrs3000TpEatIn"), crs224, QStringLiteral("tEcrRptCrs3000TimePeriod"),
                 Layout::Period},
                {QStringLiteral("tEcrRptCrs3000Sales%1"),
                 {QStringLiteral("303"), QStringLiteral("224")},
                 QStringLiteral("tEcrRptCrs3000Sales"),
                 Layout::Transaction},
                {QStringLiteral("tEcrRptCrs3000Memo%1"),
                 {QStringLiteral("303"), QStringLiteral("224")},
                 QStringLiteral("tEcrRptCrs3000Memo"),
                 Layout::Journal}};
    if (brand == u"Sharp")
        return {{QStringLiteral("tEcrRptSharp750HourlyGrp"),
                 {QStringLiteral("UP-750")},
                 QStringLiteral("tEcrRptSharp750HrGp"),
                 Layout::Period},
                {QStringLiteral("tEcrRptSharp750DeptMrkdwn"),
                 {QStringLiteral("UP-750")},
                 QStringLiteral("tEcrRptSharp750DptMdn"),
                 Layout::Group},
                {QStringLiteral("tEcrRptSharp410Transaction"),
                 {QStringLiteral("ER-A410")},
                 QStringLiteral("tEcrRptSharp410Tran"),
                 Layout::Transaction},
                {QStringLiteral("tEcrRptSharp410Department"),
                 {QStringLiteral("ER-A410")},
                 QStringLiteral("tEcrRptSharp410Dpt"),
                 Layout::Group},
                {QStringLiteral("tEcrRptSharp420Department"),
                 {QStringLiteral("ER-A420")},
                 QStringLiteral("tEcrRptSharp410Dpt"),
                 Layout::Group},
                {QStringLiteral("tEcrRptSharp410Daily"),
                 {QStringLiteral("ER-A410")},
                 QStringLiteral("tEcrRptSharp410Dly"),
                 Layout::Financial},
                {QStringLiteral("tEcrRptSharp420Daily"),
                 {QStringLiteral("ER-A420")},
                 QStringLiteral("tEcrRptSharp410Dly"),
                 Layout::Financial},
                {QStringLiteral("tEcrRptSharp600DeptMrkdwn"),
                 {QStringLiteral("UP-600")},
                 QStringLiteral("tEcrRptSharp600DptMdn"),
                 Layout::Group},
                {QStringLiteral("tEcrRptSharpJournal"),
                 {},
                 QStringLiteral("tEcrRptSharpJournal"),
                 Layout::Journal}};
    if (brand == u"TEC")
        return {{QStringLiteral("tEcrRptTecFS2600Financial"),
                 {QStringLiteral("FS-2600")},
                 QStringLiteral("tEcrRptTecFS2600Financ"),
                 Layout::Financial},
                {QStringLiteral("tEcrRptTecFs2600Customer"),
                 {QStringLiteral("FS-2600")},
                 QStringLiteral("tEcrRptTecFs2600Cstmr"),
                 Layout::Guest},
                {QStringLiteral("tEcrRptTecFs2600CrdtCard"),
                 {QStringLiteral("FS-2600")},
                 QStringLiteral("tEcrRptTecFs2600Credit"),
                 Layout::Transaction},
                {QStringLiteral("tEcrRptTecFs2600ClkDaily"),
                 {QStringLiteral("FS-2600")},
                 QStringLiteral("tEcrRptTecFs2600ClkDay"),
                 Layout::Clerk},
                {QStringLiteral("tEcrRptTecFs2600DayPart"),
                 {QStringLiteral("FS-2600")},
                 QStringLiteral("tEcrRptTecFs2600DayPart"),
                 Layout::Period},
                {QStringLiteral("tEcrRptTecMa1650Financial"),
                 {QStringLiteral("MA-1650")},
                 QStringLiteral("tEcrRptTecMa1650Financ"),
                 Layout::Financial},
                {QStringLiteral("tEcrRptTecMa1450Financial"),
                 {QStringLiteral("MA-1450")},
                 QStringLiteral("tEcrRptTecMa1450Financ"),
                 Layout::Financial},
                {QStringLiteral("EcrRptTecElecJournal"),
                 {},
                 QStringLiteral("EcrRptTecElecJournal"),
                 Layout::Journal}};
    return {
        {QStringLiteral("tEcrRptSam1000TimePeriod"),
         {QStringLiteral("SPS-1000")},
         QStringLiteral("tEcrRptSam1000TimePer"),
         Layout::Period},
        {QStringLiteral("tEcrRptSam1000TpTakeOut"),
         {QStringLiteral("SPS-1000")},
         QStringLiteral("tEcrRptSam1000TimePer"),
         Layout::Period},
        {QStringLiteral("tEcrRptSamGstChk"), {}, QStringLiteral("tEcrRptSamGstChk"), Layout::Guest},
        {QStringLiteral("tEcrRptSamGrp"), {}, QStringLiteral("tEcrRptSamGroup"), Layout::Group},
        {QStringLiteral("tEcrRptSamFinancial"), {}, QStringLiteral("tEcrRptSamFinancial"), Layout::Financial},
        {QStringLiteral("tEcrRptSamElecJournal"),
         {},
         QStringLiteral("tEcrRptSamElecJournal"),
         Layout::Journal}};
}

// A class fits a register when its list is empty (meaning every register of the brand) or names
// the register's class exactly, with case.
bool classFits(const ClassDef &c, const Machine &m)
{
    return c.ecrClasses.isEmpty() || c.ecrClasses.contains(m.ecrClass);
}

// Example: rptClass "X%1" with ecrClass "303" gives "X303". Names without "%1" are returned
// unchanged, so they never go through arg().
QString classNameFor(const ClassDef &c, const Machine &m)
{
    return c.rptClass.contains(u"%1") ? c.rptClass.arg(m.ecrClass) : c.rptClass;
}

// ---------------------------------------------------------------------------------------------
// Values

const QStringList kDepartments{
    QStringLiteral("Grocery"),     QStringLiteral("Produce"),     QStringLiteral("Dairy"),
    QStringLiteral("Meat"),        QStringLiteral("Deli"),        QStringLiteral("Bakery"),
    QStringLiteral("Beverages"),   QStringLiteral("Beer & Wine"), QStringLiteral("Frozen"),
    QStringLiteral("Health"),      QStringLiteral("Household"),   QStringLiteral("Tobacco"),
    QStringLiteral("Lottery"),     QStringLiteral("Hot Food"),    QStringLiteral("Coffee Bar"),
    QStringLiteral("Misc Taxable")};
// Some item names contain a comma or double quotes. They go unchanged into tab-separated exports,
// Alpha fields and receipt text.
const QStringList kItems{
    QStringLiteral("Coffee Lg"),        QStringLiteral("Coffee Sm"),    QStringLiteral("Bagel Plain"),
    QStringLiteral("Bagel Everything"), QStringLiteral("Cream Cheese"), QStringLiteral("Milk 1 Gal"),
    QStringLiteral("Eggs Dozen"),       QStringLiteral("White Bread"),  QStringLiteral("Ham Sandwich"),
    QStringLiteral("Turkey Club"),      QStringLiteral("Soup of Day"),  QStringLiteral("Cola 20oz"),
    QStringLiteral("Spring Water"),     QStringLiteral("Chips, BBQ"),   QStringLiteral("Banana lb"),
    QStringLiteral("Apple Gala lb"),    QStringLiteral("Pizza Slice"),  QStringLiteral("Burger \"Deluxe\""),
    QStringLiteral("Fries Reg"),        QStringLiteral("Onion Rings"),  QStringLiteral("Iced Tea"),
    QStringLiteral("Muffin Blueberry"), QStringLiteral("Donut Glazed"), QStringLiteral("Newspaper")};
const QStringList kClerks{QStringLiteral("Mary Jones"), QStringLiteral("Tom Becker"),
                          QStringLiteral("Ana Ruiz"),   QStringLiteral("Dave O'Neil"),
                          QStringLiteral("Li Chen"),    QStringLiteral("Sam Patel"),
                          QStringLiteral("Kim Nguyen"), QStringLiteral("Joe Smith"),
                          QStringLiteral("Rosa Diaz"),  QStringLiteral("Manager")};
// The 18 financial line names. For longer reports, numbered() repeats them with a round suffix.
const QStringList kFinancial{QStringLiteral("Gross Sales"),    QStringLiteral("Net Sales"),
                             QStringLiteral("Tax 1"),          QStringLiteral("Tax 2"),
                             QStringLiteral("Cash"),           QStringLiteral("Check"),
                             QStringLiteral("Credit Card"),    QStringLiteral("Debit Card"),
                             QStringLiteral("Gift Card"),      QStringLiteral("Coupons"),
                             QStringLiteral("Discounts"),      QStringLiteral("Voids"),
                             QStringLiteral("Refunds"),        QStringLiteral("No Sale"),
                             QStringLiteral("Paid Out"),       QStringLiteral("Received on Acct"),
                             QStringLiteral("Cash in Drawer"), QStringLiteral("Customers")};
const QStringList kTenders{QStringLiteral("Cash"),     QStringLiteral("Visa"),  QStringLiteral("MasterCard"),
                           QStringLiteral("Amex"),     QStringLiteral("Debit"), QStringLiteral("Check"),
                           QStringLiteral("Gift Card")};

// Wraps a seeded QRandomGenerator. Each run uses one instance for all its values, so a given seed
// always gives the same draws in the same order.
class Rng {
public:
    // The same seed gives the same sequence, so a run can be repeated by passing the same seed and
    // last day.
    explicit Rng(quint32 seed) : m_gen(seed) {}
    // lo..hi, both included
    int range(int lo, int hi) { return lo + int(m_gen.bounded(quint32(hi - lo + 1))); }
    // True when a draw from 1 to 100 is at most percent. chance(10) succeeds on 10 of the 100
    // outcomes; chance(0) never succeeds and chance(100) always does.
    bool chance(int percent) { return range(1, 100) <= percent; }
    // Draws whole cents and then divides, so money(99, 1299) gives 0.99 to 12.99 in one-cent
    // steps. Negative bounds give negative amounts.
    double money(int loCents, int hiCents) { return range(loCents, hiCents) / 100.0; }
    // Each call takes one draw and returns a reference into the list, so the list must outlive its
    // use.
    const QString &pick(const QStringList &list) { return list.at(range(0, int(list.size()) - 1)); }
    // Takes one draw per byte, so bytes(2048) moves the generator forward 2048 steps.
    QByteArray bytes(int count)
    {
        QByteArray b(count, '\0');
        for (char &c : b)
            c = char(m_gen.bounded(256u));
        return b;
    }

private:
    QRandomGenerator m_gen;
};

// ---------------------------------------------------------------------------------------------
// Files

QString joinPath(const QString &folder, const QString &name)
{
    // QDir::filePath joins with "/" and keeps an absolute name unchanged.
    return QDir(folder).filePath(name);
}

// QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed write
// leaves no partial file. A failed open, a short write or a failed commit each becomes a
// PollDataError that carries the device's error text.
void writeFile(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw PollDataError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

// Windows text files: CRLF line ends.
void writeText(const QString &path, const QStringList &lines)
{
    // Every line, including the last, ends in CRLF. The text is converted to Latin-1, so only
    // Latin-1 characters come through unchanged.
    writeFile(path, (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
}

// A new folder, or an empty one: the generator never writes over files.
void prepareFolder(const QString &path)
{
    // Refuses an empty path, an existing file, and an existing folder with any entry (hidden and
    // system entries count). Otherwise it creates the folder and any missing parents.
    if (path.isEmpty())
        throw PollDataError(QStringLiteral("No folder given."));
    // These checks run before anything is created, so a refused folder is left untouched.
    const QFileInfo info(path);
    if (info.exists() && !info.isDir())
        throw PollDataError(QStringLiteral("%1 is a file, not a folder.").arg(path));
    if (info.exists() &&
        !QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        throw PollDataError(QStringLiteral("%1 is not empty; give a new or empty folder.").arg(path));
    // mkpath also returns true for a folder that already exists, which covers the existing empty
    // folder.
    if (!QDir().mkpath(path))
        throw PollDataError(QStringLiteral("Cannot create the folder %1.").arg(path));
}

// Unlike prepareFolder, this accepts a folder that already exists and has contents, and it creates
// missing parents.
void makeSubfolder(const QString &path)
{
    if (!QDir().mkpath(path))
        throw PollDataError(QStringLiteral("Cannot create the folder %1.").arg(path));
}

// If the attributes cannot be set, only a warning is added to the summary; the file itself stays
// written.
void setHidden(const QString &path, QStringList &warnings)
{
    if (!setFileAttributes(path, FileAttr::Hidden | FileAttr::Archive))
        warnings << QStringLiteral(
                        "Could not mark %1 hidden: its file system keeps no user extended attributes.")
                        .arg(path);
}

// The engine picks the letter case of the extensions it writes; the polling software's files
// have their own, which later steps compare with.
struct ExtCase {
    // The extensions given to a table's data, index and memo files, and to its header backup, once
    // the table is closed.
    QString db, px, mb, hbk; // hbk empty: no header backup
};
// How the sets are used: report tables get lower case with backup, AllPolls and MyScripts lower
// case without, the log tables upper case with backup, and setup, program and inventory tables
// upper case without.
const ExtCase kUpperWithBackup{QStringLiteral(".DB"), QStringLiteral(".PX"), QStringLiteral(".MB"),
                               QStringLiteral(".HBK")};
const ExtCase kUpper{QStringLiteral(".DB"), QStringLiteral(".PX"), QStringLiteral(".MB"), QString()};
const ExtCase kLowerWithBackup{QStringLiteral(".db"), QStringLiteral(".px"), QStringLiteral(".mb"),
                               QStringLiteral(".hbk")};
const ExtCase kLower{QStringLiteral(".db"), QStringLiteral(".px"), QStringLiteral(".mb"), QString()};

// Finds the first file whose name equals table plus wantedExt when case is ignored but differs in
// case, and renames it to the wanted spelling. Nothing happens when the names already match or
// when no such file exists, for example a table without memo fields. A failed rename throws.
void renameTableFile(const QString &folder, const QString &table, const QString &wantedExt)
{
    // The table name can contain dots (such as "0001.tEcrPrgDept"), so the whole file name is
    // compared, not a split stem.
    const QString wanted = table + wantedExt;
    const QStringList entries = QDir(folder).entryList(QDir::Files);
    for (const QString &entry : entries) {
        if (entry == wanted || entry.compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        if (!QFile::rename(joinPath(folder, entry), joinPath(folder, wanted)))
            throw PollDataError(
                QStringLiteral("Cannot rename %1 to %2.").arg(joinPath(folder, entry), wanted));
        return;
    }
}

// The header backup the polling software keeps beside its busiest tables: the data file's
// header block (its size is the 16-bit value at offset 2).
void writeHeaderBackup(const QString &dbPath, const QString &hbkPath)
{
    // Reads bytes 2 and 3 as a little-endian 16-bit size; for example, bytes 0x00 and 0x08 give
    // 2048.
    QFile db(dbPath);
    if (!db.open(QIODevice::ReadOnly))
        throw PollDataError(QStringLiteral("Cannot read %1: %2").arg(dbPath, db.errorString()));
    QByteArray head = db.read(4);
    // Fallback when the file is shorter than four bytes.
    int headerSize = 2048;
    if (head.size() == 4)
        headerSize = quint8(head[2]) | (quint8(head[3]) << 8);
    // A zero size, or one past the end of the file, is replaced by 2048, capped at the file's
    // size. A 1000-byte file gives a 1000-byte backup.
    if (headerSize <= 0 || headerSize > db.size())
        headerSize = int(std::min<qint64>(2048, db.size()));
    // Rewinds because the probe read the first four bytes, and the backup must copy from offset 0.
    db.seek(0);
    writeFile(hbkPath, db.read(headerSize));
}

// Renames first, so the header backup opens the data file under its settled name. This needs the
// table closed, which TableWriter::finish does first.
void settleTableFiles(const QString &folder, const QString &table, const ExtCase &ext)
{
    renameTableFile(folder, table, ext.db);
    renameTableFile(folder, table, ext.px);
    renameTableFile(folder, table, ext.mb);
    if (!ext.hbk.isEmpty())
        writeHeaderBackup(joinPath(folder, table + ext.db), joinPath(folder, table + ext.hbk));
}

// Builds one field definition. The size defaults to 0 for types that take no size; Alpha and Memo
// fields pass theirs explicitly.
ParadoxFieldDef fd(const QString &name, FT type, int size = 0)
{
    ParadoxFieldDef def;
    def.name = name;
    def.type = type;
    def.size = size;
    return def;
}

// One table being filled: created, kept open and appended to in one batch.
class TableWriter {
public:
    // The first keyFields definitions become one primary unique index, so key columns must come
    // first in defs. With 0, the table has no index.
    TableWriter(const QString &folder, const QString &name, const QList<ParadoxFieldDef> &defs, int keyFields,
                const ExtCase &ext)
        : m_folder(folder), m_name(name), m_ext(ext)
    {
        m_table.setDatabaseName(folder);
        m_table.setTableName(name);
        m_table.setFieldDefs(defs);
        // A composite key lists its fields in definition order, for example Poll ID then Line No
        // for report tables.
        if (keyFields > 0) {
            ParadoxIndexDef primary;
            primary.options = ParadoxIndexDef::Primary | ParadoxIndexDef::Unique;
            for (int i = 0; i < keyFields; ++i)
                primary.fields << defs.at(i).name;
            m_table.setIndexDefs({primary});
        }
        // The table is created and then opened for writing; add() assumes both have succeeded.
        m_table.createTable();
        m_table.open();
        // Field handles and their writable flags are cached once, in field order, so add() can
        // index them by position without a lookup for each row.
        for (int i = 0; i < m_table.fieldCount(); ++i) {
            m_fields.push_back(m_table.field(i));
            m_writable.push_back(m_fields.back().canModify());
        }
    }

    // Values in field order; invalid ones (and those of auto-increment fields) stay NULL.
    void add(const QVariantList &values)
    {
        // append() starts an empty record and post() stores it. Values left unset in between stay
        // NULL.
        m_table.append();
        // Values past the field count are dropped, and missing trailing values leave their fields
        // NULL; for example, two values for a three-field table leave the third NULL.
        const int n = std::min(int(values.size()), int(m_fields.size()));
        for (int i = 0; i < n; ++i) {
            // Fields whose canModify() is false are skipped. That is why callers put QVariant() in
            // the Entry No or Poll ID slot of auto-increment tables.
            if (m_writable[i] && values.at(i).isValid())
                m_fields[i].setValue(values.at(i));
        }
        m_table.post();
        // Counts only this writer's posted rows; finish() returns the count.
        ++m_rows;
    }

    // A value of the record just posted (the table's own auto-increment, say).
    qint64 postedInteger(int field) { return m_fields.at(field).asInteger(); }

    // Closes the table first so its files can be renamed and its header read. Calling it again
    // would run settleTableFiles on the same files.
    qint64 finish()
    {
        m_table.close();
        settleTableFiles(m_folder, m_name, m_ext);
        return m_rows;
    }

    const QString &name() const { return m_name; }

private:
    QString m_folder;
    QString m_name;
    ExtCase m_ext;
    ParadoxTable m_table;
    // m_fields and m_writable are parallel: index i describes field i of the open table.
    std::vector<ParadoxField> m_fields;
    std::vector<bool> m_writable;
    qint64 m_rows = 0;
};

// ---------------------------------------------------------------------------------------------
// Report tables

QList<ParadoxFieldDef> reportFields(Layout layout)
{
    // Each layout starts with Poll ID and Line No, which are the two key fields. Line No restarts
    // at 1 for each poll and Poll ID differs for each poll, so keys stay unique.
    QList<ParadoxFieldDef> f{fd(QStringLiteral("Poll ID"), FT::Long),
                             fd(QStringLiteral("Line No"), FT::Long)};
    switch (layout) {
    case Layout::Financial:
        f << fd(QStringLiteral("Description"), FT::Alpha, 30) << fd(QStringLiteral("Counter"), FT::Long)
          << fd(QStringLiteral("Amount"), FT::Currency);
        break;
    case Layout::Group:
        f << fd(QStringLiteral("Group No"), FT::Short) << fd(QStringLiteral("Group Name"), FT::Alpha, 24)
          << fd(QStringLiteral("Quantity"), FT::Number) << fd(QStringLiteral("Amount"), FT::Currency)
          << fd(QStringLiteral("Percent"), FT::Number);
        break;
    case Layout::ProductMix:
        f << fd(QStringLiteral("PLU No"), FT::Alpha, 14) << fd(QStringLiteral("Description"), FT::Alpha, 24)
          << fd(QStringLiteral("Quantity"), FT::Number) << fd(QStringLiteral("Amount"), FT::Currency);
        break;
    case Layout::Clerk:
        f << fd(QStringLiteral("Clerk No"), FT::Short) << fd(QStringLiteral("Clerk Name"), FT::Alpha, 20)
          << fd(QStringLiteral("Clock In"), FT::Timestamp) << fd(QStringLiteral("Clock Out"), FT::Timestamp)
          << fd(QStringLiteral("Hours"), FT::Number) << fd(QStringLiteral("Sales"), FT::Currency);
        break;
    case Layout::Period:
        f << fd(QStringLiteral("Period Start"), FT::Time) << fd(QStringLiteral("Period End"), FT::Time)
          << fd(QStringLiteral("Customers"), FT::Long) << fd(QStringLiteral("Items"), FT::Long)
          << fd(QStringLiteral("Amount"), FT::Currency);
        break;
    case Layout::Transaction:
        f << fd(QStringLiteral("Trans No"), FT::Long) << fd(QStringLiteral("Trans Time"), FT::Timestamp)
          << fd(QStringLiteral("Clerk No"), FT::Short) << fd(QStringLiteral("Tender"), FT::Alpha, 12)
          << fd(QStringLiteral("Amount"), FT::Currency) << fd(QStringLiteral("Voided"), FT::Logical);
        break;
    case Layout::Guest:
        f << fd(QStringLiteral("Check No"), FT::Long) << fd(QStringLiteral("Table No"), FT::Alpha, 6)
          << fd(QStringLiteral("Guests"), FT::Short) << fd(QStringLiteral("Opened"), FT::Timestamp)
          << fd(QStringLiteral("Closed"), FT::Timestamp) << fd(QStringLiteral("Amount"), FT::Currency);
        break;
    case Layout::Journal:
        f << fd(QStringLiteral("Trans No"), FT::Long) << fd(QStringLiteral("Trans Time"), FT::Timestamp)
          << fd(QStringLiteral("Clerk No"), FT::Short) << fd(QStringLiteral("Journal"), FT::Memo, 40)
          << fd(QStringLiteral("Amount"), FT::Currency);
        break;
    }
    return f;
}

QString numbered(const QStringList &names, int line)
{
    const QString &base = names.at(line % names.size());
    const int round = line / int(names.size());
    return round == 0 ? base : base + QLatin1Char(' ') + QString::number(round + 1);
}

// Builds one receipt of 1 to 5 item lines, each 1 to 3 units at 0.99 to 12.99, then SUBTOTAL, TAX
// at 7% and TOTAL. Example: a single line of 2 at 3.50 prints 7.00, then tax 0.49 and total 7.49.
// *total gets sum plus tax unrounded.
QString receiptText(Rng &rng, int transNo, const QString &clerk, double *total)
{
    // The clerk name is upper-cased only in the header line.
    QStringList lines{QStringLiteral("TRANS %1  CLERK %2").arg(transNo).arg(clerk.toUpper())};
    double sum = 0;
    const int items = rng.range(1, 5);
    for (int i = 0; i < items; ++i) {
        const int qty = rng.range(1, 3);
        const double price = rng.money(99, 1299);
        sum += qty * price;
        lines << QStringLiteral("%1 X %2  %3").arg(qty).arg(rng.pick(kItems)).arg(qty * price, 0, 'f', 2);
    }
    const double tax = sum * 0.07;
    lines << QStringLiteral("SUBTOTAL  %1").arg(sum, 0, 'f', 2)
          << QStringLiteral("TAX  %1").arg(tax, 0, 'f', 2)
          << QStringLiteral("TOTAL  %1").arg(sum + tax, 0, 'f', 2);
    // About one receipt in ten gets a void line, but the total stays the same.
    if (rng.chance(10))
        lines << QStringLiteral("** VOID, customer changed mind **");
    *total = sum + tax;
    // Lines are joined by CRLF with no trailing CRLF, so the text fits one memo field, or one
    // entry of a list that writeText ends later.
    return lines.join(QStringLiteral("\r\n"));
}

// The rows of one report; field 0 ("Poll ID") is filled in once AllPolls gave the poll its ID.
QList<QVariantList> reportRows(Rng &rng, Layout layout, int count, const QDateTime &when, int *transBase,
                               double *total)
{
    *total = 0;
    // Returns count rows. Field 0 is left NULL and Line No runs from 1 to count. *total adds up
    // each row's money column. transBase belongs to the caller, so transaction and check numbers
    // keep rising across polls.
    QList<QVariantList> rows;
    rows.reserve(count);
    const QDate day = when.date();
    for (int line = 0; line < count; ++line) {
        // A new row for each line; each case below appends that layout's columns in reportFields
        // order.
        QVariantList r{QVariant(), line + 1};
        switch (layout) {
        case Layout::Financial:
            // Amounts range from -50.00 to 2500.00, so a Financial report total can be negative.
            r << numbered(kFinancial, line) << rng.range(0, 400) << rng.money(-5000, 250000);
            *total += r.last().toDouble();
            break;
        case Layout::Group:
            // Group No cycles 1 to 99. The total is taken while Amount is the last value, before
            // Percent (0 to 25.00) is added, so Percent stays out of the sum.
            r << (line % 99) + 1 << numbered(kDepartments, line) << double(rng.range(0, 300))
              << rng.money(0, 180000);
            *total += r.last().toDouble();
            r << rng.range(0, 2500) / 100.0;
            break;
        case Layout::ProductMix: {
            // The PLU is zero-padded to 12 digits like pluNumber; 42 gives "000000000042". PLUs
            // are drawn at random, so two lines of one report can repeat a PLU.
            const int plu = rng.range(1, 9999);
            r << QStringLiteral("%1").arg(plu, 12, 10, QLatin1Char('0')) << rng.pick(kItems)
              << double(rng.range(1, 120)) << rng.money(99, 60000);
            *total += r.last().toDouble();
            break;
        }
        case Layout::Clerk: {
            // Clock-in falls between 05:00 and 11:59 on the poll's day, and shifts last 2 to 10
            // hours. Hours is rounded to two decimals: 135 minutes gives 2.25.
            const QDateTime in(day, QTime(rng.range(5, 11), rng.range(0, 59)));
            const int minutes = rng.range(120, 600);
            r << (line % 40) + 1 << numbered(kClerks, line) << in << in.addSecs(minutes * 60)
              << qRound(minutes / 60.0 * 100) / 100.0 << rng.money(0, 300000);
            *total += r.last().toDouble();
            break;
        }
        case Layout::Period: {
            const QTime start = QTime(0, 0).addSecs((line % 48) * 1800);
            r << start << start.addSecs(1799) << rng.range(0, 80) << rng.range(0, 300)
              << rng.money(0, 120000);
            *total += r.last().toDouble();
            break;
        }
        case Layout::Transaction:
            // The transaction time falls 1 minute to 10 hours before the poll, which can land on
            // the previous day for early polls. Voided (3%) is drawn after the total is taken.
            r << ++*transBase << when.addSecs(-rng.range(60, 36000)) << rng.range(1, 10) << rng.pick(kTenders)
              << rng.money(50, 25000);
            *total += r.last().toDouble();
            r << rng.chance(3);
            break;
        case Layout::Guest: {
            // A check opens 30 minutes to about 11 hours before the poll and stays open 15 minutes
            // to 2 hours, so Closed can fall after the poll time.
            const QDateTime opened = when.addSecs(-rng.range(1800, 40000));
            r << ++*transBase << QStringLiteral("T%1").arg(rng.range(1, 40)) << rng.range(1, 8) << opened
              << opened.addSecs(rng.range(900, 7200)) << rng.money(500, 40000);
            *total += r.last().toDouble();
            break;
        }
        case Layout::Journal: {
            // Pre-increment: with transBase at 1000, the first number is 1001. The same number
            // goes into the receipt header and the Trans No column.
            const int transNo = ++*transBase;
            const QString clerk = rng.pick(kClerks);
            double receipt = 0;
            const QString text = receiptText(rng, transNo, clerk, &receipt);
            // Amount is the receipt total rounded to cents, so it matches the TOTAL line of the
            // memo.
            r << transNo << when.addSecs(-rng.range(60, 36000)) << rng.range(1, 10) << text
              << qRound(receipt * 100) / 100.0;
            *total += r.last().toDouble();
            break;
        }
        }
        rows << r;
    }
    return rows;
}

// ---------------------------------------------------------------------------------------------
// The other tables and files of a Data Directory

QList<ParadoxFieldDef> logFields(const QString &what)
{
    // Shared by History, CommLog and Pending, where only the fifth column's name differs. Each log
    // table is created with one key field, the auto-increment Entry No.
    return {fd(QStringLiteral("Entry No"), FT::AutoIncrement),
            fd(QStringLiteral("Date Time"), FT::Timestamp),
            fd(QStringLiteral("Machine No"), FT::Short),
            fd(QStringLiteral("Machine Name"), FT::Alpha, 30),
            fd(what, FT::Alpha, 60),
            fd(QStringLiteral("Result"), FT::Alpha, 12),
            fd(QStringLiteral("Details"), FT::Memo, 40)};
}

// Returns the first line plus 2 to 5 detail lines, each with a zero-padded 4-digit hex value,
// joined by CRLF. It gives memo fields text spread over several lines.
QString longNote(Rng &rng, const QString &first)
{
    QStringList lines{first};
    const int extra = rng.range(2, 5);
    for (int i = 0; i < extra; ++i)
        lines << QStringLiteral("  %1: %2 records, checksum %3")
                     .arg(rng.pick(kDepartments))
                     .arg(rng.range(1, 500))
                     .arg(rng.range(0, 0xFFFF), 4, 16, QLatin1Char('0'));
    return lines.join(QStringLiteral("\r\n"));
}

// ids holds the program IDs in first-seen order with "Default" last. tableRows maps each program
// table name to its row count.
struct ProgramData {
    QStringList ids;
    QMap<QString, qint64> tableRows;
};

QString pluNumber(int n)
{
    // Zero-pads to 12 digits: 7 gives "000000000007". Longer numbers are not cut.
    return QStringLiteral("%1").arg(n, 12, 10, QLatin1Char('0'));
}

// Register programs, one set of files per Program ID, and what the polling software exported.
ProgramData makeProgramData(const QString &folder, const QList<Machine> &machines, Rng &rng)
{
    ProgramData result;
    // Program tables go under "Program Data", exported text and memory images under "Program
    // Exports"; both sit below the data folder.
    const QString data = joinPath(folder, QStringLiteral("Program Data"));
    const QString exports = joinPath(folder, QStringLiteral("Program Exports"));
    makeSubfolder(data);
    makeSubfolder(exports);

    QStringList ids;
    for (const Machine &m : machines) {
        // Removes duplicate program IDs, keeping register order. "Default" is added last as the
        // template.
        if (!ids.contains(m.programId))
            ids << m.programId;
    }
    ids << QStringLiteral("Default");
    result.ids = ids;

    for (const QString &id : ids) {
        const bool isDefault = id == u"Default";
        // Records each finished table's row count in result under the table's full name, such as
        // "0001.tEcrPrgDept".
        const auto finish = [&](TableWriter &w) { result.tableRows[w.name()] = w.finish(); };

        // Departments, clerks and options exist for every program, the template included.
        {
            TableWriter w(
                data, id + QStringLiteral(".tEcrPrgDept"),
                {fd(QStringLiteral("Dept No"), FT::Short), fd(QStringLiteral("Description"), FT::Alpha, 20),
                 fd(QStringLiteral("Group No"), FT::Short), fd(QStringLiteral("Taxable"), FT::Logical),
                 fd(QStringLiteral("HALO"), FT::Currency)},
                1, kUpper);
            // 16 departments, four per group: i/4+1 gives groups 1 to 4. Taxable is false where
            // i%3 == 1 (departments 2, 5, 8, ...). Default gets a fixed HALO and takes no draws
            // here.
            for (int i = 0; i < kDepartments.size(); ++i)
                w.add({i + 1, kDepartments.at(i), i / 4 + 1, i % 3 != 1,
                       isDefault ? 999.99 : rng.money(5000, 99999)});
            finish(w);
        }
        {
            TableWriter w(data, id + QStringLiteral(".tEcrPrgClerk"),
                          {fd(QStringLiteral("Clerk No"), FT::Short),
                           fd(QStringLiteral("Clerk Name"), FT::Alpha, 20),
                           fd(QStringLiteral("Training"), FT::Logical)},
                          1, kUpper);
            // Default has a single clerk. Training is set only for clerk 9 (i == 8), which only
            // the full list reaches.
            const int clerks = isDefault ? 1 : int(kClerks.size());
            for (int i = 0; i < clerks; ++i)
                w.add({i + 1, isDefault ? QStringLiteral("Clerk 1") : kClerks.at(i), i == 8});
            finish(w);
        }
        {
            TableWriter w(data, id + QStringLiteral(".EcrPrgOptions"),
                          {fd(QStringLiteral("Option No"), FT::Short),
                           fd(QStringLiteral("Option"), FT::Alpha, 40),
                           fd(QStringLiteral("Value"), FT::Alpha, 20)},
                          1, kUpper);
            const QList<QPair<QString, QString>> options{
                {QStringLiteral("Receipt header line 1"),
                 isDefault ? QStringLiteral("THANK YOU") : QStringLiteral("CORNER MARKET")},
                {QStringLiteral("Receipt header line 2"),
                 QStringLiteral("%1 MAIN ST").arg(rng.range(10, 999))},
                {QStringLiteral("Tax 1 rate"), QStringLiteral("7.000")},
                {QStringLiteral("Tax 2 rate"), QStringLiteral("1.500")},
                {QStringLiteral("Z counter reset"), QStringLiteral("No")},
                {QStringLiteral("Print journal"), QStringLiteral("Yes")}};
            for (int i = 0; i < options.size(); ++i)
                w.add({i + 1, options.at(i).first, options.at(i).second});
            finish(w);
        }
        if (isDefault) {
            // The template's PLU and UPC files are the old flat exports.
            QStringList plu, upc;
            // Default gets ten flat PLU lines (12-digit number, description padded to 24, price
            // 0.00) and matching UPC lines; i = 1 gives UPC "071000000001" for PLU "000000000001".
            for (int i = 1; i <= 10; ++i) {
                plu << QStringLiteral("%1 %2 %3")
                           .arg(pluNumber(i), QStringLiteral("PLU %1").arg(i).leftJustified(24),
                                QStringLiteral("0.00"));
                upc << QStringLiteral("%1 %2").arg(QStringLiteral("0%1").arg(71000000000LL + i),
                                                   pluNumber(i));
            }
            writeText(joinPath(data, QStringLiteral("Default.PLU")), plu);
            writeText(joinPath(data, QStringLiteral("Default.UPC")), upc);
            // Default has no PLU or UPC tables, export file or memory image, so it skips the rest
            // of the loop.
            continue;
        }

        // Each real program gets 120 to 200 PLUs, numbered 1 to plus.
        const int plus = rng.range(120, 200);
        QStringList exportLines{QStringLiteral("PLU\tDescription\tPrice\tDept")};
        {
            TableWriter w(
                data, id + QStringLiteral(".tEcrPrgPlu"),
                {fd(QStringLiteral("PLU No"), FT::Alpha, 14),
                 fd(QStringLiteral("Description"), FT::Alpha, 24), fd(QStringLiteral("Price"), FT::Currency),
                 fd(QStringLiteral("Dept No"), FT::Short), fd(QStringLiteral("Taxable"), FT::Logical),
                 fd(QStringLiteral("Notes"), FT::Memo, 20)},
                1, kUpper);
            for (int i = 1; i <= plus; ++i) {
                const QString desc = numbered(kItems, i - 1);
                const double price = rng.money(25, 4999);
                const int dept = rng.range(1, int(kDepartments.size()));
                QVariant note;
                // The first PLU always has a memo note and later ones about 8%, so each program's
                // PLU table has memo text.
                if (i == 1 || rng.chance(8))
                    note = longNote(rng, QStringLiteral("Price changed by %1").arg(rng.pick(kClerks)));
                w.add({pluNumber(i), desc, price, dept, dept % 3 != 2, note});
                // The export holds the same PLU number, description, price and department as the
                // table row, tab-separated, under the header line.
                exportLines << QStringLiteral("%1\t%2\t%3\t%4")
                                   .arg(pluNumber(i), desc)
                                   .arg(price, 0, 'f', 2)
                                   .arg(dept);
            }
            finish(w);
        }
        {
            TableWriter w(
                data, id + QStringLiteral(".tEcrPrgUpc"),
                {fd(QStringLiteral("UPC"), FT::Alpha, 14), fd(QStringLiteral("PLU No"), FT::Alpha, 14)}, 1,
                kUpper);
            // UPC i points to PLU 2i, so the highest reference is 2*(plus/2), which is at most
            // plus; with 151 PLUs, 75 UPCs reach up to PLU 150. Every UPC therefore names an
            // existing PLU. UPC values step by 7.
            const int upcs = plus / 2;
            for (int i = 1; i <= upcs; ++i)
                w.add({QStringLiteral("0%1").arg(71000000000LL + i * 7), pluNumber(i * 2)});
            finish(w);
        }
        writeText(joinPath(exports, id + QStringLiteral(" PLU Export.txt")), exportLines);
        // The memory image is the 8-byte tag, then the ID zero-padded to 16 bytes, then random
        // bytes up to 2048. For "0001" that is 24 fixed bytes and 2024 random ones. An ID longer
        // than 16 characters is not cut, which shortens the random part.
        QByteArray mem("ECRMEM01");
        mem += id.toLatin1().leftJustified(16, '\0');
        mem += rng.bytes(2048 - int(mem.size()));
        writeFile(joinPath(exports, id + QStringLiteral(".mem")), mem);
    }

    // One department export shared by all programs, numbered 1 to 16 like the department tables.
    QStringList depts{QStringLiteral("Dept\tDescription")};
    for (int i = 0; i < kDepartments.size(); ++i)
        depts << QStringLiteral("%1\t%2").arg(i + 1).arg(kDepartments.at(i));
    writeText(joinPath(exports, QStringLiteral("Dept Export.txt")), depts);
    // Neither ".txt" nor ".mem": viewing leaves it out.
    writeText(joinPath(exports, QStringLiteral("Export.log")),
              {QStringLiteral("Exported %1 programs").arg(ids.size() - 1)});
    return result;
}

void makeSettingsFiles(const QString &folder, const QList<Machine> &machines, const QDate &lastDay,
                       QStringList &warnings)
{
    QStringList numbers;
    for (const Machine &m : machines)
        numbers << QString::number(m.number);
    // Machines lists register numbers joined by commas, for example "Machines=1,2,3,4". StartTime
    // 23:15 matches the Pending jobs and schedule 1.
    writeText(joinPath(folder, QStringLiteral("autosets.txt")),
              {QStringLiteral("[AutoPoll]"), QStringLiteral("Enabled=1"), QStringLiteral("StartTime=23:15"),
               QStringLiteral("Days=MTWTFSS"), QStringLiteral("Machines=") + numbers.join(u','),
               QStringLiteral("Script=1"), QStringLiteral("Retries=3"), QString(),
               QStringLiteral("[AutoExport]"), QStringLiteral("Enabled=0"),
               QStringLiteral("Folder=Program Exports")});
    const QString colors = joinPath(folder, QStringLiteral("colors.txt"));
    writeText(colors, {QStringLiteral("GridBackground=$00FFFFFF"), QStringLiteral("GridFont=$00000000"),
                       QStringLiteral("GridSelected=$00FFCC99"), QStringLiteral("ReportHeader=$00800000"),
                       QStringLiteral("ReportTotals=$000000C0"), QStringLiteral("ErrorText=$000000FF")});
    // Only colors.txt is marked hidden; if that fails, a warning is added.
    setHidden(colors, warnings);

    const int year = lastDay.year();
    const auto date = [](const QDate &d) { return d.toString(QStringLiteral("MM/dd/yyyy")); };
    // The holidays use lastDay's year. The fourth Thursday of November is found with Qt's
    // dayOfWeek (1 = Monday to 7 = Sunday): (4 - dow + 7) % 7 days reach the first Thursday, and
    // 21 more the fourth. If November 1 is a Sunday, 4 + 21 = 25 days gives November 26.
    writeText(joinPath(folder, QStringLiteral("calendar.txt")),
              {date(QDate(year, 1, 1)) + QStringLiteral(" New Year's Day, closed"),
               date(QDate(year, 7, 4)) + QStringLiteral(" Independence Day, closed"),
               date(QDate(year, 11, 1).addDays((4 - QDate(year, 11, 1).dayOfWeek() + 7) % 7 + 21)) +
                   QStringLiteral(" Thanksgiving, closed"),
               date(QDate(year, 12, 24)) + QStringLiteral(" Christmas Eve, close 3 PM"),
               date(QDate(year, 12, 25)) + QStringLiteral(" Christmas Day, closed")});
}

// Writes the 8-byte tag, then the user name zero-padded to 24 bytes, then zeros up to 128 bytes in
// all.
void writeLockFile(const QString &path, const QString &user)
{
    QByteArray data = QByteArrayLiteral("PDOXLOCK");
    data += user.toLatin1().leftJustified(24, '\0');
    data += QByteArray(128 - int(data.size()), '\0');
    writeFile(path, data);
}

// Lists every file below root, hidden and system files included, as paths relative to root with
// "/" separators, sorted. Folders themselves are not listed.
QStringList filesUnder(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext())
        files << base.relativeFilePath(it.next());
    files.sort();
    return files;
}

// Two bytes, then 58 zeros up to offset 60, then one line of text, all zero-padded to 1024 bytes.
QByteArray exeStub(const QString &product)
{
    QByteArray stub = QByteArrayLiteral("MZ");
    stub += QByteArray(58, '\0');
    stub += "Stand-in for " + product.toLatin1() + ", made for tests; it does not run.\r\n";
    return stub.leftJustified(1024, '\0');
}

} // namespace

// -------------------------------------------------------------------------------------------------

QString pollDataBrand(const QString &name)
{
    // Matches any letter case and returns the spelling given here, so "sharp" comes back as
    // "Sharp". An unknown name gives an empty string, which callers treat as an error or as no
    // classes.
    for (const char *brand : {"CRS", "Samsung", "Sharp", "TEC"}) {
        if (name.compare(QLatin1String(brand), Qt::CaseInsensitive) == 0)
            return QLatin1String(brand);
    }
    return QString();
}

// Walks each class in classesOf order and adds one entry for each distinct register class that
// fits. seen is reset per class, so one register class can appear under several classes. Example:
// a class with an empty list on registers of class 303, 304, 224, 303 gives three entries.
QList<PollReportClass> pollDataReportClasses(const QString &brandName)
{
    const QString brand = pollDataBrand(brandName);
    QList<PollReportClass> result;
    if (brand.isEmpty())
        return result;
    const QList<Machine> machines = machinesOf(brand);
    for (const ClassDef &c : classesOf(brand)) {
        QStringList seen;
        for (const Machine &m : machines) {
            if (!classFits(c, m) || seen.contains(m.ecrClass))
                continue;
            seen << m.ecrClass;
            result << PollReportClass{classNameFor(c, m), m.ecrClass, c.table};
        }
    }
    return result;
}

PollDataSummary generatePollData(const PollDataOptions &options)
{
    const QString brand = pollDataBrand(options.brand);
    if (brand.isEmpty())
        throw PollDataError(
            QStringLiteral("Unknown brand \"%1\"; use CRS, Samsung, Sharp or TEC.").arg(options.brand));
    // Range checks come before any folder is touched, so bad options leave the disk unchanged.
    if (options.days < 1 || options.days > 36500)
        throw PollDataError(QStringLiteral("Days must be 1 to 36500."));
    if (options.pollsPerDay < 1 || options.pollsPerDay > 100000)
        throw PollDataError(QStringLiteral("Polls per day must be 1 to 100000."));
    if (options.rowsPerReport < 1 || options.rowsPerReport > 10000000)
        throw PollDataError(QStringLiteral("Rows per report must be 1 to 10000000."));
    if (options.reportTables < 0)
        throw PollDataError(QStringLiteral("The number of report tables cannot be negative."));
    // Caps the total polls: 36500 days at 100000 polls each passes the separate checks but is
    // refused here. The product is taken in 64 bits so it cannot overflow.
    if (qint64(options.days) * options.pollsPerDay > 2000000000)
        throw PollDataError(QStringLiteral("Too many polls."));

    // cleanPath removes trailing separators and ".." parts, so the summary and file list use one
    // spelling of the folder.
    const QString folder = QDir::cleanPath(options.folder);
    prepareFolder(folder);
    const QDate lastDay = options.lastDay.isValid() ? options.lastDay : QDate::currentDate();
    // Example: days 7 and lastDay on the 10th give firstDay on the 4th, so both ends are included.
    const QDate firstDay = lastDay.addDays(1 - options.days);

    Rng rng(options.seed);
    PollDataSummary summary;
    summary.folder = folder;
    summary.brand = brand;

    const QList<Machine> machines = machinesOf(brand);
    QList<ClassDef> classes = classesOf(brand);
    QStringList tables;
    // Distinct table names in the order they first appear in classesOf.
    for (const ClassDef &c : std::as_const(classes)) {
        if (!tables.contains(c.table))
            tables << c.table;
    }
    // 0, or a number at or above the count, keeps every table. Otherwise the first N tables stay,
    // and classes of dropped tables are removed so no poll goes to them.
    if (options.reportTables > 0 && options.reportTables < tables.size()) {
        tables = tables.mid(0, options.reportTables);
        classes.removeIf([&](const ClassDef &c) { return !tables.contains(c.table); });
    }
    // Each table's classes with the registers that send them.
    QMap<QString, QList<QPair<ClassDef, Machine>>> sendersOf;
    // One pair for each fitting class and register. A register that sends two classes into one
    // table appears twice, which doubles its chance of being picked for that table.
    for (const ClassDef &c : std::as_const(classes)) {
        for (const Machine &m : machines) {
            if (classFits(c, m))
                sendersOf[c.table] << qMakePair(c, m);
        }
    }
    // Polls go to the tables in shuffled rounds, so that every table gets rows early on.
    QStringList round;
    // Each round is a Fisher-Yates shuffle of the tables, so every table gets exactly one poll in
    // each run of tables.size() polls. The draws come from the shared Rng.
    const auto nextTable = [&]() {
        if (round.isEmpty()) {
            round = tables;
            for (int i = int(round.size()) - 1; i > 0; --i)
                round.swapItemsAt(i, rng.range(0, i));
        }
        return round.takeFirst();
    };

    // Every table stays open for the whole run and gets its rows in one batch.
    std::vector<std::unique_ptr<TableWriter>> reports;
    QMap<QString, TableWriter *> reportByName;
    for (const QString &table : std::as_const(tables)) {
        // The layout of the last class naming this table wins; Financial applies only if no class
        // names it.
        Layout layout = Layout::Financial;
        for (const ClassDef &c : std::as_const(classes)) {
            if (c.table == table)
                layout = c.layout;
        }
        // Report tables use two key fields and lower-case extensions with a header backup. Each
        // writer stays alive until the final finish loop.
        reports.push_back(
            std::make_unique<TableWriter>(folder, table, reportFields(layout), 2, kLowerWithBackup));
        reportByName.insert(table, reports.back().get());
    }
    TableWriter allPolls(
        folder, QStringLiteral("AllPolls"),
        {fd(QStringLiteral("Poll ID"), FT::AutoIncrement), fd(QStringLiteral("Poll Date"), FT::Timestamp),
         fd(QStringLiteral("EcrRptClass"), FT::Alpha, 40), fd(QStringLiteral("EcrClass"), FT::Alpha, 20),
         fd(QStringLiteral("Machine No"), FT::Short), fd(QStringLiteral("Machine Name"), FT::Alpha, 30),
         fd(QStringLiteral("Program ID"), FT::Alpha, 20), fd(QStringLiteral("Z Counter"), FT::Long),
         fd(QStringLiteral("Report Rows"), FT::Long), fd(QStringLiteral("Report Total"), FT::Currency),
         fd(QStringLiteral("Poll Status"), FT::Alpha, 12)},
        1, kLower);
    TableWriter history(folder, QStringLiteral("History"), logFields(QStringLiteral("Event")), 1,
                        kUpperWithBackup);
    TableWriter commLog(folder, QStringLiteral("CommLog"), logFields(QStringLiteral("Message")), 1,
                        kUpperWithBackup);

    // Per-register Z counter and last poll time, keyed by register number.
    QMap<int, int> zCounter;
    QMap<int, QDateTime> lastPoll;
    int transBase = 1000;
    const int spanSecs = 17 * 3600; // polls from 06:00 to 23:00
    for (QDate day = firstDay; day <= lastDay; day = day.addDays(1)) {
        for (int p = 0; p < options.pollsPerDay; ++p) {
            // Example: 4 polls a day give slots of 15300 s, so poll 1 falls between 10:15:00 and
            // 14:29:59. Above 61200 polls a day the slot is 0 and every poll is at 06:00 with no
            // spread drawn.
            const int slot = spanSecs / options.pollsPerDay;
            const int secs = 6 * 3600 + p * slot + rng.range(0, std::max(0, slot - 1));
            const QDateTime when(day, QTime(0, 0).addSecs(secs));
            // Picks the next table in its shuffled round, then a random class-and-register pair
            // that sends to it.
            const QList<QPair<ClassDef, Machine>> &senders = sendersOf[nextTable()];
            const auto &[cls, machine] = senders.at(rng.range(0, int(senders.size()) - 1));
            // The row count varies from 75% to 125% of rowsPerReport: 10 gives 7 to 12. 1 gives
            // exactly 1, and when lo == hi no draw is taken.
            const int lo = std::max(1, options.rowsPerReport * 3 / 4);
            const int hi = std::max(lo, options.rowsPerReport * 5 / 4);
            const int count = lo == hi ? lo : rng.range(lo, hi);

            double total = 0;
            QList<QVariantList> rows = reportRows(rng, cls.layout, count, when, &transBase, &total);
            // Each register's Z counter starts at 1 and rises by one for each of its polls.
            const int z = ++zCounter[machine.number];
            allPolls.add({QVariant(), when, classNameFor(cls, machine), machine.ecrClass, machine.number,
                          machine.name, machine.programId, z, count, qRound64(total * 100) / 100.0,
                          QStringLiteral("Complete")});
            // Reads the auto-increment Poll ID of the row just posted. It must come before the
            // next AllPolls add, which would replace that record.
            const qint64 pollId = allPolls.postedInteger(0);
            TableWriter *report = reportByName.value(cls.table);
            // Each report row gets this poll's ID before it is written, so report rows point back
            // to their AllPolls row.
            for (QVariantList &r : rows) {
                r[0] = pollId;
                report->add(r);
            }
            summary.reportRows += count;
            lastPoll[machine.number] = when;

            const QString cmd =
                QStringLiteral("Poll %1 report %2").arg(machine.name, classNameFor(cls, machine));
            QVariant details;
            // The first poll always gets a multi-line Details memo, and later ones about 20%.
            if (summary.polls == 0 || rng.chance(20))
                details = longNote(rng, QStringLiteral("%1 lines into %2").arg(count).arg(cls.table));
            history.add({QVariant(), when, machine.number, machine.name, cmd, QStringLiteral("OK"), details});
            commLog.add(
                {QVariant(), when.addSecs(-5), machine.number, machine.name,
                 QStringLiteral("Connect %1 9600,N,8,1").arg(machine.port), QStringLiteral("OK"),
                 summary.polls == 0 ? QVariant(longNote(rng, QStringLiteral("Modem init"))) : QVariant()});
            commLog.add(
                {QVariant(), when, machine.number, machine.name,
                 QStringLiteral("Received %1 records").arg(count), QStringLiteral("OK"),
                 rng.chance(10) ? QVariant(longNote(rng, QStringLiteral("Block dump"))) : QVariant()});
            ++summary.polls;
        }
    }

    {
        TableWriter pending(folder, QStringLiteral("Pending"), logFields(QStringLiteral("Job")), 1,
                            kUpperWithBackup);
        // Up to 10 waiting jobs, spread over the registers in turn, at 23:15 on the day after
        // lastDay.
        const int jobs = std::min(options.pollsPerDay, 10);
        for (int i = 0; i < jobs; ++i) {
            const Machine &m = machines.at(i % machines.size());
            pending.add(
                {QVariant(), QDateTime(lastDay.addDays(1), QTime(23, 15)), m.number, m.name,
                 QStringLiteral("Scheduled poll, script 1"), QStringLiteral("Waiting"),
                 i == 0 ? QVariant(longNote(rng, QStringLiteral("Queued by the scheduler"))) : QVariant()});
        }
        summary.tableRows[pending.name()] = pending.finish();
    }
    {
        TableWriter keyViol(folder, QStringLiteral("KeyViol"),
                            {fd(QStringLiteral("Poll ID"), FT::Long), fd(QStringLiteral("Line No"), FT::Long),
                             fd(QStringLiteral("Table Name"), FT::Alpha, 40),
                             fd(QStringLiteral("Problem"), FT::Alpha, 60),
                             fd(QStringLiteral("Raw Line"), FT::Memo, 40)},
                            2, kUpperWithBackup);
        // Example: 30 days give 4 rows, but never more than the number of polls. Rows use Poll IDs
        // 1 upward with Line No 1 and cycle through the report table names.
        const int viols = std::min<qint64>(summary.polls, options.days / 10 + 1);
        for (int i = 0; i < viols; ++i)
            keyViol.add({i + 1, 1, tables.value(i % tables.size()),
                         QStringLiteral("Key violation: line sent twice"),
                         longNote(rng, QStringLiteral("Line 1 received again after a retry"))});
        summary.tableRows[keyViol.name()] = keyViol.finish();
    }
    {
        TableWriter machine(
            folder, QStringLiteral("Machine"),
            {fd(QStringLiteral("Machine No"), FT::Short), fd(QStringLiteral("Machine Name"), FT::Alpha, 30),
             fd(QStringLiteral("EcrClass"), FT::Alpha, 20), fd(QStringLiteral("Program ID"), FT::Alpha, 20),
             fd(QStringLiteral("Comm Port"), FT::Alpha, 20), fd(QStringLiteral("Baud Rate"), FT::Long),
             fd(QStringLiteral("Active"), FT::Logical), fd(QStringLiteral("Last Poll"), FT::Timestamp),
             fd(QStringLiteral("Notes"), FT::Memo, 40)},
            1, kUpper);
        // Last Poll stays NULL for a register that was never polled.
        for (const Machine &m : machines)
            machine.add(
                {m.number, m.name, m.ecrClass, m.programId, m.port, 9600, true,
                 lastPoll.contains(m.number) ? QVariant(lastPoll.value(m.number)) : QVariant(),
                 longNote(rng,
                          QStringLiteral("%1, serviced %2").arg(m.name, firstDay.toString(Qt::ISODate)))});
        summary.tableRows[machine.name()] = machine.finish();
    }
    {
        TableWriter scripts(
            folder, QStringLiteral("Scripts"),
            {fd(QStringLiteral("Script No"), FT::Short), fd(QStringLiteral("Script Name"), FT::Alpha, 30),
             fd(QStringLiteral("Reports"), FT::Alpha, 200), fd(QStringLiteral("Commands"), FT::Memo, 40)},
            1, kUpper);
        QStringList names;
        for (const ClassDef &c : std::as_const(classes))
            names << QString(c.rptClass).remove(QStringLiteral("%1"));
        names.removeDuplicates();
        scripts.add({1, QStringLiteral("End of day"), names.join(u',').left(200),
                     QStringLiteral("CONNECT ALL\r\nREAD X1\r\nREAD Z1\r\nRESET Z\r\nDISCONNECT")});
        // Script 2 lists only the first two class names; script 3 lists none.
        scripts.add({2, QStringLiteral("Mid-day X read"), names.mid(0, 2).join(u','),
                     QStringLiteral("CONNECT ALL\r\nREAD X1\r\nDISCONNECT")});
        scripts.add({3, QStringLiteral("Send PLU changes"), QString(),
                     QStringLiteral("CONNECT ALL\r\nSEND PLU\r\nSEND UPC\r\nDISCONNECT")});
        summary.tableRows[scripts.name()] = scripts.finish();
    }
    {
        TableWriter sched(
            folder, QStringLiteral("Sched"),
            {fd(QStringLiteral("Sched No"), FT::Short), fd(QStringLiteral("Script No"), FT::Short),
             fd(QStringLiteral("Start Time"), FT::Time), fd(QStringLiteral("Days"), FT::Alpha, 7),
             fd(QStringLiteral("Active"), FT::Logical), fd(QStringLiteral("Notes"), FT::Memo, 40)},
            1, kUpper);
        // The schedule rows point to scripts 1, 2 and 3 by number; the third is inactive.
        sched.add(
            {1, 1, QTime(23, 15), QStringLiteral("MTWTFSS"), true,
             QStringLiteral("Nightly Z read of every register; the store closes at 23:00 on weekdays.")});
        sched.add({2, 2, QTime(14, 0), QStringLiteral("MTWTF--"), true, QVariant()});
        sched.add({3, 3, QTime(5, 30), QStringLiteral("M------"), false, QStringLiteral("Price changes")});
        summary.tableRows[sched.name()] = sched.finish();
    }
    {
        // A user's own table whose name only looks like a setup table.
        TableWriter mine(
            folder, QStringLiteral("MyScripts"),
            {fd(QStringLiteral("Name"), FT::Alpha, 30), fd(QStringLiteral("Script"), FT::Memo, 40)}, 0,
            kLower);
        mine.add({QStringLiteral("Weekly clerk report"),
                  QStringLiteral("CONNECT 1\r\nREAD CLERK\r\nDISCONNECT\r\nPRINT \"Clerks, weekly\"")});
        mine.add({QStringLiteral("Test"), QVariant()});
        summary.tableRows[mine.name()] = mine.finish();
    }

    // AllPolls, the logs and the report tables stay open the longest and are finished here.
    // reports.clear() then destroys the closed writers.
    summary.tableRows[allPolls.name()] = allPolls.finish();
    summary.tableRows[history.name()] = history.finish();
    summary.tableRows[commLog.name()] = commLog.finish();
    for (auto &report : reports)
        summary.tableRows[report->name()] = report->finish();
    reports.clear();

    // Settings and program files come after all tables are closed. Program data uses the same Rng,
    // so its values depend on every earlier draw.
    makeSettingsFiles(folder, machines, lastDay, summary.warnings);
    const ProgramData programs = makeProgramData(folder, machines, rng);
    summary.programIds = programs.ids;
    // Both lock files are written only when asked for, after every table of this folder has been
    // closed.
    if (options.lockFiles) {
        writeLockFile(joinPath(folder, QStringLiteral("PARADOX.LCK")), QStringLiteral("POLLING"));
        writeLockFile(joinPath(folder, QStringLiteral("PDOXUSRS.LCK")), QStringLiteral("POLLING"));
    }
    // The file list covers only the data folder, taken before the other product folders are made.
    summary.files = filesUnder(folder);
    // The other product folders get the same seed and last day, so they repeat along with the main
    // data.
    if (!options.siblingsRoot.isEmpty())
        summary.siblings = generateSiblingProducts(options.siblingsRoot, options.seed, lastDay);
    return summary;
}

SiblingProductFolders generateSiblingProducts(const QString &rootPath, quint32 seed, const QDate &lastDayIn)
{
    if (rootPath.isEmpty())
        throw PollDataError(QStringLiteral("No folder given."));
    const QString root = QDir::cleanPath(rootPath);
    const QDate lastDay = lastDayIn.isValid() ? lastDayIn : QDate::currentDate();
    // Mixing the seed with a constant gives this Rng a different sequence from generatePollData's
    // Rng with the same seed.
    Rng rng(seed ^ 0x5A17u);
    SiblingProductFolders f;
    f.snapwell = joinPath(root, QStringLiteral("SNAPWELL"));
    f.ferrow = joinPath(root, QStringLiteral("Ferrow2"));
    f.brackwater = joinPath(root, QStringLiteral("Brackwater500"));
    f.inventory = joinPath(root, QStringLiteral("Inventory"));
    // All four folders are checked and created before any file is written, so one non-empty folder
    // stops the call before anything is written.
    for (const QString &folder : {f.snapwell, f.ferrow, f.brackwater, f.inventory})
        prepareFolder(folder);

    // Snapwell: its captures are the "*.txt" files beside the program.
    writeFile(joinPath(f.snapwell, QStringLiteral("Snapwell - CRS.exe")),
              exeStub(QStringLiteral("Snapwell - CRS")));
    // The settings file sits beside the executable; only the dated .txt files below are captures.
    writeText(joinPath(f.snapwell, QStringLiteral("Snapwell.ini")),
              {QStringLiteral("[Capture]"), QStringLiteral("Port=COM4"), QStringLiteral("Register=CRS")});
    // Seven daily capture files, oldest first, ending on lastDay. Receipt numbers 5000 + i*100 + r
    // keep each day's numbers apart.
    for (int i = 6; i >= 0; --i) {
        const QDate day = lastDay.addDays(-i);
        QStringList lines;
        const int receipts = rng.range(3, 8);
        for (int r = 0; r < receipts; ++r) {
            double total = 0;
            // A blank line follows each receipt, so writeText gives an empty CRLF line between
            // receipts.
            lines << receiptText(rng, 5000 + i * 100 + r, rng.pick(kClerks), &total) << QString();
        }
        writeText(joinPath(f.snapwell,
                           QStringLiteral("Capture %1.txt").arg(day.toString(QStringLiteral("yyyyMMdd")))),
                  lines);
    }
    writeFile(joinPath(f.snapwell, QStringLiteral("Capture.idx")), rng.bytes(256));

    // Ferrow Interface V2: only its "DATA" folder is archived, and not DATA's own subfolders.
    writeFile(joinPath(f.ferrow, QStringLiteral("FerrowInterfaceV2.exe")),
              exeStub(QStringLiteral("FerrowInterfaceV2")));
    writeText(
        joinPath(f.ferrow, QStringLiteral("FerrowInterfaceV2.ini")),
        {QStringLiteral("[Interface]"), QStringLiteral("DataFolder=DATA"), QStringLiteral("Interval=60")});
    const QString ferrowData = joinPath(f.ferrow, QStringLiteral("DATA"));
    // mkpath creates DATA and its Sent subfolder in one call.
    makeSubfolder(joinPath(ferrowData, QStringLiteral("Sent")));
    writeFile(joinPath(ferrowData, QStringLiteral("Orders.dat")), rng.bytes(4096));
    writeFile(joinPath(ferrowData, QStringLiteral("Orders.idx")), rng.bytes(1024));
    writeText(joinPath(ferrowData, QStringLiteral("Interface.cfg")),
              {QStringLiteral("Host=192.168.1.20"), QStringLiteral("Store=12")});
    // Three dated export files, one per day, ending on lastDay.
    for (int i = 2; i >= 0; --i)
        writeText(joinPath(ferrowData, QStringLiteral("Export %1.txt")
                                           .arg(lastDay.addDays(-i).toString(QStringLiteral("yyyyMMdd")))),
                  {QStringLiteral("ORDER\tITEM\tQTY"), QStringLiteral("%1\t%2\t%3")
                                                           .arg(rng.range(100, 999))
                                                           .arg(rng.pick(kItems))
                                                           .arg(rng.range(1, 9))});
    // A file inside DATA's own subfolder, outside the files that sit directly in DATA.
    writeText(joinPath(ferrowData, QStringLiteral("Sent/Export old.txt")), {QStringLiteral("sent earlier")});

    // Brackwater: ".dat" and ".idx" anywhere in the name are its data; the rest is not.
    for (const QString &name :
         {QStringLiteral("Customer.dat"), QStringLiteral("Customer.idx"), QStringLiteral("Items.DAT"),
          QStringLiteral("Items.IDX"), QStringLiteral("Sales.dat"), QStringLiteral("Sales.idx"),
          QStringLiteral("Sales.dat.bak")})
        writeFile(joinPath(f.brackwater, name),
                  rng.bytes(name.endsWith(u".idx", Qt::CaseInsensitive) ? 512 : 2048));
    // The loop above writes 512 random bytes for .idx names in any case and 2048 for the others;
    // "Sales.dat.bak" has ".dat" in the middle of its name. This file and ReadMe.txt are its plain
    // files.
    writeText(joinPath(f.brackwater, QStringLiteral("Brackwater.cfg")), {QStringLiteral("Terminal=1")});
    writeText(joinPath(f.brackwater, QStringLiteral("ReadMe.txt")),
              {QStringLiteral("Brackwater 500 data folder")});

    // Tessary Inventory: Paradox tables, with the lock files of an engine that has them open.
    {
        // Two keyed tables in the inventory folder; both are finished before the lock files are
        // written.
        TableWriter items(
            f.inventory, QStringLiteral("Inventory"),
            {fd(QStringLiteral("Item No"), FT::Alpha, 14), fd(QStringLiteral("Description"), FT::Alpha, 24),
             fd(QStringLiteral("On Hand"), FT::Number), fd(QStringLiteral("Cost"), FT::Currency),
             fd(QStringLiteral("Vendor No"), FT::Short), fd(QStringLiteral("Notes"), FT::Memo, 20)},
            1, kUpper);
        // Sixty items with 12-digit numbers; only the first gets a memo note.
        for (int i = 1; i <= 60; ++i)
            items.add({pluNumber(i), numbered(kItems, i - 1), double(rng.range(0, 400)), rng.money(10, 2500),
                       rng.range(1, 5),
                       i == 1 ? QVariant(longNote(rng, QStringLiteral("Counted"))) : QVariant()});
        items.finish();
        TableWriter vendors(f.inventory, QStringLiteral("Vendors"),
                            {fd(QStringLiteral("Vendor No"), FT::Short),
                             fd(QStringLiteral("Vendor Name"), FT::Alpha, 30),
                             fd(QStringLiteral("Phone"), FT::Alpha, 16)},
                            1, kUpper);
        const QStringList names{QStringLiteral("Acme Foods"), QStringLiteral("Valley Dairy"),
                                QStringLiteral("Sunrise Bakery"), QStringLiteral("Metro Beverage"),
                                QStringLiteral("Harbor Supply")};
        for (int i = 0; i < names.size(); ++i)
            vendors.add({i + 1, names.at(i), QStringLiteral("555-01%1").arg(10 + i)});
        vendors.finish();
    }
    writeText(joinPath(f.inventory, QStringLiteral("invsets.txt")), {QStringLiteral("ReorderLevel=10")});
    // The lock files are written last, over a folder whose tables are already closed.
    writeLockFile(joinPath(f.inventory, QStringLiteral("PARADOX.LCK")), QStringLiteral("INVENTORY"));
    writeLockFile(joinPath(f.inventory, QStringLiteral("PDOXUSRS.LCK")), QStringLiteral("INVENTORY"));
    return f;
}
