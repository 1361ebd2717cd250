#include "autorun/commandline.h"
#include "autorun/archivecare.h"
#include "autorun/runlog.h"
#include "autorun/runstatus.h"
#include "autorun/unattendedrun.h"
#include "base/settingsfile.h"
#include "datadirs/aliasconfig.h"
#include "gui/agentapplication.h"
#include "gui/tfrmmain.h"
#include "platform/clock.h"
#include "platform/datetimetext.h"

#include <QApplication>
#include <QTextStream>

static QStringList argumentList(int argc, char **argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

// Prints what the command line got wrong; false when it was understood.
static bool reportedUsageError(const CommandLine &options, bool withHelp)
{
    if (options.error.isEmpty() && options.unknown.isEmpty())
        return false;
    QTextStream err(stderr);
    err << (options.error.isEmpty()
                ? QStringLiteral("Unknown option: ") + options.unknown.join(QLatin1Char(' '))
                : options.error)
        << '\n';
    if (withHelp)
        err << commandLineHelp(QStringLiteral("Tessary_Archive_Agent"));
    return true;
}

int main(int argc, char **argv)
{
    readTimeZoneOnce();
    // Help and the unattended run need no display: neither creates a window.
    const CommandLine early = parseCommandLine(argumentList(argc, argv));
    if (early.help) {
        QTextStream(stdout) << commandLineHelp(QStringLiteral("Tessary_Archive_Agent"));
        return 0;
    }
    if (early.status && !early.autoRun) {
        QCoreApplication app(argc, argv);
        const CommandLine options = parseCommandLine(QCoreApplication::arguments());
        if (reportedUsageError(options, false))
            return 2;
        QTextStream out(stdout);
        const QString settingsPath = options.settingsFile();
        const auto format = AutoRun::statusFormatNamed(options.statusFormat.isEmpty() ? QStringLiteral("text")
                                                                                        : options.statusFormat);
        return AutoRun::printStatusAs(*format, SettingsFile(settingsPath), settingsPath, SystemClock::instance(), out);
    }
    // Checking archives and planning their removal need no display either.
    if ((early.verify || early.retentionPlan) && !early.autoRun) {
        QCoreApplication app(argc, argv);
        const CommandLine options = parseCommandLine(QCoreApplication::arguments());
        if (reportedUsageError(options, false))
            return 2;
        return runArchiveCare(options);
    }
    if (early.autoRun) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Tessary Archive Agent"));
        const CommandLine options = parseCommandLine(QCoreApplication::arguments());
        if (reportedUsageError(options, false))
            return 2;
        return runUnattended(options);
    }

    QApplication app(argc, argv);
    setUpAgentApplication();

    const CommandLine options = parseCommandLine(QCoreApplication::arguments());
    if (reportedUsageError(options, true))
        return 2;
    // The files of this run, decided once here and handed down.
    AliasConfig aliases;
    aliases.load(options.aliasFile());

    TfrmMain window(aliases, SystemClock::instance(), options.settingsFile());
    if (!window.FormCreate())
        return 0; // no register Data Directory: end without a word, write nothing
    window.show();
    return app.exec();
}
