// The Delete and Merge pages of the real window: the Select Reports panel with its date pickers
// deletes the polls of the chosen days through the real dialogs; screenshots on request
// (TESSARY_SHOTS names a folder).

#include "base/modalresult.h"
#include "base/settingsfile.h"
#include "datadirs/aliasconfig.h"
#include "gui/tfrmmain.h"
#include "platform/clock.h"
#include "platform/datetimetext.h"
#include "support/dialoganswerer.h"
#include "support/polltables.h"
#include "support/wineprefix.h"
#include "support/fakeclock.h"
#include "support/screenshot.h"

#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using PollTables::at;

// Drives the real main window to check its report pages. The Delete test seeds four polls and a
// report table under the poll folder, opens Delete, then Select Reports, narrows the date pickers
// to two days and presses the delete button. It then checks the confirmation and result texts
// caught by a dialog answerer, the table rows left behind, and that the panel is usable again. The
// Merge test only checks that the navigation button brings its panel to the front. All tests share
// the alias file, the poll folder and the fixed clock set up in initTestCase.
class TestReportPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void deleteReportsByDate();
    void mergePage();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TestWinePrefix> m_prefix;
    AliasConfig m_aliases;
    // Fixed clock time; the date pickers start from this day, so the test can compare them with a
    // known midnight.
    FakeClock m_clock{QDate(2005, 3, 14), QTime(9, 26, 53)};
    QString m_poll;
};

void TestReportPages::initTestCase()
{
    // Fixes the date and time formats so that messages show dates as 3/2/2005 whatever the host
    // locale is, which the expected dialog texts rely on.
    setShortDateFormatOverride(QStringLiteral("M/d/yyyy"));
    setLongTimeFormatOverride(QStringLiteral("h:mm:ss AP"));
    m_prefix = std::make_unique<TestWinePrefix>(QStringLiteral("cd"));
    // Host path of the D:\Poll folder inside the test prefix; the polls are seeded there and the
    // alias below points to it.
    m_poll = m_prefix->native(QStringLiteral("D:\\Poll"));
    QDir().mkpath(m_poll);
    QFile aliasFile(m_dir.filePath(QStringLiteral("aliases.cfg")));
    QVERIFY(aliasFile.open(QIODevice::WriteOnly));
    // A single alias, TESSARY_CRS_DATA, pointing at D:\Poll; its name shows up in the confirmation
    // text.
    aliasFile.write("[TESSARY_CRS_DATA]\nPATH=D:\\Poll\n");
    aliasFile.close();
    m_aliases.load(aliasFile.fileName());
}

void TestReportPages::cleanupTestCase()
{
    m_prefix.reset();
}

void TestReportPages::deleteReportsByDate()
{
    PollTables::makeAllPolls(m_poll, {{at(1, 8), "tEcrRptSamGrp", "350"},
                                      {at(2, 9), "tEcrRptSamGrp", "350"},
                                      {at(3, 0), "tEcrRptSamGrp", "350"},
                                      {at(4, 9), "tEcrRptSamGrp", "350"}});
    // Report rows with ids 1 to 4; after the delete only 1 and 4 are expected to remain, so the
    // polls of March 2 and 3 must be matched to rows 2 and 3.
    PollTables::makeReportTable(m_poll, "tEcrRptSamGroup", {{1, 1, "one"}, {2, 1, "two"}, {3, 1, "three"}, {4, 1, "four"}});

    TfrmMain window(m_aliases, m_clock, m_dir.filePath(QStringLiteral("agent.INI")));
    QVERIFY(window.FormCreate());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Selects the first and only alias, so the delete acts on D:\Poll.
    window.state().aliasSelected = 0;

    auto *begin = window.findChild<QDateTimeEdit *>(QStringLiteral("dtpBegin"));
    auto *end = window.findChild<QDateTimeEdit *>(QStringLiteral("dtpEnd"));
    QVERIFY(begin && end);
    // Both pickers start at the beginning of today.
    QCOMPARE(begin->dateTime(), QDateTime(QDate(2005, 3, 14), QTime(0, 0)));
    QCOMPARE(end->dateTime(), begin->dateTime());

    // The group buttons of the navigation bar, as a user clicks them.
    window.findChild<QPushButton *>(QStringLiteral("barDelete"))->click();
    QCOMPARE(window.frontPanel(), window.panel(QStringLiteral("pnlDelete")));
    shoot(window, QStringLiteral("pnlDelete"));
    // Item 2 of the Delete group opens the Select Reports panel, as the next comparison confirms.
    window.clickItem(TfrmMain::GroupDelete, 2);
    QCOMPARE(window.frontPanel(), window.panel(QStringLiteral("pnlSelectReports")));
    begin->setDate(QDate(2005, 3, 2));
    end->setDate(QDate(2005, 3, 3));
    shoot(window, QStringLiteral("pnlSelectReports"));

    // Answers each modal dialog with Yes and keeps its text, so both the question and the result
    // message are captured in order.
    DialogAnswerer answerer(ModalResult::Yes);
    window.panel(QStringLiteral("pnlSelectReports"))->findChild<QPushButton *>(QStringLiteral("fcShapeBtn3"))->click();
    QCOMPARE(answerer.texts,
             QStringList({QStringLiteral("Are you sure you want to delete your TESSARY_CRS_DATA report files?  Only the "
                                         "files between 3/2/2005 and 3/3/2005 will be deleted.  This operation cannot "
                                         "be reversed."),
                          QStringLiteral("2 report entries were deleted between 3/2/2005 and 3/3/2005.")}));
    // Rows 2 and 3 are gone, which matches the count of 2 in the result message.
    QCOMPARE(PollTables::rows(m_poll, QStringLiteral("tEcrRptSamGroup")),
             QStringList({QStringLiteral("1|1|one"), QStringLiteral("4|1|four")}));
    // Once the delete finishes, the panel is enabled again and the busy flag is cleared.
    QVERIFY(window.panel(QStringLiteral("pnlSelectReports"))->isEnabled());
    QVERIFY(!window.state().busy);
}

void TestReportPages::mergePage()
{
    // A fresh window on the same settings file, with no alias selected; only the switch between
    // panels is checked.
    TfrmMain window(m_aliases, m_clock, m_dir.filePath(QStringLiteral("agent.INI")));
    QVERIFY(window.FormCreate());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.findChild<QPushButton *>(QStringLiteral("barMerge"))->click();
    QCOMPARE(window.frontPanel(), window.panel(QStringLiteral("pnlMerge")));
    shoot(window, QStringLiteral("pnlMerge"));
}

QTEST_MAIN(TestReportPages)
#include "tst_reportpages.moc"
