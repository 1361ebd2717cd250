/*
 * Points HOME, the three XDG folders, TESSARY_REGISTRY_DIR and TESSARY_SETUP_SCOPE at a temporary
 * folder for the object's life, and puts each back afterwards. The constructor records every
 * variable's value, or the fact that it was unset, before changing any. The destructor restores
 * from that record. environment() hands the current values to child processes, and snapshot()
 * fingerprints everything under the folder so a test can compare before and after.
 */
#include "support/temphome.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

static const char *const Variables[] = {"HOME",        "XDG_DATA_HOME",        "XDG_CONFIG_HOME",
                                        "XDG_CACHE_HOME", "TESSARY_REGISTRY_DIR", "TESSARY_SETUP_SCOPE"};

TempHome::TempHome()
{
    // Values are saved even when the folder cannot be made, in which case nothing is changed and
    // the destructor restores values that are already there.
    for (const char *v : Variables)
        m_saved.append({v, qEnvironmentVariableIsSet(v) ? std::optional<QByteArray>(qgetenv(v)) : std::nullopt});
    if (!m_dir.isValid())
        return;
    QDir().mkpath(home());
    qputenv("HOME", QFile::encodeName(home()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home() + QStringLiteral("/.local/share")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home() + QStringLiteral("/.config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home() + QStringLiteral("/.cache")));
    qputenv("TESSARY_REGISTRY_DIR", QFile::encodeName(registryDir()));
    // "user" makes a setup run as root still install only for this user.
    qputenv("TESSARY_SETUP_SCOPE", "user");
}

TempHome::~TempHome()
{
    // A variable that was unset is unset again rather than set to empty; the optional tells the
    // two apart.
    for (const auto &[name, value] : m_saved) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

QString TempHome::home() const { return m_dir.path() + QStringLiteral("/home"); }
QString TempHome::registryDir() const { return m_dir.path() + QStringLiteral("/registry"); }

QProcessEnvironment TempHome::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The six variables as this process sees them now are laid over the system environment, so a
    // child sees the same folders.
    for (const char *v : Variables)
        env.insert(QLatin1String(v), qEnvironmentVariable(v));
    return env;
}

QMap<QString, QByteArray> TempHome::snapshot() const
{
    QMap<QString, QByteArray> files;
    QDirIterator it(m_dir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // A symbolic link to a folder is hashed as a file rather than marked "dir"; a file that
        // cannot be opened gets the hash of no data.
        if (it.fileInfo().isDir() && !it.fileInfo().isSymLink()) {
            files.insert(path, "dir");
            continue;
        }
        QFile f(path);
        QCryptographicHash h(QCryptographicHash::Sha256);
        if (f.open(QIODevice::ReadOnly))
            h.addData(&f);
        files.insert(path, h.result().toHex());
    }
    return files;
}
