/*
 * Locates the sample tables once per process, and supplies the skip message and the CI switch that
 * SKIP_WITHOUT_SAMPLE_TABLES uses. The folder counts only when it exists and holds at least one
 * .db file somewhere below it.
 */
#include "support/sampletables.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

QString sampleTablesDir()
{
    // Looked for once: an empty or wrong folder counts as none rather than failing every table.
    static const QString found = [] {
        const QString fromEnv = qEnvironmentVariable("TESSARY_PARADOX_SAMPLES");
        const QString dir = QDir::cleanPath(
            fromEnv.isEmpty() ? QStringLiteral(TESSARY_SOURCE_DIR "/../shared/paradox-samples") : fromEnv);
        if (!QFileInfo(dir).isDir())
            return QString();
        // Subfolders are searched too, and a single table is enough.
        QDirIterator tables(dir, {QStringLiteral("*.db")}, QDir::Files, QDirIterator::Subdirectories);
        return tables.hasNext() ? dir : QString();
    }();
    return found;
}

QString sampleTablesMissing()
{
    return QStringLiteral("no sample tables: set TESSARY_PARADOX_SAMPLES to their folder, or put them in "
                          "../shared/paradox-samples beside the checkout");
}

bool sampleTablesRequired()
{
    // Only the exact value "1" requires the tables. Any other value, or none, lets tests skip.
    return qEnvironmentVariable("TESSARY_REQUIRE_SAMPLES") == QLatin1String("1");
}
