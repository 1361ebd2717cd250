#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// The Staging Folder: every file goes into an archive as a copy made here, never from its own
// folder, so the archive never reads a table the polling software is writing at that moment.
namespace Staging {

// "C:\tmpArchive\"
QString stagingFolder();

// Copies source to stagingPath and gives back stagingPath in resultPath. A copy that fails is
// reported: false, with a readable reason in error, so the file is never counted as archived.
bool copyToStaging(const QString &source, const QString &stagingPath, QString *resultPath = nullptr,
                   QString *error = nullptr);

// The copies of one job, which holds the job lock. The Staging Folder is made and opened once;
// a copy whose name nothing in the folder holds yet (in any case) is written straight under its
// name, made new (never an existing file reused), so a killed copy leaves at worst a short file
// that the next job finds in the folder and replaces, and the start-up clean-up removes. Every
// other copy (into a subfolder, over a name already there, or after the direct way failed) goes
// the general way of copyToStaging, which writes aside and renames.
class Copier {
public:
    Copier();
    ~Copier();
    Copier(const Copier &) = delete;
    Copier &operator=(const Copier &) = delete;

    struct Copy {
        QString path;       // the copy's Windows path under the Staging Folder
        QString nativePath; // where it is on disk
        qint64 size = 0;    // its bytes
        qint64 mtime = 0;   // its modification time (the source's), seconds since the epoch
    };
    // Makes the folder a copy to relative goes into (once per folder and job); false when it
    // cannot be made.
    bool makeFolderFor(const QString &relative);
    // Copies source to relative ("name" or "subfolder\name") under the Staging Folder. On failure
    // error gets the reason, as copyToStaging gives it, and false comes back.
    bool copy(const QString &source, const QString &relative, Copy *result, QString *error);

private:
    bool copyDirectly(const QString &source, const QString &name, Copy *result);
    void openFolder();
    int openSource(const QString &source);

    bool m_opened = false;
    int m_folder = -1;
    QString m_nativeFolder;
    QSet<QString> m_taken; // case-folded names in the folder: listed when opened, or made since
    QSet<QString> m_made;  // folders made for copies, as asked
    QHash<QString, int> m_sourceFolders; // source folders as asked -> opened folder (-1: not opened)
};

// Deletes every plain file directly in the Staging Folder (subfolders and their contents stay),
// then removes the folder, which quietly stays when it is not empty.
void clearStagingFolder();

} // namespace Staging
