/*
 * Starts the agent. It names the application, parses the command line (help goes to stdout with
 * status 0; errors or unknown options go to stderr with the help text and status 2) and applies
 * it. It then loads the alias file, makes Paradox tables resolve alias names through it, and runs
 * the main window unless FormCreate returns false.
 */
#include "datadirs/aliasconfig.h"
#include "datadirs/paradox/paradoxtable.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "shell/commandline.h"
#include "shell/ui/tfrmmain.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessary Archive Agent"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tessary Archive Agent"));
    QApplication::setOrganizationName(QStringLiteral("Kestrune SYSTEMS"));

    const CommandLine options = parseCommandLine(QCoreApplication::arguments());
    if (options.help) {
        QTextStream(stdout) << commandLineHelp(QStringLiteral("Tessary_Archive_Agent"));
        return 0;
    }
    if (!options.error.isEmpty() || !options.unknown.isEmpty()) {
        QTextStream err(stderr);
        // A parse error is shown in preference to the list of unknown options.
        err << (options.error.isEmpty() ? QStringLiteral("Unknown option: ") + options.unknown.join(QLatin1Char(' '))
                                        : options.error)
            << "\n" << commandLineHelp(QStringLiteral("Tessary_Archive_Agent"));
        return 2;
    }
    applyCommandLine(options);

    AliasConfig aliases;
    aliases.load(AliasConfig::aliasFilePath());
    // Captures aliases by reference; it lives until main returns, after the window and the event
    // loop. A name that is not an alias resolves to an empty string.
    ParadoxTable::setDefaultAliasResolver([&aliases](const QString &name) {
        return aliases.isAlias(name) ? toNativePath(aliases.aliasPath(name)) : QString();
    });

    TfrmMain window(aliases, SystemClock::instance());
    if (!window.FormCreate())
        return 0; // no register Data Directory: end without a word, write nothing
    window.show();
    return app.exec();
}
