// POST /api/link-previews/resolve: the service fetches the page itself (HTTP and HTTPS only,
// bounded in size and time, at most five redirects with every hop checked again) and answers
// a `LinkPreview` from its meta tags. Private, loopback and link-local addresses are refused
// (loopback only passes with the development setting). The connection goes to the address that
// was checked, not to a second lookup of the name, so a name that answers differently the next
// time cannot lead the fetch to a refused address.
#pragma once

#include <QFuture>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <functional>

#include "http/response.h"
#include "http/router.h"
#include "previews/fetched_previews.h"

namespace mirvest::service::previews {

struct ResolverLimits {
  qint64 max_bytes = 1024 * 1024;
  int max_redirects = 5;
  int timeout_ms = 8000;
};

// Looks a host name up and calls `done` on `context`'s thread (the system's resolver by default).
using HostLookup = std::function<void(const QString& host, QObject* context,
                                      std::function<void(const QHostInfo&)> done)>;

class LinkPreviewResolver : public QObject {
  Q_OBJECT

 public:
  explicit LinkPreviewResolver(bool allow_loopback, ResolverLimits limits = {},
                               HostLookup lookup = {});

  // Always finishes: a `LinkPreview`, or an error answer.
  QFuture<http::Response> resolve(const QString& url);

  void add_routes(http::Router& router);

  // What an earlier successful resolve of exactly this address answered.
  std::optional<QJsonObject> fetched(const QString& url) const { return fetched_.find(url); }

 private:
  // POST /api/link-previews/resolve: the body's `url`, resolved.
  http::Outcome resolve_request(const http::RequestContext& context);

  bool allow_loopback_;
  ResolverLimits limits_;
  HostLookup lookup_;
  QNetworkAccessManager network_;
  FetchedPreviews fetched_;
};

}  // namespace mirvest::service::previews
