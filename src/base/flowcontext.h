#pragma once

class AliasConfig;
class Clock;
class UserInterface;
class ZipComponent;
struct AppState;

// What every flow works with: the window's state, the person at the screen (or the unattended
// stand-in), the one ZIP component, the alias configuration and the clock.
struct FlowContext {
    AppState &state;
    UserInterface &ui;
    ZipComponent &zip;
    AliasConfig &aliases;
    const Clock &clock;
};
