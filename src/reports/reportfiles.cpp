#include "reports/reportfiles.h"

#include "archive/archivecategories.h"
#include "platform/filesearch.h"

namespace ReportFiles {

bool isReportFile(const QString &name)
{
    // The Report Files archive leaves out the same names but packs the Machine tables along.
    return ArchiveCategories::isReportFile(name) && !name.toUpper().contains(QLatin1String("MACHINE"));
}

QStringList reportFilesIn(const QString &folder)
{
    QStringList names;
    for (const FoundFile &entry : findEntries(folder, QStringLiteral("*.*"), FileAttr::AnyFile)) {
        if (!(entry.attributes & FileAttr::Directory) && isReportFile(entry.name))
            names << entry.name;
    }
    return names;
}

} // namespace ReportFiles
