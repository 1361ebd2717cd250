#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Replaces, creates and removes several files of one folder tree as one change: after a crash
// at any point the folder holds either every old file or every new one, never a mix.
//
// Contract:
// - A transaction has a root folder (native path). Every target is a file inside the root or
//   one of its subfolders (same volume). New files are written aside into the root's work
//   folder ".tessary-work" (hidden, and no archive category looks into subfolders), under names
//   that mean nothing to anyone else.
// - Nothing visible changes until commit() (or apply()). Dropping an unapplied transaction, or
//   abort(), deletes what it wrote aside.
// - apply(): syncs the new files, writes and syncs the commit record (the journal), then for
//   each target keeps the old file under a hold name and renames the new file into place.
//   From the moment the journal is on disk the change counts as made.
// - finish(): deletes the journal, then the held old files. commit() is apply() then finish().
// - rollBack() (after apply, before finish): marks the journal as rolled back, puts every held
//   file back and removes the files the transaction created.
// - recover(root): for every transaction of the root whose process is gone (each live one holds
//   a lock on its own file), rolls a recorded commit forward (or a recorded rollback back),
//   discards one that never reached its commit record, and clears one killed while finishing.
//   Idempotent; call it at start-up for each data folder, and before reading files a dead
//   transaction may have been changing.
// - Two transactions of one root may run at once (two processes); they must not share targets.
// - Every failure raises FileTransactionError with a message that names the file and the reason
//   (a full disk says so); the root is then as before, or as after once recover() runs.
class FileTransactionError : public std::exception {
public:
    explicit FileTransactionError(const QString &message) : m_message(message), m_what(message.toUtf8()) {}
    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

class FileTransaction {
public:
    // Name of the work folder inside a root.
    static QString workFolderName();

    // Takes the root folder (it must exist); creates the work folder when missing.
    explicit FileTransaction(const QString &rootFolder);
    // Not applied: discards the new files. Applied but not finished: finishes (the change is
    // made); failures there are left for recover(). A rollback that failed is left to recover()
    // whole: its journal says how far it got.
    ~FileTransaction();
    FileTransaction(const FileTransaction &) = delete;
    FileTransaction &operator=(const FileTransaction &) = delete;

    QString rootFolder() const;

    // Registers target to be replaced (or created) and returns the path to write its new
    // content to. Write and close the file before apply(); apply() syncs it.
    QString newFilePath(const QString &target);
    // Writes data as target's new content.
    void writeFile(const QString &target, const QByteArray &data);
    // Takes a finished file (renamed when on the same volume, else copied) as target's new content.
    void adoptFile(const QString &target, const QString &sourceFile);
    // Registers target to be removed (held until finish()).
    void removeFile(const QString &target);
    // Targets registered so far, in order.
    QStringList targets() const;

    void commit();
    void apply();
    void finish();
    void rollBack();
    // Discards the new files; only before apply().
    void abort();

    bool isApplied() const;
    bool isFinished() const;

    struct Recovery {
        int rolledForward = 0;
        int rolledBack = 0;
        int discarded = 0; // stopped before the swap (or its undoing was done): the old files stand
        int finished = 0;  // swapped in and nearly cleaned up: only left-over old copies were removed
        QStringList errors; // transactions that could not be completed (left for the next call)
    };
    static Recovery recover(const QString &rootFolder);
    // True when the root's work folder holds a transaction that is not finished (live or dead).
    static bool hasPending(const QString &rootFolder);

    // For tests: called before each step that changes the disk, with a running step number.
    using StepHook = std::function<void(int step)>;
    static void setStepHook(StepHook hook);

private:
    struct Data;
    std::unique_ptr<Data> d;
};
