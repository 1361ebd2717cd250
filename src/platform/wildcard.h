#pragma once

#include <QString>

// File-name masks as a Windows directory search reads them: letter case is ignored, "*" is any
// run of characters, "?" one character, "*.*" matches every name (with or without a dot),
// "*." matches names without an extension, a trailing ".*" also matches names without a dot,
// and "?" before a dot or at the end may match nothing ("file?.txt" matches "file.txt").
// Short 8.3 aliases do not exist here, so masks are matched against the long name only.
namespace Wildcard {

// True when name matches mask. An empty mask matches nothing.
bool matches(const QString &name, const QString &mask);

// True when mask contains "*" or "?".
bool hasWildcards(const QString &mask);

} // namespace Wildcard
