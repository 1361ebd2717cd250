#pragma once

#include "ftp/ftprowview.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// A transfer list without a window: each row keeps everything it was told, and every row adds
// its texts to one shared log, so a test can see the order of events across transfers.
class RecordingRowHost : public FtpRowHost {
public:
    struct Row {
        QString caption;
        QString brand;
        QString abortCaption;
        std::function<void()> onAbort;
        QStringList texts; // every status text, in order
        bool red = false;
        qint64 maximum = 0;
        qint64 position = 0;
        bool abortEnabled = false;
        bool visible = true;
        QStringList problems; // "name: reason" of the entries not downloaded
        bool removed = false;
    };
    QList<std::shared_ptr<Row>> rows; // in the order they were added
    QStringList log;                  // "<row index>: <text>"

    std::unique_ptr<FtpRowView> addRow(const QString &caption, const QString &brand,
                                       const QString &abortCaption, std::function<void()> onAbort) override;
    // Index in log of the first entry of that row containing text; -1 when none.
    qsizetype logIndex(int row, const QString &text) const;
};
