#include "core/servicetls.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslSocket>

namespace Core {

QString ServiceTls::caFileName()
{
    return QStringLiteral("service-ca.pem");
}

QString ServiceTls::caFilePath(const QString& configDir)
{
    return configDir + QDir::separator() + caFileName();
}

QSslConfiguration ServiceTls::configuration(const QString& configDir)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QString path = caFilePath(configDir);
    if (configDir.isEmpty() || !QFileInfo::exists(path))
        return configuration;
    const QList<QSslCertificate> serviceCas = QSslCertificate::fromPath(path, QSsl::Pem);
    if (serviceCas.isEmpty()) {
        qWarning() << "No certificate in" << path;
        return configuration;
    }
    // Setting CA certificates turns off the on-demand loading of the system's roots: they
    // are added explicitly, so both are trusted. Read once: parsing them takes a tenth of a
    // second.
    static const QList<QSslCertificate> systemCas = QSslConfiguration::systemCaCertificates();
    configuration.setCaCertificates(systemCas + serviceCas);
    return configuration;
}

} // namespace Core
