/*
 * RecordingRowHost hands out RecordingRow views. Each view writes every call into a Row shared
 * with the host, so a test can read the final state even after the view is destroyed. Status texts
 * also go into the host's one log, tagged with the row's index, which lets logIndex() compare the
 * order of events across rows.
 */
#include "support/ftprows.h"

namespace {

class RecordingRow : public FtpRowView {
public:
    RecordingRow(std::shared_ptr<RecordingRowHost::Row> row, int index, QStringList *log)
        : m_row(std::move(row)), m_index(index), m_log(log)
    {
    }
    // The Row outlives the view through the shared pointer; destroying the view only marks it
    // removed.
    ~RecordingRow() override { m_row->removed = true; }
    void setStatusText(const QString &text) override
    {
        m_row->texts.append(text);
        // Entries look like "1: Connecting", the form logIndex() searches for. The host's log must
        // outlive every view.
        m_log->append(QStringLiteral("%1: %2").arg(m_index).arg(text));
    }
    void setRed(bool red) override { m_row->red = red; }
    void setProgressMaximum(qint64 maximum) override { m_row->maximum = maximum; }
    void setProgressPosition(qint64 position) override { m_row->position = position; }
    void setAbortEnabled(bool enabled) override { m_row->abortEnabled = enabled; }
    void setRowVisible(bool visible) override { m_row->visible = visible; }
    void setFileProblems(const QStringList &lines) override { m_row->problems = lines; }

private:
    std::shared_ptr<RecordingRowHost::Row> m_row;
    int m_index;
    QStringList *m_log;
};

} // namespace

std::unique_ptr<FtpRowView> RecordingRowHost::addRow(const QString &caption, const QString &brand,
                                                     const QString &abortCaption,
                                                     std::function<void()> onAbort)
{
    auto row = std::make_shared<Row>();
    row->caption = caption;
    row->brand = brand;
    row->abortCaption = abortCaption;
    row->onAbort = std::move(onAbort);
    rows.append(row);
    // The index is the row's position in `rows` when it was added.
    return std::make_unique<RecordingRow>(row, int(rows.size() - 1), &log);
}

qsizetype RecordingRowHost::logIndex(int row, const QString &text) const
{
    const QString prefix = QStringLiteral("%1: ").arg(row);
    // The prefix includes ": ", so searching row 1 does not match an entry of row 12.
    for (qsizetype i = 0; i < log.size(); ++i)
        if (log[i].startsWith(prefix) && log[i].mid(prefix.size()).contains(text))
            return i;
    return -1;
}
