/*
 * Adds upload and download runners for each category that start transfers through FtpFlows and,
 * when a log is given, record each transfer or problem they start. After the phases,
 * noteFtpOutcomes walks that log and brings UploadedFiles and DownloadedFiles in line with how
 * each transfer ended, turning failures into Auto Run error lines. waitForFtpTransfers keeps
 * events running until the station's transfers close or stop changing, and settleFtpTransfers
 * chains the wait and the reckoning for a run without a window.
 */
#include "autorun/autorunftp.h"

#include "datadirs/datadirectories.h"
#include "ftp/tftpcontrol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

namespace AutoRun {

namespace {

// What the transfers show while they work; a change is progress.
QString activity(const tFtpControl &control)
{
    // Each transfer adds its progress number, its status text and a bar, so 40 with "Sending"
    // gives "40Sending|"; any change in either counts as activity.
    QString text;
    for (tFtp *transfer : control.transfers())
        text += QString::number(transfer->row().progressPosition) + transfer->row().statusText + u'|';
    return text;
}

void removeFirst(std::optional<QStringList> &list, const QString &line)
{
    // Removes only the first equal line; an absent list is left alone.
    if (list)
        list->removeOne(line);
}

} // namespace

void addFtpRunners(Registry &registry, FtpStation &station, FtpRunLog *log)
{
    const auto note = [log](bool upload, const FtpFlows::Started &started) {
        // Starts of kind Nothing or SidePanel are never logged, and nothing is logged when log is
        // null.
        if (log && started.kind != FtpFlows::Started::Nothing && started.kind != FtpFlows::Started::SidePanel)
            log->entries.append({upload, started});
    };
    for (const Category category : CategoryTable::keyOrder()) {
        // The station is captured by reference, so it has to outlive the registry that holds these
        // runners.
        registry.add(Phase::Upload, category, [&station, category, note](FlowContext &ctx) {
            FtpFlows::Started started = FtpFlows::uploadListItem(ctx, station, category);
            // The list click handed the category over to the side panel: sibling categories then
            // capture and upload, the others upload PLU files for the Program IDs.
            if (started.kind == FtpFlows::Started::SidePanel) {
                if (CategoryTable::row(category).source == CategorySource::Sibling) {
                    started = FtpFlows::captureUpload(ctx, station, category);
                } else {
                    // "FTP All": every Program ID of the list, checked.
                    FtpFlows::fillProgramIds(ctx, {});
                    started = FtpFlows::pluUpload(ctx, station, ctx.state.programIdList);
                }
            }
            note(true, started);
        });
        registry.add(Phase::Download, category, [&station, category, note](FlowContext &ctx) {
            note(false, FtpFlows::downloadListItem(ctx, station, category));
        });
    }
}

void waitForFtpTransfers(FtpStation &station, int idleLimitMs)
{
    QElapsedTimer idle;
    idle.start();
    QString last = activity(station.control);
    // The idle timer restarts on each change, so a transfer that keeps moving can run well past
    // idleLimitMs in total.
    while (!station.control.allClosed() && idle.elapsed() < idleLimitMs) {
        // Up to 50 ms of events, then a 5 ms sleep, so the loop neither blocks the transfers nor
        // spins hot.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
        const QString now = activity(station.control);
        if (now != last) {
            last = now;
            idle.restart();
        }
    }
}

void noteFtpOutcomes(AppState &state, const FtpRunLog &log, StillRunning running)
{
    for (const FtpRunLog::Entry &entry : log.entries) {
        const FtpFlows::Started &started = entry.started;
        std::optional<QStringList> &list = entry.upload ? state.uploadedFiles : state.downloadedFiles;
        QString reason = started.reason;
        // A null result for uploads and for any transfer that is not a download, which skips the
        // per-file lines.
        const auto *download = qobject_cast<const tFtpDownload *>(started.transfer);
        if (started.kind == FtpFlows::Started::Transfer && download &&
            download->outcome() != FtpOutcome::Running) {
            // Each entry that was not brought home has a line of its own.
            for (const FtpFileProblem &problem : download->problems())
                DataDirs::addAutoRunError(state, QStringLiteral("%1: Auto FTP Downloading %2: %3: %4")
                                                     .arg(problem.skipped ? QStringLiteral("FILE SKIPPED")
                                                                          : QStringLiteral("ERROR"),
                                                          started.name, problem.name, problem.reason));
            // Only when no file came in and the download was not aborted; an aborted download
            // falls through to the general error line.
            if (!download->problems().isEmpty() && download->retrievedCount() == 0 &&
                download->outcome() != FtpOutcome::Aborted) {
                // Nothing was downloaded, and the lines above said why.
                removeFirst(list, started.line);
                continue;
            }
        }
        if (started.kind == FtpFlows::Started::Transfer && started.transfer) {
            const FtpOutcome outcome = started.transfer->outcome();
            // A finished transfer, including a download that found no files, keeps its line in the
            // list.
            if (outcome == FtpOutcome::Completed || outcome == FtpOutcome::NoFiles)
                continue;
            if (outcome == FtpOutcome::Running && running == StillRunning::Mark) {
                if (list) {
                    // A line that is no longer in the list gets no mark and produces no error.
                    const qsizetype at = list->indexOf(started.line);
                    if (at >= 0)
                        (*list)[at] += QStringLiteral(" (still running)");
                }
                continue;
            }
            // With StillRunning::Error a transfer still running is reported as timed out; any
            // other outcome carries the transfer's own reason.
            reason = outcome == FtpOutcome::Running ? QStringLiteral("Transfer timed out")
                                                    : started.transfer->reason();
        }
        // Also reached directly by logged starts that are not transfers, which carry their reason
        // in started.reason.
        removeFirst(list, started.line);
        const QString what = entry.upload ? QStringLiteral("Uploading") : QStringLiteral("Downloading");
        // The transfer's caption is used only when the start has no name and a transfer exists;
        // for example "ERROR: Auto FTP Uploading Log Files: refused".
        const QString name = !started.name.isEmpty() || !started.transfer ? started.name
                                                                           : started.transfer->caption();
        QString line = QStringLiteral("ERROR: Auto FTP %1 %2").arg(what, name);
        if (!reason.isEmpty())
            line += QStringLiteral(": ") + reason;
        DataDirs::addAutoRunError(state, line);
    }
}

void settleFtpTransfers(AppState &state, FtpStation &station, const FtpRunLog &log, int idleLimitMs)
{
    waitForFtpTransfers(station, idleLimitMs);
    // The wait has already ended, so anything still running now becomes a timed-out error rather
    // than a marked line.
    noteFtpOutcomes(state, log, StillRunning::Error);
}

} // namespace AutoRun
