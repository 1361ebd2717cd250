#pragma once

#include <QByteArray>
#include <QtGlobal>

// While it lives, the system has no keychain to offer: the session bus is one that is not there
// (as on a plain server or an Xvfb desktop) and no secrets file is named by the environment.
struct NoKeychain {
    QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    QByteArray secretsFile = qgetenv("TESSARY_SECRETS_FILE");

    NoKeychain()
    {
        qunsetenv("TESSARY_SECRETS_FILE");
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tessary-test-bus");
    }
    ~NoKeychain()
    {
        restore("DBUS_SESSION_BUS_ADDRESS", bus);
        restore("TESSARY_SECRETS_FILE", secretsFile);
    }
    NoKeychain(const NoKeychain &) = delete;
    NoKeychain &operator=(const NoKeychain &) = delete;

private:
    static void restore(const char *name, const QByteArray &value)
    {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
};
