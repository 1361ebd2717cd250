#include "reports/tablebatch.h"

#include "paradox/databaseerror.h"
#include "platform/datetimetext.h"
#include "platform/filetransaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Work folders of batches: hidden, beside the live files (same volume, so their files move in by
// renaming), and no archive category looks into subfolders.
const QString LeftoverPrefix = QStringLiteral(".tessary-new-");

void useSystemFormats(ParadoxTable &table)
{
    // Dates read and written as text follow the system's formats, as the messages do.
    table.setTextFormats({shortDateFormat(), longTimeFormat()});
}

// The files of a table in a folder ("name.db", "name.px", ...), found without regard to case.
QStringList tableFiles(const QString &folder, const QString &tableName, const QStringList &extensions)
{
    QStringList found;
    const QStringList all = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &ext : extensions) {
        for (const QString &name : all) {
            if (name.compare(tableName + ext, Qt::CaseInsensitive) == 0) {
                found << name;
                break;
            }
        }
    }
    return found;
}

} // namespace

TableBatch::TableBatch(const QString &folder) : m_folder(folder) {}

TableBatch::~TableBatch()
{
    discard();
}

QString TableBatch::scratchFolder()
{
    if (!m_scratch) {
        m_scratch =
            std::make_unique<QTemporaryDir>(QDir(m_folder).filePath(LeftoverPrefix + QStringLiteral("XXXXXX")));
        if (!m_scratch->isValid())
            throw DatabaseError(QStringLiteral("Cannot make a work folder in %1: %2")
                                    .arg(m_folder, m_scratch->errorString()));
    }
    return m_scratch->path();
}

ParadoxTable &TableBatch::keep(std::unique_ptr<ParadoxTable> table, bool isNew)
{
    m_tables.push_back({std::move(table), isNew});
    return *m_tables.back().table;
}

ParadoxTable &TableBatch::open(const QString &tableName, bool exclusive)
{
    for (Entry &e : m_tables) {
        if (e.table->tableName().compare(tableName, Qt::CaseInsensitive) == 0)
            return *e.table;
    }
    auto table = std::make_unique<ParadoxTable>(m_folder, tableName);
    useSystemFormats(*table);
    table->setExclusive(exclusive);
    table->open();
    return keep(std::move(table), false);
}

ParadoxTable &TableBatch::addCopyOf(const QString &sourceFolder, const QString &tableName)
{
    const QString scratch = scratchFolder();
    for (const QString &name :
         tableFiles(sourceFolder, tableName,
                    {QStringLiteral(".db"), QStringLiteral(".hbk"), QStringLiteral(".px")})) {
        const QString target = QDir(scratch).filePath(name);
        if (!QFile::copy(QDir(sourceFolder).filePath(name), target))
            throw DatabaseError(QStringLiteral("Cannot copy %1 into %2.").arg(name, scratch));
        QFile::setPermissions(target,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    auto table = std::make_unique<ParadoxTable>(scratch, tableName);
    useSystemFormats(*table);
    table->setExclusive(true);
    table->open();
    table->emptyTable();
    return keep(std::move(table), true);
}

ParadoxTable &TableBatch::addLike(const QString &tableName, const ParadoxTable &source)
{
    auto table = std::make_unique<ParadoxTable>(scratchFolder(), tableName);
    useSystemFormats(*table);
    table->copyStructureFrom(source);
    table->createTable();
    table->open();
    return keep(std::move(table), true);
}

void TableBatch::commit()
{
    // One transaction for the whole change: the new tables' files and the changed ones are swapped
    // in together, and the start-up check finishes or undoes a swap a crash cut short.
    try {
        FileTransaction tx(m_folder);
        const QStringList liveFiles = QDir(m_folder).entryList(QDir::Files | QDir::Hidden);
        QList<ParadoxTable *> changed;
        for (Entry &e : m_tables) {
            if (!e.isNew) {
                changed << e.table.get();
                continue;
            }
            const QString name = e.table->tableName();
            e.table->close(); // written in the work folder
            const QString scratch = scratchFolder();
            for (const QString &file : QDir(scratch).entryList(QDir::Files | QDir::Hidden)) {
                if (QFileInfo(file).completeBaseName().compare(name, Qt::CaseInsensitive) != 0)
                    continue;
                // A stray file of the same name (an index left without its table) is replaced, not
                // doubled under another letter case.
                QString target = file;
                for (const QString &live : liveFiles) {
                    if (live.compare(file, Qt::CaseInsensitive) == 0)
                        target = live;
                }
                tx.adoptFile(QDir(m_folder).filePath(target), QDir(scratch).filePath(file));
            }
        }
        ParadoxTable::saveTogether(changed, tx);
    } catch (const FileTransactionError &e) {
        throw DatabaseError(e.message() + QStringLiteral(" The changes were not saved."));
    }
    for (Entry &e : m_tables)
        e.table->discard(); // saved above: nothing is pending
    m_tables.clear();
    m_scratch.reset();
}

void TableBatch::removeLeftovers(const QString &folder)
{
    const QDir dir(folder);
    for (const QString &name : dir.entryList({LeftoverPrefix + u'*'},
                                             QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        QDir(dir.filePath(name)).removeRecursively();
}

void TableBatch::discard()
{
    for (Entry &e : m_tables)
        e.table->discard();
    m_tables.clear();
    m_scratch.reset();
}
