/*
 * Tests ArchiveVerify::verify against a set of good and deliberately damaged archives from the
 * DamagedArchives Set. Each test checks the ok flag, the problem text, the counts and the one-line
 * summary from line(). verify takes a list of passwords: a later one is used when an earlier one
 * does not fit, and an empty list on an encrypted archive gives its own problem. The last test
 * runs a whole ArchiveJob for the log-files category through an ArchiveFixture. It shows that
 * VerifyBeforeSend, with Auto Run on, stops an archive holding a damaged table from being mailed
 * or kept for upload, and records exactly one error line.
 */
#include "archive/archiveverify.h"
#include "archive/archivejob.h"
#include "base/settingsfile.h"
#include "support/archivecheck.h"
#include "support/archivefixture.h"
#include "support/damagedarchives.h"
#include "support/settingssite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace DamagedArchives;

class TestArchiveVerify : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eachKindOfDamage_data();
    void eachKindOfDamage();
    void wrongPasswordPastTheCheckByte();
    void passwordsAreTriedInOrder();
    void encryptedWithoutPassword();
    void checkBeforeSending_data();
    void checkBeforeSending();
};

void TestArchiveVerify::eachKindOfDamage_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("ok");
    // Matched with contains(), so each row gives only a fragment of the expected message rather
    // than the whole text.
    QTest::addColumn<QString>("problem");
    QTest::newRow("good") << "good" << true << "";
    QTest::newRow("truncated") << "truncated" << false << "cannot be opened";
    // Only the entry folder prefix is expected, so a problem naming any entry under tmpArchive/
    // satisfies this row.
    QTest::newRow("bit flipped") << "flipped" << false << "tmpArchive/";
    QTest::newRow("wrong password") << "wrongPassword" << false << "wrong password or damaged archive";
    QTest::newRow("table damaged") << "tableDamaged" << false << "the table Report1 is damaged";
}

void TestArchiveVerify::eachKindOfDamage()
{
    QFETCH(QString, which);
    QFETCH(bool, ok);
    QFETCH(QString, problem);
    Set set;
    // Any name not listed falls through to tableDamaged, so a new row needs its own branch here or
    // it silently tests the wrong file.
    const QString path = which == u"good"        ? set.good
                         : which == u"truncated" ? set.truncated
                         : which == u"flipped"   ? set.flipped
                         : which == u"wrongPassword" ? set.wrongPassword
                                                     : set.tableDamaged;
    // Digest taken before verify and compared at the end, which proves verify leaves the file byte
    // for byte unchanged, damaged or not.
    const QByteArray before = digest(path);
    const ArchiveVerify::Result result = ArchiveVerify::verify(path, {Password});
    QCOMPARE(result.ok, ok);
    // On failure the actual problem text is printed, so a changed message is easy to match against
    // the row.
    QVERIFY2(result.problem.contains(problem), qPrintable(result.problem));
    if (ok) {
        QCOMPARE(result.tables, 1);
        QVERIFY(result.entries >= 3); // .db, .px and the text
        QVERIFY(result.line().startsWith(QStringLiteral("OK  ")));
    } else {
        // A failing line is "BAD", two spaces, the path in native separators, then a colon, with
        // the path exactly as passed to verify.
        QVERIFY(result.line().startsWith(QStringLiteral("BAD  ") + QDir::toNativeSeparators(path) + u':'));
    }
    // Only read: a damaged archive stays as it was.
    QCOMPARE(digest(path), before);
}

void TestArchiveVerify::wrongPasswordPastTheCheckByte()
{
    // About one wrong password in 256 passes an entry's check byte; its CRC must still fail.
    QTemporaryDir dir;
    // A single entry, so the wrong password found below is judged against that one entry's check
    // byte and CRC.
    const QString tables = dir.filePath(QStringLiteral("one"));
    QDir().mkpath(tables);
    QFile text(tables + QStringLiteral("/only.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write(QByteArray("a single entry\r\n").repeated(500));
    text.close();
    const QString archive = dir.filePath(QStringLiteral("one.zip"));
    QVERIFY(zipFolder(tables, archive, Password));
    // The true argument asks for a wrong password that passes the check byte; an empty result
    // means none was found, and the test stops there.
    const QString past = wrongPassword(archive, true);
    QVERIFY(!past.isEmpty());
    const ArchiveVerify::Result result = ArchiveVerify::verify(archive, {past});
    QVERIFY(!result.ok);
    QVERIFY2(result.problem.contains(QStringLiteral("wrong password or damaged archive")), qPrintable(result.problem));
}

void TestArchiveVerify::passwordsAreTriedInOrder()
{
    Set set;
    // The fallback after a password that does not fit.
    QVERIFY(ArchiveVerify::verify(set.good, {QStringLiteral("nope"), Password}).ok);
    QVERIFY(!ArchiveVerify::verify(set.good, {QStringLiteral("nope")}).ok);
}

void TestArchiveVerify::encryptedWithoutPassword()
{
    Set set;
    // An empty password list on an encrypted archive is reported as a missing password, not as a
    // wrong one.
    const ArchiveVerify::Result result = ArchiveVerify::verify(set.good, {});
    QVERIFY(!result.ok);
    QVERIFY2(result.problem.contains(QStringLiteral("no ZIP password is set")), qPrintable(result.problem));
}

void TestArchiveVerify::checkBeforeSending_data()
{
    QTest::addColumn<bool>("option");
    QTest::addColumn<bool>("autoRun");
    QTest::addColumn<bool>("upload"); // the FTP upload's job (archive kept for the transfer)
    QTest::addColumn<bool>("damagedTable");
    QTest::addColumn<bool>("sent");
    // Rows where sent is true but damagedTable is also true show that the check is skipped when
    // the option is off or Auto Run is off.
    QTest::newRow("mail, good") << true << true << false << false << true;
    QTest::newRow("mail, damaged table") << true << true << false << true << false;
    QTest::newRow("upload, damaged table") << true << true << true << true << false;
    QTest::newRow("upload, good") << true << true << true << false << true;
    QTest::newRow("option off") << false << true << false << true << true;
    QTest::newRow("not in Auto Run") << true << false << false << true << true;
}

void TestArchiveVerify::checkBeforeSending()
{
    // With [AutoRun] VerifyBeforeSend an archive that would not restore is not mailed or uploaded:
    // a log table whose header counts more records than it holds is archived faithfully, and
    // caught by reading the archive back.
    QFETCH(bool, option);
    QFETCH(bool, autoRun);
    QFETCH(bool, upload);
    QFETCH(bool, damagedTable);
    QFETCH(bool, sent);
    ArchiveFixture f;
    Set set; // its tables folder holds a whole Report1 table
    const QString tables = set.dir.filePath(QStringLiteral("tables"));
    // value(0) gives an empty name if the folder has no such file, and the copy below then fails
    // the test.
    const QString db = QDir(tables).entryList({QStringLiteral("*.db")}, QDir::Files).value(0);
    const QString px = QDir(tables).entryList({QStringLiteral("*.px")}, QDir::Files).value(0);
    QVERIFY(QFile::copy(tables + u'/' + db, f.native(QStringLiteral("D:\\Poll\\History.DB"))));
    QVERIFY(QFile::copy(tables + u'/' + px, f.native(QStringLiteral("D:\\Poll\\History.PX"))));
    if (damagedTable)
        QVERIFY(patch(f.native(QStringLiteral("D:\\Poll\\History.DB")), 6, "\x7f"));
    // With the option off the settings text is empty, so VerifyBeforeSend is simply absent rather
    // than set to 0.
    SettingsSite site(option ? QByteArrayLiteral("[AutoRun]\nVerifyBeforeSend=1\n") : QByteArray());
    f.ctx.settings = SettingsFile(site.ini).readValues().value();
    f.env.emailPassword = [] { return Password; };
    QStringList mailed;
    // Mailing is replaced by a recorder, so "sent" for mail rows means exactly one recorded path.
    f.ctx.mailArchive = [&mailed](FlowContext &, const MailedArchive &archive) { mailed.append(archive.path); };
    f.state.autoRunMode = autoRun;
    f.state.emailMode = !upload;
    // The error list must exist before the run, because the checks below read it through the
    // pointer-like optional.
    f.state.autoRunErrors.emplace();
    ArchiveCategory category = ArchiveCategories::logFiles();
    // Upload rows keep the archive for the transfer instead of mailing it, and their success is
    // the Kept status.
    category.keepsArchive = upload;

    const ArchiveOutcome outcome = ArchiveJob::run(f.ctx, category, f.env);

    const bool mailedOrKept = upload ? outcome.status == ArchiveOutcome::Kept : mailed.size() == 1;
    QVERIFY2(mailedOrKept == sent, qPrintable(outcome.error + u'\n' + f.state.autoRunErrors->join(u'\n')));
    // unverified is expected to be set exactly on the rows where verification stopped the archive.
    QCOMPARE(outcome.unverified, !sent);
    if (!sent) {
        QCOMPARE(outcome.status, ArchiveOutcome::Failed);
        QCOMPARE(f.state.autoRunErrors->size(), 1);
        const QString line = f.state.autoRunErrors->at(0);
        // The error line starts with the category name and the archive path, names the damaged
        // table and ends with "(not sent)".
        QVERIFY2(line.startsWith(QStringLiteral("ERROR: Verifying Log Files: ") + outcome.archivePath), qPrintable(line));
        QVERIFY2(line.contains(QLatin1String("the table History is damaged")) && line.endsWith(QLatin1String("(not sent)")),
                 qPrintable(line));
        // Kept where it was made, for a look.
        QVERIFY(QFileInfo::exists(f.native(outcome.archivePath)));
    } else {
        QVERIFY(f.state.autoRunErrors->isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestArchiveVerify)
#include "tst_archiveverify.moc"
