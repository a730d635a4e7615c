// POST /api/link-previews/resolve: the service fetches the page itself (HTTP and HTTPS only,
// bounded in size and time, at most five redirects with every hop checked again) and answers
// a `LinkPreview` from its meta tags. Private, loopback and link-local addresses are refused
// (loopback only passes with the development setting).
#pragma once

#include <QFuture>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>

#include "http/response.h"
#include "http/router.h"

namespace mirvest::service::previews {

struct ResolverLimits {
  qint64 max_bytes = 1024 * 1024;
  int max_redirects = 5;
  int timeout_ms = 8000;
};

class LinkPreviewResolver : public QObject {
  Q_OBJECT

 public:
  explicit LinkPreviewResolver(bool allow_loopback, ResolverLimits limits = {});

  // Always finishes: a `LinkPreview`, or an error answer.
  QFuture<http::Response> resolve(const QString& url);

  void add_routes(http::Router& router);

 private:
  bool allow_loopback_;
  ResolverLimits limits_;
  QNetworkAccessManager network_;
};

}  // namespace mirvest::service::previews
