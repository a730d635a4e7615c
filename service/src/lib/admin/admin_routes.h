// Calls for tests and local operators, under /api/admin (see http::AdminGate for who may use
// them): mint a handoff code, ban or unban an account platform-wide (a ban also ends the
// account's live hub connections, telling each first), end an account's sessions, publish a new
// version of a legal document.
#pragma once

#include "auth/handoff_codes.h"
#include "auth/refresh_tokens.h"
#include "http/router.h"
#include "hub/hub.h"
#include "legal/legal_catalog.h"
#include "users/user_store.h"

namespace mirvest::service::admin {

struct AdminDependencies {
  users::UserStore& users;
  auth::HandoffCodes& handoff_codes;
  auth::RefreshTokens& refresh_tokens;
  legal::LegalCatalog& legal;
  hub::Hub& hub;
};

void add_admin_routes(http::Router& router, AdminDependencies dependencies);

}  // namespace mirvest::service::admin
