#pragma once

#include "base/settingsfile.h"

class AliasConfig;
class Clock;
class UserInterface;
class ZipComponent;
struct AppState;

// What every flow works with: the window's state, the person at the screen (or the unattended
// stand-in), the one ZIP component, the alias configuration, the clock, and the Settings File as
// read once when the flow started (flows read their keys from here; writes go to a SettingsFile).
struct FlowContext {
    AppState &state;
    UserInterface &ui;
    ZipComponent &zip;
    AliasConfig &aliases;
    const Clock &clock;
    SettingsValues settings = {};
};
