/*
 * Reads an alias file into an IniDocument, answers lookups against its sections without regard to
 * case, and keeps edited parameter lists in m_changed until saveConfigFile merges them into a
 * fresh read of the file. load() must come first: it resets the document, the pending edits and
 * the error, and sets the path that every later save writes to. Lookups go through canonicalName,
 * so an edit is stored under the section's own spelling. getAliasParams prefers a pending edit
 * over the loaded entries. A save that fails keeps the edits, so it can be retried.
 */
#include "datadirs/aliasconfig.h"

#include <QFileInfo>

#include <algorithm>

namespace {

const QString PathParam = QStringLiteral("PATH");

// Splits "NAME=VALUE"; false for anything else, or a line break that would add lines to the file.
bool splitParam(const QString &line, std::pair<QString, QString> *param)
{
    if (line.contains(u'\n') || line.contains(u'\r'))
        return false;
    const qsizetype equals = line.indexOf(u'=');
    // Zero means an empty name, as in "=X", and -1 means there is no '=' at all; both are refused.
    if (equals <= 0)
        return false;
    const QString name = line.left(equals).trimmed();
    // A name starting with '[' or ';' is refused, since the written line would begin like a
    // section header or a comment.
    if (name.isEmpty() || name.startsWith(u'[') || name.startsWith(u';'))
        return false;
    *param = {name, line.mid(equals + 1).trimmed()};
    return true;
}

} // namespace

QString AliasConfig::standardFilePath()
{
    // An empty TESSARY_ALIASES counts as unset and falls back to the file beside the executable.
    const QString fromEnvironment = qEnvironmentVariable("TESSARY_ALIASES");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return defaultAliasFilePath();
}

QString AliasConfig::defaultAliasFilePath()
{
    return QFileInfo(executableFilePath()).absolutePath() + QStringLiteral("/TessaryAliases.cfg");
}

bool AliasConfig::load(const QString &path)
{
    m_path = path;
    m_error.clear();
    m_changed.clear();
    // The document is cleared before reading, so a failed load leaves no aliases from an earlier
    // path.
    m_doc = IniDocument();
    QByteArray bytes;
    switch (readSmallFile(path, &bytes, &m_error)) {
    case TextFileRead::Missing:
        m_error = QStringLiteral("The alias configuration '%1' does not exist.").arg(path);
        return false;
    case TextFileRead::Failed:
        // At this point m_error holds readSmallFile's own reason, which is wrapped here rather
        // than replaced.
        m_error = QStringLiteral("The alias configuration could not be read: %1").arg(m_error);
        return false;
    case TextFileRead::Read:
        break;
    }
    m_doc = IniDocument::parse(bytes);
    return true;
}

QString AliasConfig::canonicalName(const QString &name) const
{
    if (name.trimmed().isEmpty())
        return {};
    const QStringList names = m_doc.sections();
    for (const QString &known : names) {
        // Returns the spelling used in the file, so "tessary_crs_data" gives "TESSARY_CRS_DATA",
        // and m_changed keys then name the same sections that replaceEntries updates.
        if (known.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return known;
    }
    return {};
}

bool AliasConfig::isAlias(const QString &name) const
{
    return !canonicalName(name).isEmpty();
}

QStringList AliasConfig::aliasNames() const
{
    QStringList names = m_doc.sections();
    // An empty section name can never be asked for, because canonicalName rejects blank names, so
    // it is not listed.
    names.removeAll(QString());
    return names;
}

QStringList AliasConfig::getAliasParams(const QString &name) const
{
    const QString alias = canonicalName(name);
    if (alias.isEmpty())
        return {};
    const auto changed = m_changed.constFind(alias);
    // A pending setAliasParams edit hides the loaded entries until saveConfigFile has written it.
    const QList<std::pair<QString, QString>> entries = changed != m_changed.cend() ? *changed : m_doc.entries(alias);

    QStringList params;
    QString pathLine;
    for (const auto &[param, value] : entries) {
        const QString line = param + u'=' + value;
        // Only the first PATH moves to the front; a later duplicate keeps its place among the
        // other lines.
        if (pathLine.isEmpty() && param.compare(PathParam, Qt::CaseInsensitive) == 0)
            pathLine = line;
        else
            params.append(line);
    }
    // Entries TYPE=STANDARD, PATH=D:\Poll give ["PATH=D:\Poll", "TYPE=STANDARD"]; with no PATH
    // entry they give ["PATH=", "TYPE=STANDARD"].
    params.prepend(pathLine.isEmpty() ? PathParam + u'=' : pathLine);
    return params;
}

QString AliasConfig::aliasPath(const QString &name) const
{
    const QStringList params = getAliasParams(name);
    if (params.isEmpty())
        return {};
    return params.first().mid(params.first().indexOf(u'=') + 1);
}

bool AliasConfig::setAliasParams(const QString &name, const QStringList &params, QString *error)
{
    const QString alias = canonicalName(name);
    if (alias.isEmpty()) {
        if (error)
            *error = QStringLiteral("Unknown alias: %1").arg(name);
        return false;
    }
    QList<std::pair<QString, QString>> entries;
    for (const QString &line : params) {
        std::pair<QString, QString> param;
        if (!splitParam(line, &param)) {
            if (error)
                *error = QStringLiteral("Invalid parameter line for alias %1: %2").arg(alias, line);
            return false;
        }
        // PATH leads, as the file format and the callers expect.
        if (param.first.compare(PathParam, Qt::CaseInsensitive) == 0 &&
            std::none_of(entries.cbegin(), entries.cend(), [](const auto &p) {
                return p.first.compare(PathParam, Qt::CaseInsensitive) == 0;
            }))
            entries.prepend(param);
        else
            entries.append(param);
    }
    // Only the first PATH is prepended, so [TYPE=X, PATH=A, PATH=B] is stored as PATH=A, TYPE=X,
    // PATH=B. This replaces any earlier pending edit for the alias, and m_doc stays untouched
    // until a save.
    m_changed.insert(alias, entries);
    return true;
}

bool AliasConfig::saveConfigFile(QString *error)
{
    // With no pending edit, the file is neither read nor written.
    if (m_changed.isEmpty())
        return true;
    QString failure;
    auto fail = [&](const QString &text) {
        m_error = text;
        if (error)
            *error = text;
        return false;
    };

    // Start from the file as it is now, so only our own changes are written into it.
    QByteArray bytes;
    // The loaded document is the base only when the file is now missing, so the save recreates it
    // from what was loaded.
    IniDocument current = m_doc;
    switch (readSmallFile(m_path, &bytes, &failure)) {
    case TextFileRead::Failed:
        return fail(QStringLiteral("The alias configuration was left unchanged because it could not be read: %1")
                        .arg(failure));
    case TextFileRead::Read:
        current = IniDocument::parse(bytes);
        break;
    case TextFileRead::Missing:
        break;
    }
    // Only edited aliases are replaced; every other section comes from the fresh read.
    for (auto it = m_changed.cbegin(); it != m_changed.cend(); ++it)
        current.replaceEntries(it.key(), *it);
    if (!saveFileAtomically(m_path, current.serialize(), &failure))
        return fail(QStringLiteral("The alias configuration was left unchanged: %1").arg(failure));
    // m_doc and m_changed change only after the write succeeded; on failure the edits stay
    // pending.
    m_doc = current;
    m_changed.clear();
    return true;
}
