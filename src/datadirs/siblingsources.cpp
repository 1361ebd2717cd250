/*
 * Helpers for the sibling-product source settings. They derive folders from browsed file names,
 * test a folder for the product's executable, and pick the folder and failure text from the
 * default/custom choice. In that choice, pathType 0 means the default folder and any other value
 * means the custom one.
 */
#include "datadirs/siblingsources.h"

#include "platform/paths.h"

namespace SiblingSources {

QString folderFromPickedExe(const QString &fileName, const QString &productWord)
{
    const int pos = fileName.indexOf(productWord);
    if (pos < 0)
        return QString();
    // pos - 1 drops the separator before the word: "C:\X\Snapwell - CRS.exe" with "Snapwell" gives
    // "C:\X", and a name that starts with the word gives an empty folder.
    return fileName.left(std::max(0, pos - 1));
}

QString folderFromPickedDataFile(const QString &fileName)
{
    // Whichever separator comes last counts, so "C:\a/b\f.db" gives "C:\a/b"; a name with no
    // separator gives an empty folder.
    const int pos = std::max(fileName.lastIndexOf(QLatin1Char('\\')), fileName.lastIndexOf(QLatin1Char('/')));
    return pos < 0 ? QString() : fileName.left(pos);
}

static QString withBackslash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('\\')) ? folder : folder + QLatin1Char('\\');
}

bool holdsProduct(Product product, const QString &folderWinPath)
{
    const QString folder = withBackslash(folderWinPath);
    if (product == Product::Snapwell) {
        // Any one of the three brand builds is enough for Snapwell to count as installed.
        for (const char *exe : {"Snapwell - Samsung.exe", "Snapwell - Sharp.exe", "Snapwell - CRS.exe"}) {
            if (fileExists(folder + QLatin1String(exe)))
                return true;
        }
        return false;
    }
    return fileExists(folder + QStringLiteral("FerrowInterfaceV2.exe"));
}

QString sourceFolder(Product product, int pathType, const QString &customFolder)
{
    // Any nonzero pathType returns the custom folder as given, without testing it here.
    if (pathType != 0)
        return customFolder;
    return QString::fromLatin1(product == Product::Snapwell ? SnapwellDefaultFolder : FerrowDefaultFolder);
}

QString failureMessage(Product product, int pathType)
{
    if (product == Product::Snapwell) {
        return pathType != 0
                   ? QStringLiteral("The custom path does not have a version of Snapwell installed. Please use "
                                    "browse to locate Snapwell.")
                   : QStringLiteral("The default path does not have a version of Snapwell installed. Please use "
                                    "the custom path instead.");
    }
    return pathType != 0 ? QStringLiteral("The custom path does not have a version of Ferrow Interface V2 "
                                          "installed. Please use browse to locate FerrowInterfaceV2.")
                         : QStringLiteral("The default path does not have a version of Ferrow Interface V2 "
                                          "installed. Please use the custom path instead.");
}

} // namespace SiblingSources
