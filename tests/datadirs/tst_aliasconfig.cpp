/*
 * Exercises AliasConfig against alias files written into a fresh temporary folder for each test:
 * loading bracketed sections of NAME=VALUE lines, looking aliases up, editing their parameter
 * lines and saving them. Most tests write raw bytes with writeBytes, load them, and read the file
 * back with readBytes to compare byte for byte, so a save is checked to change only the edited
 * alias. init makes the folder and file path before every test. cleanup clears TESSARY_ALIASES so
 * the variable set in pathResolution does not reach later tests. Permission tests make their call
 * while an EnforcedPermissions object exists and skip when its enforced() reports false.
 */
#include "datadirs/aliasconfig.h"
#include "support/enforcedpermissions.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// A failing QVERIFY here returns only from this helper and records the failure; the calling test
// goes on running.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Comparing the count written with the size catches a short write as well as a failed one.
    QCOMPARE(file.write(bytes), bytes.size());
}

// Gives an empty array when the file cannot be opened, so a missing file compares unequal to the
// expected bytes instead of stopping the test here.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Three aliases: the second has a mixed-case name with a space and lists TYPE before PATH, and the
// third has only a PATH line. Most tests use it both as input and as the exact expected result of
// a save.
const QByteArray Sample = "; aliases of the polling software\n"
                          "[TESSARY_CRS_DATA]\n"
                          "PATH=D:\\Poll\\CRS\n"
                          "TYPE=STANDARD\n"
                          "DEFAULT DRIVER=PARADOX\n"
                          "ENABLE BCD=FALSE\n"
                          "\n"
                          "[Tessary Inventory]\n"
                          "TYPE=STANDARD\n"
                          "PATH=C:\\Inventory\n"
                          "\n"
                          "[TESSARY_TEC_DATA]\n"
                          "PATH=/srv/poll/tec\n";

// Damaged lines of every kind, a NUL among them.
const char Damaged[] = "garbage before any alias\n"
                       "[TESSARY_CRS_DATA]\n"
                       "no equals sign here\n"
                       "=value without name\n"
                       "PATH=D:\\Poll\n"
                       "PATH=D:\\Second\n"
                       "[unterminated\n"
                       "TYPE=STANDARD\n"
                       "\xFF\xFE\x00\x01 binary\n"
                       "[TESSARY_CRS_DATA]\n"
                       "PATH=D:\\Duplicate\n";

} // namespace

class TestAliasConfig : public QObject {
    Q_OBJECT

private:
    // Recreated in init, so every test starts with an empty folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_cfg;

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_cfg = m_dir->filePath(QStringLiteral("aliases.cfg"));
    }
    void cleanup()
    {
        qunsetenv("TESSARY_ALIASES");
    }

    void readsAliases()
    {
        writeBytes(m_cfg, Sample);
        AliasConfig config;
        QVERIFY(config.load(m_cfg));
        QCOMPARE(config.aliasNames(),
                 QStringList({"TESSARY_CRS_DATA", "Tessary Inventory", "TESSARY_TEC_DATA"}));
        QVERIFY(config.isAlias(QStringLiteral("TESSARY_CRS_DATA")));
        // These lookups expect names to match without regard to case.
        QVERIFY(config.isAlias(QStringLiteral("tessary_crs_data")));
        QVERIFY(config.isAlias(QStringLiteral("TESSARY INVENTORY")));
        QVERIFY(!config.isAlias(QStringLiteral("TESSARY_SHARP_DATA")));
        QVERIFY(!config.isAlias(QString()));
        QCOMPARE(config.getAliasParams(QStringLiteral("TESSARY_CRS_DATA")),
                 QStringList({"PATH=D:\\Poll\\CRS", "TYPE=STANDARD", "DEFAULT DRIVER=PARADOX", "ENABLE BCD=FALSE"}));
        // PATH is line 0 even when the file lists it later.
        QCOMPARE(config.getAliasParams(QStringLiteral("Tessary Inventory")),
                 QStringList({"PATH=C:\\Inventory", "TYPE=STANDARD"}));
        QCOMPARE(config.aliasPath(QStringLiteral("tessary_tec_data")), QStringLiteral("/srv/poll/tec"));
        // An unknown alias gives an empty list and an empty path, unlike a known alias without
        // PATH, which still gives a PATH line.
        QVERIFY(config.getAliasParams(QStringLiteral("TESSARY_SHARP_DATA")).isEmpty());
        QVERIFY(config.aliasPath(QStringLiteral("TESSARY_SHARP_DATA")).isEmpty());
    }

    // Switching an alias's folder and back changes its PATH line only; everything else in the file
    // stays as it was, in its order.
    void saveRoundTrip()
    {
        writeBytes(m_cfg, Sample);
        AliasConfig config;
        QVERIFY(config.load(m_cfg));
        QStringList params = config.getAliasParams(QStringLiteral("tessary_crs_data"));
        // Index 0 is the PATH line, as readsAliases shows, so replacing it changes only the
        // folder.
        params[0] = QStringLiteral("PATH=D:\\Poll\\CRS\\Temporary Viewing Area");
        QVERIFY(config.setAliasParams(QStringLiteral("tessary_crs_data"), params));
        QCOMPARE(config.aliasPath(QStringLiteral("TESSARY_CRS_DATA")),
                 QStringLiteral("D:\\Poll\\CRS\\Temporary Viewing Area"));
        // setAliasParams changes only the loaded copy; the file is untouched until saveConfigFile.
        QCOMPARE(readBytes(m_cfg), Sample); // nothing written before SaveConfigFile
        QString error;
        QVERIFY2(config.saveConfigFile(&error), qPrintable(error));

        QByteArray expected = Sample;
        expected.replace("PATH=D:\\Poll\\CRS\n", "PATH=D:\\Poll\\CRS\\Temporary Viewing Area\n");
        QCOMPARE(readBytes(m_cfg), expected);

        // A fresh reader proves the saved file loads back; restoring the old PATH must give the
        // original bytes exactly.
        AliasConfig reread;
        QVERIFY(reread.load(m_cfg));
        params[0] = QStringLiteral("PATH=D:\\Poll\\CRS");
        QVERIFY(reread.setAliasParams(QStringLiteral("TESSARY_CRS_DATA"), params));
        QVERIFY(reread.saveConfigFile());
        QCOMPARE(readBytes(m_cfg), Sample);
    }

    // Changing an alias whose file lists PATH later writes PATH first.
    void savedPathComesFirst()
    {
        writeBytes(m_cfg, Sample);
        AliasConfig config;
        QVERIFY(config.load(m_cfg));
        // PATH is passed second here, and the saved section must still start with it.
        QVERIFY(config.setAliasParams(QStringLiteral("Tessary Inventory"), {"TYPE=STANDARD", "PATH=E:\\Inv"}));
        QVERIFY(config.saveConfigFile());
        QVERIFY(readBytes(m_cfg).contains("[Tessary Inventory]\nPATH=E:\\Inv\nTYPE=STANDARD\n\n[TESSARY_TEC_DATA]"));
    }

    // Another program's change to another alias between load and save is kept.
    void saveKeepsOthersChanges()
    {
        writeBytes(m_cfg, Sample);
        AliasConfig config;
        QVERIFY(config.load(m_cfg));
        // The file is changed behind the loaded object, so the expected result shows that saving
        // does not simply write back what load read.
        QByteArray changedByOthers = Sample + "\n[TESSARY_SHARP_DATA]\nPATH=D:\\Sharp\n";
        writeBytes(m_cfg, changedByOthers);
        QVERIFY(config.setAliasParams(QStringLiteral("TESSARY_TEC_DATA"), {"PATH=/srv/view"}));
        QVERIFY(config.saveConfigFile());
        changedByOthers.replace("PATH=/srv/poll/tec", "PATH=/srv/view");
        QCOMPARE(readBytes(m_cfg), changedByOthers);
    }

    // Each row is refused for a different reason: an alias not in the file, a line without '=', a
    // line break that would put a section header into the file, and an empty name.
    void refusedChanges_data()
    {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QStringList>("params");
        QTest::newRow("unknown alias") << QStringLiteral("TESSARY_SHARP_DATA") << QStringList{"PATH=x"};
        QTest::newRow("line without equals") << QStringLiteral("TESSARY_TEC_DATA") << QStringList{"PATH=x", "oops"};
        QTest::newRow("line break in value") << QStringLiteral("TESSARY_TEC_DATA")
                                             << QStringList{"PATH=x\n[TESSARY_CRS_DATA]"};
        QTest::newRow("empty name") << QStringLiteral("TESSARY_TEC_DATA") << QStringList{"=x"};
    }

    void refusedChanges()
    {
        QFETCH(QString, alias);
        QFETCH(QStringList, params);
        writeBytes(m_cfg, Sample);
        AliasConfig config;
        QVERIFY(config.load(m_cfg));
        QString error;
        QVERIFY(!config.setAliasParams(alias, params, &error));
        QVERIFY(!error.isEmpty());
        // A refused change leaves nothing pending, so saving must reproduce the sample exactly.
        QVERIFY(config.saveConfigFile());
        QCOMPARE(readBytes(m_cfg), Sample);
    }

    // Malformed lines are skipped, never a crash, and stay in the file.
    void malformedLinesSkipped()
    {
        // The length drops the terminating NUL that sizeof counts; giving it explicitly keeps the
        // embedded NUL, where constructing from a plain char pointer would stop at it.
        const QByteArray damaged(Damaged, sizeof(Damaged) - 1);
        writeBytes(m_cfg, damaged);
        AliasConfig config;
        QVERIFY(config.load(m_cfg));
        // Lines before any section, the unclosed header and the repeated section header add no
        // alias names.
        QCOMPARE(config.aliasNames(), QStringList{"TESSARY_CRS_DATA"});
        // Both PATH lines are kept in file order, while lines without '=', with an empty name or
        // with binary bytes are dropped, as is the repeated section's PATH.
        QCOMPARE(config.getAliasParams(QStringLiteral("TESSARY_CRS_DATA")),
                 QStringList({"PATH=D:\\Poll", "PATH=D:\\Second", "TYPE=STANDARD"}));
        QCOMPARE(config.aliasPath(QStringLiteral("TESSARY_CRS_DATA")), QStringLiteral("D:\\Poll"));

        QVERIFY(config.setAliasParams(QStringLiteral("TESSARY_CRS_DATA"), {"PATH=D:\\View", "TYPE=STANDARD"}));
        QVERIFY(config.saveConfigFile());
        const QByteArray after = readBytes(m_cfg);
        QVERIFY(after.contains("garbage before any alias\n"));
        QVERIFY(after.contains("no equals sign here\n"));
        QVERIFY(after.contains("[unterminated\n"));
        QVERIFY(after.contains("\xFF\xFE"));
        QVERIFY(after.contains("PATH=D:\\Duplicate\n"));
        // The edited section's first PATH is gone, while every skipped line and the repeated
        // section stay as they were.
        QVERIFY(!after.contains("D:\\Poll"));
        AliasConfig reread;
        QVERIFY(reread.load(m_cfg));
        QCOMPARE(reread.aliasPath(QStringLiteral("TESSARY_CRS_DATA")), QStringLiteral("D:\\View"));
    }

    // An alias without PATH still gives a PATH line 0, so replacing line 0 drops nothing.
    void aliasWithoutPath()
    {
        // The second section has no lines at all.
        writeBytes(m_cfg, "[TESSARY_CRS_DATA]\nTYPE=STANDARD\n[EMPTY]\n");
        AliasConfig config;
        QVERIFY(config.load(m_cfg));
        // A PATH line with an empty value is put first when the file has none.
        QCOMPARE(config.getAliasParams(QStringLiteral("TESSARY_CRS_DATA")), QStringList({"PATH=", "TYPE=STANDARD"}));
        QCOMPARE(config.getAliasParams(QStringLiteral("EMPTY")), QStringList{"PATH="});
        QVERIFY(config.isAlias(QStringLiteral("empty")));
    }

    void missingOrUnreadableFile()
    {
        AliasConfig config;
        QVERIFY(!config.load(m_dir->filePath(QStringLiteral("none.cfg"))));
        QVERIFY(!config.errorString().isEmpty());
        QVERIFY(config.aliasNames().isEmpty());
        QVERIFY(!config.isAlias(QStringLiteral("TESSARY_CRS_DATA")));
        // Saving with nothing loaded succeeds and must not create the file.
        QVERIFY(config.saveConfigFile());
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("none.cfg"))));

        // A folder is refused, and the alias list stays empty.
        QVERIFY(!config.load(m_dir->path())); // a folder
        QVERIFY(config.aliasNames().isEmpty());
        const QString fifo = m_dir->filePath(QStringLiteral("fifo.cfg"));
        // Opening a FIFO for reading blocks until a writer appears, so load has to reject it
        // before opening or the test would hang.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(!config.load(fifo)); // refused at once, not read until a writer comes
        QVERIFY2(config.errorString().contains(QLatin1String("not a regular file")), qPrintable(config.errorString()));

        writeBytes(m_cfg, Sample);
        // Write-only for the owner, so the later load cannot read the file.
        QVERIFY(QFile::setPermissions(m_cfg, QFileDevice::WriteOwner));
        bool loaded = true;
        {
            EnforcedPermissions enforced;
            if (!enforced.enforced())
                QSKIP("file permissions cannot be enforced here");
            loaded = config.load(m_cfg);
        }
        // Read permission comes back before any check can end the test early.
        QFile::setPermissions(m_cfg, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(!loaded);
        QVERIFY(config.errorString().contains(m_cfg));
        QVERIFY(!config.isAlias(QStringLiteral("TESSARY_CRS_DATA")));
    }

    void unwritableFolderKeepsFile()
    {
        writeBytes(m_cfg, Sample);
        AliasConfig config;
        QVERIFY(config.load(m_cfg));
        QVERIFY(config.setAliasParams(QStringLiteral("TESSARY_TEC_DATA"), {"PATH=/elsewhere"}));
        // The folder loses write permission while the file itself keeps owner read and write.
        QVERIFY(QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        bool saved = true;
        QString error;
        {
            EnforcedPermissions enforced;
            if (enforced.enforced())
                saved = config.saveConfigFile(&error);
        }
        QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Without enforcement the save was never tried, so saved stays true with an empty error,
        // and the test skips.
        if (saved && error.isEmpty())
            QSKIP("file permissions cannot be enforced here");
        QVERIFY(!saved);
        QVERIFY(error.contains(m_cfg));
        QCOMPARE(readBytes(m_cfg), Sample);
        // The change is still pending and reaches the file once it can be written.
        QVERIFY(config.saveConfigFile());
        QVERIFY(readBytes(m_cfg).contains("PATH=/elsewhere\n"));
    }

    // Where the file is without --aliases: TESSARY_ALIASES, else beside the executable.
    void pathResolution()
    {
        // With no TESSARY_ALIASES set, both paths are TessaryAliases.cfg in the executable's
        // folder.
        const QString besideExe =
            QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + QStringLiteral("/TessaryAliases.cfg");
        QCOMPARE(AliasConfig::defaultAliasFilePath(), besideExe);
        QCOMPARE(AliasConfig::standardFilePath(), besideExe);
        // The environment variable replaces only the path from standardFilePath; cleanup removes
        // it afterwards.
        qputenv("TESSARY_ALIASES", "/from/env.cfg");
        QCOMPARE(AliasConfig::standardFilePath(), QStringLiteral("/from/env.cfg"));
    }
};

QTEST_GUILESS_MAIN(TestAliasConfig)
#include "tst_aliasconfig.moc"
