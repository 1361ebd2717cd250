/*
 * Adapts the main window to ViewingArea::ViewingWindow. ViewingArea calls the overrides to start
 * and stop the two timers, enable the lists and show the countdown. Each one-second tick of the
 * limit timer passes the host's flow context, this object and m_limit back to
 * ViewingArea::timeLimitTick, which decides what happens next.
 */
#include "gui/viewingside.h"

#include "base/appstate.h"
#include "base/userinterface.h"
#include "gui/mainwindowhost.h"
#include "gui/outlookbar.h"
#include "gui/tfrmtimerform.h"
#include "platform/clock.h"

#include <QListWidget>
#include <QTimer>

ViewingSide::ViewingSide(QWidget &window, MainWindowHost &host, UserInterface &ui, OutlookBar &bar,
                         QWidget &directoryChoice)
    : QObject(&window), m_window(window), m_host(host), m_ui(ui), m_bar(bar), m_directoryChoice(directoryChoice)
{
    m_timeLimitTimer = new QTimer(this);
    m_timeLimitTimer->setObjectName(QStringLiteral("tmrViewTimeLimit"));
    m_timeLimitTimer->setInterval(1000); // each tick asks the clock whether the two hours are up
    connect(m_timeLimitTimer, &QTimer::timeout, this, &ViewingSide::timeLimitTick);
    m_processingDotsTimer = new QTimer(this);
    m_processingDotsTimer->setObjectName(QStringLiteral("tmrProcessingDots"));
    m_processingDotsTimer->setInterval(1000);
    connect(m_processingDotsTimer, &QTimer::timeout, this, &ViewingSide::processingDotsTick);
}

void ViewingSide::timeLimitTick()
{
    FlowContext ctx = m_host.flowContext();
    ViewingArea::timeLimitTick(ctx, *this, m_limit);
}

void ViewingSide::startTimeLimit(int intervalMs)
{
    // The limit remembers the host clock's start time and the interval; the QTimer only polls it
    // each second.
    m_limit.start(m_host.clock().now(), intervalMs);
    m_timeLimitTimer->start();
}

void ViewingSide::stopTimeLimit()
{
    m_limit.stop();
    m_timeLimitTimer->stop();
}

void ViewingSide::startProcessingDots()
{
    m_processingDotsTimer->start();
}

void ViewingSide::stopProcessingDots()
{
    m_processingDotsTimer->stop();
}

void ViewingSide::processingDotsTick()
{
    AppState &state = m_host.state();
    // After twenty dots the label goes back to bare "Processing" and the count restarts, so the
    // text runs from no dots to twenty.
    if (state.dotCounter >= 20) {
        m_ui.setLabelText(UiLabel::Processing, QStringLiteral("Processing"));
        state.dotCounter = 0;
    } else {
        // Appends to the label's current text, so dotCounter in AppState has to match the dots
        // actually shown.
        m_ui.setLabelText(UiLabel::Processing, m_ui.labelText(UiLabel::Processing) + QLatin1Char('.'));
        ++state.dotCounter;
    }
    m_ui.processEvents();
}

void ViewingSide::setAliasSelectionEnabled(bool enabled)
{
    m_directoryChoice.setEnabled(enabled);
}

void ViewingSide::enableGroupListsAndSelection()
{
    for (int g : {GroupArchive, GroupRestore, GroupDelete, GroupMerge, GroupEmail, GroupFtpUpload, GroupFtpDownload})
        m_bar.list(g)->setEnabled(true);
    m_directoryChoice.setEnabled(true);
}

int ViewingSide::showCountdown()
{
    // exec() runs the countdown modally, and its result code is what ViewingArea gets back.
    TfrmTimerForm form(&m_window);
    return form.exec();
}
