/*
 * Turns a target string into a URL and hands it to the desktop's default handler. Strings starting
 * with a scheme pass through as URLs; others are mapped with toNativePath and become file URLs.
 */
#include "gui/shellopen.h"

#include "platform/paths.h"

#include <QDesktopServices>
#include <QRegularExpression>

QUrl shellOpenUrl(const QString &target)
{
    const QString trimmed = target.trimmed();
    if (trimmed.isEmpty())
        return {};
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (scheme.match(trimmed).hasMatch())
        return QUrl(trimmed, QUrl::TolerantMode);
    const QString native = toNativePath(trimmed);
    // An empty mapping yields an invalid URL, so shellOpen returns false without calling the
    // handler.
    if (native.isEmpty())
        return {};
    return QUrl::fromLocalFile(native);
}

bool shellOpen(const QString &target)
{
    const QUrl url = shellOpenUrl(target);
    return url.isValid() && QDesktopServices::openUrl(url);
}
