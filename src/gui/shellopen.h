#pragma once

#include <QString>
#include <QUrl>

// The shell's "open" verb: a web address, a mailto: link or a file or folder in Windows or
// native form, handed to the desktop's default handler.
bool shellOpen(const QString &target);

// What shellOpen hands over: targets with a URL scheme (two letters or more, so "C:" is a
// drive) as they are, anything else as a local file after path mapping. Invalid when empty.
QUrl shellOpenUrl(const QString &target);
