#pragma once

#include "setup/installer.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <thread>

class QWidget;
class WizardPage;

// The wizard's dialog manager: shows the pages one at a time over the main window in their
// order, then copies on a worker thread while the copy page shows progress, then the success or
// failure page. Cancel on a page ends the setup before anything is copied.
class SetupWizard : public QObject {
    Q_OBJECT
public:
    enum PageId { Splash, Welcome, Readme, InstallType, FileGroups, SelectFolder, Copy, Good, Bad, PageCount };

    SetupWizard(QWidget *mainWindow, const InstallOptions &defaults);
    ~SetupWizard() override;

    void start();
    PageId currentId() const { return m_current; }
    WizardPage *page(PageId id) const { return m_pages[id]; }
    WizardPage *currentPage() const { return m_pages[m_current]; }
    const InstallOptions &options() const { return m_options; }
    QString failure() const { return m_failure; }
    bool installed() const { return m_installed; }

Q_SIGNALS:
    void finished(bool installed);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show(PageId id);
    void next();
    void previous();
    void cancel();
    void startCopy();
    void copyDone(const QString &error);

    QWidget *m_mainWindow;
    InstallOptions m_options;
    WizardPage *m_pages[PageCount];
    PageId m_current = Splash;
    std::thread m_worker;
    std::atomic<bool> m_cancel{false};
    QString m_failure;
    bool m_installed = false;
};
