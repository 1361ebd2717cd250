#include "setup/installer.h"
#include "setup/payload.h"
#include "setup/setupscript.h"
#include "setup/setupwizard.h"
#include "setup/tfrmtessaryinstall.h"
#include "setup/uninstaller.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTextStream>
#include <QTimer>

namespace {

const char *const HelpText =
    "Usage: TessaryAgentSetup [--unattended [--prefix DIR] [--no-help]]\n"
    "       uninstall [--unattended] [\"Tessary Archive Agent\"]\n"
    "\n"
    "Installs the Tessary Archive Agent with its read-me and help files, its shortcuts (the\n"
    "applications menu and the desktop), its registrations and an uninstaller.\n"
    "\n"
    "  --unattended   install (or, as the uninstaller, remove) without pages or questions;\n"
    "                 exits non-zero with the reason when anything fails\n"
    "  --prefix DIR   install into DIR instead of the default folder\n"
    "  --no-help      leave out the help files\n"
    "  --uninstall    remove the installation the program sits in (what the uninstaller does)\n"
    "  -h, --help     show this text\n"
    "\n"
    "Run as root it installs for every user (/opt, the system menu); TESSARY_SETUP_SCOPE=user\n"
    "installs for the user alone (~/.local/opt, the user's menu).\n";

struct Options {
    bool unattended = false;
    bool uninstall = false;
    bool help = false;
    bool noHelpFiles = false;
    QString prefix;
    QString error;
};

Options parse(const QStringList &args)
{
    Options o;
    const QString self = QFileInfo(args.value(0)).fileName();
    o.uninstall = self.compare(SetupScript::uninstallerFileName(), Qt::CaseInsensitive) == 0;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == u"--unattended")
            o.unattended = true;
        else if (a == u"--uninstall")
            o.uninstall = true;
        else if (a == u"--no-help")
            o.noHelpFiles = true;
        else if (a == u"--help" || a == u"-h")
            o.help = true;
        else if (a == u"--prefix" && i + 1 < args.size())
            o.prefix = args[++i];
        else if (a.startsWith(u"--prefix="))
            o.prefix = a.mid(9);
        else if (o.uninstall && a == SetupScript::ProductName)
            ; // the uninstall entry names the product after the program
        else
            o.error = QStringLiteral("Unknown option: ") + a;
    }
    if (o.error.isEmpty() && o.uninstall && (!o.prefix.isEmpty() || o.noHelpFiles))
        o.error = QStringLiteral("The uninstaller takes no --prefix or --no-help");
    return o;
}

QStringList arguments(int argc, char **argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

int uninstallUnattended()
{
    QTextStream out(stdout), err(stderr);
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

InstallOptions installOptions(const Options &o)
{
    InstallOptions options;
    options.destination = o.prefix.isEmpty() ? SetupScript::defaultDestination() : QDir::fromNativeSeparators(o.prefix);
    if (QDir::isRelativePath(options.destination))
        options.destination = QDir::current().absoluteFilePath(options.destination);
    options.helpFiles = !o.noHelpFiles;
    options.menuFolder = SetupScript::DefaultMenuFolder;
    options.uninstallerSource = QCoreApplication::applicationFilePath();
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    const Options early = parse(arguments(argc, argv));
    if (early.help) {
        QTextStream(stdout) << HelpText;
        return 0;
    }
    if (!early.error.isEmpty()) {
        QTextStream(stderr) << early.error << "\n\n" << HelpText;
        return 2;
    }
    if (early.unattended) {
        QCoreApplication app(argc, argv);
        if (early.uninstall)
            return uninstallUnattended();
        if (!Payload::load()) {
            QTextStream(stderr) << "Setup failed: the setup program's files are missing or damaged\n";
            return 1;
        }
        const InstallOptions options = installOptions(early);
        const QString error = Installer::install(options);
        if (!error.isEmpty()) {
            QTextStream(stderr) << "Setup failed: " << error << '\n';
            return 1;
        }
        QTextStream(stdout) << SetupScript::ProductName << " was installed in "
                            << QDir::toNativeSeparators(options.destination) << '\n';
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(SetupScript::ProductName + QStringLiteral(" Setup"));
    QApplication::setOrganizationName(SetupScript::CompanyName);
    if (early.uninstall)
        return uninstallWithQuestions();
    if (!Payload::load()) {
        QMessageBox::critical(nullptr, QStringLiteral("Setup"),
                              QStringLiteral("The setup program's files are missing or damaged."));
        return 1;
    }
    TfrmTessaryInstall window;
    window.show();
    SetupWizard wizard(&window, installOptions(early));
    QObject::connect(&wizard, &SetupWizard::finished, &app,
                     [](bool installed) { QCoreApplication::exit(installed ? 0 : 1); });
    // The installation starts by itself once the main window is up.
    QTimer::singleShot(0, &wizard, &SetupWizard::start);
    return app.exec();
}
