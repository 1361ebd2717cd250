#pragma once

#include <QString>

// The Staging Folder: every file goes into an archive as a copy made here, never from its own
// folder, so the archive never reads a table the polling software is writing at that moment.
namespace Staging {

// "C:\tmpArchive\"
QString stagingFolder();

// Copies source to stagingPath and gives back stagingPath in resultPath. A copy that fails is
// reported: false, with a readable reason in error, so the file is never counted as archived.
bool copyToStaging(const QString &source, const QString &stagingPath, QString *resultPath = nullptr,
                   QString *error = nullptr);

// Deletes every plain file directly in the Staging Folder (subfolders and their contents stay),
// then removes the folder, which quietly stays when it is not empty.
void clearStagingFolder();

} // namespace Staging
