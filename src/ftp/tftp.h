#pragma once

#include "ftp/ftpclient.h"
#include "ftp/ftprowview.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class Clock;

// How one transfer ended, for whoever waits for it without a window (the unattended run).
enum class FtpOutcome {
    Running,   // not ended yet (also while "Pending")
    Completed, // stored, or every selected file retrieved
    NoFiles,   // no remote entry matched
    Aborted,   // the user pressed the row's abort button
    Failed,    // refused, unreachable, missing archive; reason() says why
    TimedOut,  // nothing moved for the stall time-out
};

// What a row shows, kept by the transfer whether or not a window draws it.
struct FtpRowState {
    QString statusText = QStringLiteral("Processing");
    bool red = false;
    qint64 progressMaximum = 100;
    qint64 progressPosition = 0;
    bool abortEnabled = false;
    bool visible = true;
    QStringList skippedNames; // listed names refused as local file names
    QStringList fileProblems; // "name: reason" for each selected entry that was not downloaded
};

// A selected remote entry a download did not bring home.
struct FtpFileProblem {
    QString name;
    QString reason;
    bool skipped = false; // never requested (unsafe name, a folder); else requested and failed
};

// Settings every transfer's client gets.
struct FtpClientOptions {
    bool passive = false;
    int stallTimeoutMs = 120000; // a transfer with no progress for this long ends
    int loginTimeoutMs = 30000;  // the connection and log-in together
    int quitTimeoutMs = 5000;
    FtpSecurity security = FtpSecurity::None;
    QString caFile;
};

// The [FTP] "Security" value as a client setting; anything unknown is plain FTP, as before the key.
FtpSecurity ftpSecurity(int value);

// One upload or download with its own client, connection and row. All its work is driven by the
// client's events; the owner (tFtpControl) keeps it until the program closes.
class tFtp : public QObject {
    Q_OBJECT
public:
    ~tFtp() override; // logs out, then frees the client and the row

    int seq() const { return m_seq; }
    bool done() const { return m_done; }
    bool aborted() const { return m_aborted; }
    tFtp *next() const { return m_next; }
    void setNext(tFtp *next) { m_next = next; }
    QString caption() const { return m_caption; }
    QString brand() const { return m_brand; }
    QString remotePath() const { return m_remotePath; }
    QString localPath() const { return m_localPath; }
    QString url() const { return m_url; }
    virtual bool isUpload() const = 0;

    const FtpRowState &row() const { return m_row; }
    FtpOutcome outcome() const { return m_outcome; }
    QString reason() const { return m_reason; }
    // The connection was asked for and has closed again (or could never open).
    bool closed() const { return m_closed; }
    FtpClient &client() { return *m_client; }

    void Connect();
    void Disconnect();
    void AbortClick();
    void setRowVisible(bool visible);
    // Shows "Pending" while the transfer waits behind another one of its category and brand.
    void setPending();

Q_SIGNALS:
    // The connection closed: the transfer has ended and the next of its chain has been started.
    void connectionClosed(tFtp *transfer);

protected:
    struct Site {
        QString url, userName, password, account;
    };
    tFtp(int seq, const Site &site, const QString &caption, const QString &localPath,
         const QString &remotePath, const QString &brand, const FtpClientOptions &options);

    virtual void HandleStatus(FtpStatus status, const QString &info) = 0;
    virtual void HandleError(int code, const QString &text);
    // What an abort does once the client has dropped the transfer: log out.
    virtual void afterAbort();
    void HandleLoginError(int code, const QString &text);
    void BuildRow(FtpRowHost *panel, const QString &abortCaption);
    // What both kinds do with a status; false when the subclass has its own handling.
    bool commonStatus(FtpStatus status, const QString &info);

    void setStatusText(const QString &text);
    void setRed();
    void setProgressMaximum(qint64 maximum);
    void setProgressPosition(qint64 position);
    void setAbortEnabled(bool enabled);
    void setSkippedNames(const QStringList &names);
    void setFileProblems(const QStringList &lines);
    // An end text: shown, and kept over the later "logged out".
    void end(FtpOutcome outcome, const QString &text, const QString &reason = {});

    std::unique_ptr<FtpClient> m_client;
    std::unique_ptr<FtpRowView> m_view;
    FtpRowState m_row;
    tFtp *m_next = nullptr;
    bool m_done = false;
    bool m_aborted = false;
    bool m_ended = false;
    bool m_closed = false;
    bool m_connecting = false;
    int m_seq = 0;
    QString m_remotePath;
    QString m_localPath;
    QString m_caption;
    QString m_brand;
    QString m_url;
    QString m_userName;
    QString m_password;
    QString m_account;
    FtpOutcome m_outcome = FtpOutcome::Running;
    QString m_reason;

private:
    void connectClient();
    friend class tFtpControl;
};

// Stores one archive, FileName, from LocalPath under RemotePath.
class tFtpUpload : public tFtp {
    Q_OBJECT
public:
    tFtpUpload(int seq, FtpRowHost *panel, const Site &site, const QString &caption, const QString &localPath,
               const QString &remotePath, const QString &brand, const QString &fileName,
               const FtpClientOptions &options);
    bool isUpload() const override { return true; }
    QString fileName() const { return m_fileName; }

    // The name the file has on the site while it is being stored.
    static QString temporaryName(const QString &fileName);

protected:
    void HandleStatus(FtpStatus status, const QString &info) override;
    void HandleError(int code, const QString &text) override;
    void afterAbort() override;
    void StoreFile(const QString &localFile, const QString &remoteName);

private:
    // Deletes the temporary file on the site (best effort), then logs out.
    void removeTemporary();

    QString m_fileName;
    bool m_storing = false;
    bool m_stored = false;       // the server has the whole file under the temporary name
    bool m_temporaryMaybe = false; // a STOR may have left a temporary file
    bool m_removing = false;     // DELE of the temporary file sent or waiting for the client
};

// Retrieves the archives of its category and brand that the date and name filters choose from
// RemotePath into LocalPath.
class tFtpDownload : public tFtp {
    Q_OBJECT
public:
    tFtpDownload(int seq, FtpRowHost *panel, const Site &site, const QString &caption,
                 const QString &localPath, const QString &remotePath, const QString &brand,
                 quint8 downloadFlags, std::shared_ptr<QStringList> names, const Clock &clock,
                 const FtpClientOptions &options);
    bool isUpload() const override { return false; }

    int fileCount() const { return m_fileCount; }
    int current() const { return m_current; }
    int nameCount() const { return m_nameCount; }
    // The selected remote names; after retrieval an entry carries the local name it got.
    const QStringList &files() const { return m_files; }
    quint8 downloadFlags() const;
    // Selected entries that were skipped or failed, in order; the others were retrieved.
    const QList<FtpFileProblem> &problems() const { return m_problems; }
    int retrievedCount() const { return m_retrieved; }
    // The local name a remote entry is saved under: a name cut short to ".zi" gets its "p" back.
    static QString localName(const QString &remoteName);

protected:
    void HandleStatus(FtpStatus status, const QString &info) override;
    void HandleError(int code, const QString &text) override;
    void SelectFiles();
    void EnterRemoteDir();
    void RetrieveFile(const QString &remoteName);

private:
    void fileRetrieved();
    void fileFailed(const QString &reason);
    void addProblem(const QString &name, const QString &reason, bool skipped);
    void nextFile();
    void finish();

    QList<FtpFileProblem> m_problems;
    QList<qint64> m_sizes; // the listed size of each entry of m_files, -1 when unknown
    int m_retrieved = 0;
    bool m_retrieving = false;
    bool m_waitingReady = false;
    int m_fileCount = 0;
    int m_current = 0;
    int m_nameCount = 0;
    QStringList m_files;
    std::shared_ptr<QStringList> m_names;
    bool m_byName = false;
    bool m_allDates = false;
    bool m_today = false;
    bool m_yesterday = false;
    bool m_prevWeek = false;
    bool m_enteredDir = false;
    const Clock &m_clock;
};
