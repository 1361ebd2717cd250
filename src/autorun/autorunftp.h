#pragma once

#include "autorun/autoruncycle.h"
#include "ftp/ftpflows.h"

#include <QList>

// The upload and download phases of the Auto Run cycle, and what a run without a window does with
// the transfers they started.
namespace AutoRun {

// What the FTP phases started, in order.
struct FtpRunLog {
    struct Entry {
        bool upload = true;
        FtpFlows::Started started;
    };
    QList<Entry> entries;
};

// Adds the handlers of the upload and download phases; each click's outcome is noted in log when
// one is given.
void addFtpRunners(Registry &registry, FtpStation &station, FtpRunLog *log = nullptr);

// Waits, events running, until every transfer of the station has closed, or until none of them
// moved for idleLimitMs. Then UploadedFiles and DownloadedFiles keep only the transfers that
// finished (a download that found no file finished too); each other one, and each download the
// default site refused, becomes an error line with its reason.
void settleFtpTransfers(AppState &state, FtpStation &station, const FtpRunLog &log, int idleLimitMs);

} // namespace AutoRun
