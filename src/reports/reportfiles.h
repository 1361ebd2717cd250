#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The report-file rule: which plain files of a Data Directory's own folder are report files.
namespace ReportFiles {

// True unless the upper-cased name holds ".TXT", "SCHED", "SCRIPTS", "PENDING", "HISTORY",
// "COMMLOG", "KEYVIOL" or "MACHINE": log, key-violation, machine, schedule and script tables and
// the text settings files are not report files; AllPolls and every report table are.
bool isReportFile(const QString &name);

// Names (as spelled on disk, sorted as the folder search gives them) of the plain files directly
// in the folder (Windows or native form) that are report files; subfolders are never looked into.
QStringList reportFilesIn(const QString &folder);

// Deletes the plain files directly in the folder whose names take accepts (all when take is
// empty); onDeleted runs after each file deleted. Returns the names of the files that stayed.
QStringList deletePlainFiles(const QString &folder, const std::function<bool(const QString &name)> &take,
                             const std::function<void()> &onDeleted);

} // namespace ReportFiles
