/*
 * Stands in for the user interface in tests. Each question is answered from a per-kind queue of
 * scripted values, and every dialog is recorded in calls and passed to onCall, so tests can check
 * texts and counts. Labels, meters, waits and processEvents calls are only stored or counted for
 * later checks.
 */
#include "scripteduserinterface.h"

#include "base/modalresult.h"

void ScriptedUserInterface::script(Kind kind, std::initializer_list<int> values)
{
    // Values queue behind any already scripted for that kind and are used first in, first out.
    answers[kind].append(QList<int>(values));
}

QStringList ScriptedUserInterface::texts(Kind kind) const
{
    QStringList result;
    for (const Call &call : calls) {
        if (call.kind == kind)
            result.append(call.text);
    }
    return result;
}

int ScriptedUserInterface::count(Kind kind) const
{
    // Counts the calls of that kind by collecting their texts.
    return int(texts(kind).size());
}

void ScriptedUserInterface::log(const Call &call)
{
    calls.append(call);
    // onCall runs after the call is stored, so a callback already finds it in calls.
    if (onCall)
        onCall(call);
}

int ScriptedUserInterface::answer(Kind kind, const QString &text, const QString &caption, int flags)
{
    // An empty queue answers Cancel and adds one to unscripted, so a test can detect a question it
    // did not expect. For example, after script(AskYesNo, {6}) the first askYesNo returns 6 and
    // the second returns Cancel.
    QList<int> &queue = answers[kind];
    int value = ModalResult::Cancel;
    if (queue.isEmpty())
        ++unscripted;
    else
        value = queue.takeFirst();
    log({kind, text, caption, value, flags});
    return value;
}

void ScriptedUserInterface::displayMessage(const QString &text)
{
    // A plain message takes no answer and is logged as Ok.
    log({DisplayMessage, text, {}, ModalResult::Ok});
}

int ScriptedUserInterface::askYesNo(const QString &text)
{
    return answer(AskYesNo, text);
}

int ScriptedUserInterface::askLongMessage(const QString &text)
{
    return answer(AskLongMessage, text);
}

int ScriptedUserInterface::askQuestionAll(const QString &text)
{
    return answer(AskQuestionAll, text);
}

int ScriptedUserInterface::platformMessageBox(const QString &text, const QString &caption, int buttons,
                                              int icon)
{
    // A box with only an OK button needs no script.
    if (buttons == MbOk && answers.value(PlatformMessageBox).isEmpty()) {
        // Logged like a scripted answer, with flags holding buttons and icon together. When a
        // value is queued, that value is used instead.
        log({PlatformMessageBox, text, caption, ModalResult::Ok, buttons | icon});
        return ModalResult::Ok;
    }
    return answer(PlatformMessageBox, text, caption, buttons | icon);
}

QString ScriptedUserInterface::pickOpenFile(const QString &title, const QString &, const QString &,
                                            const QString &startFolder)
{
    // Scripted file names are handed out in order. When none is left the name is empty and logged
    // as Cancel, and the start folder is recorded in the caption slot.
    const QString file = openFiles.isEmpty() ? QString() : openFiles.takeFirst();
    log({PickOpenFile, title, startFolder, file.isEmpty() ? ModalResult::Cancel : ModalResult::Ok});
    return file;
}

QString ScriptedUserInterface::labelText(UiLabel label) const
{
    return labels.value(widgetName(label));
}

void ScriptedUserInterface::setLabelText(UiLabel label, const QString &text)
{
    labels[widgetName(label)] = text;
}

void ScriptedUserInterface::setLabelVisible(UiLabel label, bool visible)
{
    labelVisible[widgetName(label)] = visible;
}

void ScriptedUserInterface::setMeter(Meter meter, int percent)
{
    meters[meter] = percent;
    // meters keeps only the latest percent per meter, while meterLog keeps every value in order.
    meterLog.append({meter, percent});
}

void ScriptedUserInterface::setNavigationEnabled(bool enabled, UiPanel panel)
{
    // The panel's widget name goes in the text slot, and enabled goes in the result as 1 or 0.
    log({SetNavigationEnabled, widgetName(panel), {}, enabled ? 1 : 0});
}

void ScriptedUserInterface::processEvents()
{
    ++processEventsCount;
}

bool ScriptedUserInterface::showCancellableWait(const QString &text)
{
    waits.append(text);
    // Cancels once more than cancelWaitAt waits have been shown and the text is not empty. A
    // negative cancelWaitAt never cancels. For example, cancelWaitAt 1 cancels the second wait.
    return !text.isEmpty() && cancelWaitAt >= 0 && waits.size() > cancelWaitAt;
}
