/*
 * Tests freeSpace, which takes a Windows-style path inside a test Wine prefix and returns the free
 * bytes of the disk behind its drive. It returns no value when no disk can be reached. The
 * expected figure is read directly with statvfs on the drive's native folder and compared within
 * kSlack.
 */
#include "platform/diskspace.h"
#include "support/wineprefix.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/statvfs.h>

namespace {

qint64 availableAt(const QString &native)
{
    struct statvfs info;
    if (::statvfs(QFile::encodeName(native).constData(), &info) != 0)
        return -1;
    // Bytes available to unprivileged users: available blocks times the fragment size, multiplied
    // as qint64; -1 marks a failed statvfs.
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

// Other programs write to the same disk meanwhile; a block-count or unit mistake is off by
// far more than this.
constexpr qint64 kSlack = qint64(256) << 20;

} // namespace

class TestDiskSpace : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void existingAndMissingFolders();
    void noDrive();
};

void TestDiskSpace::existingAndMissingFolders()
{
    TestWinePrefix wine;
    QVERIFY(QDir().mkpath(wine.drive(u'c') + QLatin1String("/Poll")));
    const qint64 expected = availableAt(wine.drive(u'c'));
    QVERIFY(expected > 0);

    // Any case of the drive letter and folder, a trailing backslash, the drive root and folders
    // not yet made must all resolve to the same disk.
    for (const char *path : {"C:\\Poll", "c:\\POLL\\", "C:\\", "C:\\Poll\\Not Made Yet\\Deeper"}) {
        const std::optional<qint64> free = freeSpace(QString::fromLatin1(path));
        QVERIFY2(free.has_value(), path);
        QVERIFY2(qAbs(*free - expected) < kSlack, path);
    }
    // A native path is accepted as well.
    const std::optional<qint64> native = freeSpace(wine.drive(u'c'));
    QVERIFY(native.has_value());
    QVERIFY(qAbs(*native - expected) < kSlack);
}

void TestDiskSpace::noDrive()
{
    TestWinePrefix wine;
    // F: becomes a link to a missing target, so the drive letter exists but no disk behind it can
    // be reached.
    QVERIFY(QFile::link(QStringLiteral("/nonexistent-medium/cdrom"), wine.drive(u'f')));
    // G: is a letter this test never links; UNC paths and empty text must give no value either.
    QVERIFY(!freeSpace(QStringLiteral("G:\\Archives")).has_value());
    QVERIFY(!freeSpace(QStringLiteral("G:")).has_value());
    QVERIFY(!freeSpace(QStringLiteral("F:\\")).has_value());
    QVERIFY(!freeSpace(QStringLiteral("F:\\Archives\\")).has_value());
    QVERIFY(!freeSpace(QStringLiteral("\\\\server\\share\\x")).has_value());
    QVERIFY(!freeSpace(QStringLiteral("\\\\server")).has_value());
    QVERIFY(!freeSpace(QString()).has_value());
}

QTEST_GUILESS_MAIN(TestDiskSpace)
#include "tst_diskspace.moc"
