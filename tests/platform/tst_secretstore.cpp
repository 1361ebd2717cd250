/*
 * Tests the secrets stores: a file store that keeps key/value pairs on disk with owner-only
 * permissions, the keychain store's behaviour when no session bus can be reached, and
 * SecretStore::select, which picks one of the two. Every test function gets a fresh temporary
 * folder from init() and starts with TESSARY_SECRETS_FILE unset, because select() reads that
 * variable and selectionOrder() sets it. The file tests check that the file appears only on the
 * first write, that values round-trip through a second instance, and that a file others may read
 * is refused with one exact message.
 */
#include "platform/secretstore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Returns the permission bits together with the setuid, setgid and sticky bits, or -1 when stat
// fails, so a missing file never equals an expected mode.
int modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

} // namespace

class TestSecretStore : public QObject {
    Q_OBJECT

private:
    // Held by pointer so init() can replace it before each test function; the old QTemporaryDir is
    // destroyed then and by default removes its folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;

private Q_SLOTS:
    // Qt Test calls init() before every test function and before every data row, so no row sees
    // another row's secrets file.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_file = m_dir->filePath(QStringLiteral("secrets"));
        qunsetenv("TESSARY_SECRETS_FILE");
    }

    void fileStoreCreatedOwnerOnly()
    {
        ::umask(022);
        // With umask 022 a plain create would give 0644, so the 0600 below shows the store sets
        // the mode itself; the read before any write must not create the file.
        FileSecretStore store(m_file);
        QCOMPARE(store.read(QStringLiteral("FTP/Password")).status, SecretStore::ReadResult::NotFound);
        QVERIFY(!QFile::exists(m_file));
        QString error;
        QVERIFY2(store.write(QStringLiteral("FTP/Password"), QStringLiteral("pw"), &error), qPrintable(error));
        QCOMPARE(modeOf(m_file), 0600);
    }

    // Values of every shape come back as they went in, and each key keeps its own.
    void fileStoreRoundTrip_data()
    {
        // The rows hold characters a line-based key=value file could misread: empty, outer blanks,
        // '=', '#', ';', line breaks, backslashes and a non-ASCII value with a character outside
        // the Basic Multilingual Plane.
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QStringLiteral("s3cret");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks kept") << QStringLiteral("  two sides  ");
        QTest::newRow("equals and hash") << QStringLiteral("a=b#c;d");
        // The final "\\n" is a backslash followed by 'n' and must come back as those two
        // characters, not as a line break.
        QTest::newRow("line breaks") << QStringLiteral("one\ntwo\r\nthree\\n");
        QTest::newRow("backslashes") << QStringLiteral("C:\\x\\\\y\\");
        QTest::newRow("non-ASCII") << QStringLiteral("p\u00e4ss\u20ac\U0001F511");
    }

    void fileStoreRoundTrip()
    {
        QFETCH(QString, value);
        FileSecretStore store(m_file);
        // A second key is written first, so the test shows that writing and later removing
        // FTP/Password leaves EMail/Password as it was.
        QVERIFY(store.write(QStringLiteral("EMail/Password"), QStringLiteral("zip"), nullptr));
        QVERIFY(store.write(QStringLiteral("FTP/Password"), value, nullptr));
        QVERIFY(store.write(QStringLiteral("FTP/Password"), value, nullptr)); // replaces, not adds

        // A new instance on the same path must get the value from the file, not from anything kept
        // by the instance that wrote it.
        FileSecretStore again(m_file);
        const SecretStore::ReadResult read = again.read(QStringLiteral("FTP/Password"));
        QCOMPARE(read.status, SecretStore::ReadResult::Found);
        QCOMPARE(read.value, value);
        QCOMPARE(again.read(QStringLiteral("EMail/Password")).value, QStringLiteral("zip"));
        // "EMail" is only a prefix of a stored key; keys match whole.
        QCOMPARE(again.read(QStringLiteral("EMail")).status, SecretStore::ReadResult::NotFound);

        QVERIFY(again.remove(QStringLiteral("FTP/Password"), nullptr));
        QCOMPARE(again.read(QStringLiteral("FTP/Password")).status, SecretStore::ReadResult::NotFound);
        QCOMPARE(again.read(QStringLiteral("EMail/Password")).value, QStringLiteral("zip"));
        QCOMPARE(modeOf(m_file), 0600);
    }

    // Like ssh with a private key: a file that others may read is refused, for reading and writing.
    void looseFileRefused_data()
    {
        QTest::addColumn<int>("mode");
        // Each row opens group or other bits; "shown" is the mode as four octal digits, the form
        // it takes in the message.
        QTest::addColumn<QString>("shown");
        QTest::newRow("0644") << 0644 << QStringLiteral("0644");
        QTest::newRow("0640") << 0640 << QStringLiteral("0640");
        QTest::newRow("0604") << 0604 << QStringLiteral("0604");
        QTest::newRow("0660") << 0660 << QStringLiteral("0660");
    }

    void looseFileRefused()
    {
        QFETCH(int, mode);
        QFETCH(QString, shown);
        FileSecretStore store(m_file);
        QVERIFY(store.write(QStringLiteral("FTP/Password"), QStringLiteral("pw"), nullptr));
        QCOMPARE(::chmod(QFile::encodeName(m_file).constData(), mode_t(mode)), 0);

        // Read and write must give this exact text; remove is only checked to fail.
        const QString expected = QStringLiteral("Permissions %1 for '%2' are too open. The secrets file must be "
                                                "readable only by its owner.")
                                     .arg(shown, m_file);
        const SecretStore::ReadResult read = store.read(QStringLiteral("FTP/Password"));
        QCOMPARE(read.status, SecretStore::ReadResult::Failed);
        QCOMPARE(read.error, expected);
        QVERIFY(read.value.isEmpty());

        QString error;
        QVERIFY(!store.write(QStringLiteral("FTP/Password"), QStringLiteral("new"), &error));
        QCOMPARE(error, expected);
        QVERIFY(!store.remove(QStringLiteral("FTP/Password"), &error));
        // After all three refusals the mode is still the one chmod set.
        QCOMPARE(modeOf(m_file), mode); // refused, not silently tightened
    }

    void otherPlacesRefused()
    {
        // A folder given as the file path fails for both reading and writing.
        FileSecretStore folder(m_dir->path());
        QCOMPARE(folder.read(QStringLiteral("k")).status, SecretStore::ReadResult::Failed);
        QVERIFY(!folder.write(QStringLiteral("k"), QStringLiteral("v"), nullptr));

        FileSecretStore store(m_file);
        QString error;
        // A key containing '=' is refused with an error message.
        QVERIFY(!store.write(QStringLiteral("bad=key"), QStringLiteral("v"), &error));
        QVERIFY(!error.isEmpty());
    }

    void selectionOrder()
    {
        const QString base = m_dir->path();
        // Maps a selected store to its file path, or to "keychain" for any store that is not a
        // FileSecretStore.
        auto fileOf = [](const std::unique_ptr<SecretStore> &store) {
            auto *file = dynamic_cast<FileSecretStore *>(store.get());
            return file ? file->path() : QStringLiteral("keychain");
        };
        // With no first argument the keychain is chosen; "keychain" ignores the second argument; "
        // FILE " is trimmed and matched without case and uses the fourth argument under base; a
        // relative second argument is joined to base, an absolute one kept.
        QCOMPARE(fileOf(SecretStore::select({}, {}, base, "d")), QStringLiteral("keychain"));
        QCOMPARE(fileOf(SecretStore::select("keychain", "x", base, "d")), QStringLiteral("keychain"));
        QCOMPARE(fileOf(SecretStore::select(" FILE ", {}, base, "d")), base + QStringLiteral("/d"));
        QCOMPARE(fileOf(SecretStore::select("file", "sub/s", base, "d")), base + QStringLiteral("/sub/s"));
        QCOMPARE(fileOf(SecretStore::select("file", "/abs/s", base, "d")), QStringLiteral("/abs/s"));
        // The variable wins over both an empty choice and an explicit "file" with its own path.
        qputenv("TESSARY_SECRETS_FILE", "/from/env");
        QCOMPARE(fileOf(SecretStore::select({}, {}, base, "d")), QStringLiteral("/from/env"));
        QCOMPARE(fileOf(SecretStore::select("file", "sub/s", base, "d")), QStringLiteral("/from/env"));
        qunsetenv("TESSARY_SECRETS_FILE");
    }

    // Without a session bus the keychain answers with an error that says what to do instead.
    void keychainWithoutBusFailsClearly()
    {
        const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        if (!bus.isEmpty())
            QSKIP("a session bus is running; this test is about machines without one");
        // A socket path in a folder that does not exist makes the connection attempt fail.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tessary-test-bus");
        KeychainSecretStore store;
        store.setTimeoutMs(20000);
        const SecretStore::ReadResult read = store.read(QStringLiteral("FTP/Password"));
        // Saved before write() runs, so the check below shows the read itself recorded the missing
        // keychain.
        const bool readSawNoKeychain = store.lastFailureWasNoKeychain();
        QString error;
        const bool written = store.write(QStringLiteral("FTP/Password"), QStringLiteral("pw"), &error);
        // Reset before the checks, since a failing QCOMPARE returns from the function and would
        // leave the bogus address set.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        QCOMPARE(read.status, SecretStore::ReadResult::Failed);
        QVERIFY(read.error.contains(u"TESSARY_SECRETS_FILE"));
        QVERIFY(!written);
        QVERIFY(error.contains(u"keychain"));
        // Told apart from a refusal: the settings may fall back to the secrets file.
        QVERIFY(readSawNoKeychain);
        QVERIFY(store.lastFailureWasNoKeychain());
        // where() gives the wording used to name this store in messages.
        QCOMPARE(store.where(), QStringLiteral("the system keychain"));
    }
};

QTEST_GUILESS_MAIN(TestSecretStore)
#include "tst_secretstore.moc"
