// libFuzzer target over the Paradox table reader: the input is a .db image, optionally followed
// by "\nMBFILE\n" and a .mb image, then optionally by "\nPXFILE\n" and a .px image. Opening and
// reading every value must end in a value or a DatabaseError: never a crash, a hang or a read
// out of bounds.

#include "paradox/paradoxtable.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

QString workFolder()
{
    static QTemporaryDir dir(QFileInfo::exists(QStringLiteral("/dev/shm"))
                                 ? QStringLiteral("/dev/shm/paradox-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/paradox-fuzz-XXXXXX"));
    if (!dir.isValid())
        std::abort();
    return dir.path();
}

void put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    f.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString folder = workFolder();
    QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype pxAt = input.lastIndexOf("\nPXFILE\n");
    if (pxAt >= 0) {
        put(folder + QStringLiteral("/t.px"), input.mid(pxAt + 8));
        input.truncate(pxAt);
    } else {
        QFile::remove(folder + QStringLiteral("/t.px"));
    }
    const qsizetype mbAt = input.indexOf("\nMBFILE\n");
    put(folder + QStringLiteral("/t.db"), mbAt < 0 ? input : input.left(mbAt));
    if (mbAt >= 0)
        put(folder + QStringLiteral("/t.mb"), input.mid(mbAt + 8));
    else
        QFile::remove(folder + QStringLiteral("/t.mb"));
    try {
        ParadoxTable table(folder, QStringLiteral("t"));
        table.open();
        for (table.first(); !table.eof(); table.next())
            for (int i = 0; i < table.fieldCount(); ++i)
                table.field(i).asString();
        table.close();
    } catch (const DatabaseError &) {
    }
    return 0;
}
