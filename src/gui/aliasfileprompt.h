#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Asked at a window start when no alias file exists at any place the agent looks: says where it
// looked and lets the user pick the polling software's alias file, which is kept in the Settings
// File ([Data] "AliasFile") and used from then on. Returns the file chosen (it names at least one
// register alias), or nothing when the user closed the question.
QString askForAliasFile(const QStringList &looked, const QString &settingsPath, QWidget *parent = nullptr);
