#pragma once

#include "base/flowcontext.h"
#include "base/uitargets.h"

class Clock;
class QWidget;
class SourceControls;
struct AppState;

// The groups of the navigation bar, top to bottom.
enum NavigationGroup { GroupArchive, GroupRestore, GroupDelete, GroupView, GroupMerge, GroupEmail,
                       GroupFtpUpload, GroupFtpDownload };

// What the parts of the main window (the user-interface adapter, the viewing side, the FTP page,
// the item flows) need of the frame; they see it only through this, so none includes the frame.
class MainWindowHost {
public:
    virtual AppState &state() = 0;
    virtual Clock &clock() = 0;
    // What a flow started from the window works with; the Settings File is read once per call.
    virtual FlowContext flowContext() = 0;
    virtual QWidget *panel(UiPanel panel) const = 0;
    // One page in front, the others hidden; the shared meters start again from zero.
    virtual void showPanel(QWidget *panel) = 0;
    // The sibling products' source fields, shared by their archive pages and the FTP page.
    virtual SourceControls &sources() = 0;

protected:
    ~MainWindowHost() = default;
};
