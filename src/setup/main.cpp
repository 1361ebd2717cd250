/*
 * Reads the command line and chooses between printing help or the version, an unattended install
 * or uninstall on the console, and the wizard or the uninstall dialogs. Options are parsed once,
 * before any Qt application exists, so help, version and usage errors need neither a display nor
 * an application object. The unattended path uses a console application, while the dialog paths
 * use a widget application created only after a display was found. Both install paths take a
 * per-user lock and load the payload before installing; both uninstall paths skip these.
 */
#include "platform/display.h"
#include "setup/installer.h"
#include "setup/payload.h"
#include "setup/setupscript.h"
#include "setup/setupwizard.h"
#include "setup/tfrmtessaryinstall.h"
#include "setup/uninstaller.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QMessageBox>
#include <QTextStream>
#include <QTimer>

#include <memory>

namespace {

const char *const HelpText =
    "Usage: TessaryAgentSetup [--unattended [--prefix DIR] [--no-help] [--replace]] | --help | --version\n"
    "       uninstall [--unattended] [\"Tessary Archive Agent\"]\n"
    "\n"
    "Installs the Tessary Archive Agent with its read-me and help files, its shortcuts (the\n"
    "applications menu and the desktop), its registrations and an uninstaller.\n"
    "\n"
    "  --unattended   install (or, as the uninstaller, remove) without pages or questions;\n"
    "                 exits non-zero with the reason when anything fails\n"
    "  --prefix DIR   install into DIR instead of the default folder\n"
    "  --no-help      leave out the help files\n"
    "  --replace      when a copy is installed in another folder, uninstall it first (without\n"
    "                 this, --unattended refuses; the wizard asks)\n"
    "  --uninstall    remove the installation the program sits in (what the uninstaller does)\n"
    "  -h, --help     show this text\n"
    "  --version      show the version\n"
    "\n"
    "Run as root it installs for every user (/opt, the system menu); TESSARY_SETUP_SCOPE=user\n"
    "installs for the user alone (~/.local/opt, the user's menu).\n";

// error holds the last parse error; when it is non-empty, main prints it with the usage text and
// exits 2.
struct Options {
    bool unattended = false;
    bool uninstall = false;
    bool help = false;
    bool version = false;
    bool noHelpFiles = false;
    bool replace = false;
    QString prefix;
    QString error;
};

Options parse(const QStringList &args)
{
    Options o;
    const QString self = QFileInfo(args.value(0)).fileName();
    // Running under the uninstaller's file name, compared without regard to case, switches to
    // uninstall mode before any argument is read, so the bare product name from the uninstall
    // entry is accepted.
    o.uninstall = self.compare(SetupScript::uninstallerFileName(), Qt::CaseInsensitive) == 0;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == u"--unattended")
            o.unattended = true;
        else if (a == u"--uninstall")
            o.uninstall = true;
        else if (a == u"--no-help")
            o.noHelpFiles = true;
        else if (a == u"--replace")
            o.replace = true;
        else if (a == u"--help" || a == u"-h")
            o.help = true;
        else if (a == u"--version")
            o.version = true;
        else if (a == u"--prefix" || a.startsWith(u"--prefix=")) {
            // A following option is never taken for the folder ("--prefix --no-help").
            if (a != u"--prefix")
                o.prefix = a.mid(9);
            else if (i + 1 < args.size() && !args[i + 1].startsWith(u"--"))
                o.prefix = args[++i];
            // For "--prefix=DIR", mid(9) drops the nine characters of "--prefix=", so
            // "--prefix=/srv/a" gives "/srv/a". A bare "--prefix=", or "--prefix" followed by an
            // option or by nothing, leaves the prefix empty and sets this error. Each later error
            // replaces an earlier one.
            if (o.prefix.isEmpty())
                o.error = QStringLiteral("The option --prefix needs a folder.");
        }
        else if (o.uninstall && a == SetupScript::ProductName)
            ; // the uninstall entry names the product after the program
        else
            o.error = QStringLiteral("Unknown option: ") + a;
    }
    // Install-only options are refused in uninstall mode, but this message is set only when no
    // other error was found.
    if (o.error.isEmpty() && o.uninstall && (!o.prefix.isEmpty() || o.noHelpFiles || o.replace))
        o.error = QStringLiteral("The uninstaller takes no --prefix, --no-help or --replace");
    return o;
}

QStringList arguments(int argc, char **argv)
{
    QStringList args;
    // Every argument, argv[0] included, is converted with the local 8-bit encoding, so parse finds
    // the program name at index 0.
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

int uninstallUnattended()
{
    QTextStream out(stdout), err(stderr);
    // Removes the installation in the folder this program runs from. Exits 1 with the reason on
    // error; otherwise exits 0 and lists the files kept because they changed since installation.
    const UninstallResult r = Uninstaller::uninstall(QCoreApplication::applicationDirPath());
    if (!r.error.isEmpty()) {
        err << "Uninstall failed: " << r.error << '\n';
        return 1;
    }
    out << SetupScript::ProductName << " was removed.\n";
    if (!r.kept.isEmpty())
        out << "Changed since the installation and kept:\n  " << r.kept.join(QStringLiteral("\n  ")) << '\n';
    return 0;
}

int uninstallWithQuestions()
{
    const QString caption = QStringLiteral("Uninstall ") + SetupScript::ProductName;
    // Any answer but Yes leaves everything in place and exits 1.
    if (QMessageBox::question(nullptr, caption,
                              QStringLiteral("Remove ") + SetupScript::ProductName +
                                  QStringLiteral(" and all of its components?\n\nArchives and settings you made "
                                                 "with it are kept.")) != QMessageBox::Yes)
        return 1;
    const UninstallResult r = Uninstaller::uninstall(QCoreApplication::applicationDirPath());
    if (!r.error.isEmpty()) {
        QMessageBox::warning(nullptr, caption, r.error);
        return 1;
    }
    QString text = SetupScript::ProductName + QStringLiteral(" was removed from your computer.");
    if (!r.kept.isEmpty())
        text += QStringLiteral("\n\nThese were changed since the installation and were kept:\n") +
                r.kept.join(QLatin1Char('\n'));
    QMessageBox::information(nullptr, caption, text);
    return 0;
}

const char AnotherSetupText[] = "Another setup of the Tessary Archive Agent is running; try again when it has ended.";

// One setup at a time per user: a lock in the user's private runtime folder (freed by the system
// when its holder dies). Null when another setup holds it.
std::unique_ptr<QLockFile> oneSetupAtATime()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Falls back to the temporary folder when no runtime folder is known.
    auto lock = std::make_unique<QLockFile>(QDir(folder.isEmpty() ? QDir::tempPath() : folder)
                                                .filePath(QStringLiteral("TessaryAgentSetup.lock")));
    // A stale time of 0 keeps the lock from being treated as stale because of its age; tryLock(0)
    // returns at once instead of waiting.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

InstallOptions installOptions(const Options &o)
{
    InstallOptions options;
    options.destination = o.prefix.isEmpty() ? SetupScript::defaultDestination() : QDir::fromNativeSeparators(o.prefix);
    // A relative prefix is resolved against the current folder: "--prefix agent" run in "/home/u"
    // gives "/home/u/agent".
    if (QDir::isRelativePath(options.destination))
        options.destination = QDir::current().absoluteFilePath(options.destination);
    options.helpFiles = !o.noHelpFiles;
    options.replaceOther = o.replace;
    options.menuFolder = SetupScript::DefaultMenuFolder;
    // The running program itself is copied as the uninstaller; under its installed name, parse
    // switches it to uninstall mode.
    options.uninstallerSource = QCoreApplication::applicationFilePath();
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    const Options early = parse(arguments(argc, argv));
    // Help is checked before errors, so "--help" together with an unknown option still prints the
    // help and exits 0.
    if (early.help) {
        QTextStream(stdout) << HelpText;
        return 0;
    }
    if (early.version) {
        QTextStream(stdout) << QFileInfo(QString::fromLocal8Bit(argv[0])).fileName() << " " TESSARY_VERSION "\n";
        return 0;
    }
    // Usage errors exit 2, every other failure exits 1.
    if (!early.error.isEmpty()) {
        QTextStream(stderr) << early.error << "\n\n" << HelpText;
        return 2;
    }
    if (early.unattended) {
        // A console application, so the unattended path needs no display.
        QCoreApplication app(argc, argv);
        if (early.uninstall)
            return uninstallUnattended();
        // The lock is held in only until main returns, covering payload loading and the whole
        // installation.
        const std::unique_ptr<QLockFile> only = oneSetupAtATime();
        if (!only) {
            QTextStream(stderr) << "Setup failed: " << AnotherSetupText << '\n';
            return 1;
        }
        if (!Payload::load()) {
            QTextStream(stderr) << "Setup failed: the setup program's files are missing or damaged\n";
            return 1;
        }
        const InstallOptions options = installOptions(early);
        // No progress callback and no cancel flag: the unattended install always runs to success
        // or failure.
        const QString error = Installer::install(options);
        if (!error.isEmpty()) {
            QTextStream(stderr) << "Setup failed: " << error << '\n';
            return 1;
        }
        QTextStream(stdout) << SetupScript::ProductName << " was installed in "
                            << QDir::toNativeSeparators(options.destination) << '\n';
        return 0;
    }

    // Without a display Qt would abort: one line instead.
    if (!displayAvailable(arguments(argc, argv))) {
        QTextStream(stderr) << QFileInfo(QString::fromLocal8Bit(argv[0])).fileName()
                            << ": the setup wizard needs a display and none was found (DISPLAY and "
                               "WAYLAND_DISPLAY are unset); --unattended needs none.\n";
        return 2;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(SetupScript::ProductName + QStringLiteral(" Setup"));
    QApplication::setOrganizationName(SetupScript::CompanyName);
    // The uninstall dialogs run without the per-user setup lock.
    if (early.uninstall)
        return uninstallWithQuestions();
    const std::unique_ptr<QLockFile> only = oneSetupAtATime();
    if (!only) {
        QMessageBox::warning(nullptr, QStringLiteral("Setup"), QString::fromLatin1(AnotherSetupText));
        return 1;
    }
    if (!Payload::load()) {
        QMessageBox::critical(nullptr, QStringLiteral("Setup"),
                              QStringLiteral("The setup program's files are missing or damaged."));
        return 1;
    }
    TfrmTessaryInstall window;
    window.show();
    // The wizard receives the same options the unattended path builds from the command line.
    SetupWizard wizard(&window, installOptions(early));
    // The wizard's result becomes the exit code of the event loop: 0 when it installed, 1
    // otherwise.
    QObject::connect(&wizard, &SetupWizard::finished, &app,
                     [](bool installed) { QCoreApplication::exit(installed ? 0 : 1); });
    // The installation starts by itself once the main window is up.
    QTimer::singleShot(0, &wizard, &SetupWizard::start);
    // Runs until the finished handler calls exit.
    return app.exec();
}
