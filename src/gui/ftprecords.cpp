/*
 * Lays out FTP transfer rows in a frame. Each Row is a fixed-height strip with a caption, a
 * progress bar, an abort button, and status and brand labels, inserted at the top of a vertical
 * layout inside a scroll area whose own bars never show. addRow returns a RowView, the FtpRowView
 * a transfer uses to update its row; the view holds the row through a QPointer, ignores calls once
 * the row is gone and deletes the row when the view is destroyed. Clicks on the frame, a row or
 * any of its labels all emit clicked, and each addRow emits rowAdded. rowCount and rowsInView give
 * the page what it needs to size its scroll bar.
 */
#include "gui/ftprecords.h"

#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// Every row has this height; rowsInView divides the usable height by it.
constexpr int RowHeight = 20;
constexpr int RecordsMargin = 1;

// Labels of a row pass their clicks on to the list.
class RowLabel : public QLabel {
public:
    RowLabel(const QString &text, QWidget *parent, FtpRecords *list) : QLabel(text, parent), m_list(list) {}

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // The base handler runs first, then the list is told.
        QLabel::mousePressEvent(event);
        if (m_list)
            Q_EMIT m_list->clicked();
    }

private:
    // A QPointer, so a click after the list is gone emits nothing.
    QPointer<FtpRecords> m_list;
};

class Row : public QFrame {
public:
    Row(FtpRecords *list, const QString &caption, const QString &brand, const QString &abortCaption,
        std::function<void()> onAbort)
        : QFrame(list), m_list(list)
    {
        setObjectName(QStringLiteral("RowPanel"));
        setFixedHeight(RowHeight);
        setAutoFillBackground(true);
        // The row starts white; autoFillBackground makes the palette's Window colour paint as the
        // row's background.
        setRed(false);

        captionLabel = new RowLabel(caption, this, list);
        captionLabel->setObjectName(QStringLiteral("CaptionLabel"));

        progressBar = new QProgressBar(this);
        progressBar->setObjectName(QStringLiteral("ProgressBar"));
        progressBar->setTextVisible(false);
        // The range of 0..100 matches the initial maximum field of 100.
        progressBar->setRange(0, 100);
        progressBar->setValue(0);

        abortButton = new QPushButton(abortCaption, this);
        abortButton->setObjectName(QStringLiteral("AbortButton"));
        QFont small = abortButton->font();
        small.setPointSize(7);
        abortButton->setFont(small);
        // Disabled until the transfer calls setAbortEnabled.
        abortButton->setEnabled(false);
        // The callback is moved into the lambda and checked before each call, so a row added
        // without one has a button that does nothing.
        QObject::connect(abortButton, &QPushButton::clicked, this, [onAbort = std::move(onAbort)] {
            if (onAbort)
                onAbort();
        });

        statusLabel = new RowLabel(QStringLiteral("Processing"), this, list);
        statusLabel->setObjectName(QStringLiteral("StatusLabel"));
        QFont status = statusLabel->font();
        status.setPointSize(7);
        statusLabel->setFont(status);

        brandLabel = new RowLabel(brand, this, list);
        brandLabel->setObjectName(QStringLiteral("BrandLabel"));
        // adjustSize fixes the brand label's width to its text, which place needs before it
        // chooses the wide or the narrow layout.
        brandLabel->adjustSize();
        place();
    }

    void setRed(bool red)
    {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, red ? QColor(Qt::red) : QColor(Qt::white));
        setPalette(palette);
    }

    // The bar takes positions up to its maximum; byte counts beyond int range are scaled.
    void setProgress(qint64 maximum, qint64 position)
    {
        // Above 1e9, both values are divided by maximum / 1e6 + 1. Example: a maximum of
        // 5,000,000,000 gives a scale of 5001 and a range of 999,800, and a position of
        // 2,500,000,000 becomes 499,900.
        const qint64 scale = maximum > 1000000000 ? maximum / 1000000 + 1 : 1;
        // The range is at least 1, so a maximum of 0 still gives a non-empty range.
        progressBar->setRange(0, int(qMax<qint64>(maximum / scale, 1)));
        // The scaled position is clamped to 0 through the scaled maximum.
        progressBar->setValue(int(qBound<qint64>(0, position / scale, maximum / scale)));
    }

    // The label shows the whole text; only a row too short for it elides, and then the label's
    // tooltip carries it whole.
    void setStatus(const QString &text)
    {
        m_status = text;
        fitStatus();
    }

    qint64 maximum = 100;
    qint64 position = 0;
    QLabel *captionLabel;
    QProgressBar *progressBar;
    QPushButton *abortButton;
    QLabel *statusLabel;
    QLabel *brandLabel;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QFrame::resizeEvent(event);
        place();
    }
    bool event(QEvent *event) override
    {
        // A narrow row hides its status and brand: the pointer shows them instead.
        if (event->type() == QEvent::ToolTip && statusLabel->isHidden()) {
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), hiddenText(), this);
            return true;
        }
        return QFrame::event(event);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        QFrame::mousePressEvent(event);
        if (m_list)
            Q_EMIT m_list->clicked();
    }

public:
    QString hiddenText() const
    {
        // Status and brand in one line, in the form "status (brand)".
        return m_status + QStringLiteral(" (") + brandLabel->text() + QLatin1Char(')');
    }

private:
    void place()
    {
        // The abort button is as wide as its caption, so the status gets the room for a whole
        // host and port.
        const int abortWidth = abortButton->fontMetrics().horizontalAdvance(abortButton->text()) + 10;
        // The status starts 6 pixels after the abort button, which starts at x 178.
        const int statusLeft = 178 + abortWidth + 6;
        // The wide layout needs room for the status start, at least 40 pixels of status, the brand
        // and its 3-pixel margin. Example: an abort caption 40 pixels wide gives abortWidth 50 and
        // statusLeft 234, so with a 60-pixel brand the row needs a width of 337.
        const bool wide = width() >= statusLeft + 40 + brandLabel->width() + 3;
        statusLabel->setVisible(wide);
        brandLabel->setVisible(wide);
        if (wide) {
            captionLabel->setGeometry(10, 2, 98, 16);
            progressBar->setGeometry(110, 2, 64, 16);
            abortButton->setGeometry(178, 2, abortWidth, 16);
            brandLabel->move(width() - brandLabel->width() - 3, 2);
            statusLabel->setGeometry(statusLeft, 2, brandLabel->x() - statusLeft - 4, 16);
            // The elision is redone because the status label's width may have changed.
            fitStatus();
            return;
        }
        // Beside a side panel: the caption, a shorter bar and the abort button, all in view.
        const int abortLeft = width() - abortWidth - 3;
        captionLabel->setGeometry(10, 2, 80, 16);
        // The bar is at least 20 pixels wide, and the abort button is right-aligned 3 pixels from
        // the edge.
        progressBar->setGeometry(92, 2, qMax(20, abortLeft - 92 - 4), 16);
        abortButton->setGeometry(abortLeft, 2, abortWidth, 16);
    }

    void fitStatus()
    {
        // Elides to the label's width as place last set it.
        const QString shown = statusLabel->fontMetrics().elidedText(m_status, Qt::ElideRight, statusLabel->width());
        statusLabel->setText(shown);
        statusLabel->setToolTip(shown == m_status ? QString() : m_status);
    }

    QPointer<FtpRecords> m_list;
    QString m_status = QStringLiteral("Processing");
};

class RowView : public FtpRowView {
public:
    explicit RowView(Row *row) : m_row(row) {}
    // The view owns the row: deleting the view deletes the widget, which removes it from the
    // layout; if the row is already gone, the pointer is null and nothing is deleted.
    ~RowView() override { delete m_row.data(); }

    void setStatusText(const QString &text) override
    {
        if (m_row)
            m_row->setStatus(text);
    }
    void setRed(bool red) override
    {
        if (m_row)
            m_row->setRed(red);
    }
    void setProgressMaximum(qint64 maximum) override
    {
        if (!m_row)
            return;
        // Maximum and position are kept on the row, so each setter can rescale using the other's
        // last value.
        m_row->maximum = maximum;
        m_row->setProgress(m_row->maximum, m_row->position);
    }
    void setProgressPosition(qint64 position) override
    {
        if (!m_row)
            return;
        m_row->position = position;
        m_row->setProgress(m_row->maximum, m_row->position);
    }
    void setAbortEnabled(bool enabled) override
    {
        if (m_row)
            m_row->abortButton->setEnabled(enabled);
    }
    void setRowVisible(bool visible) override
    {
        if (m_row)
            m_row->setVisible(visible);
    }
    void setFileProblems(const QStringList &lines) override
    {
        if (m_row)
            m_row->setToolTip(QStringLiteral("Not downloaded:\n") + lines.join(u'\n'));
    }

private:
    QPointer<Row> m_row;
};

} // namespace

FtpRecords::FtpRecords(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("pnlRecords"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setFrameShape(QFrame::StyledPanel);
    // Rows keep their height; the page's scroll bar picks which of them are shown, so the
    // area itself never shows a bar of its own.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("RecordsScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tabbing to a button below the list would scroll the area and cut the top row.
    QScrollBar *hidden = m_scroll->verticalScrollBar();
    // Any move of the hidden bar is reset to 0 at once, so the content always starts at the area's
    // top edge.
    connect(hidden, &QScrollBar::valueChanged, hidden, [hidden] { hidden->setValue(0); });
    // The resizable inner widget follows the area's width, so the rows stretch across it.
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("RecordsRows"));
    m_rows = new QVBoxLayout(inner);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // The trailing stretch keeps the rows packed at the top and is the one layout item that
    // rowCount subtracts.
    m_rows->addStretch(1);
    m_scroll->setWidget(inner);
}

std::unique_ptr<FtpRowView> FtpRecords::addRow(const QString &caption, const QString &brand,
                                               const QString &abortCaption, std::function<void()> onAbort)
{
    auto *row = new Row(this, caption, brand, abortCaption, std::move(onAbort));
    m_rows->insertWidget(0, row); // the newest row on top
    // Shown explicitly because the parent may already be visible when the row is created.
    row->show();
    Q_EMIT rowAdded();
    // The caller owns the returned view, and through it the row.
    return std::make_unique<RowView>(row);
}

int FtpRecords::rowCount() const
{
    return m_rows->count() - 1; // the stretch below the rows
}

int FtpRecords::rowsInView() const
{
    // Counts whole rows only, at least 1. Example: a contents height of 195 gives (195 - 2) / 20 =
    // 9 rows.
    return qMax(1, (contentsRect().height() - 2 * RecordsMargin) / RowHeight);
}

void FtpRecords::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Only whole rows: the strip below the last one that fits stays empty.
    const QRect inside = contentsRect().adjusted(RecordsMargin, RecordsMargin, -RecordsMargin, -RecordsMargin);
    // Example: 9 rows make the area 180 pixels tall, leaving the rest of the inner rect blank.
    m_scroll->setGeometry(inside.x(), inside.y(), inside.width(), rowsInView() * RowHeight);
}

void FtpRecords::mousePressEvent(QMouseEvent *event)
{
    QFrame::mousePressEvent(event);
    // Clicks on the frame's empty space emit clicked as well, just as clicks on rows do.
    Q_EMIT clicked();
}
