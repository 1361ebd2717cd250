/*
 * Adapts the main window to the flows' UserInterface. Message calls become modal dialogs over the
 * window, labels and meters are reached through the widgets that attach collected, and page
 * changes go back through the host. attach must run once the window's widgets exist; before it,
 * every label lookup gives null and the meter and navigation pointers are null, and each method
 * skips a null widget instead of failing. The only state made here is the wait dialog, which lives
 * between calls until an empty text removes it.
 */
#include "gui/mainwindowui.h"

#include "gui/mainwindowhost.h"
#include "gui/messagedialogs.h"
#include "gui/platformmessagebox.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>

#include <algorithm>

MainWindowUi::MainWindowUi(QWidget &window, MainWindowHost &host) : m_window(window), m_host(host) {}

MainWindowUi::~MainWindowUi() = default;

void MainWindowUi::attach(QProgressBar *itemMeter, QProgressBar *totalMeter, QWidget *navigation,
                          QWidget *directoryChoice)
{
    m_itemMeter = itemMeter;
    m_totalMeter = totalMeter;
    m_navigation = navigation;
    m_directoryChoice = directoryChoice;
    // Every enumerator gets an entry, even when findChild finds nothing, so a missing label is
    // stored as null and the setters below do nothing for it.
    for (const UiLabel label : AllUiLabels)
        m_labels.insert(label, m_window.findChild<QLabel *>(widgetName(label)));
}

void MainWindowUi::resetMeters()
{
    for (QProgressBar *meter : {m_itemMeter, m_totalMeter}) {
        if (meter)
            meter->setValue(0);
    }
}

void MainWindowUi::setNavigationEnabled(bool enabled, QWidget *page)
{
    for (QWidget *w : {m_navigation, m_directoryChoice, page}) {
        if (w)
            w->setEnabled(enabled);
    }
}

void MainWindowUi::setNavigationEnabled(bool enabled, UiPanel target)
{
    setNavigationEnabled(enabled, m_host.panel(target));
}

void MainWindowUi::displayMessage(const QString &text)
{
    MessageDialogs::displayMessage(&m_window, text);
}

int MainWindowUi::askYesNo(const QString &text)
{
    return MessageDialogs::askYesNo(&m_window, text);
}

int MainWindowUi::askLongMessage(const QString &text)
{
    return MessageDialogs::askLongMessage(&m_window, text);
}

int MainWindowUi::askQuestionAll(const QString &text)
{
    return MessageDialogs::askQuestionAll(&m_window, text);
}

int MainWindowUi::platformMessageBox(const QString &text, const QString &caption, int buttons, int icon)
{
    return showPlatformMessageBox(&m_window, text, caption, buttons, icon);
}

QString MainWindowUi::pickOpenFile(const QString &title, const QString &filter, const QString &defaultExt,
                                   const QString &startFolder)
{
    // "Name|pattern|Name|pattern" filters become Qt's "Name (pattern);;..." form.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Names and patterns come in pairs, and an odd trailing name with no pattern is dropped;
    // "Archives|*.zip;*.arc" becomes "Archives (*.zip *.arc)".
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << parts.at(i) + QStringLiteral(" (") + parts.at(i + 1).split(QLatin1Char(';')).join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    // Opens at the given folder, or the nearest one of it that exists; never in the process's
    // working folder.
    QString start = startFolder.isEmpty() ? QString() : toNativePath(startFolder);
    // A relative start would be resolved against the working folder, so it is dropped and the home
    // folder is used instead.
    if (QDir::isRelativePath(start))
        start.clear();
    // Climbs one parent at a time: a missing "…\Reports\Old" opens at "…\Reports" if that exists.
    // At the root, absolutePath returns the same path, which ends the walk with an empty start and
    // so the home folder.
    while (!start.isEmpty() && !QFileInfo(start).isDir()) {
        const QString up = QFileInfo(start).absolutePath();
        start = up == start ? QString() : up;
    }
    QFileDialog dialog(&m_window, title, start.isEmpty() ? QDir::homePath() : start);
    dialog.setNameFilters(filters);
    // The names are shown as given ("All Files Archives (*.zip)"), the patterns only filter.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(defaultExt);
    dialog.setOption(QFileDialog::DontUseNativeDialog, false);
    // Cancel or an empty selection gives an empty string, which callers take as no file chosen.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    // Back in the Windows form through the drive map, as every path the flows keep.
    return toWindowsPath(dialog.selectedFiles().constFirst());
}

QString MainWindowUi::labelText(UiLabel target) const
{
    const QLabel *l = label(target);
    return l ? l->text() : QString();
}

void MainWindowUi::setLabelText(UiLabel target, const QString &text)
{
    if (QLabel *l = label(target))
        l->setText(text);
}

void MainWindowUi::setLabelVisible(UiLabel target, bool visible)
{
    if (QLabel *l = label(target))
        l->setVisible(visible);
}

void MainWindowUi::setMeter(Meter meter, int percent)
{
    // Values outside 0..100 are clamped, so 150 shows 100 and -5 shows 0.
    if (QProgressBar *bar = meter == ItemMeter ? m_itemMeter : m_totalMeter)
        bar->setValue(std::clamp(percent, 0, 100));
}

void MainWindowUi::bringPanelToFront(UiPanel target)
{
    m_host.showPanel(m_host.panel(target));
}

void MainWindowUi::processEvents()
{
    QCoreApplication::processEvents();
}

bool MainWindowUi::showCancellableWait(const QString &text)
{
    // An empty text ends the wait: the dialog is deleted and the QPointer becomes null, so the
    // next non-empty text builds a fresh dialog whose Cancel state is clear.
    if (text.isEmpty()) {
        delete m_wait;
        return false;
    }
    if (!m_wait) {
        // A range of 0 to 0 shows a busy bar instead of a percentage, and a minimum duration of 0
        // makes it appear at once.
        m_wait = new QProgressDialog(text, QStringLiteral("Cancel"), 0, 0, &m_window);
        m_wait->setObjectName(QStringLiteral("dlgWait"));
        m_wait->setWindowTitle(QStringLiteral("Sending E-mail"));
        m_wait->setWindowModality(Qt::WindowModal);
        // Keeps the dialog from resetting or closing itself, so only an empty text removes it.
        m_wait->setAutoReset(false);
        m_wait->setAutoClose(false);
        m_wait->setMinimumDuration(0);
        m_wait->show();
    } else if (m_wait->labelText() != text) {
        m_wait->setLabelText(text);
    }
    // A waiting flow calls this repeatedly: each call updates the text only if it changed and
    // reports whether Cancel was pressed, so the flow polls it between its own steps.
    return m_wait->wasCanceled();
}
