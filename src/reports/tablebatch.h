#pragma once

#include "paradox/paradoxtable.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class QTemporaryDir;

// Several tables of one folder changed as one: every table's changes stay pending until
// commit() swaps them all in with one file transaction; a batch dropped before commit() (a
// failure on the way) leaves every table as it was, and tables it was to add never appear. After
// a crash the folder's start-up check (FileTransaction::recover) finishes or undoes the swap.
// New tables are built in a hidden work folder beside the live files; one a killed batch left
// behind goes with removeLeftovers(), called only while no batch can be at work (the job lock).
class TableBatch {
public:
    // folder: the live folder (native path) the tables belong to.
    explicit TableBatch(const QString &folder);
    ~TableBatch();
    TableBatch(const TableBatch &) = delete;
    TableBatch &operator=(const TableBatch &) = delete;

    // Opens a table of the folder that takes part in the change; a table the batch holds already
    // (opened or added, its name matched without regard to case) is given back as it is.
    ParadoxTable &open(const QString &tableName, bool exclusive = false);
    // A table the folder does not hold yet, empty, with the structure of the same table in
    // sourceFolder: its ".db", ".hbk" and ".px" files (each when present) copied, then emptied.
    ParadoxTable &addCopyOf(const QString &sourceFolder, const QString &tableName);
    // A table the folder does not hold yet, empty, made with the structure of an open table:
    // its fields, indexes, code page and sort order.
    ParadoxTable &addLike(const QString &tableName, const ParadoxTable &source);

    // Writes every table's changes, adds the new tables and releases them all.
    void commit();
    // Drops every pending change and every new table.
    void discard();

    // Removes the work folders of batches that were killed before they ended.
    static void removeLeftovers(const QString &folder);

private:
    QString scratchFolder();
    ParadoxTable &keep(std::unique_ptr<ParadoxTable> table, bool isNew);

    QString m_folder;
    std::unique_ptr<QTemporaryDir> m_scratch;
    struct Entry {
        std::unique_ptr<ParadoxTable> table;
        bool isNew;
    };
    std::vector<Entry> m_tables;
};
