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
#include "autorun/rundriver.h"
#include "autorun/runlock.h"
#include "autorun/runlog.h"
#include "ftp/tftp.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <memory>
#include <optional>

namespace {

// The window's summary text for a terminal: native line ends, without the blank lines its empty
// blocks leave at its end.
QString consoleSummary(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    while (text.endsWith(u'\n'))
        text.chop(1);
    return text + u'\n';
}

qint64 fileSize(const QString &windowsPath)
{
    const QFileInfo info(toNativePath(windowsPath));
    return info.exists() ? info.size() : 0;
}

// What a Settings File that cannot be used prints; nothing when it can.
std::optional<QString> problemLine(const AutoRun::SettingsReading &reading)
{
    switch (reading.status) {
    case AutoRun::SettingsReading::Status::Read:
        return std::nullopt;
    case AutoRun::SettingsReading::Status::Missing:
        return QStringLiteral("The Settings File %1 does not exist. Nothing was done (the window makes it when "
                              "its options are first saved; check the path given to --settings).\n")
            .arg(QDir::toNativeSeparators(reading.path));
    case AutoRun::SettingsReading::Status::Unreadable:
        break;
    }
    return AutoRun::settingsProblemText(reading) + QStringLiteral(" Nothing was done.\n");
}

// The unattended side of one run after the run lock was taken: the start-up of the window without
// the window, a console for its dialogs, and a wait for the transfers it started.
class UnattendedSteps {
public:
    UnattendedSteps(const CommandLine &options, QTextStream &out, Clock &clock, AutoRun::RunDriver &driver)
        : m_options(options), m_out(out), m_clock(clock), m_driver(driver), m_ui(out), m_transfers(clock)
    {
    }

    AutoRun::RunResult run()
    {
        AutoRun::RunSteps steps;
        steps.prepare = [this](const SettingsValues &settings, AutoRun::RunResult &result) {
            return prepare(settings, result);
        };
        // No window keeps the rows: the run waits for the transfers it started, each ending by
        // itself or by the stall time-out, and reports the ones that failed.
        steps.hooks.afterDownload = [this](FlowContext &cycle) {
            AutoRun::settleFtpTransfers(cycle.state, m_station, m_driver.ftpLog(),
                                        m_transfers.clientOptions().stallTimeoutMs + 30000);
            for (const AutoRun::FtpRunLog::Entry &entry : m_driver.ftpLog().entries) {
                const auto *upload = qobject_cast<const tFtpUpload *>(entry.started.transfer);
                if (upload && upload->outcome() == FtpOutcome::Completed)
                    m_bytesSent += fileSize(upload->localPath() + upload->fileName());
            }
        };
        steps.cycleEnded = [this](const AutoRun::CycleResult &, AutoRun::RunResult &result) {
            if (!result.stopped.isEmpty()) {
                result.summary = QStringLiteral("ERROR: the Auto Run stopped: ") + result.stopped + u'\n';
                return;
            }
            result.summary = consoleSummary(result.summary);
            result.bytesSent = m_bytesSent;
            if (!m_recoveryComplete)
                result.exitStatus = 1;
        };
        steps.recorded = [this](AutoRun::RunResult &result) {
            if (const auto warning = AutoRun::staleRunWarning(m_driver.settings().values,
                                                               m_driver.settings().path, m_clock))
                result.notes << *warning;
        };
        return m_driver.run(m_station, steps);
    }

private:
    FlowContext *prepare(const SettingsValues &settings, AutoRun::RunResult &result)
    {
        const AliasFileSearch aliasFile = m_options.findAliasFile();
        if (!aliasFile.found) {
            QStringList places;
            for (const QString &place : aliasFile.looked)
                places << QDir::toNativeSeparators(place);
            result.summary = QStringLiteral("ERROR: No alias configuration of Tessary Polling was found (looked for ") +
                             places.join(QStringLiteral(", ")) +
                             QStringLiteral("). Name it with --aliases, or choose it once in the window. "
                                            "Nothing was archived.\n");
            return nullptr;
        }
        const bool loaded = m_aliases.load(aliasFile.path);
        if (!DataDirs::findDataDirectories(m_aliases, m_state)) {
            QString text = QStringLiteral("No Tessary Polling data directory was found in the alias configuration ") +
                           m_aliases.path();
            if (!loaded && !m_aliases.errorString().isEmpty())
                text += QStringLiteral(" (") + m_aliases.errorString() + u')';
            result.summary = text + QStringLiteral(". Nothing was archived.\n");
            return nullptr;
        }

        // What the window reads when it is first shown.
        MainSettings::applyOnShow(m_state, settings);
        Leftovers::tidyAtStartup(m_state, m_aliases);

        m_zipHandlers = std::make_unique<ZipEventHandlers>(m_state, m_ui,
                                                           ZipEventHandlers::fallbackPasswordIn(settings.path()));
        m_zipHandlers->attach(m_zip);
        // Bytes of the archives that went out: a mailed one counts when its send added no error line.
        const MailStep mail = ArchiveMail::mailStep();
        const MailStep countingMail = [this, mail](FlowContext &c, const MailedArchive &archive) {
            const qint64 size = fileSize(archive.path);
            const qsizetype before = c.state.autoRunErrors ? c.state.autoRunErrors->size() : 0;
            mail(c, archive);
            if ((c.state.autoRunErrors ? c.state.autoRunErrors->size() : 0) == before)
                m_bytesSent += size;
        };
        m_ctx.emplace(FlowContext{m_state, m_ui, m_zip, m_aliases, m_clock, settings, countingMail});

        // An alias a previous run left pointing into the Viewing Area is put back before anything is
        // archived, as the window does when it is created.
        ViewingArea::startupCheck(m_ctx->aliases, m_ctx->state, m_ctx->ui);
        // Restores cut short by an earlier run are finished or undone before anything else reads the files.
        const Restore::Recovery recovery = Restore::recoverInterrupted(m_state, m_aliases);
        for (const QString &line : recovery.lines)
            m_out << line << '\n';
        m_recoveryComplete = recovery.complete;

        if (!m_state.autoRun.active) {
            result.summary = QStringLiteral("Auto Run is not active (\"Activate Auto Run/E-Mail\" is off in ") +
                             settings.path() + QStringLiteral("). Nothing was done.\n");
            result.exitStatus = m_recoveryComplete ? 0 : 1;
            return nullptr;
        }
        return &*m_ctx;
    }

    const CommandLine &m_options;
    QTextStream &m_out;
    Clock &m_clock;
    AutoRun::RunDriver &m_driver;
    ConsoleUserInterface m_ui;
    AliasConfig m_aliases;
    AppState m_state;
    ZipComponent m_zip;
    std::unique_ptr<ZipEventHandlers> m_zipHandlers;
    std::optional<FlowContext> m_ctx;
    tFtpControl m_transfers;
    FtpStation m_station{m_transfers, nullptr};
    qint64 m_bytesSent = 0;
    bool m_recoveryComplete = true;
};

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
    return problemLine(AutoRun::readSettings(path));
}

int runUnattended(const CommandLine &options, QTextStream &out, Clock &clock)
{
    const QString settingsPath = options.settingsFile();
    AutoRun::RunDriver driver(settingsPath, clock);

    // A run whose options cannot be known does nothing, and leaves no lock or record of itself.
    if (const std::optional<QString> problem = problemLine(driver.settings())) {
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

    UnattendedSteps steps(options, out, clock, driver);
    const AutoRun::RunResult result = steps.run();
    out << result.summary;
    for (const QString &note : result.notes)
        out << note << '\n';
    out.flush();
    return result.exitStatus;
}
