/*
 * Deletes a Data Directory's log files, all of its report files, or the polls of a date range. The
 * two file-group deletions share deleteFileGroup: it takes the busy guard, disables navigation,
 * checks the alias and the lock files, asks for confirmation, holds the job lock, then stages the
 * removals in a FileTransaction and commits it. deleteReports runs a similar gate and calls
 * deletePollsBetween, which removes the range's AllPolls rows and their lines in each mapped
 * report table through one TableBatch that commits at the end. Failures are shown as errors that
 * say nothing was deleted.
 */
#include "reports/reportdelete.h"

#include "base/busyguard.h"
#include "base/flowcontext.h"
#include "base/joblock.h"
#include "base/modalresult.h"
#include "base/sentence.h"
#include "base/userinterface.h"
#include "datadirs/datadirectories.h"
#include "paradox/paradoxtable.h"
#include "platform/datetimetext.h"
#include "platform/filetransaction.h"
#include "platform/paths.h"
#include "reports/progressdots.h"
#include "reports/reportclassmap.h"
#include "reports/reportfiles.h"
#include "reports/tablebatch.h"
#include "view/viewingarea.h"

#include <QHash>
#include <QSet>

namespace ReportDelete {

namespace {

// Base text of the progress labels; deleteReports also puts it back after showing "Done".
const QString Processing = QStringLiteral("Processing");
const QString ErrorCaption = QStringLiteral("Tessary Archive Agent");

// Enables the navigation bar and the panel again on every way out, exceptions included.
class DisabledWhileRunning {
public:
    // Declared after each gate that may return early, so every later way out, exceptions included,
    // restores the navigation through the destructor.
    DisabledWhileRunning(UserInterface &ui, UiPanel panel) : m_ui(ui), m_panel(panel)
    {
        m_ui.setNavigationEnabled(false, m_panel);
    }
    ~DisabledWhileRunning() { m_ui.setNavigationEnabled(true, m_panel); }

private:
    UserInterface &m_ui;
    UiPanel m_panel;
};

QString directoryName(const AppState &state)
{
    // Requires aliasSelected to be a valid index into aliasChoice.
    return state.aliasChoice.at(state.aliasSelected);
}

void showError(UserInterface &ui, const QString &text)
{
    ui.platformMessageBox(text, ErrorCaption, UserInterface::MbOk, UserInterface::MbIconError);
}

// The frame both file deletions share; chooseFiles registers the files to go with the
// transaction (a dot per file), which then removes them all at once or none of them.
void deleteFileGroup(FlowContext &ctx, const QString &what,
                     const std::function<void(const QString &folder, FileTransaction &tx, ProgressDots &dots)>
                         &chooseFiles)
{
    AppState &state = ctx.state;
    UserInterface &ui = ctx.ui;
    // When another operation already holds the busy flag, the call does nothing.
    BusyGuard busy(state);
    if (!busy.acquired())
        return;
    ui.bringPanelToFront(PnlDelete);
    DisabledWhileRunning disabled(ui, PnlDelete);

    int index = -1;
    QString brand;
    // Fills index, which picks the folder from directoryPaths below.
    if (!DataDirs::requireAliasInfo(state, ui, index, brand))
        return;
    ui.setLabelText(LblProcessingDelete, Processing);
    // Stops before the question when the lock-file check fails.
    if (!ViewingArea::checkLockFiles(ctx, index))
        return;
    const QString name = directoryName(state);
    if (ui.askYesNo(QStringLiteral("Are you sure you want to delete your ") + name + u' ' + what +
                    QStringLiteral(" files?  This operation cannot be reversed.")) != ModalResult::Yes)
        return;
    // No archive may copy the folder while its files go.
    const JobLock lock(ctx, LblProcessingDelete);
    // The lock is held from here until the function returns.
    if (!lock.held()) {
        ui.displayMessage(lock.failureText());
        return;
    }

    // The dots start only once deletion is certain, after the question and the lock.
    ProgressDots dots(ui, LblProcessingDelete, Processing);
    dots.start();
    try {
        const QString folder = state.directoryPaths[index];
        // Files are staged against the native form of the folder; an error from staging or from
        // commit lands in the catch below.
        FileTransaction tx(toNativePath(folder));
        chooseFiles(folder, tx, dots);
        tx.commit();
    } catch (const FileTransactionError &e) {
        // A deletion that did not happen is never reported as done.
        ui.setLabelVisible(LblProcessingDelete, false);
        // For example "<error>.  No log files of <name> were deleted."
        showError(ui, endSentence(e.message()) + QStringLiteral("  No ") + what + QStringLiteral(" files of ") + name +
                          QStringLiteral(" were deleted."));
        return;
    }
    ui.setLabelVisible(LblProcessingDelete, false);
    ui.displayMessage(QStringLiteral("Your ") + name + u' ' + what +
                      QStringLiteral(" files have been deleted."));
}

// Poll day of an AllPolls row: the date of a date or time stamp field; for text, the part before
// the first space read in the system's short date format.
QDate pollDay(ParadoxField &field)
{
    // A null date or time stamp gives an invalid QDate, which deletePollsBetween rejects.
    switch (field.type()) {
    case ParadoxFieldType::Timestamp:
    case ParadoxFieldType::Date:
        return field.isNull() ? QDate() : field.asDateTime().date();
    default: {
        const QString text = field.asString();
        // Text such as "<date> <time>" is cut at the first space; text without a space is parsed
        // whole.
        const qsizetype space = text.indexOf(u' ');
        return parseShortDate(space < 0 ? text : text.left(space));
    }
    }
}

// ids is a set, so a Poll ID seen twice is kept once.
struct TablePolls {
    QString name; // as the map gave it
    QSet<qint64> ids;
};

} // namespace

// Built once on first use: five tables times four extensions, 20 names.
const QStringList &logFileList()
{
    static const QStringList names = [] {
        QStringList list;
        for (const char *table : {"History", "Pending", "CommLog", "KeyViol", "KeyViol1"})
            for (const char *ext : {".DB", ".PX", ".MB", ".HBK"})
                list << QLatin1String(table) + QLatin1String(ext);
        return list;
    }();
    return names;
}

void deleteLogFiles(FlowContext &ctx)
{
    // Only names that exist are staged, but every listed name advances the dots.
    deleteFileGroup(ctx, QStringLiteral("log"), [](const QString &folder, FileTransaction &tx, ProgressDots &dots) {
        for (const QString &name : logFileList()) {
            const QString path = windowsJoin(folder, name);
            if (fileExists(path))
                tx.removeFile(toNativePath(path));
            dots.step();
        }
    });
}

void deleteAllReportFiles(FlowContext &ctx)
{
    deleteFileGroup(ctx, QStringLiteral("report"),
                    [](const QString &folder, FileTransaction &tx, ProgressDots &dots) {
                        // Every name that reportFilesIn gives is staged without checking that it
                        // exists.
                        for (const QString &name : ReportFiles::reportFilesIn(folder)) {
                            tx.removeFile(toNativePath(windowsJoin(folder, name)));
                            dots.step();
                        }
                    });
}

// Runs the alias and lock-file checks and shows the selection panel; false means one of the checks
// failed.
bool selectReports(FlowContext &ctx)
{
    int index = -1;
    QString brand;
    if (!DataDirs::requireAliasInfo(ctx.state, ctx.ui, index, brand))
        return false;
    if (!ViewingArea::checkLockFiles(ctx, index))
        return false;
    ctx.ui.bringPanelToFront(PnlSelectReports);
    return true;
}

void deleteReports(FlowContext &ctx, const QDate &begin, const QDate &end)
{
    AppState &state = ctx.state;
    UserInterface &ui = ctx.ui;
    BusyGuard busy(state);
    if (!busy.acquired())
        return;
    DisabledWhileRunning disabled(ui, PnlSelectReports);

    int index = -1;
    QString brand;
    if (!DataDirs::requireAliasInfo(state, ui, index, brand))
        return;
    // Built once and reused in the question and in both closing messages.
    const QString beginText = shortDateText(begin);
    const QString endText = shortDateText(end);
    if (ui.askYesNo(QStringLiteral("Are you sure you want to delete your ") + directoryName(state) +
                    QStringLiteral(" report files?  Only the files between ") + beginText +
                    QStringLiteral(" and ") + endText +
                    QStringLiteral(" will be deleted.  This operation cannot be reversed.")) !=
        ModalResult::Yes)
        return;

    // No archive may copy the tables while they change, and no other agent may change them.
    const JobLock lock(ctx, LblProcessingSelected);
    if (!lock.held()) {
        ui.displayMessage(lock.failureText());
        return;
    }
    const QString folder = state.directoryPaths[index];
    // Runs under the job lock, before any table is opened.
    TableBatch::removeLeftovers(toNativePath(folder));
    // Without AllPolls nothing is opened, so no table is touched.
    if (!fileExists(windowsJoin(folder, QStringLiteral("AllPolls.db")))) {
        ui.displayMessage(
            QStringLiteral("AllPolls.db does not exist on your system.  No reports were deleted."));
        return;
    }

    ProgressDots dots(ui, LblProcessingSelected, Processing);
    // The callback uses count only to spot the first poll, so the label and blinker appear only
    // once a poll is actually removed; the returned total then replaces it.
    int count = 0;
    try {
        count = deletePollsBetween(toNativePath(folder), begin, end, [&] {
            if (count++ == 0) {
                dots.start();
                ui.setLabelVisible(LblBlink, true);
            }
            dots.step();
        });
    } catch (const ReportError &e) {
        ui.setLabelVisible(LblBlink, false);
        ui.setLabelVisible(LblProcessingSelected, false);
        showError(ui, endSentence(e.message()) + QStringLiteral("  No reports were deleted."));
        return;
    } catch (const DatabaseError &e) {
        ui.setLabelVisible(LblBlink, false);
        ui.setLabelVisible(LblProcessingSelected, false);
        showError(ui, endSentence(e.message()) + QStringLiteral("  No reports were deleted."));
        return;
    }

    // "Done" stays on the label when no poll was found; after a deletion the label is reset to its
    // base text and hidden.
    ui.setLabelText(LblProcessingSelected, QStringLiteral("Done"));
    ui.setLabelVisible(LblBlink, false);
    if (count > 0) {
        ui.displayMessage(QString::number(count) + QStringLiteral(" report entries were deleted between ") +
                          beginText + QStringLiteral(" and ") + endText + u'.');
        ui.setLabelText(LblProcessingSelected, Processing);
        ui.setLabelVisible(LblProcessingSelected, false);
    } else {
        ui.displayMessage(QStringLiteral("No reports between ") + beginText + QStringLiteral(" and ") +
                          endText + QStringLiteral(" were found."));
    }
}

int deletePollsBetween(const QString &folder, const QDate &begin, const QDate &end,
                       const std::function<void()> &perPoll)
{
    // Every table is opened through this one batch and committed once at the end.
    TableBatch batch(folder);
    ParadoxTable &allPolls = batch.open(QStringLiteral("AllPolls"));
    // The fields are bound once and read after each cursor move, giving the current row's values.
    ParadoxField pollId = allPolls.fieldByName(QStringLiteral("Poll ID"));
    ParadoxField pollDate = allPolls.fieldByName(QStringLiteral("Poll Date"));
    ParadoxField rptClass = allPolls.fieldByName(QStringLiteral("EcrRptClass"));
    ParadoxField ecrClass = allPolls.fieldByName(QStringLiteral("EcrClass"));

    // One pass over AllPolls: the polls of the range go, and each report table learns which of
    // its polls went.
    QHash<QString, QString> tableOfClass; // class and register class -> table name
    QHash<QString, TablePolls> byTable;   // lower-case table name -> polls
    int count = 0;
    allPolls.first();
    while (!allPolls.eof()) {
        const QDate day = pollDay(pollDate);
        // One bad date ends the whole run with an exception, before anything is committed.
        if (!day.isValid())
            throw ReportError(QStringLiteral("The Poll Date \"%1\" of poll %2 is not a valid date.")
                                  .arg(pollDate.asString(), pollId.asString()));
        // Both ends of the range are inclusive.
        if (day < begin || day > end) {
            allPolls.next();
            continue;
        }
        ++count;
        const qint64 id = pollId.asInteger();
        const QString cls = rptClass.asString();
        const QString reg = ecrClass.asString();
        // The newline keeps pairs apart that would concatenate alike, such as ("AB","C") and
        // ("A","BC"), as long as neither part holds a newline.
        const QString key = cls + u'\n' + reg;
        auto known = tableOfClass.constFind(key);
        if (known == tableOfClass.constEnd()) {
            // Mapped and checked on disk once per distinct pair; later rows of the same pair use
            // the cached name.
            const QString mapped = ReportClassMap::tableFor(cls, reg, ReportClassMap::Use::Delete);
            known = tableOfClass.insert(key, ReportClassMap::applyCrsFallback(mapped, folder));
        }
        // Keyed in lower case, so names differing only in letter case share one entry; name keeps
        // the spelling seen last.
        TablePolls &polls = byTable[known->toLower()];
        polls.name = *known;
        polls.ids.insert(id);
        if (perPoll)
            perPoll();
        allPolls.deleteRecord(); // the next row is current now: test it without stepping
    }

    // One pass over each report table that holds polls of the range; a missing one is skipped.
    for (const TablePolls &polls : std::as_const(byTable)) {
        // The polls have already gone from AllPolls even when their table is skipped.
        if (polls.name.isEmpty() || !ReportClassMap::tableFileExists(folder, polls.name))
            continue;
        ParadoxTable &report = batch.open(polls.name);
        ParadoxField reportPoll = report.fieldByName(QStringLiteral("Poll ID"));
        report.first();
        // Moves on only when the row is kept, since deleteRecord already makes the next row
        // current.
        while (!report.eof()) {
            if (polls.ids.contains(reportPoll.asInteger()))
                report.deleteRecord();
            else
                report.next();
        }
    }
    // Commits the AllPolls deletions and the report table deletions together.
    batch.commit();
    // The number of polls removed from AllPolls, not the number of report lines removed.
    return count;
}

} // namespace ReportDelete
