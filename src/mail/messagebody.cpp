/*
 * Locates, reads and writes the Message Body File next to the Settings File. write ends each line
 * with CR LF and adds the end marker. read accepts that form, and also files with LF-only ends, a
 * byte order mark or Latin-1 text, and it stops at the marker, so text written here reads back up
 * to its marker.
 */
#include "mail/messagebody.h"

#include "base/settingsfile.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace MessageBody {

QString filePath(const QString &settingsPath)
{
    if (settingsPath.isEmpty())
        return {};
    const QFileInfo settings(settingsPath);
    // completeBaseName drops only the last suffix: "/cfg/job.v2.ini" gives "/cfg/job.v2.TXT".
    return settings.path() + u'/' + settings.completeBaseName() + QStringLiteral(".TXT");
}

QStringList read(const QString &path)
{
    QByteArray bytes;
    QString error;
    if (path.isEmpty() || readSmallFile(path, &bytes, &error) != TextFileRead::Read)
        return {};
    // Written as UTF-8 here; an older file in the Windows code page reads as Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the end of the last line, not a line
    QStringList body;
    for (QString line : std::as_const(lines)) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line == EndMarker)
            break;
        body.append(line);
    }
    return body;
}

bool write(const QStringList &lines, QString *error, const QString &path)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    text += EndMarker + QStringLiteral("\r\n");
    return saveFileAtomically(path, text.toUtf8(), error);
}

} // namespace MessageBody
