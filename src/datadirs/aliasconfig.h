#pragma once

#include "base/settingsfile.h"

#include <QHash>
#include <QString>
#include <QStringList>

// The database engine's alias configuration: which aliases exist and their parameters, kept in a
// text file of our own with one section per alias, named by the alias, and its parameters as
// NAME=VALUE lines in their order, PATH first:
//
//   [TESSARY_CRS_DATA]
//   PATH=D:\Poll
//   TYPE=STANDARD
//
// Alias and parameter names match without regard to case, as the engine's do. When an alias is
// defined twice, or a parameter given twice, the first one counts. Lines that are not NAME=VALUE
// are ignored but kept in the file, as is everything this class does not change.
class AliasConfig {
public:
    // Where the file is when --aliases names none: TESSARY_ALIASES, else defaultAliasFilePath().
    static QString standardFilePath();
    // "TessaryAliases.cfg" beside the executable.
    static QString defaultAliasFilePath();

    // Reads the configuration. A missing, unreadable or oversized file leaves no alias (false,
    // with errorString()); a damaged one gives the aliases that can be read.
    bool load(const QString &path);
    QString path() const { return m_path; }
    QString errorString() const { return m_error; }

    bool isAlias(const QString &name) const;
    QStringList aliasNames() const;
    // Lines "NAME=VALUE" in file order with the PATH line always first; an alias without one gets
    // "PATH=" there, so replacing line 0 never drops another parameter. Empty for an unknown alias.
    QStringList getAliasParams(const QString &name) const;
    // The value of PATH, empty when the alias is unknown or has none.
    QString aliasPath(const QString &name) const;
    // Replaces the parameters of an existing alias (kept in memory until saveConfigFile). Refused
    // for an unknown alias or a line that is not NAME=VALUE on one line.
    bool setAliasParams(const QString &name, const QStringList &params, QString *error = nullptr);
    // Writes the changed aliases into the file in one atomic replacement. The file is read afresh
    // first, so aliases changed by someone else since load() keep their changes.
    bool saveConfigFile(QString *error = nullptr);

private:
    QString canonicalName(const QString &name) const;

    QString m_path;
    QString m_error;
    IniDocument m_doc;
    QHash<QString, QList<std::pair<QString, QString>>> m_changed; // by alias name as in the file
};
