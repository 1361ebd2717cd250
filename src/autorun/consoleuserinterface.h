#pragma once

#include "base/userinterface.h"

#include <QHash>
#include <QString>

class QTextStream;

// The user interface of the unattended run: nobody is at the screen, so nothing ever waits.
// Messages and message boxes are printed; every question is answered with the choice that stops
// safely (No, Cancel, no file) and the printout says so. Labels keep their texts (flows add dots
// to them); meters, panels and the navigation are not shown.
class ConsoleUserInterface : public UserInterface {
public:
    explicit ConsoleUserInterface(QTextStream &out);

    void displayMessage(const QString &text) override;
    int askYesNo(const QString &text) override;
    int askLongMessage(const QString &text) override;
    int askQuestionAll(const QString &text) override;
    int platformMessageBox(const QString &text, const QString &caption, int buttons, int icon) override;
    QString pickOpenFile(const QString &title, const QString &filter, const QString &defaultExt,
                         const QString &startFolder) override;
    QString labelText(UiLabel label) const override;
    void setLabelText(UiLabel label, const QString &text) override;
    void setLabelVisible(UiLabel label, bool visible) override;
    void setMeter(Meter meter, int percent) override;
    void setNavigationEnabled(bool enabled, UiPanel panel) override;
    void processEvents() override;

private:
    void print(const QString &kind, const QString &text);
    void answered(const QString &answer);

    QTextStream &m_out;
    QHash<UiLabel, QString> m_labels;
};
