/*
 * Answers the SimpleMapi calls with the system's mail programs and returns SimpleMapi result
 * codes. logon, logoff and resolveName only check their input, as there is no session or address
 * book behind them. Without Dialog, sendMail checks and sorts the recipients, has MailText compose
 * the whole message and pipes it to a sendmail-style program, whose exit code sendmailResult maps.
 * With Dialog it hands the message to xdg-email instead. m_detail carries a readable reason when
 * no mail program can be found.
 */
#include "platform/simplemapi.h"

#include "platform/mailtext.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Where the sendmail interface lives when it is not on the PATH (cron runs with a short one).
const QStringList SendmailFolders{QStringLiteral("/usr/sbin"), QStringLiteral("/usr/lib"), QStringLiteral("/usr/libexec")};

// A name with a slash is taken as a path and must be an executable file. A bare name is looked up
// on PATH, then in SendmailFolders. The result is empty when nothing is found.
QString findProgram(const QString &program)
{
    if (program.contains(u'/')) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(program, SendmailFolders);
    return found;
}

// Every attachment must be there and readable before anything is handed on.
int checkFiles(const QList<SimpleMapi::FileDesc> &files)
{
    // The callers test the result as a condition, so success has to be the zero code; the first
    // missing or unreadable file decides the answer.
    for (const SimpleMapi::FileDesc &file : files) {
        const QFileInfo info(file.pathName);
        if (!info.isFile())
            return SimpleMapi::AttachmentNotFound;
        if (!info.isReadable())
            return SimpleMapi::AttachmentOpenFailure;
    }
    return SimpleMapi::SuccessSuccess;
}

} // namespace

SystemMailer::SystemMailer(const QString &command) : m_command(command.trimmed()) {}

QStringList SystemMailer::sendmailCommand() const
{
    // No configured command means plain sendmail. A configured one is split like a shell line, so
    // "/opt/mail/send -a work" keeps -a work as arguments and only the program is resolved; the
    // result is empty when the program is not found.
    QStringList command = m_command.isEmpty() ? QStringList{QStringLiteral("sendmail")}
                                              : QProcess::splitCommand(m_command);
    if (command.isEmpty())
        return {};
    command[0] = findProgram(command.first());
    return command.first().isEmpty() ? QStringList() : command;
}

QString SystemMailer::plainAddress(const QString &address)
{
    const QString trimmed = address.trimmed();
    // A leading smtp: prefix, in any case, is dropped along with the spaces around the rest.
    if (trimmed.startsWith(QStringLiteral("smtp:"), Qt::CaseInsensitive))
        return trimmed.mid(5).trimmed();
    return trimmed;
}

std::optional<QString> SystemMailer::defaultProfile()
{
    // The profile is the resolved path of the mail program, which logon() accepts since it must be
    // executable.
    const QStringList command = sendmailCommand();
    if (command.isEmpty())
        return std::nullopt;
    return command.first();
}

int SystemMailer::logon(const QString &profile, int flags, quintptr *session)
{
    (void)flags;
    // An empty profile is accepted; the session handle is always 1 and nothing is kept for it.
    if (!profile.isEmpty() && !QFileInfo(profile).isExecutable())
        return LoginFailure;
    *session = 1;
    return SuccessSuccess;
}

int SystemMailer::logoff(quintptr session)
{
    (void)session;
    return SuccessSuccess;
}

int SystemMailer::resolveName(const QString &name, int flags, Recipient *resolved)
{
    (void)flags;
    // No address book here: a name resolves when it is an address.
    const QString address = plainAddress(name);
    // Control characters are refused here too; entryId is cleared as there is none to give.
    if (!address.contains(u'@') || MailText::hasControls(address))
        return UnknownRecipient;
    resolved->name = name;
    resolved->address = address;
    resolved->entryId.clear();
    return SuccessSuccess;
}

int SystemMailer::sendMail(quintptr session, const Message &message, int flags)
{
    (void)session;
    m_detail.clear();
    if (flags & Dialog)
        return composeWithXdgEmail(message);
    return sendWithSendmail(message);
}

int SystemMailer::sendWithSendmail(const Message &message)
{
    const QStringList command = sendmailCommand();
    if (command.isEmpty()) {
        m_detail = m_command.isEmpty()
                       ? QStringLiteral("No mail program was found (no sendmail on this system; name one with "
                                        "Mailer= in the [EMail] section of the settings file).")
                       : QStringLiteral("No mail program was found: %1 (the [EMail] Mailer setting) is not there.")
                             .arg(QProcess::splitCommand(m_command).value(0));
        return UserAbort; // no mailer: what Simple MAPI answers when it is not installed
    }
    if (const int files = checkFiles(message.files))
        return files;

    QStringList to, cc, bcc;
    for (const Recipient &recipient : message.recipients) {
        // The address is used when given, else the name, so both a recipient from resolveName and
        // a bare name work.
        const QString address = plainAddress(recipient.address.isEmpty() ? recipient.name : recipient.address);
        // A line break would let a recipient add headers (and recipients) of its own.
        if (address.isEmpty() || MailText::hasControls(address))
            return InvalidRecips;
        switch (recipient.recipClass) {
        case To:
            to.append(address);
            break;
        case Cc:
            cc.append(address);
            break;
        case Bcc:
            bcc.append(address);
            break;
        default:
            // Any class but To, Cc and Bcc stops the whole send before anything is composed.
            return BadRecipType;
        }
    }
    if (to.isEmpty() && cc.isEmpty() && bcc.isEmpty())
        return InvalidRecips;

    QList<MailText::Attachment> attachments;
    for (const FileDesc &file : message.files)
        attachments.append({file.pathName, file.fileName});
    MailText::Composed composed;
    QString error;
    // Any failure to compose the message is answered as AttachmentOpenFailure; the text in error
    // is not kept.
    if (!MailText::composeMessage(to.join(QStringLiteral(", ")), cc.join(QStringLiteral(", ")),
                                  bcc.join(QStringLiteral(", ")), message.subject, message.noteText, attachments,
                                  &composed, &error))
        return AttachmentOpenFailure;

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // -t takes the recipients from the To, Cc and Bcc headers of the composed text, and -i keeps a
    // line of a single dot from ending the input early.
    process.start(command.first(), command.mid(1) + QStringList{QStringLiteral("-t"), QStringLiteral("-i")});
    if (!process.waitForStarted(10000))
        return Failure;
    process.write(composed.text);
    process.closeWriteChannel();
    // A mail program still running after m_timeoutMs is killed and given five seconds to end; the
    // send counts as NetworkFailure.
    if (!process.waitForFinished(m_timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return NetworkFailure;
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return Failure;
    return sendmailResult(process.exitCode());
}

int SystemMailer::composeWithXdgEmail(const Message &message)
{
    if (const int files = checkFiles(message.files))
        return files;
    QStringList arguments{QStringLiteral("--utf8")};
    QStringList to;
    for (const Recipient &recipient : message.recipients) {
        const QString address = plainAddress(recipient.address.isEmpty() ? recipient.name : recipient.address);
        // Cc and Bcc go out as option values and To is collected for the mailto: argument, so
        // control characters are kept out of all of them.
        if (MailText::hasControls(address))
            return InvalidRecips;
        if (recipient.recipClass == To)
            to.append(address);
        else if (recipient.recipClass == Cc)
            arguments << QStringLiteral("--cc") << address;
        else if (recipient.recipClass == Bcc)
            arguments << QStringLiteral("--bcc") << address;
        else
            return BadRecipType;
    }
    if (!message.subject.isEmpty())
        arguments << QStringLiteral("--subject") << MailText::withoutControls(message.subject);
    // The body is passed as it is, line breaks included, since it travels as one argument; only
    // the subject above loses its control characters.
    if (!message.noteText.isEmpty())
        arguments << QStringLiteral("--body") << message.noteText;
    for (const FileDesc &file : message.files)
        arguments << QStringLiteral("--attach") << QFileInfo(file.pathName).absoluteFilePath();
    // The main recipients as one mailto: address, so none can pass for an option.
    QStringList encoded;
    // Every character except letters, digits, -._~, @ and + is percent-encoded, so a space becomes
    // %20 and no address can split the comma-separated list.
    for (const QString &address : std::as_const(to))
        encoded.append(QString::fromLatin1(QUrl::toPercentEncoding(address, "@+")));
    arguments << QStringLiteral("mailto:") + encoded.join(u',');

    const QString program = findProgram(QStringLiteral("xdg-email"));
    if (program.isEmpty()) {
        m_detail = QStringLiteral("No mail program was found (xdg-email is not installed).");
        return UserAbort;
    }
    QProcess process;
    process.start(program, arguments);
    // A program that is found but cannot start is treated like a missing mail client.
    if (!process.waitForStarted(10000))
        return UserAbort;
    process.closeWriteChannel();
    if (!process.waitForFinished(m_timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return Failure;
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return Failure;
    return xdgEmailResult(process.exitCode());
}

// Maps the mail program's exit code, following the sysexits values noted below, to a result code;
// any code not listed gives Failure.
int SystemMailer::sendmailResult(int exitCode)
{
    switch (exitCode) {
    case 0:
        return SuccessSuccess;
    case 65: // EX_DATAERR: msmtp's answer to a refused recipient
    case 67: // EX_NOUSER
    case 68: // EX_NOHOST
        return UnknownRecipient;
    case 69: // EX_UNAVAILABLE
    case 74: // EX_IOERR
    case 75: // EX_TEMPFAIL
    case 76: // EX_PROTOCOL
        return NetworkFailure;
    case 71: // EX_OSERR
        return InsufficientMemory;
    case 73: // EX_CANTCREAT
        return DiskFull;
    case 77: // EX_NOPERM
        return AccessDenied;
    case 78: // EX_CONFIG
        return LoginFailure;
    default:
        return Failure;
    }
}

// Maps the exit codes of xdg-email as noted below; a missing mail client answers UserAbort, the
// same as a missing mailer in sendWithSendmail.
int SystemMailer::xdgEmailResult(int exitCode)
{
    switch (exitCode) {
    case 0:
        return SuccessSuccess;
    case 1: // error in the command line
        return InvalidMessage;
    case 2: // a file does not exist
        return AttachmentNotFound;
    case 3: // no mail client
        return UserAbort;
    default:
        return Failure;
    }
}
