#pragma once

#include "mail/smtpclient.h"
#include "base/flowcontext.h"
#include "base/uitargets.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class SimpleMapi;

// Mailing an archive: SendArchiveMail with its two transports, and the E-mail Step every archive
// flow ends with in EmailMode.
namespace ArchiveMail {

inline constexpr qint64 LargeArchiveLimit = 3000000;

// What sending asks of the world; tests stand in for it.
struct Transport {
    std::function<Smtp::Result(const Smtp::Server &, const Smtp::Message &, const Smtp::Progress &)> smtp;
    // The Simple MAPI behind TMAPIMail; absent: the system's mailer ([EMail] "Mailer" or sendmail).
    std::function<std::unique_ptr<SimpleMapi>()> mapi;
    int readTimeoutMs = 60000;
    QString caFile; // certificates the SMTP server's must chain to; empty: the system's

    Transport(); // SMTP by libcurl, the system's mailer
    static Transport &standard();
};

struct SendOptions {
    QString category;      // "Log Files": names the error line of a failed send
    std::optional<UiLabel> progressLabel; // the label that shows the send; absent: lblProcessingEmail
    const Transport *transport = nullptr; // null: Transport::standard()
};

// Sends one archive to the recipients of the e-mail options, by SMTP or the system's mail client.
// Reports inside: success by a message box (not in Auto Run Mode), failure by a message. The file
// name is listed in EmailedFiles first and taken out again when the send fails, which then also
// adds "ERROR: Auto Emailing <category>: <reason>" to AutoRunErrors.
void sendArchiveMail(FlowContext &ctx, const QString &fullPath, const QString &fileName,
                     const SendOptions &options = {});

// After an archive was closed in EmailMode: the size rule, the send, the archive's deletion.
void emailStep(FlowContext &ctx, const MailedArchive &archive, const Transport &transport = Transport::standard());

// The e-mail step for a FlowContext's mailArchive; the transport must outlive it.
MailStep mailStep(const Transport &transport = Transport::standard());

// The texts of the flow.
QString generalErrorText();
QString largeArchiveQuestion();

} // namespace ArchiveMail
