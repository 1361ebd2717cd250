/*
 * Answers the ZIP component's two questions during an extraction, whether to replace an existing
 * file and which password to try, and keeps every decision in the shared AppState so it carries
 * from one file to the next. attach installs both answers and forwards the component's item and
 * total progress to the window's meters. confirmOverwrite asks at most once per group of files,
 * using groupName's cut of the name to tell groups apart. needPassword hands back the fallback
 * password and shows the warning only once.
 */
#include "archive/zipeventhandlers.h"

#include "archive/zipcomponent.h"
#include "base/appstate.h"
#include "base/modalresult.h"
#include "base/settingsfile.h"
#include "base/userinterface.h"

#include <QObject>

namespace {

// Extensions whose files come in families sharing a 4-character tail (.TXT and the Paradox
// index, memo and validity files), so the whole family falls into one group.
constexpr const char *FourCharacterTails[] = {".TXT", ".HBK", ".YG",  ".XG",  ".X0", ".LCK",
                                              ".X3",  ".Y3",  ".MEM", ".VAL", ".Y0"};

const QString WrongPasswordWarning =
    QStringLiteral("The archived file contains a password.  The password you entered is incorrect.  "
                   "Please change your password and run the Restore again.");

} // namespace

ZipEventHandlers::ZipEventHandlers(AppState &state, UserInterface &ui,
                                   std::function<QString()> fallbackPassword)
    : m_state(state), m_ui(ui), m_fallbackPassword(std::move(fallbackPassword))
{
}

void ZipEventHandlers::attach(ZipComponent &zip)
{
    zip.setConfirmOverwriteHandler([this](const QString &name) { return confirmOverwrite(name); });
    zip.setNeedPasswordHandler([this] { return needPassword(); });
    // The component is the connection's context object, so these forwards end when the component
    // is destroyed.
    QObject::connect(&zip, &ZipComponent::itemProgress, &zip,
                     [this](int percent) { m_ui.setMeter(UserInterface::ItemMeter, percent); });
    QObject::connect(&zip, &ZipComponent::totalProgress, &zip,
                     [this](int percent) { m_ui.setMeter(UserInterface::TotalMeter, percent); });
}

// The tail is searched anywhere in the upper-cased name, not only at its end. Example: "CUST.X01"
// contains ".X0", so 4 characters go and the group is "CUST"; "CUST.DB" matches nothing, so 3 go,
// also "CUST". A name shorter than the cut gives an empty group.
QString ZipEventHandlers::groupName(const QString &name)
{
    const QString upper = name.toUpper();
    int cut = 3;
    for (const char *tail : FourCharacterTails) {
        if (upper.contains(QLatin1String(tail))) {
            cut = 4;
            break;
        }
    }
    return name.left(std::max<qsizetype>(0, name.size() - cut));
}

std::function<QString()> ZipEventHandlers::fallbackPasswordIn(const QString &settingsPath)
{
    return [settingsPath] {
        return SettingsFile(settingsPath)
            .readString(QStringLiteral("Zip"), QStringLiteral("FallbackPassword"), QStringLiteral("violet4_4"));
    };
}

// The user is asked only while no blanket answer is set (mode No) and the file starts a new group.
// A later file of the same group follows that group's answer: it is refused unless the group was
// accepted or YesToAll is set. Example: "CUST.DB" answered Yes sets replaceGroup, so "CUST.PX" is
// replaced without a question. Once NoToAll is chosen, every later file is refused.
bool ZipEventHandlers::confirmOverwrite(const QString &name)
{
    bool confirm = true;
    const QString group = groupName(name);
    const bool newGroup = group != m_state.lastGroupName;

    int answer = ModalResult::None;
    if (m_state.overwriteMode == ModalResult::No && newGroup) {
        answer = m_ui.askQuestionAll(
            name + QStringLiteral(" already exists.  Do you want to replace the current file?"));
        if (answer == ModalResult::No || answer == ModalResult::Cancel)
            confirm = false;
        if (answer == ModalResult::YesToAll)
            m_state.overwriteMode = ModalResult::YesToAll;
    }
    if (answer == ModalResult::NoToAll || m_state.overwriteMode == ModalResult::NoToAll) {
        m_state.overwriteMode = ModalResult::NoToAll;
        confirm = false;
    }
    if (!newGroup && !m_state.replaceGroup && m_state.overwriteMode != ModalResult::YesToAll)
        confirm = false;
    if (newGroup) {
        m_state.lastGroupName = group;
        if (answer == ModalResult::No || answer == ModalResult::Cancel)
            m_state.replaceGroup = false;
        else if (answer == ModalResult::Yes)
            m_state.replaceGroup = true;
    }
    if (answer == ModalResult::Yes || answer == ModalResult::YesToAll)
        m_state.replaceConfirmed = true;
    if (!confirm)
        ++m_state.declinedCount;
    return confirm;
}

QString ZipEventHandlers::needPassword()
{
    // The fallback is called on each request, and an empty string is returned when none was given.
    const QString password = m_fallbackPassword ? m_fallbackPassword() : QString();
    m_state.wrongPassword = true;
    // wrongPassword is set on every request, but passwordWarned keeps the message box to one per
    // state.
    if (!m_state.passwordWarned) {
        m_ui.platformMessageBox(WrongPasswordWarning, QStringLiteral("Tessary Archive Agent"));
        m_state.passwordWarned = true;
    }
    return password;
}
