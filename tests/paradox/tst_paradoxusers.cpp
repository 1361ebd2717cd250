// Table locks between two users of one machine: root in this process, `nobody` in a tablecat
// started through setpriv. Every user of a Data Directory must meet the same locks, and no user
// may be shut out by what another one made first.

#include "paradox/paradoxtable.h"
#include "tools/polldatagenerator.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Run {
    int status = -1;
    QString out;
};

// tablecat as the user nobody: opens the table shared, prints it and ends.
Run readAsNobody(const QString &folder)
{
    QProcess p;
    p.start(QStringLiteral("setpriv"),
            {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"),
             QStringLiteral(TESSARY_BINARY_DIR "/tablecat"), QStringLiteral("--limit"), QStringLiteral("1"),
             folder + QStringLiteral("/AllPolls.db")});
    if (!p.waitForFinished(30000))
        return {-1, QStringLiteral("tablecat did not end")};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardError())};
}

void chownTree(const QString &path, uid_t uid, gid_t gid)
{
    QVERIFY(::chown(QFile::encodeName(path).constData(), uid, gid) == 0);
    for (const QFileInfo &entry : QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (entry.isDir())
            chownTree(entry.filePath(), uid, gid);
        else
            QVERIFY(::chown(QFile::encodeName(entry.filePath()).constData(), uid, gid) == 0);
    }
}

} // namespace

class TestParadoxUsers : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    uid_t m_nobody = 0;
    gid_t m_nogroup = 0;

    // A Data Directory of polling tables in a folder of its own, owned by owner with mode.
    QString dataDirectory(const QString &name, bool nobodyOwns, mode_t mode)
    {
        const QString folder = m_dir.filePath(name);
        PollDataOptions options;
        options.folder = folder;
        options.days = 1;
        options.pollsPerDay = 1;
        options.rowsPerReport = 1;
        options.reportTables = 1;
        options.lastDay = QDate(2024, 3, 15);
        generatePollData(options);
        // As the polling software leaves it: the generator's own opens made a lock folder.
        QDir(folder + QStringLiteral("/.tessary-locks")).removeRecursively();
        if (nobodyOwns)
            chownTree(folder, m_nobody, m_nogroup);
        ::chmod(QFile::encodeName(folder).constData(), mode);
        return folder;
    }

    // While root holds AllPolls exclusively, nobody cannot read it.
    static void shutOutWhileExclusive(const QString &folder)
    {
        ParadoxTable table(folder, QStringLiteral("AllPolls"));
        table.setExclusive(true);
        table.open();
        const Run refused = readAsNobody(folder);
        QCOMPARE(refused.status, 1);
        QVERIFY2(refused.out.contains(QLatin1String("opened exclusively by another user")), qPrintable(refused.out));
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to act as a second user");
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("setpriv (util-linux) is missing");
        const passwd *user = ::getpwnam("nobody");
        const group *grp = ::getgrnam("nogroup");
        if (!user || !grp)
            QSKIP("no user nobody or group nogroup");
        m_nobody = user->pw_uid;
        m_nogroup = grp->gr_gid;
        QVERIFY(m_dir.isValid());
        QVERIFY(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755) == 0);
    }

    // Both users open tables of one folder, whoever comes first; an exclusive open still keeps
    // the other out, and the lock folder belongs to the Data Directory's owner and group.
    void sameFolder_data()
    {
        QTest::addColumn<bool>("nobodyOwns");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("nobodyFirst");
        QTest::newRow("shared folder, root first") << false << 0777 << false;
        QTest::newRow("shared folder, nobody first") << false << 0777 << true;
        QTest::newRow("nobody's folder, root first") << true << 0755 << false;
        QTest::newRow("group folder, nobody first") << true << 02775 << true;
    }

    void sameFolder()
    {
        QFETCH(bool, nobodyOwns);
        QFETCH(int, mode);
        QFETCH(bool, nobodyFirst);
        const QString folder = dataDirectory(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'),
                                             nobodyOwns, mode_t(mode));
        if (nobodyFirst) {
            const Run first = readAsNobody(folder);
            QVERIFY2(first.status == 0, qPrintable(first.out));
        }
        {
            ParadoxTable table(folder, QStringLiteral("AllPolls"));
            table.open();
            const Run both = readAsNobody(folder);
            QVERIFY2(both.status == 0, qPrintable(both.out));
        }
        shutOutWhileExclusive(folder);
        const Run after = readAsNobody(folder);
        QVERIFY2(after.status == 0, qPrintable(after.out));

        struct stat data {}, locks {};
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &data), 0);
        QCOMPARE(::lstat(QFile::encodeName(folder + QStringLiteral("/.tessary-locks")).constData(), &locks), 0);
        QVERIFY(S_ISDIR(locks.st_mode));
        QCOMPARE(locks.st_mode & 07777, data.st_mode & 07777);
        // nobody cannot give a folder root's group; every other maker can.
        if (!nobodyFirst || nobodyOwns)
            QCOMPARE(locks.st_gid, data.st_gid);
        QCOMPARE(locks.st_uid, nobodyOwns || nobodyFirst ? m_nobody : uid_t(0));
    }

    // Locks are per folder: an exclusive open in one keeps nobody out of the table of the same
    // name in another.
    void otherFolder()
    {
        const QString mine = dataDirectory(QStringLiteral("mine"), false, 0777);
        const QString theirs = dataDirectory(QStringLiteral("theirs"), true, 0755);
        ParadoxTable table(mine, QStringLiteral("AllPolls"));
        table.setExclusive(true);
        table.open();
        const Run other = readAsNobody(theirs);
        QVERIFY2(other.status == 0, qPrintable(other.out));
    }

    // A user who may not write the folder reads under the lock of those who may, reads without
    // it when none exists yet, and never makes one.
    void readOnlyFolder()
    {
        const QString folder = dataDirectory(QStringLiteral("readonly"), false, 0755);
        const Run alone = readAsNobody(folder);
        QVERIFY2(alone.status == 0, qPrintable(alone.out));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/.tessary-locks")));
        shutOutWhileExclusive(folder);
    }

    // A link planted in place of the lock folder is not followed: nothing is made where it points.
    void linkNotFollowed()
    {
        const QString folder = dataDirectory(QStringLiteral("linked"), false, 0777);
        const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QFile::link(elsewhere, folder + QStringLiteral("/.tessary-locks")));
        ParadoxTable table(folder, QStringLiteral("AllPolls"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, table.open());
        QVERIFY(QDir(elsewhere).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestParadoxUsers)
#include "tst_paradoxusers.moc"
