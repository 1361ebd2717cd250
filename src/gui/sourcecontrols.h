#pragma once

#include "gui/mainpanels.h"

#include <QObject>
#include <QString>

class QLineEdit;
class UserInterface;
struct AppState;

// The source fields of the sibling products' archive pages (Snapwell and Ferrow Interface V2: the
// choice between their own folder and a custom one; Brackwater: its folder). The state holds the
// values; these fields show them and take what the user typed before a flow reads the state.
class SourceControls : public QObject {
    Q_OBJECT
public:
    SourceControls(AppState &state, UserInterface &ui, const MainPanels::SourcePage &snapwell,
                   const MainPanels::SourcePage &ferrow, const MainPanels::Brackwater &brackwater, QObject *parent);

    // Shows the state's values in the fields.
    void sync();
    // Takes the fields' values into the state.
    void read();

    // A change of the choice enables the custom location when it is chosen.
    void snapwellChoiceChanged();
    void ferrowChoiceChanged();
    // "Browse" of each page: the folder of the file the user picks, checked where a name is known.
    void browseSnapwell();
    void browseFerrow();
    void browseBrackwater();

Q_SIGNALS:
    // A Brackwater folder was picked; the FTP page shows it too.
    void brackwaterPicked(const QString &folder);

private:
    AppState &m_state;
    UserInterface &m_ui;
    MainPanels::SourcePage m_snapwell;
    MainPanels::SourcePage m_ferrow;
    QLineEdit *m_brackwater;
};
