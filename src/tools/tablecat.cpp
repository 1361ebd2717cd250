// tablecat: prints a Paradox table's structure and rows (as CSV) for dealers and developers who
// need to look into a table without the polling software.

#include "paradox/paradoxtable.h"
#include "platform/paths.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>

#include <cmath>
#include <exception>

namespace {

// Every printing function writes through this one static stream on stdout; it buffers, so it is
// flushed before any error text and once more before exit.
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

// Separate static stream on stderr; each message ends with Qt::endl, which flushes it at once.
QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

// A value is quoted only when it holds a comma, a double quote, CR or LF, and inner quotes are
// doubled; for example a"b,c becomes "a""b,c" and plain text passes unchanged.
QString csvField(const QString &value)
{
    if (!value.contains(u',') && !value.contains(u'"') && !value.contains(u'\n') && !value.contains(u'\r'))
        return value;
    QString quoted = value;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString timeText(const QTime &t)
{
    // Milliseconds appear only when nonzero, so 09:05:00.000 prints as 09:05:00 and 09:05:00.250
    // keeps its fraction.
    return t.toString(t.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
}

QString numberText(double d)
{
    // Below 1e15 the value is printed in fixed notation with the fewest digits that read back
    // exactly, so 1234.5 prints as 1234.5 and not 1.2345e+03; infinities, NaN and larger
    // magnitudes use 'g' form to avoid long digit runs.
    if (!std::isfinite(d) || std::fabs(d) >= 1e15)
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    return QString::number(d, 'f', QLocale::FloatingPointShortest);
}

// One value as CSV text: dates and times in ISO form, numbers in plain decimal, binary values
// in hexadecimal, NULL empty.
QString valueText(const ParadoxField &field)
{
    // NULL is tested before the type switch, so a NULL of any type becomes an empty CSV field.
    if (field.isNull())
        return QString();
    const QVariant v = field.asVariant();
    switch (field.type()) {
    case ParadoxFieldType::Date:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case ParadoxFieldType::Time:
        return timeText(v.toTime());
    case ParadoxFieldType::Timestamp: {
        const QDateTime dt = v.toDateTime();
        return dt.date().toString(QStringLiteral("yyyy-MM-dd")) + u' ' + timeText(dt.time());
    }
    case ParadoxFieldType::Number:
    case ParadoxFieldType::Currency:
        return numberText(v.toDouble());
    case ParadoxFieldType::Logical:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case ParadoxFieldType::Binary:
    case ParadoxFieldType::FormattedMemo:
    case ParadoxFieldType::Ole:
    case ParadoxFieldType::Graphic:
    case ParadoxFieldType::Bytes:
        // QByteArray::toHex gives two lowercase digits per byte with no separator, so bytes 0x0A
        // 0xFF print as 0aff.
        return QString::fromLatin1(v.toByteArray().toHex());
    default:
        // Every remaining type prints as its QVariant string form.
        return v.toString();
    }
}

QString typeText(const ParadoxFieldDef &def)
{
    // The size is appended only when positive; a field of size 20 prints as its type letter
    // followed by 20.
    QString text = paradoxTypeLetter(def.type);
    if (def.size > 0)
        text += QString::number(def.size);
    return text;
}

void printStructure(ParadoxTable &table, const QString &path)
{
    QTextStream &o = out();
    o << "Table: " << path << '\n'
      << "Level: " << table.tableLevel() << '\n'
      << "Code page: " << table.codePage() << '\n'
      << "Block size: " << table.blockSize() << '\n'
      << "Records: " << table.recordCount() << '\n'
      << "Key fields: " << table.keyFieldCount() << '\n';
    const QList<ParadoxFieldDef> fields = table.fieldDefs();
    // The next auto-increment value is printed only when at least one field has the AutoIncrement
    // type.
    bool autoIncrement = false;
    for (const ParadoxFieldDef &f : fields)
        autoIncrement = autoIncrement || f.type == ParadoxFieldType::AutoIncrement;
    if (autoIncrement)
        o << "Next auto-increment: " << table.nextAutoIncrement() << '\n';
    o << "Fields:\n";
    for (int i = 0; i < fields.size(); ++i) {
        const ParadoxFieldDef &f = fields.at(i);
        // A field is marked key when its position is below keyFieldCount, so key fields are taken
        // to be the leading fields of the table.
        o << "  " << QString::number(i + 1).rightJustified(3) << "  " << f.name.leftJustified(26) << ' '
          << typeText(f).leftJustified(5) << ' ' << paradoxTypeName(f.type)
          << (i < table.keyFieldCount() ? " key" : "") << (f.required ? " required" : "") << '\n';
    }
    const QList<ParadoxIndexDef> indexes = table.indexDefs();
    o << "Indexes:" << (indexes.isEmpty() ? " none" : "") << '\n';
    for (const ParadoxIndexDef &index : indexes) {
        QStringList flags;
        if (index.options & ParadoxIndexDef::Unique)
            flags << QStringLiteral("unique");
        if (index.options & ParadoxIndexDef::CaseInsensitive)
            flags << QStringLiteral("case-insensitive");
        if (index.options & ParadoxIndexDef::Descending)
            flags << QStringLiteral("descending");
        // The primary index has no printed name of its own and shows as (primary).
        o << "  " << (index.isPrimary() ? QStringLiteral("(primary)") : index.name) << ": "
          << index.fields.join(QStringLiteral(", "));
        if (!flags.isEmpty())
            o << " [" << flags.join(QStringLiteral(", ")) << ']';
        o << '\n';
    }
}

// The field objects are fetched once; the loop reads them again after each move of the cursor, so
// they are relied on to give the current record's values.
void printRows(ParadoxTable &table, bool header, qint64 limit)
{
    QTextStream &o = out();
    const int count = table.fieldCount();
    std::vector<ParadoxField> fields;
    for (int i = 0; i < count; ++i)
        fields.push_back(table.field(i));
    if (header) {
        for (int i = 0; i < count; ++i)
            o << (i ? "," : "") << csvField(fields[i].name());
        // Lines end in CRLF as the tool's help text promises for CSV output.
        o << "\r\n";
    }
    qint64 printed = 0;
    // A negative limit means no limit and 0 prints only the header; with limit 2 and five records,
    // printing stops after the second row.
    for (table.first(); !table.eof() && (limit < 0 || printed < limit); table.next(), ++printed) {
        for (int i = 0; i < count; ++i)
            o << (i ? "," : "") << csvField(valueText(fields[i]));
        o << "\r\n";
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tablecat"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSARY_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prints Paradox tables: their rows as CSV (RFC 4180: fields with commas, quotes or line\n"
        "breaks quoted, lines ending in CRLF, a header line of field names), or their structure.\n"
        "NULL values are empty; memo text is printed in full; dates and times are in ISO form\n"
        "(yyyy-MM-dd, HH:mm:ss); binary, formatted memo, OLE, graphic and bytes fields are\n"
        "printed as hexadecimal. The tables are only read.\n"
        "Exit status: 0 when every table was printed, 1 when a table is missing or damaged,\n"
        "2 for wrong arguments."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOptions({
        {QStringLiteral("structure"),
         QStringLiteral("Print the structure (level, code page, block size, record count, keys, next "
                        "auto-increment, fields, indexes) instead of the rows.")},
        {QStringLiteral("rows"),
         QStringLiteral("With --structure: print the rows too, after the structure.")},
        {QStringLiteral("no-header"), QStringLiteral("Leave out the line of field names.")},
        {QStringLiteral("limit"), QStringLiteral("Print at most n rows of each table."), QStringLiteral("n")},
    });
    parser.addPositionalArgument(
        QStringLiteral("table"),
        QStringLiteral("A table's data file (name.db) or its name without extension."),
        QStringLiteral("TABLE..."));
    // parse() is used instead of process() so an argument error gives exit status 2 with the
    // tool's own message.
    if (!parser.parse(QCoreApplication::arguments())) {
        err() << "tablecat: " << parser.errorText() << " See --help." << Qt::endl;
        return 2;
    }
    // showHelp ends the process with status 0, so no code after it runs.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all")))
        parser.showHelp(0);
    if (parser.isSet(version)) {
        out() << "tablecat " TESSARY_VERSION "\n";
        out().flush();
        return 0;
    }

    const QStringList tables = parser.positionalArguments();
    if (tables.isEmpty()) {
        err() << "tablecat: no table given; see --help." << Qt::endl;
        return 2;
    }
    // -1 stands for no limit; any value given must parse as a whole number of 0 or more.
    qint64 limit = -1;
    if (parser.isSet(QStringLiteral("limit"))) {
        bool ok = false;
        limit = parser.value(QStringLiteral("limit")).toLongLong(&ok);
        if (!ok || limit < 0) {
            err() << "tablecat: --limit must be a whole number of 0 or more, not \""
                  << parser.value(QStringLiteral("limit")) << "\"." << Qt::endl;
            return 2;
        }
    }
    const bool structure = parser.isSet(QStringLiteral("structure"));
    // Rows are printed by default; with --structure they are printed only when --rows is also
    // given.
    const bool rows = !structure || parser.isSet(QStringLiteral("rows"));
    const bool header = !parser.isSet(QStringLiteral("no-header"));

    int status = 0;
    for (int n = 0; n < tables.size(); ++n) {
        const QString &arg = tables.at(n);
        // With more than one table, each gets a "==> arg <==" heading, with a blank line before
        // every heading but the first.
        if (tables.size() > 1)
            out() << (n ? "\n" : "") << "==> " << arg << " <==\n";
        // Windows paths and names in any letter case are found as Windows finds them.
        const QFileInfo info(toNativePath(arg));
        // The directory becomes the database name and the file name, with a .db ending removed in
        // any letter case, becomes the table name; data/AllPolls.DB opens table AllPolls in the
        // absolute path of data.
        QString name = info.fileName();
        if (name.endsWith(QStringLiteral(".db"), Qt::CaseInsensitive))
            name.chop(3);
        try {
            ParadoxTable table;
            table.setDatabaseName(info.absolutePath());
            table.setTableName(name);
            table.open();
            if (structure)
                printStructure(table, table.dataFilePath());
            if (structure && rows)
                out() << '\n';
            if (rows)
                printRows(table, header, limit);
            table.close();
        } catch (const std::exception &e) {
            // Rows already written are flushed before the error line so the two streams appear in
            // order.
            out().flush();
            // A DatabaseError's own message is preferred over what(); the failing table sets
            // status 1 but the loop continues with the next table.
            const auto *db = dynamic_cast<const DatabaseError *>(&e);
            err() << "tablecat: " << arg << ": " << (db ? db->message() : QString::fromUtf8(e.what()))
                  << Qt::endl;
            status = 1;
        }
    }
    out().flush();
    return status;
}
