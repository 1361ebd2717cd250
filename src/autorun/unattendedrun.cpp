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

#include <QTextStream>

#include <exception>

namespace {

QString nativeLineEnds(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

int runUnattended(const CommandLine &options)
{
    QTextStream out(stdout);
    return runUnattended(options, out);
}

int runUnattended(const CommandLine &options, QTextStream &out)
{
    applyCommandLine(options);

    AliasConfig aliases;
    const bool loaded = aliases.load(AliasConfig::aliasFilePath());
    AppState state;
    if (!DataDirs::findDataDirectories(aliases, state)) {
        out << "No Tessary Polling data directory was found in the alias configuration " << aliases.path();
        if (!loaded && !aliases.errorString().isEmpty())
            out << " (" << aliases.errorString() << ")";
        out << ". Nothing was archived.\n";
        out.flush();
        return 1;
    }

    // What the window reads when it is first shown, read once for the whole run. A file that
    // cannot be read leaves the run's options unknown: nothing is done and the run fails.
    const SettingsFile file;
    QString settingsError;
    const std::optional<SettingsValues> settings = file.readValues(&settingsError);
    if (!settings) {
        out << "The Settings File cannot be read: " << settingsError << " Nothing was done.\n";
        out.flush();
        return 1;
    }
    MainSettings::applyOnShow(state, *settings);
    Leftovers::tidyAtStartup(state, aliases);

    ConsoleUserInterface ui(out);
    ArchiveMail::install();
    ZipComponent zip;
    ZipEventHandlers zipHandlers(state, ui);
    zipHandlers.attach(zip);
    FlowContext ctx{state, ui, zip, aliases, SystemClock::instance(), *settings};

    // An alias a previous run left pointing into the Viewing Area is put back before anything is
    // archived, as the window does when it is created.
    ViewingArea::startupCheck(ctx.aliases, ctx.state, ctx.ui);
    // Restores cut short by an earlier run are finished or undone before anything else reads the files.
    const Restore::Recovery recovery = Restore::recoverInterrupted(state, aliases);
    for (const QString &line : recovery.lines)
        out << line << '\n';

    if (!state.autoRun.active) {
        out << "Auto Run is not active (\"Activate Auto Run/E-Mail\" is off in " << file.path()
            << "). Nothing was done.\n";
        out.flush();
        return recovery.complete ? 0 : 1;
    }

    // No window keeps the rows: the run waits for the transfers it started, each ending by itself
    // or by the stall time-out, and reports the ones that failed.
    tFtpControl transfers(SystemClock::instance());
    FtpStation station{transfers, nullptr};
    AutoRun::FtpRunLog ftpLog;
    AutoRun::Registry registry = AutoRun::Registry::standard();
    AutoRun::addFtpRunners(registry, station, &ftpLog);
    AutoRun::CycleHooks hooks;
    hooks.afterDownload = [&](FlowContext &cycle) {
        AutoRun::settleFtpTransfers(cycle.state, station, ftpLog, transfers.clientOptions().stallTimeoutMs + 30000);
    };

    AutoRun::CycleResult result;
    try {
        result = AutoRun::runCycle(ctx, registry, hooks);
    } catch (const std::exception &e) {
        out << "ERROR: the Auto Run stopped: " << QString::fromLocal8Bit(e.what()) << '\n';
        out.flush();
        return 1;
    }
    out << nativeLineEnds(result.summary);
    out.flush();
    return result.succeeded() && recovery.complete ? 0 : 1;
}
