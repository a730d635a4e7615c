// A built interface folder served at "/" so that a plain browser can use the client from the
// service's own origin. Paths that name no file and have no extension are client-side routes
// and get index.html.
#pragma once

#include <QDir>
#include <QString>
#include <optional>

#include "http/request.h"
#include "http/response.h"

namespace mirvest::service::http {

class StaticSite {
 public:
  explicit StaticSite(const QString& root);

  // The file for a GET or HEAD outside /api, or nothing when the path names no servable file.
  std::optional<Response> serve(const Request& request) const;

 private:
  std::optional<Response> file_response(const QString& path) const;

  QString root_;  // canonical, without a trailing "/"
};

QByteArray content_type_for(const QString& file_name);

}  // namespace mirvest::service::http
