/*
 * Reads, writes and deletes string values by hive, key and value name through QSettings. Every
 * call first normalizes the key with cleanKey, then opens a settings object with open() and finds
 * the value with valuePath(). On Windows the object sits on the registry key itself and the value
 * name is used alone. Elsewhere the object covers the whole INI file of the hive, and the key
 * becomes a group path in front of the value name. Each call opens its own settings object, so no
 * state is kept between calls.
 */
#include "platform/registry.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace Registry {

QString hiveName(Hive hive)
{
    return hive == Hive::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE")
                                      : QStringLiteral("HKEY_CURRENT_USER");
}

QString hiveFile(Hive hive)
{
#ifdef Q_OS_WIN
    Q_UNUSED(hive);
    return {};
#else
    QString dir = qEnvironmentVariable("TESSARY_REGISTRY_DIR");
    // Example: a non-root user with no TESSARY_REGISTRY_DIR gets <generic config
    // folder>/tessary-registry/HKEY_CURRENT_USER.ini; the hive picks the file, and the key plays
    // no part.
    if (dir.isEmpty())
        dir = geteuid() == 0 ? QStringLiteral("/etc/tessary-registry")
                             : QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                   QStringLiteral("/tessary-registry");
    return dir + QLatin1Char('/') + hiveName(hive) + QStringLiteral(".ini");
#endif
}

static QString cleanKey(const QString &key)
{
    QString k = key;
    k.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (k.startsWith(QLatin1Char('/')))
        k.remove(0, 1);
    while (k.endsWith(QLatin1Char('/')))
        k.chop(1);
    return k;
}

static std::unique_ptr<QSettings> open(Hive hive, const QString &key)
{
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(hiveName(hive) + QLatin1Char('\\') + QString(key).replace(QLatin1Char('/'), QLatin1Char('\\')),
                                       QSettings::NativeFormat);
#else
    Q_UNUSED(key);
    auto s = std::make_unique<QSettings>(hiveFile(hive), QSettings::IniFormat);
    return s;
#endif
}

// On Windows the settings object is opened on the key itself; on INI files the key is a group.
static QString valuePath(const QString &key, const QString &ident)
{
#ifdef Q_OS_WIN
    Q_UNUSED(key);
    return ident;
#else
    return key.isEmpty() ? ident : key + QLatin1Char('/') + ident;
#endif
}

std::optional<QString> readString(Hive hive, const QString &key, const QString &ident)
{
    const QString k = cleanKey(key);
    auto s = open(hive, k);
    const QString path = valuePath(k, ident);
    // Checking contains() first tells a missing value apart from one that is stored as an empty
    // string.
    if (!s->contains(path))
        return std::nullopt;
    return s->value(path).toString();
}

bool writeString(Hive hive, const QString &key, const QString &ident, const QString &value)
{
    const QString k = cleanKey(key);
#ifndef Q_OS_WIN
    const QFileInfo file(hiveFile(hive));
    // The hive's folder is made first so the first write on a fresh system has somewhere to go.
    if (!QDir().mkpath(file.absolutePath()))
        return false;
#endif
    auto s = open(hive, k);
    if (!s->isWritable())
        return false;
    s->setValue(valuePath(k, ident), value);
    s->sync();
    // sync() writes the change out now, and status() then shows whether that write succeeded.
    return s->status() == QSettings::NoError;
}

bool deleteValue(Hive hive, const QString &key, const QString &ident)
{
    const QString k = cleanKey(key);
    auto s = open(hive, k);
    const QString path = valuePath(k, ident);
    if (!s->contains(path))
        return true;
    if (!s->isWritable())
        return false;
    s->remove(path);
#ifndef Q_OS_WIN
    // Drop the emptied groups from the innermost outwards, as an empty key means nothing here.
    QStringList parts = k.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Example: for key A/B/C the groups A/B/C, A/B and A are checked in turn, and the loop stops
    // at the first that still holds keys.
    while (!parts.isEmpty()) {
        s->beginGroup(parts.join(QLatin1Char('/')));
        const bool empty = s->allKeys().isEmpty();
        s->endGroup();
        if (!empty)
            break;
        s->remove(parts.join(QLatin1Char('/')));
        parts.removeLast();
    }
#endif
    s->sync();
    return s->status() == QSettings::NoError;
}

} // namespace Registry
