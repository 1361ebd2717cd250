/*
 * Makes a temporary Wine prefix with one drive folder per given letter and points WINEPREFIX at it
 * while the object lives. The constructor records the old value first. The path helpers build on
 * m_dir and on the program's own toNativePath mapping.
 */
#include "support/wineprefix.h"

#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TestWinePrefix::TestWinePrefix(const QString &letters)
    : m_previous(qgetenv("WINEPREFIX")), m_hadPrevious(qEnvironmentVariableIsSet("WINEPREFIX"))
{
    if (!m_dir.isValid())
        return;
    qputenv("WINEPREFIX", QFile::encodeName(m_dir.path()));
    m_valid = true;
    // Every letter is tried; one folder that cannot be made marks the prefix invalid. Example:
    // "cd" makes <prefix>/dosdevices/c: and <prefix>/dosdevices/d:.
    for (const QChar letter : letters)
        m_valid = QDir().mkpath(drive(letter)) && m_valid;
}

TestWinePrefix::~TestWinePrefix()
{
    if (m_hadPrevious)
        qputenv("WINEPREFIX", m_previous);
    else
        qunsetenv("WINEPREFIX");
}

bool TestWinePrefix::isValid() const
{
    return m_valid;
}

QString TestWinePrefix::prefix() const
{
    return m_dir.path();
}

QString TestWinePrefix::drive(QChar letter) const
{
    return m_dir.path() + QLatin1String("/dosdevices/") + letter.toLower() + u':';
}

QString TestWinePrefix::native(const QString &windowsPath) const
{
    return toNativePath(windowsPath);
}

bool TestWinePrefix::writeFile(const QString &windowsPath, const QByteArray &contents) const
{
    const QString path = native(windowsPath);
    // An empty mapped path, or a parent folder that cannot be made, returns false without writing;
    // a short write also counts as failure.
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
}
