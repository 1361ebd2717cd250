/*
 * Sets the application object's window icon, application name and organization name.
 */
#include "gui/agentapplication.h"

#include "gui/artwork.h"

#include <QApplication>

void setUpAgentApplication()
{
    QApplication::setWindowIcon(Artwork::appIcon());
    QApplication::setApplicationName(QStringLiteral("Tessary Archive Agent"));
    QApplication::setOrganizationName(QStringLiteral("Kestrune SYSTEMS"));
}
