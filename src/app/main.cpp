#include "autorun/unattendedrun.h"
#include "datadirs/aliasconfig.h"
#include "platform/clock.h"
#include "autorun/commandline.h"
#include "gui/agentapplication.h"
#include "gui/tfrmmain.h"

#include <QApplication>
#include <QTextStream>

static QStringList argumentList(int argc, char **argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

int main(int argc, char **argv)
{
    // Help and the unattended run need no display: neither creates a window.
    const CommandLine early = parseCommandLine(argumentList(argc, argv));
    if (early.help) {
        QTextStream(stdout) << commandLineHelp(QStringLiteral("Tessary_Archive_Agent"));
        return 0;
    }
    if (early.autoRun) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Tessary Archive Agent"));
        const CommandLine options = parseCommandLine(QCoreApplication::arguments());
        if (!options.error.isEmpty() || !options.unknown.isEmpty()) {
            QTextStream(stderr) << (options.error.isEmpty()
                                        ? QStringLiteral("Unknown option: ") + options.unknown.join(QLatin1Char(' '))
                                        : options.error)
                                << '\n';
            return 2;
        }
        return runUnattended(options);
    }

    QApplication app(argc, argv);
    setUpAgentApplication();

    const CommandLine options = parseCommandLine(QCoreApplication::arguments());
    if (!options.error.isEmpty() || !options.unknown.isEmpty()) {
        QTextStream err(stderr);
        err << (options.error.isEmpty() ? QStringLiteral("Unknown option: ") + options.unknown.join(QLatin1Char(' '))
                                        : options.error)
            << "\n" << commandLineHelp(QStringLiteral("Tessary_Archive_Agent"));
        return 2;
    }
    applyCommandLine(options);

    AliasConfig aliases;
    aliases.load(AliasConfig::aliasFilePath());

    TfrmMain window(aliases, SystemClock::instance());
    if (!window.FormCreate())
        return 0; // no register Data Directory: end without a word, write nothing
    window.show();
    return app.exec();
}
