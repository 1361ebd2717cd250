#pragma once

#include <QString>

// Where the sibling products keep the data the agent archives, and the rules of their browse buttons.
namespace SiblingSources {

inline constexpr char SnapwellDefaultFolder[] = "C:\\Program Files\\KESTRUNE SYSTEMS\\SNAPWELL";
inline constexpr char FerrowDefaultFolder[] = "C:\\Program Files\\KESTRUNE SYSTEMS\\Ferrow2";

enum class Product { Snapwell, Ferrow };

// Folder taken from an executable picked with "Browse": the text before the first occurrence of
// the product word, less the separator just before it. Empty when the word is not in the name.
QString folderFromPickedExe(const QString &fileName, const QString &productWord);

// Folder of a picked Brackwater data file: the name up to its last backslash or slash.
QString folderFromPickedDataFile(const QString &fileName);

// True when the folder holds the product's program (the source test).
bool holdsProduct(Product product, const QString &folderWinPath);

// The folder that is archived for the given choice (0 default, 1 custom).
QString sourceFolder(Product product, int pathType, const QString &customFolder);

// The message shown when the chosen folder fails the test.
QString failureMessage(Product product, int pathType);

} // namespace SiblingSources
