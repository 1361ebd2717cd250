/*
 * Fills a combo box with the drives from availableDrives. Each item gets a hard-disk icon when its
 * root exists or a floppy icon otherwise, its text from driveText, and its letter as the item
 * data. refreshDrives and setDrive block signals, so only the user's own choice announces a
 * change.
 */
#include "gui/drivecombobox.h"

#include "platform/filesearch.h"
#include "platform/paths.h"

#include <QFile>
#include <QSignalBlocker>
#include <QStyle>

namespace {

// Wine keeps a drive's volume label in this file at the drive's root.
QString volumeLabel(QChar letter)
{
    // Only the first line of at most 64 bytes counts, trimmed. A missing file gives an empty
    // label.
    QFile file(toNativePath(QString(letter) + QLatin1String(":\\.windows-label")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(64)).section(u'\n', 0, 0).trimmed();
}

} // namespace

DriveComboBox::DriveComboBox(QWidget *parent) : QComboBox(parent)
{
    setMaxVisibleItems(12);
}

QString DriveComboBox::driveText(QChar letter)
{
    // The letter is shown in lower case. 'C' gives "c:" without a root and "c: [Local Disk]" when
    // there is a root but no label.
    const QString name = QString(letter.toLower()) + u':';
    if (!directoryExists(QString(letter) + QLatin1String(":\\")))
        return name;
    const QString label = volumeLabel(letter);
    return name + QStringLiteral(" [") + (label.isEmpty() ? QStringLiteral("Local Disk") : label) + u']';
}

void DriveComboBox::refreshDrives()
{
    // Read before clear(), which empties the selection.
    const QChar shown = drive();
    const QSignalBlocker quiet(this);
    clear();
    for (const QString &letter : availableDrives()) {
        const QChar l = letter.at(0);
        const bool present = directoryExists(letter + QLatin1String(":\\"));
        const QIcon icon = style()->standardIcon(present ? QStyle::SP_DriveHDIcon : QStyle::SP_DriveFDIcon);
        addItem(icon, driveText(l), QVariant(letter));
    }
    if (!shown.isNull())
        setDrive(shown);
}

QChar DriveComboBox::drive() const
{
    const QString letter = currentData().toString();
    // With no items the data is empty, giving a null QChar.
    return letter.isEmpty() ? QChar() : letter.at(0);
}

void DriveComboBox::setDrive(QChar letter)
{
    const QSignalBlocker quiet(this);
    // The data is matched in upper case. A letter not in the list gives -1, which leaves no drive
    // selected.
    setCurrentIndex(findData(QString(letter.toUpper())));
}
