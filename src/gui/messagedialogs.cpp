/*
 * All four operations run one template over different dialog classes, so each builds, shows, frees
 * and answers the same way.
 */
#include "gui/messagedialogs.h"

#include "base/modalresult.h"
#include "gui/tfrmlongmessage.h"
#include "gui/tfrmmessage.h"
#include "gui/tfrmquestionall.h"
#include "gui/tfrmyesno.h"

#include <QPointer>

namespace {

template <typename Dialog> int showModal(QWidget *parent, const QString &text)
{
    // Guarded: the owner may be destroyed while the dialog runs, and takes the dialog with it.
    QPointer<Dialog> dialog = new Dialog(parent);
    dialog->setMessage(text);
    const int result = dialog->exec();
    // If the owner was destroyed during exec, the guard is null; the call answers Cancel and does
    // not delete the dialog a second time.
    if (!dialog)
        return ModalResult::Cancel;
    // Deleted at once instead of being left to the parent, so repeated questions do not pile up
    // hidden dialogs under the window.
    delete dialog.data();
    return result;
}

} // namespace

namespace MessageDialogs {

int displayMessage(QWidget *parent, const QString &text)
{
    return showModal<TfrmMessage>(parent, text);
}

int askYesNo(QWidget *parent, const QString &text)
{
    return showModal<TfrmYesNo>(parent, text);
}

int askLongMessage(QWidget *parent, const QString &text)
{
    return showModal<TfrmLongMessage>(parent, text);
}

int askQuestionAll(QWidget *parent, const QString &text)
{
    return showModal<TfrmQuestionAll>(parent, text);
}

} // namespace MessageDialogs
