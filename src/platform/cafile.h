#pragma once

#include <QString>

// Which certificates a TLS server's chain must end in (mail and FTP alike).
namespace CaFile {

// The certificate file to use: the setting (a path relative to baseFolder, the Settings File's
// folder), else the file named by SSL_CERT_FILE, else by CURL_CA_BUNDLE; empty: the system's store.
QString choose(const QString &configured, const QString &baseFolder);

// What to tell the user when a server's certificate did not verify: how to trust it on purpose.
// section names the Settings File section whose "CAFile" key applies ("EMail", "FTP").
QString trustAdvice(const QString &section);

} // namespace CaFile
