/*
 * Lets a crash test run this same executable as a child and learn how it ended. The child calls
 * killAtTransactionStep to die by SIGKILL at a chosen file-transaction step, or runs under
 * fullDiskEnvironment's preloaded library so its writes fail. The parent calls runThisAsChild and
 * tells the planned death from other crashes by a marker line in the child's output.
 */
#include "support/killpoint.h"

#include "platform/filetransaction.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <cstdio>

#include <unistd.h>

void killAtTransactionStep(int step)
{
    // The hook is called with each step reached, and only the matching step kills. SIGKILL gives
    // the process no chance to clean up, so its files stay as they were at that step.
    FileTransaction::setStepHook([step](int reached) {
        if (reached == step) {
            // The marker is written and flushed before the kill, because the parent can tell this
            // death from any other crash only by finding this text.
            std::fputs("KILLED AT STEP\n", stderr);
            std::fflush(stderr);
            ::kill(::getpid(), SIGKILL);
        }
    });
}

ChildEnd runThisAsChild(const QStringList &args, QString *output, const QProcessEnvironment &env)
{
    QProcess child;
    // An empty environment means none was given, so the child inherits this process's environment.
    if (!env.isEmpty())
        child.setProcessEnvironment(env);
    // Merged channels put the marker written to stderr into the one stream read below.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), args);
    // A child still running after a minute counts as Failed, though its output so far is still
    // handed back.
    const bool ended = child.waitForFinished(60000);
    const QString text = QString::fromLocal8Bit(child.readAll());
    if (output)
        *output = text;
    if (!ended)
        return ChildEnd::Failed;
    // Only the planned kill counts; any other crash is a failure.
    if (child.exitStatus() == QProcess::CrashExit)
        return text.contains(QLatin1String("KILLED AT STEP")) ? ChildEnd::Killed : ChildEnd::Failed;
    return child.exitCode() == 0 ? ChildEnd::Finished : ChildEnd::Failed;
}

QProcessEnvironment fullDiskEnvironment(const QString &folder, qint64 bytes, bool saysSo)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The library compares real paths of open files against this folder as a prefix. A relative or
    // symlinked folder would never match, so the canonical path is passed.
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TESSARY_FULL_DISK_LIBRARY));
    env.insert(QStringLiteral("TESSARY_FULL_DISK_DIR"), QFileInfo(folder).canonicalFilePath());
    env.insert(QStringLiteral("TESSARY_FULL_DISK_AFTER"), QString::number(bytes));
    if (saysSo)
        env.insert(QStringLiteral("TESSARY_FULL_DISK_SAYS_SO"), QStringLiteral("1"));
    return env;
}
