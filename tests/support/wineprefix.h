#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A throw-away Wine prefix: <temp>/dosdevices/<letter>: as real folders for the given drive
// letters, with WINEPREFIX pointing at it while the object lives; the previous value (or its
// absence) comes back when it goes. Use one per test function or per test case.
class TestWinePrefix {
public:
    explicit TestWinePrefix(const QString &letters = QStringLiteral("c"));
    ~TestWinePrefix();
    TestWinePrefix(const TestWinePrefix &) = delete;
    TestWinePrefix &operator=(const TestWinePrefix &) = delete;

    bool isValid() const;
    // The prefix folder itself.
    QString prefix() const;
    // Native folder of a drive's root (<prefix>/dosdevices/x:), made or not.
    QString drive(QChar letter) const;
    // A Windows path mapped into this prefix, as the program maps it.
    QString native(const QString &windowsPath) const;
    // Writes a file at a Windows path, creating its folders; false on failure.
    bool writeFile(const QString &windowsPath, const QByteArray &contents = {}) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious = false;
    bool m_valid = false;
};
