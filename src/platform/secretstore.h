#pragma once

#include <QString>
#include <memory>

// Where the agent keeps its secrets (the ZIP and FTP passwords): never in the Settings File.
class SecretStore {
public:
    struct ReadResult {
        enum Status { Found, NotFound, Failed };
        Status status = NotFound;
        QString value; // only with Found; never log or show it
        QString error; // only with Failed
    };

    virtual ~SecretStore() = default;
    // Where the secrets are, for messages: "the system keychain", "the secrets file '/x'".
    virtual QString where() const = 0;
    virtual ReadResult read(const QString &key) = 0;
    virtual bool write(const QString &key, const QString &value, QString *error) = 0;
    // Removing a secret that is not there succeeds.
    virtual bool remove(const QString &key, QString *error) = 0;

    // The store to use: a secrets file when TESSARY_SECRETS_FILE names one, else a secrets file
    // when configuredStore is "file" (configuredFile, relative to baseFolder; when empty,
    // defaultFile), else the system keychain.
    static std::unique_ptr<SecretStore> select(const QString &configuredStore, const QString &configuredFile,
                                               const QString &baseFolder, const QString &defaultFile);
};

// The system keychain through QtKeychain (Secret Service, KWallet, macOS Keychain, Windows
// Credential Manager). Its jobs are asynchronous; each call waits for its job in a local event
// loop, so it needs a QCoreApplication. No plain-text fallback is ever used.
class KeychainSecretStore : public SecretStore {
public:
    static constexpr const char *ServiceName = "Tessary Archive Agent";

    QString where() const override { return QStringLiteral("the system keychain"); }
    ReadResult read(const QString &key) override;
    bool write(const QString &key, const QString &value, QString *error) override;
    bool remove(const QString &key, QString *error) override;

    // How long to wait for the keychain (it may ask the user to unlock it).
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    // The last call failed because this system has no keychain to use (no Secret Service, no
    // session bus), not because the keychain refused or did not answer in time.
    bool lastFailureWasNoKeychain() const { return m_noKeychain; }

private:
    int m_timeoutMs = 120000;
    bool m_noKeychain = false;
};

// A secrets file of "key=value" lines for machines without a keychain. It is plain text; what
// protects it is that only its owner may read it: it is created with mode 0600, and a file that
// others may read, or that belongs to someone else, is refused as ssh refuses such a key file.
class FileSecretStore : public SecretStore {
public:
    explicit FileSecretStore(const QString &path);

    QString path() const { return m_path; }
    QString where() const override;
    ReadResult read(const QString &key) override;
    bool write(const QString &key, const QString &value, QString *error) override;
    bool remove(const QString &key, QString *error) override;

private:
    bool change(const QString &key, const QString *value, QString *error);

    QString m_path;
};
