/*
 * Builds the freedesktop files that put the program in the applications menu and on the desktop,
 * and chooses where they go. locations picks the system folders or the user's XDG folders
 * according to SetupScript::systemWide. slug makes file names from display names, and
 * desktopEntry, directoryEntry and menuFile return the bytes of a .desktop entry, a .directory
 * entry and a merged .menu file for a caller to write into those folders. Text that reaches the
 * files is escaped for its format: value for entry values, execArgument for Exec arguments, xml
 * for the menu file and commentText for comment lines.
 */
#include "setup/shortcuts.h"

#include "setup/setupscript.h"

#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>


namespace Shortcuts {

Locations locations()
{
    Locations l;
#ifndef Q_OS_WIN
    // A system-wide install outside Windows puts the menu files under /usr/share and /etc/xdg, but
    // the desktop shortcut still goes to the running user's desktop.
    if (SetupScript::systemWide()) {
        l.applications = QStringLiteral("/usr/share/applications");
        l.desktopDirectories = QStringLiteral("/usr/share/desktop-directories");
        l.mergedMenus = QStringLiteral("/etc/xdg/menus/applications-merged");
        l.desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        return l;
    }
#endif
    // On Windows, and for per-user installs elsewhere, all four places come from QStandardPaths'
    // writable generic data and config folders.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    l.applications = data + QStringLiteral("/applications");
    l.desktopDirectories = data + QStringLiteral("/desktop-directories");
    l.mergedMenus = config + QStringLiteral("/menus/applications-merged");
    l.desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return l;
}

QString slug(const QString &name)
{
    static const QRegularExpression other(QStringLiteral("[^a-z0-9]+"));
    // Lower-casing first means the pattern needs only a-z; each run of other characters becomes
    // one hyphen, so "My  App!" gives "my-app-" before the trimming below turns it into "my-app".
    QString s = name.toLower().replace(other, QStringLiteral("-"));
    while (s.startsWith(QLatin1Char('-')))
        s.remove(0, 1);
    while (s.endsWith(QLatin1Char('-')))
        s.chop(1);
    // A name with no letters or digits, such as "***", would leave an empty file name, so it
    // becomes "menu".
    return s.isEmpty() ? QStringLiteral("menu") : s;
}

QString execArgument(const QString &arg)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString out;
    // An empty argument is still written as "" so it does not disappear when the Exec line is
    // split.
    bool quote = arg.isEmpty();
    for (const QChar c : arg) {
        // The four characters escaped next are also reserved, so a backslash is only ever added
        // inside quotes.
        if (reserved.contains(c))
            quote = true;
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            out += QLatin1Char('%'); // a literal percent sign, not a field code
        out += c;
    }
    // For example, /opt/My App/run comes back quoted because of the blank, while /opt/app/run
    // stays as it is.
    return quote ? QLatin1Char('"') + out + QLatin1Char('"') : out;
}

// A value of the entry file: backslashes and line breaks escaped.
static QString value(const QString &text)
{
    QString v;
    for (const QChar c : text) {
        // value runs on the Exec line after execArgument, so each backslash execArgument added is
        // doubled again here: the line is escaped in two layers.
        if (c == QLatin1Char('\\'))
            v += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            v += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            v += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            v += QStringLiteral("\\r");
        else
            v += c;
    }
    return v;
}

QByteArray desktopEntry(const QString &name, const QString &comment, const QStringList &command,
                        const QString &workingFolder)
{
    QStringList exec;
    for (const QString &a : command)
        exec << execArgument(a);
    // Version is the version of the desktop entry format, not of the program.
    QString s = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    s += QStringLiteral("Name=") + value(name) + QLatin1Char('\n');
    s += QStringLiteral("Comment=") + value(comment) + QLatin1Char('\n');
    s += QStringLiteral("Exec=") + value(exec.join(QLatin1Char(' '))) + QLatin1Char('\n');
    // With no working folder the Path key is left out, and the launcher uses its own default.
    if (!workingFolder.isEmpty())
        s += QStringLiteral("Path=") + value(workingFolder) + QLatin1Char('\n');
    s += QStringLiteral("Terminal=false\nCategories=Utility;Archiving;\n");
    return s.toUtf8();
}

// One line of a comment: no line breaks.
static QString commentText(const QString &text)
{
    QString t = text;
    // A line break would end the # comment and make the rest of the text be read as entry content.
    t.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return t;
}

QByteArray directoryEntry(const QString &name, const QString &owner)
{
    // owner goes only into the leading comment line; name is an entry value and so is escaped with
    // value instead.
    return (QStringLiteral("# Installed with ") + commentText(owner) +
            QStringLiteral("\n[Desktop Entry]\nType=Directory\nVersion=1.0\nName=") + value(name) +
            QStringLiteral("\nIcon=folder\n"))
        .toUtf8();
}

// toHtmlEscaped replaces <, >, & and the double quote, which covers the element text written
// below.
static QString xml(const QString &text) { return text.toHtmlEscaped(); }

QByteArray menuFile(const QString &folderName, const QString &directoryFile, const QStringList &desktopIds,
                    const QString &owner)
{
    QString s = QStringLiteral("<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
                               " \"http://www.freedesktop.org/standards/menu-spec/menu-1.0.dtd\">\n");
    // "--" may not appear inside an XML comment.
    s += QStringLiteral("<!-- Installed with ") + commentText(owner).replace(QStringLiteral("--"), QStringLiteral("- -")) +
         QStringLiteral(" -->\n<Menu>\n  <Name>Applications</Name>\n  <Menu>\n");
    // The outer menu is named Applications, so this file's folder becomes a submenu of the
    // existing applications menu.
    s += QStringLiteral("    <Name>") + xml(folderName) + QStringLiteral("</Name>\n");
    s += QStringLiteral("    <Directory>") + xml(directoryFile) + QStringLiteral("</Directory>\n    <Include>\n");
    // One Filename element per desktop file id; an empty list gives a folder that includes no
    // entries.
    for (const QString &id : desktopIds)
        s += QStringLiteral("      <Filename>") + xml(id) + QStringLiteral("</Filename>\n");
    s += QStringLiteral("    </Include>\n  </Menu>\n</Menu>\n");
    return s.toUtf8();
}

QStringList existingMenuFolders()
{
    // Every XDG data folder is searched, not only the writable one, so folders created by other
    // installs count too.
    QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    QStringList names;
    for (const QString &d : dirs) {
        const QDir dir(d + QStringLiteral("/desktop-directories"));
        for (const QString &f : dir.entryList({QStringLiteral("*.directory")}, QDir::Files)) {
            // Read as INI, so the Name key is looked up in the [Desktop Entry] group.
            QSettings entry(dir.filePath(f), QSettings::IniFormat);
            const QString name = entry.value(QStringLiteral("Desktop Entry/Name")).toString();
            // Duplicates are dropped ignoring case, keeping the first spelling found in the search
            // order.
            if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive))
                names << name;
        }
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

} // namespace Shortcuts
