#pragma once

#include "paradox/databaseerror.h"
#include "paradox/paradoxdefs.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class FileTransaction;
class ParadoxTable;
struct ParadoxTableData;

// How date and time values read as text look (and how text written to such fields is read).
// The defaults are the system locale's short date (four-digit year) and long time formats.
struct ParadoxTextFormats {
    QString dateFormat; // QDate::toString format, e.g. "M/d/yyyy"
    QString timeFormat; // QTime::toString format, e.g. "h:mm:ss AP"
};

// A handle on one field of a table's current record, like the VCL's TField. It stays valid
// while its table is open; reading and writing always concern the record current at that time.
class ParadoxField {
public:
    QString name() const;
    int index() const; // position, 0-based
    ParadoxFieldType type() const;
    ParadoxFieldDef def() const;

    bool isNull() const;
    // Text: Alpha and Memo as stored; numbers in plain form; Logical "True"/"False"; Date in the
    // date format; Time in the time format; Timestamp as date, a space and time, the time left
    // out at exactly midnight; binary types as their bytes read as Latin-1. NULL gives "".
    QString asString() const;
    // Whole number of a numeric or Logical field, or of text holding one; NULL gives 0; other
    // values raise DatabaseError.
    qint64 asInteger() const;
    // Date, Time (on 30 Dec 1899, as the VCL does) and Timestamp values, or text holding one in
    // the text formats; NULL gives an invalid QDateTime. Tables keep wall-clock times without a
    // time zone: the result carries Qt::UTC only so that no zone or daylight-saving rule alters
    // it. Compare its date() and time(), or compare with values made with Qt::UTC.
    QDateTime asDateTime() const;
    // The value in its natural type: QString (Alpha, Memo, Bcd in plain decimal), QDate, QTime,
    // QDateTime, int (Short, Long, AutoIncrement), double (Number, Currency), bool, QByteArray
    // (Binary, FormattedMemo, Ole, Graphic, Bytes). NULL gives an invalid QVariant.
    QVariant asVariant() const;

    // Sets the value of the record being appended; an invalid or null QVariant sets NULL. The
    // value is converted to the field's type (text is parsed; a QDateTime's own date and time are
    // stored, whatever its time zone); a value that does not fit raises DatabaseError (text too
    // long or outside the code page, number out of range: nothing is cut or rounded silently).
    // Only while the table is appending, and never on an AutoIncrement field.
    void setValue(const QVariant &value);
    void clear() { setValue(QVariant()); }
    // False for AutoIncrement fields, which the table assigns itself.
    bool canModify() const;

private:
    friend class ParadoxTable;
    ParadoxField(ParadoxTable *table, int index) : m_table(table), m_index(index) {}
    ParadoxTable *m_table;
    int m_index;
};

// A Paradox table (levels 3 to 7: .db data, .px primary index, .mb blobs) opened through an
// alias or a folder, with the operations of the VCL's TTable the agent relies on.
//
// Changes are kept in memory and written at close() or flush() as whole new files swapped in
// for the old ones as one file transaction (see platform/filetransaction.h), so a crash leaves
// the old table or the new one, and the next open() finishes or discards an interrupted swap; deleting and
// appending thousands of rows in one open costs about one pass over the table. Keep a table open across a
// whole operation rather than reopening it per row. Every failure raises DatabaseError.
//
// Secondary indexes (.Xnn/.Ynn, .XGn/.YGn) of keyed tables are rebuilt with every save; a table
// with a secondary index of a kind this engine cannot rebuild can be read, but a change to it is
// refused (DatabaseError) because that index would no longer match.
class ParadoxTable {
public:
    // Returns the folder of an alias, or an empty string when the name is not an alias.
    using AliasResolver = std::function<QString(const QString &aliasName)>;

    enum class State { Inactive, Browse, Append };

    enum LocateOption : quint8 {
        CaseInsensitive = 0x01, // text compares without regard to letter case
        PartialKey = 0x02,      // text matches when the field's value begins with the one sought
    };

    ParadoxTable();
    ParadoxTable(const QString &databaseName, const QString &tableName);
    // Closes the table, writing pending changes; a failure there can only be logged, so call
    // close() yourself where a failure must be seen.
    ~ParadoxTable();
    ParadoxTable(const ParadoxTable &) = delete;
    ParadoxTable &operator=(const ParadoxTable &) = delete;

    // --- Where the table is (set while closed) ---
    // An alias name (resolved through the alias resolver) or a folder path in native form.
    void setDatabaseName(const QString &aliasOrFolder);
    QString databaseName() const;
    // The table's name without extension; its files are found without regard to letter case.
    void setTableName(const QString &tableName);
    QString tableName() const;
    // How this table turns an alias name into a folder; without one, the name must be a folder.
    void setAliasResolver(AliasResolver resolver);
    // The folder the database name leads to (alias resolved); raises DatabaseError for a name
    // that is neither an alias nor an existing folder.
    QString folderPath() const;
    // Full path of the table's data file (the existing .db file, or "<name>.db" when missing).
    QString dataFilePath() const;
    // Text formats for date and time fields; without them, the machine's short date (with a
    // four-digit year) and long time formats.
    void setTextFormats(const ParadoxTextFormats &formats);
    // A locale's short date (with a four-digit year, so that a date read as text writes back as
    // the same date) and long time.
    static ParadoxTextFormats defaultTextFormats(const QLocale &locale);
    ParadoxTextFormats textFormats() const;

    // --- Opening and closing ---
    // Exclusive: no other ParadoxTable (in this or another process) may have the table open.
    void setExclusive(bool exclusive);
    bool exclusive() const;
    // Reads and checks the table; the first record becomes current. Raises DatabaseError when
    // the table is missing, damaged, locked by another user, encrypted or of an unknown level.
    void open();
    // Posts a pending append, writes pending changes (see flush) and releases the table. When
    // writing fails the table stays open with its changes and DatabaseError is raised.
    void close();
    // Releases the table and drops every change not yet written; nothing is written.
    void discard();
    // Writes pending changes now as new .db, .px and .mb files swapped in for the old ones.
    // Refused (DatabaseError, nothing written) while another ParadoxTable has the same table
    // open, or when another program changed the .db since it was opened.
    void flush();
    // Writes the pending changes of several open tables of one folder as one change: after a
    // failure or a crash none of them changed, or (once the folder's start-up check or the next
    // open of a table ran) all of them. Refused as a whole when any table is refused.
    static void saveTogether(const QList<ParadoxTable *> &tables);
    // The same inside a transaction of the caller's, which may hold other files of the folder
    // tree: the tables' new files join tx and tx is committed (or, on failure, discarded).
    static void saveTogether(const QList<ParadoxTable *> &tables, FileTransaction &tx);
    // Removes the hidden folder of table locks from a native folder that is about to go (a
    // scratch folder of tables, such as a Merge Area), with the lock files in it; links are
    // never followed. Only for folders no other program has tables open in.
    static void removeLockFolder(const QString &nativeFolder);
    bool isOpen() const;
    State state() const;
    // True while there are changes not yet written to disk.
    bool isModified() const;

    // --- Navigation ---
    void first();
    void next();
    void prior();
    void last();
    // End of table: after next() on the last record (which stays current), after last() (as the
    // VCL sets it), after deleting the last record, or on an empty table.
    bool eof() const;
    // Beginning of table: after first(), or prior() before the first record.
    bool bof() const;
    bool isEmpty() const;
    qint64 recordCount() const;

    // --- Fields of the current record ---
    int fieldCount() const;
    // Position of a field, matched without regard to letter case; -1 when there is none.
    int fieldIndex(const QString &name) const;
    // Raise DatabaseError for an unknown name or a position out of range.
    ParadoxField field(int index);
    ParadoxField fieldByName(const QString &name);

    // --- Changes ---
    // True when the table may be changed at all (every secondary index can be rebuilt, not
    // write-protected).
    bool canModify() const;
    // Removes the current record; the next one becomes current (eof() after the last).
    void deleteRecord();
    // Starts a new, empty record (state Append); set its fields, then post() or cancel().
    // Navigating or closing posts it.
    void append();
    // Stores the new record: an AutoIncrement field gets the table's next value, a keyed table
    // puts the record in key order (a duplicate key raises DatabaseError and leaves the record
    // unposted). The new record stays current, so assigned values can be read.
    void post();
    // Drops the record being appended.
    void cancel();
    // Removes every record; needs an exclusive open. Written at close or flush like any change.
    void emptyTable();
    // Has the next save write the table's files and indexes anew even without a change, which
    // rebuilds a primary or secondary index that no longer matches.
    void rebuildIndexes();

    // Makes the first record whose field equals value current and returns true, or returns
    // false and leaves the current record as it was.
    bool locate(const QString &fieldName, const QVariant &value, quint8 options = 0);

    // --- Structure ---
    // Of the open table; after setFieldDefs/setIndexDefs on a closed table, those.
    QList<ParadoxFieldDef> fieldDefs() const;
    QList<ParadoxIndexDef> indexDefs() const;
    // Definitions for createTable (table closed).
    void setFieldDefs(const QList<ParadoxFieldDef> &defs);
    void addFieldDef(const ParadoxFieldDef &def);
    void setIndexDefs(const QList<ParadoxIndexDef> &defs);
    void addIndexDef(const ParadoxIndexDef &def);
    // Creates an empty level 7 table from the definitions (table closed). The primary index
    // must name the first fields in order. Secondary index definitions are not created.
    // Raises DatabaseError when the table's .db file already exists or a definition is invalid.
    void createTable();
    // Code page of the alpha and memo text of tables createTable makes (default 437, the one
    // of the engine's default "ascii" language driver).
    void setCodePage(int codePage);
    // Field and index definitions, code page and sort order of an open table, for createTable
    // (this table closed): the copy sorts and stores text as the source does.
    void copyStructureFrom(const ParadoxTable &source);

    // Empty when the open table's .px matches its data blocks (or the table is not keyed);
    // otherwise what does not match. A change rewrites the .px in any case.
    QString primaryIndexProblem() const;
    // Names of secondary index files found beside the table.
    QStringList secondaryIndexFiles() const;

    // --- Facts of the open table (for dumps and checks) ---
    int tableLevel() const;           // 3, 4, 5 or 7 (3 also stands for 3.5)
    int codePage() const;             // e.g. 437, 850, 1252
    int keyFieldCount() const;        // fields in the primary key, 0 when not keyed
    qint64 nextAutoIncrement() const; // value the next appended record would get
    int blockSize() const;            // bytes per data block
    QString sortOrderName() const;    // e.g. "ascii", "intl"; empty for old tables

private:
    friend class ParadoxField;
    std::unique_ptr<ParadoxTableData> d;
};
