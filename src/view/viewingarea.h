#pragma once

#include <QDateTime>
#include <QString>

#include <array>

class AliasConfig;
class Clock;
class UserInterface;
struct AppState;
struct FlowContext;

// The Viewing Area: an All Files archive unpacked into "<Data Directory>\Temporary Viewing Area",
// the directory's alias pointed at it for a while, and every way the alias is put back again
// (on request, after two hours, at start-up and at close). Also the lock-file test that the
// operations changing a Data Directory's tables run first.
namespace ViewingArea {

inline constexpr char FolderName[] = "Temporary Viewing Area";
// How long a view lasts before the countdown dialog offers the reset.
inline constexpr int ViewTimeLimitMs = 7'200'000;
inline constexpr int RegisterAliasCount = 4;

// The parts of the main window the viewing flows drive beyond UserInterface: its timers, the
// lists of the navigation groups, the directory choice and the countdown dialog.
class ViewingWindow {
public:
    virtual ~ViewingWindow() = default;

    // The view's time limit; its tick is timeLimitTick below.
    virtual void startTimeLimit(int intervalMs) = 0;
    virtual void stopTimeLimit() = 0;
    // The once-a-second dots of the View panel's "Processing" label.
    virtual void startProcessingDots() = 0;
    virtual void stopProcessingDots() = 0;
    // The "Selected Data Directory" choice (rgpAliasSelection) alone.
    virtual void setAliasSelectionEnabled(bool enabled) = 0;
    // Enables the lists of the Archive, Restore, Delete, Merge, E-mail and both FTP groups
    // (refused and disabled while viewing) and the directory choice.
    virtual void enableGroupListsAndSelection() = 0;
    // Shows TfrmTimerForm modally, owned by the window; its modal result.
    virtual int showCountdown() = 0;
};

// The view's two hours measured on the injected clock. The window keeps one, starts and stops it
// with startTimeLimit/stopTimeLimit and asks expired() from a frequent QTimer tick; tests move the
// clock instead.
class ViewTimeLimit {
public:
    void start(const QDateTime &now, int intervalMs = ViewTimeLimitMs);
    void stop();
    bool isActive() const { return m_active; }
    int interval() const { return m_interval; }
    QDateTime due() const { return m_due; }
    bool expired(const QDateTime &now) const;

private:
    bool m_active = false;
    int m_interval = ViewTimeLimitMs;
    QDateTime m_due;
};

// "<folder>\Temporary Viewing Area".
QString viewingFolder(const QString &dataDirectory);
// An alias PATH that contains "Temporary Viewing Area" anywhere.
bool isViewingPath(const QString &path);
// The PATH of each register alias (indexes 0..3); empty for an alias that does not exist.
std::array<QString, RegisterAliasCount> readAliasPaths(const AliasConfig &aliases);

// Points the alias at folder: its parameter list with line 0 replaced by "PATH=" and the folder,
// stored at once. On failure the alias keeps its old PATH, in memory and on disk.
bool switchAlias(AliasConfig &aliases, const QString &alias, const QString &folder, QString *error = nullptr);
// The same after creating the folder with its parents when it is missing, as every reset does.
bool resetAlias(AliasConfig &aliases, const QString &alias, const QString &folder, QString *error = nullptr);

// The lock-file test for the Data Directory at the alias table index (0..4): true when the
// caller may go on, also after the user let the lock files be deleted.
bool checkLockFiles(FlowContext &ctx, int index);

// The View group's items.
void viewAllFiles(FlowContext &ctx, ViewingWindow &window);
void deleteViewingFiles(FlowContext &ctx);
void restorePath(FlowContext &ctx, ViewingWindow &window);

// When the time limit is up: stops the limit, shows the countdown and resets the paths unless it is declined
// (then another two hours).
void autoResetPath(FlowContext &ctx, ViewingWindow &window);
// The window's frequent tick while the time limit runs: runs autoResetPath once the limit has expired on
// the context's clock. True when it ran.
bool timeLimitTick(FlowContext &ctx, ViewingWindow &window, const ViewTimeLimit &limit);

// After the Data Directories were found: puts back every register alias whose PATH ends with
// "Temporary Viewing Area", creating its folder when missing, and makes that folder the
// Data Directory's folder in state.directoryPaths.
void startupCheck(AliasConfig &aliases, AppState &state, UserInterface &ui);

// When the main window closes: puts back every register alias whose PATH is a viewing path.
void closeCheck(FlowContext &ctx);

} // namespace ViewingArea
