#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The few Simple MAPI calls the mail sender relies on, with Simple MAPI's result codes. On this
// platform the system's mailer stands behind them: the sendmail interface ("sendmail -t -i") when
// no compose window is wanted, xdg-email when it is. The "profile" is the mailer that was found.
class SimpleMapi {
public:
    // Result codes (the ones this layer gives).
    enum : int {
        SuccessSuccess = 0,
        UserAbort = 1,
        Failure = 2,
        LoginFailure = 3,
        DiskFull = 4,
        InsufficientMemory = 5,
        AccessDenied = 6,
        TooManyRecipients = 10,
        AttachmentNotFound = 11,
        AttachmentOpenFailure = 12,
        UnknownRecipient = 14,
        BadRecipType = 15,
        InvalidMessage = 17,
        TextTooLarge = 18,
        AmbiguousRecipient = 21,
        NetworkFailure = 23,
        InvalidRecips = 25,
    };
    // Flags of logon and sendMail; recipient classes.
    enum : int { LogonUi = 0x1, NewSession = 0x2, Dialog = 0x8 };
    enum : int { Orig = 0, To = 1, Cc = 2, Bcc = 3 };

    struct Recipient {
        int recipClass = To;
        QString name;
        QString address;
        QByteArray entryId;
    };
    struct FileDesc {
        int position = -1;
        QString pathName;
        QString fileName;
    };
    struct Message {
        QString subject;
        QString noteText;
        QList<Recipient> recipients;
        QList<FileDesc> files;
    };

    virtual ~SimpleMapi() = default;
    // The default profile's name, or nothing when there is none.
    virtual std::optional<QString> defaultProfile() = 0;
    virtual int logon(const QString &profile, int flags, quintptr *session) = 0;
    virtual int sendMail(quintptr session, const Message &message, int flags) = 0;
    virtual int resolveName(const QString &name, int flags, Recipient *resolved) = 0;
    virtual int logoff(quintptr session) = 0;
    // Why the last call failed, in words, where the result code says less ("no mail program was
    // found" behind code 1); empty otherwise.
    virtual QString failureDetail() const { return {}; }
};

// The system's mailer behind the Simple MAPI calls.
class SystemMailer : public SimpleMapi {
public:
    // command: the sendmail program with any arguments of its own ("/usr/bin/msmtp -C file");
    // empty finds "sendmail" on the PATH or in /usr/sbin and /usr/lib. "-t -i" are always added.
    explicit SystemMailer(const QString &command = {});

    // The sendmail command to run (program first), or empty when there is none.
    QStringList sendmailCommand() const;
    // How long the mailer may take to hand the message on.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    std::optional<QString> defaultProfile() override;
    int logon(const QString &profile, int flags, quintptr *session) override;
    int sendMail(quintptr session, const Message &message, int flags) override;
    int resolveName(const QString &name, int flags, Recipient *resolved) override;
    int logoff(quintptr session) override;
    QString failureDetail() const override { return m_detail; }

    // What a mailer's exit status means in Simple MAPI's terms (sendmail's sysexits).
    static int sendmailResult(int exitCode);
    // The same for xdg-email's exit status.
    static int xdgEmailResult(int exitCode);
    // "smtp:a@b.example" gives "a@b.example"; other text stays as it is.
    static QString plainAddress(const QString &address);

private:
    int sendWithSendmail(const Message &message);
    int composeWithXdgEmail(const Message &message);

    QString m_command;
    int m_timeoutMs = 300000;
    QString m_detail;
};
