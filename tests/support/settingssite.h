#pragma once

#include "platform/secretstore.h"

#include <QFile>
#include <QTemporaryDir>

// A Settings File and the secrets file beside it, in a folder of their own; `ini` is the path to
// hand to the window, a dialog or a SettingsFile. The secrets file is the process's for the
// life of the object.
struct SettingsSite {
    QTemporaryDir dir;
    QString ini = dir.filePath(QStringLiteral("Tessary_Archive_Agent.INI"));

    explicit SettingsSite(const QByteArray &settings = {})
    {
        if (!settings.isEmpty()) {
            QFile file(ini);
            if (file.open(QIODevice::WriteOnly))
                file.write(settings);
        }
        qputenv("TESSARY_SECRETS_FILE", QFile::encodeName(dir.filePath(QStringLiteral("secrets"))));
    }
    ~SettingsSite()
    {
        qunsetenv("TESSARY_SECRETS_FILE");
    }
    SettingsSite(const SettingsSite &) = delete;
    SettingsSite &operator=(const SettingsSite &) = delete;

    // Makes the ZIP password unreadable: the Settings File (written anew) says it was saved, but the
    // secrets file, there with another secret, lacks it ("missing from the secrets file").
    bool loseZipPassword()
    {
        QFile file(ini);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write("[Secrets]\nEMail/Password=saved\n") > 0 &&
               FileSecretStore(dir.filePath(QStringLiteral("secrets")))
                   .write(QStringLiteral("FTP/Password"), QStringLiteral("other"), nullptr);
    }

    // A file's bytes; "<missing>" when it cannot be read.
    static QByteArray bytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    QByteArray bytes() const { return bytes(ini); }
};
