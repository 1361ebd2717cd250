#pragma once

#include "base/appstate.h"
#include "base/flowcontext.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

// The unattended cycle that follows the start-up countdown: it drives the same handlers the
// user's clicks drive, in AutoRunMode, collects what happened in the five result lists and
// builds one summary of them.
namespace AutoRun {

// The Archive Categories (base/categorytable.h); the archive and e-mail phases visit them in id order.
using Category = CategoryId;
using ::CategoryCount;

enum class Phase { Archive, Upload, Download, Email };
inline constexpr int PhaseCount = 4;

// The order in which a phase visits the categories.
const std::array<Category, CategoryCount> &phaseOrder(Phase phase);
// Whether a category's key is on in a section of the options.
bool isChosen(const AutoRunSection &section, Category category);
// The flags section that chooses the categories of a phase.
const AutoRunSection &phaseSection(const AutoRunFlags &flags, Phase phase);
// The category's caption ("Log Files", ...).
QString categoryName(Category category);

// One category's handler in one phase; it reports through the result lists as its flow says.
using Runner = std::function<void(FlowContext &ctx)>;

// Which handler the cycle calls for each category in each phase. Registry::standard() gives every
// category its archive rule (archive/categoryrules.h) in the archive and e-mail phases; a chosen
// category without a handler gets an error line.
class Registry {
public:
    void add(Phase phase, Category category, Runner runner);
    const Runner *find(Phase phase, Category category) const;

    // Every handler this program has.
    static Registry standard();

private:
    std::array<std::array<Runner, CategoryCount>, PhaseCount> m_runners;
};

struct CycleHooks {
    // Between the archive and the upload phase: the window brings its FTP Upload page forward.
    std::function<void(FlowContext &ctx)> beforeUpload;
    // After the download phase, before EmailMode: a run without a window waits for its transfers.
    std::function<void(FlowContext &ctx)> afterDownload;
    // After the e-mail phase, before the headers go in: the window marks transfers still running.
    std::function<void(FlowContext &ctx)> beforeSummary;
};

struct CycleResult {
    QString summary;    // lines ended by CR LF, as the summary box shows it
    QStringList errors; // AutoRunErrors as it was at the end
    int archivesMade = 0; // lines of CreatedFiles, EmailedFiles and UploadedFiles
    bool succeeded() const { return errors.isEmpty(); }
};

// Creates the five result lists empty (AutoRunErrors sorted) and clears both mode flags.
void createResultLists(AppState &state);
// Frees the five lists and clears both mode flags.
void freeResultLists(AppState &state);

// Puts each non-empty list's header before its first line and joins the lists: created, CR LF,
// e-mailed, CR LF, uploaded, CR LF, downloaded, CR LF, errors; each line ended by CR LF.
// An error line equal to an earlier one (ignoring case) is listed once. When every list is empty
// (no category was chosen) the summary is NothingChosenLine and CR LF instead of four bare line ends.
QString buildSummary(AppState &state);
inline const QString NothingChosenLine =
    QStringLiteral("Auto Run is on, but no category is chosen in the Auto Run Options, so nothing was done.");

// Runs the cycle from the end of the countdown: AutoRunMode, the archive, upload, download and
// e-mail phases (EmailMode for the last), the summary. The lists are created when the caller has
// not made them yet; they are freed and both flags cleared on every way out, also when an error
// escapes a handler (it is then passed on). Every chosen step is attempted even after failures.
CycleResult runCycle(FlowContext &ctx, const Registry &registry, const CycleHooks &hooks = {});

} // namespace AutoRun
