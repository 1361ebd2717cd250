#include "ftp/tftp.h"

#include "ftp/ftpselect.h"
#include "platform/clock.h"
#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>

tFtp::tFtp(int seq, const Site &site, const QString &caption, const QString &localPath,
           const QString &remotePath, const QString &brand, const FtpClientOptions &options)
    : m_client(std::make_unique<FtpClient>())
{
    m_client->setDefaultPort(21);
    m_client->setPassiveMode(options.passive);
    m_client->setStallTimeout(options.stallTimeoutMs);
    m_client->setQuitTimeout(options.quitTimeoutMs);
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
    connectClient();
    if (!panel)
        return;
    m_view = panel->addRow(m_caption, m_brand, abortCaption, [this] { AbortClick(); });
    if (!m_view)
        return;
    m_view->setStatusText(m_row.statusText);
    m_view->setProgressMaximum(m_row.progressMaximum);
    m_view->setProgressPosition(m_row.progressPosition);
    m_view->setAbortEnabled(false);
}

void tFtp::Connect()
{
    if (m_connecting)
        return;
    m_connecting = true;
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
    if (!m_client->abort())
        return;
    m_aborted = true;
    end(FtpOutcome::Aborted, QStringLiteral("Transfer Aborted"));
    Disconnect();
}

void tFtp::setPending()
{
    setStatusText(QStringLiteral("Pending"));
}

void tFtp::HandleError(int code, const QString &text)
{
    if (code == 226)
        return;
    end(FtpOutcome::Failed, text.mid(4));
    setRed();
    // The transfer cannot go on; logging out closes the connection and starts the next of the
    // chain instead of leaving both waiting.
    Disconnect();
}

void tFtp::HandleLoginError(int code, const QString &text)
{
    end(FtpOutcome::Failed, text);
    setRed();
}

bool tFtp::commonStatus(FtpStatus status, const QString &info)
{
    switch (status) {
    case FtpStatus::Close: {
        if (m_next)
            m_next->Connect();
        m_done = true;
        setAbortEnabled(false);
        m_closed = true;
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
    m_reason = reason.isEmpty() ? text : reason;
    m_ended = true;
    setStatusText(text);
}

void tFtp::setStatusText(const QString &text)
{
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
    m_row.skippedNames = names;
    if (m_view)
        m_view->setSkippedNames(names);
}

// ---- upload ----

tFtpUpload::tFtpUpload(int seq, FtpRowHost *panel, const Site &site, const QString &caption,
                       const QString &localPath, const QString &remotePath, const QString &brand,
                       const QString &fileName, const FtpClientOptions &options)
    : tFtp(seq, site, caption, localPath, remotePath, brand, options)
{
    BuildRow(panel, QStringLiteral("Abort Upload"));
    m_fileName = fileName;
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
        const qint64 bytes = m_client->bytesTransferred();
        setAbortEnabled(true);
        setProgressPosition(bytes);
        setStatusText(QString::number(bytes) + QStringLiteral(" bytes"));
        break;
    }
    case FtpStatus::TransferOK:
        end(m_aborted ? FtpOutcome::Aborted : FtpOutcome::Completed,
            m_aborted ? QStringLiteral("Transfer Aborted") : QStringLiteral("Upload Complete"));
        m_done = true;
        setProgressPosition(m_row.progressMaximum);
        Disconnect();
        break;
    default:
        break;
    }
}

void tFtpUpload::StoreFile(const QString &localFile, const QString &remoteName)
{
    const QString native = toNativePath(localFile);
    if (m_fileName.isEmpty() || !fileExists(localFile) ||
        !m_client->store(m_remotePath + remoteName, native)) {
        end(FtpOutcome::Failed, QStringLiteral("Error Achiving Files"));
        Disconnect();
        setRed();
        return;
    }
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
    // The download folders lie in the Data Directories: files are placed under the job lock.
    m_client->setPlaceUnderJobLock(true);
    m_fileCount = 0;
    m_current = 0;
    m_names = names ? std::move(names) : std::make_shared<QStringList>();
    m_allDates = downloadFlags & FtpDownloadFlag::AllDates;
    m_today = downloadFlags & FtpDownloadFlag::Today;
    m_yesterday = downloadFlags & FtpDownloadFlag::Yesterday;
    m_prevWeek = downloadFlags & FtpDownloadFlag::PrevWeek;
    m_byName = downloadFlags & FtpDownloadFlag::ByName;
    if (!m_byName)
        m_names->clear();
    m_nameCount = int(m_names->size());
}

quint8 tFtpDownload::downloadFlags() const
{
    using namespace FtpDownloadFlag;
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
        wanted.chop(1);
        if (!m_enteredDir && m_client->currentDirectory() != wanted)
            EnterRemoteDir();
        else
            SelectFiles();
        break;
    }
    case FtpStatus::Progress: {
        setAbortEnabled(true);
        setStatusText(QString::number(m_client->bytesTransferred()) + QStringLiteral(" bytes"));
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
    default:
        break;
    }
}

void tFtpDownload::EnterRemoteDir()
{
    m_enteredDir = true;
    if (!m_client->changeDir(m_remotePath)) {
        end(FtpOutcome::Failed, QStringLiteral("Invalid remote folder"));
        setRed();
        Disconnect();
    }
}

void tFtpDownload::SelectFiles()
{
    if (m_fileCount > 0 || m_ended)
        return;
    const QString key = m_brand + ftpCategoryWord(m_caption);
    const QStringList names = m_nameCount > 0 ? *m_names : QStringList();
    const QStringList selected =
        selectFtpFiles(m_client->entryNames(), key, downloadFlags(), names, m_clock.now().date());
    // A listed name that would land outside the download folder, or on a device, is never
    // retrieved.
    QStringList skipped;
    for (const QString &name : selected) {
        if (isSafeRemoteName(name))
            m_files.append(name);
        else if (!skipped.contains(name))
            skipped.append(name);
    }
    if (!skipped.isEmpty())
        setSkippedNames(skipped);
    m_fileCount = int(m_files.size());
    if (m_fileCount == 0) {
        end(FtpOutcome::NoFiles, QStringLiteral("No Files Found"));
        Disconnect();
        return;
    }
    RetrieveFile(m_files.at(0));
}

void tFtpDownload::RetrieveFile(const QString &remoteName)
{
    setProgressMaximum(5);
    if (!m_client->retrieve(remoteName, toNativePath(m_localPath + remoteName))) {
        end(FtpOutcome::Failed, QStringLiteral("Cannot retrieve ") + remoteName);
        setRed();
        Disconnect();
    }
}

void tFtpDownload::fileRetrieved()
{
    const QString name = m_files.at(m_current);
    if (!name.contains(QLatin1String(".zip"))) {
        // "x.zi" (a name cut short) becomes "x.zip"; a failed rename keeps the remote name.
        const QString local = toNativePath(m_localPath + name);
        if (QFile::rename(local, local + u'p'))
            m_files[m_current] = name + u'p';
    }
    if (m_current < m_fileCount - 1) {
        ++m_current;
        RetrieveFile(m_files.at(m_current));
        return;
    }
    end(m_aborted ? FtpOutcome::Aborted : FtpOutcome::Completed,
        m_aborted ? QStringLiteral("Transfer Aborted") : QStringLiteral("Download Complete"));
    setProgressPosition(m_row.progressMaximum);
    m_done = true;
    Disconnect();
}
