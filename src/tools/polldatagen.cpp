// polldatagen: makes a Data Directory of realistic polling data (and the sibling products'
// folders) for tests, demonstrations and benchmarks.

#include "tools/polldatagenerator.h"
#include "platform/paths.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QTextStream>

#include <exception>

namespace {

// One static stream per channel, so all output goes through the same buffer, which is flushed
// before each return.
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

int fail(const QString &message)
{
    // Status 1 is for failures while generating; usage() gives 2 for wrong arguments.
    err() << "polldatagen: " << message << Qt::endl;
    return 1;
}

// Wrong arguments: exit status 2, as tablecat.
int usage(const QString &message)
{
    err() << "polldatagen: " << message << Qt::endl;
    return 2;
}

// A whole number from an option, within limits.
bool intOption(const QCommandLineParser &parser, const QString &name, int lo, int hi, int *value,
               QString *error)
{
    // An absent option leaves *value at its default and counts as success.
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    // Read as 64-bit, so 3000000000 fails the range test instead of wrapping. Text that is not a
    // number sets ok false. For example, --days 0 gives "--days must be a whole number from 1 to
    // 36500, not "0"."
    const qlonglong v = parser.value(name).toLongLong(&ok);
    if (!ok || v < lo || v > hi) {
        *error = QStringLiteral("--%1 must be a whole number from %2 to %3, not \"%4\".")
                     .arg(name)
                     .arg(lo)
                     .arg(hi)
                     .arg(parser.value(name));
        return false;
    }
    *value = int(v);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("polldatagen"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSARY_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Makes a polling Data Directory with realistic data: AllPolls and report tables, the log,\n"
        "machine, script and schedule tables, the settings text files, \"Program Data\" and\n"
        "\"Program Exports\". With --siblings it also makes the folders of Snapwell, Ferrow\n"
        "Interface V2, Brackwater and Tessary Inventory. Folders must be new or empty.\n"
        "The same options and seed always give the same data."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOptions({
        {QStringLiteral("out"), QStringLiteral("Data Directory to make."), QStringLiteral("dir")},
        {QStringLiteral("brand"), QStringLiteral("CRS, Samsung, Sharp or TEC (default CRS)."),
         QStringLiteral("brand")},
        {QStringLiteral("days"), QStringLiteral("Days of polls (default 30)."), QStringLiteral("n")},
        {QStringLiteral("polls-per-day"), QStringLiteral("AllPolls rows per day (default 4)."),
         QStringLiteral("n")},
        {QStringLiteral("rows"), QStringLiteral("Report rows per poll, on average (default 20)."),
         QStringLiteral("n")},
        {QStringLiteral("report-tables"),
         QStringLiteral("Fill only the first n report tables of the brand (default: all)."),
         QStringLiteral("n")},
        {QStringLiteral("seed"), QStringLiteral("Seed of the random values (default 1)."),
         QStringLiteral("n")},
        {QStringLiteral("last-day"), QStringLiteral("Date of the last polls, yyyy-MM-dd (default today)."),
         QStringLiteral("date")},
        {QStringLiteral("lock-files"),
         QStringLiteral(
             "Leave PARADOX.LCK and PDOXUSRS.LCK in the Data Directory, as a running polling program does.")},
        {QStringLiteral("siblings"), QStringLiteral("Folder in which to make the sibling products' folders."),
         QStringLiteral("dir")},
    });
    // Not process(): its messages name the program by its full path and end with status 1.
    if (!parser.parse(QCoreApplication::arguments()))
        return usage(parser.errorText() + QStringLiteral(" See --help."));
    // showHelp exits the process with status 0 and does not return. --help-all is the other name
    // Qt's help option accepts.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all")))
        parser.showHelp(0);
    if (parser.isSet(version)) {
        // The version macro is a string literal joined to the text at compile time.
        out() << "polldatagen " TESSARY_VERSION "\n";
        out().flush();
        return 0;
    }

    if (!parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("unexpected argument \"%1\"; see --help.")
                        .arg(parser.positionalArguments().first()));
    // At least one of the two outputs is required.
    if (!parser.isSet(QStringLiteral("out")) && !parser.isSet(QStringLiteral("siblings")))
        return usage(QStringLiteral("give --out DIR, --siblings DIR or both; see --help."));
    if (!parser.isSet(QStringLiteral("out"))) {
        // These options only shape the Data Directory. --seed and --last-day are allowed alone
        // because the sibling folders use them too.
        for (const char *name : {"brand", "days", "polls-per-day", "rows", "report-tables", "lock-files"}) {
            if (parser.isSet(QLatin1String(name)))
                return usage(QStringLiteral("--%1 needs --out.").arg(QLatin1String(name)));
        }
    }

    PollDataOptions options;
    QString error;
    // Short-circuits, so only the first bad option is reported, in the error text that call set.
    // --report-tables accepts 0.
    if (!intOption(parser, QStringLiteral("days"), 1, 36500, &options.days, &error) ||
        !intOption(parser, QStringLiteral("polls-per-day"), 1, 100000, &options.pollsPerDay, &error) ||
        !intOption(parser, QStringLiteral("rows"), 1, 10000000, &options.rowsPerReport, &error) ||
        !intOption(parser, QStringLiteral("report-tables"), 0, 1000, &options.reportTables, &error))
        return usage(error);
    if (parser.isSet(QStringLiteral("seed"))) {
        bool ok = false;
        // toUInt accepts 0 to 4294967295; a negative or larger value sets ok false.
        options.seed = parser.value(QStringLiteral("seed")).toUInt(&ok);
        if (!ok)
            return usage(QStringLiteral("--seed must be a whole number from 0 to 4294967295, not \"%1\".")
                            .arg(parser.value(QStringLiteral("seed"))));
    }
    if (parser.isSet(QStringLiteral("last-day"))) {
        // An impossible date such as 2023-02-30 yields an invalid QDate and is refused.
        options.lastDay =
            QDate::fromString(parser.value(QStringLiteral("last-day")), QStringLiteral("yyyy-MM-dd"));
        if (!options.lastDay.isValid())
            return usage(QStringLiteral("--last-day must be a date as yyyy-MM-dd, not \"%1\".")
                            .arg(parser.value(QStringLiteral("last-day"))));
    }
    if (parser.isSet(QStringLiteral("brand"))) {
        // An empty result means the name matched none of the four brands.
        options.brand = pollDataBrand(parser.value(QStringLiteral("brand")));
        if (options.brand.isEmpty())
            return usage(QStringLiteral("unknown brand \"%1\"; use CRS, Samsung, Sharp or TEC.")
                            .arg(parser.value(QStringLiteral("brand"))));
    }
    // A flag without a value: present or not.
    options.lockFiles = parser.isSet(QStringLiteral("lock-files"));
    // Windows paths (D:\Poll\CRS) land in the Wine prefix, as the polling software sees them.
    const QString siblings = toNativePath(parser.value(QStringLiteral("siblings")));

    try {
        if (parser.isSet(QStringLiteral("out"))) {
            options.folder = toNativePath(parser.value(QStringLiteral("out")));
            // An empty result from toNativePath means the given path cannot be used.
            if (options.folder.isEmpty())
                return fail(QStringLiteral("--out \"%1\" is not a usable path.")
                                .arg(parser.value(QStringLiteral("out"))));
            const PollDataSummary s = generatePollData(options);
            out() << "Data Directory " << s.folder << " (" << s.brand << "): " << s.polls << " polls, "
                  << s.reportRows << " report rows, " << s.files.size() << " files\n";
            out() << "Tables:\n";
            for (auto it = s.tableRows.cbegin(); it != s.tableRows.cend(); ++it)
                out() << "  " << it.key() << ": " << it.value() << " rows\n";
            out() << "Program IDs: " << s.programIds.join(QStringLiteral(", ")) << '\n';
            // Warnings go to stderr after the summary has been written to stdout.
            for (const QString &w : s.warnings)
                err() << "polldatagen: warning: " << w << Qt::endl;
        }
        // Also reached with --out alone; the check on an empty path decides whether sibling
        // folders are made.
        if (!siblings.isEmpty()) {
            // Same seed and last day as the Data Directory, so both outputs agree from run to run.
            const SiblingProductFolders f = generateSiblingProducts(siblings, options.seed, options.lastDay);
            out() << "Sibling products in " << siblings << ":\n"
                  << "  Snapwell: " << f.snapwell << '\n'
                  << "  Ferrow Interface V2: " << f.ferrow << '\n'
                  << "  Brackwater: " << f.brackwater << '\n'
                  << "  Tessary Inventory: " << f.inventory << '\n';
        }
    } catch (const PollDataError &e) {
        // Flushes the partial summary first, so it comes before the error message.
        out().flush();
        return fail(e.message());
    } catch (const std::exception &e) {
        out().flush();
        return fail(QString::fromUtf8(e.what()));
    }
    out().flush();
    return 0;
}
