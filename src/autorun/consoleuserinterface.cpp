/*
 * Serves runs with nobody at the screen by printing each message or question to the given stream
 * and answering at once. Each question goes through print, which writes one "kind: text" item, and
 * then through answered, which prints the choice that was made; the return codes come from
 * ModalResult. Label texts are kept in a hash, so a later read returns what was set. Calls for
 * visibility, meters and navigation do nothing.
 */
#include "autorun/consoleuserinterface.h"

#include "base/modalresult.h"

#include <QCoreApplication>
#include <QTextStream>

ConsoleUserInterface::ConsoleUserInterface(QTextStream &out) : m_out(out) {}

void ConsoleUserInterface::print(const QString &kind, const QString &text)
{
    // Carriage returns become line feeds first, so the indenting below sees a single separator:
    // "a\r\nb\rc" becomes "a\nb\nc", which prints as "a", then "    b", then "    c".
    QString body = text;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    // Continuation lines indented, so each printout reads as one item.
    body.replace(u'\n', QStringLiteral("\n    "));
    m_out << kind << ": " << body << '\n';
    // Flushed after each item, so every item reaches the stream as it is printed rather than when
    // a buffer fills.
    m_out.flush();
}

void ConsoleUserInterface::answered(const QString &answer)
{
    m_out << "    (answered " << answer << ": unattended run, nobody is at the screen)\n";
    m_out.flush();
}

void ConsoleUserInterface::displayMessage(const QString &text)
{
    print(QStringLiteral("Message"), text);
}

int ConsoleUserInterface::askYesNo(const QString &text)
{
    print(QStringLiteral("Question"), text);
    answered(QStringLiteral("No"));
    return ModalResult::No;
}

int ConsoleUserInterface::askLongMessage(const QString &text)
{
    return askYesNo(text);
}

int ConsoleUserInterface::askQuestionAll(const QString &text)
{
    // No keeps the existing file: the answer that changes nothing.
    return askYesNo(text);
}

int ConsoleUserInterface::platformMessageBox(const QString &text, const QString &caption, int buttons,
                                             int icon)
{
    Q_UNUSED(caption);
    Q_UNUSED(icon);
    // Only the OK/Cancel and Yes/No button sets get an answer line. Any other set is printed as a
    // plain message and returns Ok.
    switch (buttons) {
    case MbOkCancel:
        print(QStringLiteral("Question"), text);
        answered(QStringLiteral("Cancel"));
        return ModalResult::Cancel;
    case MbYesNo:
        print(QStringLiteral("Question"), text);
        answered(QStringLiteral("No"));
        return ModalResult::No;
    default:
        print(QStringLiteral("Message"), text);
        return ModalResult::Ok;
    }
}

QString ConsoleUserInterface::pickOpenFile(const QString &title, const QString &, const QString &,
                                           const QString &)
{
    print(QStringLiteral("File choice"), title);
    answered(QStringLiteral("Cancel"));
    // The empty string stands for no file picked.
    return {};
}

QString ConsoleUserInterface::labelText(UiLabel label) const
{
    // A label that was never set gives an empty string.
    return m_labels.value(label);
}

void ConsoleUserInterface::setLabelText(UiLabel label, const QString &text)
{
    m_labels[label] = text;
}

void ConsoleUserInterface::setLabelVisible(UiLabel, bool) {}

void ConsoleUserInterface::setMeter(Meter, int) {}

void ConsoleUserInterface::setNavigationEnabled(bool, UiPanel) {}

void ConsoleUserInterface::processEvents()
{
    // QCoreApplication::processEvents needs an application object, so without one the call is
    // skipped.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}
