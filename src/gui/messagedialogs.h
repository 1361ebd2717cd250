#pragma once

#include <QString>

class QWidget;

// The main window's four message operations: each builds a fresh dialog owned by parent, shows it
// modally, frees it and returns the modal result (ModalResult values).
namespace MessageDialogs {
int displayMessage(QWidget *parent, const QString &text); // OK (1), or Cancel (2) for the close box
int askYesNo(QWidget *parent, const QString &text);       // Yes (6) or Cancel (2)
int askLongMessage(QWidget *parent, const QString &text); // Yes (6), No (7) or Cancel (2)
int askQuestionAll(QWidget *parent, const QString &text); // Yes To All (10), Yes, No, No To All (9), Cancel
} // namespace MessageDialogs
