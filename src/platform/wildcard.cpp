#include "platform/wildcard.h"

#include <QVarLengthArray>

namespace {

// The mask is first rewritten the way the Windows search call rewrites it before the file
// system sees it; the three special tokens then carry the DOS rules.
enum Token : char16_t {
    Star = u'*', // any run of characters
    DosStar = 1, // "*" before ".": any run that does not take the name's last dot
    DosQm = 2,   // "?": one character other than ".", or nothing at a dot or at the end
    DosDot = 3,  // "." before "?", "*" or the end: a dot, or nothing at the end of the name
};

QString rewriteMask(const QString &mask)
{
    if (mask == QLatin1String("*.*"))
        return QStringLiteral("*");
    QString out = mask;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar next = i + 1 < mask.size() ? mask.at(i + 1) : QChar();
        const QChar c = mask.at(i);
        if (c == u'?')
            out[i] = QChar(DosQm);
        else if (c == u'*' && next == u'.')
            out[i] = QChar(DosStar);
        else if (c == u'.' && (next.isNull() || next == u'?' || next == u'*'))
            out[i] = QChar(DosDot);
    }
    return out;
}

bool sameLetter(QChar a, QChar b)
{
    return a == b || a.toCaseFolded() == b.toCaseFolded();
}

} // namespace

namespace Wildcard {

bool hasWildcards(const QString &mask)
{
    return mask.contains(u'*') || mask.contains(u'?');
}

bool matches(const QString &name, const QString &mask)
{
    if (mask.isEmpty())
        return false;
    const QString expr = rewriteMask(mask);
    const qsizetype m = expr.size();
    const qsizetype lastDot = name.lastIndexOf(u'.');

    // Set of mask positions reachable after the name characters read so far (a plain NFA run,
    // linear in name length times mask length, no backtracking).
    QVarLengthArray<bool, 64> current(m + 1), next(m + 1);
    std::fill(current.begin(), current.end(), false);
    current[0] = true;

    auto closeOver = [&](QVarLengthArray<bool, 64> &states, qsizetype pos) {
        const bool atEnd = pos >= name.size();
        const bool atDot = !atEnd && name.at(pos) == u'.';
        for (qsizetype j = 0; j < m; ++j) {
            if (!states[j])
                continue;
            const char16_t t = expr.at(j).unicode();
            if (t == Star || t == DosStar || (t == DosQm && (atEnd || atDot)) || (t == DosDot && atEnd))
                states[j + 1] = true;
        }
    };

    for (qsizetype i = 0; i < name.size(); ++i) {
        closeOver(current, i);
        std::fill(next.begin(), next.end(), false);
        const QChar c = name.at(i);
        bool any = false;
        for (qsizetype j = 0; j < m; ++j) {
            if (!current[j])
                continue;
            const char16_t t = expr.at(j).unicode();
            switch (t) {
            case Star:
                next[j] = true;
                break;
            case DosStar:
                if (i != lastDot)
                    next[j] = true;
                break;
            case DosQm:
                if (c != u'.')
                    next[j + 1] = true;
                break;
            case DosDot:
                if (c == u'.')
                    next[j + 1] = true;
                break;
            default:
                if (sameLetter(c, expr.at(j)))
                    next[j + 1] = true;
                break;
            }
        }
        for (qsizetype j = 0; j <= m; ++j)
            any = any || next[j];
        if (!any)
            return false;
        std::swap(current, next);
    }
    closeOver(current, name.size());
    return current[m];
}

} // namespace Wildcard
