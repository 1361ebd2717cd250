/*
 * Edits how long archives of each category are kept: one row per category with a Days and a Count
 * spin box, both keyed by Retention::categoryKeys(). FormCreate fills the rows from the Settings
 * File through readOptions and disables OK when that reading reports the file as not saveable. OK
 * writes every row's two integers in one batch and closes only after the commit succeeds.
 */
#include "gui/tfrmretention.h"

#include "archive/retention.h"
#include "base/modalresult.h"
#include "base/settingsfile.h"
#include "base/userinterface.h"
#include "gui/artwork.h"
#include "gui/optionsreading.h"
#include "gui/platformmessagebox.h"
#include "gui/shapebutton.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QSpinBox>

namespace {

using Artwork::arial;

// Row i sits at RowTop + i * RowStep inside the group box, so the third row (i = 2) is at y = 82.
constexpr int RowTop = 38;
constexpr int RowStep = 22;
// The dialog is as high as its rows need: 377 for ten.
constexpr int HeightBesideRows = 157;
// Upper bound of every spin box; larger stored values are clamped to it when loaded.
constexpr int MaxValue = 9999;

QSpinBox *spinBox(QWidget *parent, const QString &name, const QRect &where)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setFont(arial(12));
    box->setRange(0, MaxValue);
    box->setSpecialValueText(QStringLiteral("all")); // 0 keeps everything
    box->setGeometry(where);
    return box;
}

} // namespace

TfrmRetention::TfrmRetention(const QString &settingsPath, QWidget *parent)
    : KestruneDialog(parent, QString::fromLatin1(Caption), QSize(395, HeightBesideRows + RowCount * RowStep), Border::Dialog),
      m_settingsPath(settingsPath)
{
    setObjectName(QStringLiteral("frmRetention"));

    grpRetention = new QGroupBox(QStringLiteral(" Keep Archives: "), this);
    grpRetention->setObjectName(QStringLiteral("grpRetention"));
    grpRetention->setFont(arial(12, true));
    // The group box is tall enough for the header, every row and a 6-pixel margin: with ten rows,
    // 38 + 10 * 22 + 6 = 264.
    grpRetention->setGeometry(6, 8, 383, RowTop + RowCount * RowStep + 6);

    const auto header = [this](const QString &text, int x) {
        auto *label = new QLabel(text, grpRetention);
        label->setFont(arial(11, true));
        label->setGeometry(x, 20, 90, 16);
        label->setAlignment(Qt::AlignCenter);
    };
    header(QStringLiteral("Days"), 190);
    header(QStringLiteral("Archives"), 285);
    const QStringList &keys = Retention::categoryKeys();
    for (int i = 0; i < RowCount; ++i) {
        const int y = RowTop + i * RowStep;
        // The captions of the Auto Run options; the keys are the same rows'.
        auto *caption = new QLabel(QString::fromLatin1(CategoryTable::rows()[i].optionsCaption), grpRetention);
        caption->setFont(arial(11));
        caption->setGeometry(10, y + 2, 175, 18);
        days[i] = spinBox(grpRetention, QStringLiteral("spn%1Days").arg(keys.at(i)), QRect(195, y, 80, 21));
        counts[i] = spinBox(grpRetention, QStringLiteral("spn%1Count").arg(keys.at(i)), QRect(290, y, 80, 21));
        // Ties the caption to its Days box, so the caption's shortcut, if it has one, moves focus
        // there.
        caption->setBuddy(days[i]);
    }

    // QRect::bottom() is top + height - 1, so with ten rows the note starts at 8 + 264 - 1 + 6 =
    // 277 and the buttons 32 pixels lower.
    const int below = grpRetention->geometry().bottom() + 6;
    auto *note = new QLabel(QStringLiteral("Older archives are removed after each new archive of the category; "
                                           "\"all\" (0) keeps every archive."),
                            this);
    note->setObjectName(QStringLiteral("lblRetentionNote"));
    note->setFont(arial(11));
    note->setWordWrap(true);
    note->setGeometry(14, below, 367, 30);

    btnOK = new ShapeButton(ShapeButton::Kind::Ok, this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setModalResult(ModalResult::None); // closed by btnOKClick once everything is stored
    btnOK->setDefault(true);
    btnOK->setGeometry(100, below + 32, 86, 27);
    btnCancel = new ShapeButton(ShapeButton::Kind::Cancel, this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(208, below + 32, 86, 27);
    btnOK->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    connect(btnOK, &QPushButton::clicked, this, &TfrmRetention::btnOKClick);

    FormCreate();
}

void TfrmRetention::FormCreate()
{
    // When the reading says the file cannot be saved, OK stays disabled and the dialog can only
    // show the values and be cancelled.
    const OptionsReading reading = readOptions(this, m_settingsPath);
    const SettingsValues &file = reading.values;
    btnOK->setEnabled(reading.saveable);
    const QStringList &keys = Retention::categoryKeys();
    for (int i = 0; i < RowCount; ++i) {
        const Retention::Rule rule = Retention::ruleFor(file, keys.at(i));
        // A stored 12000 days shows as 9999, and OK would write 9999 back.
        days[i]->setValue(qMin(rule.days, MaxValue));
        counts[i]->setValue(qMin(rule.count, MaxValue));
    }
}

void TfrmRetention::btnOKClick()
{
    SettingsFile settings(m_settingsPath);
    SettingsFile::Batch batch = settings.beginWrite();
    const QStringList &keys = Retention::categoryKeys();
    for (int i = 0; i < RowCount; ++i) {
        // Every row's two keys are written, changed or not, zeros included.
        batch.writeInteger(Retention::Section, keys.at(i) + QStringLiteral("Days"), days[i]->value());
        batch.writeInteger(Retention::Section, keys.at(i) + QStringLiteral("Count"), counts[i]->value());
    }
    if (!batch.commit()) {
        // The file is as it was; the dialog stays open with every choice.
        showPlatformMessageBox(this,
                               QStringLiteral("The retention options could not be saved to ") + settings.path() +
                                   QStringLiteral(": ") + batch.errorString(),
                               QGuiApplication::applicationDisplayName(), UserInterface::MbOk,
                               UserInterface::MbIconError);
        return;
    }
    done(ModalResult::Ok);
}
