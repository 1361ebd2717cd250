#pragma once

#include "base/settingsfile.h"
#include "base/uitargets.h"

#include <QString>

#include <functional>
#include <optional>

class AliasConfig;
class Clock;
class UserInterface;
class ZipComponent;
struct AppState;
struct FlowContext;

// An archive made to be mailed, as the archive job hands it to the e-mail step.
struct MailedArchive {
    QString category;                     // "Log Files": names the error lines of a failed send
    std::optional<UiLabel> progressLabel; // the label that shows the send; absent: the standard one
    QString skipLine;                     // listed when a large archive is skipped; empty: the standard one
    QString path;                         // the archive's Windows path
    QString fileName;                     // its name, as the mail names it
};
using MailStep = std::function<void(FlowContext &ctx, const MailedArchive &archive)>;

// What every flow works with: the window's state, the person at the screen (or the unattended
// stand-in), the one ZIP component, the alias configuration, the clock, and the Settings File as
// read once when the flow started (flows read their keys from here, and its path() is the file
// a flow writes to). Built by the window or the unattended run for each flow; nothing of it is
// process-wide, so two contexts never share a Settings File by accident.
struct FlowContext {
    AppState &state;
    UserInterface &ui;
    ZipComponent &zip;
    AliasConfig &aliases;
    const Clock &clock;
    SettingsValues settings = {};
    // How an archive made in EmailMode is sent; the mail layer provides it. Absent: the job says
    // the archive could not be mailed and keeps it.
    MailStep mailArchive = {};
};
