#pragma once

#include <QSslConfiguration>
#include <QString>

namespace Core {

// The TLS settings of every request to the service, built in this one place: the server's
// certificate is always verified, against the system's CA certificates plus those in
// "service-ca.pem" in the configuration folder (the folder that holds user.conf) when that
// file exists. Nothing in the program ignores a TLS error.
class ServiceTls
{
public:
    static QString caFileName();
    static QString caFilePath(const QString& configDir);
    static QSslConfiguration configuration(const QString& configDir);
};

} // namespace Core
