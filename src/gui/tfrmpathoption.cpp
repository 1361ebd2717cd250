/*
 * Edits where archives go. FormCreate loads [Data] PathType and Path from the Settings File into
 * two radio buttons and a folder box. Each change of radio button enables the folder controls only
 * for the custom choice. OK checks the folder and writes both values in one batch; only once the
 * commit succeeds does it keep them in m_pathType and m_path, set m_stored and close. Until then
 * pathType() and path() read the widgets live.
 */
#include "gui/tfrmpathoption.h"

#include "gui/platformmessagebox.h"
#include "base/modalresult.h"
#include "base/settingsfile.h"
#include "gui/artwork.h"
#include "gui/shapebutton.h"
#include "gui/tfrmdriveselect.h"
#include "gui/pagewidgets.h"
#include "platform/paths.h"
#include "base/userinterface.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

using Artwork::arial;

TfrmPathOption::TfrmPathOption(const QString &settingsPath, QWidget *parent)
    : KestruneDialog(parent, QString::fromLatin1(Caption), QSize(294, 218), Border::Dialog),
      m_settingsPath(settingsPath)
{
    setObjectName(QStringLiteral("frmPathOption"));

    rgpPathOption = new QGroupBox(QStringLiteral(" Archive Files To: "), this);
    rgpPathOption->setObjectName(QStringLiteral("rgpPathOption"));
    rgpPathOption->setFont(arial(12, true));
    rgpPathOption->setGeometry(12, 8, 270, 76);
    auto *column = new QVBoxLayout(rgpPathOption);
    column->setContentsMargins(14, 6, 8, 8);
    // Each radio button's id is its index, so checkedId() gives 0 or 1 directly as the PathType
    // value, or -1 when neither is checked.
    m_items = new QButtonGroup(rgpPathOption);
    const char *items[] = {"Default Data Locations", "Custom Data Locations"};
    for (int i = 0; i < 2; ++i) {
        auto *radio = new QRadioButton(QString::fromLatin1(items[i]), rgpPathOption);
        radio->setObjectName(QStringLiteral("rgpPathOption") + QString::number(i));
        radio->setFont(arial(12));
        column->addWidget(radio);
        m_items->addButton(radio, i);
    }

    lblLocation = new QLabel(QStringLiteral("Custom Data Location"), this);
    lblLocation->setObjectName(QStringLiteral("lblLocation"));
    lblLocation->setFont(arial(12, true));
    lblLocation->setGeometry(12, 94, 240, 16);
    edtLocation = new QLineEdit(this);
    edtLocation->setObjectName(QStringLiteral("edtLocation"));
    edtLocation->setFont(arial(12));
    edtLocation->setGeometry(12, 113, 234, 24);
    btnBrowse = new ShapeButton(this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setText(QStringLiteral("..."));
    btnBrowse->setToolTip(QStringLiteral("Browse For Folder"));
    btnBrowse->setFixedSize(32, 26);
    btnBrowse->move(250, 112);

    btnOK = new ShapeButton(ShapeButton::Kind::Ok, this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setModalResult(ModalResult::None); // closed by btnOKClick once the settings are stored
    btnOK->setDefault(true);
    btnOK->setGeometry(56, 154, 86, 27);
    btnCancel = new ShapeButton(ShapeButton::Kind::Cancel, this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(152, 154, 86, 27);
    // With autoDefault off, a focused button does not take over Enter, so Enter keeps going to
    // btnOK as the one default button.
    for (ShapeButton *button : {btnBrowse, btnOK, btnCancel})
        button->setAutoDefault(false);

    // idToggled fires for the button losing its check and for the one gaining it; acting only on
    // checked runs the update once per change.
    connect(m_items, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            rgpPathOptionClick();
    });
    connect(btnBrowse, &QPushButton::clicked, this, &TfrmPathOption::btnBrowseClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmPathOption::btnOKClick);

    // Called last, after every widget and connection exists, so the loaded radio index can already
    // drive the enabled state.
    FormCreate();
}

int TfrmPathOption::radioIndex() const
{
    return m_items->checkedId();
}

void TfrmPathOption::setRadioIndex(int index)
{
    PageWidgets::checkRadioIndex(m_items, index);
}

int TfrmPathOption::pathType() const
{
    return m_stored ? m_pathType : radioIndex();
}

QString TfrmPathOption::path() const
{
    return m_stored ? m_path : edtLocation->text();
}

void TfrmPathOption::FormCreate()
{
    const Settings::DataSettings data = Settings::readDataSection(SettingsFile(m_settingsPath));
    setRadioIndex(data.pathType);
    edtLocation->setText(data.path);
    // Called directly as well because the load may toggle nothing, for example when the stored
    // index checks no button; radioIndex() then gives -1, which counts as custom here.
    rgpPathOptionClick();
}

void TfrmPathOption::rgpPathOptionClick()
{
    const bool custom = radioIndex() != 0;
    lblLocation->setEnabled(custom);
    edtLocation->setEnabled(custom);
    btnBrowse->setEnabled(custom);
}

void TfrmPathOption::btnBrowseClick()
{
    // An empty answer from the picker leaves the typed folder as it was.
    const QString folder = TfrmDriveSelect::execute(this, edtLocation->text());
    if (!folder.isEmpty())
        edtLocation->setText(folder);
}

void TfrmPathOption::btnOKClick()
{
    QString location = edtLocation->text();
    // Only one trailing backslash is dropped: "D:\Backups\" becomes "D:\Backups", and "D:\"
    // becomes "D:", which is then what gets checked and stored.
    if (location.endsWith(u'\\'))
        location.chop(1);
    const int pathType = radioIndex();
    // The folder picker's own rule: a relative name would land in the process's working folder,
    // a refused character nowhere Windows can reach. Empty stays allowed (the archive then stays
    // in the Archive Folder).
    if (pathType != 0 && !location.isEmpty() && !isUsableFolderPath(location)) {
        showPlatformMessageBox(this,
                               QStringLiteral("The folder \"") + location +
                                   QStringLiteral("\" cannot be used.  Please enter a full path such as "
                                                  "D:\\Backups, without any of the characters < > : \" | ? *"),
                               QGuiApplication::applicationDisplayName(), UserInterface::MbOk,
                               UserInterface::MbIconWarning);
        // Returning keeps the dialog open with focus in the box so the path can be corrected.
        edtLocation->setFocus();
        return;
    }

    SettingsFile settings(m_settingsPath);
    // Both keys go into one batch, so the file gets the pair together or, when commit fails,
    // neither.
    SettingsFile::Batch batch = settings.beginWrite();
    Settings::writeDestination(batch, pathType, location);
    if (!batch.commit()) {
        // Nothing is lost: the dialog stays open with the choice, to be saved again or cancelled.
        showPlatformMessageBox(this,
                               QStringLiteral("The destination options could not be saved to ") +
                                   settings.path() + QStringLiteral(": ") + batch.errorString(),
                               QGuiApplication::applicationDisplayName(), UserInterface::MbOk,
                               UserInterface::MbIconError);
        return;
    }
    // The box is given the trimmed path so it shows exactly what was written.
    edtLocation->setText(location);
    m_pathType = pathType;
    m_path = location;
    // From here pathType() and path() return the stored pair, no longer the widgets.
    m_stored = true;
    done(ModalResult::Ok);
}
