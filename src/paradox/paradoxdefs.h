#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Field types of Paradox tables, with the type codes the files use.
enum class ParadoxFieldType : quint8 {
    Alpha = 0x01,         // "A": text, 1..255 bytes in the table's code page
    Date = 0x02,          // "D": days since 1 Jan 0001
    Short = 0x03,         // "S": 16-bit integer
    Long = 0x04,          // "I": 32-bit integer
    Currency = 0x05,      // "$": double shown as money
    Number = 0x06,        // "N": double
    Logical = 0x09,       // "L": true/false
    Memo = 0x0C,          // "M": text in the .mb file, leader in the record
    Binary = 0x0D,        // "B": bytes in the .mb file
    FormattedMemo = 0x0E, // "F": formatted text (bytes) in the .mb file
    Ole = 0x0F,           // "O": OLE object (bytes) in the .mb file
    Graphic = 0x10,       // "G": picture (bytes) in the .mb file
    Time = 0x14,          // "T": milliseconds since midnight
    Timestamp = 0x15,     // "@": milliseconds since 1 Jan 0001
    AutoIncrement = 0x16, // "+": 32-bit integer the table assigns
    Bcd = 0x17,           // "#": packed decimal, 32 digits
    Bytes = 0x18,         // "Y": fixed-size raw bytes in the record
};

// Letter Paradox shows for a type ("A", "D", "+", ...), and the English name ("Alpha", ...).
QString paradoxTypeLetter(ParadoxFieldType type);
QString paradoxTypeName(ParadoxFieldType type);

// One field of a table, as read from an open table or given to create one.
struct ParadoxFieldDef {
    QString name;
    ParadoxFieldType type = ParadoxFieldType::Alpha;
    // The size a user gives when defining the field: characters for Alpha, leader bytes kept
    // in the record for Memo/Binary/FormattedMemo/Ole/Graphic (1..240), bytes for Bytes, digits
    // after the point for Bcd (0..32); 0 for every fixed-size type.
    int size = 0;
    // Carried with the definition as the VCL does; this engine does not enforce it (the
    // engine keeps it in the .VAL file, which is neither read nor written here).
    bool required = false;

    bool operator==(const ParadoxFieldDef &) const = default;
};

// One index of a table. The primary index is always made of the table's first fields.
struct ParadoxIndexDef {
    enum Option : quint8 {
        Primary = 0x01,
        Unique = 0x02,
        CaseInsensitive = 0x04,
        Descending = 0x08,
    };
    QString name;       // empty for the primary index
    QStringList fields; // field names in key order
    quint8 options = 0; // Option flags

    bool isPrimary() const { return options & Primary; }
    bool operator==(const ParadoxIndexDef &) const = default;
};

// Bytes a field of this definition takes in a record (0 for an invalid definition).
int paradoxRecordBytes(const ParadoxFieldDef &def);
