#include "archive/zipcomponent.h"
#include "autorun/mainsettings.h"
#include "autorun/rundriver.h"
#include "autorun/runlog.h"
#include "datadirs/aliasconfig.h"
#include "ftp/tftpcontrol.h"
#include "support/fakeclock.h"
#include "support/scripteduserinterface.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <stdexcept>

#include <sys/stat.h>

namespace {

using Status = AutoRun::SettingsReading::Status;

// What a caller of the driver owns: the state, a scripted person, the transfer owner; the
// Settings File and the run record live in a folder of their own.
struct Caller {
    QTemporaryDir folder;
    QString settingsPath = folder.filePath(QStringLiteral("agent.INI"));
    AppState state;
    ScriptedUserInterface ui;
    ZipComponent zip;
    AliasConfig aliases;
    FakeClock clock{QDate(2026, 3, 14), QTime(9, 26, 53)};
    tFtpControl transfers{clock};
    std::optional<FlowContext> ctx;
    int prepared = 0;
    QStringList archived; // the MetricsFile key each Log Files handler saw in its context

    bool write(const QByteArray &bytes) const
    {
        QFile file(settingsPath);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

    // The steps both real callers take: the keys into the state, a context; the Log Files archive
    // is a stand-in that notes what it read.
    AutoRun::RunSteps steps()
    {
        AutoRun::RunSteps steps;
        steps.prepare = [this](const SettingsValues &settings, AutoRun::RunResult &) {
            ++prepared;
            MainSettings::applyOnShow(state, settings);
            ctx.emplace(FlowContext{state, ui, zip, aliases, clock});
            return &*ctx;
        };
        steps.adjust = [this](AutoRun::Registry &registry) {
            registry.add(AutoRun::Phase::Archive, AutoRun::Category::Log, [this](FlowContext &c) {
                archived << c.settings.readString(QStringLiteral("AutoRun"), QStringLiteral("MetricsFile"));
                c.state.createdFiles->append(QStringLiteral("D:\\Poll\\Log.zip"));
            });
        };
        return steps;
    }

    AutoRun::RunResult run(AutoRun::RunDriver &driver, const AutoRun::RunSteps &runSteps)
    {
        return driver.run(FtpStation{transfers, nullptr}, runSteps);
    }

    QStringList leftBeside() const
    {
        return QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    }
};

const QByteArray ActiveLog = "[AutoRun]\nActive=1\nLog=1\nMetricsFile=run.prom\n";

} // namespace

class TestRunDriver : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void settingsFileCases_data();
    void settingsFileCases();
    void readsTheSettingsFileOnce();
    void anErrorEscapingTheCycleIsRecorded();
    void unwritableMetricsFileFailsTheRun();
};

void TestRunDriver::settingsFileCases_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");
    QTest::newRow("good file") << "good" << int(Status::Read) << QString();
    QTest::newRow("missing") << "missing" << int(Status::Missing) << " does not exist.";
    QTest::newRow("not text, with Active=1") << "binary" << int(Status::Unreadable)
                                             << "is not a readable settings file: it holds bytes that are not text";
    QTest::newRow("too large, with Active=1") << "oversized" << int(Status::Unreadable) << "is too large";
    QTest::newRow("a FIFO") << "fifo" << int(Status::Unreadable) << "is not a regular file.";
    QTest::newRow("a folder") << "folder" << int(Status::Unreadable) << "is a folder, not a file.";
}

// Only a file that reads runs a cycle; any other runs nothing, records nothing and writes no
// metrics, and says why, naming the file.
void TestRunDriver::settingsFileCases()
{
    QFETCH(QString, kind);
    QFETCH(int, status);
    QFETCH(QString, said);
    Caller caller;
    if (kind == u"good")
        QVERIFY(caller.write(ActiveLog));
    else if (kind == u"binary")
        QVERIFY(caller.write(ActiveLog + QByteArray("\0\x01\x02", 3)));
    else if (kind == u"oversized")
        QVERIFY(caller.write(ActiveLog + QByteArray(5 * 1024 * 1024, ';')));
    else if (kind == u"fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(caller.settingsPath).constData(), 0600), 0);
    else if (kind == u"folder")
        QVERIFY(QDir().mkdir(caller.settingsPath));
    const QStringList before = caller.leftBeside();

    AutoRun::RunDriver driver(caller.settingsPath, caller.clock);
    QCOMPARE(int(driver.settings().status), status);
    const AutoRun::RunResult result = caller.run(driver, caller.steps());

    if (kind == u"good") {
        QCOMPARE(caller.prepared, 1);
        QCOMPARE(caller.archived, QStringList{QStringLiteral("run.prom")});
        QCOMPARE(result.exitStatus, 0);
        QVERIFY2(result.summary.contains(QLatin1String("D:\\Poll\\Log.zip")), qPrintable(result.summary));
        QVERIFY(result.notes.isEmpty());
        // One run: a Started and a Finished record of one id, and the metrics file.
        const QList<AutoRun::RunRecord> records = AutoRun::RunLog(caller.settingsPath).read().value();
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.at(0).kind, AutoRun::RunRecord::Kind::Started);
        QCOMPARE(records.at(1).kind, AutoRun::RunRecord::Kind::Finished);
        QCOMPARE(records.at(1).id, records.at(0).id);
        QCOMPARE(records.at(1).summary, result.summary);
        QCOMPARE(records.at(1).archivesMade, 1);
        QVERIFY(QFile::exists(caller.folder.filePath(QStringLiteral("run.prom"))));
        return;
    }
    QCOMPARE(caller.prepared, 0);
    QVERIFY(caller.archived.isEmpty());
    QCOMPARE(result.exitStatus, 1);
    QCOMPARE(result.summary, AutoRun::settingsProblemText(driver.settings()));
    const QString named = kind == u"missing" ? QStringLiteral("The Settings File ") + caller.settingsPath
                                             : QStringLiteral("The Settings File cannot be read: '") + caller.settingsPath;
    QVERIFY2(result.summary.startsWith(named), qPrintable(result.summary));
    QVERIFY2(result.summary.contains(said), qPrintable(result.summary));
    QCOMPARE(caller.leftBeside(), before);
}

// The run works with the keys as they were when it began: a file changed meanwhile (here: another
// metrics file named) changes nothing of it.
void TestRunDriver::readsTheSettingsFileOnce()
{
    Caller caller;
    QVERIFY(caller.write(ActiveLog));
    AutoRun::RunDriver driver(caller.settingsPath, caller.clock);
    QVERIFY(caller.write("[AutoRun]\nActive=0\nMetricsFile=other.prom\n"));

    const AutoRun::RunResult result = caller.run(driver, caller.steps());
    QCOMPARE(result.exitStatus, 0);
    QCOMPARE(caller.archived, QStringList{QStringLiteral("run.prom")});
    QVERIFY(QFile::exists(caller.folder.filePath(QStringLiteral("run.prom"))));
    QVERIFY(!QFile::exists(caller.folder.filePath(QStringLiteral("other.prom"))));
}

// An error that escapes a handler ends the cycle; the run is still recorded as failed, with the
// caller's text, and the metrics file written.
void TestRunDriver::anErrorEscapingTheCycleIsRecorded()
{
    Caller caller;
    QVERIFY(caller.write(ActiveLog));
    AutoRun::RunDriver driver(caller.settingsPath, caller.clock);
    AutoRun::RunSteps steps = caller.steps();
    steps.adjust = [](AutoRun::Registry &registry) {
        registry.add(AutoRun::Phase::Archive, AutoRun::Category::Log,
                     [](FlowContext &) { throw std::runtime_error("disk gone"); });
    };
    int ended = 0;
    steps.cycleEnded = [&ended](const AutoRun::CycleResult &, AutoRun::RunResult &result) {
        ++ended;
        result.summary = QStringLiteral("stopped: ") + result.stopped;
    };

    const AutoRun::RunResult result = caller.run(driver, steps);
    QCOMPARE(ended, 1);
    QCOMPARE(result.stopped, QStringLiteral("disk gone"));
    QCOMPARE(result.exitStatus, 1);
    QVERIFY(!caller.state.autoRunMode && !caller.state.createdFiles);
    const QList<AutoRun::RunEntry> runs = AutoRun::RunLog::runs(AutoRun::RunLog(caller.settingsPath).read().value());
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.at(0).exitStatus, 1);
    QCOMPARE(runs.at(0).summary, QStringLiteral("stopped: disk gone"));
    QVERIFY(QFile::exists(caller.folder.filePath(QStringLiteral("run.prom"))));
}

// A metrics file that cannot be written is a note of its own and fails a run that went well.
void TestRunDriver::unwritableMetricsFileFailsTheRun()
{
    Caller caller;
    QVERIFY(caller.write("[AutoRun]\nActive=1\nLog=1\nMetricsFile=missing/run.prom\n"));
    AutoRun::RunDriver driver(caller.settingsPath, caller.clock);
    const AutoRun::RunResult result = caller.run(driver, caller.steps());
    QCOMPARE(result.exitStatus, 1);
    QCOMPARE(result.notes.size(), 1);
    QVERIFY2(result.notes.at(0).startsWith(QLatin1String("ERROR: The metrics file could not be written: ")),
             qPrintable(result.notes.at(0)));
    // The record keeps what the cycle itself ended with.
    const QList<AutoRun::RunEntry> runs = AutoRun::RunLog::runs(AutoRun::RunLog(caller.settingsPath).read().value());
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.at(0).exitStatus, 0);
}

QTEST_GUILESS_MAIN(TestRunDriver)
#include "tst_rundriver.moc"
