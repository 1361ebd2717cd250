#pragma once

#include "archive/archivejob.h"
#include "base/categorytable.h"
#include "base/flowcontext.h"
#include "base/settingsfile.h"
#include "ftp/ftpclient.h"

#include <QString>
#include <QStringList>

#include <functional>

class FtpRowHost;
class tFtp;
class tFtpControl;

// Where the FTP flows start their transfers: the one owner and the transfer list it adds rows to
// (null without a window).
struct FtpStation {
    tFtpControl &control;
    FtpRowHost *records = nullptr;
};

// The FTP upload and download flows: the archive is built as its archive flow builds it, in the
// category's FTP Upload folder, and handed to a new transfer; a download is handed the category's
// download folder and filters. Neither waits for its transfer.
namespace FtpFlows {

inline constexpr char SnapwellUploadFolder[] = "C:\\Program Files\\KESTRUNE SYSTEMS\\SNAPWELL\\FTP Upload\\";
inline constexpr char FerrowUploadFolder[] = "C:\\Program Files\\KESTRUNE SYSTEMS\\Ferrow2\\FTP Upload\\";
inline constexpr char BrackwaterUploadFolder[] =
    "C:\\Program Files\\KESTRUNE SYSTEMS\\Brackwater500\\FTP Upload\\";
inline constexpr char SnapwellDownloadFolder[] = "C:\\Program Files\\KESTRUNE SYSTEMS\\SNAPWELL\\FTP Download";
inline constexpr char FerrowDownloadFolder[] = "C:\\Program Files\\KESTRUNE SYSTEMS\\Ferrow2\\FTP Download";
inline constexpr char BrackwaterDownloadFolder[] =
    "C:\\Program Files\\KESTRUNE SYSTEMS\\Brackwater500\\FTP Download";

// The site a transfer goes to: the [FTP] keys when "Custom" is 1, else the maker's site as
// "anonymous" with the support address as password.
struct Site {
    QString url;
    QString userName;
    QString password;
    QString path; // remote folder, backslash form
    bool passive = false;
    FtpSecurity security = FtpSecurity::None;
    QString caFile;
};
Site siteOf(const Settings::FtpSettings &ftp);

// The items of the upload and download lists: the categories' captions, in list order.
const QStringList &itemTexts();

// What one click of an upload or download item (or side-panel button) did.
struct Started {
    enum Kind {
        Nothing,   // no transfer: an empty item, or no Data Directory selected (reported)
        SidePanel, // the item needs its side panel first (Snapwell, Ferrow, Brackwater, PLU/UPC)
        Transfer,  // a transfer was started (its row tells how it goes)
        Refused,   // a download from the default site ("Cannot Download from Default Site!"), or
                   // the site's saved password could not be read (reported)
    };
    Kind kind = Nothing;
    tFtp *transfer = nullptr;
    QString line;   // the UploadedFiles or DownloadedFiles line, also when no list took it
    QString name;   // upload: the archive's name; download: the item's text
    QString reason; // Nothing, Refused: why no transfer was started
};

// A click on an item of the upload list. A category whose row has no side panel archives (by its
// rule) and starts its upload; the others answer SidePanel and the window shows the panel (for
// PLU/UPC it then runs fillProgramIds). The text form takes a category's caption (an item of the
// list); any other text starts nothing.
Started uploadListItem(FlowContext &ctx, FtpStation &station, CategoryId id);
Started uploadListItem(FlowContext &ctx, FtpStation &station, const QString &item);

// "FTP Upload" of the capture side panel: archives the sibling product's files from the source
// chosen in the state (capPathType/capPath, ferrowPathType/ferrowPath, brackwaterPath) and uploads
// them. Nothing for a category that is no sibling product.
Started captureUpload(FlowContext &ctx, FtpStation &station, CategoryId id);
enum class CaptureProduct { Snapwell, Ferrow, Brackwater };
Started captureUpload(FlowContext &ctx, FtpStation &station, CaptureProduct product);

// The Program ID list of the FTP PLU/UPC side panel; false with no Data Directory selected.
bool fillProgramIds(FlowContext &ctx, const std::function<void(const QStringList &items)> &showItems);
// "FTP Selected" (and "FTP All" with every ID checked): the PLU and UPC files of those IDs.
Started pluUpload(FlowContext &ctx, FtpStation &station, const QStringList &checkedIds);

// A click on an item of the download list (the text form as uploadListItem's).
Started downloadListItem(FlowContext &ctx, FtpStation &station, CategoryId id);
Started downloadListItem(FlowContext &ctx, FtpStation &station, const QString &item);

// The download folder of a category before "DownCust" applies, without the final backslash; empty
// for a Data Directory category with no directory selected. brand receives the brand word passed
// to the transfer.
QString downloadFolder(const AppState &state, CategoryId id, QString *brand = nullptr);

// The archive of one upload, built by its category's job in the FTP Upload folder under the
// label; exposed for the tests of the family.
ArchiveCategory uploadCategory(const ArchiveCategory &base, const QString &label, const QString &word,
                               std::function<void(FlowContext &ctx, ArchiveSite &site)> place);

} // namespace FtpFlows
