#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>

// Files written beside their targets and put in place together: one sync for the whole batch
// instead of one per file. Nothing is renamed over a target before its bytes are on disk, and
// a file is only handed over once its writer checked it (for an archive entry: its CRC).
//
// The new files wait in the work folder ".tessary-work" of the target folder (same volume, and
// no archive category looks into subfolders), so a crash leaves no half-made file among the
// data. Targets are native paths; they may lie in several folders of one volume.
//
//     PlacementBatch batch;
//     const int fd = batch.createNewFile(target, &aside, &error); // write, check and close it, then:
//     batch.add(aside, target);                                   // or PlacementBatch::discard(aside)
//     batch.place(&failures);                                     // also whenever the batch is full
class PlacementBatch {
public:
    PlacementBatch() = default;
    ~PlacementBatch(); // removes new files that were never placed
    PlacementBatch(const PlacementBatch &) = delete;
    PlacementBatch &operator=(const PlacementBatch &) = delete;

    // Makes a new file in the work folder beside target (the folder is made when missing) and opens
    // it for writing: returns its descriptor with its path in *newFile, or -1 with the reason in
    // *error. The caller closes it, then hands it over by add() or drops it by discard().
    int createNewFile(const QString &target, QString *newFile, QString *error);
    // The written file waits for place(); a second file for the same target replaces the first.
    // Failures name the target by shownName when given (the path the user knows). bytes is the
    // file's size when the caller knows it (read from the file otherwise).
    void add(const QString &newFile, const QString &target, const QString &shownName = {}, qint64 bytes = -1);
    // Removes a new file that will not be placed.
    static void discard(const QString &newFile);
    // Whether target already waits in this batch.
    bool holds(const QString &target) const;
    qsizetype size() const { return m_pending.size(); }
    qint64 bytes() const { return m_bytes; }

    // Syncs the new files, renames each over its target and syncs the folders. Problems are listed
    // as "<target or folder>: <reason>" in *failures; returns how many targets were not placed.
    int place(QStringList *failures);

private:
    struct Pending {
        QString newFile;
        QString target;
        QString shownName;
    };
    QList<Pending> m_pending;
    QHash<QString, qsizetype> m_byTarget; // index in m_pending: a batch holds thousands
    QString workFolderOf(const QString &target);
    QString nextName(const QString &work);

    QStringList m_workFolders; // the work folders this batch used, removed at the end when empty
    qint64 m_bytes = 0;
};

// Places full batches on a thread of its own while the caller writes the next one, so the sync
// and the renames of one batch overlap the work on the next. One batch is in flight at a time and
// batches are placed in the order given; finish() waits for the last and reports.
class BackgroundPlacement {
public:
    BackgroundPlacement() = default;
    ~BackgroundPlacement(); // waits for the batch in flight
    BackgroundPlacement(const BackgroundPlacement &) = delete;
    BackgroundPlacement &operator=(const BackgroundPlacement &) = delete;

    // Waits for the batch before, then starts placing this one.
    void start(std::unique_ptr<PlacementBatch> batch);
    // Whether a batch is still being placed (start() would wait for it).
    bool busy() const { return m_busy.load(std::memory_order_acquire); }
    // Waits for the batch in flight. Returns how many targets of every batch started since the
    // last finish() were not placed; their problems are appended to *failures.
    int finish(QStringList *failures);

private:
    void wait();

    std::thread m_worker;
    std::atomic<bool> m_busy{false};
    std::unique_ptr<PlacementBatch> m_batch;
    QStringList m_failures;
    int m_notPlaced = 0;
};
