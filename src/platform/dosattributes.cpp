/*
 * Reads and writes DOS attributes kept in the "user.DOSATTRIB" extended attribute. parseDosAttrib
 * accepts either Samba's binary record after the text or the bare hex text. entryAttributes falls
 * back to the dot-name and archive rule when no value is stored. It then always rebuilds the
 * directory bit from the real entry and adds read-only for unwritable entries. copyDosAttributes
 * moves the raw value unchanged.
 */
#include "platform/dosattributes.h"

#include <QFile>

#include <cerrno>
#include <sys/xattr.h>

namespace {

// Samba's values are well under 100 bytes; a longer one is not ours to read.
constexpr int kMaxValue = 256;

// Little-endian reads. Callers check the bounds first, since at() does not.
quint32 readLe16(const QByteArray &data, qsizetype at)
{
    return quint8(data.at(at)) | quint32(quint8(data.at(at + 1))) << 8;
}

quint32 readLe32(const QByteArray &data, qsizetype at)
{
    return readLe16(data, at) | readLe16(data, at + 2) << 16;
}

// "0x" and one to eight hex digits, nothing else.
int parseHexText(QByteArrayView text)
{
    // Between 3 and 10 characters means "0x" plus one to eight digits. Anything above 0x7FFFFFFF
    // is refused so that -1 keeps meaning "unreadable".
    text = text.trimmed();
    if (text.size() < 3 || text.size() > 10 || text.at(0) != '0' || (text.at(1) != 'x' && text.at(1) != 'X'))
        return -1;
    quint32 value = 0;
    for (const char c : text.sliced(2)) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return -1;
        value = value << 4 | quint32(digit);
    }
    return value > 0x7FFFFFFFu ? -1 : int(value);
}

// Samba's binary form after the text: aligned 16-bit version, the same value again as the
// union's switch, then at a 4-byte boundary the info of that version.
int parseSambaBinary(const QByteArray &value, qsizetype textEnd)
{
    // The binary part starts after the NUL and is padded to even offsets. For "0x20\0", textEnd is
    // 4, so the version sits at 6..7 and its copy at 8..9. The info then starts at (6+4+3)&~3 =
    // 12.
    qsizetype at = textEnd + 1;
    at = (at + 1) & ~qsizetype(1);
    if (at + 4 > value.size())
        return -1;
    const quint32 version = readLe16(value, at);
    if (readLe16(value, at + 2) != version)
        return -1;
    at = (at + 4 + 3) & ~qsizetype(3);
    qsizetype attribAt = -1;
    switch (version) {
    case 1:
        attribAt = at;
        break;
    case 2:
        attribAt = at + 4; // after the flags word
        break;
    case 3:
    case 4:
    case 5:
        // From version 3 on, the first info word holds flags. Bit 0 must be set for the attribute
        // word after it to count.
        if (at + 4 > value.size() || !(readLe32(value, at) & 0x1)) // attribute not valid
            return -1;
        attribAt = at + 4;
        break;
    default:
        return -1;
    }
    if (attribAt + 4 > value.size())
        return -1;
    const quint32 attrib = readLe32(value, attribAt);
    return attrib > 0x7FFFFFFFu ? -1 : int(attrib);
}

int storedAttributes(const QByteArray &nativePath)
{
    // A value longer than the buffer makes getxattr fail. Like a missing or empty value, that
    // gives -1: nothing stored.
    char buffer[kMaxValue];
    const ssize_t size = ::getxattr(nativePath.constData(), DosAttribName, buffer, sizeof buffer);
    if (size <= 0)
        return -1;
    return parseDosAttrib(QByteArray(buffer, size));
}

bool isHiddenName(const QString &name)
{
    return name.startsWith(u'.') && name != QLatin1String(".") && name != QLatin1String("..");
}

QString lastComponent(const QString &nativePath)
{
    QString path = nativePath;
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace

int parseDosAttrib(const QByteArray &value)
{
    const qsizetype nul = value.indexOf('\0');
    if (nul >= 0) {
        const int binary = parseSambaBinary(value, nul);
        if (binary >= 0)
            return binary;
    }
    return parseHexText(QByteArrayView(value).first(nul >= 0 ? nul : value.size()));
}

int entryAttributes(const QString &nativePath, bool isDirectory, bool writable)
{
    int attributes = storedAttributes(QFile::encodeName(nativePath));
    if (attributes < 0) {
        // Nothing is stored, so folders start with no bits and files with only Archive. A dot name
        // such as ".cache" adds Hidden.
        attributes = isDirectory ? 0 : FileAttr::Archive;
        if (isHiddenName(lastComponent(nativePath)))
            attributes |= FileAttr::Hidden;
    }
    // A stored value cannot make a file a folder or a volume label. These two bits always come
    // from the entry itself.
    attributes &= ~(FileAttr::Directory | FileAttr::VolumeId);
    if (isDirectory)
        attributes |= FileAttr::Directory;
    // Read-only is added when the entry is not writable, but a stored read-only bit stays even on
    // a writable entry.
    if (!writable)
        attributes |= FileAttr::ReadOnly;
    return attributes;
}

bool copyDosAttributes(const QString &nativeFrom, const QString &nativeTo)
{
    char buffer[kMaxValue];
    const ssize_t size =
        ::getxattr(QFile::encodeName(nativeFrom).constData(), DosAttribName, buffer, sizeof buffer);
    // ENODATA means the source has no value and ENOTSUP means its file system keeps none; both
    // count as nothing to copy. Any other failure, a too-long value included, returns false.
    if (size < 0)
        return errno == ENODATA || errno == ENOTSUP;
    return ::setxattr(QFile::encodeName(nativeTo).constData(), DosAttribName, buffer, size, 0) == 0;
}
