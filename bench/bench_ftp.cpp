// FTP throughput over loopback: our client against curl, on the same vsftpd, the same file, in
// the same run. Prints MB/s of each and the ratio (ours / curl's) for upload and download.
// Size: $BENCH_FTP_MB (default 200); uploads: $BENCH_FTP_RUNS of each in turn (default 5), the
// median quoted. Needs vsftpd and curl.
#include "ftp/ftpclient.h"
#include "support/ftpserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Writes `megabytes` copies of one 1 MiB block, so 200 gives a 200 MiB file. It returns false if
// the file cannot be opened or any write comes up short; 0 gives an empty file and true.
bool makeFile(const QString &path, qint64 megabytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block = randomTestBytes(1024 * 1024);
    for (qint64 i = 0; i < megabytes; ++i)
        if (file.write(block) != block.size())
            return false;
    return true;
}

// Runs one client operation to its end; seconds taken, or -1 on failure.
double timed(FtpClient &client, const std::function<bool()> &start)
{
    QEventLoop loop;
    bool ok = false;
    auto status =
        QObject::connect(&client, &FtpClient::statusChanged, &loop, [&](FtpStatus s, const QString &) {
            if (s == FtpStatus::TransferOK || s == FtpStatus::DirList) {
                ok = true;
                loop.quit();
            }
        });
    auto error = QObject::connect(&client, &FtpClient::ftpError, &loop, [&](int, const QString &text) {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
        loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    // The clock starts before start(), so the time covers the command itself and everything up to
    // the final status signal.
    if (!start())
        return -1;
    loop.exec();
    // Disconnecting here keeps later signals of the same client from reaching lambdas that refer
    // to this call's ok and loop.
    QObject::disconnect(status);
    QObject::disconnect(error);
    return ok ? clock.nsecsElapsed() / 1e9 : -1;
}

// For an even count this takes the upper middle value: of four sorted times it returns the third.
// An empty list gives -1, the same mark as a failed timing.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// -s hides curl's progress meter and -S still prints errors. The time includes starting the curl
// process, and a nonzero exit code gives -1.
double curlTimed(const QStringList &arguments)
{
    QElapsedTimer clock;
    clock.start();
    const int code = QProcess::execute(QStringLiteral("curl"),
                                       QStringList{QStringLiteral("-s"), QStringLiteral("-S")} + arguments);
    return code == 0 ? clock.nsecsElapsed() / 1e9 : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // qEnvironmentVariableIntValue gives 0 for an unset or unparsable variable, so the default
    // applies then, as it does for any value of 0 or below.
    const qint64 megabytes =
        qEnvironmentVariableIntValue("BENCH_FTP_MB") > 0 ? qEnvironmentVariableIntValue("BENCH_FTP_MB") : 200;
    const int runs =
        qEnvironmentVariableIntValue("BENCH_FTP_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_FTP_RUNS") : 5;
    FtpTestServer server(FtpTestServer::Vsftpd);
    if (!server.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }
    QTemporaryDir local;
    const QString source = local.filePath(QStringLiteral("source.bin"));
    if (!makeFile(source, megabytes)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(source));
        return 1;
    }
    const QString incoming = server.remotePath(QStringLiteral("incoming"));
    // "%2F" makes curl take the folder from the root, as our client does.
    const QString url =
        QStringLiteral("ftp://") + server.address() + QStringLiteral("/%2F") + incoming.mid(1) + u'/';

    FtpClient client;
    client.setPassiveMode(true); // as curl does
    // Login waits on the same signals as a transfer, so a failed login ends the benchmark before
    // any timing.
    if (timed(client,
              [&] { return client.login(server.address(), server.userName(), server.password(), {}); }) < 0)
        return 1;

    // In turn, so a drift of the shared machine's speed touches both alike.
    std::vector<double> oursUps, curlUps, ratios;
    for (int run = 0; run < runs; ++run) {
        // The two tools upload to different names, so neither overwrites the other's file. Each
        // run replaces that tool's file from the run before.
        const double ours =
            timed(client, [&] { return client.store(incoming + QStringLiteral("/ours.bin"), source); });
        const double curl = curlTimed({QStringLiteral("-T"), source, url + QStringLiteral("curl.bin")});
        if (ours < 0 || curl < 0)
            return 1;
        oursUps.push_back(ours);
        curlUps.push_back(curl);
        // Dividing curl's time by ours gives our speed over curl's. For example, curl 2.0 s
        // against ours 1.6 s gives 1.25x, meaning ours is faster.
        ratios.push_back(curl / ours);
    }
    const double oursUp = median(oursUps);
    const double curlUp = median(curlUps);
    // Each tool downloads its own uploaded file once, and not in turns as the uploads are.
    const double oursDown = timed(client, [&] {
        return client.retrieve(incoming + QStringLiteral("/ours.bin"),
                               local.filePath(QStringLiteral("ours.bin")));
    });
    const double curlDown = curlTimed(
        {QStringLiteral("-o"), local.filePath(QStringLiteral("curl.bin")), url + QStringLiteral("curl.bin")});
    client.logout();

    const qint64 size = QFileInfo(source).size();
    // Comparing sizes shows that both downloads arrived whole before any speed is printed.
    for (const QString &copy : {QStringLiteral("ours.bin"), QStringLiteral("curl.bin")})
        if (QFileInfo(local.filePath(copy)).size() != size) {
            std::fprintf(stderr, "%s has the wrong size\n", qPrintable(copy));
            return 1;
        }
    if (oursUp < 0 || curlUp < 0 || oursDown < 0 || curlDown < 0)
        return 1;
    // Speeds are MiB of the real file per second. A 200 MiB file sent in 2.5 s gives 80.0.
    const double mb = double(size) / (1024 * 1024);
    std::printf("%lld MB over loopback to vsftpd (passive)\n", megabytes);
    std::printf("upload (median of %d): ours %7.1f MB/s  curl %7.1f MB/s  ratio %.2fx (pairs %.2fx to %.2fx)\n",
                runs, mb / oursUp, mb / curlUp, median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    std::printf("download (once):     ours %7.1f MB/s  curl %7.1f MB/s  ratio %.2fx\n", mb / oursDown, mb / curlDown,
                curlDown / oursDown);
    return 0;
}
