#pragma once

#include <QString>
#include <QStringList>

// The Message Body File: the body lines of every archive mail, then one line "!ENDEMAIL".
namespace MessageBody {

inline const QString EndMarker = QStringLiteral("!ENDEMAIL");

// The Settings File's path with ".TXT" for its extension: the body goes where the Settings File
// is. Empty for an empty path (no Settings File, no body).
QString filePath(const QString &settingsPath);

// The body lines; none when the file is missing or cannot be read. Reading stops at the first
// line that is exactly "!ENDEMAIL"; a file without one gives every line it has.
QStringList read(const QString &path);

// Every line, then "!ENDEMAIL", lines ended by CR LF; written aside and swapped in. False with
// the system's reason when the file could not be written.
bool write(const QStringList &lines, QString *error, const QString &path);

} // namespace MessageBody
