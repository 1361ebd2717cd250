#pragma once

#include "archive/zipcomponent.h"
#include "platform/paths.h"
#include "restore/restoreenvironment.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

struct FlowContext;

namespace Restore {

// Ends a restore before anything live changed (or after everything was put back); says why.
struct Failure {
    Outcome::Status status;
    QString message;
};

// The entries of the open archive that a restore puts back, planned by folder and mask, asked
// about, written aside and swapped in as one file transaction of the root folder. A wrong password,
// a damaged entry or a full disk ends it with a Failure before any live file changed; the start-up
// check finishes or undoes a swap that was cut short.
class Extraction {
public:
    // rootFolder: the Windows folder every target lies in (its subfolders included).
    Extraction(FlowContext &ctx, const Environment &env, const QString &archive, const QString &rootFolder);

    // Plans the entries whose bare name matches mask into folder, in archive order; names in skip
    // are left out. A later entry for a target replaces an earlier one, as a later extraction would;
    // the same entry twice is written once.
    void add(const QString &folder, const QString &mask, const QStringList &skip = {});
    qsizetype planned() const { return m_plan.size(); }

    // Files deleted by the change (native paths); a file also planned is simply replaced.
    void remove(const QStringList &nativeFiles, const std::function<void()> &onEach = {});

    // Proves the password on every planned encrypted entry not proved yet, before anything is
    // asked or written: one that refuses it ends the extraction as a wrong password.
    void provePassword();

    // The overwrite question for every planned target not asked about yet that exists and is not
    // deleted anyway, in plan order; declined targets leave the plan.
    void decide();

    // Writes every planned entry aside, then swaps them in; the number of files put in place. An
    // archive the ZIP component refuses as a zip bomb throws ZipError before anything is written.
    int commit();

    // The native path of a Windows one, as absolute and clean as the transaction compares them.
    static QString nativeOf(const QString &windowsPath);

private:
    struct PlannedFile {
        ZipEntry entry;
        QString key;    // folder and bare name in lower case
        QString target; // Windows path, as the overwrite question names it
        QString live;   // native path
        bool decided = false;
        bool proved = false;
    };

    // Planning and writing look up every target folder once, not once per entry.
    FolderListingScope m_listings;
    FlowContext &m_ctx;
    const Environment &m_env;
    QString m_archive;
    QString m_root;
    QList<ZipEntry> m_entries;
    QList<PlannedFile> m_plan;
    QHash<QString, qsizetype> m_byTarget;
    QStringList m_removed;
};

} // namespace Restore
