/*
 * Connects the source choices and location fields of the Snapwell, Ferrow and Brackwater pages to
 * AppState. sync copies the state into the widgets and read copies them back, so read must run
 * before a flow uses the state. The choice handlers enable the custom location widgets, and the
 * browse handlers fill a location field from a picked file. Page structs are kept by value and
 * hold widget pointers; for Brackwater only the location field is kept.
 */
#include "gui/sourcecontrols.h"

#include "base/appstate.h"
#include "base/userinterface.h"
#include "datadirs/siblingsources.h"
#include "gui/pagewidgets.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

void enableCustomLocation(const MainPanels::SourcePage &page)
{
    // Any id other than 0 counts as custom, including -1 when no button is checked.
    const bool custom = page.buttons->checkedId() != 0;
    for (QWidget *w : std::initializer_list<QWidget *>{page.locationLabel, page.location, page.browse})
        w->setEnabled(custom);
}

} // namespace

SourceControls::SourceControls(AppState &state, UserInterface &ui, const MainPanels::SourcePage &snapwell,
                               const MainPanels::SourcePage &ferrow, const MainPanels::Brackwater &brackwater,
                               QObject *parent)
    : QObject(parent), m_state(state), m_ui(ui), m_snapwell(snapwell), m_ferrow(ferrow),
      m_brackwater(brackwater.location)
{
    connect(m_snapwell.buttons, &QButtonGroup::idClicked, this, &SourceControls::snapwellChoiceChanged);
    connect(m_snapwell.browse, &QPushButton::clicked, this, &SourceControls::browseSnapwell);
    connect(m_ferrow.buttons, &QButtonGroup::idClicked, this, &SourceControls::ferrowChoiceChanged);
    connect(m_ferrow.browse, &QPushButton::clicked, this, &SourceControls::browseFerrow);
    connect(brackwater.browse, &QPushButton::clicked, this, &SourceControls::browseBrackwater);
}

void SourceControls::sync()
{
    // checkRadioIndex clamps the stored type: a type of 5 checks the last choice, and -1 leaves
    // neither checked.
    PageWidgets::checkRadioIndex(m_snapwell.buttons, m_state.capPathType);
    m_snapwell.location->setText(m_state.capPath);
    PageWidgets::checkRadioIndex(m_ferrow.buttons, m_state.ferrowPathType);
    m_ferrow.location->setText(m_state.ferrowPath);
    m_brackwater->setText(m_state.brackwaterPath);
    // Checking a button in code does not emit idClicked, so the enabled state is refreshed here by
    // hand.
    snapwellChoiceChanged();
    ferrowChoiceChanged();
}

void SourceControls::read()
{
    // checkedId is -1 when no button is checked; max stores that as 0, the default locations
    // choice.
    m_state.capPathType = std::max(0, m_snapwell.buttons->checkedId());
    m_state.capPath = m_snapwell.location->text();
    m_state.ferrowPathType = std::max(0, m_ferrow.buttons->checkedId());
    m_state.ferrowPath = m_ferrow.location->text();
    m_state.brackwaterPath = m_brackwater->text();
}

void SourceControls::snapwellChoiceChanged()
{
    enableCustomLocation(m_snapwell);
}

void SourceControls::ferrowChoiceChanged()
{
    enableCustomLocation(m_ferrow);
}

void SourceControls::browseSnapwell()
{
    QLineEdit *location = m_snapwell.location;
    const QString file = m_ui.pickOpenFile(QStringLiteral("Please find Snapwell .EXE"),
                                           QStringLiteral("Executable Files|*.EXE"), QStringLiteral("exe"),
                                           location->text());
    // An empty result leaves the field as it was.
    if (file.isEmpty())
        return;
    const QString folder = SiblingSources::folderFromPickedExe(file, QStringLiteral("Snapwell"));
    // The name check runs on the whole picked path and is case-sensitive; a failing pick clears
    // the field rather than keeping the old value.
    if (!file.contains(QLatin1String("Snapwell"))) {
        m_ui.displayMessage(QStringLiteral("The application selected is not a valid Snapwell application"));
        location->clear();
        return;
    }
    location->setText(folder);
}

void SourceControls::browseFerrow()
{
    QLineEdit *location = m_ferrow.location;
    const QString file = m_ui.pickOpenFile(QStringLiteral("Please find FerrowInterfaceV2.EXE"),
                                           QStringLiteral("Executable Files|*.EXE"), QStringLiteral("exe"),
                                           location->text());
    if (file.isEmpty())
        return;
    if (!file.contains(QLatin1String("FerrowInterfaceV2"))) {
        m_ui.displayMessage(QStringLiteral("The application selected is not a valid Ferrow Interface V2 application"));
        location->clear();
        return;
    }
    // Here the folder is derived only after the name check passes.
    location->setText(SiblingSources::folderFromPickedExe(file, QStringLiteral("FerrowInterfaceV2")));
}

void SourceControls::browseBrackwater()
{
    const QString file = m_ui.pickOpenFile(QStringLiteral("Please find Brackwater Files"),
                                           QStringLiteral("Database Files|*.dat"), QStringLiteral("exe"),
                                           m_brackwater->text());
    if (file.isEmpty())
        return;
    // With no name check, any picked file gives its folder.
    const QString folder = SiblingSources::folderFromPickedDataFile(file);
    m_brackwater->setText(folder);
    m_brackwater->setCursorPosition(0); // the start of a path tells more than its end
    // Emitted after the field is set, so receivers see the same folder the field shows.
    Q_EMIT brackwaterPicked(folder);
}
