/*
 * Supplies the installation's fixed choices: the installed file names, the two file groups with
 * the payload resource each file comes from, and the default folder. systemWide decides the scope
 * outside Windows, and programFolder, and through it defaultDestination, follows that decision, so
 * all three agree on where a system-wide or per-user install goes.
 */
#include "setup/setupscript.h"

#include <QDir>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace SetupScript {

QString exeSuffix()
{
#ifdef Q_OS_WIN
    return QStringLiteral(".exe");
#else
    return {};
#endif
}

QString agentFileName() { return QStringLiteral("Tessary_Archive_Agent") + exeSuffix(); }
QString uninstallerFileName() { return QStringLiteral("uninstall") + exeSuffix(); }
// Our manual is HTML; the agent's Help menu looks for this name beside itself.
QString helpFileName() { return QStringLiteral("TESSARY_ARCHIVE_AGENT_HELP.html"); }
QString readmeFileName() { return QStringLiteral("TessaryArchive_readme.txt"); }

QList<FileGroup> fileGroups()
{
    // The group order must match GroupIndex, with the program group first and help second; the two
    // flags on each file are executable and registerAsHelp, in File's field order.
    return {
        {QStringLiteral("Archive Agent Program"),
         QStringLiteral("This will install the archive agent package."),
         {{agentFileName(), QStringLiteral(":/payload/Tessary_Archive_Agent"), true, false},
          {readmeFileName(), QStringLiteral(":/payload/TessaryArchive_readme.txt"), false, false}}},
        {QStringLiteral("Help Files"),
         QStringLiteral("This will install the help files."),
         {{helpFileName(), QStringLiteral(":/payload/TESSARY_ARCHIVE_AGENT_HELP.html"), false, true}}},
    };
}

bool systemWide()
{
#ifdef Q_OS_WIN
    return true;
#else
    // Only root installs system-wide, and even root installs per user when the variable is exactly
    // "user"; any other value, or none, keeps the install system-wide.
    return geteuid() == 0 && qEnvironmentVariable("TESSARY_SETUP_SCOPE") != u"user";
#endif
}

QString programFolder()
{
#ifdef Q_OS_WIN
    const QString pf = qEnvironmentVariable("ProgramFiles");
    // An unset or empty ProgramFiles falls back to the usual default folder, and the result is
    // converted to forward slashes like the other paths.
    return QDir::fromNativeSeparators(pf.isEmpty() ? QStringLiteral("C:\\Program Files") : pf);
#else
    if (systemWide())
        return QStringLiteral("/opt");
    return QDir::homePath() + QStringLiteral("/.local/opt");
#endif
}

// For example, a system-wide install outside Windows gets /opt, then a slash, then the two-level
// folder from DestinationBelowProgramFolder.
QString defaultDestination() { return programFolder() + QLatin1Char('/') + DestinationBelowProgramFolder; }

QString helpIdent(const QString &installedName) { return installedName.toUpper(); }

QString uninstallString(const QString &destination)
{
    // Quoted, so that a folder name with blanks cannot be read as another program to run.
    return QLatin1Char('"') + QDir::toNativeSeparators(QDir(destination).filePath(uninstallerFileName())) +
           QStringLiteral("\" ") + ProductName;
}

} // namespace SetupScript
