/*
 * Builds a network client for a single command call and decides once, from the address and the
 * development setting, whether certificate-chain errors may be ignored. That decision is fixed in
 * the client, and every request it sends passes through the same guard. The replies belong to the
 * client's manager, so callers keep the client until they are done with the reply.
 */
#include "commands/http_client.h"

#include <QSslError>
#include <QSslSocket>

namespace mirvest::host::commands {

QString client_failed_text() { return QStringLiteral("Yükleme istemcisi hazırlanamadı."); }

// Only the exact value 1 switches it on; "true" or an unset variable leaves it off.
bool local_self_signed_setting() {
  return qEnvironmentVariable("MIRVEST_DEV_ACCEPT_LOCAL_CERTS") == QLatin1String("1");
}

bool is_local_development_host(const QString& host) {
  static const QStringList hosts{
      "localhost", "127.0.0.1", "::1", "[::1]", "host.docker.internal", "host.containers.internal"};
  return hosts.contains(host);
}

HttpClient::HttpClient(bool trust_any_chain)
    : manager_(std::make_unique<QNetworkAccessManager>()), trust_any_chain_(trust_any_chain) {}

// Without the flag no handler is attached, and Qt ends the connection on a certificate error. The
// handler is connected directly, as ignoreSslErrors has to be called while the signal is being
// delivered.
void HttpClient::guard(QNetworkReply* reply) const {
  if (!trust_any_chain_) return;
  QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply](const QList<QSslError>& all) {
    // Chain errors only: a certificate for another name is still refused.
    static const QList<QSslError::SslError> chain{QSslError::SelfSignedCertificate,
                                                  QSslError::SelfSignedCertificateInChain,
                                                  QSslError::UnableToGetLocalIssuerCertificate,
                                                  QSslError::UnableToGetIssuerCertificate,
                                                  QSslError::UnableToVerifyFirstCertificate,
                                                  QSslError::CertificateUntrusted};
    QList<QSslError> ignorable;
    for (const QSslError& error : all) {
      // One error outside the list stops everything: a self-signed certificate that also has the
      // wrong host name is refused, because nothing is ignored.
      if (!chain.contains(error.error())) return;
      ignorable.append(error);
    }
    reply->ignoreSslErrors(ignorable);
  });
}

QNetworkReply* HttpClient::get(const QUrl& url) {
  QNetworkReply* reply = manager_->get(QNetworkRequest(url));
  guard(reply);
  return reply;
}

// The content type must name the same boundary that the body was built with.
QNetworkReply* HttpClient::post(const QUrl& url, const QByteArray& content_type,
                                const QByteArray& body) {
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, content_type);
  QNetworkReply* reply = manager_->post(request, body);
  guard(reply);
  return reply;
}

std::optional<std::unique_ptr<HttpClient>> build_local_aware_http_client(const QUrl& url,
                                                                         bool dev_setting) {
  const bool https = url.scheme() == QLatin1String("https");
  if (https && !QSslSocket::supportsSsl()) return std::nullopt;
  return std::make_unique<HttpClient>(dev_setting && https &&
                                      is_local_development_host(url.host()));
}

}  // namespace mirvest::host::commands
