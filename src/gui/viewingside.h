#pragma once

#include "view/viewingarea.h"

#include <QObject>

class MainWindowHost;
class OutlookBar;
class QTimer;
class QWidget;
class UserInterface;

// The main window's part in viewing an old archive: the two-hour limit of a view and its tick,
// the dots of the View page's "Processing" label, the lists a view disables, and the countdown
// that offers the reset.
class ViewingSide : public QObject, public ViewingArea::ViewingWindow {
    Q_OBJECT
public:
    ViewingSide(QWidget &window, MainWindowHost &host, UserInterface &ui, OutlookBar &bar,
                QWidget &directoryChoice);

    const ViewingArea::ViewTimeLimit &timeLimit() const { return m_limit; }

    void startTimeLimit(int intervalMs) override;
    void stopTimeLimit() override;
    void startProcessingDots() override;
    void stopProcessingDots() override;
    void setAliasSelectionEnabled(bool enabled) override;
    void enableGroupListsAndSelection() override;
    int showCountdown() override;

public Q_SLOTS:
    // Each second while a view lasts: resets the paths once its two hours are up.
    void timeLimitTick();
    // One more dot on "Processing", back to none after twenty.
    void processingDotsTick();

private:
    QWidget &m_window;
    MainWindowHost &m_host;
    UserInterface &m_ui;
    OutlookBar &m_bar;
    QWidget &m_directoryChoice;
    ViewingArea::ViewTimeLimit m_limit;
    QTimer *m_timeLimitTimer;
    QTimer *m_processingDotsTimer;
};
