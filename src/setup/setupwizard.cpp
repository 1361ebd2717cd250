/*
 * Runs the setup's pages as a linear wizard: next and previous change m_current, and show swaps
 * pages, passing the shared InstallOptions through each page's store and load. Leaving the folder
 * page starts the copy on a worker thread, which sends progress and its result back to the GUI
 * thread through queued calls; copyDone joins the thread and picks the success or failure page.
 * m_cancel is the one flag both threads use: the GUI thread sets it and the install routine is
 * handed it to poll. Next on either result page emits finished.
 */
#include "setup/setupwizard.h"

#include "setup/setupscript.h"
#include "setup/tfrmbeforeinstalldialog.h"
#include "setup/wizardpages.h"

#include <QCloseEvent>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

SetupWizard::SetupWizard(QWidget *mainWindow, const InstallOptions &defaults)
    : m_mainWindow(mainWindow), m_options(defaults)
{
    m_pages[Splash] = new TfrmBeforeInstallDialog(mainWindow);
    m_pages[Welcome] = new WelcomePage(mainWindow);
    m_pages[Readme] = new ReadmePage(mainWindow);
    m_pages[InstallType] = new InstallTypePage(mainWindow);
    m_pages[FileGroups] = new FileGroupsPage(mainWindow);
    m_pages[SelectFolder] = new SelectFolderPage(mainWindow);
    m_pages[Copy] = new CopyFilePage(mainWindow);
    m_pages[Good] = new GoodInstallationPage(mainWindow);
    m_pages[Bad] = new BadInstallationPage(mainWindow);
    // The backdrop's close box does what the close box of the page in front does.
    mainWindow->installEventFilter(this);
    for (WizardPage *p : m_pages) {
        connect(p, &WizardPage::nextClicked, this, &SetupWizard::next);
        connect(p, &WizardPage::previousClicked, this, &SetupWizard::previous);
        connect(p, &WizardPage::cancelClicked, this, &SetupWizard::cancel);
    }
}

SetupWizard::~SetupWizard()
{
    // Destroying the wizard during a copy asks the worker to stop and waits for it, because the
    // thread's lambda uses this and m_cancel.
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
    // The pages belong to the main window.
}

void SetupWizard::start() { show(Splash); }

bool SetupWizard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_mainWindow && event->type() == QEvent::Close) {
        event->ignore();
        // Queued, so the page's reject runs after the ignored close event has been fully handled,
        // not inside the filter.
        QMetaObject::invokeMethod(m_pages[m_current], &WizardPage::reject, Qt::QueuedConnection);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void SetupWizard::show(PageId id)
{
    // On the first call the current page is the still-hidden Splash, so nothing is stored; after
    // that, the page being left saves its edits into m_options before the next page loads from
    // them.
    if (m_pages[m_current]->isVisible()) {
        m_pages[m_current]->store(m_options);
        m_pages[m_current]->hide();
    }
    m_current = id;
    m_pages[id]->load(m_options);
    m_pages[id]->show();
    m_pages[id]->activateWindow();
}

void SetupWizard::next()
{
    switch (m_current) {
    case SelectFolder: {
        // A copy elsewhere is replaced only when the user says so; No leaves the user on the page.
        m_pages[m_current]->store(m_options);
        const QString other = Installer::otherInstallation(m_options.destination);
        // Reset on every attempt, so an earlier Yes does not carry over after the user picks
        // another folder.
        m_options.replaceOther = false;
        if (!other.isEmpty()) {
            QMessageBox question(QMessageBox::Question, SetupScript::ProductName + QStringLiteral(" Setup"),
                                 QStringLiteral("%1 is already installed in %2.\n\nReplace it? The copy there is "
                                                "uninstalled first, so that the menu entry, the desktop shortcut "
                                                "and the uninstall entry belong to the new one.")
                                     .arg(SetupScript::ProductName, QDir::toNativeSeparators(other)),
                                 QMessageBox::Yes | QMessageBox::No, m_pages[m_current]);
            question.setObjectName(QStringLiteral("ReplaceQuestion"));
            // No is the default, so pressing Enter does not replace the other installation.
            question.setDefaultButton(QMessageBox::No);
            if (question.exec() != QMessageBox::Yes)
                break;
            m_options.replaceOther = true;
        }
        startCopy();
        break;
    }
    case Good:
    case Bad:
        m_pages[m_current]->hide();
        Q_EMIT finished(m_installed);
        break;
    // Next does nothing while copying; copyDone moves the wizard on.
    case Copy:
        break;
    default:
        // Every other page advances by one, which relies on the PageId order from Splash up to
        // SelectFolder.
        show(PageId(m_current + 1));
    }
}

void SetupWizard::previous()
{
    // Going back works only from Welcome up to SelectFolder: Splash has no page before it, and
    // Copy, Good and Bad cannot go back.
    if (m_current > Splash && m_current <= SelectFolder)
        show(PageId(m_current - 1));
}

void SetupWizard::cancel()
{
    if (m_current == Copy) {
        m_cancel = true; // the worker stops at its next step and undoes what it did
        m_pages[Copy]->cancelButton()->setEnabled(false);
        return;
    }
    // On Good or Bad the result is final, so cancel is ignored.
    if (m_current >= Good)
        return;
    m_failure = Installer::cancelledText();
    static_cast<BadInstallationPage *>(m_pages[Bad])->setReason(m_failure);
    show(Bad);
}

void SetupWizard::startCopy()
{
    show(Copy);
    // Cleared before the worker starts, so a flag left set by an earlier cancel does not stop this
    // copy at its first step.
    m_cancel = false;
    // The QPointer lets queued progress calls notice a page already deleted, and options is copied
    // so the worker never reads m_options while the GUI thread owns it.
    QPointer<CopyFilePage> page = static_cast<CopyFilePage *>(m_pages[Copy]);
    const InstallOptions options = m_options;
    m_worker = std::thread([this, page, options] {
        const QString error = Installer::install(
            options,
            [page](const CopyProgress &p) {
                // Each progress report becomes a queued call on the page in the GUI thread, with p
                // captured by value so it outlives the worker's call.
                QMetaObject::invokeMethod(page, [page, p] { if (page) page->showProgress(p); }, Qt::QueuedConnection);
            },
            &m_cancel);
        // The result comes back through the wizard's own event loop, so the worker never touches
        // the pages, m_installed or m_failure itself.
        QMetaObject::invokeMethod(this, [this, error] { copyDone(error); }, Qt::QueuedConnection);
    });
}

void SetupWizard::copyDone(const QString &error)
{
    // The worker has already posted its last call, so this join waits at most for its lambda to
    // return.
    if (m_worker.joinable())
        m_worker.join();
    m_installed = error.isEmpty();
    m_failure = error;
    if (m_installed) {
        show(Good);
    } else {
        static_cast<BadInstallationPage *>(m_pages[Bad])->setReason(error);
        show(Bad);
    }
}
