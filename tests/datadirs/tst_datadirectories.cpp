/*
 * Tests DataDirs, which finds known aliases in an AliasConfig, fills AppState with their paths and
 * handles alias selection and auto-run errors, and SiblingSources, which derives folders from
 * picked files and checks folders for product programs. Each findDirectories row writes an alias
 * file through configFor, loads it, runs findDataDirectories and checks the choice list, the
 * selection and the path stored for every table index. The other tests set AppState fields by hand
 * and call one DataDirs or SiblingSources function, checking its result against fixed rows.
 */
#include "datadirs/aliasconfig.h"
#include "datadirs/datadirectories.h"
#include "datadirs/siblingsources.h"
#include "support/scripteduserinterface.h"
#include "support/wineprefix.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestDataDirectories : public QObject {
    Q_OBJECT

    static AliasConfig configFor(const QTemporaryDir &dir, const QStringList &names)
    {
        // Each call writes aliases.cfg in the given folder, replacing any earlier contents.
        QFile f(dir.filePath(QStringLiteral("aliases.cfg")));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (const QString &name : names)
            f.write(QStringLiteral("[%1]\nPATH=D:\\Poll\\%1\n").arg(name).toUtf8());
        f.close();
        AliasConfig config;
        // The load result is not checked; an empty name list gives an empty file and so no
        // aliases.
        config.load(f.fileName());
        return config;
    }

private Q_SLOTS:
    // The choice list follows the fixed alias table, not the file. An alias outside the table, as
    // in the inventory-only row, finds nothing. One found alias is selected at 0, and more than
    // one leaves -1.
    void findDirectories_data()
    {
        QTest::addColumn<QStringList>("aliases");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QStringList>("choice");
        QTest::addColumn<int>("selected");
        QTest::newRow("none") << QStringList() << false << QStringList() << -1;
        QTest::newRow("inventory only") << QStringList{"Tessary Inventory"} << false << QStringList() << -1;
        QTest::newRow("TEC only") << QStringList{"TESSARY_TEC_DATA"} << true << QStringList{"TESSARY_TEC_DATA"} << 0;
        // Table order, whatever the order in the file; more than one leaves nothing selected.
        QTest::newRow("two, file order reversed")
            << QStringList{"TESSARY_TEC_DATA", "Tessary Inventory", "TESSARY_CRS_DATA"} << true
            << QStringList{"TESSARY_CRS_DATA", "TESSARY_TEC_DATA"} << -1;
        QTest::newRow("all four") << QStringList{"TESSARY_SHARP_DATA", "TESSARY_SAMSUNG_DATA", "TESSARY_CRS_DATA",
                                                 "TESSARY_TEC_DATA"}
                                  << true
                                  << QStringList{"TESSARY_CRS_DATA", "TESSARY_SAMSUNG_DATA", "TESSARY_SHARP_DATA",
                                                 "TESSARY_TEC_DATA"}
                                  << -1;
    }

    void findDirectories()
    {
        QFETCH(QStringList, aliases);
        QFETCH(bool, found);
        QFETCH(QStringList, choice);
        QFETCH(int, selected);
        QTemporaryDir dir;
        const AliasConfig config = configFor(dir, aliases);
        AppState state;
        QCOMPARE(DataDirs::findDataDirectories(config, state), found);
        if (!found)
            return;
        QCOMPARE(state.aliasChoice, choice);
        QCOMPARE(state.aliasSelected, selected);
        for (int i = 0; i < AppState::AliasCount; ++i) {
            const QString name = DataDirs::aliasName(i);
            // A table entry missing from the file must keep an empty path.
            QCOMPARE(state.directoryPaths[i], aliases.contains(name) ? QStringLiteral("D:\\Poll\\") + name : QString());
        }
    }

    // Without a selection getAliasInfo fails; with one, the chosen entry maps to its table index,
    // so choice 1 here gives index 3 and choice 0 gives index 1.
    void aliasInfo()
    {
        AppState state;
        state.aliasChoice = QStringList{QStringLiteral("TESSARY_SAMSUNG_DATA"), QStringLiteral("TESSARY_TEC_DATA")};
        int index = -1;
        QString brand;
        QVERIFY(!DataDirs::getAliasInfo(state, index, brand));
        state.aliasSelected = 1;
        QVERIFY(DataDirs::getAliasInfo(state, index, brand));
        QCOMPARE(index, 3);
        QCOMPARE(brand, QStringLiteral("TEC"));
        state.aliasSelected = 0;
        QVERIFY(DataDirs::getAliasInfo(state, index, brand));
        QCOMPARE(index, 1);
        QCOMPARE(brand, QStringLiteral("Samsung"));
    }

    // A saved type past the end selects the last item (5 with 2 items gives 1), and any negative
    // type selects none.
    void savedAliasType_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("aliasType");
        QTest::addColumn<int>("selected");
        QTest::newRow("first") << 2 << 0 << 0;
        QTest::newRow("second") << 2 << 1 << 1;
        QTest::newRow("beyond selects last") << 2 << 5 << 1;
        QTest::newRow("minus one selects none") << 2 << -1 << -1;
        QTest::newRow("other negative selects none") << 3 << -4 << -1;
    }

    void savedAliasType()
    {
        QFETCH(int, items);
        QFETCH(int, aliasType);
        QFETCH(int, selected);
        AppState state;
        for (int i = 0; i < items; ++i)
            state.aliasChoice << DataDirs::aliasName(i);
        DataDirs::selectSavedAlias(state, aliasType);
        QCOMPARE(state.aliasSelected, selected);
    }

    void requireSelectedDirectory()
    {
        AppState state;
        state.aliasChoice = QStringList{QStringLiteral("TESSARY_CRS_DATA"), QStringLiteral("TESSARY_TEC_DATA")};
        ScriptedUserInterface ui;
        // Outside auto-run mode the missing selection is shown as a prompt and autoRunErrors stays
        // unset.
        QVERIFY(!DataDirs::requireSelectedDirectory(state, ui, QStringLiteral("ERROR: x")));
        QCOMPARE(ui.texts(ScriptedUserInterface::DisplayMessage), QStringList{QStringLiteral("Please select a data directory.")});
        QVERIFY(!state.autoRunErrors.has_value());

        state.autoRunMode = true;
        // In auto-run mode the given line goes to autoRunErrors instead, so the count of displayed
        // messages stays at one.
        QVERIFY(!DataDirs::requireSelectedDirectory(state, ui, QStringLiteral("ERROR: Auto Archiving/Emailing Log Files")));
        QCOMPARE(ui.texts(ScriptedUserInterface::DisplayMessage).size(), 1);
        QCOMPARE(*state.autoRunErrors, QStringList{QStringLiteral("ERROR: Auto Archiving/Emailing Log Files")});

        state.aliasSelected = 1;
        QVERIFY(DataDirs::requireSelectedDirectory(state, ui, QStringLiteral("ERROR: x")));
    }

    // "ERROR: Z" matches the earlier "ERROR: z" ignoring case, so the first spelling stays, and
    // the second "ERROR: m" is dropped.
    void autoRunErrorsStaySorted()
    {
        AppState state;
        for (const char *line : {"FILE SKIPPED: b", "ERROR: z", "error: a", "ERROR: m", "ERROR: Z", "ERROR: m"})
            DataDirs::addAutoRunError(state, QString::fromLatin1(line));
        // Sorted without regard to case, and a line equal to one there (ignoring case) is kept once.
        QCOMPARE(*state.autoRunErrors, (QStringList{"error: a", "ERROR: m", "ERROR: z", "FILE SKIPPED: b"}));
    }

    // The folder is the text before the word's first occurrence, without the trailing separator:
    // "C:\Snapwell\Snapwell - CRS.exe" finds the word at index 3, leaving "C:\" and so "C:". A
    // word that is missing, even one differing only in case, gives an empty folder.
    void browseFolders_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("folder");
        QTest::newRow("any Snapwell program") << "C:\\Tools\\Snapwell - TEC.exe" << "Snapwell" << "C:\\Tools";
        QTest::newRow("first occurrence") << "C:\\Snapwell\\Snapwell - CRS.exe" << "Snapwell" << "C:";
        QTest::newRow("native path") << "/opt/kestrune/FerrowInterfaceV2.exe" << "FerrowInterfaceV2" << "/opt/kestrune";
        QTest::newRow("word missing") << "C:\\Tools\\other.exe" << "Snapwell" << "";
        QTest::newRow("case matters") << "C:\\Tools\\SNAPWELL.exe" << "Snapwell" << "";
    }

    void browseFolders()
    {
        QFETCH(QString, file);
        QFETCH(QString, word);
        QFETCH(QString, folder);
        QCOMPARE(SiblingSources::folderFromPickedExe(file, word), folder);
    }

    void brackwaterFolder()
    {
        // The parent folder is taken with either backslash or forward-slash separators.
        QCOMPARE(SiblingSources::folderFromPickedDataFile(QStringLiteral("D:\\BW\\data\\a.dat")), QStringLiteral("D:\\BW\\data"));
        QCOMPARE(SiblingSources::folderFromPickedDataFile(QStringLiteral("/srv/bw/a.dat")), QStringLiteral("/srv/bw"));
    }

    void sourceTests()
    {
        TestWinePrefix prefix(QStringLiteral("C"));
        const QString snap = QStringLiteral("C:\\Program Files\\KESTRUNE SYSTEMS\\SNAPWELL");
        // The folder only counts once a program file exists in it, as the check after creating one
        // shows.
        QVERIFY(!SiblingSources::holdsProduct(SiblingSources::Product::Snapwell, snap));
        QDir().mkpath(prefix.native(snap));
        QFile exe(prefix.native(snap) + QStringLiteral("/Snapwell - Sharp.exe"));
        QVERIFY(exe.open(QIODevice::WriteOnly));
        exe.close();
        QVERIFY(SiblingSources::holdsProduct(SiblingSources::Product::Snapwell, snap));
        // Index 0 for this product yields the fixed folder and ignores the third argument, while
        // index 1 for the other product yields the folder passed in.
        QCOMPARE(SiblingSources::sourceFolder(SiblingSources::Product::Snapwell, 0, QStringLiteral("X:\\")), snap);
        QCOMPARE(SiblingSources::sourceFolder(SiblingSources::Product::Ferrow, 1, QStringLiteral("E:\\F")),
                 QStringLiteral("E:\\F"));
        QVERIFY(!SiblingSources::holdsProduct(SiblingSources::Product::Ferrow, snap));
    }
};

QTEST_GUILESS_MAIN(TestDataDirectories)
#include "tst_datadirectories.moc"
