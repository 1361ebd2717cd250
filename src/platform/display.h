#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Whether a window can be opened at all. Qt ends the program with an abort when its platform
// plug-in finds no display, so a program asks this before it makes its QApplication.
inline bool displayAvailable(const QStringList &arguments)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    for (const QString &arg : arguments) {
        if (arg == u"-platform" || arg == u"--platform" || arg.startsWith(u"-platform=") ||
            arg.startsWith(u"--platform="))
            return true; // the caller chose a plug-in; trust it
    }
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (platform.startsWith(u"xcb"))
        return x11;
    if (platform.startsWith(u"wayland"))
        return wayland;
    // offscreen, minimal, vnc, eglfs and the like need no display server.
    if (!platform.isEmpty())
        return true;
    return x11 || wayland;
#else
    Q_UNUSED(arguments);
    return true;
#endif
}
