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
// moved for idleLimitMs.
void waitForFtpTransfers(FtpStation &station, int idleLimitMs);

// What a transfer that is still running when the summary is built becomes: an error line (a run
// without a window has waited for it already) or its own line marked " (still running)" (the
// window's rows go on showing it).
enum class StillRunning { Error, Mark };

// UploadedFiles and DownloadedFiles keep the transfers that finished (a download that found no
// file finished too); each one that failed, and each download the default site refused, becomes an
// error line with its reason; a running one is treated as `running` says.
void noteFtpOutcomes(AppState &state, const FtpRunLog &log, StillRunning running);

// waitForFtpTransfers, then noteFtpOutcomes with every transfer still running an error.
void settleFtpTransfers(AppState &state, FtpStation &station, const FtpRunLog &log, int idleLimitMs);

} // namespace AutoRun
