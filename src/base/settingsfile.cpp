/*
 * Reads and writes an INI-style settings file while leaving untouched lines exactly as they were.
 * IniDocument keeps every line with its own line ending and remembers the file's encoding, so
 * serialize() gives back the same bytes for lines nobody changed. SettingsFile loads the whole
 * file again for each read, while SettingsValues keeps one loaded document so a flow reads a fixed
 * snapshot. The password keys of [EMail] and [FTP] are kept in a secret store chosen through
 * [Secrets]. commit() writes plain keys into the document, stores secrets with an undo for
 * failures, records a "saved" or "empty" mark for each secret, and replaces the file atomically.
 * The Settings namespace maps each section's keys to typed structs through visit lists that
 * readers and writers share.
 */
#include "base/settingsfile.h"

#include "platform/secretstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Far beyond any real settings or alias file; a bigger one is taken as damaged rather than read.
constexpr qint64 MaxFileSize = 4 * 1024 * 1024;

// Why the bytes of the file at path are no settings file, naming it; nothing when they are text.
std::optional<QString> notTextReason(const QString &path, const QByteArray &bytes)
{
    // Adds the path to notIniText's reason, so the message makes sense on its own.
    if (const std::optional<QString> reason = notIniText(bytes))
        return QStringLiteral("'%1' is not a readable settings file: %2.").arg(path, *reason);
    return std::nullopt;
}

bool headerLine(const QString &line, QStringView *name)
{
    const QStringView text = QStringView(line).trimmed();
    // A header is a trimmed line that starts with '['. Its name is the text before the first ']',
    // trimmed, so "[ EMail ] ;x" gives "EMail".
    if (!text.startsWith(u'['))
        return false;
    const qsizetype close = text.indexOf(u']');
    // A line with '[' but no ']' is neither a header nor a key line (keyLine rejects '[' too), so
    // it is kept but never read.
    if (close < 0)
        return false;
    *name = text.mid(1, close - 1).trimmed();
    return true;
}

// The Windows profile functions drop one pair of matching quotes around a value: Path="D:\My
// Backups" reads as D:\My Backups.
QString unquoted(const QString &value)
{
    // Removes only a pair of matching quotes of the same kind. A value like "'a\"" stays as it is,
    // and so does a value that is a single quote character.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

std::optional<QString> unquoted(const std::optional<QString> &value)
{
    return value ? std::optional<QString>(unquoted(*value)) : std::nullopt;
}

bool keyLine(const QString &line, QStringView *key, QStringView *value)
{
    const QStringView text = QStringView(line).trimmed();
    // A line is a comment when it starts with ';' after trimming. A key line needs '=' after at
    // least one character, so "=x" is skipped.
    if (text.isEmpty() || text.startsWith(u';') || text.startsWith(u'['))
        return false;
    const qsizetype equals = text.indexOf(u'=');
    if (equals <= 0)
        return false;
    *key = text.left(equals).trimmed();
    *value = text.mid(equals + 1).trimmed();
    return !key->isEmpty();
}

bool sameName(QStringView a, QStringView b)
{
    // Section names and key names are compared without letter case everywhere in this file.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString oneLine(QString value)
{
    // A line break inside a value would start a new line in the file, so each one becomes a blank:
    // "a\nb" is written as "a b".
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    return value;
}

// "EMail" or "FTP" for the two sections that hold a secret, else empty.
QString secretSection(QStringView section)
{
    // Returns the constant's spelling, not the caller's, so "email" and "EMail" lead to the same
    // store names.
    if (sameName(section, Settings::SectionEMail))
        return Settings::SectionEMail;
    if (sameName(section, Settings::SectionFtp))
        return Settings::SectionFtp;
    return {};
}

// The keys of a section (as secretSection gives it) whose values live in the secret store.
QStringList secretKeys(const QString &section)
{
    if (section == Settings::SectionEMail)
        return {Settings::KeyPassword, Settings::KeySmtpPassword};
    if (section == Settings::SectionFtp)
        return {Settings::KeyPassword};
    return {};
}

// What [Secrets] says of a secret: written to the store, written empty (not stored), or nothing
// (never written, or written before these lines were kept).
enum class SecretMark { Saved, Empty, Unknown };

const QString MarkSaved = QStringLiteral("saved");
const QString MarkEmpty = QStringLiteral("empty");

SecretMark markOf(const IniDocument &doc, const QString &name)
{
    // The marks sit in [Secrets] under names like "EMail/Password", as secretName builds them.
    // They are compared without case, so "SAVED" counts.
    const std::optional<QString> mark = doc.value(Settings::SectionSecrets, name);
    if (mark && sameName(*mark, MarkSaved))
        return SecretMark::Saved;
    if (mark && sameName(*mark, MarkEmpty))
        return SecretMark::Empty;
    return SecretMark::Unknown;
}

// A file written before the marks were kept: a dialog's OK stored its section's passwords along
// with the keys that show it ran.
bool savedBeforeMarks(const IniDocument &doc, const QString &section)
{
    // A nonzero KeyEmailOptsOK value counts for [EMail]. For [FTP], the KeyCustom key only has to
    // be present.
    if (section == Settings::SectionEMail)
        return iniToInteger(doc.value(section, Settings::KeyEmailOptsOK).value_or(QString()), 0) != 0;
    if (section == Settings::SectionFtp)
        return doc.value(section, Settings::KeyCustom).has_value();
    return false;
}

// "the ZIP password ([EMail] Password)": a secret as the user knows it, with its place.
QString secretLabel(const QString &name)
{
    // "FTP/Password" splits into the section "FTP" and the key "Password", which gives "The FTP
    // password ([FTP] Password)".
    const QString section = name.section(u'/', 0, 0);
    const QString key = name.section(u'/', 1);
    const QString what = key == Settings::KeySmtpPassword   ? QStringLiteral("SMTP password")
                         : section == Settings::SectionFtp ? QStringLiteral("FTP password")
                                                           : QStringLiteral("ZIP password");
    return QStringLiteral("The %1 ([%2] %3)").arg(what, section, key);
}

QString dialogOf(const QString &name)
{
    // Every name outside FTP points the user to the E-mail Options dialog.
    return name.startsWith(Settings::SectionFtp + u'/') ? QStringLiteral("FTP Options")
                                                        : QStringLiteral("E-mail Options");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// IniDocument

IniDocument IniDocument::parse(const QByteArray &bytes)
{
    IniDocument doc;
    QString text;
    // A UTF-16LE or UTF-16BE byte order mark chooses that encoding. The mark is removed here and
    // put back by serialize().
    if (bytes.startsWith("\xFF\xFE")) {
        doc.m_encoding = Encoding::Utf16LE;
        text = QStringDecoder(QStringConverter::Utf16LE)(bytes.mid(2));
    } else if (bytes.startsWith("\xFE\xFF")) {
        doc.m_encoding = Encoding::Utf16BE;
        text = QStringDecoder(QStringConverter::Utf16BE)(bytes.mid(2));
    } else {
        const bool bom = bytes.startsWith("\xEF\xBB\xBF");
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        text = decoder(bom ? bytes.mid(3) : bytes);
        // Bytes that are not valid UTF-8 are read as Latin-1, which accepts every byte, so parse
        // never fails. The file is then written back as Latin-1.
        if (decoder.hasError()) {
            doc.m_encoding = Encoding::Latin1;
            text = QString::fromLatin1(bytes);
        } else {
            doc.m_encoding = bom ? Encoding::Utf8Bom : Encoding::Utf8;
        }
    }

    qsizetype start = 0;
    while (start < text.size()) {
        // Lines are split only at '\n', and a '\r' just before it becomes part of the line ending.
        // So "a\r\nb" gives "a" with CRLF and "b" with no ending; a lone '\r' elsewhere stays in
        // the text.
        qsizetype end = text.indexOf(u'\n', start);
        Line line;
        // A last line without a newline keeps an empty ending. A file ending in "\n" gets no extra
        // empty line, because start then reaches the end.
        if (end < 0) {
            line.text = text.mid(start);
            end = text.size();
        } else if (end > start && text.at(end - 1) == u'\r') {
            line.text = text.mid(start, end - 1 - start);
            line.eol = QStringLiteral("\r\n");
        } else {
            line.text = text.mid(start, end - start);
            line.eol = QStringLiteral("\n");
        }
        // The first line ending found sets the style for every line inserted later.
        if (doc.m_newline.isEmpty() && !line.eol.isEmpty())
            doc.m_newline = line.eol;
        doc.m_lines.append(std::move(line));
        start = end + 1;
    }
    return doc;
}

QByteArray IniDocument::serialize() const
{
    QString text;
    // Each line is written with its own ending, so mixed line breaks survive a save.
    for (const Line &line : m_lines)
        text += line.text + line.eol;
    switch (m_encoding) {
    case Encoding::Utf16LE: {
        const QByteArray encoded = QStringEncoder(QStringConverter::Utf16LE)(text);
        return QByteArray("\xFF\xFE", 2) + encoded;
    }
    case Encoding::Utf16BE: {
        const QByteArray encoded = QStringEncoder(QStringConverter::Utf16BE)(text);
        return QByteArray("\xFE\xFF", 2) + encoded;
    }
    case Encoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case Encoding::Latin1:
        // A Latin-1 file stays Latin-1 while every character fits in one byte. One character above
        // 0xFF turns the whole file into UTF-8 without a mark.
        if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xFF; }))
            return text.toLatin1();
        return text.toUtf8();
    case Encoding::Utf8:
        break;
    }
    return text.toUtf8();
}

QString IniDocument::newLine() const
{
    // A file with no line ending at all (empty, or a single line) gets the platform's line ending.
    if (!m_newline.isEmpty())
        return m_newline;
#ifdef Q_OS_WIN
    return QStringLiteral("\r\n");
#else
    return QStringLiteral("\n");
#endif
}

// Finds only the first header with this name. value, setValue and entries look only inside that
// block, while removeKey goes through every block with the name.
int IniDocument::findSection(QStringView section) const
{
    QStringView name;
    for (int i = 0; i < m_lines.size(); ++i) {
        if (headerLine(m_lines[i].text, &name) && sameName(name, section))
            return i;
    }
    return -1;
}

// A section ends at the next header or at the end of the file.
int IniDocument::sectionEnd(int header) const
{
    QStringView name;
    for (int i = header + 1; i < m_lines.size(); ++i) {
        if (headerLine(m_lines[i].text, &name))
            return i;
    }
    return int(m_lines.size());
}

int IniDocument::insertionPoint(int header) const
{
    // Points just after the section's last non-blank line, so blank lines before the next header
    // stay below new keys. For "[A]", "x=1", "", "[B]", the result is index 2.
    int at = header + 1;
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        if (!QStringView(m_lines[i].text).trimmed().isEmpty())
            at = i + 1;
    }
    return at;
}

void IniDocument::insertLine(int at, const QString &text)
{
    // If the previous line is the last line and has no ending, it gets one first, so the new line
    // does not join onto it.
    if (at > 0 && m_lines[at - 1].eol.isEmpty())
        m_lines[at - 1].eol = newLine();
    m_lines.insert(at, Line{text, newLine()});
}

std::optional<QString> IniDocument::value(QStringView section, QStringView key) const
{
    const int header = findSection(section);
    if (header < 0)
        return std::nullopt;
    const int end = sectionEnd(header);
    QStringView name;
    QStringView text;
    // The first matching key wins and later duplicates are ignored. The value comes back as
    // written, with quotes; SettingsFile::readString removes them.
    for (int i = header + 1; i < end; ++i) {
        if (keyLine(m_lines[i].text, &name, &text) && sameName(name, key))
            return text.toString();
    }
    return std::nullopt;
}

bool IniDocument::hasSection(QStringView section) const
{
    return findSection(section) >= 0;
}

QStringList IniDocument::sections() const
{
    QStringList names;
    QStringView name;
    for (const Line &line : m_lines) {
        if (!headerLine(line.text, &name))
            continue;
        // Duplicate names are compared without case, and the first spelling is kept.
        const bool known = std::any_of(names.cbegin(), names.cend(),
                                       [&](const QString &n) { return sameName(n, name); });
        if (!known)
            names.append(name.toString());
    }
    return names;
}

QList<std::pair<QString, QString>> IniDocument::entries(QStringView section) const
{
    QList<std::pair<QString, QString>> result;
    const int header = findSection(section);
    if (header < 0)
        return result;
    const int end = sectionEnd(header);
    QStringView key;
    QStringView text;
    for (int i = header + 1; i < end; ++i) {
        // Keeps file order, duplicate keys and quotes.
        if (keyLine(m_lines[i].text, &key, &text))
            result.append({key.toString(), text.toString()});
    }
    return result;
}

void IniDocument::setValue(const QString &section, const QString &key, const QString &value)
{
    const QString text = oneLine(value);
    const int header = findSection(section);
    if (header < 0) {
        // A new section goes at the end, after one blank line, unless the file is empty or already
        // ends with a blank line.
        if (!m_lines.isEmpty() && !QStringView(m_lines.last().text).trimmed().isEmpty())
            insertLine(int(m_lines.size()), QString());
        insertLine(int(m_lines.size()), u'[' + section + u']');
        insertLine(int(m_lines.size()), key + u'=' + text);
        return;
    }
    const int end = sectionEnd(header);
    QStringView name;
    QStringView old;
    for (int i = header + 1; i < end; ++i) {
        if (keyLine(m_lines[i].text, &name, &old) && sameName(name, key)) {
            // Keeps the key's own spelling and rewrites the whole line, so everything after '=' is
            // replaced.
            m_lines[i].text = name.toString() + u'=' + text;
            return;
        }
    }
    // A key the section lacks goes after the section's last non-blank line.
    insertLine(insertionPoint(header), key + u'=' + text);
}

int IniDocument::removeKey(QStringView section, QStringView key)
{
    int removed = 0;
    bool inSection = false;
    QStringView name;
    QStringView text;
    // Tracks whether the current block's header matches, so the key is removed from every block
    // with that name, duplicates included. The return value is the number of lines removed.
    for (int i = 0; i < m_lines.size();) {
        if (headerLine(m_lines[i].text, &name)) {
            inSection = sameName(name, section);
        } else if (inSection && keyLine(m_lines[i].text, &name, &text) && sameName(name, key)) {
            m_lines.removeAt(i);
            ++removed;
            // i is not advanced, because the removal moved the next line into position i.
            continue;
        }
        ++i;
    }
    return removed;
}

void IniDocument::replaceEntries(const QString &section, const QList<std::pair<QString, QString>> &entries)
{
    int header = findSection(section);
    if (header < 0) {
        if (!m_lines.isEmpty() && !QStringView(m_lines.last().text).trimmed().isEmpty())
            insertLine(int(m_lines.size()), QString());
        insertLine(int(m_lines.size()), u'[' + section + u']');
        // Creates a missing section the same way setValue does, then points header at the new
        // header line.
        header = int(m_lines.size()) - 1;
    }
    int at = -1;
    QStringView key;
    QStringView text;
    // Walks backwards, so each removal leaves lower indices unchanged. at ends as the index of the
    // first key line. The new entries take its place, and comments and blank lines in the section
    // stay.
    for (int i = sectionEnd(header) - 1; i > header; --i) {
        if (keyLine(m_lines[i].text, &key, &text)) {
            m_lines.removeAt(i);
            at = i;
        }
    }
    // When the section has no key lines, the entries go after its last non-blank line.
    if (at < 0)
        at = insertionPoint(header);
    for (const auto &[name, value] : entries)
        insertLine(at++, name + u'=' + oneLine(value));
}

// ---------------------------------------------------------------------------------------------
// File helpers

TextFileRead readSmallFile(const QString &path, QByteArray *bytes, QString *error)
{
    bytes->clear();
    // Non-blocking, so a FIFO in the file's place is refused below instead of waiting for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int openError = errno;
        // A missing file is its own outcome, not an error; load() reads it as an empty document.
        if (openError == ENOENT)
            return TextFileRead::Missing;
        *error = QStringLiteral("'%1' could not be read: %2.").arg(path, QString::fromLocal8Bit(std::strerror(openError)));
        return TextFileRead::Failed;
    }
    struct stat st {};
    const bool stated = ::fstat(fd, &st) == 0;
    // fstat checks the descriptor that was opened, so the file checked is the file read. Folders,
    // devices and FIFOs are refused.
    if (!stated || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = stated && S_ISDIR(st.st_mode) ? QStringLiteral("'%1' is a folder, not a file.").arg(path)
                                                : QStringLiteral("'%1' is not a regular file.").arg(path);
        return TextFileRead::Failed;
    }
    // The buffer is one byte larger than the file size (up to the limit), so filling it shows that
    // the file grew or is too large. A 100-byte file gets 101 bytes: the first read returns 100
    // and the next returns 0.
    bytes->resize(qsizetype(std::min<qint64>(st.st_size, MaxFileSize) + 1));
    qsizetype got = 0;
    int readError = 0;
    while (got < bytes->size()) {
        const ssize_t n = ::read(fd, bytes->data() + got, size_t(bytes->size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            readError = errno;
        if (n <= 0)
            break;
        got += n;
        // A file that grew since fstat is read on, up to the limit.
        if (got == bytes->size() && got <= MaxFileSize)
            bytes->resize(std::min<qsizetype>(got * 2, MaxFileSize + 1));
    }
    ::close(fd);
    bytes->truncate(got);
    if (readError != 0) {
        bytes->clear();
        *error = QStringLiteral("'%1' could not be read: %2.").arg(path, QString::fromLocal8Bit(std::strerror(readError)));
        return TextFileRead::Failed;
    }
    // Having read MaxFileSize + 1 bytes proves the file is larger than 4 MiB.
    if (bytes->size() > MaxFileSize) {
        bytes->clear();
        *error = QStringLiteral("'%1' is too large for a configuration file.").arg(path);
        return TextFileRead::Failed;
    }
    return TextFileRead::Read;
}

std::optional<QString> notIniText(const QByteArray &bytes)
{
    QString text;
    // Without a UTF-16 mark the bytes are checked one by one as Latin-1. UTF-8 text passes,
    // because its multibyte sequences never contain bytes below 0x20.
    if (bytes.startsWith("\xFF\xFE"))
        text = QStringDecoder(QStringConverter::Utf16LE)(bytes.mid(2));
    else if (bytes.startsWith("\xFE\xFF"))
        text = QStringDecoder(QStringConverter::Utf16BE)(bytes.mid(2));
    else
        text = QString::fromLatin1(bytes);
    // Text holds no control characters but tab, line ends, form feed and the old end-of-file mark;
    // a NUL is what UTF-16 without its byte order mark and most binary files show at once.
    for (const QChar c : std::as_const(text)) {
        const char16_t u = c.unicode();
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r' && u != u'\f' && u != 0x1A)
            return QStringLiteral("it holds bytes that are not text (a binary file, or UTF-16 without its byte "
                                  "order mark)");
    }
    return std::nullopt;
}

bool saveFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    // QSaveFile writes to a temporary file and renames it over the target only on commit, so any
    // failure leaves the old file unchanged.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("'%1' could not be written: %2").arg(path, file.errorString());
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        *error = QStringLiteral("'%1' could not be written: %2").arg(path, file.errorString());
        // Discards the temporary file, so the target is not touched.
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = QStringLiteral("'%1' could not be written: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

QString executableFilePath()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Without an application object, the Linux /proc/self/exe link gives the running program.
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

int iniToInteger(const QString &text, int defaultValue)
{
    // Accepts only a decimal number with an optional sign and blanks around it. " -3 " gives -3;
    // "0x10", "1.5", "" and "+" give the default, and a value that overflows int fails toInt and
    // gives the default too.
    const QStringView value = QStringView(text).trimmed();
    qsizetype i = 0;
    if (i < value.size() && (value[i] == u'+' || value[i] == u'-'))
        ++i;
    if (i == value.size())
        return defaultValue;
    for (qsizetype j = i; j < value.size(); ++j) {
        if (value[j] < u'0' || value[j] > u'9')
            return defaultValue;
    }
    bool ok = false;
    const int number = value.toInt(&ok, 10);
    return ok ? number : defaultValue;
}

// ---------------------------------------------------------------------------------------------
// SettingsFile

SettingsFile::SettingsFile(const QString &path) : m_path(path) {}

SettingsFile::~SettingsFile() = default;

QString SettingsFile::defaultPath()
{
    return defaultPathFor(executableFilePath());
}

QString SettingsFile::defaultPathFor(const QString &executable)
{
    const QFileInfo exe(executable);
    QString name = exe.fileName();
    if (name.isEmpty())
        name = QStringLiteral("Tessary_Archive_Agent");
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only the last extension is removed, and a dot at position 0 is kept: "agent.bin" gives
    // "agent.INI", and ".x" gives ".x.INI".
    if (dot > 0)
        name.truncate(dot);
    name += QStringLiteral(".INI");
    // A portable copy keeps its files beside itself; an installed one (a folder the user may not
    // write, like /opt) keeps them in the user's configuration folder.
    const QString folder = exe.absolutePath();
    // AT_EACCESS checks write access with the effective IDs. An empty executable name always falls
    // through to the user's configuration folder.
    if (!exe.fileName().isEmpty() && ::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK, AT_EACCESS) == 0)
        return folder + u'/' + name;
    return userConfigFolder() + u'/' + name;
}

QString SettingsFile::userConfigFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An XDG_CONFIG_HOME that is empty or relative is ignored, as the XDG base directory
    // specification requires.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + u'/' + QLatin1String(Contact::CompanyName) + QStringLiteral("/Tessary Archive Agent");
}

bool SettingsFile::isSecretKey(QStringView section, QStringView key)
{
    // Only the keys secretKeys lists for [EMail] and [FTP] are secrets, compared without case.
    for (const QString &secret : secretKeys(secretSection(section))) {
        if (sameName(key, secret))
            return true;
    }
    return false;
}

QString SettingsFile::secretName(QStringView section, QStringView key)
{
    for (const QString &secret : secretKeys(secretSection(section))) {
        if (sameName(key, secret))
            return secretSection(section) + u'/' + secret;
    }
    // A key that is not a secret still gets a name: its section's Password name. Callers pass only
    // secret keys.
    return secretSection(section) + u'/' + Settings::KeyPassword;
}

void SettingsFile::setSecretStore(std::shared_ptr<SecretStore> store)
{
    m_store = std::move(store);
}

std::optional<IniDocument> SettingsFile::load(QString *error) const
{
    QByteArray bytes;
    switch (readSmallFile(m_path, &bytes, error)) {
    case TextFileRead::Missing:
        // A missing file gives an empty document, so reads return their defaults without an error.
        return IniDocument();
    case TextFileRead::Read:
        return IniDocument::parse(bytes);
    case TextFileRead::Failed:
        break;
    }
    return std::nullopt;
}

std::shared_ptr<SecretStore> SettingsFile::secretStore(const IniDocument &doc) const
{
    // A store set with setSecretStore wins over what the file chooses.
    if (m_store)
        return m_store;
    const QFileInfo settings(m_path);
    // Otherwise [Secrets] chooses the store and its file, with quotes removed. The default file is
    // "<settings base name>.secrets" beside the settings file.
    return SecretStore::select(unquoted(doc.value(Settings::SectionSecrets, Settings::KeyStore)).value_or(QString()),
                               unquoted(doc.value(Settings::SectionSecrets, Settings::KeyFile)).value_or(QString()),
                               settings.absolutePath(), settings.completeBaseName() + QStringLiteral(".secrets"));
}

std::optional<QString> SettingsFile::readSecret(const IniDocument &doc, const QString &section, const QString &key,
                                                const QString &defaultValue, QString *error) const
{
    const QString name = secretName(section, key);
    const SecretMark mark = markOf(doc, name);
    // An "empty" mark answers at once, without the store, even when the store still has an old
    // value.
    if (mark == SecretMark::Empty)
        return QString();
    // An older file may still hold the password itself until its next write moves it.
    const std::optional<QString> legacy = unquoted(doc.value(section, key));
    const std::shared_ptr<SecretStore> store = secretStore(doc);
    const SecretStore::ReadResult stored = store->read(name);
    // A value found in the store wins over a password line still in the file.
    if (stored.status == SecretStore::ReadResult::Found)
        return stored.value;
    QString failure;
    if (stored.status == SecretStore::ReadResult::NotFound) {
        // Not in the store and never marked saved: the file's own line if there is one, otherwise
        // the default.
        if (mark != SecretMark::Saved)
            return legacy.value_or(defaultValue);
        // Marked saved but missing from the store is an error, and any line in the file is not
        // used.
        failure = QStringLiteral("%1 is missing from %2, although the settings file says it was saved. Enter it "
                                 "again in %3.")
                      .arg(secretLabel(name), store->where(), dialogOf(name));
    } else {
        // A store that cannot be read leaves its error in m_error, even when the file's line or
        // the default is returned below.
        m_error = stored.error;
        if (legacy)
            return *legacy;
        // An unreadable store is an error only when the file shows the secret was saved, by its
        // mark or by the older signs in savedBeforeMarks.
        if (mark != SecretMark::Saved && !savedBeforeMarks(doc, secretSection(section)))
            return defaultValue;
        failure = QStringLiteral("%1 could not be read: %2").arg(secretLabel(name), stored.error);
    }
    m_error = failure;
    if (error)
        *error = failure;
    // nullopt means only failure; the text goes to m_error and to the caller when a pointer was
    // given.
    return std::nullopt;
}

std::optional<QString> SettingsFile::readSecret(const QString &section, const QString &key,
                                                const QString &defaultValue, QString *error) const
{
    m_error.clear();
    QString failure;
    const std::optional<IniDocument> doc = load(&failure);
    if (!doc) {
        m_error = failure;
        if (error)
            *error = QStringLiteral("%1 could not be read: %2").arg(secretLabel(secretName(section, key)), failure);
        // Names the secret in the error, because the file itself could not be read.
        return std::nullopt;
    }
    return readSecret(*doc, section, key, defaultValue, error);
}

QString SettingsFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    // Every call loads the file again and clears the previous error first.
    m_error.clear();
    QString error;
    const std::optional<IniDocument> doc = load(&error);
    if (!doc)
        m_error = error;
    if (isSecretKey(section, key))
        return readSecret(doc.value_or(IniDocument()), section, key, defaultValue, nullptr).value_or(defaultValue);
    if (!doc)
        return defaultValue;
    // Plain values have their quotes removed here.
    return unquoted(doc->value(section, key)).value_or(defaultValue);
}

int SettingsReader::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    // The text goes through iniToInteger, so "yes" gives the default.
    return iniToInteger(readString(section, key), defaultValue);
}

bool SettingsReader::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    // Any nonzero number is true: "2" gives true, "0" false, and "x" the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::optional<SettingsValues> SettingsFile::readValues(QString *error) const
{
    QString failure;
    std::optional<IniDocument> doc = load(&failure);
    if (!doc) {
        if (error)
            *error = failure;
        return std::nullopt;
    }
    return SettingsValues(*this, std::move(*doc));
}

SettingsValues SettingsFile::readTextValues(TextFileRead *outcome, QString *error) const
{
    QByteArray bytes;
    *outcome = readSmallFile(m_path, &bytes, error);
    // A missing or unreadable file gives empty values that can still be used, and outcome says
    // which case it was.
    if (*outcome != TextFileRead::Read)
        return SettingsValues(*this, IniDocument());
    // Unlike readValues, this refuses content that is not text.
    if (const std::optional<QString> reason = notTextReason(m_path, bytes)) {
        *error = *reason;
        *outcome = TextFileRead::Failed;
        return SettingsValues(*this, IniDocument());
    }
    return SettingsValues(*this, IniDocument::parse(bytes));
}

SettingsValues::SettingsValues(const SettingsFile &file, IniDocument document)
    : m_file(file), m_document(std::move(document))
{
}

QString SettingsValues::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    if (SettingsFile::isSecretKey(section, key))
        return readSecret(section, key, defaultValue, nullptr).value_or(defaultValue);
    // Plain keys come back as written, quotes included, unlike SettingsFile::readString.
    return m_document.value(section, key).value_or(defaultValue);
}

std::optional<QString> SettingsValues::readSecret(const QString &section, const QString &key,
                                                  const QString &defaultValue, QString *error) const
{
    // Values without a file behind them read every secret as its default.
    if (!m_file)
        return defaultValue;
    return m_file->readSecret(m_document, section, key, defaultValue, error);
}

QList<std::pair<QString, QString>> SettingsValues::readSection(const QString &section) const
{
    return m_document.entries(section);
}

QList<std::pair<QString, QString>> SettingsFile::readSection(const QString &section) const
{
    m_error.clear();
    const std::optional<IniDocument> doc = load(&m_error);
    // A failure gives an empty list and leaves its reason in m_error.
    return doc ? doc->entries(section) : QList<std::pair<QString, QString>>();
}

bool SettingsFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // A single write is a batch with one entry, so it gets the same secret handling and atomic
    // save.
    Batch batch = beginWrite();
    batch.writeString(section, key, value);
    const bool ok = batch.commit();
    m_error = batch.errorString();
    return ok;
}

bool SettingsFile::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool SettingsFile::writeBool(const QString &section, const QString &key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool SettingsFile::commit(const QList<std::pair<std::pair<QString, QString>, QString>> &writes, QString *error,
                          QString *notice)
{
    QByteArray before;
    QString failure;
    // An unreadable file stops the commit. A missing one starts from an empty document, because
    // before stays empty.
    if (readSmallFile(m_path, &before, &failure) == TextFileRead::Failed) {
        *error = QStringLiteral("The settings file was left unchanged because it could not be read: %1").arg(failure);
        return false;
    }
    IniDocument doc = IniDocument::parse(before);
    std::shared_ptr<SecretStore> store;
    // The store is chosen only when first needed, from the document as read, so a commit without
    // secrets never opens one.
    auto theStore = [&] {
        if (!store)
            store = secretStore(doc);
        return store.get();
    };

    // The plain keys go into the document; the secrets are gathered (the last write of one wins).
    QList<std::pair<QString, QString>> secrets; // store name, value
    QSet<QString> touched;                      // secret-holding sections this write changes
    for (const auto &[where, value] : writes) {
        const auto &[section, key] = where;
        const QString holder = secretSection(section);
        // Any write to [EMail] or [FTP], secret or not, marks the section for the move of old
        // password lines further down.
        if (!holder.isEmpty())
            touched.insert(holder);
        if (!isSecretKey(section, key)) {
            doc.setValue(section, key, value);
            continue;
        }
        const QString name = secretName(section, key);
        // Several writes to one secret become one, and the last value wins: "a" then "b" stores
        // only "b".
        auto same = std::find_if(secrets.begin(), secrets.end(), [&](const auto &s) { return s.first == name; });
        if (same != secrets.end())
            same->second = value;
        else
            secrets.append({name, value});
        // Removes the plain-text password line from the file.
        doc.removeKey(section, key); // a password an older version left in the file
    }

    // Writes the gathered secrets into one store, or none of them: what was written is put back
    // when a later one fails. An empty secret is not stored at all; its mark says so.
    struct Undo {
        QString name;
        SecretStore::ReadResult old;
    };
    QList<Undo> undo;
    auto putBack = [&](SecretStore *into) {
        // Undoes the newest writes first: a value found before is written back, and one that was
        // not there is removed. A store read that failed is left as it is.
        for (auto it = undo.crbegin(); it != undo.crend(); ++it) {
            if (it->old.status == SecretStore::ReadResult::Found)
                into->write(it->name, it->old.value, nullptr);
            else if (it->old.status == SecretStore::ReadResult::NotFound)
                into->remove(it->name, nullptr);
        }
        undo.clear();
    };
    bool noKeychain = false; // the failed write found no keychain on this system
    auto writeSecrets = [&](SecretStore *into, QString *why) {
        for (const auto &[name, value] : std::as_const(secrets)) {
            if (value.isEmpty())
                continue;
            // The old state is read before each write, so putBack can restore it.
            Undo step{name, into->read(name)};
            if (!into->write(name, value, why)) {
                const auto *keychain = dynamic_cast<const KeychainSecretStore *>(into);
                // Only a keychain store can report that no keychain exists; every other kind of
                // store leaves noKeychain false.
                noKeychain = keychain && keychain->lastFailureWasNoKeychain();
                *why = QStringLiteral("%1 could not be saved: %2").arg(secretLabel(name), *why);
                putBack(into);
                return false;
            }
            undo.append(step);
        }
        return true;
    };
    const bool storesAny =
        std::any_of(secrets.cbegin(), secrets.cend(), [](const auto &s) { return !s.second.isEmpty(); });
    // Empty secrets never reach the store here; only their marks change further down.
    if (storesAny && !writeSecrets(theStore(), &failure)) {
        // Without any keychain on this system, a store nobody chose falls back to the secrets file
        // beside the Settings File; not when the keychain holds other secrets that would be lost.
        const bool chosen = m_store || !qEnvironmentVariableIsEmpty("TESSARY_SECRETS_FILE") ||
                            !unquoted(doc.value(Settings::SectionSecrets, Settings::KeyStore)).value_or(QString()).trimmed().isEmpty();
        bool othersInKeychain = false;
        for (const QString &section : {Settings::SectionEMail, Settings::SectionFtp}) {
            for (const QString &key : secretKeys(section)) {
                const QString name = secretName(section, key);
                if (std::any_of(secrets.cbegin(), secrets.cend(), [&](const auto &s) { return s.first == name; }))
                    continue;
                const SecretMark mark = markOf(doc, name);
                // Another secret counts as held by the keychain when it is marked saved, or when
                // it is unmarked but saved by an older dialog and has no line in the file.
                // Changing stores would leave it behind.
                if (mark == SecretMark::Saved ||
                    (mark == SecretMark::Unknown && savedBeforeMarks(doc, section) && !doc.value(section, key)))
                    othersInKeychain = true;
            }
        }
        if (chosen || !noKeychain || othersInKeychain) {
            *error = failure;
            return false;
        }
        const QFileInfo settings(m_path);
        // The fallback file sits beside the settings file as "<base name>.secrets", and [Secrets]
        // then names the file store so later reads find it.
        auto file = std::make_shared<FileSecretStore>(
            settings.absoluteDir().absoluteFilePath(settings.completeBaseName() + QStringLiteral(".secrets")));
        if (!writeSecrets(file.get(), &failure)) {
            *error = failure;
            return false;
        }
        // store now points at the file, so a failed save further down undoes the writes there.
        store = file;
        doc.setValue(Settings::SectionSecrets, Settings::KeyStore, QStringLiteral("file"));
        *notice = QStringLiteral("No keychain could be used on this system, so the passwords are kept in %1, a "
                                 "file only you can read.")
                      .arg(QDir::toNativeSeparators(file->path()));
    }
    QStringList emptied; // secrets now empty that the store may still hold
    for (const auto &[name, value] : std::as_const(secrets)) {
        // A secret emptied now, and not already marked empty, is removed from the store after the
        // file is saved.
        if (value.isEmpty() && markOf(doc, name) != SecretMark::Empty)
            emptied.append(name);
        // Every secret written gets a mark: "saved" or "empty".
        doc.setValue(Settings::SectionSecrets, name, value.isEmpty() ? MarkEmpty : MarkSaved);
    }

    // Move a password left in the file by an older version into the store, then drop its line.
    // When the store cannot take it, the line stays: better in the file than lost.
    for (const QString &section : std::as_const(touched)) {
        for (const QString &key : secretKeys(section)) {
            const std::optional<QString> legacy = doc.value(section, key);
            if (!legacy)
                continue;
            const QString name = secretName(section, key);
            const SecretStore::ReadResult existing = theStore()->read(name);
            // A line is dropped only when the store already has a value or accepts this one.
            bool safe = existing.status == SecretStore::ReadResult::Found;
            if (existing.status == SecretStore::ReadResult::NotFound)
                safe = theStore()->write(name, *legacy, &failure);
            if (!safe)
                continue;
            doc.removeKey(section, key);
            // An existing mark is kept; only an unknown mark becomes "saved".
            if (markOf(doc, name) == SecretMark::Unknown)
                doc.setValue(Settings::SectionSecrets, name, MarkSaved);
        }
    }

    const QByteArray after = doc.serialize();
    // When the bytes are unchanged nothing is written. A failed save undoes this commit's secret
    // writes and clears any notice.
    if (after != before && !saveFileAtomically(m_path, after, &failure)) {
        if (store)
            putBack(store.get());
        notice->clear();
        *error = QStringLiteral("The settings file was left unchanged: %1").arg(failure);
        return false;
    }
    // An emptied password leaves the store too; failing that, the mark keeps it from being read.
    for (const QString &name : std::as_const(emptied))
        theStore()->remove(name, nullptr);
    // On success the error is empty, and the notice may still carry the fallback message.
    error->clear();
    return true;
}

void SettingsFile::Batch::writeString(const QString &section, const QString &key, const QString &value)
{
    // Writes are queued in order; nothing reaches the file before commit.
    m_writes.append({{section, key}, value});
}

void SettingsFile::Batch::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void SettingsFile::Batch::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void SettingsFile::Batch::drop(const QString &section, const QString &key)
{
    // Removes every queued write of that key, compared without case.
    m_writes.removeIf([&](const auto &write) {
        return sameName(write.first.first, section) && sameName(write.first.second, key);
    });
}

bool SettingsFile::Batch::commit()
{
    m_error.clear();
    m_notice.clear();
    // The queue is emptied whether commit succeeded or not. The error and notice stay for the
    // caller to read.
    const bool ok = m_file->commit(m_writes, &m_error, &m_notice);
    m_writes.clear();
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Typed access

namespace Settings {

namespace {

// Reads each visited field, its current value being the key's default.
struct FieldReader {
    const SettingsReader &file;
    const QString &section;
    // The field's current value is the default: a member that starts at 5 stays 5 when the key is
    // missing or not a number.
    void operator()(const QString &key, int &value) const { value = file.readInteger(section, key, value); }
    void operator()(const QString &key, bool &value) const { value = file.readBool(section, key, value); }
    void operator()(const QString &key, QString &value) const { value = file.readString(section, key, value); }
};

struct FieldWriter {
    SettingsFile::Batch &batch;
    const QString &section;
    // Takes values or const references, so the same visit lists also run over const structs.
    void operator()(const QString &key, int value) const { batch.writeInteger(section, key, value); }
    void operator()(const QString &key, bool value) const { batch.writeBool(section, key, value); }
    void operator()(const QString &key, const QString &value) const { batch.writeString(section, key, value); }
};

// Each list names a section's keys with their fields, in the order the dialogs write them.
template <typename Data, typename Visit>
void closeDownFields(Data &data, Visit visit)
{
    // The order of visits is the order of writes in the batch, and so the order in which new keys
    // are added to a section.
    visit(KeyAliasType, data.aliasType);
    visit(KeyCapPathType, data.capPathType);
    visit(KeyCapPath, data.capPath);
    visit(KeyFerrowPathType, data.ferrowPathType);
    visit(KeyFerrowPath, data.ferrowPath);
    visit(KeyBrackwaterPath, data.brackwaterPath);
}

template <typename Data, typename Visit>
void destinationFields(Data &data, Visit visit)
{
    visit(KeyPathType, data.pathType);
    visit(KeyPath, data.path);
}

template <typename Email, typename Visit>
void emailFields(Email &email, Visit visit)
{
    visit(KeyType, email.type);
    visit(KeyRgpTo, email.rgpTo);
    visit(KeySMTP, email.smtp);
    visit(KeyFrom, email.from);
    visit(KeyTO, email.to);
    visit(KeyCC, email.cc);
    visit(KeySubject, email.subject);
    // Goes through the secret path for both reading and writing, like KeySmtpPassword below.
    visit(KeyPassword, email.password);
    visit(KeyEmailOptsOK, email.emailOptsOK);
    visit(KeyPort, email.port);
    visit(KeySecurity, email.security);
    visit(KeyUser, email.user);
    visit(KeySmtpPassword, email.smtpPassword);
}

template <typename Ftp, typename Visit>
void ftpFields(Ftp &ftp, Visit visit)
{
    visit(KeyCustom, ftp.custom);
    visit(KeyUserName, ftp.userName);
    visit(KeyURL, ftp.url);
    visit(KeyPath, ftp.path);
    visit(KeyPassword, ftp.password);
    visit(KeyCustomName, ftp.customName);
    visit(KeyPassive, ftp.passive);
    visit(KeySecurity, ftp.security);
    visit(KeyFtpCaFile, ftp.caFile);
}

// Every [FTPDown] key but the name list.
template <typename Down, typename Visit>
void ftpDownFields(Down &down, Visit visit)
{
    visit(KeyDownCust, down.downCust);
    visit(KeyDownPath, down.downPath);
    visit(KeyAll, down.all);
    visit(KeyToday, down.today);
    visit(KeyYesterday, down.yesterday);
    visit(KeyPrevWeek, down.prevWeek);
    visit(KeyByName, down.byName);
}

// The category keys of an Auto Run section, in the order the rows list them.
template <typename Visit>
void forEachCategory(AutoRunSection &section, Visit visit)
{
    for (const CategoryRow &row : CategoryTable::rows())
        visit(QString::fromLatin1(row.settingsKey), section.*row.chosen);
}

template <typename Visit>
void forEachAutoRunKey(AutoRunFlags &flags, Visit visit)
{
    // Visits Active, then the ten category keys in each of the four sections, then SkipLarge in
    // [AutoEmail]: 42 keys in all.
    visit(SectionAutoRun, KeyActive, flags.active);
    const std::pair<const QString &, AutoRunSection &> sections[] = {
        {SectionAutoRun, flags.run}, {SectionAutoEmail, flags.email}, {SectionAutoUp, flags.up},
        {SectionAutoDown, flags.down}};
    for (const auto &[name, section] : sections)
        forEachCategory(section, [&](const QString &key, bool &flag) { visit(name, key, flag); });
    visit(SectionAutoEmail, KeySkipLarge, flags.skipLarge);
}

std::optional<int> nameKeyNumber(QStringView key)
{
    // "Name12" gives 12, and "name7" works too, since case is ignored. "Name", "Name07" and
    // "Name1x" are refused, and a number too large for int gives nothing.
    if (!key.startsWith(KeyNamePrefix, Qt::CaseInsensitive))
        return std::nullopt;
    const QStringView digits = key.mid(KeyNamePrefix.size());
    if (digits.isEmpty() || digits.startsWith(u'0') ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const int number = digits.toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

} // namespace

DataSettings readDataSection(const SettingsReader &file)
{
    DataSettings data;
    // Reads both field lists from [Data], while writing splits them between writeDataCloseDown and
    // writeDestination.
    closeDownFields(data, FieldReader{file, SectionData});
    destinationFields(data, FieldReader{file, SectionData});
    return data;
}

void writeDataCloseDown(SettingsFile::Batch &batch, const DataSettings &data)
{
    closeDownFields(data, FieldWriter{batch, SectionData});
}

void writeDestination(SettingsFile::Batch &batch, int pathType, const QString &path)
{
    // Only the two destination fields are visited, so the other defaults in data are never
    // written.
    DataSettings data;
    data.pathType = pathType;
    data.path = path;
    destinationFields(data, FieldWriter{batch, SectionData});
}

AutoRunFlags readAutoRunFlags(const SettingsReader &file)
{
    AutoRunFlags flags;
    forEachAutoRunKey(flags, [&](const QString &section, const QString &key, bool &flag) {
        // A missing flag reads as false.
        flag = file.readBool(section, key, false);
    });
    return flags;
}

void writeAutoRunFlags(SettingsFile::Batch &batch, const AutoRunFlags &flags)
{
    // Works on a copy because forEachAutoRunKey needs a struct it can change.
    AutoRunFlags copy = flags;
    forEachAutoRunKey(copy, [&](const QString &section, const QString &key, bool &flag) {
        batch.writeBool(section, key, flag);
    });
}

std::optional<QString> readZipPassword(const SettingsReader &settings, QString *error)
{
    // An empty default: a ZIP password never set reads as empty, and nullopt means the store
    // failed.
    return settings.readSecret(SectionEMail, KeyPassword, {}, error);
}

EmailSettings readEmailSection(const SettingsReader &file)
{
    EmailSettings email;
    emailFields(email, FieldReader{file, SectionEMail});
    return email;
}

void writeEmailSection(SettingsFile::Batch &batch, const EmailSettings &email)
{
    emailFields(email, FieldWriter{batch, SectionEMail});
}

FtpSettings readFtpSection(const SettingsReader &file)
{
    FtpSettings ftp;
    ftpFields(ftp, FieldReader{file, SectionFtp});
    return ftp;
}

void writeFtpSection(SettingsFile::Batch &batch, const FtpSettings &ftp)
{
    ftpFields(ftp, FieldWriter{batch, SectionFtp});
}

FtpDownSettings readFtpDownSection(const SettingsReader &file, const QString &defaultDownPath)
{
    FtpDownSettings down;
    // The given default is set first, so a missing DownPath keeps it.
    down.downPath = defaultDownPath;
    ftpDownFields(down, FieldReader{file, SectionFtpDown});

    // Name1..NameCount, found by walking the section's keys so a huge count costs nothing.
    const int count = file.readInteger(SectionFtpDown, KeyNameCount, 0);
    QList<std::pair<int, QString>> names;
    QSet<int> seen;
    for (const auto &[key, value] : file.readSection(SectionFtpDown)) {
        const std::optional<int> number = nameKeyNumber(key);
        if (!number || *number < 1 || *number > count || seen.contains(*number))
            continue;
        seen.insert(*number);
        if (!value.isEmpty())
            names.append({*number, value});
    }
    std::sort(names.begin(), names.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &name : std::as_const(names))
        down.names.append(name.second);
    return down;
}

void writeFtpDownSection(SettingsFile::Batch &batch, const FtpDownSettings &down)
{
    ftpDownFields(down, FieldWriter{batch, SectionFtpDown});
    // Writes the new count and Name1 to Name<n>. Higher-numbered keys from earlier writes stay in
    // the file but are ignored on reading, because they are above the count.
    batch.writeInteger(SectionFtpDown, KeyNameCount, int(down.names.size()));
    for (int i = 0; i < down.names.size(); ++i)
        batch.writeString(SectionFtpDown, KeyNamePrefix + QString::number(i + 1), down.names[i]);
}

} // namespace Settings
