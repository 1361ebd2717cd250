/*
 * Shows an unreadable saved secret as an empty, unmodified field with an explanatory placeholder
 * and the error as its tooltip.
 */
#include "gui/secretfield.h"

#include <QLineEdit>

void showUnreadSecret(QLineEdit *edit, const QString &error)
{
    edit->clear();
    edit->setPlaceholderText(QStringLiteral("(saved, could not be read)"));
    edit->setToolTip(error);
    edit->setModified(false);
}
