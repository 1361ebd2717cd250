#pragma once

#include "ftp/ftpflows.h"
#include "ftp/tftpcontrol.h"
#include "support/archivefixture.h"
#include "support/ftprows.h"

#include <QTemporaryDir>

// An archive fixture with a Settings File of its own, the FTP transfer owner and its rows.
struct FlowFixture : ArchiveFixture {
    QTemporaryDir settingsDir;
    tFtpControl control{clock};
    RecordingRowHost rows;
    FtpStation station{control, &rows};

    FlowFixture();

    // The Settings File holds these sections (and [Secrets], so passwords stay in a file of the
    // test's own); the flows read them through ctx.settings.
    void useSettings(const QString &sections);
    // [FTP] of a custom site with the custom name Store1, and any further lines.
    void customSite(const QString &url, const QString &user = QStringLiteral("u"),
                    const QString &password = QStringLiteral("p"), const QString &path = QStringLiteral("\\in\\"),
                    const QString &extra = {});
    // Auto Run Mode with the result lists.
    void autoRun();
    QStringList lines() const { return state.autoRunErrors.value_or(QStringList()); }
};

// "127.0.0.1:<port>" where nobody listens.
QString noFtpServer();
