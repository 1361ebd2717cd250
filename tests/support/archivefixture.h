#pragma once

#include "archive/archivejob.h"
#include "archive/zipcomponent.h"
#include "archive/zipeventhandlers.h"
#include "datadirs/aliasconfig.h"
#include "support/fakeclock.h"
#include "base/appstate.h"
#include "support/scripteduserinterface.h"
#include "support/wineprefix.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// The scripted interface, also noting which panels were brought to the front.
class PanelRecordingUi : public ScriptedUserInterface {
public:
    QStringList panels;
    void bringPanelToFront(UiPanel panel) override { panels.append(widgetName(panel)); }
};

// What an archive job runs in: drives C: and D:, the Data Directory D:\Poll of the CRS alias
// (selected), the US date and time formats (so archives made at the fixture's clock, 7 March 2005 16:05:09, are named
// "<prefix>3_7_2005 4_05_09_PM.zip"), the ZIP component with its handlers, and the platform's
// environment with no e-mail password.
struct ArchiveFixture {
    TestWinePrefix prefix{QStringLiteral("cd")};
    AppState state;
    PanelRecordingUi ui;
    ZipComponent zip;
    ZipEventHandlers handlers{state, ui, [] { return QString(); }};
    AliasConfig aliases;
    FakeClock clock{QDate(2005, 3, 7), QTime(16, 5, 9)};
    FlowContext ctx{state, ui, zip, aliases, clock};
    ArchiveEnvironment env;

    ArchiveFixture();
    ~ArchiveFixture();
    ArchiveFixture(const ArchiveFixture &) = delete;
    ArchiveFixture &operator=(const ArchiveFixture &) = delete;

    QString native(const QString &windowsPath) const { return prefix.native(windowsPath); }
    // The names of the archives in a folder.
    QStringList archivesIn(const QString &windowsFolder) const;
    // Whether the temporary folder's file system keeps the attributes (hidden) of a file.
    bool keepsAttributes() const;
};
