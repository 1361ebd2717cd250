#pragma once

#include <QDir>
#include <QTest>
#include <QWidget>

// Saves a picture of a window into $TESSARY_SHOTS (nothing when it is unset), for checking the
// look by eye. The wait lets animations such as the navigation bar's slide end first.
inline void shoot(QWidget &widget, const QString &name, int settleMs = 600)
{
    if (qEnvironmentVariableIsEmpty("TESSARY_SHOTS"))
        return;
    QTest::qWait(settleMs);
    QVERIFY(widget.grab().save(QDir(qEnvironmentVariable("TESSARY_SHOTS")).filePath(name + QStringLiteral(".png"))));
}
