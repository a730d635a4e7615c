/*
 * Serves the legal catalogue as JSON, reading the database on each request so that a newly
 * published version shows at the next call.
 */
#include "legal/legal_routes.h"

#include "http/route_table.h"

namespace mirvest::service::legal {
namespace {

http::Outcome read_catalog(LegalCatalog& catalog, const http::RequestContext&) {
  auto documents = catalog.documents();
  if (!documents) return http::errors::internal(documents.error().text);
  // The list keeps the order documents() gives, which is the order clients receive.
  QJsonArray list;
  for (const LegalDocument& document : *documents) list.append(document.to_json());
  return http::Response::json(QJsonObject{{"documents", list}});
}

const http::RouteOf<LegalCatalog> kRoutes[] = {
    {http::Method::get, "/api/legal/catalog", http::Access::anyone, read_catalog},
};

}  // namespace

void add_legal_routes(http::Router& router, LegalCatalog& catalog) {
  http::add_routes(router, catalog, kRoutes);
}

}  // namespace mirvest::service::legal
