#pragma once

#include "base/categorytable.h"
#include "base/uitargets.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <utility>

class FtpPage;
class MainWindowHost;
class OutlookBar;
class QDateTimeEdit;
class QListWidget;
namespace ViewingArea {
class ViewingWindow;
}

// The lists and date fields of the main window's pages that flows read or fill.
struct MainFlowWidgets {
    QListWidget *archivePlu = nullptr;
    QListWidget *emailPlu = nullptr;
    QListWidget *restorePlu = nullptr;
    QListWidget *restoreFiles = nullptr;
    QDateTimeEdit *reportsBegin = nullptr;
    QDateTimeEdit *reportsEnd = nullptr;
};

// What the items of the navigation bar and the buttons of the pages start: one table from
// (group, item) to its flow, and a few lines per button that build the context and call the flow.
class MainFlows {
public:
    MainFlows(MainWindowHost &host, ViewingArea::ViewingWindow &viewing, FtpPage &ftp, OutlookBar &bar,
              const MainFlowWidgets &widgets, std::function<void()> closeWindow);

    // Runs the flow of an item; an item without one (the blank padding item) starts nothing.
    void runItem(int group, int item);
    bool hasFlow(int group, int item) const { return m_items.count({group, item}) != 0; }

    // The pages' buttons.
    void archiveSnapwell();
    void archiveFerrow();
    void archiveBrackwater();
    void archiveSelectedPlus();
    void archiveAllPlus();
    void emailSelectedPlus();
    void emailAllPlus();
    void getRestoreFileList();
    void restoreFiles();
    void getRestorePluList();
    void restoreSelectedPlus();
    void restoreAllPlus();
    void deleteReportsBetween();
    // Empties the program lists of the restore pages (a new group or directory shows none).
    void clearRestoreLists();

private:
    void add(int group, int item, std::function<void()> flow);
    void addArchiveAndEmailItems();
    // What a category's item of the Archive list does (the E-Mail item does it in EmailMode).
    std::function<void()> archiveItem(CategoryId id);
    // The page a sibling product archives from.
    static UiPanel siblingPage(CategoryId id);
    void addRestoreItems();
    void addOtherItems();
    // What every e-mail item does first: its panel in front, EmailMode, fresh result lists.
    void startEmailItem(UiPanel panel, bool setsEmailMode = true);
    void runRestore(CategoryId category);

    MainWindowHost &m_host;
    ViewingArea::ViewingWindow &m_viewing;
    FtpPage &m_ftp;
    OutlookBar &m_bar;
    MainFlowWidgets m_widgets;
    std::function<void()> m_closeWindow;
    std::map<std::pair<int, int>, std::function<void()>> m_items;
};
