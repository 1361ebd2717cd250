#include "reports/tablebatch.h"

#include "paradox/databaseerror.h"
#include "platform/datetimetext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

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
        // Beside the live files (same volume, so they move in by renaming); a hidden folder no
        // archive category looks into.
        m_scratch =
            std::make_unique<QTemporaryDir>(QDir(m_folder).filePath(QStringLiteral(".tessary-new-XXXXXX")));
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

ParadoxTable &TableBatch::addNew(const QString &tableName, const QList<ParadoxFieldDef> &fields,
                                 const QList<ParadoxIndexDef> &indexes)
{
    auto table = std::make_unique<ParadoxTable>(scratchFolder(), tableName);
    useSystemFormats(*table);
    table->setFieldDefs(fields);
    table->setIndexDefs(indexes);
    table->createTable();
    table->open();
    return keep(std::move(table), true);
}

void TableBatch::commit()
{
    // New tables are written in the work folder first, then moved in.
    for (Entry &e : m_tables) {
        if (!e.isNew)
            continue;
        const QString name = e.table->tableName();
        e.table->close();
        const QString scratch = scratchFolder();
        for (const QString &file : tableFiles(scratch, name,
                                              {QStringLiteral(".db"), QStringLiteral(".hbk"),
                                               QStringLiteral(".px"), QStringLiteral(".mb")})) {
            if (!QFile::rename(QDir(scratch).filePath(file), QDir(m_folder).filePath(file)))
                throw DatabaseError(
                    QStringLiteral("Cannot move the new table %1 into %2.").arg(file, m_folder));
        }
    }
    for (Entry &e : m_tables) {
        if (!e.isNew)
            e.table->close();
    }
    m_tables.clear();
    m_scratch.reset();
}

void TableBatch::discard()
{
    for (Entry &e : m_tables)
        e.table->discard();
    m_tables.clear();
    m_scratch.reset();
}
