// POST /api/auth/register, /login, /refresh and /handoff/exchange: each answers a session
// record. Password work runs on the hasher's pool; the database is only touched on the main
// thread, before and after it.
#pragma once

#include <QObject>

#include "auth/handoff_codes.h"
#include "auth/password_hasher.h"
#include "auth/refresh_tokens.h"
#include "auth/sessions.h"
#include "db/database.h"
#include "http/router.h"
#include "legal/legal_catalog.h"
#include "users/user_store.h"

namespace mirvest::service::auth {

struct AuthDependencies {
  db::Database& database;
  users::UserStore& users;
  legal::LegalCatalog& legal;
  PasswordHasher& hasher;
  Sessions& sessions;
  RefreshTokens& refresh_tokens;
  HandoffCodes& handoff_codes;
};

class AuthRoutes {
 public:
  explicit AuthRoutes(AuthDependencies dependencies) : d_(dependencies) {}
  AuthRoutes(const AuthRoutes&) = delete;
  AuthRoutes& operator=(const AuthRoutes&) = delete;

  void add_to(http::Router& router);

 private:
  http::Outcome register_account(const http::RequestContext& context);
  http::Outcome login(const http::RequestContext& context);
  http::Outcome refresh(const http::RequestContext& context);
  http::Outcome exchange_handoff(const http::RequestContext& context);

  AuthDependencies d_;
  // Continuations of password work run on the main thread, and only while this object lives.
  QObject continuation_context_;
};

}  // namespace mirvest::service::auth
