#include "legal/legal_routes.h"

namespace mirvest::service::legal {

void add_legal_routes(http::Router& router, LegalCatalog& catalog) {
  router.add(http::Method::get, "/api/legal/catalog", http::Access::anyone,
             [&catalog](const http::RequestContext&) -> http::Outcome {
               auto documents = catalog.documents();
               if (!documents) return http::errors::internal(documents.error().text);
               QJsonArray list;
               for (const LegalDocument& document : *documents) list.append(document.to_json());
               return http::Response::json(QJsonObject{{"documents", list}});
             });
}

}  // namespace mirvest::service::legal
