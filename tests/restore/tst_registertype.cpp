// An archive of one register brand restored or merged into another brand's Data Directory: the
// brand is told by the report tables the archive holds, and the user is asked (No by default)
// before anything changes. An archive of the same brand, or one that shows none, goes on as before.

#include "archive/registertype.h"
#include "base/modalresult.h"
#include "reports/reportmerge.h"
#include "restore/programrestore.h"
#include "restore/restorejob.h"
#include "support/archivefixture.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QtTest>

using UI = ScriptedUserInterface;

namespace {

// Poll is the CRS data directory, which the fixture fills with live files. Archives are written
// under ArchiveFolder, which tree skips.
const QString Poll = QStringLiteral("D:\\Poll");
const QString ArchiveFolder = QStringLiteral("D:\\Poll\\CRS Archive Folder\\");

// Every file below the Data Directory but its Archive Folder, with a digest of its bytes.
QStringList tree(const QString &nativeFolder)
{
    // Each entry is a relative path plus the MD5 hex of the file's bytes, and the list is sorted.
    // Comparing two calls therefore catches any file that was added, removed or changed. A file
    // that cannot be opened hashes as empty bytes.
    QStringList files;
    QDirIterator it(nativeFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(nativeFolder).relativeFilePath(path);
        // relativeFilePath uses '/' separators, so this skips the archive folder. Writing the
        // archive there does not count as a change.
        if (relative.contains(QLatin1String("Archive Folder/")))
            continue;
        QFile file(path);
        files << relative + u' ' +
                     QString::fromLatin1(QCryptographicHash::hash(file.open(QIODevice::ReadOnly) ? file.readAll()
                                                                                               : QByteArray(),
                                                                  QCryptographicHash::Md5)
                                             .toHex());
    }
    files.sort();
    return files;
}

struct Fixture : ArchiveFixture {
    QStringList shown;

    Fixture()
    {
        // Every file holds "live": the machine and poll tables, a CRS report table that makes the
        // directory CRS, and one program table under "Program Data".
        for (const char *name : {"Machine.DB", "AllPolls.db", "tEcrRptCrs3000Financial.db",
                                 "Program Data\\0001.tEcrPrgPlu.DB"})
            prefix.writeFile(Poll + u'\\' + QLatin1String(name), "live");
    }

    // An archive as the archive job writes it ("tmpArchive/<name>"), holding the report table of
    // the given brand, or none.
    QString makeArchive(const QString &name, const QString &reportTable)
    {
        // The four base files always go in. The report table is added only when one is given, and
        // a row with no table is the "unknown" brand. The path is returned for the open-file
        // dialog.
        const QString path = ArchiveFolder + name;
        QStringList files{QStringLiteral("Machine.DB"), QStringLiteral("AllPolls.db"),
                          QStringLiteral("0001.tEcrPrgPlu.DB"), QStringLiteral("0001.tEcrPrgUpc.DB")};
        if (!reportTable.isEmpty())
            files << reportTable;
        ZipComponent maker;
        QDir().mkpath(native(ArchiveFolder));
        maker.setFileName(path);
        for (const QString &file : std::as_const(files)) {
            const QString staged = QStringLiteral("C:\\tmpArchive\\") + file;
            prefix.writeFile(staged, "archived " + file.toUtf8());
            maker.addFiles(staged);
        }
        maker.save();
        maker.closeArchive();
        QDir(native(QStringLiteral("C:\\tmpArchive"))).removeRecursively();
        return path;
    }
};

} // namespace

class TestRegisterType : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void brandOfEntries_data();
    void brandOfEntries();
    void askedBeforeAnythingChanges_data();
    void askedBeforeAnythingChanges();
};

// The brand comes from the report table names only. Case does not matter and the leading t is
// optional. There is no brand when there is no report table, no brand word, two tables that
// disagree, or the prefix only in a folder.
void TestRegisterType::brandOfEntries_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("brand");
    QTest::newRow("CRS") << QStringList{"tmpArchive/AllPolls.db", "tmpArchive/tEcrRptCrs3000Memo.px"} << "CRS";
    QTest::newRow("TEC") << QStringList{"tmpArchive/tEcrRptTecFs2600Cstmr.db"} << "TEC";
    QTest::newRow("Samsung, no t") << QStringList{"tmpArchive/EcrRptSamGroup.DB"} << "Samsung";
    QTest::newRow("Sharp") << QStringList{"tmpArchive/TECRRPTSHARP410DLY.DB"} << "Sharp";
    QTest::newRow("no report table") << QStringList{"tmpArchive/Machine.DB", "tmpArchive/AllPolls.db"} << "";
    QTest::newRow("no brand in the name") << QStringList{"tmpArchive/tEcrRpt410Daily.db"} << "";
    QTest::newRow("two brands") << QStringList{"tmpArchive/tEcrRptCrs3000Memo.db", "tmpArchive/tEcrRptSamGroup.db"}
                                << "";
    QTest::newRow("brand only in a folder") << QStringList{"tEcrRptCrs/Machine.DB"} << "";
}

void TestRegisterType::brandOfEntries()
{
    QFETCH(QStringList, names);
    QFETCH(QString, brand);
    QList<ZipEntry> entries;
    // Only the names vary between rows; the index counts up and the other fields are the same for
    // every entry.
    for (const QString &name : names)
        entries.append({int(entries.size()), name, ZipComponent::bareName(name), 1, -1, false});
    QCOMPARE(RegisterType::ofEntries(entries), brand);
}

// Seven members crossed with same, other/No, other/Yes and unknown give 28 rows. An answer of 0
// means no question is scripted.
void TestRegisterType::askedBeforeAnythingChanges_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("type");   // of the archive: "same", "other" or "unknown"
    QTest::addColumn<int>("answer");     // to the question, when it comes
    for (const char *member : {"Setup Files", "Report Files", "All Program Files", "All Files",
                               "Select Program Files", "PLU/UPC Files", "AllPolls/Reports"}) {
        const QString name = QString::fromLatin1(member);
        QTest::newRow(qPrintable(name + QStringLiteral(", same"))) << name << "same" << 0;
        QTest::newRow(qPrintable(name + QStringLiteral(", other, No"))) << name << "other" << int(ModalResult::No);
        QTest::newRow(qPrintable(name + QStringLiteral(", other, Yes"))) << name << "other" << int(ModalResult::Yes);
        QTest::newRow(qPrintable(name + QStringLiteral(", unknown"))) << name << "unknown" << 0;
    }
}

void TestRegisterType::askedBeforeAnythingChanges()
{
    QFETCH(QString, member);
    QFETCH(QString, type);
    QFETCH(int, answer);
    Fixture f;
    // "same" uses a CRS report table, like the live directory, "other" uses a TEC one, and
    // "unknown" uses none.
    const QString table = type == u"same"    ? QStringLiteral("tEcrRptCrs3000Financial.db")
                          : type == u"other" ? QStringLiteral("tEcrRptTecFs2600Cstmr.db")
                                             : QString();
    // Members without their own name here (Select Program Files, PLU/UPC Files and
    // AllPolls/Reports) all read the AllFiles archive.
    const QString archiveName = member == u"Setup Files"         ? QStringLiteral("Setup 3_7_2005.zip")
                                : member == u"Report Files"      ? QStringLiteral("Report 3_7_2005.zip")
                                : member == u"All Program Files" ? QStringLiteral("AllProgram 3_7_2005.zip")
                                                                 : QStringLiteral("AllFiles 3_7_2005.zip");
    const QString archive = f.makeArchive(archiveName, table);
    const QStringList before = tree(f.native(Poll));
    if (answer != 0)
        f.ui.script(UI::PlatformMessageBox, {answer});
    // YesToAll answers any overwrite prompts, so a restore that is not stopped by the brand
    // question goes through.
    f.ui.script(UI::AskQuestionAll, {ModalResult::YesToAll});

    bool wentOn = false;
    if (member == u"Select Program Files" || member == u"PLU/UPC Files") {
        const bool select = member == u"Select Program Files";
        const auto panel = select ? ProgramRestore::Panel::SelectProgramFiles : ProgramRestore::Panel::PluUpcFiles;
        f.ui.openFiles = {archive};
        f.ui.script(UI::AskYesNo, {ModalResult::Yes});
        // The panel flows read the list and then restore with shown as both the list and the
        // checked IDs, so only 0001 is restored.
        ProgramRestore::getList(f.ctx, panel, [&f](const QStringList &items) { f.shown = items; });
        QCOMPARE(f.shown, QStringList{QStringLiteral("0001")});
        const Restore::Outcome outcome =
            ProgramRestore::restore(f.ctx, select ? ProgramRestore::Button::RestoreFiles
                                                  : ProgramRestore::Button::RestoreAll,
                                    f.shown, f.shown);
        wentOn = outcome.status == Restore::Outcome::Restored;
    } else if (member == u"AllPolls/Reports") {
        // Yes to the first question; the second (merge now?) comes only after the tables came out.
        f.ui.openFiles = {archive};
        // Yes opens the archive and Cancel answers the merge question. A second yes/no call can
        // only happen if the brand question let the flow go on.
        f.ui.script(UI::AskYesNo, {ModalResult::Yes, ModalResult::Cancel});
        ReportMerge::mergeAllPollsReports(f.ctx);
        wentOn = f.ui.count(UI::AskYesNo) == 2;
    } else {
        const Restore::Member m = member == u"Setup Files"         ? Restore::Member::SetupFiles
                                  : member == u"Report Files"      ? Restore::Member::ReportFiles
                                  : member == u"All Program Files" ? Restore::Member::AllProgramFiles
                                                                   : Restore::Member::AllFiles;
        f.ui.openFiles = {archive};
        f.ui.script(UI::AskYesNo, {ModalResult::Yes});
        wentOn = Restore::run(f.ctx, m).status == Restore::Outcome::Restored;
    }

    QStringList questions;
    int buttons = 0;
    // Every platform message box is collected, and buttons keeps the flags of the last one.
    for (const UI::Call &call : std::as_const(f.ui.calls)) {
        if (call.kind == UI::PlatformMessageBox) {
            questions << call.text;
            buttons = call.flags;
        }
    }
    // An archive of another brand gives exactly one question naming TEC data and the CRS
    // directory, with Yes/No buttons and No as the default. The other rows give none.
    if (type == u"other") {
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions.first().contains(QLatin1String("holds TEC data")) &&
                     questions.first().contains(QLatin1String("the CRS data directory")),
                 qPrintable(questions.first()));
        QVERIFY(buttons & UserInterface::MbYesNo);
        QVERIFY(buttons & UserInterface::MbDefButton2); // No is the default
    } else {
        QCOMPARE(questions, QStringList());
    }
    const bool declined = answer == ModalResult::No;
    // wentOn must be false exactly in the rows where No was given.
    QCOMPARE(wentOn, !declined);
    // A declined row leaves the tree identical, and so does AllPolls/Reports, whose merge is
    // cancelled. Every other row must change it.
    if (declined || member == u"AllPolls/Reports")
        QCOMPARE(tree(f.native(Poll)), before);
    else
        QVERIFY(tree(f.native(Poll)) != before);
}

QTEST_GUILESS_MAIN(TestRegisterType)
#include "tst_registertype.moc"
