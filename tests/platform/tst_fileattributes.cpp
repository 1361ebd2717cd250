/*
 * Unit tests for reading and writing DOS attribute bits of files reached by Windows paths, with
 * the bits kept in the user.DOSATTRIB extended attribute. parseDosAttrib is checked alone against
 * hand-built byte values. These come in two forms: the hex text form and Samba's binary layout
 * built by sambaValue. The other slots create entries in a TestWinePrefix and call fileAttributes
 * and setFileAttributes with Windows paths. Where the temporary folder's file system refuses user
 * extended attributes, the slots that need a stored value skip instead of failing.
 */
#include "platform/fileattributes.h"
#include "support/wineprefix.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

// Samba's binary value: the text (NUL-terminated), padding to 2, version twice, padding to 4,
// then the version's info with the valid-flags word and the attribute.
QByteArray sambaValue(const QByteArray &text, quint16 version, quint16 switchValue, quint32 validFlags,
                      quint32 attrib)
{
    // Example for text "0x22" at version 3: five bytes with the NUL, one pad byte to 6, version
    // and switch words to 10, pad to 12, two 32-bit words to 20, then 16 zero bytes for 36 in all.
    // With empty text the value starts with the NUL and one pad byte.
    QByteArray v = text;
    v.append('\0');
    while (v.size() % 2)
        v.append('\0');
    // Each word goes low byte first, and le32 writes its low half before its high half, so every
    // number lands little-endian.
    auto le16 = [&v](quint16 x) { v.append(char(x & 0xFF)).append(char(x >> 8)); };
    auto le32 = [&](quint32 x) {
        le16(quint16(x & 0xFFFF));
        le16(quint16(x >> 16));
    };
    le16(version);
    le16(switchValue);
    while (v.size() % 4)
        v.append('\0');
    // Version 1 carries the attribute alone and version 2 puts a zero word before it. Only from
    // version 3 on is validFlags written, which is why the v1 and v2 rows pass 0 for it.
    if (version == 1) {
        le32(attrib);
    } else if (version == 2) {
        le32(0);
        le32(attrib);
    } else {
        le32(validFlags);
        le32(attrib);
    }
    v.append(QByteArray(16, '\0')); // times
    return v;
}

QByteArray rawValue(const QString &native)
{
    // A value longer than 256 bytes makes getxattr fail. Any failure, including no attribute at
    // all, comes back as an empty array.
    char buffer[256];
    const ssize_t size =
        ::getxattr(QFile::encodeName(native).constData(), "user.DOSATTRIB", buffer, sizeof buffer);
    return size < 0 ? QByteArray() : QByteArray(buffer, size);
}

bool putValue(const QString &native, const QByteArray &value)
{
    // Flags 0 create the attribute or replace an existing one. False usually means the file system
    // keeps no user extended attributes, which the callers turn into a skip.
    return ::setxattr(QFile::encodeName(native).constData(), "user.DOSATTRIB", value.constData(),
                      value.size(), 0) == 0;
}

} // namespace

class TestFileAttributes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parseDosAttrib_data();
    void parseDosAttrib();
    void defaultsWithoutStoredValue();
    void storedValues_data();
    void storedValues();
    void setAttributes();
    void missingEntries();
};

void TestFileAttributes::parseDosAttrib_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");

    // An expected -1 marks a value parseDosAttrib rejects. The text needs a 0x or 0X prefix and
    // hex digits only; blanks around it and a trailing NUL are allowed. Nine digits are too long,
    // and 0x80000000 is beyond 31 bits.
    QTest::newRow("Wine text hidden") << QByteArray("0x2") << 2;
    QTest::newRow("text hidden archive") << QByteArray("0x22") << 34;
    QTest::newRow("upper-case X and digits") << QByteArray("0X2A") << 42;
    QTest::newRow("NUL-terminated text") << QByteArray("0x20", 5) << 32;
    QTest::newRow("surrounding blanks") << QByteArray(" 0x21\n") << 33;
    // When the binary attribute is valid it decides, even against the text: in the "binary wins"
    // row the text says 0x20, the attribute 0x2, and the result is 2. Bit 0x1 of the valid flags
    // marks the attribute valid. With 0x10 alone the v4 row fails, and the v3 row falls back to
    // its text. So do an unknown version and a switch word unequal to the version.
    QTest::newRow("Samba v3") << sambaValue("0x22", 3, 3, 0x11, 0x22) << 34;
    QTest::newRow("Samba v3 binary wins") << sambaValue("0x20", 3, 3, 0x1, 0x2) << 2;
    QTest::newRow("Samba v4 without text") << sambaValue("", 4, 4, 0x11, 0x20) << 32;
    QTest::newRow("Samba v5 without text") << sambaValue("", 5, 5, 0x1, 0x26) << 38;
    QTest::newRow("Samba v1") << sambaValue("0x2", 1, 1, 0, 0x2) << 2;
    QTest::newRow("Samba v2") << sambaValue("0x3", 2, 2, 0, 0x3) << 3;
    QTest::newRow("v4 attribute not valid") << sambaValue("", 4, 4, 0x10, 0x22) << -1;
    QTest::newRow("v3 not valid, text kept") << sambaValue("0x22", 3, 3, 0x10, 0x0) << 34;
    QTest::newRow("unknown version, text kept") << sambaValue("0x2", 9, 9, 0x1, 0x20) << 2;
    QTest::newRow("switch differs, text kept") << sambaValue("0x2", 3, 4, 0x1, 0x20) << 2;
    // The six bytes are an empty text's NUL and pad byte, then version 4 and switch 4 words with
    // no info after them. That leaves neither a usable attribute nor text.
    QTest::newRow("truncated binary") << QByteArray("\0\0\x04\0\x04\0", 6) << -1;
    QTest::newRow("bare 0x") << QByteArray("0x") << -1;
    QTest::newRow("no prefix") << QByteArray("22") << -1;
    QTest::newRow("not hex") << QByteArray("0xzz") << -1;
    QTest::newRow("trailing junk") << QByteArray("0x22junk") << -1;
    QTest::newRow("sign") << QByteArray("0x+2") << -1;
    QTest::newRow("too long") << QByteArray("0x123456789") << -1;
    QTest::newRow("beyond 31 bits") << QByteArray("0x80000000") << -1;
    QTest::newRow("empty") << QByteArray() << -1;
    QTest::newRow("one quote byte") << QByteArray("\"") << -1;
}

void TestFileAttributes::parseDosAttrib()
{
    QFETCH(QByteArray, value);
    QFETCH(int, expected);
    QCOMPARE(::parseDosAttrib(value), expected);
}

void TestFileAttributes::defaultsWithoutStoredValue()
{
    // With no user.DOSATTRIB stored, the bits come from the entry itself. Files get Archive and
    // folders get Directory. A name starting with a dot adds Hidden, and a file without write
    // permission adds ReadOnly.
    TestWinePrefix wine;
    QVERIFY(wine.writeFile(QStringLiteral("C:\\Poll\\AllPolls.db"), "x"));
    QVERIFY(wine.writeFile(QStringLiteral("C:\\Poll\\.profile"), "x"));
    QVERIFY(wine.writeFile(QStringLiteral("C:\\Poll\\locked.db"), "x"));
    QVERIFY(QDir().mkpath(wine.native(QStringLiteral("C:\\Poll\\.cache"))));
    // Owner and group may only read, so every write bit is off.
    QVERIFY(QFile::setPermissions(wine.native(QStringLiteral("C:\\Poll\\locked.db")),
                                  QFileDevice::ReadOwner | QFileDevice::ReadGroup));

    // Lower-case drive, folder and file names still find the mixed-case entries, and a folder path
    // may end in a backslash.
    QCOMPARE(fileAttributes(QStringLiteral("c:\\poll\\allpolls.db")), int(FileAttr::Archive));
    QCOMPARE(fileAttributes(QStringLiteral("C:\\Poll\\.profile")), FileAttr::Archive | FileAttr::Hidden);
    QCOMPARE(fileAttributes(QStringLiteral("C:\\Poll")), int(FileAttr::Directory));
    QCOMPARE(fileAttributes(QStringLiteral("C:\\Poll\\.cache\\")), FileAttr::Directory | FileAttr::Hidden);
    QCOMPARE(fileAttributes(QStringLiteral("C:\\Poll\\locked.db")), FileAttr::Archive | FileAttr::ReadOnly);
}

void TestFileAttributes::storedValues_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");

    // A valid stored value replaces the defaults rather than adding to them. "0x2" yields 2
    // without the Archive bit a plain file would get, and "0x0" yields 0. Unparsable text falls
    // back to the defaults, so that file reads 32.
    QTest::newRow("exactly hidden") << false << QByteArray("0x2") << 2;
    QTest::newRow("hidden and archive") << false << QByteArray("0x22") << 34;
    QTest::newRow("system") << false << QByteArray("0x24") << 36;
    QTest::newRow("no bits at all") << false << QByteArray("0x0") << 0;
    QTest::newRow("Samba binary") << false << sambaValue("", 4, 4, 0x11, 0x20) << 32;
    QTest::newRow("garbage falls back") << false << QByteArray("hello") << 32;
    // The folder bit 0x10 follows the real entry, not the stored value. A file storing 0x30 reads
    // 0x20, and a folder storing 0x2 reads 0x12.
    QTest::newRow("file claiming folder") << false << QByteArray("0x30") << 32;
    QTest::newRow("folder hidden") << true << QByteArray("0x12") << 18;
    QTest::newRow("folder without its bit") << true << QByteArray("0x2") << 18;
}

void TestFileAttributes::storedValues()
{
    QFETCH(bool, folder);
    QFETCH(QByteArray, value);
    QFETCH(int, expected);

    TestWinePrefix wine;
    const QString windowsPath = QStringLiteral("C:\\Poll\\entry");
    if (folder)
        QVERIFY(QDir().mkpath(wine.native(windowsPath)));
    else
        QVERIFY(wine.writeFile(windowsPath, "x"));
    // putValue writes the raw bytes straight to the native file without setFileAttributes, so only
    // the read side is under test.
    if (!putValue(wine.native(windowsPath), value))
        QSKIP("the temporary folder's file system keeps no user extended attributes");
    // The path differs in case from the one created, so the lookup has to be case-blind here too.
    QCOMPARE(fileAttributes(QStringLiteral("c:\\poll\\ENTRY")), expected);
}

void TestFileAttributes::setAttributes()
{
    TestWinePrefix wine;
    const QString windowsPath = QStringLiteral("C:\\colors.txt");
    QVERIFY(wine.writeFile(windowsPath, "x"));
    const QString native = wine.native(windowsPath);
    // Storing a first value seeds the file and also probes extended-attribute support before
    // setFileAttributes is called.
    if (!putValue(native, "0x20"))
        QSKIP("the temporary folder's file system keeps no user extended attributes");

    QVERIFY(setFileAttributes(windowsPath, FileAttr::Hidden | FileAttr::Archive));
    // The stored text is lower-case hex after 0x with no leading zeros.
    QCOMPARE(rawValue(native), QByteArray("0x22"));
    QCOMPARE(fileAttributes(windowsPath), FileAttr::Hidden | FileAttr::Archive);

    // Read-only goes to the write permission as well, and comes back off it.
    QVERIFY(setFileAttributes(windowsPath, FileAttr::ReadOnly | FileAttr::Archive));
    // Setting ReadOnly clears every write permission bit. The next call, without ReadOnly, gives
    // the owner write back, and fileAttributes reads the bit from those permissions.
    QVERIFY(!(QFile::permissions(native) &
              (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther)));
    QCOMPARE(fileAttributes(windowsPath), FileAttr::ReadOnly | FileAttr::Archive);
    QVERIFY(setFileAttributes(windowsPath, FileAttr::Archive));
    QVERIFY(QFile::permissions(native) & QFileDevice::WriteOwner);
    QCOMPARE(fileAttributes(windowsPath), int(FileAttr::Archive));

    // The directory bit is never stored.
    QVERIFY(setFileAttributes(windowsPath, FileAttr::Directory | FileAttr::Hidden));
    // The requested 0x10 bit is dropped, leaving only Hidden stored, and the file reads back as a
    // plain hidden file.
    QCOMPARE(rawValue(native), QByteArray("0x2"));
    QCOMPARE(fileAttributes(windowsPath), int(FileAttr::Hidden));
}

void TestFileAttributes::missingEntries()
{
    TestWinePrefix wine;
    // -1 marks no such entry. A missing file, a drive letter with no mapping and an empty path all
    // give it.
    QCOMPARE(fileAttributes(QStringLiteral("C:\\nothing.txt")), -1);
    QCOMPARE(fileAttributes(QStringLiteral("Q:\\")), -1);
    QCOMPARE(fileAttributes(QString()), -1);
    // A set on a missing file fails and creates no file as a side effect.
    QVERIFY(!setFileAttributes(QStringLiteral("C:\\nothing.txt"), FileAttr::Hidden));
    QVERIFY(!QFile::exists(wine.native(QStringLiteral("C:\\nothing.txt"))));
}

QTEST_GUILESS_MAIN(TestFileAttributes)
#include "tst_fileattributes.moc"
