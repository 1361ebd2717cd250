/*
 * Sends one archive by mail and records the outcome in AppState. emailStep decides from the size
 * and the Auto Run settings whether to send, calls sendArchiveMail, then deletes the archive file;
 * mailStep wraps emailStep with a Transport. sendArchiveMail reads the [EMail] settings, adds the
 * file name to state.emailedFiles, and goes through a MAPI mailer when Type is not 0 or straight
 * to SMTP otherwise. Either send runs on a worker thread inside runOffGuiThread while the GUI
 * thread keeps processing events. Each failure after listing takes the name back out and notes an
 * Auto Run error.
 */
#include "mail/archivemail.h"

#include "archive/archivejob.h"
#include "datadirs/datadirectories.h"
#include "mail/messagebody.h"
#include "platform/cafile.h"
#include "platform/mapimail.h"
#include "platform/paths.h"
#include "base/appstate.h"
#include "base/settingsfile.h"
#include "base/userinterface.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <exception>

namespace ArchiveMail {

namespace {

const QString Caption = QStringLiteral("Tessary Archive Agent");
constexpr UiLabel DefaultLabel = UiLabel::ProcessingEmail;
const QString CrLf = QStringLiteral("\r\n");

// Runs work on a thread of its own while the window keeps painting and the label shows how far
// the send is; with cancel, the person may also stop it (the work watches the flag). Returns when
// the work has ended.
void runOffGuiThread(UserInterface &ui, UiLabel label, const QString &fileName, const std::atomic<int> &percent,
                     std::atomic<bool> *cancel, const std::function<void()> &work)
{
    // The label's previous text is saved so it can be put back once the work ends.
    const QString before = ui.labelText(label);
    const QString sending = QStringLiteral("Sending ") + fileName;
    ui.setLabelText(label, sending);
    ui.setLabelVisible(label, true);
    // A true answer from showCancellableWait means the person asked to stop; the flag is only set,
    // and the work has to notice it.
    if (cancel && ui.showCancellableWait(sending + QStringLiteral("...")))
        cancel->store(true);
    std::unique_ptr<QThread> thread(QThread::create(work));
    thread->start();
    QElapsedTimer ticker;
    ticker.start();
    // Waits at most 40 ms at a time, so events are processed about 25 times a second while the
    // thread runs; the loop ends as soon as the thread has finished.
    while (!thread->wait(QDeadlineTimer(40))) {
        ui.processEvents();
        // The label and the cancellable wait are refreshed only every 250 ms: a percent of 37
        // shows as "Sending x.zip (37%)", and 0 leaves the percent out.
        if (ticker.elapsed() >= 250) {
            ticker.restart();
            const int done = percent.load();
            const QString text = done > 0 ? sending + QStringLiteral(" (%1%)").arg(done) : sending;
            ui.setLabelText(label, text);
            if (cancel && ui.showCancellableWait(text + QStringLiteral("...")))
                cancel->store(true);
        }
    }
    if (cancel)
        ui.showCancellableWait(QString());
    ui.setLabelText(label, before);
    ui.setLabelVisible(label, false);
}

void unlistAndNote(AppState &state, const QString &fileName, const QString &category, const QString &reason)
{
    if (state.emailedFiles) {
        // The last match is removed because sendArchiveMail appends the name just before sending,
        // so a name listed by an earlier send keeps its entry.
        const qsizetype at = state.emailedFiles->lastIndexOf(fileName);
        if (at >= 0)
            state.emailedFiles->removeAt(at);
    }
    const QString what = category.isEmpty() ? fileName : category;
    // simplified() folds line breaks and repeated spaces in the reason into single spaces, keeping
    // the note on one line.
    DataDirs::addAutoRunError(state, QStringLiteral("ERROR: Auto Emailing %1: %2").arg(what, reason.simplified()));
}

QString bodyText(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + CrLf;
    return text;
}

} // namespace

// The default SMTP sender forwards to Smtp::send unchanged.
Transport::Transport() : smtp([](const Smtp::Server &server, const Smtp::Message &message, const Smtp::Progress &progress) {
    return Smtp::send(server, message, progress);
})
{
}

Transport &Transport::standard()
{
    // Built on the first call and shared by every caller that passes no transport of its own.
    static Transport transport;
    return transport;
}

QString generalErrorText()
{
    return QStringLiteral("There was an error trying to e-mail the file(s). Please make sure the e-mail options "
                          "have been properly set up.");
}

QString largeArchiveQuestion()
{
    return QStringLiteral("The file you are trying to send is larger than 3 MB, this might not \r\nwork with your "
                          "email client. Do you wish to try anyways?");
}

void sendArchiveMail(FlowContext &ctx, const QString &fullPath, const QString &fileName, const SendOptions &options)
{
    AppState &state = ctx.state;
    UserInterface &ui = ctx.ui;
    // A transport given in options replaces the standard one, for both the MAPI factory and the
    // SMTP sender.
    const Transport &transport = options.transport ? *options.transport : Transport::standard();
    const UiLabel label = options.progressLabel.value_or(DefaultLabel);
    // Tells the catch blocks whether the name was added to emailedFiles and still needs taking
    // out.
    bool listed = false;
    try {
        using namespace Settings;
        const SettingsValues &settings = ctx.settings;
        const int type = settings.readInteger(SectionEMail, KeyType, 0);
        const QString smtpHost = settings.readString(SectionEMail, KeySMTP);
        const QString to = settings.readString(SectionEMail, KeyTO);
        const QString cc = settings.readString(SectionEMail, KeyCC);
        const QString from = settings.readString(SectionEMail, KeyFrom);
        const QString subject = settings.readString(SectionEMail, KeySubject);
        const QStringList body = MessageBody::read(MessageBody::filePath(settings.path()));

        // Listed before sending; taken out again below when the send fails.
        if (!state.emailedFiles)
            state.emailedFiles.emplace();
        state.emailedFiles->append(fileName);
        listed = true;

        // Only the SMTP progress callback updates this, so in the MAPI branch the label stays at
        // "Sending <name>" without a percent.
        std::atomic<int> percent{0};
        // A nonzero [EMail] Type selects MAPI; 0 or a missing key uses SMTP.
        if (type != 0) {
            // Without a MAPI factory in the transport, a SystemMailer is built from the [EMail]
            // Mailer setting; mapi is kept until the branch ends, since mail holds only its raw
            // pointer and failureDetail is read after the send.
            std::unique_ptr<SimpleMapi> mapi =
                transport.mapi ? transport.mapi()
                               : std::make_unique<SystemMailer>(settings.readString(SectionEMail, KeyMailer));
            TMAPIMail mail(nullptr, mapi.get());
            mail.setSubject(subject + u' ' + fileName);
            mail.setBody(bodyText(body));
            // An empty To or CC adds no recipient; the CC entry carries the "CC:" prefix before
            // its smtp: address.
            QStringList recipients;
            if (!to.isEmpty())
                recipients.append(QStringLiteral("smtp:") + to);
            if (!cc.isEmpty())
                recipients.append(QStringLiteral("CC:smtp:") + cc);
            mail.setRecipients(recipients);
            mail.setAttachments({toNativePath(fullPath)});
            mail.setAttachmentNames({fileName});
            mail.setEditDialog(false);

            bool sent = false;
            std::exception_ptr failure;
            // An exception must not leave the worker thread, so it is captured there and rethrown
            // here on the GUI thread, where the catch blocks below handle it.
            runOffGuiThread(ui, label, fileName, percent, nullptr, [&] {
                try {
                    sent = mail.send();
                } catch (...) {
                    failure = std::current_exception();
                }
            });
            if (failure)
                std::rethrow_exception(failure);
            if (sent) {
                if (!state.autoRunMode)
                    ui.platformMessageBox(fileName + QStringLiteral(" sent successful"), Caption);
            } else {
                // The mailer's own reason where it has one ("no mail program was found").
                const QString detail = mapi->failureDetail();
                unlistAndNote(state, fileName, options.category,
                              detail.isEmpty() ? TMAPIMail::mapiErrorText(mail.lastError()) : detail);
                listed = false;
                ui.displayMessage(generalErrorText());
            }
            return;
        }

        Smtp::Server server;
        server.host = smtpHost.trimmed();
        // Port defaults to 25; Security 1 means STARTTLS, 2 TLS, and any other value no
        // encryption.
        server.port = settings.readInteger(SectionEMail, KeyPort, 25);
        const int security = settings.readInteger(SectionEMail, KeySecurity, 0);
        server.security = security == 1 ? Smtp::Security::StartTls
                                         : security == 2 ? Smtp::Security::Tls : Smtp::Security::None;
        server.user = settings.readString(SectionEMail, KeyUser);
        // A password is read only when a user name is set.
        if (!server.user.isEmpty()) {
            QString error;
            const std::optional<QString> password = settings.readSecret(SectionEMail, KeySmtpPassword, {}, &error);
            if (!password) {
                // Never a log-in with another password than the one saved.
                unlistAndNote(state, fileName, options.category, error);
                listed = false;
                ui.displayMessage(QStringLiteral("ERROR: ") + error);
                return;
            }
            server.password = *password;
        }
        server.allowPlainLogin = settings.readBool(SectionEMail, KeyPlainLogin);
        server.readTimeoutMs = transport.readTimeoutMs;
        // A CA file from the transport wins; otherwise CaFile::choose gets the configured name and
        // the settings file's folder, or an empty folder when the settings have no path.
        server.caFile = !transport.caFile.isEmpty()
                            ? transport.caFile
                            : CaFile::choose(settings.readString(SectionEMail, KeyCAFile),
                                             settings.path().isEmpty() ? QString()
                                                                       : QFileInfo(settings.path()).absolutePath());
        std::atomic<bool> cancel{false};
        // The SMTP sender gets the cancel flag through the server, and runOffGuiThread sets it
        // when the person cancels.
        server.cancel = &cancel;

        Smtp::Message message;
        message.from = from;
        message.recipients = Smtp::parseAddressList(to + u',' + cc);
        message.subject = subject + u' ' + fileName;
        message.body = bodyText(body);
        const QString nativePath = toNativePath(fullPath);
        // A missing archive file is not an error here: the mail then goes out without an
        // attachment.
        if (QFileInfo::exists(nativePath)) {
            message.attachmentPath = nativePath;
            message.attachmentName = fileName;
        }

        Smtp::Result result;
        runOffGuiThread(ui, label, fileName, percent, &cancel, [&] {
            try {
                // Percent is sent * 100 / total, capped at 100: 1,500,000 of 3,000,000 bytes gives
                // 50; a total of 0 leaves it unchanged.
                result = transport.smtp(server, message, [&percent](qint64 sent, qint64 total) {
                    if (total > 0)
                        percent.store(int(qMin<qint64>(100, sent * 100 / total)));
                });
            } catch (const std::exception &e) {
                // Only std::exception is turned into a failed result; its what() text becomes the
                // reason.
                result.sent = false;
                result.error = QString::fromLocal8Bit(e.what());
            }
        });
        if (result.sent) {
            if (!state.autoRunMode)
                ui.platformMessageBox(fileName + QStringLiteral(" sent successful"), Caption);
        } else {
            QString reason = result.error;
            // How to change what refused the send, on purpose.
            if (result.failure == Smtp::Result::Failure::NoTls && server.security == Smtp::Security::None)
                reason += QStringLiteral(" To log in without encryption on purpose, set PlainLogin=1 in the [EMail] "
                                         "section of the settings file.");
            else if (result.failure == Smtp::Result::Failure::Certificate)
                reason += u' ' + CaFile::trustAdvice(SectionEMail);
            unlistAndNote(state, fileName, options.category, reason);
            listed = false;
            // Shown also in Auto Run Mode; the unattended run prints it.
            ui.displayMessage(QStringLiteral("ERROR: ") + reason);
        }
    } catch (const MapiError &e) {
        // Not listed means the failure came before the name was added, so there is nothing to take
        // out and no Auto Run note is made.
        if (listed)
            unlistAndNote(state, fileName, options.category, e.message());
        ui.displayMessage(generalErrorText());
    } catch (const std::exception &e) {
        if (listed)
            unlistAndNote(state, fileName, options.category, QString::fromLocal8Bit(e.what()));
        ui.displayMessage(generalErrorText());
    }
}

void emailStep(FlowContext &ctx, const MailedArchive &archive, const Transport &transport)
{
    const QString nativePath = toNativePath(archive.path);
    const QFileInfo info(nativePath);
    // A size that cannot be read counts as small.
    const qint64 size = info.exists() ? info.size() : 0;

    SendOptions options;
    options.category = archive.category;
    options.progressLabel = archive.progressLabel;
    options.transport = &transport;

    bool send = true;
    // Above LargeArchiveLimit: in Auto Run Mode the archive is skipped only when skipLarge is set
    // and otherwise sent without asking; interactively it is sent only when the person answers
    // Yes.
    if (size > LargeArchiveLimit) {
        if (ctx.state.autoRunMode) {
            if (ctx.state.autoRun.skipLarge) {
                // The archive's own skip line is used when it has one; otherwise a line naming the
                // category.
                const QString line = archive.skipLine.isEmpty()
                                         ? QStringLiteral("FILE SKIPPED: Emailing %1: FILE TOO LARGE").arg(archive.category)
                                         : archive.skipLine;
                DataDirs::addAutoRunError(ctx.state, line);
                send = false;
            }
        } else {
            send = ctx.ui.platformMessageBox(largeArchiveQuestion(), Caption, UserInterface::MbYesNo,
                                             UserInterface::MbIconWarning) == ModalResult::Yes;
        }
    }
    if (send)
        sendArchiveMail(ctx, archive.path, archive.fileName, options);
    // Sent, skipped or not: the archive was made for this mail only.
    QFile::remove(nativePath);
}

MailStep mailStep(const Transport &transport)
{
    // The lambda keeps a reference to transport, so the Transport has to outlive every use of the
    // returned step.
    return [&transport](FlowContext &ctx, const MailedArchive &archive) { emailStep(ctx, archive, transport); };
}

} // namespace ArchiveMail
