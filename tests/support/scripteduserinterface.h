#pragma once

#include "base/userinterface.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A UserInterface for tests: questions take their answers from per-kind queues, every call is
// logged in order, labels and meters keep what they were given, processEvents does nothing.
class ScriptedUserInterface : public UserInterface {
public:
    enum Kind {
        DisplayMessage,
        AskYesNo,
        AskLongMessage,
        AskQuestionAll,
        PlatformMessageBox,
        PickOpenFile,
        SetNavigationEnabled
    };

    struct Call {
        Kind kind;
        QString text;    // message text; for PickOpenFile the title; for SetNavigationEnabled the panel
        QString caption; // message box caption; PickOpenFile: the start folder
        int value = 0;   // answer given, message box buttons | icon, or enabled
        int flags = 0;   // PlatformMessageBox: its buttons | icon
    };

    // Answers per kind, taken from the front. An empty queue answers Cancel (2) and counts in
    // unscripted, so a test can tell a question it did not expect.
    QHash<Kind, QList<int>> answers;
    QStringList openFiles; // answers of pickOpenFile, front first; empty answers "" (cancelled)
    // Called after a call was logged and before it returns, e.g. to change files meanwhile.
    std::function<void(const Call &)> onCall;

    QList<Call> calls;
    int unscripted = 0;
    // Keyed by the window's object names ("lblProcessingArchive"), as the window's tests see them.
    QHash<QString, QString> labels;
    QHash<QString, bool> labelVisible;
    QList<std::pair<Meter, int>> meterLog;
    int meters[2] = {0, 0};
    int processEventsCount = 0;
    // Texts of showCancellableWait, in order (an empty one closes the wait). From the call with
    // that index on (0: the first), the person asks to stop; -1: never.
    QStringList waits;
    int cancelWaitAt = -1;

    void script(Kind kind, std::initializer_list<int> values);
    // Texts of the calls of one kind, in order.
    QStringList texts(Kind kind) const;
    int count(Kind kind) const;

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

private:
    int answer(Kind kind, const QString &text, const QString &caption = {}, int flags = 0);
    void log(const Call &call);
};
