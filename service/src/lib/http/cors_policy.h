// Which browser origins may call the API, and the headers that tell the browser so. The app
// origin and the development server are always allowed; the service adds its own origin.
#pragma once

#include <QByteArray>
#include <QSet>

#include "http/request.h"
#include "http/response.h"

namespace mirvest::service::http {

class CorsPolicy {
 public:
  explicit CorsPolicy(QSet<QByteArray> extra_origins = {});

  void allow(const QByteArray& origin) { origins_.insert(origin); }
  bool allows(const QByteArray& origin) const { return origins_.contains(origin); }

  // A preflight request (OPTIONS with Access-Control-Request-Method).
  static bool is_preflight(const Request& request);
  Response answer_preflight(const Request& request) const;

  // Adds the allow-origin header when the request's origin is allowed.
  void decorate(const Request& request, Response& response) const;

 private:
  QSet<QByteArray> origins_;
};

}  // namespace mirvest::service::http
