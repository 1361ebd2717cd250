#pragma once

#include <QString>

#include <optional>

// Bytes available to the user on the volume that holds the folder (Windows or native path).
// A folder that does not exist yet is measured at its nearest existing parent on the same
// drive. Nothing when the drive is missing or the volume cannot be asked (no disk).
std::optional<qint64> freeSpace(const QString &windowsPath);
