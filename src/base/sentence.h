#pragma once

#include <QString>

// A reason that another sentence follows ("... Not a zip archive" + " No files were changed.")
// ends with a full stop, so the two do not run together.
inline QString endSentence(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.endsWith(u'.') || trimmed.endsWith(u'!') || trimmed.endsWith(u'?'))
        return trimmed;
    return trimmed + u'.';
}
