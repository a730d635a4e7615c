/*
 * Handles registration, login, token refresh and the exchange of handoff codes, each ending in a
 * session sent as JSON. Handlers read the body first and return an error at the first failed
 * check. Registration and login continue after the password hasher has answered, so they look at
 * the database again there, since it may have changed meanwhile. The handlers that write several
 * records do so in one db::Transaction, and a return without commit() drops the changes.
 */
#include "auth/auth_routes.h"

#include "auth/auth_errors.h"
#include "auth/credential_rules.h"
#include "db/transaction.h"
#include "http/json_fields.h"
#include "users/profile_rules.h"

namespace mirvest::service::auth {

using http::Outcome;
using http::RequestContext;
using http::Response;

namespace {

// What can be kept until the hash is ready. The plain password is not part of it:
// read_registration() returns it beside this struct, and password_hash is filled in later.
struct Registration {
  users::NewUser user;
  QList<legal::Acceptance> acceptances;
};

// Given to MIRVEST_TRY_AS as the step that turns a database error into an API error.
http::ApiError internal(const db::DbError& error) { return http::errors::internal(error.text); }

// The registration body, checked field by field in the order the form shows them.
common::Result<std::pair<Registration, QString>, http::ApiError> read_registration(
    const QJsonObject& body) {
  const http::JsonFields fields(body);
  // All fields are read before any rule is applied, so a body with a bad username and no password
  // is answered with password_invalid.
  MIRVEST_TRY(username, fields.required_string("username", errors::username_invalid()));
  MIRVEST_TRY(display_name, fields.optional_string("displayName"));
  MIRVEST_TRY(email, fields.required_string("email", errors::email_invalid()));
  MIRVEST_TRY(password, fields.required_string("password", errors::password_invalid()));
  MIRVEST_TRY(accepted, fields.optional_array("acceptedLegalDocuments"));

  Registration registration;
  // Normalised before the check and the conflict lookup: " Anna " and "anna" are the same name.
  registration.user.username = username->trimmed().toLower();
  if (!is_valid_username(registration.user.username)) {
    return common::fail(errors::username_invalid());
  }
  registration.user.email = email->trimmed();
  if (!is_valid_email(registration.user.email)) return common::fail(errors::email_invalid());
  if (!is_valid_password(*password)) return common::fail(errors::password_invalid());
  // A missing or blank display name is no error; the username is shown instead. The rules apply
  // only to a name that was given.
  const QString shown = display_name->value_or(QString()).trimmed();
  if (!shown.isEmpty() && !users::is_valid_display_name(shown)) {
    return common::fail(users::display_name_invalid());
  }
  registration.user.display_name = shown.isEmpty() ? registration.user.username : shown;

  // A missing list counts as empty here; whether that is enough is decided by covers_required().
  // toObject() gives an empty object for other JSON types, so one wrong entry refuses the whole
  // request.
  for (const QJsonValue& entry : accepted->value_or(QJsonArray())) {
    const QJsonObject object = entry.toObject();
    const QJsonValue slug = object.value("slug");
    const QJsonValue version = object.value("version");
    if (!entry.isObject() || !slug.isString() || !version.isString()) {
      return common::fail(
          http::errors::invalid_request("legal_acceptance_malformed", "acceptedLegalDocuments"));
    }
    registration.acceptances.append({slug.toString(), version.toString()});
  }
  return std::pair{std::move(registration), *password};
}

}  // namespace

void AuthRoutes::add_to(http::Router& router) {
  using http::Access;
  using http::Method;
  router.add(Method::post, "/api/auth/register", Access::anyone,
             [this](const RequestContext& c) { return register_account(c); });
  router.add(Method::post, "/api/auth/login", Access::anyone,
             [this](const RequestContext& c) { return login(c); });
  router.add(Method::post, "/api/auth/refresh", Access::anyone,
             [this](const RequestContext& c) { return refresh(c); });
  router.add(Method::post, "/api/auth/handoff/exchange", Access::anyone,
             [this](const RequestContext& c) { return exchange_handoff(c); });
}

Outcome AuthRoutes::register_account(const RequestContext& context) {
  MIRVEST_TRY(body, context.json_object());
  MIRVEST_TRY(read, read_registration(*body));
  auto [registration, password] = std::move(*read);

  MIRVEST_TRY_AS(covered, internal, d_.legal.covers_required(registration.acceptances));
  if (!*covered) return errors::legal_documents_required();

  // Checked before the expensive hash, and again inside the transaction after it, because
  // another registration may take the name while this one is hashing.
  MIRVEST_TRY_AS(conflict, internal,
                 d_.users.conflict_with(registration.user.username, registration.user.email));
  if (*conflict == users::Conflict::username_taken) return errors::username_taken();
  if (*conflict == users::Conflict::email_taken) return errors::email_taken();

  // The handler returns before the hash is ready, so the lambda owns its copy of the registration.
  // With continuation_context_ as the context, the continuation is dropped if the routes are
  // destroyed first.
  return d_.hasher.hash(password).then(
      &continuation_context_,
      [this, registration = std::move(registration)](std::optional<QString> hash) -> Response {
        if (!hash) return Response::error(http::errors::internal("password hashing failed"));
        // Account, legal acceptances and first session stand or fall together: if recording an
        // acceptance fails, no account is left that would block the username.
        db::Transaction transaction(d_.database);
        auto conflict = d_.users.conflict_with(registration.user.username, registration.user.email);
        if (!conflict) return Response::error(internal(conflict.error()));
        if (*conflict == users::Conflict::username_taken) {
          return Response::error(errors::username_taken());
        }
        if (*conflict == users::Conflict::email_taken) {
          return Response::error(errors::email_taken());
        }
        // The captured registration is const inside this lambda, so the hash goes into a copy.
        users::NewUser fresh = registration.user;
        fresh.password_hash = *hash;
        auto user = d_.users.create(fresh);
        if (!user) return Response::error(internal(user.error()));
        if (auto recorded = d_.legal.record(user->id, registration.acceptances); !recorded) {
          return Response::error(internal(recorded.error()));
        }
        auto session = d_.sessions.start(*user);
        if (!session) return Response::error(internal(session.error()));
        if (auto committed = transaction.commit(); !committed) {
          return Response::error(internal(committed.error()));
        }
        // Sent after the commit, so a client does not receive tokens for an account that was not
        // saved.
        return Response::json(*session, 201);
      });
}

Outcome AuthRoutes::login(const RequestContext& context) {
  MIRVEST_TRY(body, context.json_object());
  const http::JsonFields fields(*body);
  MIRVEST_TRY(identifier, fields.required_string("identifier", errors::credential_required()));
  if (identifier->trimmed().isEmpty()) return errors::credential_required();
  MIRVEST_TRY(password, fields.required_string("password", errors::invalid_credentials()));

  MIRVEST_TRY_AS(user, internal, d_.users.find_by_identifier(*identifier));
  // For an unknown identifier the hash stays empty and still goes through the hasher, so both
  // cases take the same path to invalid_credentials.
  std::optional<QString> hash;
  QString user_id;
  if (user->has_value()) {
    hash = (*user)->password_hash;
    user_id = (*user)->id;
  }
  return d_.hasher.verify(hash, *password)
      .then(&continuation_context_, [this, user_id](bool matches) -> Response {
        if (!matches) return Response::error(errors::invalid_credentials());
        // Read again: the account may have been banned while the password was checked.
        auto user = d_.users.find_by_id(user_id);
        if (!user) return Response::error(internal(user.error()));
        if (!user->has_value()) return Response::error(errors::invalid_credentials());
        // Checked after the password, so only someone who knows it learns about the ban.
        if ((*user)->platform_banned) return Response::error(errors::platform_banned());
        auto session = d_.sessions.start(**user);
        if (!session) return Response::error(internal(session.error()));
        return Response::json(*session);
      });
}

Outcome AuthRoutes::refresh(const RequestContext& context) {
  MIRVEST_TRY(body, context.json_object());
  MIRVEST_TRY(token,
              http::JsonFields(*body).required_string("token", errors::refresh_token_invalid()));
  if (token->trimmed().isEmpty()) return errors::refresh_token_invalid();

  // Spending the old token and creating its successor belong together. If continue_family() fails,
  // the old token is not spent and the client can try again.
  db::Transaction transaction(d_.database);
  MIRVEST_TRY_AS(rotation, internal, d_.refresh_tokens.consume(token->trimmed()));
  if (!rotation->has_value()) {
    // Keeps the revocation of a family whose used token came back.
    if (auto committed = transaction.commit(); !committed) return internal(committed.error());
    return errors::refresh_token_invalid();
  }
  MIRVEST_TRY_AS(user, internal, d_.users.find_by_id((*rotation)->user_id));
  if (!user->has_value()) return errors::refresh_token_invalid();
  if ((*user)->platform_banned) return errors::platform_banned();
  // The new token stays in the family of the old one, so a revocation of the family reaches it as
  // well.
  MIRVEST_TRY_AS(session, internal, d_.sessions.continue_family(**user, (*rotation)->family_id));
  if (auto committed = transaction.commit(); !committed) return internal(committed.error());
  return Response::json(*session);
}

Outcome AuthRoutes::exchange_handoff(const RequestContext& context) {
  MIRVEST_TRY(body, context.json_object());
  MIRVEST_TRY(code,
              http::JsonFields(*body).required_string("code", errors::handoff_code_required()));
  if (code->trimmed().isEmpty()) return errors::handoff_code_required();

  db::Transaction transaction(d_.database);
  MIRVEST_TRY_AS(user_id, internal, d_.handoff_codes.redeem(code->trimmed()));
  // Stays empty both when the code was refused and when its account no longer exists; both are
  // answered with handoff_code_invalid.
  std::optional<users::User> user;
  if (user_id->has_value()) {
    MIRVEST_TRY_AS(found, internal, d_.users.find_by_id(**user_id));
    user = std::move(*found);
  }
  if (!user || user->platform_banned) {
    // A code is spent even when it leads nowhere.
    if (auto committed = transaction.commit(); !committed) return internal(committed.error());
    // Here a user that is set can only be a banned one, because the condition above let no other
    // through.
    return user ? errors::platform_banned() : errors::handoff_code_invalid();
  }
  MIRVEST_TRY_AS(session, internal, d_.sessions.start(*user));
  if (auto committed = transaction.commit(); !committed) return internal(committed.error());
  return Response::json(*session);
}

}  // namespace mirvest::service::auth
