/*
 * Exercises SettingsFile and its typed section helpers against real files in a fresh temporary
 * folder. It covers how the default path is chosen, how leniently INI values are parsed, and how
 * rewrites keep unknown content and the file's encoding. It also checks that damaged, oversized or
 * non-regular files are refused, and that passwords are routed to a secret store. Each test writes
 * raw bytes with writeBytes, goes through SettingsFile or a Batch, then compares the result with
 * readBytes byte for byte. Tests that rely on file permissions wrap that part in
 * EnforcedPermissions and skip when it reports that none are enforced.
 */
#include "platform/secretstore.h"
#include "base/contact.h"
#include "base/settingsfile.h"
#include "support/enforcedpermissions.h"
#include "support/nokeychain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Settings;

namespace {

// Replaces the whole file with exactly these bytes. QVERIFY and QCOMPARE in a void helper only
// return from the helper, so the calling test goes on and its later byte comparisons report the
// failure.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A byte string with embedded NULs, as written.
template <std::size_t N>
QByteArray raw(const char (&text)[N])
{
    // N counts the literal's closing NUL, so N - 1 keeps every written byte, embedded NULs
    // included, and drops only that terminator; raw("a\0b") has N = 4 and yields three bytes.
    return QByteArray(text, N - 1);
}

// Owner, group and other bits of a permission set.
int modeBits(QFileDevice::Permissions permissions)
{
    // Qt keeps owner bits in 0x7000, user bits in 0x0700, group bits in 0x0070 and other bits in
    // 0x0007. The user bits describe the running process's own access rather than the stored mode,
    // so they are masked off. For example, ReadOwner | WriteOwner | ReadGroup is 0x6040 and passes
    // the mask unchanged.
    return int(permissions) & 0x7077;
}

// A file that cannot be opened gives an empty array, so a missing file and an empty one compare
// equal; tests that must tell them apart use QFile::exists instead.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A secrets file that refuses one key, as a keychain may refuse one entry.
class RefusingStore : public FileSecretStore {
public:
    // With an empty refused key no key the tests write can match, so every write reaches the
    // ordinary file store; batchAllOrNothing uses that for its third row.
    RefusingStore(const QString &path, const QString &refused) : FileSecretStore(path), m_refused(refused) {}
    bool write(const QString &key, const QString &value, QString *error) override
    {
        // Exact, case-sensitive comparison: only the one key spelled this way is refused.
        if (key == m_refused) {
            // Callers in this file pass nullptr for error, so it is filled only when given.
            if (error)
                *error = QStringLiteral("refused by the test");
            return false;
        }
        // Keys other than the refused one really land in the secrets file, which lets
        // batchAllOrNothing see whether a secret written before the refused one is put back.
        return FileSecretStore::write(key, value, error);
    }

private:
    QString m_refused;
};


} // namespace

// QtTest runs each private slot as a test, calling init before and cleanup after each one, so
// every test gets a new folder and paths. A slot with a _data twin runs once per row that the twin
// adds.
class TestSettingsFile : public QObject {
    Q_OBJECT

private:
    // Held by pointer so init can replace it; destroying the previous QTemporaryDir removes the
    // previous test's folder and files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The base name Agent also names the fallback secrets file, Agent.secrets, that
    // noKeychainFallsBackToSecretsFile expects beside it.
    QString m_ini;
    // Named through the environment in init rather than passed to SettingsFile, so the secret
    // store each SettingsFile builds for itself writes here and not to the user's real store.
    QString m_secrets;

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The upper-case extension matches the form defaultPath is expected to produce.
        m_ini = m_dir->filePath(QStringLiteral("Agent.INI"));
        m_secrets = m_dir->filePath(QStringLiteral("secrets"));
        // Set before each test so any secret store created from the environment writes inside this
        // test's folder; secretsSectionChoosesFileStore unsets it again to reach the [Secrets]
        // choice.
        qputenv("TESSARY_SECRETS_FILE", m_secrets.toLocal8Bit());
    }
    void cleanup()
    {
        // Cleared so the per-test path does not outlive its deleted folder in the process
        // environment.
        qunsetenv("TESSARY_SECRETS_FILE");
    }

    void defaultPathIsExecutableWithIni()
    {
        const QFileInfo exe(QCoreApplication::applicationFilePath());
        // The expected default is the executable's folder plus its base name with an .INI
        // extension, so the binary tst_settingsfile gives tst_settingsfile.INI.
        QCOMPARE(SettingsFile::defaultPath(), exe.absolutePath() + QStringLiteral("/tst_settingsfile.INI"));
    }

    // A copy in a folder the user may not write (installed in /opt) keeps its Settings File in
    // the user's configuration folder; a portable copy keeps it beside itself.
    void defaultPathOfAnInstalledCopy_data()
    {
        // "HOME" leaves XDG_CONFIG_HOME unset, "relative" sets it to the relative rel/dir, and any
        // other text names a folder below the temporary folder.
        QTest::addColumn<QString>("xdg");      // XDG_CONFIG_HOME, "HOME" for unset
        QTest::addColumn<QString>("expected"); // below the temporary folder
        QTest::newRow("XDG_CONFIG_HOME") << "xdg" << "xdg/Kestrune SYSTEMS/Tessary Archive Agent/Agent.INI";
        QTest::newRow("default ~/.config") << "HOME" << "home/.config/Kestrune SYSTEMS/Tessary Archive Agent/Agent.INI";
        // A relative XDG_CONFIG_HOME is expected to be ignored as if it were unset, so the result
        // falls back to HOME/.config like the row above.
        QTest::newRow("relative XDG_CONFIG_HOME is ignored")
            << "relative" << "home/.config/Kestrune SYSTEMS/Tessary Archive Agent/Agent.INI";
    }

    void defaultPathOfAnInstalledCopy()
    {
        QFETCH(QString, xdg);
        QFETCH(QString, expected);
        // The opt folder stands for an installed copy and the usb folder for a portable one; only
        // opt loses write permission below.
        const QString installed = m_dir->filePath(QStringLiteral("opt"));
        const QString portable = m_dir->filePath(QStringLiteral("usb"));
        QVERIFY(QDir().mkpath(installed) && QDir().mkpath(portable));
        // Read and execute for owner and others but no write, so the folder is readable yet not
        // writable, which is what makes the copy count as installed.
        QVERIFY(QFile::setPermissions(installed, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                     QFileDevice::ExeOther));
        // The old values are kept so both variables are restored before any QSKIP or QCOMPARE can
        // return from the test. An old value that was set but empty comes back unset.
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", m_dir->filePath(QStringLiteral("home")).toLocal8Bit());
        if (xdg == u"HOME")
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", xdg == u"relative" ? QByteArray("rel/dir") : m_dir->filePath(xdg).toLocal8Bit());
        QString inOpt;
        QString onStick;
        bool enforced = false;
        {
            // The block scope ends EnforcedPermissions before the environment is restored, and the
            // two paths are computed while it is active.
            EnforcedPermissions permissions;
            enforced = permissions.enforced();
            // Both an .exe name and a name without extension are expected to give Agent.INI, so
            // only the base name counts.
            inOpt = SettingsFile::defaultPathFor(installed + QStringLiteral("/Agent.exe"));
            onStick = SettingsFile::defaultPathFor(portable + QStringLiteral("/Agent"));
        }
        qputenv("HOME", oldHome);
        if (oldXdg.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldXdg);
        // Skipped only after HOME and XDG_CONFIG_HOME have been put back.
        if (!enforced)
            QSKIP("file permissions cannot be enforced here");
        QCOMPARE(inOpt, m_dir->filePath(expected));
        QCOMPARE(onStick, portable + QStringLiteral("/Agent.INI"));
    }

    // A first start: no file at all gives every key its default, and reading creates nothing.
    void typedDefaultsWithoutFile()
    {
        const SettingsFile file(m_ini);
        const DataSettings data = readDataSection(file);
        QCOMPARE(data.aliasType, 0);
        QCOMPARE(data.pathType, 0);
        QVERIFY(data.path.isEmpty() && data.capPath.isEmpty() && data.ferrowPath.isEmpty());
        QCOMPARE(data.capPathType, 0);
        QCOMPARE(data.ferrowPathType, 0);
        QVERIFY(data.brackwaterPath.isEmpty());

        const AutoRunFlags flags = readAutoRunFlags(file);
        QVERIFY(!flags.active && !flags.skipLarge);
        for (const AutoRunSection &s : {flags.run, flags.email, flags.up, flags.down})
            QVERIFY(!s.log && !s.setup && !s.report && !s.allPrgs && !s.allFiles && !s.inventory && !s.capture &&
                    !s.ferrow && !s.plu && !s.brackwater);

        const EmailSettings email = readEmailSection(file);
        QCOMPARE(email.type, 0);
        QCOMPARE(email.rgpTo, 0);
        QVERIFY(email.smtp.isEmpty() && email.from.isEmpty() && email.to.isEmpty() && email.cc.isEmpty());
        QVERIFY(email.subject.isEmpty() && email.password.isEmpty());
        QVERIFY(!email.emailOptsOK);
        // Port 25 is the one non-zero numeric default of the EMail section.
        QCOMPARE(email.port, 25);
        QCOMPARE(email.security, 0);
        QVERIFY(email.user.isEmpty() && email.smtpPassword.isEmpty());

        const FtpSettings ftp = readFtpSection(file);
        QCOMPARE(ftp.custom, 0);
        // The FTP defaults come from the Contact constants plus an anonymous login; the upload
        // path keeps its Windows backslashes.
        QCOMPARE(ftp.url, QString::fromLatin1(Contact::FtpSite));
        QCOMPARE(ftp.userName, QStringLiteral("anonymous"));
        QCOMPARE(ftp.password, QString::fromLatin1(Contact::SupportEmail));
        QCOMPARE(ftp.path, QStringLiteral("\\incoming\\"));
        QVERIFY(ftp.customName.isEmpty());

        // The second argument is the default download folder, which is returned unchanged when the
        // file holds no DownPath.
        const FtpDownSettings down = readFtpDownSection(file, QStringLiteral("C:\\Down\\CRS"));
        QCOMPARE(down.downCust, 0);
        QCOMPARE(down.downPath, QStringLiteral("C:\\Down\\CRS"));
        QVERIFY(!down.all && !down.today && !down.yesterday && !down.prevWeek && !down.byName);
        QVERIFY(down.names.isEmpty());

        // Reading alone must create neither the settings file nor the secrets file.
        QVERIFY(!QFile::exists(m_ini));
        QVERIFY(!QFile::exists(m_secrets));
    }

    void quotedValues_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("read");
        QTest::newRow("double quotes") << QStringLiteral("\"D:\\My Backups\"") << QStringLiteral("D:\\My Backups");
        QTest::newRow("single quotes") << QStringLiteral("'D:\\My Backups'") << QStringLiteral("D:\\My Backups");
        // Only the outermost matching pair is removed: ""x"" loses its first and last quote and
        // reads as "x".
        QTest::newRow("only one pair goes") << QStringLiteral("\"\"x\"\"") << QStringLiteral("\"x\"");
        // A value that is nothing but a pair of quotes reads as empty.
        QTest::newRow("empty quotes") << QStringLiteral("\"\"") << QString();
        // The outer characters are a double and a single quote, which do not match, so nothing is
        // removed.
        QTest::newRow("unmatched") << QStringLiteral("\"D:\\x'") << QStringLiteral("\"D:\\x'");
        // One character cannot be both the opening and closing quote, so it stays.
        QTest::newRow("one quote alone") << QStringLiteral("\"") << QStringLiteral("\"");
        // The quotes are not at both ends of the value, so the value is kept as written.
        QTest::newRow("quotes inside") << QStringLiteral("D:\\\"a\"") << QStringLiteral("D:\\\"a\"");
    }

    // As the Windows profile functions read them: one pair of matching quotes around a value goes.
    void quotedValues()
    {
        QFETCH(QString, stored);
        QFETCH(QString, read);
        QFile ini(m_ini);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write((QStringLiteral("[Data]\nPathType=1\nPath=") + stored + u'\n').toUtf8());
        ini.close();
        const SettingsFile file(m_ini);
        // The raw string read and the typed section read must strip quotes the same way.
        QCOMPARE(file.readString(QStringLiteral("Data"), QStringLiteral("Path")), read);
        const DataSettings data = readDataSection(file);
        QCOMPARE(data.path, read);
    }

    // Every key's value survives a write and a read through the typed access.
    void typedRoundTrip()
    {
        SettingsFile file(m_ini);
        SettingsFile::Batch batch = file.beginWrite();
        // The aggregate gives aliasType -1, which checks that a negative number survives, and sets
        // each of the three path types to 1.
        DataSettings data{-1, 1, QStringLiteral("D:\\Dest"), 1, QStringLiteral("C:\\Cap"), 1,
                          QStringLiteral("C:\\Ferrow"), QStringLiteral("C:\\Brack")};
        writeDataCloseDown(batch, data);
        // The destination pair is written by its own helper, apart from the rest of the Data
        // section.
        writeDestination(batch, data.pathType, data.path);
        AutoRunFlags flags;
        flags.active = true;
        flags.skipLarge = true;
        flags.run.log = true;
        flags.email.brackwater = true;
        flags.up.plu = true;
        flags.down.capture = true;
        // One flag is set per AutoRun subsection; the check after reading also confirms that
        // neighbouring flags stay false, so no flag is written under another section's keys.
        writeAutoRunFlags(batch, flags);
        // Port 587 and security 1 differ from the defaults, so a value that silently fell back to
        // its default would fail.
        EmailSettings email{1, 2, QStringLiteral("smtp.example"), QStringLiteral("a@b"), QStringLiteral("c@d"),
                            QStringLiteral("e@f"), QStringLiteral("Daily data"), QStringLiteral("zip pass"), true,
                            587, 1, QStringLiteral("store7"), QStringLiteral("smtp pass")};
        writeEmailSection(batch, email);
        FtpSettings ftp{1, QStringLiteral("ftp.example"), QStringLiteral("user"), QStringLiteral("pw"),
                        QStringLiteral("/up"), QStringLiteral("Store 7")};
        writeFtpSection(batch, ftp);
        FtpDownSettings down;
        down.downCust = 1;
        down.downPath = QStringLiteral("E:\\In");
        down.today = down.byName = true;
        down.names = {QStringLiteral("alpha"), QStringLiteral("beta")};
        writeFtpDownSection(batch, down);
        // On failure, QVERIFY2 prints the batch's own error text.
        QVERIFY2(batch.commit(), qPrintable(batch.errorString()));

        // Reads go through the same SettingsFile after the commit, so that object must see the
        // values the batch wrote.
        const DataSettings d = readDataSection(file);
        QCOMPARE(d.aliasType, -1);
        QCOMPARE(d.path, data.path);
        QCOMPARE(d.capPath, data.capPath);
        QCOMPARE(d.ferrowPathType, 1);
        QCOMPARE(d.brackwaterPath, data.brackwaterPath);
        const AutoRunFlags f = readAutoRunFlags(file);
        QVERIFY(f.active && f.skipLarge && f.run.log && f.email.brackwater && f.up.plu && f.down.capture);
        QVERIFY(!f.run.setup && !f.email.log && !f.down.plu);
        const EmailSettings e = readEmailSection(file);
        QCOMPARE(e.rgpTo, 2);
        QCOMPARE(e.subject, email.subject);
        QCOMPARE(e.password, email.password);
        QVERIFY(e.emailOptsOK);
        QCOMPARE(e.port, 587);
        QCOMPARE(e.security, 1);
        QCOMPARE(e.user, email.user);
        QCOMPARE(e.smtpPassword, email.smtpPassword);
        const FtpSettings t = readFtpSection(file);
        QCOMPARE(t.url, ftp.url);
        QCOMPARE(t.password, ftp.password);
        QCOMPARE(t.customName, ftp.customName);
        const FtpDownSettings w = readFtpDownSection(file);
        QCOMPARE(w.downPath, down.downPath);
        QVERIFY(w.today && w.byName && !w.all);
        QCOMPARE(w.names, down.names);
    }

    void valueRules_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("defaultValue");
        QTest::addColumn<QString>("expected");

        // kind chooses the reader that valueRules calls; defaultValue is converted to a bool by
        // comparing it with "1", or to an int by toInt.
        const QString b = QStringLiteral("bool"), i = QStringLiteral("int"), s = QStringLiteral("string");
        // Any non-zero integer counts as true, so both 2 and -1 read as 1.
        QTest::newRow("boolean 2 is true") << QByteArray("[AutoRun]\nActive=2\n") << SectionAutoRun << KeyActive
                                           << b << "0" << "1";
        QTest::newRow("boolean -1 is true") << QByteArray("[AutoUp]\nLog=-1\n") << SectionAutoUp << KeyLog << b
                                            << "0" << "1";
        QTest::newRow("boolean 0 is false") << QByteArray("[AutoUp]\nLog=0\n") << SectionAutoUp << KeyLog << b
                                            << "1" << "0";
        // A boolean that is not a number returns the caller's default rather than false: with
        // default 1 the result is 1.
        QTest::newRow("boolean text gives default") << QByteArray("[AutoUp]\nLog=yes\n") << SectionAutoUp << KeyLog
                                                    << b << "1" << "1";
        QTest::newRow("boolean missing is false") << QByteArray("[AutoUp]\n") << SectionAutoUp << KeyLog << b << "0"
                                                  << "0";
        QTest::newRow("integer text gives default") << QByteArray("[Data]\nAliasType=abc\n") << SectionData
                                                    << KeyAliasType << i << "0" << "0";
        // An integer must be a whole decimal number: trailing text, a hex prefix, or a value above
        // 2147483647 such as 99999999999 each give the default.
        QTest::newRow("integer with trailing text gives default")
            << QByteArray("[Data]\nPathType=12abc\n") << SectionData << KeyPathType << i << "0" << "0";
        // The default 3 is used here so a hex value partly parsed as 0 cannot pass by matching the
        // default.
        QTest::newRow("integer hex gives default") << QByteArray("[Data]\nPathType=0x10\n") << SectionData
                                                   << KeyPathType << i << "3" << "3";
        QTest::newRow("integer out of range gives default")
            << QByteArray("[Data]\nPathType=99999999999\n") << SectionData << KeyPathType << i << "0" << "0";
        QTest::newRow("integer empty gives default") << QByteArray("[EMail]\nType=\n") << SectionEMail << KeyType
                                                     << i << "0" << "0";
        // Blanks around the key and the value are trimmed, and a minus sign is accepted.
        QTest::newRow("integer blanks and sign") << QByteArray("[Data]\nAliasType =  -1  \n") << SectionData
                                                 << KeyAliasType << i << "0" << "-1";
        QTest::newRow("integer plus sign") << QByteArray("[FTP]\nCustom=+1\n") << SectionFtp << KeyCustom << i << "0"
                                           << "1";
        // Section and key names match without regard to case.
        QTest::newRow("section and key ignore case") << QByteArray("[data]\nALIASTYPE=3\n") << SectionData
                                                     << KeyAliasType << i << "0" << "3";
        QTest::newRow("section header with blanks") << QByteArray("  [ FTPDown ]  \nDownPath=X\n") << SectionFtpDown
                                                    << KeyDownPath << s << "" << "X";
        QTest::newRow("string trimmed, inner blanks kept")
            << QByteArray("[EMail]\nSubject =  Daily  poll data \n") << SectionEMail << KeySubject << s << ""
            << "Daily  poll data";
        QTest::newRow("string with equals sign") << QByteArray("[EMail]\nSubject=a=b\n") << SectionEMail << KeySubject
                                                 << s << "" << "a=b";
        // When a key appears twice, the first line wins.
        QTest::newRow("first of two keys wins") << QByteArray("[Data]\nPath=A\nPath=B\n") << SectionData << KeyPath
                                                << s << "" << "A";
        // A repeated [Data] section is not merged: CapPath in the second copy is not seen, and the
        // default "-" shows that nothing was found, unlike an empty value.
        QTest::newRow("first of two sections wins") << QByteArray("[Data]\nPath=A\n[Data]\nCapPath=B\n")
                                                    << SectionData << KeyCapPath << s << "-" << "-";
        // A key above the first header belongs to no section.
        QTest::newRow("key outside any section ignored") << QByteArray("Path=A\n[Data]\n") << SectionData << KeyPath
                                                         << s << "-" << "-";
        QTest::newRow("comment line ignored") << QByteArray("[Data]\n;Path=A\n") << SectionData << KeyPath << s
                                              << "-" << "-";
        QTest::newRow("key of another section not seen") << QByteArray("[FTP]\nPath=/x\n[Data]\n") << SectionData
                                                         << KeyPath << s << "-" << "-";
        QTest::newRow("CRLF line ends") << QByteArray("[FTP]\r\nUserName=bob\r\n") << SectionFtp << KeyUserName << s
                                        << "" << "bob";
        QTest::newRow("no newline at end") << QByteArray("[FTP]\nUserName=bob") << SectionFtp << KeyUserName << s
                                           << "" << "bob";
        // Valid UTF-8 is decoded as UTF-8; the next row's byte that is not valid UTF-8 is read as
        // Latin-1, one byte per character, and both give the same word.
        QTest::newRow("UTF-8 value") << QByteArray("[EMail]\nSubject=Caf\xC3\xA9\n") << SectionEMail << KeySubject
                                     << s << "" << QStringLiteral("Caf\u00e9");
        QTest::newRow("Latin-1 value") << QByteArray("[EMail]\nSubject=Caf\xE9\n") << SectionEMail << KeySubject
                                       << s << "" << QStringLiteral("Caf\u00e9");
        // A file that opens with a UTF-16 byte order mark is read as UTF-16.
        QTest::newRow("UTF-16 file") << raw("\xFF\xFE[\0F\0T\0P\0]\0\n\0U\0R\0L\0=\0h\0\n\0")
                                     << SectionFtp << KeyURL << s << "" << "h";
    }

    void valueRules()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, kind);
        QFETCH(QString, defaultValue);
        QFETCH(QString, expected);
        writeBytes(m_ini, content);
        const SettingsFile file(m_ini);
        QString got;
        if (kind == u"bool")
            got = QString::number(file.readBool(section, key, defaultValue == u"1"));
        else if (kind == u"int")
            got = QString::number(file.readInteger(section, key, defaultValue.toInt()));
        else
            got = file.readString(section, key, defaultValue);
        QCOMPARE(got, expected);
    }

    // After the name list shrinks from five to two, keys 3 to 5 stay in the file and are not read.
    void nameListShrinks()
    {
        SettingsFile file(m_ini);
        FtpDownSettings down;
        down.names = {"n1", "n2", "n3", "n4", "n5"};
        SettingsFile::Batch first = file.beginWrite();
        writeFtpDownSection(first, down);
        QVERIFY(first.commit());
        down.names = {"a", "b"};
        SettingsFile::Batch second = file.beginWrite();
        writeFtpDownSection(second, down);
        QVERIFY(second.commit());

        const QByteArray text = readBytes(m_ini);
        // The trailing newline in each pattern keeps, for example, NameCount=2 from matching a
        // NameCount=20 line.
        QVERIFY(text.contains("NameCount=2\n"));
        QVERIFY(text.contains("Name1=a\n") && text.contains("Name2=b\n"));
        // The second write rewrote only NameCount, Name1 and Name2, so the three older keys remain
        // as they were.
        QVERIFY(text.contains("Name3=n3\n") && text.contains("Name4=n4\n") && text.contains("Name5=n5\n"));
        // Reading stops at NameCount, so the stale Name3 to Name5 do not come back.
        QCOMPARE(readFtpDownSection(file).names, QStringList({"a", "b"}));
    }

    void nameListReading_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("key order, not line order")
            << QByteArray("[FTPDown]\nName2=b\nNameCount=2\nName1=a\n") << QStringList{"a", "b"};
        // An empty name is dropped, so a count of three gives two names.
        QTest::newRow("empty names left out") << QByteArray("[FTPDown]\nNameCount=3\nName1=a\nName2=\nName3=c\n")
                                              << QStringList{"a", "c"};
        // Name7 is found although Name1 to Name6 are missing, so a gap does not end the list; the
        // count only bounds it.
        QTest::newRow("count larger than keys") << QByteArray("[FTPDown]\nNameCount=2147483647\nName7=x\n")
                                                << QStringList{"x"};
        // A negative count reads no names even though Name1 exists.
        QTest::newRow("negative count") << QByteArray("[FTPDown]\nNameCount=-4\nName1=a\n") << QStringList{};
        // Name01 is a different key from Name1, while name1 matches Name1 without regard to case.
        QTest::newRow("leading zero is another key") << QByteArray("[FTPDown]\nNameCount=1\nName01=z\nname1=a\n")
                                                     << QStringList{"a"};
    }

    void nameListReading()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, names);
        writeBytes(m_ini, content);
        QCOMPARE(readFtpDownSection(SettingsFile(m_ini)).names, names);
    }

    // A rewrite changes the written keys only: comments, unknown sections and lines, key spelling,
    // line ends and order all stay; a new key goes to the end of its own section.
    void rewriteKeepsEverythingElse()
    {
        // The file has CRLF line ends, a comment, a lower-case key spelling, an unknown key, a
        // line without an equals sign, a blank line and a section the program does not know.
        const QByteArray before = "; written by hand\r\n"
                                  "[Data]\r\n"
                                  "aliastype=2\r\n"
                                  "Unknown=keep me\r\n"
                                  "garbage line without equals\r\n"
                                  "\r\n"
                                  "[Other]\r\n"
                                  "x=1\r\n";
        writeBytes(m_ini, before);
        SettingsFile file(m_ini);
        SettingsFile::Batch batch = file.beginWrite();
        // Updated in place, so the lower-case spelling aliastype is kept.
        batch.writeInteger(SectionData, KeyAliasType, 0);
        // A new key in an existing section goes after that section's last line and before the
        // blank line that separates it from [Other].
        batch.writeString(SectionData, KeyPath, QStringLiteral("D:\\Out"));
        // A missing section is appended at the end after a blank line, using the file's CRLF line
        // ends.
        batch.writeBool(SectionAutoRun, KeyActive, true);
        QVERIFY(batch.commit());
        const QByteArray expected = "; written by hand\r\n"
                                    "[Data]\r\n"
                                    "aliastype=0\r\n"
                                    "Unknown=keep me\r\n"
                                    "garbage line without equals\r\n"
                                    "Path=D:\\Out\r\n"
                                    "\r\n"
                                    "[Other]\r\n"
                                    "x=1\r\n"
                                    "\r\n"
                                    "[AutoRun]\r\n"
                                    "Active=1\r\n";
        // Compared as whole bytes, so any change to order, spelling or line ends fails.
        QCOMPARE(readBytes(m_ini), expected);
    }

    // A value can never break out of its line and so never set another key.
    void lineBreaksInValueStayOneLine()
    {
        SettingsFile file(m_ini);
        QVERIFY(file.writeString(SectionEMail, KeySubject, QStringLiteral("a\r\n[FTP]\nCustom=1")));
        // Custom keeps its default 0, so the text after the line breaks did not become a key of
        // [FTP].
        QCOMPARE(file.readInteger(SectionFtp, KeyCustom, 0), 0);
        // Each line-break character becomes a space: "a\r\n[FTP]\nCustom=1" gives "a", two spaces
        // for CR and LF, "[FTP]", one space for LF, then "Custom=1".
        QCOMPARE(file.readString(SectionEMail, KeySubject), QStringLiteral("a  [FTP] Custom=1"));
    }

    void encodingKept_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");
        // A Latin-1 file whose new value fits Latin-1 is written back as Latin-1, and its other
        // lines keep their bytes.
        QTest::newRow("Latin-1 stays Latin-1") << QByteArray("[EMail]\nSubject=Caf\xE9\n; \xFF\xFE odd\n")
                                               << QStringLiteral("Cr\u00e8me")
                                               << QByteArray("[EMail]\nSubject=Cr\xE8me\n; \xFF\xFE odd\n");
        // A character outside Latin-1 makes the whole file UTF-8, so the existing comment's byte
        // is re-encoded too.
        QTest::newRow("Latin-1 taking a wider character becomes UTF-8")
            << QByteArray("[EMail]\nSubject=x\n;Caf\xE9\n") << QStringLiteral("\u20ac")
            << QByteArray("[EMail]\nSubject=\xE2\x82\xAC\n;Caf\xC3\xA9\n");
        // A UTF-8 byte order mark at the start is kept through the rewrite.
        QTest::newRow("UTF-8 with BOM keeps it") << QByteArray("\xEF\xBB\xBF[EMail]\nSubject=x\n")
                                                 << QStringLiteral("\u00e9")
                                                 << QByteArray("\xEF\xBB\xBF[EMail]\nSubject=\xC3\xA9\n");
        // A UTF-16 file stays UTF-16, and the new key is appended in that encoding.
        QTest::newRow("UTF-16 stays UTF-16") << raw("\xFF\xFE[\0E\0M\0a\0i\0l\0]\0\n\0")
                                             << QStringLiteral("A")
                                             << raw("\xFF\xFE[\0E\0M\0a\0i\0l\0]\0\n\0S\0u\0b\0j\0e\0c\0t\0=\0A\0\n\0");
    }

    void encodingKept()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        writeBytes(m_ini, before);
        SettingsFile file(m_ini);
        QVERIFY(file.writeString(SectionEMail, KeySubject, value));
        QCOMPARE(readBytes(m_ini), after);
        // The written value must also read back unchanged from the re-encoded file.
        QCOMPARE(file.readString(SectionEMail, KeySubject), value);
    }

    // Damaged files read as defaults; a write keeps every byte that was there and adds its key.
    void damagedFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        // 64 KiB of pseudo-random bytes; the fixed seed 7 gives the same bytes on every run, so a
        // failure can be repeated.
        QByteArray garbage(64 * 1024, '\0');
        QRandomGenerator generator(7);
        for (char &c : garbage)
            c = char(generator.bounded(256));
        QTest::newRow("binary garbage") << garbage;
        QTest::newRow("no sections") << QByteArray("AliasType=3\nActive=1\nthis is not an ini file");
        // A single 2 MiB line must still be handled, while the file of over 5 MiB in
        // oversizedFileLeftAlone is refused.
        QTest::newRow("huge line") << (QByteArray("[Data]\nPath=") + QByteArray(2 * 1024 * 1024, 'x'));
        QTest::newRow("invalid UTF-8 and NUL") << raw("[Data\xC3\x28]\nAliasType\0=5\n[\n=\n]]\n");
        QTest::newRow("brackets only") << QByteArray("[[[[]]]]\n[\n]\n=\n==\n");
    }

    void damagedFile()
    {
        QFETCH(QByteArray, content);
        writeBytes(m_ini, content);
        SettingsFile file(m_ini);
        // Damaged content must read as defaults for an integer, a boolean and a typed section
        // alike.
        QCOMPARE(file.readInteger(SectionData, KeyAliasType, 0), 0);
        QVERIFY(!file.readBool(SectionAutoRun, KeyActive));
        QCOMPARE(readFtpSection(file).userName, QStringLiteral("anonymous"));

        QVERIFY2(file.writeInteger(SectionFtp, KeyCustom, 1), qPrintable(file.errorString()));
        QCOMPARE(file.readInteger(SectionFtp, KeyCustom, 0), 1);
        const QByteArray after = readBytes(m_ini);
        // The file grows, and the original bytes are an unchanged prefix, so the new key is
        // appended after the untouched content.
        QVERIFY(after.size() > content.size());
        QCOMPARE(after.left(content.size()), content);
    }

    // What an unattended run refuses as its Settings File: bytes that are no text at all.
    void iniText_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("text");
        // 4 KiB of pseudo-random bytes, made the same on every run by the fixed seed 11.
        QByteArray garbage(4096, '\0');
        QRandomGenerator generator(11);
        for (char &c : garbage)
            c = char(generator.bounded(256));
        const QString utf16 = QStringLiteral("[AutoRun]\r\nActive=1\r\n");
        // utf16() gives code units in host byte order, so these bytes carry no byte order mark.
        const QByteArray withoutBom(reinterpret_cast<const char *>(utf16.utf16()), utf16.size() * 2);
        // Tab, form feed and the 0x1A byte are all accepted as part of text.
        QTest::newRow("UTF-8") << QByteArray("[Data]\r\nPath=D:\\Caf\xC3\xA9\r\n\tx=1\f\x1A") << true;
        QTest::newRow("Latin-1") << QByteArray("[Data]\nPath=D:\\Caf\xE9 \x80\n") << true;
        QTest::newRow("UTF-16 with byte order mark") << (QByteArray("\xFF\xFE") + withoutBom) << true;
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("UTF-16 without byte order mark") << withoutBom << false;
        QTest::newRow("random bytes") << garbage << false;
        // A single escape byte is enough to make the file count as no text.
        QTest::newRow("one escape character") << QByteArray("[AutoRun]\nActive=1\x1B\n") << false;
    }

    void iniText()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, text);
        // notIniText holds a value when the bytes are not text, so an empty result means the
        // content is accepted.
        QCOMPARE(!notIniText(content).has_value(), text);
    }

    // Anything but a regular file is refused at once: a FIFO would otherwise wait for a writer.
    void fifoRefusedWithoutWaiting()
    {
        // Opening a FIFO for reading blocks until some writer opens it, so the test hangs instead
        // of failing if the file type is checked after opening.
        QCOMPARE(::mkfifo(QFile::encodeName(m_ini).constData(), 0600), 0);
        QByteArray bytes;
        QString error;
        // A path that exists but is not a regular file is reported as Failed, with a reason.
        QCOMPARE(readSmallFile(m_ini, &bytes, &error), TextFileRead::Failed);
        QVERIFY2(error.contains(QLatin1String("is not a regular file")), qPrintable(error));
        // readValues refuses the same FIFO, so both read paths check the file type.
        QVERIFY(!SettingsFile(m_ini).readValues(&error));
        // A path that does not exist gives Missing, not Failed, so absence and an unusable file
        // stay apart.
        QCOMPARE(readSmallFile(m_dir->filePath(QStringLiteral("none")), &bytes, &error), TextFileRead::Missing);
    }

    // A file too large to be ours is neither read nor replaced.
    void oversizedFileLeftAlone()
    {
        // The AliasType line is valid, yet the read below returns the default 0, so the file is
        // refused by its size rather than parsed in part.
        QByteArray big = "[Data]\nAliasType=2\n" + QByteArray(5 * 1024 * 1024, ';');
        writeBytes(m_ini, big);
        SettingsFile file(m_ini);
        QCOMPARE(file.readInteger(SectionData, KeyAliasType, 0), 0);
        QVERIFY(!file.errorString().isEmpty());
        // The write fails instead of replacing the file, and its error says the file was left
        // unchanged.
        QVERIFY(!file.writeInteger(SectionData, KeyAliasType, 1));
        QVERIFY(file.errorString().contains(u"left unchanged"));
        QCOMPARE(QFileInfo(m_ini).size(), big.size());
    }

    void unwritableFolderKeepsOldFile()
    {
        const QByteArray before = "[Data]\nAliasType=2\n";
        writeBytes(m_ini, before);
        // The folder loses write permission while the file itself stays writable, and the commit
        // is still expected to fail.
        QVERIFY(QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        bool ok = true;
        QString error;
        {
            EnforcedPermissions enforced;
            if (!enforced.enforced()) {
                // Write permission is restored before skipping so that QTemporaryDir can remove
                // the folder.
                QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner);
                QSKIP("file permissions cannot be enforced here");
            }
            SettingsFile file(m_ini);
            SettingsFile::Batch batch = file.beginWrite();
            batch.writeInteger(SectionData, KeyAliasType, 0);
            batch.writeString(SectionData, KeyPath, QStringLiteral("D:\\x"));
            ok = batch.commit();
            error = batch.errorString();
        }
        // Restored before the checks, because a failed QVERIFY returns at once and would leave the
        // folder unremovable.
        QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(!ok);
        // The error must name the settings file's path.
        QVERIFY(error.contains(m_ini));
        QCOMPARE(readBytes(m_ini), before);
    }

    void unreadableFileNotReplaced()
    {
        const QByteArray before = "[Data]\nAliasType=2\n";
        writeBytes(m_ini, before);
        // The file becomes write-only, so it exists but cannot be read.
        QVERIFY(QFile::setPermissions(m_ini, QFileDevice::WriteOwner));
        bool ok = true;
        // The value -5 cannot come from the read, so it shows that the read ran and returned the
        // default.
        int aliasType = -5;
        {
            EnforcedPermissions enforced;
            if (!enforced.enforced())
                QSKIP("file permissions cannot be enforced here");
            SettingsFile file(m_ini);
            aliasType = file.readInteger(SectionData, KeyAliasType, 0);
            // The write is expected to fail, since rewriting a file that could not be read would
            // lose its content.
            ok = file.writeString(SectionData, KeyPath, QStringLiteral("x"));
        }
        // Read permission is restored before the checks so readBytes can compare the bytes and the
        // folder can be removed.
        QFile::setPermissions(m_ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(aliasType, 0);
        QVERIFY(!ok);
        QCOMPARE(readBytes(m_ini), before);
    }

    void permissionsKept()
    {
        writeBytes(m_ini, "[Data]\n");
        // Owner read and write plus group read; the rewrite must leave exactly these bits.
        const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
        QVERIFY(QFile::setPermissions(m_ini, mode));
        QVERIFY(SettingsFile(m_ini).writeInteger(SectionData, KeyAliasType, 1));
        QCOMPARE(modeBits(QFile::permissions(m_ini)), modeBits(mode));
    }

    // The passwords of [EMail] and [FTP] go to the secret store, never into the file.
    void secretsNeverReachTheFile()
    {
        SettingsFile file(m_ini);
        SettingsFile::Batch batch = file.beginWrite();
        EmailSettings email;
        // Every password contains "-Secret-", so the single contains check on the file catches a
        // leak of any of them.
        email.password = QStringLiteral("zip-Secret-1");
        email.smtpPassword = QStringLiteral("smtp-Secret-4");
        email.subject = QStringLiteral("s");
        writeEmailSection(batch, email);
        FtpSettings ftp{1, "h", "u", QStringLiteral("ftp-Secret-2"), "/", ""};
        writeFtpSection(batch, ftp);
        QVERIFY2(batch.commit(), qPrintable(batch.errorString()));
        // Lower-case section and key spellings must still be routed to the store, and this later
        // value replaces zip-Secret-1.
        QVERIFY(file.writeString(QStringLiteral("email"), QStringLiteral("PASSWORD"), QStringLiteral("zip-Secret-3")));

        const QByteArray text = readBytes(m_ini);
        QVERIFY(!text.contains("-Secret-"));
        const IniDocument doc = IniDocument::parse(text);
        QVERIFY(!doc.value(SectionEMail, KeyPassword) && !doc.value(SectionEMail, KeySmtpPassword));
        QVERIFY(!doc.value(SectionFtp, KeyPassword));
        // Each stored secret is recorded as saved under [Secrets] in the settings file, keyed as
        // Section/Key.
        QCOMPARE(doc.value(SectionSecrets, QStringLiteral("EMail/Password")), QStringLiteral("saved"));
        QVERIFY(text.contains("Subject=s"));
        QCOMPARE(readEmailSection(file).password, QStringLiteral("zip-Secret-3"));
        QCOMPARE(readEmailSection(file).smtpPassword, QStringLiteral("smtp-Secret-4"));
        QCOMPARE(readFtpSection(file).password, QStringLiteral("ftp-Secret-2"));
        // The secrets file holds each secret as Section/Key=value.
        QVERIFY(readBytes(m_secrets).contains("EMail/SMTPPassword=smtp-Secret-4"));
        QVERIFY(readBytes(m_secrets).contains("ftp-Secret-2"));
        // The secrets file is expected to be readable and writable by its owner only.
        QCOMPARE(modeBits(QFile::permissions(m_secrets)), modeBits(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }

    // An explicitly saved empty FTP password stays empty; the default is only for a missing one.
    void ftpPasswordDefaultOnlyWhenMissing()
    {
        SettingsFile file(m_ini);
        // With no password saved, the FTP password falls back to the support email address.
        QCOMPARE(readFtpSection(file).password, QString::fromLatin1(Contact::SupportEmail));
        QVERIFY(file.writeString(SectionFtp, KeyPassword, QString()));
        // An empty string that was written is kept, so the default applies only when the key is
        // missing.
        QCOMPARE(readFtpSection(file).password, QString());
    }

    // A password left in the file by an older version is read, and the next write of its section
    // moves it into the store and removes the line; other sections' lines wait for their own write.
    void legacyPasswordMovesToStore()
    {
        // The FTP key is spelled password in lower case, so the move must match key names without
        // regard to case.
        writeBytes(m_ini, "[EMail]\nSubject=x\nPassword=old-zip\nSMTPPassword=typed-smtp\n[FTP]\npassword=old-ftp\nCustom=1\n");
        SettingsFile file(m_ini);
        QCOMPARE(readEmailSection(file).password, QStringLiteral("old-zip"));
        QCOMPARE(readEmailSection(file).smtpPassword, QStringLiteral("typed-smtp"));
        QCOMPARE(readFtpSection(file).password, QStringLiteral("old-ftp"));
        // Reading alone must not create the secrets file.
        QVERIFY(!QFile::exists(m_secrets));

        // Writing any key of [EMail] moves both of its passwords, while the FTP line stays until
        // [FTP] is written.
        QVERIFY(file.writeString(SectionEMail, KeySubject, QStringLiteral("y")));
        QByteArray text = readBytes(m_ini);
        QVERIFY(!text.contains("old-zip"));
        QVERIFY(!text.contains("typed-smtp"));
        QVERIFY(text.contains("password=old-ftp"));
        QCOMPARE(readEmailSection(file).password, QStringLiteral("old-zip"));
        QCOMPARE(readEmailSection(file).smtpPassword, QStringLiteral("typed-smtp"));
        QVERIFY(readBytes(m_secrets).contains("EMail/Password=old-zip"));
        QVERIFY(readBytes(m_secrets).contains("EMail/SMTPPassword=typed-smtp"));

        QVERIFY(file.writeInteger(SectionFtp, KeyCustom, 0));
        text = readBytes(m_ini);
        QVERIFY(!text.contains("old-ftp"));
        // Each moved password is noted as saved, so a store that later fails is told apart.
        QCOMPARE(text, QByteArray("[EMail]\nSubject=y\n[FTP]\nCustom=0\n\n[Secrets]\nEMail/Password=saved\n"
                                  "EMail/SMTPPassword=saved\nFTP/Password=saved\n"));
        // The moved FTP password is now read from the store.
        QCOMPARE(readFtpSection(file).password, QStringLiteral("old-ftp"));
    }

    // The store's value is the newer one: a stale line in the file is dropped, not moved over it.
    void storeWinsOverStaleLine()
    {
        FileSecretStore store(m_secrets);
        // The store already holds "new" before the file is written with an older line.
        QVERIFY(store.write(QStringLiteral("FTP/Password"), QStringLiteral("new"), nullptr));
        writeBytes(m_ini, "[FTP]\nPassword=stale\n");
        SettingsFile file(m_ini);
        QCOMPARE(readFtpSection(file).password, QStringLiteral("new"));
        // Writing any [FTP] key drops the stale line without copying it over the store's value.
        QVERIFY(file.writeString(SectionFtp, KeyUserName, QStringLiteral("u")));
        QVERIFY(!readBytes(m_ini).contains("stale"));
        QCOMPARE(readFtpSection(file).password, QStringLiteral("new"));
    }

    // When the store refuses, the password is neither written to the file nor is an old one lost.
    void refusedStoreKeepsPasswordsSafe()
    {
        writeBytes(m_secrets, "");
        QVERIFY(QFile::setPermissions(m_secrets, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ReadGroup | QFileDevice::ReadOther));
        writeBytes(m_ini, "[EMail]\nPassword=old-zip\n");
        SettingsFile file(m_ini);
        // The old password line in the file is still returned, while the error reports the store
        // as too open.
        QCOMPARE(file.readString(SectionEMail, KeyPassword), QStringLiteral("old-zip"));
        QVERIFY(file.errorString().contains(u"too open"));

        // A write that touches no secret succeeds and leaves the old password line in place,
        // because it cannot be moved into the store.
        QVERIFY(file.writeString(SectionEMail, KeySubject, QStringLiteral("s")));
        QVERIFY(readBytes(m_ini).contains("Password=old-zip"));

        // Writing a new password fails, with an error that quotes the store's mode; the new value
        // never reaches the file, and the old line stays.
        QVERIFY(!file.writeString(SectionEMail, KeyPassword, QStringLiteral("brand-new")));
        QVERIFY(file.errorString().contains(u"Permissions 0644"));
        QVERIFY(!readBytes(m_ini).contains("brand-new"));
        QVERIFY(readBytes(m_ini).contains("Password=old-zip"));
    }

    // A batch is written whole or not at all: a refused secret, or a settings file that cannot be
    // replaced, leaves the file and the store as they were (a secret already written is put back).
    void batchAllOrNothing_data()
    {
        // An empty value means the store refuses nothing, and the settings file cannot be replaced
        // instead.
        QTest::addColumn<QString>("refused"); // the secret the store refuses; empty: none
        QTest::newRow("first secret refused") << QStringLiteral("EMail/Password");
        QTest::newRow("second secret refused") << QStringLiteral("EMail/SMTPPassword");
        QTest::newRow("settings file cannot be replaced") << QString();
    }
    void batchAllOrNothing()
    {
        QFETCH(QString, refused);
        QString ini = m_ini;
        if (refused.isEmpty()) {
            // A link into a folder that is not there: read as missing, never replaced.
            ini = m_dir->filePath(QStringLiteral("link.INI"));
            // The link points into a folder that does not exist, so the file reads as missing and
            // cannot be replaced through the link.
            QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("gone/Agent.INI")), ini));
        } else {
            writeBytes(ini, "[EMail]\nSubject=old\n");
        }
        // The store holds an old ZIP password first, so a batch that overwrote it and failed
        // without putting it back would show here.
        QVERIFY(FileSecretStore(m_secrets).write(QStringLiteral("EMail/Password"), QStringLiteral("old-zip"), nullptr));
        const QByteArray iniBefore = readBytes(ini);
        const QByteArray secretsBefore = readBytes(m_secrets);

        SettingsFile file(ini);
        // Replaces the store built from the environment with one that refuses the row's key.
        file.setSecretStore(std::make_shared<RefusingStore>(m_secrets, refused));
        SettingsFile::Batch batch = file.beginWrite();
        EmailSettings email;
        email.subject = QStringLiteral("new");
        email.emailOptsOK = true;
        email.password = QStringLiteral("new-zip");
        email.smtpPassword = QStringLiteral("new-smtp");
        writeEmailSection(batch, email);
        // A third secret, the FTP password, joins the batch.
        writeFtpSection(batch, FtpSettings{1, "h", "u", "ftp-pw", "/", "Store 12"});
        // The row names expect EMail/Password to be stored before EMail/SMTPPassword. In the
        // second row one secret has already reached the file and must be put back.
        QVERIFY(!batch.commit());
        QVERIFY(!batch.errorString().isEmpty());
        QCOMPARE(readBytes(ini), iniBefore);
        QCOMPARE(readBytes(m_secrets), secretsBefore);
        // The same SettingsFile must still read the old password after the failed commit.
        QCOMPARE(readEmailSection(file).password, QStringLiteral("old-zip"));
    }

    // No keychain on this system: the secrets go to the secrets file beside the settings file by
    // themselves, which is then the store of record, and the user is told once.
    void noKeychainFallsBackToSecretsFile()
    {
        // Kept for the whole test. init has named a secrets file in the environment, yet the
        // fallback is expected to be Agent.secrets beside the settings file.
        NoKeychain noKeychain;
        writeBytes(m_ini, "[EMail]\nSubject=old\n");
        SettingsFile file(m_ini);
        SettingsFile::Batch batch = file.beginWrite();
        EmailSettings email;
        email.subject = QStringLiteral("new");
        email.password = QStringLiteral("zip-1");
        writeEmailSection(batch, email);
        QVERIFY2(batch.commit(), qPrintable(batch.errorString()));
        const QString fallback = m_dir->filePath(QStringLiteral("Agent.secrets"));
        // The first commit that falls back gives a notice naming the fallback file.
        QVERIFY2(batch.notice().contains(fallback), qPrintable(batch.notice()));
        QVERIFY(readBytes(fallback).contains("EMail/Password=zip-1"));
        // The fallback file is expected to be readable and writable by its owner only.
        QCOMPARE(modeBits(QFile::permissions(fallback)), modeBits(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY(!readBytes(m_ini).contains("zip-1"));
        QCOMPARE(readEmailSection(file).password, QStringLiteral("zip-1"));
        QCOMPARE(readEmailSection(file).subject, QStringLiteral("new"));

        SettingsFile::Batch again = file.beginWrite();
        writeFtpSection(again, FtpSettings{1, "h", "u", "ftp-2", "/", ""});
        QVERIFY2(again.commit(), qPrintable(again.errorString()));
        // The second commit gives no notice, so the user is told only once.
        QVERIFY(again.notice().isEmpty());
        QCOMPARE(readFtpSection(file).password, QStringLiteral("ftp-2"));
        // The secret from the first commit is still read from the fallback file.
        QCOMPARE(readEmailSection(file).password, QStringLiteral("zip-1"));
    }

    // Secrets the keychain holds would be lost by a switch to the file: then the save fails whole.
    void noFallbackOverKeychainSecrets()
    {
        NoKeychain noKeychain;
        // [Secrets] already marks an FTP password as saved, while no keychain is present to read
        // it from.
        writeBytes(m_ini, "[Secrets]\nFTP/Password=saved\n[EMail]\nSubject=old\n");
        const QByteArray before = readBytes(m_ini);
        SettingsFile file(m_ini);
        // The whole write fails with an error that mentions the keychain; the settings file is
        // unchanged and no fallback file is created.
        QVERIFY(!file.writeString(SectionEMail, KeyPassword, QStringLiteral("zip-1")));
        QVERIFY(file.errorString().contains(u"keychain"));
        QCOMPARE(readBytes(m_ini), before);
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("Agent.secrets"))));
    }

    // A secret the settings file says was saved but that cannot be read is an error naming it and
    // its store; one never saved, or saved empty, reads as its value without asking the store.
    void unreadableSecret_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("storeUnreadable"); // else the store lacks the secret
        QTest::addColumn<QString>("expected");     // the value; empty with error set: an error
        QTest::addColumn<QString>("error");
        // A secret marked saved whose store cannot be read must give an error that names the
        // store's mode.
        QTest::newRow("saved, store unreadable") << QByteArray("[Secrets]\nEMail/Password=saved\n") << true << QString()
                                                 << QStringLiteral("Permissions 0644");
        QTest::newRow("saved, missing from the store") << QByteArray("[Secrets]\nEMail/Password=saved\n") << false
                                                       << QString() << QStringLiteral("missing from the secrets file");
        // Without any [Secrets] marks, EmailOptsOK=1 alone is expected to count as saved.
        QTest::newRow("saved before the marks were kept") << QByteArray("[EMail]\nEmailOptsOK=1\n") << true << QString()
                                                          << QStringLiteral("Permissions 0644");
        // A secret marked empty reads as empty without asking the unreadable store.
        QTest::newRow("saved empty") << QByteArray("[Secrets]\nEMail/Password=empty\n") << true << QString() << QString();
        QTest::newRow("never saved") << QByteArray("[EMail]\nSubject=s\n") << true << QString() << QString();
        // A password line still in the file is returned even though the store cannot be read.
        QTest::newRow("old line in the file") << QByteArray("[EMail]\nEmailOptsOK=1\nPassword=old\n") << true
                                              << QStringLiteral("old") << QString();
    }
    void unreadableSecret()
    {
        QFETCH(QByteArray, ini);
        QFETCH(bool, storeUnreadable);
        QFETCH(QString, expected);
        QFETCH(QString, error);
        writeBytes(m_ini, ini);
        // Writing another key makes the secrets file exist, so in the store-lacks-the-secret row
        // the file is present without EMail/Password.
        QVERIFY(FileSecretStore(m_secrets).write(QStringLiteral("FTP/Password"), QStringLiteral("other"), nullptr));
        if (storeUnreadable)
            QVERIFY(QFile::setPermissions(m_secrets, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ReadGroup | QFileDevice::ReadOther));
        SettingsFile file(m_ini);
        // A snapshot of the values; it is dereferenced at once because this test expects the read
        // to succeed.
        const SettingsValues values = *file.readValues();
        // Both the live file and the snapshot must give the same result for each row.
        for (const SettingsReader *reader : {static_cast<const SettingsReader *>(&file),
                                             static_cast<const SettingsReader *>(&values)}) {
            QString failure;
            const std::optional<QString> read = reader->readSecret(SectionEMail, KeyPassword, {}, &failure);
            if (error.isEmpty()) {
                QVERIFY2(read, qPrintable(failure));
                QCOMPARE(*read, expected);
            } else {
                QVERIFY(!read);
                QVERIFY2(failure.contains(error), qPrintable(failure));
                // The error must name the secret in words, its section and key, and the path of
                // its store.
                QVERIFY2(failure.contains(u"ZIP password ([EMail] Password)"), qPrintable(failure));
                QVERIFY2(failure.contains(m_secrets), qPrintable(failure));
            }
        }
    }

    // [Secrets] Store=file chooses a secrets file when the environment does not name one.
    void secretsSectionChoosesFileStore()
    {
        // Unset so that the [Secrets] section, not the environment, chooses the store.
        qunsetenv("TESSARY_SECRETS_FILE");
        // The value File is written with a capital letter, and the path is relative.
        writeBytes(m_ini, "[Secrets]\nStore=File\nFile=private/agent.secrets\n");
        SettingsFile file(m_ini);
        QVERIFY2(file.writeString(SectionFtp, KeyPassword, QStringLiteral("pw")), qPrintable(file.errorString()));
        // The relative path is expected to be resolved against the settings file's folder.
        const QString chosen = m_dir->filePath(QStringLiteral("private/agent.secrets"));
        QVERIFY(readBytes(chosen).contains("FTP/Password=pw"));
        QCOMPARE(file.readString(SectionFtp, KeyPassword), QStringLiteral("pw"));
    }
};

// Runs the tests without a GUI application; the moc include below is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
