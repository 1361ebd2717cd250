#pragma once

#include <QList>
#include <QString>

#include "gui/kestrunedialog.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class ShapeButton;

// "E-mail Options": how archives are mailed ([EMail] of the Settings File) and the Message Body
// File. OK validates, writes every key (the passwords go to the secret store), sets "EmailOptsOK",
// rewrites the body file and closes with OK; Cancel changes nothing.
class TfrmEMail : public KestruneDialog {
    Q_OBJECT
public:
    static constexpr char Caption[] = "E-mail Options";

    // settingsPath: the Settings File the dialog reads and writes.
    explicit TfrmEMail(const QString &settingsPath, QWidget *parent = nullptr);

    // The checked items of the two radio groups, -1 for none.
    int emailType() const;
    int sendTo() const;
    void setEmailType(int index);
    void setSendTo(int index);

    // The memo's lines as the body file stores them.
    QStringList messageLines() const;

    QGroupBox *rgpEmailType;
    QGroupBox *rgpSendTo;
    QLineEdit *edtSMTP;
    QLineEdit *edtPort;
    QComboBox *cboSecurity;
    QLineEdit *edtUser;
    QLineEdit *edtSmtpPassword;
    QLineEdit *edtFrom;
    QLineEdit *edtPassword;
    QLineEdit *edtTo;
    QLineEdit *edtCC;
    QLineEdit *edtSubject;
    QPlainTextEdit *mmoMessage;
    ShapeButton *btnOK;
    ShapeButton *btnCancel;

private Q_SLOTS:
    void FormCreate();
    void rgpEmailTypeClick();
    void rgpSendToClick();
    void btnOKClick();

private:
    const QString m_settingsPath;
    QLineEdit *addEdit(const char *name, const char *label, const QRect &where);

    // A saved password the secret store could not give when the dialog opened.
    struct UnreadSecret {
        QLineEdit *edit;
        QString key;
        QString error;
    };
    QList<UnreadSecret> m_unreadSecrets;

    QButtonGroup *m_type;
    QButtonGroup *m_sendTo;
};
