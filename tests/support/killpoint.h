#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Crash tests: the test executable runs itself as a child that is killed (SIGKILL, no clean-up)
// just before a chosen step of a file transaction, or whose disk fills up, and the parent looks
// at what is left.

// Child side: the process kills itself when the file transaction reaches the step.
void killAtTransactionStep(int step);

// Parent side: runs this executable with args (and env, when given, as its environment). Killed
// when the child died by the kill, Finished when it ran to its end with exit code 0, Failed
// otherwise (output in *output).
enum class ChildEnd { Killed, Finished, Failed };
ChildEnd runThisAsChild(const QStringList &args, QString *output = nullptr,
                        const QProcessEnvironment &env = QProcessEnvironment());

// An environment in which the child's writes into folder fail with "no space left on device"
// once bytes bytes were written there. Asked for its free space, the folder says what is left
// when saysSo is set, and the disk's real free space otherwise (a disk that others fill meanwhile).
QProcessEnvironment fullDiskEnvironment(const QString &folder, qint64 bytes, bool saysSo = false);
