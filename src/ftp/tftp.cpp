/*
 * Runs one FTP upload or download as a state machine driven by the client's status and error
 * signals, keeping every row change in FtpRowState and forwarding it to a view when a window
 * supplied one. Connect logs in, and the DirList status that follows starts the work: an upload
 * stores the file under a temporary name and renames it once complete, a download enters the
 * folder, selects entries and retrieves them one by one. end records the outcome and text; the
 * Close status starts the next chained transfer and emits connectionClosed.
 */
#include "ftp/tftp.h"

#include "ftp/ftpselect.h"
#include "platform/clock.h"
#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTimer>

FtpSecurity ftpSecurity(int value)
{
    switch (value) {
    case 1:
        return FtpSecurity::Explicit;
    case 2:
        return FtpSecurity::Implicit;
    default:
        return FtpSecurity::None;
    }
}

tFtp::tFtp(int seq, const Site &site, const QString &caption, const QString &localPath,
           const QString &remotePath, const QString &brand, const FtpClientOptions &options)
    : m_client(std::make_unique<FtpClient>())
{
    // Implicit TLS defaults to port 990; explicit TLS and plain FTP use 21.
    m_client->setDefaultPort(options.security == FtpSecurity::Implicit ? 990 : 21);
    m_client->setSecurity(options.security);
    m_client->setCaFile(options.caFile);
    m_client->setPassiveMode(options.passive);
    m_client->setStallTimeout(options.stallTimeoutMs);
    m_client->setLoginTimeout(options.loginTimeoutMs);
    m_client->setQuitTimeout(options.quitTimeoutMs);
    // Both subclasses begin their work on a DirList status, which this setting asks the client for
    // after log-in.
    m_client->setBrowseAfterLogin(true);
    // A remote folder typed without its closing backslash would never match the directory the
    // server reports, and an upload would glue the file name to the folder's name.
    m_remotePath = remotePath.endsWith(u'\\') ? remotePath : remotePath + u'\\';
    m_localPath = localPath;
    m_caption = caption;
    forceDirectories(localPath); // not checked: an upload then finds no archive
    m_url = site.url;
    m_userName = site.userName;
    m_password = site.password;
    m_account = site.account;
    m_seq = seq;
    m_brand = brand;
}

tFtp::~tFtp()
{
    if (m_client) {
        // Dropping the connections first keeps the logout's signals away from HandleStatus, which
        // is pure in tFtp and whose subclass part is already destroyed when this destructor runs.
        m_client->disconnect(this);
        Disconnect();
    }
    m_client.reset();
    m_view.reset();
}

void tFtp::connectClient()
{
    connect(m_client.get(), &FtpClient::statusChanged, this,
            [this](FtpStatus status, const QString &info) { HandleStatus(status, info); });
    connect(m_client.get(), &FtpClient::ftpError, this, &tFtp::HandleError);
    connect(m_client.get(), &FtpClient::loginError, this, &tFtp::HandleLoginError);
}

void tFtp::BuildRow(FtpRowHost *panel, const QString &abortCaption)
{
    // The signals are connected here, so each subclass constructor calls BuildRow, even without a
    // panel, before Connect can see any status.
    connectClient();
    if (!panel)
        return;
    m_view = panel->addRow(m_caption, m_brand, abortCaption, [this] { AbortClick(); });
    if (!m_view)
        return;
    // Setters called before this only updated m_row; these lines bring the new view up to date.
    m_view->setStatusText(m_row.statusText);
    m_view->setProgressMaximum(m_row.progressMaximum);
    m_view->setProgressPosition(m_row.progressPosition);
    m_view->setAbortEnabled(m_row.abortEnabled);
}

void tFtp::Connect()
{
    // A second call, for example from another transfer's Close, does nothing.
    if (m_connecting)
        return;
    m_connecting = true;
    // Feeding Close through HandleStatus runs the same path as a real close: the next chained
    // transfer starts, the row is marked closed and connectionClosed is emitted.
    if (m_aborted) {
        // Aborted while it waited: it never connects, and the chain goes on.
        HandleStatus(FtpStatus::Close, QString());
        return;
    }
    // True means the log-in was started; everything after arrives as client signals.
    if (m_client->login(m_url, m_userName, m_password, m_account))
        return;
    // The client refuses credentials that would break its command lines. Left alone, this row
    // would wait for ever and hold up every transfer chained behind it.
    end(FtpOutcome::Failed, QStringLiteral("Invalid user name or password"));
    setRed();
    HandleStatus(FtpStatus::Close, QString());
}

void tFtp::Disconnect()
{
    m_client->logout();
}

void tFtp::AbortClick()
{
    if (m_closed || m_aborted)
        return;
    m_aborted = true;
    // True means a running data transfer was dropped; afterAbort then logs out, or for an upload
    // first deletes the temporary file.
    if (m_client->abort()) {
        end(FtpOutcome::Aborted, QStringLiteral("Transfer Aborted"));
        afterAbort();
        return;
    }
    // No data moving: connecting, logging in, listing, or waiting behind another transfer. A
    // waiting one is passed over when its turn comes.
    if (!m_ended)
        end(FtpOutcome::Aborted, QStringLiteral("Transfer Aborted"));
    // A connection being set up is ended by logging out; a transfer still waiting only greys its
    // button, and Connect later sees m_aborted and skips the log-in.
    if (m_connecting)
        Disconnect();
    else
        setAbortEnabled(false);
}

void tFtp::afterAbort()
{
    Disconnect();
}

void tFtp::setPending()
{
    setStatusText(QStringLiteral("Pending"));
}

void tFtp::setFileProblems(const QStringList &lines)
{
    m_row.fileProblems = lines;
    if (m_view)
        m_view->setFileProblems(lines);
}

void tFtp::HandleError(int code, const QString &text)
{
    // 226 is the FTP reply for a successful close of the data connection, so it is no failure.
    if (code == 226)
        return;
    // mid(4) drops the three-digit reply code and the character after it: "550 No such file"
    // leaves "No such file".
    end(FtpOutcome::Failed, text.mid(4));
    setRed();
    // The transfer cannot go on; logging out closes the connection and starts the next of the
    // chain instead of leaving both waiting.
    Disconnect();
}

void tFtp::HandleLoginError(int code, const QString &text)
{
    // Unlike HandleError, no logout follows; only the outcome and the red row are recorded.
    end(FtpOutcome::Failed, text);
    setRed();
}

bool tFtp::commonStatus(FtpStatus status, const QString &info)
{
    switch (status) {
    case FtpStatus::Close: {
        // The next transfer starts whatever this one's outcome, so one failure does not hold up
        // the chain.
        if (m_next)
            m_next->Connect();
        m_done = true;
        setAbortEnabled(false);
        m_closed = true;
        // A close that no end() preceded, such as a connection dropped mid-transfer, still leaves
        // a Failed outcome with a reason instead of Running.
        if (m_outcome == FtpOutcome::Running) {
            m_outcome = FtpOutcome::Failed;
            m_reason = QStringLiteral("The connection closed before the transfer ended");
        }
        Q_EMIT connectionClosed(this);
        return true;
    }
    case FtpStatus::Open:
        setStatusText(QStringLiteral(" connected to ") + m_url);
        return true;
    case FtpStatus::Login:
        setStatusText(m_userName + QStringLiteral(" logged on"));
        return true;
    case FtpStatus::Logout:
        // The end text stays: it is what the row has to tell.
        if (!m_ended)
            setStatusText(m_userName + QStringLiteral(" logged out"));
        return true;
    case FtpStatus::CurrentDir:
        setStatusText(info);
        return true;
    case FtpStatus::Timeout:
        end(FtpOutcome::TimedOut, QStringLiteral("Transfer timed out"));
        Disconnect();
        return true;
    case FtpStatus::Complete:
    case FtpStatus::Info:
        return true;
    default:
        return false;
    }
}

void tFtp::end(FtpOutcome outcome, const QString &text, const QString &reason)
{
    m_outcome = outcome;
    // Without a separate reason the shown text is the reason too, as with "Transfer timed out".
    m_reason = reason.isEmpty() ? text : reason;
    // This flag is what makes the Logout case keep the end text.
    m_ended = true;
    setStatusText(text);
}

void tFtp::setStatusText(const QString &text)
{
    // Every row setter keeps the value in m_row whether or not a view exists and forwards it only
    // when one does.
    m_row.statusText = text;
    if (m_view)
        m_view->setStatusText(text);
}

void tFtp::setRed()
{
    m_row.red = true;
    if (m_view)
        m_view->setRed(true);
}

void tFtp::setProgressMaximum(qint64 maximum)
{
    m_row.progressMaximum = maximum;
    if (m_view)
        m_view->setProgressMaximum(maximum);
}

void tFtp::setProgressPosition(qint64 position)
{
    m_row.progressPosition = position;
    if (m_view)
        m_view->setProgressPosition(position);
}

void tFtp::setAbortEnabled(bool enabled)
{
    m_row.abortEnabled = enabled;
    if (m_view)
        m_view->setAbortEnabled(enabled);
}

void tFtp::setRowVisible(bool visible)
{
    m_row.visible = visible;
    if (m_view)
        m_view->setRowVisible(visible);
}

void tFtp::setSkippedNames(const QStringList &names)
{
    // Kept for row() only; no view call shows these names.
    m_row.skippedNames = names;
}

// ---- upload ----

tFtpUpload::tFtpUpload(int seq, FtpRowHost *panel, const Site &site, const QString &caption,
                       const QString &localPath, const QString &remotePath, const QString &brand,
                       const QString &fileName, const FtpClientOptions &options)
    : tFtp(seq, site, caption, localPath, remotePath, brand, options)
{
    BuildRow(panel, QStringLiteral("Abort Upload"));
    setAbortEnabled(true);
    m_fileName = fileName;
}

QString tFtpUpload::temporaryName(const QString &fileName)
{
    // Downloads call this with an empty name to get the bare ".part" suffix they filter out.
    return fileName + QStringLiteral(".part");
}

void tFtpUpload::HandleStatus(FtpStatus status, const QString &info)
{
    if (commonStatus(status, info))
        return;
    switch (status) {
    case FtpStatus::System:
        setStatusText(QStringLiteral("System"));
        break;
    case FtpStatus::DirList:
        // The first listing only says the connection is ready.
        if (!m_storing) {
            m_storing = true;
            StoreFile(m_localPath + m_fileName, m_fileName);
        }
        break;
    case FtpStatus::Progress: {
        // The maximum is the local file size set in StoreFile, so the bar shows bytes actually
        // sent.
        const qint64 bytes = m_client->bytesTransferred();
        setAbortEnabled(true);
        setProgressPosition(bytes);
        setStatusText(QString::number(bytes) + QStringLiteral(" bytes"));
        break;
    }
    case FtpStatus::TransferOK:
        // An upload aborted as its data finished is not renamed; its temporary file is deleted
        // instead.
        if (m_aborted) {
            removeTemporary();
            break;
        }
        // The whole file is on the site under its temporary name: now it may take its own.
        m_stored = true;
        // Paths join by plain concatenation and rely on m_remotePath's closing backslash: "out\"
        // and "a.zip" rename "out\a.zip.part" to "out\a.zip".
        if (!m_client->rename(m_remotePath + temporaryName(m_fileName), m_remotePath + m_fileName)) {
            end(FtpOutcome::Failed, QStringLiteral("Cannot rename the uploaded file"));
            setRed();
            removeTemporary();
        }
        break;
    case FtpStatus::CommandOK:
        // info names the command that succeeded: RNTO completes the rename and the upload; DELE
        // means the temporary file is gone and only the logout remains.
        if (info == QLatin1String("RNTO")) {
            m_temporaryMaybe = false;
            end(FtpOutcome::Completed, QStringLiteral("Upload Complete"));
            m_done = true;
            // Fills the bar even when the last Progress fell short of the file size.
            setProgressPosition(m_row.progressMaximum);
            Disconnect();
        } else if (info == QLatin1String("DELE")) {
            m_temporaryMaybe = false;
            Disconnect();
        }
        break;
    case FtpStatus::Ready:
        // removeTemporary waits for Ready when the client was busy; this sends the delete then.
        if (m_removing)
            removeTemporary();
        break;
    default:
        break;
    }
}

void tFtpUpload::HandleError(int code, const QString &text)
{
    if (code == 226)
        return;
    // The temporary file stays on the site; the outcome recorded earlier is not changed.
    if (m_removing) {
        // The temporary file could not be deleted; the final name was never used.
        Disconnect();
        return;
    }
    // An earlier end text, such as "Transfer Aborted" or the rename failure, is kept.
    if (!m_ended) {
        end(FtpOutcome::Failed, text.mid(4));
        setRed();
    }
    removeTemporary();
}

void tFtpUpload::afterAbort()
{
    removeTemporary();
}

void tFtpUpload::removeTemporary()
{
    // No store was started, so there is nothing to delete.
    if (!m_temporaryMaybe) {
        Disconnect();
        return;
    }
    // Set before the checks below, so a later Ready retries the delete and an error on it takes
    // the branch in HandleError that only logs out.
    m_removing = true;
    if (!m_client->isConnected()) {
        Disconnect();
        return;
    }
    // The delete cannot be sent while the client still deals with the aborted transfer.
    if (!m_client->isIdle())
        return; // Ready follows once the server has answered the abort
    if (!m_client->deleteFile(m_remotePath + temporaryName(m_fileName)))
        Disconnect();
}

void tFtpUpload::StoreFile(const QString &localFile, const QString &remoteName)
{
    const QString native = toNativePath(localFile);
    // An empty file name, a missing local file or a store the client refuses ends the transfer
    // before anything reaches the site.
    if (m_fileName.isEmpty() || !fileExists(localFile) ||
        !m_client->store(m_remotePath + temporaryName(remoteName), native)) {
        end(FtpOutcome::Failed, QStringLiteral("Error Achiving Files"));
        Disconnect();
        setRed();
        return;
    }
    // From here a temporary file may exist on the site, so errors and aborts try to delete it.
    m_temporaryMaybe = true;
    setProgressMaximum(QFileInfo(native).size());
}

// ---- download ----

tFtpDownload::tFtpDownload(int seq, FtpRowHost *panel, const Site &site, const QString &caption,
                           const QString &localPath, const QString &remotePath, const QString &brand,
                           quint8 downloadFlags, std::shared_ptr<QStringList> names, const Clock &clock,
                           const FtpClientOptions &options)
    : tFtp(seq, site, caption, localPath, remotePath, brand, options), m_clock(clock)
{
    BuildRow(panel, QStringLiteral("Abort Download"));
    setAbortEnabled(true);
    // The download folders lie in the Data Directories: files are placed under the job lock.
    m_client->setPlaceUnderJobLock(true);
    m_fileCount = 0;
    m_current = 0;
    // A null list becomes an empty one, so m_names is never null below.
    m_names = names ? std::move(names) : std::make_shared<QStringList>();
    m_allDates = downloadFlags & FtpDownloadFlag::AllDates;
    m_today = downloadFlags & FtpDownloadFlag::Today;
    m_yesterday = downloadFlags & FtpDownloadFlag::Yesterday;
    m_prevWeek = downloadFlags & FtpDownloadFlag::PrevWeek;
    m_byName = downloadFlags & FtpDownloadFlag::ByName;
    // m_names is shared, so without ByName the list is emptied for every holder of it, not just
    // this transfer.
    if (!m_byName)
        m_names->clear();
    m_nameCount = int(m_names->size());
}

quint8 tFtpDownload::downloadFlags() const
{
    using namespace FtpDownloadFlag;
    // Rebuilds the bits the constructor split apart, for selectFtpFiles.
    return quint8((m_allDates ? AllDates : 0) | (m_today ? Today : 0) | (m_yesterday ? Yesterday : 0) |
                  (m_prevWeek ? PrevWeek : 0) | (m_byName ? ByName : 0));
}

void tFtpDownload::HandleStatus(FtpStatus status, const QString &info)
{
    if (commonStatus(status, info))
        return;
    switch (status) {
    case FtpStatus::DirList: {
        // The folder is entered once; a server that names it differently afterwards (letter
        // case, its own root) is still in the folder asked for.
        QString wanted = m_remotePath;
        // m_remotePath always ends in a backslash, so chopping one character gives the form
        // compared with the server's folder: "out\" becomes "out".
        wanted.chop(1);
        // If the first listing is not of the target folder, the folder is changed; the next
        // DirList then reaches SelectFiles because m_enteredDir is set.
        if (!m_enteredDir && m_client->currentDirectory() != wanted)
            EnterRemoteDir();
        else
            SelectFiles();
        break;
    }
    case FtpStatus::Progress: {
        setAbortEnabled(true);
        setStatusText(QString::number(m_client->bytesTransferred()) + QStringLiteral(" bytes"));
        // RetrieveFile sets the maximum to 5, so from 0 the position runs 1, 2, 3, 4, 5, 1 as an
        // activity indicator, not a fraction; qMax keeps the modulo off zero.
        const qint64 maximum = qMax<qint64>(m_row.progressMaximum, 1);
        setProgressPosition(m_row.progressPosition % maximum + 1);
        break;
    }
    case FtpStatus::TransferOK:
        fileRetrieved();
        break;
    case FtpStatus::Waiting:
        setStatusText(info);
        break;
    case FtpStatus::Ready:
        // Set by fileFailed when a file failed while the client was still busy; the next file is
        // asked for only once it is ready.
        if (m_waitingReady) {
            m_waitingReady = false;
            nextFile();
        }
        break;
    default:
        break;
    }
}

void tFtpDownload::HandleError(int code, const QString &text)
{
    if (code == 226)
        return;
    // Errors outside a retrieval, such as log-in, listing or changing folder, or after an abort,
    // end the whole transfer through the base handler.
    if (!m_retrieving || m_aborted) {
        tFtp::HandleError(code, text);
        return;
    }
    // One file failed: it gets its own line and the next one is still fetched.
    m_retrieving = false;
    fileFailed(text.mid(4));
}

void tFtpDownload::EnterRemoteDir()
{
    // Set before the request so the next DirList selects files even if the server reports the
    // folder under another name.
    m_enteredDir = true;
    if (!m_client->changeDir(m_remotePath)) {
        end(FtpOutcome::Failed, QStringLiteral("Invalid remote folder"));
        setRed();
        Disconnect();
    }
}

QString tFtpDownload::localName(const QString &remoteName)
{
    // "a.zi" becomes "a.zip"; every other name is kept.
    return remoteName.endsWith(QLatin1String(".zi")) ? remoteName + u'p' : remoteName;
}

void tFtpDownload::SelectFiles()
{
    // Listings after selection, or after the transfer ended, do nothing.
    if (m_fileCount > 0 || m_ended)
        return;
    // Brand "B" with caption "Log Files" gives the key "BLog"; an unknown caption leaves the brand
    // alone.
    const QString key = m_brand + ftpCategoryWord(m_caption);
    const QStringList names = m_nameCount > 0 ? *m_names : QStringList();
    // An upload still under way (its temporary name) is not an archive yet.
    QStringList listed;
    QHash<QString, FtpListEntry> entries;
    for (const FtpListEntry &entry : m_client->entries()) {
        if (entry.name.endsWith(tFtpUpload::temporaryName(QString()), Qt::CaseInsensitive))
            continue;
        listed.append(entry.name);
        // With a name listed twice the hash keeps the later entry.
        entries.insert(entry.name, entry);
    }
    const QStringList selected = selectFtpFiles(listed, key, downloadFlags(), names, m_clock.now().date());
    // A listed name that would land outside the download folder, or on a device, is never
    // retrieved; nor is a folder.
    QStringList skipped;
    QSet<QString> refused;
    for (const QString &name : selected) {
        // Only refused names are skipped on repeat, so they get one problem line; an accepted name
        // selected twice is retrieved twice.
        if (refused.contains(name))
            continue;
        const FtpListEntry entry = entries.value(name);
        if (!isSafeRemoteName(name)) {
            refused.insert(name);
            skipped.append(name);
            addProblem(name, QStringLiteral("NAME NOT SAFE"), true);
        } else if (entry.isDirectory) {
            refused.insert(name);
            addProblem(name, QStringLiteral("A FOLDER, NOT A FILE"), true);
        } else {
            // m_sizes stays index-aligned with m_files, which RetrieveFile reads through
            // m_current.
            m_files.append(name);
            // A link's listed size is the link's own.
            m_sizes.append(entry.isLink ? -1 : entry.size);
        }
    }
    if (!skipped.isEmpty())
        setSkippedNames(skipped);
    m_fileCount = int(m_files.size());
    if (m_fileCount == 0) {
        // When every selected name was refused, finish ends as Failed "No File Downloaded" instead
        // of "No Files Found".
        if (!m_problems.isEmpty()) {
            finish();
            return;
        }
        end(FtpOutcome::NoFiles, QStringLiteral("No Files Found"));
        Disconnect();
        return;
    }
    RetrieveFile(m_files.at(0));
}

void tFtpDownload::RetrieveFile(const QString &remoteName)
{
    setProgressMaximum(5);
    // -1 for links and for entries the listing gave no size.
    const qint64 listed = m_current < m_sizes.size() ? m_sizes.at(m_current) : -1;
    m_retrieving = true;
    // False means the request could not be sent; fileFailed records the file and moves on.
    if (!m_client->retrieve(remoteName, toNativePath(m_localPath + localName(remoteName)), listed)) {
        m_retrieving = false;
        fileFailed(m_client->isConnected() ? QStringLiteral("Cannot retrieve ") + remoteName
                                           : QStringLiteral("The connection closed"));
    }
}

void tFtpDownload::fileRetrieved()
{
    m_retrieving = false;
    ++m_retrieved;
    // After success the entry holds the local name, as files() promises.
    m_files[m_current] = localName(m_files.at(m_current));
    nextFile();
}

void tFtpDownload::fileFailed(const QString &reason)
{
    // The client names the local file in its native form; the row speaks of it as the user does.
    const QString name = m_files.at(m_current);
    const QString windowsPath = m_localPath + localName(name);
    QString text = reason;
    // The reason's native form of the local path is turned back into the form held in m_localPath.
    text.replace(toNativePath(windowsPath), windowsPath);
    addProblem(name, text, false);
    if (m_aborted || m_ended)
        return;
    // Idle: the next file is asked for from the event loop. Busy but connected: it waits for
    // Ready. Disconnected: nextFile runs at once and fails each remaining file with "The
    // connection closed" in turn until finish.
    if (m_client->isIdle())
        // From the event loop: the client may be on its way to closing the connection.
        QTimer::singleShot(0, this, [this] { nextFile(); });
    else if (m_client->isConnected())
        m_waitingReady = true;
    else
        nextFile();
}

void tFtpDownload::addProblem(const QString &name, const QString &reason, bool skipped)
{
    m_problems.append({name, reason, skipped});
    // Copied and extended so the view always gets the whole list.
    QStringList lines = m_row.fileProblems;
    lines.append(name + QStringLiteral(": ") + reason);
    setFileProblems(lines);
}

void tFtpDownload::nextFile()
{
    if (m_aborted || m_ended)
        return;
    // m_current is the index just handled; after the last one the download finishes.
    if (m_current < m_fileCount - 1) {
        ++m_current;
        if (!m_client->isConnected()) {
            fileFailed(QStringLiteral("The connection closed"));
            return;
        }
        RetrieveFile(m_files.at(m_current));
        return;
    }
    finish();
}

void tFtpDownload::finish()
{
    setProgressPosition(m_row.progressMaximum);
    m_done = true;
    // With 3 files retrieved and 1 problem the row reads "3 of 4 Files Downloaded", stays
    // Completed but red, with reason "1 files not downloaded"; with none retrieved it fails with
    // the first problem as reason.
    if (m_problems.isEmpty()) {
        end(FtpOutcome::Completed, QStringLiteral("Download Complete"));
    } else if (m_retrieved > 0) {
        end(FtpOutcome::Completed,
            QStringLiteral("%1 of %2 Files Downloaded").arg(m_retrieved).arg(m_retrieved + m_problems.size()),
            QStringLiteral("%1 files not downloaded").arg(m_problems.size()));
        setRed();
    } else {
        end(FtpOutcome::Failed, QStringLiteral("No File Downloaded"),
            m_problems.constFirst().name + QStringLiteral(": ") + m_problems.constFirst().reason);
        setRed();
    }
    Disconnect();
}
