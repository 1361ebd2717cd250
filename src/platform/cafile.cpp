/*
 * Picks the certificate file TLS verification should use, preferring the trimmed setting over the
 * two environment variables, and words the advice shown for a server that did not verify.
 */
#include "platform/cafile.h"

#include <QDir>

namespace CaFile {

QString choose(const QString &configured, const QString &baseFolder)
{
    const QString setting = configured.trimmed();
    // An absolute setting passes through absoluteFilePath unchanged; a relative one such as
    // "certs/ca.pem" is taken inside baseFolder.
    if (!setting.isEmpty())
        return baseFolder.isEmpty() ? setting : QDir(baseFolder).absoluteFilePath(setting);
    // The variables OpenSSL and curl's own tool read; libcurl itself ignores them.
    for (const char *variable : {"SSL_CERT_FILE", "CURL_CA_BUNDLE"}) {
        const QString named = qEnvironmentVariable(variable).trimmed();
        if (!named.isEmpty())
            return named;
    }
    return {};
}

QString trustAdvice(const QString &section)
{
    return QStringLiteral("To trust this server, save its certificate (or the certificate of the authority that "
                          "signed it) in a PEM file and name that file with CAFile= in the [%1] section of the "
                          "settings file, or in the SSL_CERT_FILE environment variable.")
        .arg(section);
}

} // namespace CaFile
