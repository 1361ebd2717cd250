/*
 * Sends one message through a Simple MAPI interface: the one handed in, or a SystemMailer made on
 * first use and owned here. send() logs on when a default profile exists and builds the message
 * from subject, body, attachments and recipient entries. It may resolve each recipient, then calls
 * sendMail, logs off and keeps the result code in m_lastError. A logon failure throws MapiError;
 * other failures return false with their code stored.
 */
#include "platform/mapimail.h"

#include <QFileInfo>

TMAPIMail::TMAPIMail(QObject *owner, SimpleMapi *mapi) : QObject(owner), m_mapi(mapi) {}

TMAPIMail::~TMAPIMail()
{
    // Only a mailer made by mapi() is deleted here; one passed in is not.
    delete m_ownMapi;
}

SimpleMapi &TMAPIMail::mapi()
{
    // Made lazily, so a caller that passes its own interface never builds a SystemMailer.
    if (!m_mapi) {
        m_ownMapi = new SystemMailer();
        m_mapi = m_ownMapi;
    }
    return *m_mapi;
}

SimpleMapi::Recipient TMAPIMail::recipientOf(const QString &entry)
{
    SimpleMapi::Recipient recipient;
    QString rest = entry;
    // The prefix is matched without case and the rest is not trimmed: "cc: a@b" gives Cc with "
    // a@b" as name and address.
    if (entry.startsWith(QStringLiteral("CC:"), Qt::CaseInsensitive)) {
        recipient.recipClass = SimpleMapi::Cc;
        rest = entry.mid(3);
    } else if (entry.startsWith(QStringLiteral("BCC:"), Qt::CaseInsensitive)) {
        recipient.recipClass = SimpleMapi::Bcc;
        rest = entry.mid(4);
    } else {
        recipient.recipClass = SimpleMapi::To;
    }
    recipient.name = rest;
    recipient.address = rest;
    return recipient;
}

QList<SimpleMapi::FileDesc> TMAPIMail::fileDescriptors(const QStringList &attachments, const QStringList &names)
{
    QList<SimpleMapi::FileDesc> files;
    for (qsizetype i = 0; i < attachments.size(); ++i) {
        SimpleMapi::FileDesc file;
        file.position = -1;
        file.pathName = attachments.at(i);
        // Names may be fewer than attachments; the rest take their name from the path.
        if (i < names.size()) {
            file.fileName = names.at(i);
        } else {
            // The name after the last folder separator of either kind.
            const QString &path = attachments.at(i);
            // With no separator both searches give −1, so the whole path stays; "C:\x/y.zip" gives
            // "y.zip".
            file.fileName = path.mid(qMax(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/')) + 1);
        }
        files.append(file);
    }
    return files;
}

int TMAPIMail::sendFlags(bool editDialog, bool haveSession)
{
    // LogonUi is set in every case; without a session from send(), NewSession is added as well.
    int flags = SimpleMapi::LogonUi;
    if (editDialog)
        flags |= SimpleMapi::Dialog;
    if (!haveSession)
        flags |= SimpleMapi::LogonUi | SimpleMapi::NewSession;
    return flags;
}

bool TMAPIMail::send()
{
    SimpleMapi &m = mapi();
    quintptr session = 0;
    bool haveSession = false;
    // No default profile means no logon here; sendMail then gets session 0 along with the
    // NewSession flag.
    if (const std::optional<QString> profile = getDefaultProfile(m)) {
        const int result = m.logon(*profile, SimpleMapi::NewSession, &session);
        if (result != SimpleMapi::SuccessSuccess)
            throw MapiError(result, QStringLiteral("MAPI Error %1: %2").arg(result).arg(mapiErrorText(result)));
        haveSession = true;
    }

    SimpleMapi::Message message;
    message.subject = m_subject;
    message.noteText = m_body;
    message.files = fileDescriptors(m_attachments, m_attachmentNames);
    int result = SimpleMapi::SuccessSuccess;
    for (const QString &entry : std::as_const(m_recipients)) {
        SimpleMapi::Recipient recipient = recipientOf(entry);
        if (m_resolveNames) {
            SimpleMapi::Recipient resolved;
            // A silent lookup comes first; only an unknown or ambiguous name gets a second try
            // with the dialog.
            int answer = m.resolveName(recipient.name, 0, &resolved);
            if (answer == SimpleMapi::UnknownRecipient || answer == SimpleMapi::AmbiguousRecipient)
                answer = m.resolveName(recipient.name, SimpleMapi::Dialog, &resolved);
            if (answer == SimpleMapi::SuccessSuccess) {
                recipient.name = resolved.name;
                // When the resolved entry has no address, its name stands in.
                recipient.address = resolved.address.isEmpty() ? resolved.name : resolved.address;
                recipient.entryId = resolved.entryId;
            } else {
                // One that cannot be resolved stops the send with its reason.
                result = answer;
                break;
            }
        }
        message.recipients.append(recipient);
    }

    // After a failed resolve sendMail is skipped, but a session opened above is still logged off,
    // and the logoff result is ignored.
    if (result == SimpleMapi::SuccessSuccess)
        result = m.sendMail(haveSession ? session : 0, message, sendFlags(m_editDialog, haveSession));
    if (haveSession)
        (void)m.logoff(session);
    m_lastError = result;
    // m_lastError keeps the code of the resolve or send step, for use with mapiErrorText.
    return m_lastError == SimpleMapi::SuccessSuccess;
}

QString TMAPIMail::mapiErrorText(int code)
{
    // A code with no text here, such as 7 or any outside 1 to 26, gives "Unknown Error Code: " and
    // the number.
    switch (code) {
    case 1: return QStringLiteral("User cancelled request");
    case 2: return QStringLiteral("General MAPI failure");
    case 3: return QStringLiteral("Logon failure");
    case 4: return QStringLiteral("Disk full");
    case 5: return QStringLiteral("Insufficient memory");
    case 6: return QStringLiteral("Access denied");
    case 8: return QStringLiteral("Too many sessions");
    case 9: return QStringLiteral("Too many files open");
    case 10: return QStringLiteral("Too many recipients");
    case 11: return QStringLiteral("Attachment not found");
    case 12: return QStringLiteral("Failed to open attachment");
    case 13: return QStringLiteral("Failed to write attachment");
    case 14: return QStringLiteral("Unknown recipient");
    case 15: return QStringLiteral("Invalid recipient type");
    case 16: return QStringLiteral("No messages");
    case 17: return QStringLiteral("Invalid message");
    case 18: return QStringLiteral("Text too large.");
    case 19: return QStringLiteral("Invalid session");
    case 20: return QStringLiteral("Type not supported");
    case 21: return QStringLiteral("Ambiguous recipient");
    case 22: return QStringLiteral("Message in use");
    case 23: return QStringLiteral("Network failure");
    case 24: return QStringLiteral("Invalid edit fields");
    case 25: return QStringLiteral("Invalid recipients");
    case 26: return QStringLiteral("Not supported");
    default: return QStringLiteral("Unknown Error Code: ") + QString::number(code);
    }
}

std::optional<QString> getDefaultProfile(SimpleMapi &mapi)
{
    // An empty result makes send() skip the logon.
    return mapi.defaultProfile();
}
