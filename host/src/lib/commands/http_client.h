// The small HTTP client of the file commands: Qt's network access with normal certificate
// checks, relaxed only by a development setting and only for local development hosts.
#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace mirvest::host::commands {

QString client_failed_text();  // "Yükleme istemcisi hazırlanamadı."

// MIRVEST_DEV_ACCEPT_LOCAL_CERTS=1: accept self-signed certificates on local development
// hosts (off unless set).
bool local_self_signed_setting();

// "localhost", 127.0.0.1, ::1 and the names by which containers reach their host.
bool is_local_development_host(const QString& host);

class HttpClient {
 public:
  explicit HttpClient(bool trust_any_chain);
  // The reply belongs to the client's manager; the client must outlive it.
  QNetworkReply* get(const QUrl& url);
  QNetworkReply* post(const QUrl& url, const QByteArray& content_type, const QByteArray& body);
  bool trusts_any_chain() const { return trust_any_chain_; }

 private:
  void guard(QNetworkReply* reply) const;

  std::unique_ptr<QNetworkAccessManager> manager_;
  bool trust_any_chain_;
};

// A new client for one command call: without certificate-chain checks only when
// `dev_setting` is on, the scheme is https and the host is a local development host (host-name
// checking stays on). Fails when https is asked for and TLS is not available.
std::optional<std::unique_ptr<HttpClient>> build_local_aware_http_client(const QUrl& url,
                                                                         bool dev_setting);

}  // namespace mirvest::host::commands
