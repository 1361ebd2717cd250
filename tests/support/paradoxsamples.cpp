/*
 * Finds the sample-tables folder: the environment variable when set, otherwise the folder beside
 * the checkout if it exists, otherwise a fixed fallback path.
 */
#include "support/paradoxsamples.h"

#include <QDir>
#include <QFileInfo>

QString paradoxSamplesDir()
{
    const QString fromEnv = qEnvironmentVariable("TESSARY_PARADOX_SAMPLES");
    if (!fromEnv.isEmpty())
        return QDir::cleanPath(fromEnv);
    const QString beside = QDir::cleanPath(QStringLiteral(TESSARY_SOURCE_DIR "/../shared/paradox-samples"));
    return QFileInfo(beside).isDir() ? beside : QStringLiteral("/work/shared/paradox-samples");
}
