#include "autorun/unattendedrun.h"

#include "archive/leftovers.h"
#include "archive/zipcomponent.h"
#include "archive/zipeventhandlers.h"
#include "autorun/autoruncycle.h"
#include "autorun/autorunftp.h"
#include "ftp/tftpcontrol.h"
#include "autorun/consoleuserinterface.h"
#include "datadirs/aliasconfig.h"
#include "datadirs/datadirectories.h"
#include "mail/archivemail.h"
#include "view/viewingarea.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "autorun/commandline.h"
#include "autorun/mainsettings.h"
#include "base/settingsfile.h"
#include "restore/restorerecovery.h"
#include "autorun/runlock.h"
#include "autorun/runlog.h"
#include "autorun/runstatus.h"
#include "ftp/tftp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <exception>

namespace {

QString unreadableSettingsLine(const QString &reason)
{
    return QStringLiteral("The Settings File cannot be read: ") + reason + QStringLiteral(" Nothing was done.\n");
}

// The window's summary text for a terminal: native line ends, without the blank lines its empty
// blocks leave at its end.
QString consoleSummary(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    while (text.endsWith(u'\n'))
        text.chop(1);
    return text + u'\n';
}

// What a run made and sent, for its record; -1 where it did not get that far.
struct RunNumbers {
    qint64 archivesMade = -1;
    qint64 bytesSent = -1;
};

qint64 fileSize(const QString &windowsPath)
{
    const QFileInfo info(toNativePath(windowsPath));
    return info.exists() ? info.size() : 0;
}

// One run after the run lock was taken; summary gets what the run printed as its result.
int runOnce(const CommandLine &options, QTextStream &out, Clock &clock, QString &summary, RunNumbers &numbers)
{
    // Every way out prints its result and keeps it for the record.
    const auto finish = [&out, &summary](const QString &text, int status) {
        summary = text;
        out << text;
        out.flush();
        return status;
    };

    const AliasFileSearch aliasFile = options.findAliasFile();
    if (!aliasFile.found) {
        QStringList places;
        for (const QString &place : aliasFile.looked)
            places << QDir::toNativeSeparators(place);
        return finish(QStringLiteral("ERROR: No alias configuration of Tessary Polling was found (looked for ") +
                          places.join(QStringLiteral(", ")) +
                          QStringLiteral("). Name it with --aliases, or choose it once in the window. "
                                         "Nothing was archived.\n"),
                      1);
    }
    AliasConfig aliases;
    const bool loaded = aliases.load(aliasFile.path);
    AppState state;
    if (!DataDirs::findDataDirectories(aliases, state)) {
        QString text = QStringLiteral("No Tessary Polling data directory was found in the alias configuration ") +
                       aliases.path();
        if (!loaded && !aliases.errorString().isEmpty())
            text += QStringLiteral(" (") + aliases.errorString() + u')';
        return finish(text + QStringLiteral(". Nothing was archived.\n"), 1);
    }

    // What the window reads when it is first shown, read once for the whole run (checked before
    // the run began; a file changed since then fails the run here).
    const SettingsFile file(options.settingsFile());
    QString settingsError;
    const std::optional<SettingsValues> settings = file.readValues(&settingsError);
    if (!settings)
        return finish(unreadableSettingsLine(settingsError), 1);
    MainSettings::applyOnShow(state, *settings);
    Leftovers::tidyAtStartup(state, aliases);

    ConsoleUserInterface ui(out);
    ZipComponent zip;
    ZipEventHandlers zipHandlers(state, ui, ZipEventHandlers::fallbackPasswordIn(file.path()));
    zipHandlers.attach(zip);
    // Bytes of the archives that went out: a mailed one counts when its send added no error line.
    qint64 bytesSent = 0;
    const MailStep mail = ArchiveMail::mailStep();
    const MailStep countingMail = [&bytesSent, mail](FlowContext &c, const MailedArchive &archive) {
        const qint64 size = fileSize(archive.path);
        const qsizetype before = c.state.autoRunErrors ? c.state.autoRunErrors->size() : 0;
        mail(c, archive);
        if ((c.state.autoRunErrors ? c.state.autoRunErrors->size() : 0) == before)
            bytesSent += size;
    };
    FlowContext ctx{state, ui, zip, aliases, clock, *settings, countingMail};

    // An alias a previous run left pointing into the Viewing Area is put back before anything is
    // archived, as the window does when it is created.
    ViewingArea::startupCheck(ctx.aliases, ctx.state, ctx.ui);
    // Restores cut short by an earlier run are finished or undone before anything else reads the files.
    const Restore::Recovery recovery = Restore::recoverInterrupted(state, aliases);
    for (const QString &line : recovery.lines)
        out << line << '\n';

    if (!state.autoRun.active)
        return finish(QStringLiteral("Auto Run is not active (\"Activate Auto Run/E-Mail\" is off in ") + file.path() +
                          QStringLiteral("). Nothing was done.\n"),
                      recovery.complete ? 0 : 1);

    // No window keeps the rows: the run waits for the transfers it started, each ending by itself
    // or by the stall time-out, and reports the ones that failed.
    tFtpControl transfers(clock);
    FtpStation station{transfers, nullptr};
    AutoRun::FtpRunLog ftpLog;
    AutoRun::Registry registry = AutoRun::Registry::standard();
    AutoRun::addFtpRunners(registry, station, &ftpLog);
    AutoRun::CycleHooks hooks;
    hooks.afterDownload = [&](FlowContext &cycle) {
        AutoRun::settleFtpTransfers(cycle.state, station, ftpLog, transfers.clientOptions().stallTimeoutMs + 30000);
        for (const AutoRun::FtpRunLog::Entry &entry : ftpLog.entries) {
            const auto *upload = qobject_cast<const tFtpUpload *>(entry.started.transfer);
            if (upload && upload->outcome() == FtpOutcome::Completed)
                bytesSent += fileSize(upload->localPath() + upload->fileName());
        }
    };

    AutoRun::CycleResult result;
    try {
        result = AutoRun::runCycle(ctx, registry, hooks);
    } catch (const std::exception &e) {
        return finish(QStringLiteral("ERROR: the Auto Run stopped: ") + QString::fromLocal8Bit(e.what()) + u'\n', 1);
    }
    numbers.archivesMade = result.archivesMade;
    numbers.bytesSent = bytesSent;
    return finish(consoleSummary(result.summary), result.succeeded() && recovery.complete ? 0 : 1);
}

} // namespace

int runUnattended(const CommandLine &options)
{
    QTextStream out(stdout);
    return runUnattended(options, out);
}

int runUnattended(const CommandLine &options, QTextStream &out)
{
    return runUnattended(options, out, SystemClock::instance());
}

std::optional<QString> settingsFileProblem(const QString &path)
{
    QByteArray bytes;
    QString error;
    switch (readSmallFile(path, &bytes, &error)) {
    case TextFileRead::Missing:
        return QStringLiteral("The Settings File %1 does not exist. Nothing was done (the window makes it when "
                              "its options are first saved; check the path given to --settings).\n")
            .arg(QDir::toNativeSeparators(path));
    case TextFileRead::Failed:
        return unreadableSettingsLine(error);
    case TextFileRead::Read:
        break;
    }
    // The window takes a damaged file as defaults; a run would take it as "Active off" and succeed.
    if (const std::optional<QString> reason = notIniText(bytes))
        return unreadableSettingsLine(QStringLiteral("'%1' is not a readable settings file: %2.").arg(path, *reason));
    return std::nullopt;
}

int runUnattended(const CommandLine &options, QTextStream &out, Clock &clock)
{
    const QString settingsPath = options.settingsFile();

    // A run whose options cannot be known does nothing, and leaves no lock or record of itself.
    if (const std::optional<QString> problem = settingsFileProblem(settingsPath)) {
        out << *problem;
        out.flush();
        return 1;
    }

    // An overlapping schedule must not run one cycle twice: the second run stops at once.
    const RunLock runLock(settingsPath);
    if (runLock.status() == RunLock::Status::Busy) {
        out << "Another unattended run on the Settings File " << QDir::toNativeSeparators(settingsPath)
            << " is still running, so this one did not start. Nothing was done.\n";
        out.flush();
        return RunRefusedStatus;
    }
    if (runLock.status() == RunLock::Status::Unavailable) {
        // The job lock still keeps the jobs of two runs apart; this run goes on.
        out << "WARNING: The run lock " << QDir::toNativeSeparators(runLock.path()) << " cannot be made ("
            << runLock.reason() << "), so a second run on this Settings File would not be stopped.\n";
    }

    AutoRun::RunLog log(settingsPath);
    AutoRun::RunRecord record;
    record.start = clock.now();
    record.id = QStringLiteral("%1-%2").arg(record.start.toMSecsSinceEpoch()).arg(QCoreApplication::applicationPid());
    record.kind = AutoRun::RunRecord::Kind::Started;
    QString logError;
    bool recorded = log.append(record, &logError);

    QString summary;
    RunNumbers numbers;
    int status = runOnce(options, out, clock, summary, numbers);

    record.kind = AutoRun::RunRecord::Kind::Finished;
    record.end = clock.now();
    record.exitStatus = status;
    record.summary = summary;
    record.archivesMade = numbers.archivesMade;
    record.bytesSent = numbers.bytesSent;
    recorded = log.append(record, recorded ? &logError : nullptr) && recorded;
    if (!recorded) {
        // Unrecorded runs would later look like missing ones: the scheduler hears of it now.
        out << "ERROR: This run could not be recorded in " << QDir::toNativeSeparators(log.path()) << ": "
            << logError << '\n';
        if (status == 0)
            status = 1;
    }
    if (const auto warning = AutoRun::staleRunWarning(SettingsFile(settingsPath), settingsPath, clock))
        out << *warning << '\n';
    QString metricsError;
    if (!AutoRun::writeMetricsFile(SettingsFile(settingsPath), settingsPath, clock, &metricsError)) {
        // A monitor reading an old file would think all is well.
        out << "ERROR: The metrics file could not be written: " << metricsError << '\n';
        if (status == 0)
            status = 1;
    }
    out.flush();
    return status;
}
