#pragma once

#include <QDir>
#include <QTest>
#include <QWidget>

// Saves a picture of a shown window as <name>.png in the folder $TESSARY_SHOTS names, for checking
// the look by eye; does nothing when it is unset. Widgets only: include it from GUI tests.
inline void saveShot(QWidget &window, const QString &name)
{
    if (qEnvironmentVariableIsEmpty("TESSARY_SHOTS"))
        return;
    QTest::qWait(300);
    QVERIFY(window.grab().save(QDir(qEnvironmentVariable("TESSARY_SHOTS")).filePath(name + QStringLiteral(".png"))));
}
