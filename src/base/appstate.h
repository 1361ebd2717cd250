#pragma once

#include "base/categorytable.h"
#include "base/modalresult.h"
#include "base/uitargets.h"

#include <QStringList>
#include <array>
#include <optional>

struct AutoRunFlags {
    bool active = false;    // [AutoRun] "Active"
    bool skipLarge = false; // [AutoEmail] "SkipLarge"
    AutoRunSection run;     // [AutoRun]
    AutoRunSection email;   // [AutoEmail]
    AutoRunSection up;      // [AutoUp]
    AutoRunSection down;    // [AutoDown]
};

// Everything the main window owns at run time, handed to the flows instead of globals.
struct AppState {
    static constexpr int AliasCount = 5;

    // PATH of each alias as found at start-up (0 CRS, 1 Samsung, 2 Sharp, 3 TEC, 4 Tessary Inventory).
    std::array<QString, AliasCount> directoryPaths;

    // The directory choice: names of the register aliases that exist, and the selected position.
    QStringList aliasChoice;
    int aliasSelected = -1;

    int pathType = 0; // 0 Archive Folder, 1 custom folder `path`
    QString path;     // without trailing backslash
    AutoRunFlags autoRun;

    // Sibling-product sources as shown on their panels.
    int capPathType = 0;
    QString capPath;
    int ferrowPathType = 0;
    QString ferrowPath;
    QString brackwaterPath;

    bool autoRunMode = false;
    bool emailMode = false;
    bool busy = false;
    bool viewingActive = false;

    // Overwrite and need-password handler state of the ZIP component.
    int overwriteMode = ModalResult::No; // Ask (7), No to all (9), Yes to all (10)
    QString lastGroupName = QStringLiteral("Not Set");
    bool replaceGroup = false;
    int declinedCount = 0;
    bool replaceConfirmed = false;
    bool wrongPassword = false;
    bool passwordWarned = false;

    QString chosenArchive = QStringLiteral("Not Set");
    QString chosenBrand = QStringLiteral("Not Set");
    // The panel whose list shows chosenArchive; its restore buttons alone restore from it.
    std::optional<UiPanel> chosenPanel;
    QStringList programIdList; // kept sorted
    QStringList restoreWorkList;

    // Auto Run result lists; absent until an e-mail item or the Auto Run cycle creates them.
    std::optional<QStringList> createdFiles;
    std::optional<QStringList> emailedFiles;
    std::optional<QStringList> uploadedFiles;
    std::optional<QStringList> downloadedFiles;
    std::optional<QStringList> autoRunErrors; // kept sorted
    // Old archives removed by the retention rules during the cycle.
    std::optional<QStringList> removedFiles;

    int dotCounter = 0;
    int archivingDotCounter = 0;
};
