/*
 * Creates, owns and tracks the program's FTP transfers, one per slot of m_transfers. reserveSlot
 * picks the slot and advances m_lastSeq, the transfer is built with that slot, and addTransfer
 * stores it by its seq() and forwards its connectionClosed as transferClosed. Uploads connect at
 * once. A download connects at once unless QueueBehind chains it after an unfinished transfer of
 * the same brand and caption.
 */
#include "ftp/tftpcontrol.h"

tFtpControl::tFtpControl(const Clock &clock, QObject *parent) : QObject(parent), m_clock(clock)
{
    // Ten empty slots to start; reserveSlot grows the vector before it fills.
    m_transfers.resize(10);
}

tFtpControl::~tFtpControl()
{
    // Cutting each transfer's connections to this object first keeps connectionClosed from
    // reaching transferClosed while the controller is being destroyed.
    for (auto &transfer : m_transfers)
        if (transfer)
            transfer->disconnect(this);
    m_transfers.clear();
}

int tFtpControl::reserveSlot()
{
    // The vector grows when the last slot would be taken: with size 10 and m_lastSeq 9 it becomes
    // 19 and the slot is 10. Slots are never emptied, so the first empty slot is always slot
    // m_lastSeq.
    if (int(m_transfers.size()) - 1 <= m_lastSeq)
        m_transfers.resize(m_lastSeq + 10);
    ++m_lastSeq;
    for (int slot = 0; slot < int(m_transfers.size()); ++slot)
        if (!m_transfers[slot])
            return slot;
    return -1; // not reached: transfers are never freed before the owner
}

int tFtpControl::addTransfer(std::unique_ptr<tFtp> transfer)
{
    // Signal-to-signal connection: a closing transfer is re-announced as this object's
    // transferClosed.
    connect(transfer.get(), &tFtp::connectionClosed, this, &tFtpControl::transferClosed);
    // The transfer is stored by its own seq(), so it must have been built with the slot from
    // reserveSlot.
    const int slot = transfer->seq();
    m_transfers[slot] = std::move(transfer);
    return slot;
}

void tFtpControl::StartUpload(FtpRowHost *panel, const QString &url, const QString &userName,
                              const QString &password, const QString &account, const QString &caption,
                              const QString &localPath, const QString &remotePath, const QString &brand,
                              const QString &fileName)
{
    const int slot = reserveSlot();
    const int added =
        addTransfer(std::make_unique<tFtpUpload>(slot, panel, tFtp::Site{url, userName, password, account},
                                                 caption, localPath, remotePath, brand, fileName, m_options));
    m_transfers[added]->Connect(); // uploads are never queued
}

void tFtpControl::StartDownload(FtpRowHost *panel, const QString &url, const QString &userName,
                                const QString &password, const QString &account, const QString &caption,
                                const QString &localPath, const QString &remotePath, const QString &brand,
                                quint8 downloadFlags, std::shared_ptr<QStringList> names)
{
    const int slot = reserveSlot();
    const int added = addTransfer(std::make_unique<tFtpDownload>(
        slot, panel, tFtp::Site{url, userName, password, account}, caption, localPath, remotePath, brand,
        downloadFlags, std::move(names), m_clock, m_options));
    // A queued download stays pending until the transfer ahead of it runs it; only an unqueued one
    // connects here.
    if (!QueueBehind(caption, added))
        m_transfers[added]->Connect();
}

bool tFtpControl::QueueBehind(const QString &caption, int slot)
{
    tFtp *added = m_transfers[slot].get();
    for (int i = 0; i < int(m_transfers.size()); ++i) {
        tFtp *other = m_transfers[i].get();
        // The new transfer itself, empty slots and finished transfers cannot be queued behind.
        if (i == slot || !other || other->done())
            continue;
        if (other->brand() != added->brand() || other->caption() != caption)
            continue;
        // The first match in slot order is used, and its next() chain is walked to the tail, so
        // with A→B queued, a new C goes after B.
        while (other->next())
            other = other->next();
        other->setNext(added);
        added->setPending();
        return true;
    }
    return false;
}

int tFtpControl::ShowRows(int position)
{
    for (int slot = 0; slot <= m_lastSeq && slot < int(m_transfers.size()); ++slot)
        if (tFtp *transfer = m_transfers[slot].get())
            transfer->setRowVisible(m_lastSeq - position >= transfer->seq());
    return m_lastSeq;
}

tFtp *tFtpControl::transfer(int slot) const
{
    // Null both for an index out of range and for a slot not yet filled.
    return slot >= 0 && slot < int(m_transfers.size()) ? m_transfers[slot].get() : nullptr;
}

QList<tFtp *> tFtpControl::transfers() const
{
    QList<tFtp *> list;
    for (const auto &transfer : m_transfers)
        if (transfer)
            list.append(transfer.get());
    return list;
}

bool tFtpControl::allClosed() const
{
    // With no transfers at all this is true.
    for (const auto &transfer : m_transfers)
        if (transfer && !transfer->closed())
            return false;
    return true;
}
