#include "autorun/consoleuserinterface.h"
#include "autorun/unattendedrun.h"
#include "datadirs/aliasconfig.h"
#include "tools/polldatagenerator.h"
#include "platform/paths.h"
#include "autorun/commandline.h"
#include "base/modalresult.h"
#include "base/settingsfile.h"
#include "support/enforcedpermissions.h"
#include "support/wineprefix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

namespace {

const QString CrsAlias = QStringLiteral("[TESSARY_CRS_DATA]\nPATH=D:\\Poll\\CRS\nTYPE=STANDARD\n");
const QString TecAlias = QStringLiteral("[TESSARY_TEC_DATA]\nPATH=D:\\Poll\\TEC\nTYPE=STANDARD\n");

bool writeText(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

// A demo site: drives C: and D:, generated polling data in D:\Poll\CRS (and TEC), the alias file
// and a Settings File in a folder of their own.
struct Site {
    TestWinePrefix prefix{QStringLiteral("cd")};
    QTemporaryDir config;
    QString aliasFile;
    QString settingsFile;

    Site(const QString &aliases, const QString &settings)
    {
        aliasFile = config.filePath(QStringLiteral("TessaryAliases.cfg"));
        settingsFile = config.filePath(QStringLiteral("Tessary_Archive_Agent.INI"));
        writeText(aliasFile, aliases);
        writeText(settingsFile, settings);
    }
    ~Site()
    {
        SettingsFile::setSettingsFilePath({});
        AliasConfig::setAliasFilePath({});
    }

    void generate(const QString &brand)
    {
        PollDataOptions options;
        options.folder = prefix.native(QStringLiteral("D:\\Poll\\") + brand);
        options.brand = brand;
        options.days = 3;
        options.rowsPerReport = 4;
        options.seed = 11;
        options.lastDay = QDate(2024, 3, 15);
        generatePollData(options);
    }
    QStringList arguments() const
    {
        return {QStringLiteral("--auto-run"), QStringLiteral("--aliases"), aliasFile,
                QStringLiteral("--settings"), settingsFile};
    }
    CommandLine options() const
    {
        return parseCommandLine(QStringList{QStringLiteral("Tessary_Archive_Agent")} + arguments());
    }
    QStringList archives(const QString &brand) const
    {
        return QDir(prefix.native(QStringLiteral("D:\\Poll\\%1\\%1 Archive Folder").arg(brand)))
            .entryList(QStringList{QStringLiteral("Log *.zip")}, QDir::Files);
    }
};

struct Outcome {
    int status = -1;
    QString out;
};

Outcome runInProcess(const Site &site)
{
    QString text;
    QTextStream out(&text);
    const int status = runUnattended(site.options(), out);
    out.flush();
    return {status, text};
}

// The core-only build has no agent executable to start.
constexpr bool AgentBuilt =
#ifdef TESSARY_WITHOUT_GUI
    false;
#else
    true;
#endif

// The built agent, started as a task scheduler would: no display, no platform plug-in chosen.
Outcome runAgent(const Site &site)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TESSARY_BINARY_DIR "/Tessary_Archive_Agent"), site.arguments());
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
}

const QString ActiveLog = QStringLiteral("[Data]\nAliasType=0\n[AutoRun]\nActive=1\nLog=1\n");

} // namespace

class TestUnattendedRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void archivesChosenCategories_data();
    void archivesChosenCategories();
    void everyCategory_data();
    void everyCategory();
    void noDirectorySelected_data();
    void noDirectorySelected();
    void noDataDirectory();
    void autoRunNotActive();
    void unreadableSettingsFile_data();
    void unreadableSettingsFile();
    void consoleNeverWaits_data();
    void consoleNeverWaits();
};

void TestUnattendedRun::archivesChosenCategories_data()
{
    QTest::addColumn<bool>("agent");
    QTest::newRow("in process") << false;
    QTest::newRow("the agent program") << true;
}

void TestUnattendedRun::archivesChosenCategories()
{
    QFETCH(bool, agent);
    if (agent && !AgentBuilt)
        QSKIP("the agent is not built without the GUI");
    Site site(CrsAlias, ActiveLog);
    site.generate(QStringLiteral("CRS"));

    const Outcome outcome = agent ? runAgent(site) : runInProcess(site);

    QVERIFY2(outcome.status == 0, qPrintable(outcome.out));
    const QStringList archives = site.archives(QStringLiteral("CRS"));
    QCOMPARE(archives.size(), 1);
    const QString path = QStringLiteral("D:\\Poll\\CRS\\CRS Archive Folder\\") + archives.first();
    QVERIFY2(outcome.out.startsWith(QStringLiteral("Auto Run has created these files: \n") + path + u'\n'),
             qPrintable(outcome.out));
    QVERIFY(!outcome.out.contains(QLatin1String("ERROR")));
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), toNativePath(path)});
    QVERIFY(unzip.waitForFinished(60000));
    QVERIFY2(unzip.exitCode() == 0, unzip.readAll().constData());
}

void TestUnattendedRun::everyCategory_data()
{
    QTest::addColumn<bool>("agent");
    QTest::newRow("in process") << false;
    QTest::newRow("the agent program") << true;
}

void TestUnattendedRun::everyCategory()
{
    // Every [AutoRun] category on, on data laid out as the demo environment lays it out: every
    // archive is made and listed, in the order of the archive phase.
    QFETCH(bool, agent);
    if (agent && !AgentBuilt)
        QSKIP("the agent is not built without the GUI");
    const QString programs = QStringLiteral("C:\\Program Files\\KESTRUNE SYSTEMS");
    Site site(CrsAlias + u'\n' + TecAlias + QStringLiteral("\n[Tessary Inventory]\nPATH=") + programs +
                  QStringLiteral("\\Inventory\n"),
              QStringLiteral("[Data]\nAliasType=1\nBrackwaterPath=") + programs +
                  QStringLiteral("\\Brackwater500\n[AutoRun]\nActive=1\nLog=1\nSetup=1\nReport=1\nAllPrgs=1\n"
                                 "AllFiles=1\nInventory=1\nCapture=1\nFerrow=1\nPLU=1\nBrackwater=1\n"));
    site.generate(QStringLiteral("CRS"));
    site.generate(QStringLiteral("TEC"));
    generateSiblingProducts(site.prefix.native(programs));

    const Outcome outcome = agent ? runAgent(site) : runInProcess(site);

    QVERIFY2(outcome.status == 0, qPrintable(outcome.out));
    QStringList lines = outcome.out.split(u'\n');
    QCOMPARE(lines.takeFirst(), QStringLiteral("Auto Run has created these files: "));
    const QString tec = QStringLiteral("D:\\Poll\\TEC\\TEC Archive Folder\\");
    const QStringList starts{tec + "Log ",
                             tec + "Setup ",
                             tec + "Report ",
                             tec + "AllProgram ",
                             tec + "AllFiles ",
                             programs + "\\Inventory\\Inventory Archive Folder\\InventoryFiles ",
                             programs + "\\SNAPWELL\\Archive Folder\\Snapwell ",
                             programs + "\\Ferrow2\\Archive Folder\\FerrowInterfaceV2 ",
                             tec + "PLU ",
                             programs + "\\Brackwater500\\Archive Folder\\Brackwater "};
    for (int i = 0; i < starts.size(); ++i) {
        QVERIFY2(lines.value(i).startsWith(starts.at(i)), qPrintable(outcome.out));
        QVERIFY2(QFileInfo::exists(toNativePath(lines.value(i))), qPrintable(lines.value(i)));
    }
    QVERIFY2(!outcome.out.contains(QLatin1String("ERROR")), qPrintable(outcome.out));
    QVERIFY(site.archives(QStringLiteral("CRS")).isEmpty());
}

void TestUnattendedRun::noDirectorySelected_data()
{
    QTest::addColumn<bool>("agent");
    QTest::newRow("in process") << false;
    QTest::newRow("the agent program") << true;
}

void TestUnattendedRun::noDirectorySelected()
{
    QFETCH(bool, agent);
    if (agent && !AgentBuilt)
        QSKIP("the agent is not built without the GUI");
    // Two register directories and none chosen.
    Site site(CrsAlias + u'\n' + TecAlias,
              QStringLiteral("[Data]\nAliasType=-1\n[AutoRun]\nActive=1\nLog=1\n"));
    site.generate(QStringLiteral("CRS"));
    site.generate(QStringLiteral("TEC"));

    const Outcome outcome = agent ? runAgent(site) : runInProcess(site);

    QVERIFY2(outcome.status != 0, qPrintable(outcome.out));
    QVERIFY2(outcome.out.contains(QLatin1String("\nERROR: Auto Archiving/Emailing Log Files\n")),
             qPrintable(outcome.out));
    QVERIFY(!outcome.out.contains(QLatin1String("Please select")));
    QVERIFY(site.archives(QStringLiteral("CRS")).isEmpty());
    QVERIFY(site.archives(QStringLiteral("TEC")).isEmpty());
}

void TestUnattendedRun::noDataDirectory()
{
    Site site(QStringLiteral("[Tessary Inventory]\nPATH=D:\\Inventory\n"), ActiveLog);
    const Outcome outcome = runInProcess(site);
    QCOMPARE(outcome.status, 1);
    QVERIFY2(outcome.out.startsWith(QStringLiteral("No Tessary Polling data directory was found in the alias "
                                                   "configuration ") +
                                    site.aliasFile),
             qPrintable(outcome.out));
}

void TestUnattendedRun::autoRunNotActive()
{
    Site site(CrsAlias, QStringLiteral("[AutoRun]\nActive=0\nLog=1\n"));
    site.generate(QStringLiteral("CRS"));
    const Outcome outcome = runInProcess(site);
    QCOMPARE(outcome.status, 0);
    QVERIFY2(outcome.out.contains(QLatin1String("Auto Run is not active")), qPrintable(outcome.out));
    QVERIFY(site.archives(QStringLiteral("CRS")).isEmpty());
}

void TestUnattendedRun::unreadableSettingsFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("--settings names a folder") << "folder";
    QTest::newRow("larger than any Settings File") << "oversized";
    QTest::newRow("no read permission") << "unreadable";
}

// The run's options are unknown: it archives nothing, says why and fails.
void TestUnattendedRun::unreadableSettingsFile()
{
    QFETCH(QString, kind);
    Site site(CrsAlias, ActiveLog);
    site.generate(QStringLiteral("CRS"));
    if (kind == u"folder") {
        QFile::remove(site.settingsFile);
        QVERIFY(QDir().mkdir(site.settingsFile));
    } else if (kind == u"oversized") {
        QVERIFY(writeText(site.settingsFile, ActiveLog + QString(5 * 1024 * 1024, u';')));
    } else {
        QVERIFY(QFile::setPermissions(site.settingsFile, QFileDevice::WriteOwner));
    }
    EnforcedPermissions enforced;
    if (kind == u"unreadable" && !enforced.enforced())
        QSKIP("file permissions cannot be enforced here");

    const Outcome outcome = runInProcess(site);
    QCOMPARE(outcome.status, 1);
    QVERIFY2(outcome.out.startsWith(QStringLiteral("The Settings File cannot be read: '") + site.settingsFile),
             qPrintable(outcome.out));
    QVERIFY2(outcome.out.contains(QLatin1String("Nothing was done.")), qPrintable(outcome.out));
    QVERIFY(site.archives(QStringLiteral("CRS")).isEmpty());
}

void TestUnattendedRun::consoleNeverWaits_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("printed");
    QTest::newRow("message") << "message" << 0 << int(ModalResult::Ok)
                             << "Message: ERROR: connection refused\n    second line\n";
    QTest::newRow("yes/no question") << "yesno" << 0 << int(ModalResult::No)
                                     << "Question: ERROR: connection refused\n    second line\n"
                                        "    (answered No: unattended run, nobody is at the screen)\n";
    QTest::newRow("overwrite question") << "all" << 0 << int(ModalResult::No)
                                        << "Question: ERROR: connection refused\n    second line\n"
                                           "    (answered No: unattended run, nobody is at the screen)\n";
    QTest::newRow("box, OK") << "box" << int(UserInterface::MbOk) << int(ModalResult::Ok)
                             << "Message: ERROR: connection refused\n    second line\n";
    QTest::newRow("box, Yes/No") << "box" << int(UserInterface::MbYesNo) << int(ModalResult::No)
                                 << "Question: ERROR: connection refused\n    second line\n"
                                    "    (answered No: unattended run, nobody is at the screen)\n";
    QTest::newRow("box, OK/Cancel") << "box" << int(UserInterface::MbOkCancel) << int(ModalResult::Cancel)
                                    << "Question: ERROR: connection refused\n    second line\n"
                                       "    (answered Cancel: unattended run, nobody is at the screen)\n";
}

void TestUnattendedRun::consoleNeverWaits()
{
    QFETCH(QString, kind);
    QFETCH(int, buttons);
    QFETCH(int, answer);
    QFETCH(QString, printed);
    QString text;
    QTextStream out(&text);
    ConsoleUserInterface ui(out);
    const QString message = QStringLiteral("ERROR: connection refused\r\nsecond line");
    int result = -1;
    if (kind == u"message") {
        ui.displayMessage(message);
        result = ModalResult::Ok;
    } else if (kind == u"yesno") {
        result = ui.askYesNo(message);
    } else if (kind == u"all") {
        result = ui.askQuestionAll(message);
    } else {
        result = ui.platformMessageBox(message, QStringLiteral("Tessary Archive Agent"), buttons,
                                       UserInterface::MbIconWarning);
    }
    out.flush();
    QCOMPARE(result, answer);
    QCOMPARE(text, printed);

    // Nobody picks a file; labels keep what flows put there (they add dots to them).
    QCOMPARE(ui.pickOpenFile(QStringLiteral("Restore"), {}, {}, {}), QString());
    ui.setLabelText(UiLabel::ProcessingArchive, QStringLiteral("Processing."));
    QCOMPARE(ui.labelText(UiLabel::ProcessingArchive), QStringLiteral("Processing."));
}

QTEST_GUILESS_MAIN(TestUnattendedRun)
#include "tst_unattendedrun.moc"
