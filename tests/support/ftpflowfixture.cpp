/*
 * Sets up the FTP flow fixture. The transfer owner gets a shorter quit time-out. Each test writes
 * a Settings File into its own temporary folder and reads it back into ctx.settings, so the flows
 * see values as parsed from disk.
 */
#include "support/ftpflowfixture.h"

#include "support/ftpserver.h"

#include <QFile>

FlowFixture::FlowFixture()
{
    FtpClientOptions options;
    options.quitTimeoutMs = 2000;
    control.setClientOptions(options);
}

void FlowFixture::useSettings(const QString &sections)
{
    const QString path = settingsDir.filePath(QStringLiteral("agent.INI"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write the test's Settings File");
    // [Secrets] comes first and points at the file "s" in the same folder. The test's own sections
    // follow it unchanged.
    file.write((QStringLiteral("[Secrets]\nStore=file\nFile=%1\n").arg(settingsDir.filePath(QStringLiteral("s"))) +
                sections)
                   .toUtf8());
    file.close();
    // Writing or reading failures stop the whole run with qFatal, since no test can go on without
    // its settings.
    const std::optional<SettingsValues> values = SettingsFile(path).readValues();
    if (!values)
        qFatal("cannot read the test's Settings File");
    ctx.settings = *values;
}

void FlowFixture::customSite(const QString &url, const QString &user, const QString &password,
                             const QString &path, const QString &extra)
{
    useSettings(QStringLiteral("[FTP]\nCustom=1\nURL=%1\nUserName=%2\nPassword=%3\nPath=%4\nCustomName=Store1\n%5")
                    .arg(url, user, password, path, extra));
}

void FlowFixture::autoRun()
{
    state.autoRunMode = true;
    // emplace() makes each optional list present and empty, so lines() returns what the flows
    // recorded rather than the fallback.
    state.autoRunErrors.emplace();
    state.uploadedFiles.emplace();
    state.downloadedFiles.emplace();
    state.createdFiles.emplace();
}

QString noFtpServer()
{
    // freePort() closes its listener on return, so nothing listens on that port unless another
    // process takes it first.
    return QStringLiteral("127.0.0.1:%1").arg(FtpTestServer::freePort());
}
