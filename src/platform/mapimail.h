#pragma once

#include "platform/simplemapi.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// A failed log-on: "MAPI Error <code>: <text>".
class MapiError : public std::runtime_error {
public:
    MapiError(int code, const QString &message) : std::runtime_error(message.toStdString()), m_code(code) {}
    int code() const { return m_code; }
    QString message() const { return QString::fromStdString(what()); }

private:
    int m_code;
};

// Sends one message with attachments through the system's default mail client by Simple MAPI.
class TMAPIMail : public QObject {
    Q_OBJECT
public:
    // mapi: the Simple MAPI to use; null takes a SystemMailer of its own.
    explicit TMAPIMail(QObject *owner = nullptr, SimpleMapi *mapi = nullptr);
    ~TMAPIMail() override;

    QString subject() const { return m_subject; }
    void setSubject(const QString &value) { m_subject = value; }
    QString body() const { return m_body; }
    void setBody(const QString &value) { m_body = value; }
    // One entry per recipient: "CC:" or "BCC:" (any case) in front makes a copy or blind-copy
    // recipient, the prefix removed; the rest is the name and the address ("smtp:a@b.example").
    QStringList recipients() const { return m_recipients; }
    void setRecipients(const QStringList &value) { m_recipients = value; }
    QStringList attachments() const { return m_attachments; }
    void setAttachments(const QStringList &value) { m_attachments = value; }
    // Display names of the attachments by position; one without a name shows its file name.
    QStringList attachmentNames() const { return m_attachmentNames; }
    void setAttachmentNames(const QStringList &value) { m_attachmentNames = value; }
    bool editDialog() const { return m_editDialog; }
    void setEditDialog(bool value) { m_editDialog = value; }
    bool resolveNames() const { return m_resolveNames; }
    void setResolveNames(bool value) { m_resolveNames = value; }
    bool requestReceipt() const { return m_requestReceipt; }
    void setRequestReceipt(bool value) { m_requestReceipt = value; }
    QString senderName() const { return m_senderName; }
    void setSenderName(const QString &value) { m_senderName = value; }
    QString senderAddress() const { return m_senderAddress; }
    void setSenderAddress(const QString &value) { m_senderAddress = value; }

    // The Simple MAPI result of the last send (0 success).
    int lastError() const { return m_lastError; }

    // True when Simple MAPI reported success. A failed log-on throws MapiError instead.
    bool send();

    // The recipient of one entry: its class (1 main, 2 copy, 3 blind copy) and the text after the
    // prefix.
    static SimpleMapi::Recipient recipientOf(const QString &entry);
    // The file descriptors of the attachments, names by position or the file name.
    static QList<SimpleMapi::FileDesc> fileDescriptors(const QStringList &attachments, const QStringList &names);
    // The flags of the send for a compose window and a session from log-on.
    static int sendFlags(bool editDialog, bool haveSession);
    // The text of a Simple MAPI result code.
    static QString mapiErrorText(int code);

private:
    SimpleMapi &mapi();

    QString m_subject;
    QString m_body;
    QStringList m_recipients;
    QStringList m_attachments;
    QStringList m_attachmentNames;
    bool m_editDialog = true;
    bool m_resolveNames = false;
    bool m_requestReceipt = false;
    QString m_senderName;
    QString m_senderAddress;
    int m_lastError = 0;

    SimpleMapi *m_mapi = nullptr;
    SimpleMapi *m_ownMapi = nullptr;
};

// The default profile's name and whether one was found (here: the system's mailer).
std::optional<QString> getDefaultProfile(SimpleMapi &mapi);
