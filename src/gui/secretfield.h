#pragma once

#include <QString>

class QLineEdit;

// A password field whose saved value the secret store could not give: shown empty and saying
// so, with the reason as its tooltip. The dialog keeps the saved value unless it is typed anew.
void showUnreadSecret(QLineEdit *edit, const QString &error);
