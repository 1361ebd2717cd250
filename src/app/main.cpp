#include "autorun/commandline.h"
#include "autorun/archivecare.h"
#include "autorun/runlog.h"
#include "autorun/runstatus.h"
#include "autorun/unattendedrun.h"
#include "base/settingsfile.h"
#include "datadirs/aliasconfig.h"
#include "gui/agentapplication.h"
#include "gui/aliasfileprompt.h"
#include "gui/tfrmmain.h"
#include "platform/clock.h"
#include "platform/datetimetext.h"
#include "platform/display.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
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
        QTextStream(stdout) << commandLineHelp(QStringLiteral("Tessary_Archive_Agent")) << '\n'
                            << filesInUse(early);
        return 0;
    }
    if (early.version) {
        QTextStream(stdout) << "Tessary_Archive_Agent " TESSARY_VERSION "\n";
        return 0;
    }
    if (early.status && !early.autoRun) {
        QCoreApplication app(argc, argv);
        const CommandLine options = parseCommandLine(QCoreApplication::arguments());
        if (reportedUsageError(options, false))
            return 2;
        QTextStream out(stdout);
        const QString settingsPath = options.settingsFile();
        if (const std::optional<QString> problem = settingsFileProblem(settingsPath)) {
            out << *problem;
            return 1;
        }
        const auto format = AutoRun::statusFormatNamed(options.statusFormat.isEmpty() ? QStringLiteral("text")
                                                                                        : options.statusFormat);
        // The machine-readable formats carry nothing but themselves.
        if (*format == AutoRun::StatusFormat::Text)
            out << "Settings File: " << QDir::toNativeSeparators(settingsPath) << '\n';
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

    // Without a display Qt would abort: say so in one line instead, after any usage error.
    if (!displayAvailable(argumentList(argc, argv))) {
        if (reportedUsageError(early, true))
            return 2;
        QTextStream(stderr) << "Tessary_Archive_Agent: the window needs a display and none was found (DISPLAY "
                               "and WAYLAND_DISPLAY are unset); --auto-run and --status need none.\n";
        return 2;
    }

    QApplication app(argc, argv);
    setUpAgentApplication();

    const CommandLine options = parseCommandLine(QCoreApplication::arguments());
    if (reportedUsageError(options, true))
        return 2;
    // The files of this run, decided once here and handed down. The user's own configuration
    // folder is made here, so the first save of an installed copy has a place to go.
    const QString settingsPath = options.settingsFile();
    if (options.settingsPath.isEmpty())
        QDir().mkpath(QFileInfo(settingsPath).absolutePath());
    const AliasFileSearch aliasFile = options.findAliasFile();
    QString aliasPath = aliasFile.path;
    if (!aliasFile.found) {
        // A start from the menu has no alias file yet: ask for it rather than end without a word
        // (and leave the line in the session's log too).
        QStringList places;
        for (const QString &place : aliasFile.looked)
            places << QDir::toNativeSeparators(place);
        QTextStream(stderr) << "No alias file of Tessary Polling was found (looked for "
                            << places.join(QStringLiteral(", ")) << "); asking for it.\n";
        aliasPath = askForAliasFile(aliasFile.looked, settingsPath);
        if (aliasPath.isEmpty())
            return 1;
    }
    AliasConfig aliases;
    aliases.load(aliasPath);

    TfrmMain window(aliases, SystemClock::instance(), settingsPath);
    if (!window.FormCreate())
        return 0; // no register Data Directory: end without a word, write nothing
    window.show();
    return app.exec();
}
