// GET /api/legal/catalog: {documents}, open to anybody (the registration form needs it).
#pragma once

#include "http/router.h"
#include "legal/legal_catalog.h"

namespace mirvest::service::legal {

void add_legal_routes(http::Router& router, LegalCatalog& catalog);

}  // namespace mirvest::service::legal
