#pragma once

#include <QString>

#include <functional>

struct AppState;
class UserInterface;
class ZipComponent;

// The program's answers to the ZIP component's two questions during an extraction, kept in the
// main window's state: whether to replace an existing file (asked once per group of files that
// belong together, such as the files of one Paradox table) and which password to try when the
// archive's password is refused.
class ZipEventHandlers {
public:
    // fallbackPassword gives the password tried after a refused one (the program's:
    // fallbackPasswordIn(settings file)).
    ZipEventHandlers(AppState &state, UserInterface &ui, std::function<QString()> fallbackPassword);

    // Installs both handlers on the component and routes its meters to the window's meters.
    // The handlers object must live as long as the component.
    void attach(ZipComponent &zip);

    // The overwrite confirmation for an existing file: true replaces it.
    bool confirmOverwrite(const QString &name);

    // The need-password answer: marks the extraction as having met a wrong password, warns once.
    QString needPassword();

    // The group a file belongs to: its name without the last 3 characters, or the last 4 for
    // the extensions of multi-file tables and text exports.
    static QString groupName(const QString &name);

    // [Zip] "FallbackPassword" of a Settings File, read when it is asked for.
    static std::function<QString()> fallbackPasswordIn(const QString &settingsPath);

private:
    AppState &m_state;
    UserInterface &m_ui;
    std::function<QString()> m_fallbackPassword;
};
