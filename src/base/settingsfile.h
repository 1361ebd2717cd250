#pragma once

#include "base/appstate.h"
#include "base/contact.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

class SecretStore;

// Text of an initialisation file kept line by line, so a rewrite changes only the keys written:
// comments, unknown lines, their order, line endings and the file's encoding stay as they were.
// Section and key names match without regard to case; the first section and the first key of a
// name win, as the Windows profile functions do. Values are read with surrounding blanks removed.
//
// Encoding: a file that is valid UTF-8 is read and written as UTF-8 (a BOM is kept); a file with
// a UTF-16 BOM stays UTF-16; any other file is taken as Latin-1, which gives back its bytes
// unchanged on rewrite. A Latin-1 file that must take a character outside Latin-1 is rewritten
// as UTF-8 (the same text, re-encoded), so nothing written is ever replaced by "?".
class IniDocument {
public:
    enum class Encoding { Utf8, Utf8Bom, Latin1, Utf16LE, Utf16BE };

    static IniDocument parse(const QByteArray &bytes);
    QByteArray serialize() const;
    Encoding encoding() const { return m_encoding; }
    bool isEmpty() const { return m_lines.isEmpty(); }

    std::optional<QString> value(QStringView section, QStringView key) const;
    bool hasSection(QStringView section) const;
    QStringList sections() const;
    // Key lines of the first section of that name, in file order (key, value).
    QList<std::pair<QString, QString>> entries(QStringView section) const;

    // Replaces the value of the first matching key, or adds the key at the end of the section
    // (the section at the end of the file). Line breaks in the value become blanks, so a value
    // can never add lines of its own.
    void setValue(const QString &section, const QString &key, const QString &value);
    // Removes every line of that key from every section of that name; gives how many went.
    int removeKey(QStringView section, QStringView key);
    // Replaces the key lines of the first section of that name by the given ones, in order, at the
    // place of its first key line; the section's other lines stay. The section is added if missing.
    void replaceEntries(const QString &section, const QList<std::pair<QString, QString>> &entries);

private:
    struct Line {
        QString text;
        QString eol; // "\r\n", "\n" or empty for a last line without one
    };
    int findSection(QStringView section) const;
    int sectionEnd(int header) const;
    int insertionPoint(int header) const;
    void insertLine(int at, const QString &text);
    QString newLine() const;

    QList<Line> m_lines;
    Encoding m_encoding = Encoding::Utf8;
    QString m_newline;
};

// Reads a whole small text file. Missing: the file does not exist (not an error). Anything but a
// regular file (a folder, a FIFO, a device) fails at once, without waiting on it.
enum class TextFileRead { Read, Missing, Failed };
TextFileRead readSmallFile(const QString &path, QByteArray *bytes, QString *error);
// Why bytes cannot be the text of an initialisation file, or nothing when they can.
std::optional<QString> notIniText(const QByteArray &bytes);
// Replaces the file in one step (temporary file, flush to disk, rename); the old file stays intact
// when anything fails. An existing file keeps its permissions.
bool saveFileAtomically(const QString &path, const QByteArray &bytes, QString *error);
// The running program's full path (also without an application object).
QString executableFilePath();

// Whole-value decimal integer: optional blanks and sign, digits, nothing else, within int range.
// "12abc", "0x10" and "" are not integers and give the default, as the Delphi ReadInteger does.
int iniToInteger(const QString &text, int defaultValue);

class SettingsValues;

// What the keys of the Settings File are read through: the file itself (SettingsFile, which reads
// the file at every call) or the values of one reading (SettingsValues). The typed readers of the
// Settings namespace take either.
class SettingsReader {
public:
    virtual ~SettingsReader() = default;
    virtual QString readString(const QString &section, const QString &key,
                               const QString &defaultValue = {}) const = 0;
    // The key lines of a section as stored in the file, in order (key, value).
    virtual QList<std::pair<QString, QString>> readSection(const QString &section) const = 0;
    // A secret (SettingsFile::isSecretKey): its value, or defaultValue when none was ever saved.
    // Nothing, with a reason that names the secret and the store, when the Settings File says it
    // was saved but the store cannot give it: a step that needs it must stop then.
    virtual std::optional<QString> readSecret(const QString &section, const QString &key,
                                              const QString &defaultValue, QString *error) const = 0;
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // Any integer other than 0 is true; a missing or non-numeric value gives the default.
    bool readBool(const QString &section, const QString &key, bool defaultValue = false) const;
};

// The Settings File: every handler opens it by path, reads or writes the keys it needs, and lets it
// go; nothing is cached, so a value written by one handler is what the next one reads. Which file
// that is, main decides once (the command line, else defaultPath()) and hands the path down.
//
// The two "Password" keys of [EMail] and [FTP] are secrets: they are read from and written to a
// SecretStore and never into this file. A password still found in an older file is read from
// there until the next write to its section moves it into the store and removes the line.
// [Secrets] notes each secret written ("EMail/Password=saved", or "empty" for an empty one, which
// is not stored), so a secret that cannot be read is told from one that was never there.
class SettingsFile : public SettingsReader {
public:
    explicit SettingsFile(const QString &path);
    ~SettingsFile();

    // The executable's name with its extension replaced by ".INI": beside the executable when the
    // user may write its folder, else in userConfigFolder().
    static QString defaultPath();
    static QString defaultPathFor(const QString &executable);
    // $XDG_CONFIG_HOME (default ~/.config), then the maker's and the product's folder.
    static QString userConfigFolder();

    QString path() const { return m_path; }

    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue = {}) const override;
    QList<std::pair<QString, QString>> readSection(const QString &section) const override;
    std::optional<QString> readSecret(const QString &section, const QString &key, const QString &defaultValue,
                                      QString *error) const override;

    // Reads the whole file once, for a flow or job to work with. A missing file gives empty values
    // (every key its default); a file that cannot be read (a folder, no permission, too large)
    // gives nothing and the reason in error.
    std::optional<SettingsValues> readValues(QString *error = nullptr) const;
    // The same, also failing on bytes that are not the text of an initialisation file, and telling a
    // missing file from an empty one in outcome. Unless Read the values are empty, still naming the
    // file (a write to it is refused while it cannot be read).
    SettingsValues readTextValues(TextFileRead *outcome, QString *error) const;

    // Each write reaches the file at once, atomically. False (with errorString()) when the file or
    // the secret store could not be written; the file and the store are then as they were.
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool writeBool(const QString &section, const QString &key, bool value);

    // Several keys written with one replacement of the file, as a dialog's OK needs: all of them
    // (secrets included) or, when anything fails, none.
    class Batch {
    public:
        void writeString(const QString &section, const QString &key, const QString &value);
        void writeInteger(const QString &section, const QString &key, int value);
        void writeBool(const QString &section, const QString &key, bool value);
        // Takes back the writes of one key queued so far (a secret that was shown unread).
        void drop(const QString &section, const QString &key);
        bool commit();
        QString errorString() const { return m_error; }
        // After a commit that had no keychain to use and kept the secrets in the secrets file
        // instead: what to tell the user (once: the file is then the store of record). Else empty.
        QString notice() const { return m_notice; }

    private:
        friend class SettingsFile;
        explicit Batch(SettingsFile *file) : m_file(file) {}
        SettingsFile *m_file;
        QList<std::pair<std::pair<QString, QString>, QString>> m_writes;
        QString m_error;
        QString m_notice;
    };
    Batch beginWrite() { return Batch(this); }

    // The last failure text of a read or write (a read that failed gives the default).
    QString errorString() const { return m_error; }

    // The store the secrets go to; chosen from TESSARY_SECRETS_FILE, else [Secrets] "Store"
    // and "File", else the system keychain. Tests and callers may hand one in.
    void setSecretStore(std::shared_ptr<SecretStore> store);
    static bool isSecretKey(QStringView section, QStringView key);
    // The secrets: "Password" of [EMail] and [FTP], "SMTPPassword" of [EMail].
    // Their names in the store: "EMail/Password", "EMail/SMTPPassword", "FTP/Password".
    static QString secretName(QStringView section, QStringView key = u"Password");

private:
    friend class SettingsValues;
    bool commit(const QList<std::pair<std::pair<QString, QString>, QString>> &writes, QString *error,
                QString *notice);
    std::optional<IniDocument> load(QString *error) const;
    std::shared_ptr<SecretStore> secretStore(const IniDocument &doc) const;
    std::optional<QString> readSecret(const IniDocument &doc, const QString &section, const QString &key,
                                      const QString &defaultValue, QString *error) const;

    QString m_path;
    mutable std::shared_ptr<SecretStore> m_store;
    mutable QString m_error;
};

// The Settings File as one reading found it: a value, so one run sees one consistent set of keys
// and parses the file once. Secrets are still asked of the store when read. Default-constructed:
// no file, every key gives its default.
class SettingsValues : public SettingsReader {
public:
    SettingsValues() = default;

    QString path() const { return m_file ? m_file->path() : QString(); }
    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue = {}) const override;
    QList<std::pair<QString, QString>> readSection(const QString &section) const override;
    std::optional<QString> readSecret(const QString &section, const QString &key, const QString &defaultValue,
                                      QString *error) const override;

private:
    friend class SettingsFile;
    SettingsValues(const SettingsFile &file, IniDocument document);

    std::optional<SettingsFile> m_file;
    IniDocument m_document;
};

// Section and key names of the Settings File, and typed access to its sections. The initial values
// of the structs below are the keys' defaults.
namespace Settings {
inline const QString SectionData = QStringLiteral("Data");
inline const QString SectionAutoRun = QStringLiteral("AutoRun");
inline const QString SectionAutoEmail = QStringLiteral("AutoEmail");
inline const QString SectionAutoUp = QStringLiteral("AutoUp");
inline const QString SectionAutoDown = QStringLiteral("AutoDown");
inline const QString SectionEMail = QStringLiteral("EMail");
inline const QString SectionFtp = QStringLiteral("FTP");
inline const QString SectionFtpDown = QStringLiteral("FTPDown");
inline const QString SectionSecrets = QStringLiteral("Secrets");

// [Data]
inline const QString KeyAliasType = QStringLiteral("AliasType");
inline const QString KeyPathType = QStringLiteral("PathType");
inline const QString KeyPath = QStringLiteral("Path");
inline const QString KeyCapPathType = QStringLiteral("CapPathType");
inline const QString KeyCapPath = QStringLiteral("CapPath");
inline const QString KeyFerrowPathType = QStringLiteral("FerrowPathType");
inline const QString KeyFerrowPath = QStringLiteral("FerrowPath");
inline const QString KeyBrackwaterPath = QStringLiteral("BrackwaterPath");
// The alias file the user chose when none was found (written by the window, read at start).
inline const QString KeyAliasFile = QStringLiteral("AliasFile");

// [AutoRun], [AutoEmail], [AutoUp], [AutoDown]
inline const QString KeyActive = QStringLiteral("Active");
inline const QString KeySkipLarge = QStringLiteral("SkipLarge");
// The categories' keys are their rows' settingsKey (base/categorytable.h).
inline const QString KeyLog = CategoryTable::settingsKey(CategoryId::Log);

// [EMail]
inline const QString KeyType = QStringLiteral("Type");
inline const QString KeyRgpTo = QStringLiteral("RgpTo");
inline const QString KeySMTP = QStringLiteral("SMTP");
inline const QString KeyFrom = QStringLiteral("From");
inline const QString KeyTO = QStringLiteral("TO");
inline const QString KeyCC = QStringLiteral("CC");
inline const QString KeySubject = QStringLiteral("Subject");
inline const QString KeyPassword = QStringLiteral("Password"); // also [FTP]; kept in the secret store
inline const QString KeyEmailOptsOK = QStringLiteral("EmailOptsOK");
inline const QString KeyPort = QStringLiteral("Port");         // SMTP port
inline const QString KeySecurity = QStringLiteral("Security"); // 0 none, 1 STARTTLS, 2 TLS
inline const QString KeyUser = QStringLiteral("User");         // SMTP user; empty: no log-in
inline const QString KeySmtpPassword = QStringLiteral("SMTPPassword"); // kept in the secret store
// The sendmail command of the system's mail client ("/usr/bin/msmtp -a work"); empty: sendmail.
inline const QString KeyMailer = QStringLiteral("Mailer");
// 1: with Security 0 and a user, log in without TLS when the server offers none (on purpose).
inline const QString KeyPlainLogin = QStringLiteral("PlainLogin");
// Certificates a server's must chain to (PEM file; relative to the Settings File's folder).
inline const QString KeyCAFile = QStringLiteral("CAFile"); // also [FTP]

// [FTP] ("Password" and "Path" as above)
inline const QString KeyCustom = QStringLiteral("Custom");
inline const QString KeyURL = QStringLiteral("URL");
inline const QString KeyUserName = QStringLiteral("UserName");
inline const QString KeyCustomName = QStringLiteral("CustomName");
inline const QString KeyPassive = QStringLiteral("Passive");
// "Security" as for [EMail]: 0 plain FTP, 1 explicit TLS (AUTH TLS), 2 implicit TLS (port 990).
// "CAFile": the authorities that sign the site's certificate (PEM); empty: the system's.
inline const QString KeyFtpCaFile = QStringLiteral("CAFile");

// [FTPDown]
inline const QString KeyDownCust = QStringLiteral("DownCust");
inline const QString KeyDownPath = QStringLiteral("DownPath");
inline const QString KeyAll = QStringLiteral("All");
inline const QString KeyToday = QStringLiteral("Today");
inline const QString KeyYesterday = QStringLiteral("Yesterday");
inline const QString KeyPrevWeek = QStringLiteral("PrevWeek");
inline const QString KeyByName = QStringLiteral("ByName");
inline const QString KeyNameCount = QStringLiteral("NameCount");
inline const QString KeyNamePrefix = QStringLiteral("Name"); // "Name1" .. "Name<NameCount>"

// [Secrets]: where the two passwords are kept ("Store" "keychain" or "file", "File" the path), and
// a line per secret written ("EMail/Password=saved" or "=empty").
inline const QString KeyStore = QStringLiteral("Store");
inline const QString KeyFile = QStringLiteral("File");

struct DataSettings {
    int aliasType = 0; // -1: no directory was selected
    int pathType = 0;
    QString path;
    int capPathType = 0;
    QString capPath;
    int ferrowPathType = 0;
    QString ferrowPath;
    QString brackwaterPath;
};

struct EmailSettings {
    int type = 0;  // 0 SMTP server, 1 the system's mail client
    int rgpTo = 0; // 0 support only, 1 support and others, 2 others only
    QString smtp;
    QString from;
    QString to;
    QString cc;
    QString subject;
    QString password; // ZIP password; empty means none
    bool emailOptsOK = false;
    int port = 25;
    int security = 0; // 0 none, 1 STARTTLS, 2 TLS
    QString user;
    QString smtpPassword;
};

struct FtpSettings {
    int custom = 0; // 0 the maker's site, 1 the custom site below
    QString url = QString::fromLatin1(Contact::FtpSite);
    QString userName = QStringLiteral("anonymous");
    QString password = QString::fromLatin1(Contact::SupportEmail);
    QString path = QStringLiteral("\\incoming\\");
    QString customName;
    bool passive = false; // passive data connections (PASV/EPSV) instead of PORT
    int security = 0;     // 0 plain, 1 explicit TLS, 2 implicit TLS
    QString caFile;
};

struct FtpDownSettings {
    int downCust = 0;
    QString downPath;
    bool all = false;
    bool today = false;
    bool yesterday = false;
    bool prevWeek = false;
    bool byName = false;
    QStringList names; // name keys 1..NameCount in key order, empty values left out
};

DataSettings readDataSection(const SettingsReader &file);
// What the main window writes at close-down: AliasType and the three sibling sources.
void writeDataCloseDown(SettingsFile::Batch &batch, const DataSettings &data);
// What the destination options dialog writes on OK.
void writeDestination(SettingsFile::Batch &batch, int pathType, const QString &path);

AutoRunFlags readAutoRunFlags(const SettingsReader &file);
void writeAutoRunFlags(SettingsFile::Batch &batch, const AutoRunFlags &flags);

EmailSettings readEmailSection(const SettingsReader &file);
// The ZIP password ([EMail] "Password") the agent makes and opens its archives with, for every flow
// alike. Nothing, with a reason naming the secret and its store, when it was saved but cannot be
// read: a flow must stop then rather than go on without it.
std::optional<QString> readZipPassword(const SettingsReader &settings, QString *error);
void writeEmailSection(SettingsFile::Batch &batch, const EmailSettings &email);

FtpSettings readFtpSection(const SettingsReader &file);
void writeFtpSection(SettingsFile::Batch &batch, const FtpSettings &ftp);

// defaultDownPath: the category's own download folder, the default of "DownPath".
FtpDownSettings readFtpDownSection(const SettingsReader &file, const QString &defaultDownPath = {});
// Writes NameCount and Name1..NameCount; name keys beyond the count stay in the file unread.
void writeFtpDownSection(SettingsFile::Batch &batch, const FtpDownSettings &down);
} // namespace Settings
