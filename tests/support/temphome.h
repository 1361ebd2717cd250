#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A throw-away home folder for tests that install things for "the user": HOME and the XDG
// folders point into it, the registry layer keeps its hives in it, and a setup run as root still
// installs for this user alone. Every variable comes back as it was when the object goes.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString root() const { return m_dir.path(); } // holds home/ and registry/
    QString home() const;
    QString registryDir() const;
    // The environment a child process needs to see the same folders.
    QProcessEnvironment environment() const;

    // Every file below root() with a hash of its contents, and every folder (hash "dir").
    QMap<QString, QByteArray> snapshot() const;

private:
    QTemporaryDir m_dir;
    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};
