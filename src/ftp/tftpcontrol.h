#pragma once

#include "ftp/tftp.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class Clock;
class FtpRowHost;

// Owner of every FTP transfer the program starts: creates them, keeps them until it is freed
// itself, and queues a download behind an unfinished transfer of the same category and brand.
class tFtpControl : public QObject {
    Q_OBJECT
public:
    explicit tFtpControl(const Clock &clock, QObject *parent = nullptr);
    ~tFtpControl() override; // frees every transfer, which logs each one out

    // Client settings for the transfers started from now on.
    void setClientOptions(const FtpClientOptions &options) { m_options = options; }
    const FtpClientOptions &clientOptions() const { return m_options; }
    void setPassiveMode(bool passive) { m_options.passive = passive; }
    void setSecurity(FtpSecurity security, const QString &caFile)
    {
        m_options.security = security;
        m_options.caFile = caFile;
    }

    // panel may be null (no window): the transfer then keeps its row state only.
    void StartUpload(FtpRowHost *panel, const QString &url, const QString &userName, const QString &password,
                     const QString &account, const QString &caption, const QString &localPath,
                     const QString &remotePath, const QString &brand, const QString &fileName);
    // names: the caller's name filter; the transfer keeps it and empties it when ByName is off.
    void StartDownload(FtpRowHost *panel, const QString &url, const QString &userName,
                       const QString &password, const QString &account, const QString &caption,
                       const QString &localPath, const QString &remotePath, const QString &brand,
                       quint8 downloadFlags, std::shared_ptr<QStringList> names);
    // Chains the transfer in slot behind the first unfinished one of the same Caption and Brand.
    bool QueueBehind(const QString &caption, int slot);
    // Shows the rows of the transfers that are not among the position newest; gives LastSeq.
    int ShowRows(int position);

    int lastSeq() const { return m_lastSeq; }
    int slotCount() const { return int(m_transfers.size()); }
    tFtp *transfer(int slot) const;
    // Every transfer, oldest first.
    QList<tFtp *> transfers() const;
    // No transfer is waiting or running any more.
    bool allClosed() const;

Q_SIGNALS:
    void transferClosed(tFtp *transfer);

private:
    int addTransfer(std::unique_ptr<tFtp> transfer);
    int reserveSlot();

    const Clock &m_clock;
    FtpClientOptions m_options;
    std::vector<std::unique_ptr<tFtp>> m_transfers;
    int m_lastSeq = -1;
};
