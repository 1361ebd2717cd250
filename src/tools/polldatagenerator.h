#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <stdexcept>

// Realistic polling data for tests, demos and benchmarks: a Data Directory as the polling software
// leaves it (AllPolls and report tables, log tables, setup tables and files, register programs and
// exports), and the folders of the sibling products. The same options and seed always give the
// same rows and file contents.

// Raised for bad options and for files that cannot be written; table failures arrive as the
// engine's DatabaseError (also a std::runtime_error).
class PollDataError : public std::runtime_error {
public:
    explicit PollDataError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

struct PollDataOptions {
    QString folder;                        // native path of the Data Directory; must be missing or empty
    QString brand = QStringLiteral("CRS"); // "CRS", "Samsung", "Sharp" or "TEC" (any letter case)
    int days = 30;                         // days of polls, ending with lastDay
    int pollsPerDay = 4;                   // AllPolls rows per day
    int rowsPerReport = 20;                // report rows per poll, on average (each poll gets 75% to 125%)
    quint32 seed = 1;
    QDate lastDay;          // invalid: today
    int reportTables = 0;   // use only the first N report tables of the brand; 0: all of them
    bool lockFiles = false; // leave "PARADOX.LCK" and "PDOXUSRS.LCK" as a running polling program does
    QString siblingsRoot;   // when set, the sibling products' folders are made there too
};

// One report class the generator writes, and the report table its rows go to.
struct PollReportClass {
    QString ecrRptClass; // AllPolls "EcrRptClass"
    QString ecrClass;    // AllPolls "EcrClass" of the registers that send it
    QString table;       // report table holding the rows
};

struct SiblingProductFolders {
    QString snapwell;   // holds "Snapwell - CRS.exe" and the "*.txt" captures
    QString ferrow;     // holds "FerrowInterfaceV2.exe"; its data is in "DATA"
    QString brackwater; // ".dat", ".idx" and other files
    QString inventory;  // folder of the "Tessary Inventory" alias
};

struct PollDataSummary {
    QString folder;
    QString brand;
    qint64 polls = 0;
    qint64 reportRows = 0;
    QMap<QString, qint64> tableRows; // every table made in the folder, by table name
    QStringList programIds;          // register programs in "Program Data", "Default" included
    QStringList files;               // every file made, relative to the folder, sorted
    QStringList warnings;            // things that could not be done but do not spoil the data
    SiblingProductFolders siblings;  // set when siblingsRoot was given
};

// The brand word for a name given in any letter case, or an empty string.
QString pollDataBrand(const QString &name);

// Report classes the generator uses for a brand, in the order of their report tables.
QList<PollReportClass> pollDataReportClasses(const QString &brand);

// Makes the Data Directory. Raises PollDataError or DatabaseError; files already made stay.
PollDataSummary generatePollData(const PollDataOptions &options);

// Makes "SNAPWELL", "Ferrow2", "Brackwater500" and "Inventory" under root (each must be missing
// or empty). Raises PollDataError or DatabaseError.
SiblingProductFolders generateSiblingProducts(const QString &root, quint32 seed = 1,
                                              const QDate &lastDay = QDate());
