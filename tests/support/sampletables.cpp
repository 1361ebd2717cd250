#include "support/sampletables.h"

#include <QDir>
#include <QFileInfo>

QString sampleTablesDir()
{
    const QString fromEnv = qEnvironmentVariable("TESSARY_PARADOX_SAMPLES");
    const QString dir = QDir::cleanPath(
        fromEnv.isEmpty() ? QStringLiteral(TESSARY_SOURCE_DIR "/../shared/paradox-samples") : fromEnv);
    return QFileInfo(dir).isDir() ? dir : QString();
}

QString sampleTablesMissing()
{
    return QStringLiteral("no sample tables: set TESSARY_PARADOX_SAMPLES to their folder, or put them in "
                          "../shared/paradox-samples beside the checkout");
}
