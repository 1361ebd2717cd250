/*
 * Records what installations put on the system (folders, files with their hashes, registry values)
 * and moves that record to and from JSON. merge folds a later run's record into this one, and the
 * later run's entries replace matching files and registry values. toJson writes the three lists
 * under fixed keys, and fromJson and read parse them back. A reader gets nullopt only when the
 * file can't be opened or the text isn't a JSON object; missing or wrongly typed fields come back
 * as empty lists, empty strings or zero.
 */
#include "setup/manifest.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

void Manifest::merge(const Manifest &later)
{
    // A folder already listed keeps its place, and new ones are appended in the later run's order,
    // so the earlier order survives.
    for (const QString &d : later.dirs)
        if (!dirs.contains(d))
            dirs << d;
    for (const ManifestFile &f : later.files) {
        // Files match by path alone, compared exactly and case-sensitively, so a reinstalled file
        // gets the later hash in its old position.
        auto it = std::find_if(files.begin(), files.end(), [&](const ManifestFile &x) { return x.path == f.path; });
        if (it != files.end())
            *it = f;
        else
            files << f;
    }
    for (const ManifestRegistry &r : later.registry) {
        // Hive, key and ident together identify an entry, and value is not part of the match, so a
        // rewritten value replaces the old entry instead of adding a second one.
        auto it = std::find_if(registry.begin(), registry.end(), [&](const ManifestRegistry &x) {
            return x.hive == r.hive && x.key == r.key && x.ident == r.ident;
        });
        if (it != registry.end())
            *it = r;
        else
            registry << r;
    }
}

QByteArray Manifest::toJson() const
{
    QJsonArray jd, jf, jr;
    for (const QString &d : dirs)
        jd << d;
    for (const ManifestFile &f : files)
        jf << QJsonObject{{QStringLiteral("path"), f.path}, {QStringLiteral("sha256"), QString::fromLatin1(f.sha256)}};
    for (const ManifestRegistry &r : registry)
        jr << QJsonObject{{QStringLiteral("hive"), r.hive},
                          {QStringLiteral("key"), r.key},
                          {QStringLiteral("ident"), r.ident},
                          {QStringLiteral("value"), r.value}};
    // The product field is only written; fromJson never reads it back.
    return QJsonDocument(QJsonObject{{QStringLiteral("product"), QStringLiteral("Tessary Archive Agent")},
                                     {QStringLiteral("dirs"), jd},
                                     {QStringLiteral("files"), jf},
                                     {QStringLiteral("registry"), jr}})
        .toJson();
}

std::optional<Manifest> Manifest::fromJson(const QByteArray &json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    // Unparsable text and a top-level array both end here, because either way the document is not
    // an object.
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    Manifest m;
    for (const QJsonValue &v : o.value(QStringLiteral("dirs")).toArray())
        m.dirs << v.toString();
    for (const QJsonValue &v : o.value(QStringLiteral("files")).toArray()) {
        const QJsonObject f = v.toObject();
        m.files << ManifestFile{f.value(QStringLiteral("path")).toString(),
                                f.value(QStringLiteral("sha256")).toString().toLatin1()};
    }
    for (const QJsonValue &v : o.value(QStringLiteral("registry")).toArray()) {
        const QJsonObject r = v.toObject();
        // hive goes through toInt, so a missing or non-numeric hive reads as 0.
        m.registry << ManifestRegistry{r.value(QStringLiteral("hive")).toInt(), r.value(QStringLiteral("key")).toString(),
                                       r.value(QStringLiteral("ident")).toString(),
                                       r.value(QStringLiteral("value")).toString()};
    }
    return m;
}

std::optional<Manifest> Manifest::read(const QString &path)
{
    QFile f(path);
    // A missing or unreadable manifest gives nullopt, the same as a malformed one.
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return fromJson(f.readAll());
}
