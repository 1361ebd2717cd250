#pragma once

#include "base/userinterface.h"

#include <QHash>
#include <QPointer>

class MainWindowHost;
class QLabel;
class QProgressBar;
class QProgressDialog;
class QWidget;

// The main window as the flows see it: real dialogs over the window, its labels and meters moved
// by their enumerators, navigation enabled and disabled around a job.
class MainWindowUi : public UserInterface {
public:
    MainWindowUi(QWidget &window, MainWindowHost &host);
    ~MainWindowUi() override;

    // Once the window's widgets exist: the labels the flows name, the two meters, and what a job
    // disables (the navigation bar and the directory choice).
    void attach(QProgressBar *itemMeter, QProgressBar *totalMeter, QWidget *navigation, QWidget *directoryChoice);
    // The widget of a flow's label; null only if the window lacks it (its tests check every one).
    QLabel *label(UiLabel label) const { return m_labels.value(label); }
    // Enables or disables the navigation, the directory choice and one page.
    void setNavigationEnabled(bool enabled, QWidget *page);
    // The shared meters go back to zero (a finished job's full bars belong to no other page).
    void resetMeters();

    void displayMessage(const QString &text) override;
    int askYesNo(const QString &text) override;
    int askLongMessage(const QString &text) override;
    int askQuestionAll(const QString &text) override;
    int platformMessageBox(const QString &text, const QString &caption, int buttons, int icon) override;
    QString pickOpenFile(const QString &title, const QString &filter, const QString &defaultExt,
                         const QString &startFolder) override;
    QString labelText(UiLabel label) const override;
    void setLabelText(UiLabel label, const QString &text) override;
    void setLabelVisible(UiLabel label, bool visible) override;
    void setMeter(Meter meter, int percent) override;
    void setNavigationEnabled(bool enabled, UiPanel panel) override;
    void processEvents() override;
    bool showCancellableWait(const QString &text) override;
    void bringPanelToFront(UiPanel panel) override;

private:
    QWidget &m_window;
    MainWindowHost &m_host;
    QHash<UiLabel, QLabel *> m_labels;
    QProgressBar *m_itemMeter = nullptr;
    QProgressBar *m_totalMeter = nullptr;
    QWidget *m_navigation = nullptr;
    QWidget *m_directoryChoice = nullptr;
    QPointer<QProgressDialog> m_wait; // "Sending ..." with Cancel while a mail server is waited for
};
