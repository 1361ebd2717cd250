#pragma once

#include "base/appstate.h"
#include "base/categorytable.h"
#include "base/flowcontext.h"
#include "base/uitargets.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Clock;

// The Archive Job: the one flow every Archive Category runs. It collects the category's files,
// copies each into the Staging Folder, zips the copies into a new dated archive in the category's
// Archive Folder, proves the saved archive holds every file it counted, and then, by mode, reports
// the archive, moves it to the custom destination, or hands it to the e-mail step. A category is
// data (ArchiveCategory) plus a few hooks for the categories that differ.
//
// Progress: the job does not connect the ZIP component's itemProgress/totalProgress signals; the
// owner of the component routes them to the meters once (ZipEventHandlers::attach does, in the
// window and in the unattended run). The job resets the item meter through the component when it
// ends.

// How the files of one group count toward the number reported as archived.
enum class ArchiveCounting {
    ByAttributes, // one each, except a file whose attributes are exactly hidden (2) or hidden and archive
                  // (34)
    EveryFile,    // one each
    None,         // archived but never counted
};

// One run of files a category takes, in the order the category lists them.
struct ArchiveFileGroup {
    enum class Kind {
        Names,  // each listed name that exists in the folder, in list order
        Search, // every file of the folder (subfolders are not entered), in name order
        Direct, // each listed full path that exists, added as it is: no staging copy
    };
    Kind kind = Kind::Names;
    QString folder;    // Names, Search: relative to the category's source folder ("" is that folder)
    QStringList names; // Names: file names; Direct: full Windows paths
    // Search: which files are taken at all (by name as found); absent takes every file.
    std::function<bool(const QString &name)> take;
    // Which taken files go into the archive; the others are copied into the Staging Folder only
    // and not counted (the engine's lock files). Absent adds every taken file.
    std::function<bool(const QString &name)> add;
    ArchiveCounting counting = ArchiveCounting::ByAttributes;
    // Search: the category's Processing label counts the files with dots while they are taken.
    bool processingLabel = false;
};

// Files of one name from several folders (or, where names differ only in letter case, from one)
// would share one staging copy and one entry. The first keeps "tmpArchive/<name>"; each later one
// is staged in a subfolder named after its folder and stored as "tmpArchive/<folder>/<name>", so
// both reach the archive intact and a restore, which extracts by bare name, still finds them.
// The same file taken twice (by two masks) goes in once.

// The result-list lines of a category (Auto Run Mode).
struct ArchiveTexts {
    QString failed;     // no directory selected, or the job failed
    QString noFiles;    // nothing was counted
    QString diskError;  // the custom destination's free space cannot be read
    QString tooLarge;   // the archive is larger than the custom destination's free space
    QString copyFailed; // the copy to the custom destination failed; the archive stayed
    QString emailSkip;  // for the e-mail step: a large archive skipped

    // The lines of the categories named "<word> Files" in them ("Log", "AllProgram", "Snapwell").
    static ArchiveTexts forWord(const QString &word);
};

// Where one job reads and writes, resolved when it runs.
struct ArchiveSite {
    QString sourceFolder;  // Windows path the groups' folders are relative to
    QString archiveFolder; // Windows path with a trailing backslash
    QString baseFolder;    // the ZIP component's base folder
};

// What the job reports to a category's hook while it runs.
enum class ArchiveEvent {
    Started,   // Busy is held; nothing else happened yet
    GroupDone, // a file group was taken (group index given)
    Moved,     // the archive was moved to the custom destination
    Reported,  // the result or the "no files" report was given
    Ended,     // on every way out, before the window is enabled again
};

struct ArchiveOutcome;

struct ArchiveCategory {
    // Its row of the category table; none for a category of a test's own (no retention rule applies).
    std::optional<CategoryId> id;
    QString name;   // "Log Files"
    QString prefix; // "Log ": archive names are prefix, date stamp, " ", time stamp, ".zip"
    UiPanel panel = UiPanel::Archive; // disabled while the job runs
    bool bringsPanelToFront = true;               // outside EmailMode
    // Uses the selected Data Directory: its folder is the source and holds "<brand> Archive Folder".
    bool needsDirectory = true;
    // Categories with folders of their own (needsDirectory false) resolve them here, after Busy is
    // taken and the window disabled; false ends the job (the hook has reported why). A hook that
    // throws fails the job as any failure inside it does.
    std::function<bool(FlowContext &ctx, ArchiveSite &site)> resolveSite;
    // Runs before the Busy guard; false ends the job without touching Busy or the window (the hook
    // reports why, and may set the outcome's closeWindow).
    std::function<bool(FlowContext &ctx, ArchiveOutcome &outcome)> beforeBusy;
    std::function<void(FlowContext &ctx, ArchiveEvent event, const ArchiveSite &site, int group)> onEvent;

    QList<ArchiveFileGroup> groups;
    // Of the entries of one name, the one from the group this names for the name (by index) is
    // written last: a restore that extracts by bare name into several folders, later entries
    // replacing earlier ones, then leaves each folder its own file. Absent, or -1: order taken.
    std::function<int(const QString &name)> homeGroup;

    // Processing label of the searching groups, in archive mode and in EmailMode; absent: none.
    std::optional<UiLabel> processingLabel;
    std::optional<UiLabel> processingLabelEmail;
    // The counter of the label's dots; null: a counter of the job's own.
    int AppState::*dotCounter = &AppState::dotCounter;
    // In EmailMode the [EMail] password encrypts the archive.
    bool encryptsInEmailMode = true;

    // The FTP upload flows: once the site is resolved this moves the archive's folder
    // (site.archiveFolder) to the FTP Upload folder. With keepsArchive the archive then stays where
    // it was built: no password, no e-mail step, no move to the custom destination, and no report
    // beyond the one for "no files".
    std::function<void(FlowContext &ctx, ArchiveSite &site)> placeArchive;
    bool keepsArchive = false;

    // A category without a "failed" line reports a missing directory and a failure with the
    // message also in Auto Run Mode.
    ArchiveTexts texts;

    // What a failure inside the job shows: the standard text (or the "failed" line in Auto Run
    // Mode), or failureMessage in every mode (in Auto Run Mode the "failed" line is added too, so
    // the summary shows it). A staging copy that fails and an archive that does not prove complete
    // are reported in every case.
    enum class FailureReport { Standard, MessageInEveryMode };
    FailureReport failureReport = FailureReport::Standard;
    QString failureMessage;

    // The id, name, prefix and result-list lines of a row of the category table.
    static ArchiveCategory forRow(CategoryId id);
};

struct ArchiveOutcome {
    enum Status {
        Busy,        // another job held Busy: nothing was done
        NotRun,      // beforeBusy or resolveSite ended the job
        NoDirectory, // no Data Directory selected
        NoFiles,     // nothing counted: the archive was deleted
        Kept,        // reported in the Archive Folder (or at a destination equal to it)
        Moved,       // moved to the custom destination and reported there
        Emailed,     // handed to the e-mail step
        DiskError,   // destination's free space unreadable: archive deleted
        TooLarge,    // destination too small: archive deleted
        CopyFailed,  // copy to the destination failed: archive kept in the Archive Folder
        Failed,      // the job failed (see error)
        Locked,      // another job held the job lock to the end of the wait: nothing was done
        Unmoved,     // the custom destination cannot be used: archive kept in the Archive Folder
    };
    Status status = Failed;
    int count = 0;
    QString archivePath;      // where the archive is at the end; empty when there is none
    QString archiveName;      // the name the archive was given, also when it was removed again
    QString error;            // what went wrong, when something did
    bool closeWindow = false; // the program is to end, as when the main window is closed
    bool unverified = false;  // the archive failed its check before sending: it must not go out
    QStringList removed;      // old archives the category's retention rule removed
};

// What the job asks of the world beyond the state, so tests can stand in for it.
struct ArchiveEnvironment {
    // Bytes available to the user at a folder; nothing when the volume cannot be asked.
    std::function<std::optional<qint64>(const QString &folder)> freeSpace;
    // Copies the archive to the custom destination; true when the copy was written.
    std::function<bool(const QString &from, const QString &to)> copyFile;
    // The password of archives made for mailing; absent: [EMail] "Password" of the flow's settings.
    std::function<QString()> emailPassword;
    // Waits until the clock shows a later second, when an archive of the new name already exists.
    std::function<void()> waitForNextSecond;

    ArchiveEnvironment(); // the platform's operations
};

class ArchiveJob {
public:
    // Runs one job to its end; results are shown or listed as the mode asks, and also returned.
    static ArchiveOutcome run(FlowContext &ctx, const ArchiveCategory &category,
                              const ArchiveEnvironment &environment = {});

    // The current local date in the short date format with "/" made "_" (other separators stay).
    // A text a Windows file name cannot hold, or with a letter the format left unformatted, gives
    // the numbers instead ("3_7_2005"); dots and blanks at its end go.
    static QString dateStamp(const Clock &clock);
    // The current local time in the long time format with ":" and " " made "_"; the same rule, with
    // "16_05_09" as the numbers.
    static QString timeStamp(const Clock &clock);
    // prefix, date stamp, " ", time stamp, ".zip"; the clock is read once for each stamp.
    static QString archiveName(const QString &prefix, const Clock &clock);

    // The Archive Folder of a Data Directory's folder: "<folder>\<brand> Archive Folder\".
    static QString dataArchiveFolder(const QString &directoryFolder, const QString &brand);

    // The text shown when a job fails.
    static QString failureText();
};

namespace ArchiveCategories {
// The log tables of a Data Directory, and "C:\CommError.txt" while it exists (not counted).
const ArchiveCategory &logFiles();
} // namespace ArchiveCategories
