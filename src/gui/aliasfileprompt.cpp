/*
 * Asks the user for the polling software's alias file until a usable one is chosen or the question
 * is closed. A message box lists the places searched. A file dialog picks a file, and unusable()
 * checks that it loads and defines a register alias. The accepted absolute path is written to the
 * Settings File and returned. If that write fails, the path is still used for this run.
 */
#include "gui/aliasfileprompt.h"

#include "base/settingsfile.h"
#include "datadirs/aliasconfig.h"
#include "datadirs/datadirectories.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

const QString Caption = QStringLiteral("Tessary Archive Agent");

// Why the file cannot serve as the alias file, or nothing when it names a register alias.
QString unusable(const QString &path)
{
    AliasConfig aliases;
    // A file that does not load is refused with the loader's own error text.
    if (!aliases.load(path))
        return aliases.errorString();
    // One alias among the indexes below DataDirs::InventoryIndex is enough to accept the file.
    for (int i = 0; i < DataDirs::InventoryIndex; ++i) {
        if (aliases.isAlias(DataDirs::aliasName(i)))
            return {};
    }
    return QStringLiteral("%1 names none of the register aliases TESSARY_CRS_DATA, TESSARY_SAMSUNG_DATA, "
                          "TESSARY_SHARP_DATA and TESSARY_TEC_DATA.")
        .arg(QDir::toNativeSeparators(path));
}

} // namespace

QString askForAliasFile(const QStringList &looked, const QString &settingsPath, QWidget *parent)
{
    QStringList places;
    for (const QString &place : looked)
        places << QStringLiteral("    ") + QDir::toNativeSeparators(place);
    QString note = QStringLiteral("The alias file of Tessary Polling was not found, so the agent knows no data "
                                  "directory.\n\nIt looked for it here:\n") +
                   places.join(u'\n') +
                   QStringLiteral("\n\nChoose the alias file of the polling software. The choice is kept in the "
                                  "Settings File\n    ") +
                   QDir::toNativeSeparators(settingsPath) + QStringLiteral("\nand used from then on.");
    // Repeats until a usable file is picked or the box is closed. A cancelled file dialog brings
    // back the same message.
    for (;;) {
        QMessageBox box(QMessageBox::Information, Caption, note, QMessageBox::NoButton, parent);
        // Object names let the box and its buttons be found by name.
        box.setObjectName(QStringLiteral("AliasFilePrompt"));
        QPushButton *choose = box.addButton(QStringLiteral("&Choose Alias File..."), QMessageBox::AcceptRole);
        choose->setObjectName(QStringLiteral("btnChooseAliasFile"));
        QPushButton *close = box.addButton(QStringLiteral("Close"), QMessageBox::RejectRole);
        close->setObjectName(QStringLiteral("btnClose"));
        box.setDefaultButton(choose);
        box.setEscapeButton(close);
        box.exec();
        // Close, Escape (its escape button) and the close box all end here with an empty string.
        if (box.clickedButton() != choose)
            return {};

        QFileDialog dialog(parent, QStringLiteral("Choose the alias file of Tessary Polling"), QDir::homePath());
        dialog.setNameFilters({QStringLiteral("Alias files (*.cfg)"), QStringLiteral("All files (*)")});
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            continue;
        // Kept absolute, so the stored setting does not depend on the working directory.
        const QString path = QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
        const QString reason = unusable(path);
        if (!reason.isEmpty()) {
            // The next round shows why the file was refused in place of the list of places
            // searched.
            note = QStringLiteral("That file cannot be used: ") + reason +
                   QStringLiteral("\n\nChoose the alias file of the polling software.");
            continue;
        }
        SettingsFile settings(settingsPath);
        // The folder is created first, so writing can succeed where the Settings File does not
        // exist yet.
        QDir().mkpath(QFileInfo(settingsPath).absolutePath());
        // A failed write only warns. The chosen path is still returned for this start.
        if (!settings.writeString(Settings::SectionData, Settings::KeyAliasFile, path))
            QMessageBox::warning(parent, Caption,
                                 QStringLiteral("The alias file is used for this start, but it could not be kept "
                                                "in the Settings File: ") +
                                     settings.errorString());
        return path;
    }
}
