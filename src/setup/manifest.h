#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct ManifestFile {
    QString path;
    QByteArray sha256; // hex, of the bytes installed
};

struct ManifestRegistry {
    int hive = 0;
    QString key;
    QString ident;
    QString value; // as written
};

// What one or more installations into a folder put on the system, for the uninstaller.
struct Manifest {
    QStringList dirs; // folders the installations created, outermost first
    QList<ManifestFile> files;
    QList<ManifestRegistry> registry;

    // Adds what another run installed; its entries win where both name the same thing.
    void merge(const Manifest &later);

    QByteArray toJson() const;
    static std::optional<Manifest> fromJson(const QByteArray &json);
    static std::optional<Manifest> read(const QString &path);
};
