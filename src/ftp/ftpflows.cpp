/*
 * Turns a click on an FTP upload or download item into a started transfer, without waiting for it
 * to finish. For an upload, uploadCategory rewrites a category's archive rule so that
 * ArchiveJob::run builds the archive in an FTP Upload folder. startUpload then reads the [FTP]
 * settings, resolves the site and its password, and hands the archive to the station's
 * tFtpControl. A download resolves its folder with downloadFolder, applies the custom download
 * path and the filter flags, then starts the same way. Each call reports back through a Started
 * value, and failures are shown through the UI or listed as AppState error lines.
 */
#include "ftp/ftpflows.h"

#include "archive/categoryrules.h"
#include "archive/programidarchive.h"
#include "base/contact.h"
#include "base/userinterface.h"
#include "datadirs/datadirectories.h"
#include "ftp/ftpselect.h"
#include "ftp/tftpcontrol.h"
#include "platform/paths.h"

#include <memory>

namespace FtpFlows {

namespace {

using enum CategoryId;

// The sibling products' fixed FTP folders.
struct SiblingFolders {
    CategoryId category;
    const char *upload;
    const char *download;
};
// Searched in order by siblingFolders. A category missing from this table makes captureUpload
// start nothing and makes downloadFolder return an empty path.
constexpr SiblingFolders Siblings[] = {
    {Capture, SnapwellUploadFolder, SnapwellDownloadFolder},
    {Ferrow, FerrowUploadFolder, FerrowDownloadFolder},
    {Brackwater, BrackwaterUploadFolder, BrackwaterDownloadFolder},
};

// Returns a pointer into the static table, so the pointer stays valid for the program's life.
// Returns null for any category that is not a sibling product.
const SiblingFolders *siblingFolders(CategoryId id)
{
    for (const SiblingFolders &sibling : Siblings)
        if (sibling.category == id)
            return &sibling;
    return nullptr;
}

// Builds the upload's error line from a category word. For example, "PLU" gives "ERROR: Auto FTP
// Archiving PLU Files".
QString failedLine(const QString &word)
{
    return QStringLiteral("ERROR: Auto FTP Archiving %1 Files").arg(word);
}

// Compares whole lines, ignoring case. Returns false when the state keeps no error list.
bool hasLine(const AppState &state, const QString &line)
{
    return state.autoRunErrors && state.autoRunErrors->contains(line, Qt::CaseInsensitive);
}

// Removes only the first match (ignoring case), so a line listed twice keeps one copy. Does
// nothing when there is no list.
void removeLine(AppState &state, const QString &line)
{
    if (!state.autoRunErrors)
        return;
    for (qsizetype i = 0; i < state.autoRunErrors->size(); ++i) {
        if (QString::compare(state.autoRunErrors->at(i), line, Qt::CaseInsensitive) == 0) {
            state.autoRunErrors->removeAt(i);
            return;
        }
    }
}

// Runs a hook of the archive category that reports its own failure with the archive flow's line,
// and puts the upload's line in its place.
template <typename Hook, typename... Args>
bool withUploadLine(const Hook &hook, const QString &archiveLine, const QString &uploadLine,
                    FlowContext &ctx, Args &...args)
{
    // This is recorded before the hook runs, so a line the archive flow had listed before this
    // call is not removed afterwards.
    const bool had = hasLine(ctx.state, archiveLine);
    const bool ok = hook(ctx, args...);
    // The swap happens only on failure in Auto Run Mode, and only when the rule has a failure
    // line. A successful hook, or any interactive run, leaves the list untouched.
    if (!ok && ctx.state.autoRunMode && !archiveLine.isEmpty()) {
        // The archive line is dropped only if this hook added it. The upload line is then added,
        // so the list names the upload as what failed.
        if (!had)
            removeLine(ctx.state, archiveLine);
        DataDirs::addAutoRunError(ctx.state, uploadLine);
    }
    return ok;
}

void addLine(std::optional<QStringList> &list, const QString &line)
{
    if (list)
        list->append(line);
}

// The custom site's saved password. When the Settings File says one was saved but the store
// cannot give it, the transfer is refused (reported) instead of logging in with another one.
bool readSitePassword(FlowContext &ctx, const Settings::FtpSettings &ftp, QString *password, Started &started)
{
    // The default site uses the fixed support address as its password (see siteOf), so nothing is
    // read from the store for it.
    if (ftp.custom != 1)
        return true;
    QString error;
    // When readSecret gives no value, the text it leaves in error becomes the refusal reason.
    const std::optional<QString> saved =
        ctx.settings.readSecret(Settings::SectionFtp, Settings::KeyPassword, Settings::FtpSettings().password, &error);
    if (saved) {
        *password = *saved;
        return true;
    }
    started.kind = Started::Refused;
    started.reason = error;
    // Outside Auto Run Mode the user is told at once. In Auto Run Mode, only the Refused kind and
    // its reason go back to the caller.
    if (!ctx.state.autoRunMode)
        ctx.ui.displayMessage(error);
    return false;
}

// The transfer of an upload flow; the archive name may be empty (nothing was made), and the row
// then ends with "Error Achiving Files".
Started startUpload(FlowContext &ctx, FtpStation &station, const QString &caption, const QString &localFolder,
                    const QString &brand, const QString &name, bool lineFirst)
{
    // The settings are read afresh on each upload, so changes to the FTP options take effect on
    // the next click.
    const Settings::FtpSettings ftp = Settings::readFtpSection(ctx.settings);
    Site site = siteOf(ftp);
    Started started;
    started.name = name;
    // Joins the url and the path with nothing between them, after the archive name and " to ". The
    // line is built before the password check, so a refused upload still carries it.
    started.line = name + QStringLiteral(" to ") + site.url + site.path;
    if (!readSitePassword(ctx, ftp, &site.password, started))
        return started;
    started.kind = Started::Transfer;
    // lineFirst chooses whether the list line goes in before or after StartUpload. captureUpload
    // passes false, and the other uploads pass true.
    if (lineFirst)
        addLine(ctx.state.uploadedFiles, started.line);
    station.control.setPassiveMode(site.passive);
    station.control.setSecurity(site.security, site.caFile);
    // The local folder always gets a trailing backslash. brand is empty for Inventory and sibling
    // uploads.
    station.control.StartUpload(station.records, site.url, site.userName, site.password, QString(), caption,
                                includeTrailingBackslash(localFolder), site.path, brand, name);
    // Fetches the transfer StartUpload just queued by the control's latest sequence number.
    // Nothing may start another transfer on this control between the two calls.
    started.transfer = station.control.transfer(station.control.lastSeq());
    if (!lineFirst)
        addLine(ctx.state.uploadedFiles, started.line);
    return started;
}

// An archive that failed its check before sending: the job listed why; no transfer starts.
Started notSent(const ArchiveOutcome &outcome)
{
    // Leaves kind as Nothing and line empty, so the caller sees no transfer, only the name and the
    // reason.
    Started started;
    started.name = outcome.archiveName;
    started.reason = QStringLiteral("the archive failed its check: ") + outcome.error;
    return started;
}

// With onlyForCustomSite set, the default site gets an empty name, so a label built from it starts
// with "_".
QString customName(const FlowContext &ctx, bool onlyForCustomSite)
{
    const Settings::FtpSettings ftp = Settings::readFtpSection(ctx.settings);
    if (onlyForCustomSite && ftp.custom != 1)
        return {};
    return ftp.customName;
}

// Where the archive was built, or where it would have been: the upload reads it from there.
QString archiveFolderOf(const ArchiveOutcome &outcome, const QString &fallback)
{
    // The built archive's own folder wins over the fallback, since the placeArchive hook may have
    // moved it. The fallback covers a run that produced no archive path.
    return outcome.archivePath.isEmpty() ? fallback : extractFilePath(outcome.archivePath);
}

} // namespace

// Passive mode, security and the CA file come from the settings for both sites. For the default
// site, the user name and path come from a default-constructed FtpSettings instead of the file.
Site siteOf(const Settings::FtpSettings &ftp)
{
    Site site;
    site.passive = ftp.passive;
    site.security = ftpSecurity(ftp.security);
    site.caFile = ftp.caFile;
    if (ftp.custom == 1) {
        site.url = ftp.url;
        site.userName = ftp.userName;
        site.password = ftp.password;
        site.path = ftp.path;
    } else {
        const Settings::FtpSettings defaults;
        site.url = QString::fromLatin1(Contact::FtpSite);
        site.userName = defaults.userName;
        site.password = QString::fromLatin1(Contact::SupportEmail);
        site.path = defaults.path;
    }
    return site;
}

const QStringList &itemTexts()
{
    // Built once, on the first call, in the category table's row order. Every later call returns
    // the same list.
    static const QStringList items = [] {
        QStringList list;
        for (const CategoryRow &row : CategoryTable::rows())
            list.append(QString::fromLatin1(row.caption));
        return list;
    }();
    return items;
}

ArchiveCategory uploadCategory(const ArchiveCategory &base, const QString &label, const QString &word,
                               std::function<void(FlowContext &ctx, ArchiveSite &site)> place)
{
    // Works on a copy, so the category's own archive rule stays unchanged for its plain archive
    // flow.
    ArchiveCategory c = base;
    // The label goes in front of the rule's prefix. For example, label "Site_North" and prefix
    // "Log" give "Site_NorthLog".
    c.prefix = label + base.prefix;
    // The FTP page stays in front; the navigation bar and the directory choice are disabled.
    c.panel = UiPanel::None;
    c.bringsPanelToFront = false;
    // Only a rule that already shows a processing label gets the FTP one. A rule without one stays
    // without.
    if (c.processingLabel)
        c.processingLabel = UiLabel::ProcessingFTP;
    c.processingLabelEmail.reset();
    // The archive must stay on disk, because the upload reads it from there after the job ends.
    c.keepsArchive = true;
    c.placeArchive = [place = std::move(place)](FlowContext &ctx, ArchiveSite &site) {
        // Compared before place runs. If the base folder was the archive folder, it follows the
        // archive to its new folder; otherwise the rule's base folder is kept.
        const bool baseIsArchive = site.baseFolder == excludeTrailingBackslash(site.archiveFolder);
        place(ctx, site);
        if (baseIsArchive)
            site.baseFolder = excludeTrailingBackslash(site.archiveFolder);
    };
    // The rule's own failure line is captured before the texts are rewritten, because the wrapped
    // hooks search for this exact line to replace.
    const QString archiveLine = base.texts.failed;
    // An empty word, as pluUpload passes, keeps the rule's failure and no-files texts. The archive
    // line and the upload line are then the same.
    if (!word.isEmpty()) {
        c.texts.failed = failedLine(word);
        // For example, the word "Log" gives "ERROR: Auto FTP Archiving Log Files: NO FILES".
        c.texts.noFiles = c.texts.failed + QStringLiteral(": NO FILES");
    }
    const QString uploadLine = c.texts.failed;
    // A hook is wrapped only if the rule has one. The lambdas hold copies of both lines, so they
    // outlive this call.
    if (base.beforeBusy) {
        c.beforeBusy = [hook = base.beforeBusy, archiveLine, uploadLine](FlowContext &ctx, ArchiveOutcome &outcome) {
            return withUploadLine(hook, archiveLine, uploadLine, ctx, outcome);
        };
    }
    if (base.resolveSite) {
        c.resolveSite = [hook = base.resolveSite, archiveLine, uploadLine](FlowContext &ctx, ArchiveSite &site) {
            return withUploadLine(hook, archiveLine, uploadLine, ctx, site);
        };
    }
    return c;
}

Started uploadListItem(FlowContext &ctx, FtpStation &station, const QString &item)
{
    // An unknown caption gives a default Started: kind Nothing, with no name and no reason.
    const std::optional<CategoryId> id = CategoryTable::byCaption(item);
    return id ? uploadListItem(ctx, station, *id) : Started();
}

Started uploadListItem(FlowContext &ctx, FtpStation &station, CategoryId id)
{
    Started started;
    const CategoryRow &row = CategoryTable::row(id);
    if (row.sidePanel) {
        started.kind = Started::SidePanel;
        return started;
    }
    AppState &state = ctx.state;
    // Here the custom name is used even for the default site, unlike in captureUpload and
    // pluUpload.
    const QString name = customName(ctx, false);
    const QString caption = CategoryTable::caption(id);
    const QString word = CategoryTable::lineWord(id);
    const ArchiveCategory &rule = archiveRule(id);

    switch (row.source) {
    case CategorySource::DataDirectory: {
        int index = -1;
        QString brand;
        DataDirs::getAliasInfo(state, index, brand);
        // No Data Directory: nothing to archive and no folder to upload from, so no transfer. Log
        // Files says so with its archive line.
        const QString noDirectoryLine = id == Log ? rule.texts.failed : failedLine(word);
        // The index < 0 check also stops the flow when requireSelectedDirectory passes, so
        // directoryPaths is never indexed with -1.
        if (!DataDirs::requireSelectedDirectory(state, ctx.ui, noDirectoryLine) || index < 0) {
            started.reason = QStringLiteral("no data directory is selected");
            return started;
        }
        // For example, path "D:\Data" and brand "North" give "D:\Data\North FTP Upload\".
        const QString folder =
            includeTrailingBackslash(state.directoryPaths[index]) + brand + QStringLiteral(" FTP Upload\\");
        ctx.ui.bringPanelToFront(UiPanel::FTP);
        const ArchiveCategory category =
            uploadCategory(rule, name + u'_' + brand, word,
                           [folder](FlowContext &, ArchiveSite &site) { site.archiveFolder = folder; });
        const ArchiveOutcome outcome = ArchiveJob::run(ctx, category);
        // The FTP page is brought to the front again after the job, so it ends in front however
        // the job left the window.
        ctx.ui.bringPanelToFront(UiPanel::FTP);
        // Only an archive that failed its check is held back. A run that made no archive (empty
        // name) still goes on to startUpload.
        if (outcome.unverified)
            return notSent(outcome);
        return startUpload(ctx, station, caption, archiveFolderOf(outcome, folder), brand, outcome.archiveName, true);
    }
    case CategorySource::Inventory: {
        ctx.ui.bringPanelToFront(UiPanel::FTP);
        const ArchiveCategory category = uploadCategory(rule, name, word, [](FlowContext &, ArchiveSite &site) {
            // The Inventory folder is placed under the job's source folder, not under a Data
            // Directory.
            site.archiveFolder = includeTrailingBackslash(site.sourceFolder) + QStringLiteral("Inventory FTP Upload\\");
        });
        const ArchiveOutcome outcome = ArchiveJob::run(ctx, category);
        ctx.ui.bringPanelToFront(UiPanel::FTP);
        // The fallback uses the last alias slot's path, the same base downloadFolder uses for
        // Inventory. It is used only when the job reports no archive path.
        const QString fallback = includeTrailingBackslash(state.directoryPaths[AppState::AliasCount - 1]) +
                                 QStringLiteral("Inventory FTP Upload\\");
        if (outcome.unverified)
            return notSent(outcome);
        return startUpload(ctx, station, caption, archiveFolderOf(outcome, fallback), QString(), outcome.archiveName,
                           true);
    }
    case CategorySource::Sibling:
        return captureUpload(ctx, station, id);
    }
    return started;
}

Started captureUpload(FlowContext &ctx, FtpStation &station, CaptureProduct product)
{
    // Any value that is not Snapwell or Ferrow leaves the switch and uploads as Brackwater.
    switch (product) {
    case CaptureProduct::Snapwell:
        return captureUpload(ctx, station, Capture);
    case CaptureProduct::Ferrow:
        return captureUpload(ctx, station, Ferrow);
    case CaptureProduct::Brackwater:
        break;
    }
    return captureUpload(ctx, station, Brackwater);
}

Started captureUpload(FlowContext &ctx, FtpStation &station, CategoryId id)
{
    const SiblingFolders *sibling = siblingFolders(id);
    if (!sibling)
        return {};
    // The label is the custom name followed by "_", or just "_" for the default site.
    const QString label = customName(ctx, true) + u'_';
    // The fixed folder is both where the job is told to build and where the upload reads from.
    // archiveFolderOf is not consulted.
    const QString folder = QString::fromLatin1(sibling->upload);
    ctx.ui.bringPanelToFront(UiPanel::FTP);
    const ArchiveCategory category = uploadCategory(archiveRule(id), label, CategoryTable::lineWord(id),
                                                    [folder](FlowContext &, ArchiveSite &site) { site.archiveFolder = folder; });
    const ArchiveOutcome outcome = ArchiveJob::run(ctx, category);
    if (outcome.unverified)
        return notSent(outcome);
    return startUpload(ctx, station, CategoryTable::caption(id), folder, QString(), outcome.archiveName, false);
}

bool fillProgramIds(FlowContext &ctx, const std::function<void(const QStringList &items)> &showItems)
{
    // A failed Program ID listing reports with the PLU upload line, and no panel is brought to the
    // front.
    return ProgramIdArchive::fillProgramIdList(ctx, showItems, UiPanel::None, failedLine(QStringLiteral("PLU")));
}

Started pluUpload(FlowContext &ctx, FtpStation &station, const QStringList &checkedIds)
{
    Started started;
    AppState &state = ctx.state;
    // The name is empty for the default site, so the label becomes "_" plus the brand.
    const QString name = customName(ctx, true);
    int index = -1;
    QString brand;
    // The message in every mode, as the PLU/UPC archive flows give it.
    if (!DataDirs::requireAliasInfo(state, ctx.ui, index, brand)) {
        started.reason = QStringLiteral("no data directory is selected");
        return started;
    }
    const QString folder =
        includeTrailingBackslash(state.directoryPaths[index]) + brand + QStringLiteral(" FTP Upload\\");
    ArchiveCategory category = uploadCategory(ProgramIdArchive::selectedPluFiles(checkedIds), name + u'_' + brand,
                                              QString(), [folder](FlowContext &, ArchiveSite &site) {
                                                  site.archiveFolder = folder;
                                              });
    // Only the no-files text is replaced. With the empty word, the failure line stays that of the
    // selected-files rule.
    category.texts.noFiles = QStringLiteral("ERROR: Auto Ftp Archiving PLU Files: NO FILES");
    const ArchiveOutcome outcome = ArchiveJob::run(ctx, category);
    ctx.ui.bringPanelToFront(UiPanel::FTP);
    if (outcome.unverified)
        return notSent(outcome);
    // The row's caption is "PLU", so a download of "PLU/UPC Files" never waits behind it.
    return startUpload(ctx, station, QStringLiteral("PLU"), archiveFolderOf(outcome, folder), brand,
                       outcome.archiveName, true);
}

QString downloadFolder(const AppState &state, CategoryId id, QString *brand)
{
    // brand is cleared first, so Inventory and sibling categories hand an empty brand to the
    // transfer.
    if (brand)
        brand->clear();
    switch (CategoryTable::row(id).source) {
    case CategorySource::Inventory:
        // Inventory always uses the last alias slot's path, whether or not a Data Directory is
        // selected.
        return includeTrailingBackslash(state.directoryPaths[AppState::AliasCount - 1]) +
               QStringLiteral("Inventory FTP Download");
    case CategorySource::Sibling: {
        const SiblingFolders *sibling = siblingFolders(id);
        return sibling ? QString::fromLatin1(sibling->download) : QString();
    }
    case CategorySource::DataDirectory:
        break;
    }
    int index = -1;
    QString word;
    // A failed getAliasInfo or a negative index gives an empty folder, which downloadListItem
    // reports as no directory selected.
    if (!DataDirs::getAliasInfo(state, index, word) || index < 0)
        return {};
    if (brand)
        *brand = word;
    // For example, "D:\Data" and "North" give "D:\Data\North FTP Download", with no final
    // backslash.
    return includeTrailingBackslash(state.directoryPaths[index]) + word + QStringLiteral(" FTP Download");
}

Started downloadListItem(FlowContext &ctx, FtpStation &station, const QString &item)
{
    const std::optional<CategoryId> id = CategoryTable::byCaption(item);
    if (id)
        return downloadListItem(ctx, station, *id);
    // An unknown caption returns kind Nothing with the text as name and no reason.
    Started started;
    started.name = item;
    return started;
}

Started downloadListItem(FlowContext &ctx, FtpStation &station, CategoryId id)
{
    const QString item = CategoryTable::caption(id);
    Started started;
    started.name = item;
    AppState &state = ctx.state;
    QString brand;
    QString folder = downloadFolder(state, id, &brand);
    if (folder.isEmpty()) {
        // A Data Directory category with none selected: there is no folder to download into.
        DataDirs::requireSelectedDirectory(
            state, ctx.ui, QStringLiteral("ERROR: Auto FTP Downloading %1: NO DATA DIRECTORY").arg(item));
        started.reason = QStringLiteral("no data directory is selected");
        return started;
    }
    // The line is listed before any refusal below, so a refused download still leaves it in the
    // list. It names the category folder even if DownCust replaces that folder later.
    started.line = item + QStringLiteral(" to ") + folder;
    addLine(state.downloadedFiles, started.line);

    const Settings::FtpSettings ftp = Settings::readFtpSection(ctx.settings);
    // Downloads only ever go to the custom site. This message is shown in every mode, Auto Run
    // included.
    if (ftp.custom != 1) {
        started.kind = Started::Refused;
        started.reason = QStringLiteral("Cannot Download from Default Site!");
        ctx.ui.displayMessage(started.reason);
        return started;
    }
    QString password;
    if (!readSitePassword(ctx, ftp, &password, started))
        return started;
    // The download settings are looked up by the category folder, before DownCust can replace it.
    const Settings::FtpDownSettings down = Settings::readFtpDownSection(ctx.settings, folder);
    if (down.downCust == 1) {
        // No folder (or no full path) would put the files into the root of whatever drive is current.
        if (!isUsableFolderPath(down.downPath)) {
            started.kind = Started::Refused;
            started.reason = QStringLiteral("the Custom Data Path \"%1\" cannot be used").arg(down.downPath);
            // In Auto Run Mode the cycle turns the refusal into its error line.
            if (!state.autoRunMode)
                ctx.ui.displayMessage(QStringLiteral("The Custom Data Path \"%1\" is not a folder files can be "
                                                     "downloaded to (it is empty, not a full path, or holds "
                                                     "characters Windows does not allow). Please choose the "
                                                     "download path again under FTP Options.")
                                          .arg(down.downPath));
            return started;
        }
        // The custom path replaces only the folder used for the transfer; started.line keeps the
        // category folder.
        folder = down.downPath;
    }

    using namespace FtpDownloadFlag;
    // Each enabled filter sets its own bit. For example, today and byName together give
    // Today|ByName and leave the other bits clear.
    const quint8 flags = quint8((down.all ? AllDates : 0) | (down.today ? Today : 0) |
                                (down.yesterday ? Yesterday : 0) | (down.prevWeek ? PrevWeek : 0) |
                                (down.byName ? ByName : 0));
    // The shared pointer lets the transfer keep the name list alive for as long as it holds it.
    auto names = std::make_shared<QStringList>(down.names);
    station.control.setPassiveMode(ftp.passive);
    station.control.setSecurity(ftpSecurity(ftp.security), ftp.caFile);
    // Uses ftp's url, user name and path directly instead of siteOf. This is the same site,
    // because only a custom site reaches this point.
    station.control.StartDownload(station.records, ftp.url, ftp.userName, password, QString(), item,
                                  includeTrailingBackslash(folder), ftp.path, brand, flags, names);
    started.kind = Started::Transfer;
    // As in startUpload, this is the transfer just queued, found by the latest sequence number.
    started.transfer = station.control.transfer(station.control.lastSeq());
    return started;
}

} // namespace FtpFlows
