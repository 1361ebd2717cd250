/*
 * Builds the Auto Run options dialog: an active switch, a grid of four check boxes per category,
 * and two switches below the grid. It then fills them from one reading of the Settings File. Each
 * grid row keeps a pointer to a member of AutoRunSection, so FormCreate, flags() and btnOKClick
 * use the same loop to move values between the boxes and the four sections of AutoRunFlags. The
 * constructor lays out every widget before it calls FormCreate last. OK queues all keys in one
 * batch and closes only when the commit succeeds.
 */
#include "gui/tfrmautorunopt.h"

#include "base/modalresult.h"
#include "base/settingsfile.h"
#include "base/userinterface.h"
#include "gui/artwork.h"
#include "gui/optionsreading.h"
#include "gui/platformmessagebox.h"
#include "gui/shapebutton.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>

namespace {

using Artwork::arial;

// The grid inside its group box; the columns take the widths their captions need.
constexpr int RowTop = 22;
// Row i has its top at RowTop + i * RowStep, so the fourth row (i = 3) starts at 22 + 66 = 88.
constexpr int RowStep = 22;
// The dialog is as high as its rows need: 377 for ten.
constexpr int HeightBesideRows = 157;
// This inset is used for the first column's x and again, twice, in the sum of spare width that
// sets the gaps.
constexpr int GridMargin = 8;
// Forty boxes in four columns fit the dialog's width at this size.
constexpr int GridFontPixels = 11;
constexpr int BoxHeight = 20;
constexpr char VerifyKey[] = "VerifyBeforeSend";

// Creates a named check box at a fixed place in 12-pixel Arial; callers that need a bold font or a
// width taken from the caption change it afterwards.
QCheckBox *checkBox(QWidget *parent, const char *name, const QString &caption, const QRect &where)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setFont(arial(12));
    box->setGeometry(where);
    return box;
}

} // namespace

// The order of steps matters because later positions read earlier geometry: the group box's bottom
// sets the row of the lower switches, and that row sets where the buttons go.
TfrmAutoRunOpt::TfrmAutoRunOpt(const QString &settingsPath, QWidget *parent)
    : KestruneDialog(parent, QString::fromLatin1(Caption), QSize(395, HeightBesideRows + RowCount * RowStep), Border::Dialog),
      m_settingsPath(settingsPath)
{
    setObjectName(QStringLiteral("frmAutoRunOpt"));

    chkActive = checkBox(this, "chkActive", QStringLiteral("Activate Auto Run/E-Mail"), QRect(14, 8, 260, BoxHeight));
    chkActive->setFont(arial(12, true));

    grpAutoRun = new QGroupBox(QStringLiteral(" Archive/E-Mail on Startup: "), this);
    grpAutoRun->setObjectName(QStringLiteral("grpAutoRun"));
    grpAutoRun->setFont(arial(12, true));
    // The group is as tall as the first row's offset, every row and an 8-pixel bottom margin; for
    // ten rows that is 22 + 220 + 8 = 250.
    grpAutoRun->setGeometry(6, 34, 383, RowTop + RowCount * RowStep + 8);
    // Top to bottom as the table lists the categories.
    for (int i = 0; i < RowCount; ++i) {
        const CategoryRow &category = CategoryTable::rows()[i];
        // The table names the four boxes of each row; only the archive box carries the category's
        // own caption, and the other three share fixed captions.
        const auto &[archive, email, up, down] = category.optionBoxes;
        const int y = RowTop + i * RowStep;
        // Only y is known here; x and width stay 0 until the column widths are measured below. The
        // row keeps the category's member pointer so later loops reach the matching flag in each
        // section.
        m_rows[i] = Row{checkBox(grpAutoRun, archive, QString::fromLatin1(category.optionsCaption), QRect(0, y, 0, BoxHeight)),
                        checkBox(grpAutoRun, email, QStringLiteral("E-Mail"), QRect(0, y, 0, BoxHeight)),
                        checkBox(grpAutoRun, up, QStringLiteral("Upload"), QRect(0, y, 0, BoxHeight)),
                        checkBox(grpAutoRun, down, QStringLiteral("Download"), QRect(0, y, 0, BoxHeight)),
                        category.chosen};
    }
    // Every grid box switches to the smaller font before measuring, so the size hints below match
    // the font actually shown.
    for (QCheckBox *b : grpAutoRun->findChildren<QCheckBox *>())
        b->setFont(arial(GridFontPixels));
    // Each column is as wide as its widest caption over all rows, so the boxes of one column line
    // up.
    int widths[4] = {};
    for (const Row &row : m_rows) {
        const QCheckBox *columns[4] = {row.archive, row.email, row.up, row.down};
        for (int c = 0; c < 4; ++c)
            widths[c] = qMax(widths[c], columns[c]->sizeHint().width());
    }
    // The spare width is split into three gaps between the four columns, with 4 pixels as the
    // floor. For example, widths summing to 290 in the 383-wide box leave 383 - 16 - 290 = 77, so
    // each gap is 25.
    const int gap = qMax(4, (grpAutoRun->width() - 2 * GridMargin - widths[0] - widths[1] - widths[2] - widths[3]) / 3);
    for (const Row &row : m_rows) {
        QCheckBox *columns[4] = {row.archive, row.email, row.up, row.down};
        int x = GridMargin;
        for (int c = 0; c < 4; ++c) {
            // Keeps the y set at creation and fixes x and width; x moves on by the column's width
            // plus the gap.
            columns[c]->setGeometry(x, columns[c]->y(), widths[c], BoxHeight);
            x += widths[c] + gap;
        }
    }

    // The lower switches sit 6 pixels under the group box's bottom edge, so they follow its height
    // for any RowCount.
    const int below = grpAutoRun->geometry().bottom() + 6;
    chkLargeFiles = checkBox(this, "chkLargeFiles", QStringLiteral("Always Skip Large EMails"),
                             QRect(14, below, 260, BoxHeight));
    chkLargeFiles->setFont(arial(12, true));
    // Shrinks the box to its caption once the bold font is set, which leaves room on the right for
    // the verify switch.
    chkLargeFiles->resize(chkLargeFiles->sizeHint().width(), BoxHeight);
    // Beside it, so the dialog keeps its size.
    chkVerifyBeforeSend = checkBox(this, "chkVerifyBeforeSend", QStringLiteral("Verify Before Sending"),
                                   QRect(0, below, 0, BoxHeight));
    chkVerifyBeforeSend->setFont(arial(12, true));
    chkVerifyBeforeSend->setToolTip(
        QStringLiteral("Read each new archive back before it is e-mailed or uploaded; a bad one is not sent"));
    // Right-aligned with a 14-pixel margin, measured from its own size hint after the bold font is
    // applied.
    chkVerifyBeforeSend->setGeometry(width() - 14 - chkVerifyBeforeSend->sizeHint().width(), below,
                                     chkVerifyBeforeSend->sizeHint().width(), BoxHeight);

    btnOK = new ShapeButton(ShapeButton::Kind::Ok, this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setModalResult(ModalResult::None); // closed by btnOKClick once everything is stored
    // setDefault lets Enter press OK; turning autoDefault off on both buttons keeps focus from
    // moving the default to whichever button has it.
    btnOK->setDefault(true);
    btnOK->setGeometry(100, below + 28, 86, 27);
    btnCancel = new ShapeButton(ShapeButton::Kind::Cancel, this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(208, below + 28, 86, 27);
    btnOK->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    // Only OK's click is wired here; it writes the settings and closes the dialog from btnOKClick.
    connect(btnOK, &QPushButton::clicked, this, &TfrmAutoRunOpt::btnOKClick);

    // Runs last because it writes into every widget created above.
    FormCreate();
}

// Loads the stored values into the boxes. When the reading says the file cannot be saved, OK is
// disabled, so the dialog can still be viewed and then cancelled.
void TfrmAutoRunOpt::FormCreate()
{
    // One reading of the file for all 42 keys and the e-mail rule.
    const OptionsReading reading = readOptions(this, m_settingsPath);
    const SettingsValues &file = reading.values;
    btnOK->setEnabled(reading.saveable);
    const AutoRunFlags stored = Settings::readAutoRunFlags(file);
    const bool emailOptsOK = file.readBool(Settings::SectionEMail, Settings::KeyEmailOptsOK, false);

    chkActive->setChecked(stored.active);
    for (const Row &row : m_rows) {
        // row.key picks the same category's member from each section, so run, up, down and email
        // stay matched to the row's boxes.
        row.archive->setChecked(stored.run.*row.key);
        row.up->setChecked(stored.up.*row.key);
        row.down->setChecked(stored.down.*row.key);
        // Mailing needs saved e-mail options; until then the column stays off and unread.
        row.email->setChecked(emailOptsOK && stored.email.*row.key);
        row.email->setEnabled(emailOptsOK);
    }
    // Skipping large e-mails only matters when mailing is possible, so it follows the same rule as
    // the e-mail column.
    chkLargeFiles->setChecked(emailOptsOK && stored.skipLarge);
    chkLargeFiles->setEnabled(emailOptsOK);
    // The verify switch lives outside AutoRunFlags and is read by its own key in [AutoRun].
    chkVerifyBeforeSend->setChecked(file.readBool(Settings::SectionAutoRun, QString::fromLatin1(VerifyKey)));
}

// Reads the boxes back into a fresh AutoRunFlags. A disabled e-mail box still reports its state,
// and FormCreate leaves such boxes unchecked.
AutoRunFlags TfrmAutoRunOpt::flags() const
{
    AutoRunFlags flags;
    flags.active = chkActive->isChecked();
    flags.skipLarge = chkLargeFiles->isChecked();
    for (const Row &row : m_rows) {
        flags.run.*row.key = row.archive->isChecked();
        flags.email.*row.key = row.email->isChecked();
        flags.up.*row.key = row.up->isChecked();
        flags.down.*row.key = row.down->isChecked();
    }
    return flags;
}

// Opens the Settings File afresh and queues the flags and the verify key in one batch, then
// commits them together; only a successful commit closes the dialog with Ok.
void TfrmAutoRunOpt::btnOKClick()
{
    SettingsFile settings(m_settingsPath);
    SettingsFile::Batch batch = settings.beginWrite();
    Settings::writeAutoRunFlags(batch, flags());
    batch.writeBool(Settings::SectionAutoRun, QString::fromLatin1(VerifyKey), chkVerifyBeforeSend->isChecked());
    if (!batch.commit()) {
        // The file is as it was; the dialog stays open with every choice, to be saved again or cancelled.
        showPlatformMessageBox(this,
                               QStringLiteral("The Auto Run options could not be saved to ") + settings.path() +
                                   QStringLiteral(": ") + batch.errorString(),
                               QGuiApplication::applicationDisplayName(), UserInterface::MbOk,
                               UserInterface::MbIconError);
        return;
    }
    done(ModalResult::Ok);
}
