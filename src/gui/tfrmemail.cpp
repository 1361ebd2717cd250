/*
 * Builds the e-mail options dialog on a fixed grid and fills it from one reading of the Settings
 * File and the body file; on OK it validates, writes the [EMail] keys in one batch and rewrites
 * the body file. The two radio groups drive the other fields. The type group enables or disables
 * the SMTP fields, and the send-to group fixes or frees To and CC; both handlers run again after
 * loading and after each programmatic selection. Passwords the secret store could not read are
 * kept in m_unreadSecrets, so OK leaves them alone unless they were retyped. Saving is ordered so
 * that a failed key commit can restore the previous body.
 */
#include "gui/tfrmemail.h"

#include "base/contact.h"
#include "base/modalresult.h"
#include "base/settingsfile.h"
#include "base/userinterface.h"
#include "gui/artwork.h"
#include "gui/messagedialogs.h"
#include "gui/optionsreading.h"
#include "gui/platformmessagebox.h"
#include "gui/secretfield.h"
#include "gui/shapebutton.h"
#include "gui/pagewidgets.h"
#include "mail/messagebody.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

using Artwork::arial;

// Stacks one radio button per item in a vertical layout inside the box and registers each with its
// index as id. checkedId() then returns the item's position, for example 2 for "Other Accounts
// Only", or -1 when none is checked.
QButtonGroup *radioGroup(QGroupBox *box, const QString &name, const QStringList &items)
{
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 4, 6, 6);
    column->setSpacing(2);
    auto *group = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto *radio = new QRadioButton(items.at(i), box);
        radio->setObjectName(name + QString::number(i));
        radio->setFont(arial(12));
        column->addWidget(radio);
        group->addButton(radio, i);
    }
    return group;
}


// Column and row grid of the edit fields.
constexpr int Left = 8;
// Right is Left + Column + 8, which gives two 197-pixel columns with an 8-pixel gutter.
constexpr int Right = 213;
constexpr int Column = 197;
constexpr int Row1 = 100;
constexpr int RowStep = 46;

// A field's rectangle on the grid: row 0 starts at y 100 and each row adds 46, so row 2 is at 192;
// the captions sit 17 pixels above it.
QRect field(int x, int row, int width = Column)
{
    return {x, Row1 + row * RowStep, width, 22};
}

} // namespace

TfrmEMail::TfrmEMail(const QString &settingsPath, QWidget *parent)
    : KestruneDialog(parent, QString::fromLatin1(Caption), QSize(418, 516), Border::Dialog),
      m_settingsPath(settingsPath)
{
    setObjectName(QStringLiteral("frmEMail"));

    rgpEmailType = new QGroupBox(QStringLiteral(" Send E-Mail Using: "), this);
    rgpEmailType->setObjectName(QStringLiteral("rgpEmailType"));
    rgpEmailType->setFont(arial(12, true));
    rgpEmailType->setGeometry(Left, 6, Column, 84);
    m_type = radioGroup(rgpEmailType, QStringLiteral("rgpEmailType"),
                        {QStringLiteral("SMTP Server"), QStringLiteral("Current Default E-Mail Client")});

    rgpSendTo = new QGroupBox(QStringLiteral(" Send To: "), this);
    rgpSendTo->setObjectName(QStringLiteral("rgpSendTo"));
    rgpSendTo->setFont(arial(12, true));
    rgpSendTo->setGeometry(Right, 6, Column, 84);
    m_sendTo = radioGroup(rgpSendTo, QStringLiteral("rgpSendTo"),
                          {QStringLiteral("Kestrune Support Only"), QStringLiteral("Kestrune Support + Other"),
                           QStringLiteral("Other Accounts Only")});

    edtSMTP = addEdit("edtSMTP", "SMTP Server:", field(Left, 0));
    edtPort = addEdit("edtPort", "Port:", field(Left, 1, 56));
    // The validator accepts only 1 to 65535; btnOKClick checks hasAcceptableInput rather than
    // reading the text.
    edtPort->setValidator(new QIntValidator(1, 65535, edtPort));
    cboSecurity = new QComboBox(this);
    cboSecurity->setObjectName(QStringLiteral("cboSecurity"));
    cboSecurity->setFont(arial(12));
    cboSecurity->addItems({QStringLiteral("None"), QStringLiteral("STARTTLS"), QStringLiteral("TLS")});
    // The combo shares row 1 with the port box. It starts 62 pixels in (56 for the port plus a
    // 6-pixel gap) and takes the remaining 135 pixels of the column.
    cboSecurity->setGeometry(field(Left + 62, 1, Column - 62));
    auto *lblSecurity = new QLabel(QStringLiteral("Security:"), this);
    lblSecurity->setObjectName(QStringLiteral("lblSecurity"));
    lblSecurity->setFont(arial(12, true));
    // Placed by hand because addEdit makes only line edits; it uses the same 17-pixel lift as the
    // other captions.
    lblSecurity->setGeometry(Left + 62, Row1 + RowStep - 17, Column - 62, 16);
    lblSecurity->setBuddy(cboSecurity);
    // User and SMTP password share row 2: the user field is 90 wide, and the password starts 95
    // pixels in with the remaining 102.
    edtUser = addEdit("edtUser", "User (Optional):", field(Left, 2, 90));
    edtSmtpPassword = addEdit("edtSmtpPassword", "Password:", field(Left + 95, 2, Column - 95));
    edtSmtpPassword->setEchoMode(QLineEdit::Password);
    edtFrom = addEdit("edtFrom", "From:", field(Left, 3));
    edtTo = addEdit("edtTo", "To:", field(Right, 0));
    edtCC = addEdit("edtCC", "CC:", field(Right, 1));
    edtSubject = addEdit("edtSubject", "Subject:", field(Right, 2));
    edtPassword = addEdit("edtPassword", "Zip Password (Optional);", field(Right, 3));
    // Masked like every other password of the agent.
    edtPassword->setEchoMode(QLineEdit::Password);

    auto *lblMessage = new QLabel(QStringLiteral("Message:"), this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setFont(arial(12, true));
    lblMessage->setGeometry(Left, Row1 + 4 * RowStep - 17, 200, 16);
    mmoMessage = new QPlainTextEdit(this);
    mmoMessage->setObjectName(QStringLiteral("mmoMessage"));
    mmoMessage->setFont(arial(12));
    // The memo spans both columns, reaching x 410 of the 418-pixel dialog.
    mmoMessage->setGeometry(Left, Row1 + 4 * RowStep, 402, 124);
    // Tab leaves the memo instead of inserting a tab character, so the tab order below still
    // reaches OK.
    mmoMessage->setTabChangesFocus(true);
    lblMessage->setBuddy(mmoMessage);

    btnOK = new ShapeButton(ShapeButton::Kind::Ok, this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setModalResult(ModalResult::None); // closed by btnOKClick once everything is stored
    btnOK->setDefault(true);
    btnOK->setGeometry(118, 440, 86, 27);
    btnCancel = new ShapeButton(ShapeButton::Kind::Cancel, this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(214, 440, 86, 27);
    for (ShapeButton *button : {btnOK, btnCancel})
        button->setAutoDefault(false);

    // The tab order of the form; the SMTP log-in fields follow the server's name.
    QList<QWidget *> order{m_type->button(0), m_sendTo->button(0), edtSMTP, edtPort, cboSecurity, edtUser,
                           edtSmtpPassword, edtTo, edtCC, edtSubject, mmoMessage, btnOK, btnCancel, edtFrom,
                           edtPassword};
    // Links each widget to the next one; only the first radio button of each group is in the list.
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order.at(i), order.at(i + 1));

    // idClicked fires only on clicks, so setEmailType and setSendTo call the handlers themselves
    // after checking a button.
    connect(m_type, &QButtonGroup::idClicked, this, &TfrmEMail::rgpEmailTypeClick);
    connect(m_sendTo, &QButtonGroup::idClicked, this, &TfrmEMail::rgpSendToClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmEMail::btnOKClick);

    FormCreate();
}

// Creates a line edit and a bold caption 17 pixels above it, 20 pixels wider than the field. The
// caption's name swaps the three-letter prefix, so "edtFrom" gets "lblFrom"; the caption is made
// the edit's buddy.
QLineEdit *TfrmEMail::addEdit(const char *name, const char *label, const QRect &where)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setFont(arial(12));
    edit->setGeometry(where);
    auto *caption = new QLabel(QString::fromLatin1(label), this);
    caption->setObjectName(QStringLiteral("lbl") + QString::fromLatin1(name).mid(3));
    caption->setFont(arial(12, true));
    caption->setGeometry(where.x(), where.y() - 17, where.width() + 20, 16);
    caption->setBuddy(edit);
    return edit;
}

int TfrmEMail::emailType() const
{
    return m_type->checkedId();
}

int TfrmEMail::sendTo() const
{
    return m_sendTo->checkedId();
}

// checkRadioIndex only checks the button; the handler call then updates the dependent fields as a
// click would.
void TfrmEMail::setEmailType(int index)
{
    PageWidgets::checkRadioIndex(m_type, index);
    rgpEmailTypeClick();
}

void TfrmEMail::setSendTo(int index)
{
    PageWidgets::checkRadioIndex(m_sendTo, index);
    rgpSendToClick();
}

// Splits the memo on newlines, and an empty memo gives no lines. One trailing newline is dropped,
// so "a\nb\n" yields two lines, while a lone "\n" stays one empty line.
QStringList TfrmEMail::messageLines() const
{
    const QString text = mmoMessage->toPlainText();
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(u'\n');
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast(); // the end of the last line, not a line of its own
    return lines;
}

void TfrmEMail::FormCreate()
{
    const OptionsReading reading = readOptions(this, m_settingsPath);
    const SettingsValues &values = reading.values;
    // OK is disabled when the reading says the file cannot be saved.
    btnOK->setEnabled(reading.saveable);
    const Settings::EmailSettings email = Settings::readEmailSection(values);
    PageWidgets::checkRadioIndex(m_type, email.type);
    PageWidgets::checkRadioIndex(m_sendTo, email.rgpTo);
    edtSMTP->setText(email.smtp);
    edtPort->setText(QString::number(email.port));
    // The stored security index is clamped to the combo's three items, so 5 shows as TLS and -1 as
    // None.
    cboSecurity->setCurrentIndex(qBound(0, email.security, 2));
    edtUser->setText(email.user);
    edtSmtpPassword->setText(email.smtpPassword);
    edtFrom->setText(email.from);
    edtTo->setText(email.to);
    edtCC->setText(email.cc);
    edtSubject->setText(email.subject);
    edtPassword->setText(email.password);
    m_unreadSecrets.clear();
    // Each password key is asked of the secret store only to learn whether it can be read. A false
    // result records the edit, the key and the error for the warning below and for btnOKClick.
    for (const auto &[edit, key] : {std::pair{edtPassword, Settings::KeyPassword},
                                    std::pair{edtSmtpPassword, Settings::KeySmtpPassword}}) {
        QString error;
        if (!values.readSecret(Settings::SectionEMail, key, {}, &error))
            m_unreadSecrets.append({edit, key, error});
    }
    // The warnings come after all reads, one per unreadable secret.
    for (const UnreadSecret &unread : std::as_const(m_unreadSecrets))
        showUnreadSecret(unread.edit, unread.error);
    // Applies the loaded selections to the dependent fields; for send-to 0 or 1 this replaces the
    // stored To with the support address.
    rgpEmailTypeClick();
    rgpSendToClick();
    // The body's lines are joined back with newlines; an empty result leaves the memo as created.
    const QStringList body = MessageBody::read(MessageBody::filePath(m_settingsPath));
    if (!body.isEmpty())
        mmoMessage->setPlainText(body.join(u'\n'));
}

void TfrmEMail::rgpEmailTypeClick()
{
    // The SMTP fields mean nothing to the mail client; their texts stay.
    const bool smtp = emailType() != 1;
    for (QWidget *w : std::initializer_list<QWidget *>{edtSMTP, edtFrom, edtPort, cboSecurity, edtUser, edtSmtpPassword})
        w->setEnabled(smtp);
}

void TfrmEMail::rgpSendToClick()
{
    const QString support = QString::fromLatin1(Contact::SupportEmail);
    // Case 0 locks To on the support address and clears CC; case 1 locks To but frees CC; case 2
    // frees both and keeps whatever they held; -1 changes nothing.
    switch (sendTo()) {
    case 0:
        edtTo->setText(support);
        edtCC->clear();
        edtTo->setEnabled(false);
        edtCC->setEnabled(false);
        break;
    case 1:
        edtTo->setText(support);
        edtTo->setEnabled(false);
        edtCC->setEnabled(true);
        break;
    case 2:
        edtTo->setEnabled(true);
        edtCC->setEnabled(true);
        break;
    default:
        break;
    }
}

// Checks the fields in a fixed order and reports only the first problem found. The SMTP checks
// apply only when type 0 is chosen; a To address is needed either way.
void TfrmEMail::btnOKClick()
{
    const bool smtp = emailType() == 0;
    QString problem;
    if (smtp && edtSMTP->text().isEmpty())
        problem = QStringLiteral("The 'SMTP' account is blank, please specify a valid SMTP account.");
    else if (smtp && edtFrom->text().isEmpty())
        problem = QStringLiteral("The 'From' address is blank, please specify the senders e-mail.");
    else if (edtTo->text().isEmpty())
        problem = QStringLiteral("The 'To' address is blank, please specify a recipient.");
    else if (smtp && !edtPort->hasAcceptableInput())
        problem = QStringLiteral("The 'Port' is not valid, please specify a number from 1 to 65535.");
    if (!problem.isEmpty()) {
        MessageDialogs::displayMessage(this, problem);
        return;
    }

    Settings::EmailSettings email;
    email.type = emailType();
    email.rgpTo = sendTo();
    email.smtp = edtSMTP->text();
    email.from = edtFrom->text();
    email.to = edtTo->text();
    email.cc = edtCC->text();
    email.subject = edtSubject->text();
    email.password = edtPassword->text();
    email.emailOptsOK = true;
    // A port left blank or invalid while the mail client is chosen keeps the standard one.
    email.port = edtPort->hasAcceptableInput() ? edtPort->text().toInt() : 25;
    email.security = cboSecurity->currentIndex();
    email.user = edtUser->text();
    email.smtpPassword = edtSmtpPassword->text();

    SettingsFile settings(m_settingsPath);
    SettingsFile::Batch batch = settings.beginWrite();
    Settings::writeEmailSection(batch, email);
    // A saved password that could not be read stays as it is unless it was typed anew.
    for (const UnreadSecret &unread : std::as_const(m_unreadSecrets)) {
        // isModified turns true only through typing, and setText in FormCreate clears it. An
        // untouched field, whose text may be blank, therefore does not replace the stored secret.
        if (!unread.edit->isModified())
            batch.drop(Settings::SectionEMail, unread.key);
    }

    // All or nothing: the body first (its old text kept), then every key; a failure of the keys
    // puts the old body back. Nothing is lost either way: the dialog stays open with every entry.
    auto failed = [this](const QString &text) {
        showPlatformMessageBox(this, text, QGuiApplication::applicationDisplayName(), UserInterface::MbOk,
                               UserInterface::MbIconError);
    };
    const QString bodyPath = MessageBody::filePath(m_settingsPath);
    // The current body is read first so it can be put back later. Failed stops before anything is
    // written; any other result that is not Read means no body to restore.
    QByteArray oldBody;
    QString error;
    const TextFileRead hadBody = readSmallFile(bodyPath, &oldBody, &error);
    if (hadBody == TextFileRead::Failed) {
        failed(QStringLiteral("The message could not be saved to ") + bodyPath + QStringLiteral(": ") + error);
        return;
    }
    if (!MessageBody::write(messageLines(), &error, bodyPath)) {
        failed(QStringLiteral("The message could not be saved to ") + bodyPath + QStringLiteral(": ") + error);
        return;
    }
    // If the commit fails, the old body is written back when one was read; otherwise the new file
    // is removed.
    if (!batch.commit()) {
        if (hadBody == TextFileRead::Read)
            saveFileAtomically(bodyPath, oldBody, &error);
        else
            QFile::remove(bodyPath);
        failed(QStringLiteral("The e-mail options could not be saved to ") + settings.path() + QStringLiteral(": ") +
               batch.errorString());
        return;
    }
    // A successful commit can still carry a notice, which is shown as information before closing.
    if (!batch.notice().isEmpty())
        showPlatformMessageBox(this, batch.notice(), QGuiApplication::applicationDisplayName(), UserInterface::MbOk,
                               UserInterface::MbIconInformation);
    done(ModalResult::Ok);
}
