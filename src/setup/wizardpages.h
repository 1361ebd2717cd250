#pragma once

#include "setup/installer.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// One page of the setup wizard: the side picture on the left, the page's content on the right,
// and under a separator line "< Previous", "Next >" and "Cancel". Closing it or Escape is Cancel.
class WizardPage : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize PageSize{478, 395};

    WizardPage(QWidget *parent, const QString &caption, const QString &title);

    QPushButton *previousButton() const { return m_previous; }
    QPushButton *nextButton() const { return m_next; }
    QPushButton *cancelButton() const { return m_cancel; }

    // Options shown on the page are taken from and given back to the wizard.
    virtual void load(const InstallOptions &) {}
    virtual void store(InstallOptions &) const {}

public Q_SLOTS:
    void reject() override;

Q_SIGNALS:
    void previousClicked();
    void nextClicked();
    void cancelClicked();

protected:
    void showEvent(QShowEvent *event) override;
    QWidget *content() const { return m_content; }
    QVBoxLayout *body() const { return m_body; }
    QLabel *addText(const QString &text);

    QLabel *m_side;
    QWidget *m_content;
    QVBoxLayout *m_body;
    QPushButton *m_previous;
    QPushButton *m_next;
    QPushButton *m_cancel;
};

class WelcomePage : public WizardPage {
    Q_OBJECT
public:
    explicit WelcomePage(QWidget *parent);
};

// The read-me's paragraphs, each on one line, for a page that wraps them itself.
QString reflow(const QString &text);

class ReadmePage : public WizardPage {
    Q_OBJECT
public:
    explicit ReadmePage(QWidget *parent);
};

// Destination folder with a browse button, shared by the setup-type and components pages.
class DestinationBox;

class InstallTypePage : public WizardPage {
    Q_OBJECT
public:
    explicit InstallTypePage(QWidget *parent);
    void load(const InstallOptions &options) override;
    void store(InstallOptions &options) const override;

private:
    DestinationBox *m_destination;
};

class FileGroupsPage : public WizardPage {
    Q_OBJECT
public:
    explicit FileGroupsPage(QWidget *parent);
    void load(const InstallOptions &options) override;
    void store(InstallOptions &options) const override;

private:
    void update();
    QCheckBox *m_groups[2];
    DestinationBox *m_destination;
};

class SelectFolderPage : public WizardPage {
    Q_OBJECT
public:
    explicit SelectFolderPage(QWidget *parent);
    void load(const InstallOptions &options) override;
    void store(InstallOptions &options) const override;

private:
    QLineEdit *m_folder;
    QListWidget *m_folders;
};

class CopyFilePage : public WizardPage {
    Q_OBJECT
public:
    explicit CopyFilePage(QWidget *parent);
    void showProgress(const CopyProgress &progress);

private:
    QLabel *m_file;
    QProgressBar *m_fileBar;
    QProgressBar *m_totalBar;
};

// The last page: what came of it, and one "Finish" button in place of the three.
class ResultPage : public WizardPage {
    Q_OBJECT
public:
    ResultPage(QWidget *parent, const QString &name, const QString &title);

protected:
    QLabel *m_text;
};

class GoodInstallationPage : public ResultPage {
    Q_OBJECT
public:
    explicit GoodInstallationPage(QWidget *parent);
    void load(const InstallOptions &options) override;
};

class BadInstallationPage : public ResultPage {
    Q_OBJECT
public:
    explicit BadInstallationPage(QWidget *parent);
    void setReason(const QString &reason);
};
