/*
 * Runs the unattended cycle over the result lists kept in AppState. runCycle sets AutoRunMode and
 * runs the archive, upload, download and e-mail phases through runPhase, which walks the phase's
 * category order, skips categories whose flag is off in that phase's section, and calls the
 * Registry's runner or adds a NOT AVAILABLE error line. The handlers append to the optional lists;
 * runCycle creates them when any is missing, and a guard object frees them and clears both mode
 * flags on every exit. buildSummary then puts headers on the non-empty lists and joins everything
 * with CR LF, listing repeated error lines once.
 */
#include "autorun/autoruncycle.h"

#include "archive/archivejob.h"
#include "archive/categoryrules.h"
#include "archive/retention.h"
#include "datadirs/datadirectories.h"

#include <QSet>

namespace AutoRun {

namespace {

const QString CrLf = QStringLiteral("\r\n");

// Ends every line with CR LF, so {"a", "b"} gives "a\r\nb\r\n" and an empty list gives an empty
// string.
QString listText(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + CrLf;
    return text;
}

// Lines in their order, each only once (compared without regard to case).
QStringList uniqueLines(const QStringList &lines)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString &line : lines) {
        // The case-folded text is the key, so of "Error X" and "ERROR x" only the first spelling
        // is kept.
        if (!seen.contains(line.toCaseFolded())) {
            seen.insert(line.toCaseFolded());
            result.append(line);
        }
    }
    return result;
}

void insertHeader(std::optional<QStringList> &list, const QString &header)
{
    // An absent or empty list gets no header and adds nothing to the summary except the separating
    // CR LF.
    if (list && !list->isEmpty())
        list->prepend(header);
}

// The old archives the retention rules removed: a block of its own before the errors, only when
// there are any.
QString removedText(const AppState &state)
{
    if (!state.removedFiles || state.removedFiles->isEmpty())
        return {};
    // The trailing extra CR LF leaves a blank line between the removals and the error lines that
    // follow.
    return listText(QStringList{Retention::removedHeader()} + *state.removedFiles) + CrLf;
}

QString phaseVerb(Phase phase)
{
    switch (phase) {
    case Phase::Archive:
        return QStringLiteral("Archiving");
    case Phase::Upload:
        return QStringLiteral("FTP Uploading");
    case Phase::Download:
        return QStringLiteral("FTP Downloading");
    case Phase::Email:
        return QStringLiteral("Emailing");
    }
    // Reached only for a value outside the enumerators; the caption is then empty.
    return {};
}

// Categories run one after another in the phase's order; a runner that fails only adds lines, so
// the later categories still run.
void runPhase(FlowContext &ctx, const Registry &registry, Phase phase)
{
    const AutoRunSection &section = phaseSection(ctx.state.autoRun, phase);
    for (const Category category : phaseOrder(phase)) {
        if (!isChosen(section, category))
            continue;
        if (const Runner *runner = registry.find(phase, category)) {
            (*runner)(ctx);
        } else {
            // Chosen but not handled by this version: said in the summary, never skipped quietly.
            DataDirs::addAutoRunError(ctx.state,
                                      QStringLiteral("ERROR: Auto %1 %2: NOT AVAILABLE IN THIS VERSION")
                                          .arg(phaseVerb(phase), categoryName(category)));
        }
    }
}

} // namespace

const std::array<Category, CategoryCount> &phaseOrder(Phase phase)
{
    // Only the upload phase has its own order; archive, download and e-mail all use the key order.
    return phase == Phase::Upload ? CategoryTable::uploadOrder() : CategoryTable::keyOrder();
}

bool isChosen(const AutoRunSection &section, Category category)
{
    // The table row holds a pointer to the bool member of AutoRunSection that carries this
    // category's flag.
    return section.*CategoryTable::row(category).chosen;
}

const AutoRunSection &phaseSection(const AutoRunFlags &flags, Phase phase)
{
    switch (phase) {
    case Phase::Archive:
        return flags.run;
    case Phase::Upload:
        return flags.up;
    case Phase::Download:
        return flags.down;
    case Phase::Email:
        return flags.email;
    }
    // Fallback for a value outside the enumerators: the archive flags.
    return flags.run;
}

QString categoryName(Category category)
{
    return CategoryTable::caption(category);
}

void Registry::add(Phase phase, Category category, Runner runner)
{
    // A later add for the same phase and category replaces the earlier runner.
    m_runners[int(phase)][int(category)] = std::move(runner);
}

const Runner *Registry::find(Phase phase, Category category) const
{
    const Runner &runner = m_runners[int(phase)][int(category)];
    // An empty std::function counts as no handler, so runPhase writes the NOT AVAILABLE line for
    // it.
    return runner ? &runner : nullptr;
}

Registry Registry::standard()
{
    Registry registry;
    // The e-mail phase runs the same archive handlers in EmailMode ("EMail All" presses "Archive
    // All" for the PLU/UPC files).
    for (const Phase phase : {Phase::Archive, Phase::Email}) {
        for (const Category category : CategoryTable::keyOrder())
            registry.add(phase, category, [&rule = archiveRule(category)](FlowContext &ctx) { ArchiveJob::run(ctx, rule); });
    }
    return registry;
}

void createResultLists(AppState &state)
{
    // emplace replaces any existing list with an empty one, discarding lines from an earlier run.
    state.createdFiles.emplace();
    state.emailedFiles.emplace();
    state.uploadedFiles.emplace();
    state.downloadedFiles.emplace();
    state.autoRunErrors.emplace();
    state.removedFiles.emplace();
    state.autoRunMode = false;
    state.emailMode = false;
}

void freeResultLists(AppState &state)
{
    // reset makes the lists absent; the readers here treat an absent list as empty.
    state.createdFiles.reset();
    state.emailedFiles.reset();
    state.uploadedFiles.reset();
    state.downloadedFiles.reset();
    state.autoRunErrors.reset();
    state.removedFiles.reset();
    state.autoRunMode = false;
    state.emailMode = false;
}

QString buildSummary(AppState &state)
{
    // The headers go into the state's lists themselves, so each call adds another header line to
    // every non-empty list.
    insertHeader(state.createdFiles, QStringLiteral("Auto Run has created these files: "));
    insertHeader(state.emailedFiles, QStringLiteral("Auto Run has Emailed these files: "));
    insertHeader(state.uploadedFiles, QStringLiteral("Auto Run has Uploaded these files: "));
    insertHeader(state.downloadedFiles, QStringLiteral("Auto Run has Downloaded these files: "));

    // Error lines get no header, and removals are added through removedText rather than here.
    const QStringList errors = uniqueLines(state.autoRunErrors.value_or(QStringList()));
    const auto empty = [](const std::optional<QStringList> &list) { return !list || list->isEmpty(); };
    if (empty(state.createdFiles) && empty(state.emailedFiles) && empty(state.uploadedFiles) &&
        empty(state.downloadedFiles) && errors.isEmpty())
        return NothingChosenLine + CrLf;
    // With only one created file the result is the header line, the file line, then four bare CR
    // LFs, then the removals and errors.
    return listText(state.createdFiles.value_or(QStringList())) + CrLf +
           listText(state.emailedFiles.value_or(QStringList())) + CrLf +
           listText(state.uploadedFiles.value_or(QStringList())) + CrLf +
           listText(state.downloadedFiles.value_or(QStringList())) + CrLf + removedText(state) + listText(errors);
}

CycleResult runCycle(FlowContext &ctx, const Registry &registry, const CycleHooks &hooks)
{
    AppState &state = ctx.state;
    // The destructor runs on a normal return and also when a handler throws, so the lists never
    // stay behind after a cycle.
    struct Release {
        AppState &state;
        ~Release() { freeResultLists(state); }
    } release{state};

    // When any one of the five lists is missing, all of them are recreated empty, and anything the
    // caller put in the others is lost.
    if (!state.createdFiles || !state.emailedFiles || !state.uploadedFiles || !state.downloadedFiles ||
        !state.autoRunErrors)
        createResultLists(state);

    state.autoRunMode = true;
    runPhase(ctx, registry, Phase::Archive);
    if (hooks.beforeUpload)
        hooks.beforeUpload(ctx);
    runPhase(ctx, registry, Phase::Upload);
    runPhase(ctx, registry, Phase::Download);
    if (hooks.afterDownload)
        hooks.afterDownload(ctx);
    // EmailMode is switched on only now, so the same archive handlers that ran in the first phase
    // take their e-mail path here.
    state.emailMode = true;
    runPhase(ctx, registry, Phase::Email);
    if (hooks.beforeSummary)
        hooks.beforeSummary(ctx);

    CycleResult result;
    result.errors = uniqueLines(state.autoRunErrors.value_or(QStringList()));
    // Counted before buildSummary adds its headers; downloaded files are not counted.
    for (const auto *list : {&state.createdFiles, &state.emailedFiles, &state.uploadedFiles})
        result.archivesMade += list->has_value() ? int((*list)->size()) : 0;
    // Built while the lists still exist; Release frees them only after this return value is made.
    result.summary = buildSummary(state);
    return result;
}

} // namespace AutoRun
