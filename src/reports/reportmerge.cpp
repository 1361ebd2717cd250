#include "reports/reportmerge.h"

#include "archive/registertype.h"
#include "archive/zipcomponent.h"
#include "base/busyguard.h"
#include "base/flowcontext.h"
#include "base/joblock.h"
#include "base/modalresult.h"
#include "base/sentence.h"
#include "base/settingsfile.h"
#include "base/userinterface.h"
#include "datadirs/datadirectories.h"
#include "paradox/paradoxtable.h"
#include "platform/datetimetext.h"
#include "platform/paths.h"
#include "reports/progressdots.h"
#include "reports/reportclassmap.h"
#include "reports/reportdelete.h"
#include "reports/reportfiles.h"
#include "reports/tablebatch.h"
#include "view/viewingarea.h"

#include <QDir>
#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <optional>

namespace ReportMerge {

namespace {

using ReportDelete::ReportError;

const QString Merging = QStringLiteral("Merging");
const QString ErrorCaption = QStringLiteral("Tessary Archive Agent");
const QString AllPolls = QStringLiteral("AllPolls");
const QString NoAllPollsText =
    QStringLiteral("The archived file does not contain a copy of AllPolls. The merge has been cancelled. ");
const QString MergeFilter =
    QStringLiteral("Report Archives (*.zip)|AllFiles*.zip; Report*.zip|PKZip Archives "
                   "(*.zip)|*.ZIP|Self Extracting Archives (*.exe)|*.EXE|All Files|*.*");
// What the merge takes out of the archive, in order.
const char *const ExtractedMasks[] = {"tEcrRpt*.*", "EcrRpt*.*", "AllPolls.*"};

// The duplicate test compares "Poll Date" values: date and time fields by their instant, text
// without regard to letter case.
QString dateKey(ParadoxField &field)
{
    switch (field.type()) {
    case ParadoxFieldType::Timestamp:
    case ParadoxFieldType::Date:
    case ParadoxFieldType::Time:
        return QString::number(field.asDateTime().toMSecsSinceEpoch());
    default:
        return field.asString().toLower();
    }
}

// Copies the fields of the current source row from position `from` on into the record being
// appended, by position; fields the target table assigns itself keep its value.
void copyByPosition(ParadoxTable &source, ParadoxTable &target, int from, const QString &what)
{
    if (source.fieldCount() > target.fieldCount())
        throw ReportError(QStringLiteral("The archived %1 has %2 fields, the live one %3.")
                              .arg(what)
                              .arg(source.fieldCount())
                              .arg(target.fieldCount()));
    for (int i = from; i < source.fieldCount(); ++i) {
        ParadoxField to = target.field(i);
        if (to.canModify())
            to.setValue(source.field(i).asVariant());
    }
}

// Whether a folder holds a table, by lower-case name, looked up once per name.
struct TablesOf {
    QString folder;
    QHash<QString, bool> known;
    bool has(const QString &name)
    {
        const QString key = name.toLower();
        auto it = known.constFind(key);
        if (it == known.constEnd())
            it = known.insert(key, ReportClassMap::tableFileExists(folder, name));
        return *it;
    }
};

struct TablePlan {
    QString name;                  // as the live folder will know it
    QHash<qint64, qint64> newIdOf; // archived "Poll ID" -> the id the live AllPolls gave it
};

// A field by name, or a clear error naming the table.
ParadoxField requireField(ParadoxTable &table, const QString &name, const QString &where)
{
    if (table.fieldIndex(name) < 0)
        throw ReportError(
            QStringLiteral("The %1 table %2 has no field \"%3\".").arg(where, table.tableName(), name));
    return table.fieldByName(name);
}

} // namespace

QString mergeAreaFolder(const QString &dataDirectory)
{
    return excludeTrailingBackslash(dataDirectory) + QStringLiteral("\\Temporary Merge Area");
}

MergeResult mergeTables(const QString &liveFolder, const QString &mergeArea, const MergeEvents &events)
{
    MergeResult result;
    if (!ReportClassMap::tableFileExists(mergeArea, AllPolls)) {
        result.noAllPolls = true;
        return result;
    }

    TableBatch batch(liveFolder);
    ParadoxTable archived(mergeArea, AllPolls);
    archived.setTextFormats({shortDateFormat(), longTimeFormat()});
    ParadoxTable *live = nullptr;
    if (ReportClassMap::tableFileExists(liveFolder, AllPolls)) {
        archived.open();
        live = &batch.open(AllPolls);
    } else {
        // No live AllPolls: one with the archived table's structure (fields, indexes, and the code
        // page and sort order its text is stored and sorted by). Only an archived
        // table that cannot be read means the archive has none; a failure to write the new one
        // (a full disk) is reported as what it is.
        try {
            archived.open();
        } catch (const DatabaseError &) {
            result.noAllPolls = true;
            return result;
        }
        live = &batch.addLike(AllPolls, archived);
    }
    auto closeArchived = qScopeGuard([&] { archived.discard(); });

    ParadoxField archivedId = requireField(archived, QStringLiteral("Poll ID"), QStringLiteral("archived"));
    ParadoxField archivedDate =
        requireField(archived, QStringLiteral("Poll Date"), QStringLiteral("archived"));
    ParadoxField archivedClass =
        requireField(archived, QStringLiteral("EcrRptClass"), QStringLiteral("archived"));
    ParadoxField archivedRegister =
        requireField(archived, QStringLiteral("EcrClass"), QStringLiteral("archived"));
    ParadoxField liveId = live->field(0);
    ParadoxField liveDate = requireField(*live, QStringLiteral("Poll Date"), QStringLiteral("live"));

    // The polls the live data holds, by "Poll Date": one pass instead of a search per poll.
    QSet<QString> present;
    present.reserve(live->recordCount());
    for (live->first(); !live->eof(); live->next())
        present.insert(dateKey(liveDate));

    // Which report tables each side has (the live side: and will have), asked once per name.
    TablesOf liveTables{liveFolder, {}};
    TablesOf areaTables{mergeArea, {}};
    const auto isReportTable = [](const QString &name) {
        return ReportClassMap::isTableName(name) && name.compare(AllPolls, Qt::CaseInsensitive) != 0;
    };

    QHash<QString, TablePlan> plans; // lower-case live table name -> rows to bring
    QHash<QString, QString> fallbackOf;
    for (archived.first(); !archived.eof(); archived.next()) {
        if (archivedDate.asString().isEmpty()) {
            if (events.skipped)
                events.skipped(archivedId.asString());
            continue;
        }
        const qint64 oldId = archivedId.asInteger();
        QString key;
        try {
            key = dateKey(archivedDate);
        } catch (const DatabaseError &e) {
            throw ReportError(QStringLiteral("Archived poll %1: %2").arg(oldId).arg(e.message()));
        }
        if (present.contains(key))
            continue;

        live->append();
        try {
            copyByPosition(archived, *live, 1, QStringLiteral("AllPolls"));
            live->post();
        } catch (const DatabaseError &e) {
            throw ReportError(QStringLiteral("Archived poll %1 could not be added to AllPolls: %2")
                                  .arg(oldId)
                                  .arg(e.message()));
        }
        const qint64 newId = liveId.asInteger();
        present.insert(key);
        ++result.appended;
        if (events.appended)
            events.appended();

        QString name = ReportClassMap::tableFor(archivedClass.asString(), archivedRegister.asString(),
                                                ReportClassMap::Use::Merge);
        if (!isReportTable(name))
            continue;
        // A table only the archive has arrives in the live folder empty, then takes the rows of
        // the merged polls.
        if (!liveTables.has(name) && areaTables.has(name)) {
            batch.addCopyOf(mergeArea, name);
            liveTables.known[name.toLower()] = true;
        }
        auto fb = fallbackOf.constFind(name.toLower());
        if (fb == fallbackOf.constEnd()) {
            QString fallback = name;
            if (fallback.toUpper().contains(QLatin1String("CRS")) && !liveTables.has(fallback))
                fallback.chop(3);
            fb = fallbackOf.insert(name.toLower(), fallback);
        }
        name = *fb;
        if (!isReportTable(name) || !liveTables.has(name) || !areaTables.has(name))
            continue;
        TablePlan &plan = plans[name.toLower()];
        if (plan.name.isEmpty())
            plan.name = name;
        plan.newIdOf.insert(oldId, newId);
        ++result.merged;
    }

    // One pass over each archived report table, appending the rows of the merged polls.
    for (const TablePlan &plan : std::as_const(plans)) {
        ParadoxTable source(mergeArea, plan.name);
        source.setTextFormats({shortDateFormat(), longTimeFormat()});
        source.open();
        auto closeSource = qScopeGuard([&] { source.discard(); });
        ParadoxTable *target = &batch.open(plan.name); // a table added above is in the batch already
        ParadoxField sourceId = requireField(source, QStringLiteral("Poll ID"), QStringLiteral("archived"));
        ParadoxField targetId = requireField(*target, QStringLiteral("Poll ID"), QStringLiteral("live"));
        for (source.first(); !source.eof(); source.next()) {
            const auto to = plan.newIdOf.constFind(sourceId.asInteger());
            if (to == plan.newIdOf.constEnd())
                continue;
            target->append();
            try {
                targetId.setValue(*to);
                copyByPosition(source, *target, 1, QStringLiteral("table ") + plan.name);
                target->post();
            } catch (const DatabaseError &e) {
                throw ReportError(QStringLiteral("A row of archived poll %1 could not be added to %2: %3")
                                      .arg(to.key())
                                      .arg(plan.name, e.message()));
            }
        }
    }
    batch.commit();
    return result;
}

void clearMergeArea(FlowContext &ctx)
{
    int index = -1;
    QString brand;
    if (!DataDirs::getAliasInfo(ctx.state, index, brand))
        return;
    const QString area = mergeAreaFolder(ctx.state.directoryPaths[index]);
    ProgressDots dots(ctx.ui, LblProcessingMerge, QStringLiteral("Deleting Temporary Files"));
    dots.start();
    ReportFiles::deletePlainFiles(area, {}, [&] { dots.step(); });
    if (directoryExists(area)) {
        ParadoxTable::removeLockFolder(toNativePath(area));
        QDir().rmdir(toNativePath(area));
    }
    ctx.ui.setLabelVisible(LblProcessingMerge, false);
}

void removeAbandonedMergeArea(const QString &dataDirectory)
{
    const QString area = mergeAreaFolder(dataDirectory);
    if (!directoryExists(area))
        return;
    ReportFiles::deletePlainFiles(area, {}, {});
    ParadoxTable::removeLockFolder(toNativePath(area));
    QDir().rmdir(toNativePath(area));
}

void mergeAllPollsReports(FlowContext &ctx)
{
    AppState &state = ctx.state;
    UserInterface &ui = ctx.ui;
    int index = -1;
    QString brand;
    if (!DataDirs::requireAliasInfo(state, ui, index, brand))
        return;
    BusyGuard busy(state);
    if (!busy.acquired())
        return;
    // Every way out: no Merge Area left behind, the window enabled, overwrites asked again. The
    // Merge Area is only touched under the job lock, which another agent's merge may hold.
    std::optional<JobLock> lock;
    auto end = qScopeGuard([&] {
        state.overwriteMode = ModalResult::No;
        ctx.zip.closeArchive();
        try {
            if (!lock || !lock->held())
                lock.emplace(JobLock::tryNow());
            if (lock->held())
                clearMergeArea(ctx);
        } catch (...) {
        }
        ui.setNavigationEnabled(true, PnlMerge);
    });

    if (!ViewingArea::checkLockFiles(ctx, index))
        return;
    if (ui.askYesNo(
            QStringLiteral("This procedure will merge report data between an archived data set and your "
                           "current polling report data set.  The merged data will be added to the end of "
                           "your AllPolls Report Data file.  Do you want to continue?")) != ModalResult::Yes)
        return;
    state.overwriteMode = ModalResult::YesToAll;
    ui.setNavigationEnabled(false, PnlMerge);

    const QString folder = state.directoryPaths[index];
    const QString archive = ui.pickOpenFile(QString(), MergeFilter, QString(),
                                            folder + u'\\' + brand + QStringLiteral(" Archive Folder"));
    if (archive.isEmpty())
        return;
    if (!archive.contains(QLatin1String("AllFiles")) && !archive.contains(QLatin1String("Report"))) {
        ui.displayMessage(
            QStringLiteral("File name does not conform to specified naming conventions.  Please select "
                           "an all file or a report file archive."));
        return;
    }

    // Held until the merged tables are in place: no archive copies them half-changed, and no
    // other agent changes them meanwhile.
    lock.emplace(ctx, LblProcessingMerge);
    if (!lock->held()) {
        ui.displayMessage(lock->failureText());
        return;
    }
    TableBatch::removeLeftovers(toNativePath(folder));

    const QString area = mergeAreaFolder(folder);
    try {
        // The archive must open, and every table in it must come out whole, before anything changes.
        if (!fileExists(archive))
            throw ZipError(QStringLiteral("The archive %1 does not exist.").arg(archive));
        ctx.zip.setFileName(archive);
        // A zip bomb is refused before anything is written.
        QList<ZipEntry> writing;
        for (const char *mask : ExtractedMasks)
            writing += ctx.zip.entries(QLatin1String(mask));
        ctx.zip.checkExtraction(writing, area);
        if (!RegisterType::confirm(ui, RegisterType::ofEntries(ctx.zip.entries()), brand,
                                   RegisterType::Operation::Merge))
            return;
        if (!forceDirectories(area))
            throw ZipError(QStringLiteral("The folder %1 cannot be made.").arg(area));
        const QStringList stayed = ReportFiles::deletePlainFiles(area, {}, {});
        if (!stayed.isEmpty())
            throw ZipError(QStringLiteral("These files of %1 cannot be deleted: %2.")
                               .arg(area, stayed.join(QStringLiteral(", "))));
        state.wrongPassword = false;
        state.passwordWarned = false;
        // Encrypted archives open with the password the restores use.
        QString secretError;
        const std::optional<QString> password = Settings::readZipPassword(ctx.settings, &secretError);
        if (!password)
            throw ZipError(secretError);
        if (!password->isEmpty())
            ctx.zip.setPassword(*password);
        ctx.zip.setBaseDirectory(area);
        QStringList failed;
        for (const char *mask : ExtractedMasks)
            failed << ctx.zip.extractFiles(QLatin1String(mask)).failed;
        ctx.zip.resetMeter();
        // An entry the password did not open is not written; one it opened to junk fails its
        // check and raises above. The need-password handler has said so once already.
        if (!failed.isEmpty()) {
            if (state.passwordWarned) {
                ui.displayMessage(QStringLiteral("No reports were merged."));
                return;
            }
            throw ZipError(QStringLiteral("The archive %1 cannot be read: wrong password or damaged archive.")
                               .arg(archive));
        }
    } catch (const ZipError &e) {
        ui.platformMessageBox(endSentence(e.message()) + QStringLiteral("  No reports were merged."), ErrorCaption,
                              UserInterface::MbOk, UserInterface::MbIconError);
        return;
    }

    if (ui.askYesNo(
            QStringLiteral("Your archived files have been extracted.  The software will now attempt to merge "
                           "your report files.  This process may take several minutes.  Are you sure you "
                           "want to continue?")) != ModalResult::Yes)
        return;

    ProgressDots dots(ui, LblProcessingMerge, Merging);
    dots.start();
    MergeResult result;
    try {
        MergeEvents events;
        events.skipped = [&](const QString &id) {
            ui.displayMessage(QStringLiteral("Record: ") + id + QStringLiteral(" was ") +
                              QStringLiteral("skipped due to invalid Poll Date values."));
        };
        events.appended = [&] { dots.step(); };
        result = mergeTables(toNativePath(folder), toNativePath(area), events);
    } catch (const ReportError &e) {
        ui.setLabelVisible(LblProcessingMerge, false);
        ui.platformMessageBox(endSentence(e.message()) + QStringLiteral("  No reports were merged."), ErrorCaption,
                              UserInterface::MbOk, UserInterface::MbIconError);
        return;
    } catch (const DatabaseError &e) {
        ui.setLabelVisible(LblProcessingMerge, false);
        ui.platformMessageBox(endSentence(e.message()) + QStringLiteral("  No reports were merged."), ErrorCaption,
                              UserInterface::MbOk, UserInterface::MbIconError);
        return;
    }
    ui.setLabelVisible(LblProcessingMerge, false);
    if (result.noAllPolls) {
        ui.displayMessage(NoAllPollsText);
        return;
    }
    if (result.merged > 0)
        ui.displayMessage(QString::number(result.merged) + QStringLiteral(" report entries were merged."));
    else
        ui.displayMessage(QStringLiteral("No reports were merged."));
}

} // namespace ReportMerge
