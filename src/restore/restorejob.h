#pragma once

#include "archive/archivecategories.h"
#include "base/categorytable.h"
#include "restore/restoreenvironment.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct FlowContext;

// The Restore Job: one archive picked by the user is put back into a Data Directory or a sibling
// product's folder. The items of the Restore group whose category row says CategoryRestore::Member
// run it with the settings of that category's member below.
//
// Nothing live is touched until the archive has proved itself: every entry the member will extract
// is first written aside (decrypted and checked against its CRC with the password in force) in a
// file transaction of the target folder. Only then are the files to be deleted or replaced held
// and the new ones put in their place; the held files go once every file is in place and come back
// on any failure, and a restore cut short is finished or undone by the start-up check.
namespace Restore {

// The categories with a member, by the names the Restore group's items had.
enum class Member {
    SetupFiles = int(CategoryId::Setup),
    ReportFiles = int(CategoryId::Report),
    AllProgramFiles = int(CategoryId::AllPrgs),
    AllFiles = int(CategoryId::AllFiles),
    Inventory = int(CategoryId::Inventory),
    Snapwell = int(CategoryId::Capture),
    FerrowInterfaceV2 = int(CategoryId::Ferrow),
    Brackwater = int(CategoryId::Brackwater),
};
inline CategoryId memberCategory(Member member) { return CategoryId(int(member)); }

struct MemberDefinition {
    CategoryId category = CategoryId::Setup;
    QString item; // the category's caption: "Setup Files"

    enum class Target {
        DataDirectory, // the selected Data Directory's folder
        Inventory,     // the PATH of alias "Tessary Inventory" and "\"
        Snapwell,      // the Snapwell folder chosen on its panel
        Ferrow,        // the Ferrow Interface V2 folder chosen on its panel and "\DATA"
        Brackwater,    // the Brackwater folder on its panel
    };
    Target target = Target::DataDirectory;

    QString confirmation; // asked with AskYesNo before the dialog; empty: none

    // Plain files deleted before extraction (folders are left).
    enum class Deletion {
        Nothing,
        ReportFiles,          // every report file of the folder
        FolderAndProgramData, // every file of the folder and of its "Program Data"
        Folder,               // every file of the folder
        DatFiles,             // every "*.dat" file of the folder
    };
    Deletion deletion = Deletion::Nothing;

    enum class DialogFolder {
        BrandArchiveFolder,     // "<folder>\<brand> Archive Folder"
        InventoryArchiveFolder, // "<PATH>\Inventory Archive Folder"
        Fixed,                  // fixedDialogFolder
    };
    DialogFolder dialogFolder = DialogFolder::BrandArchiveFolder;
    bool createsDialogFolder = false;
    QString fixedDialogFolder;

    QString namePart; // the chosen path must contain it (case-sensitive): the category's FTP word
    QString filter;   // "Name|mask|Name|mask..."

    // Folders relative to the target folder ("" is the folder itself), with their masks in order.
    QList<ArchiveCategories::RestoreFolder> extraction;
    // All Files: the three settings texts belong in the folder, never in "Program Exports".
    bool settingsTextsOnlyInFolder = false;

    // Result A (asks per file) or B (replaces all, with the member's wrong-password text).
    bool asksPerFile = false;
    QString wrongPasswordText;
    // Folders named by the result message, relative as in extraction, joined with " and ".
    QStringList resultFolders{QString()};
    // Setup and All Program Files start the file groups afresh: "Not Set", replaced.
    bool resetsGroup = false;
    bool processingLabel = false; // lblProcessingRestore shows "Processing" and "Done"
    bool busyGuard = false;       // "Setup Files" alone takes part in Busy
};

// The members in the order of the Restore group.
const QList<Member> &members();
const MemberDefinition &memberDefinition(Member member);
// The member of a category; null for one whose row has none.
const MemberDefinition *memberDefinition(CategoryId category);

// Runs the member's item from its click to its end.
Outcome run(FlowContext &ctx, Member member, const Environment &environment = {});
// The same for a category's member; NotRun (nothing done) for a category without one.
Outcome run(FlowContext &ctx, CategoryId category, const Environment &environment = {});

} // namespace Restore
