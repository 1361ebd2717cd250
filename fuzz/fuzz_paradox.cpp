// libFuzzer target over the Paradox table reader: the input is a .db image, optionally followed
// by "\nMBFILE\n" and a .mb image. Opening and reading every value must end in a value or a
// DatabaseError: never a crash, a hang or a read out of bounds.

#include "datadirs/paradox/paradoxtable.h"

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
    static QTemporaryDir dir(QFileInfo::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm/paradox-fuzz-XXXXXX")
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
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype split = input.indexOf("\nMBFILE\n");
    put(folder + QStringLiteral("/t.db"), split < 0 ? input : input.left(split));
    if (split >= 0)
        put(folder + QStringLiteral("/t.mb"), input.mid(split + 8));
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
