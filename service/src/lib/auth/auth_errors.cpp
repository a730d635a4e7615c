/*
 * Keeps status and code of each session error in one place, so the routes choose an error by name.
 */
#include "auth/auth_errors.h"

#include "auth/credential_rules.h"

namespace mirvest::service::auth::errors {

using http::ApiError;

ApiError authentication_required() { return ApiError::of(401, "auth.authentication_required"); }
ApiError platform_banned() { return ApiError::of(403, "auth.platform_banned"); }
// Login gives this for an unknown account and for a wrong password alike, so the answer does not
// tell which one it was.
ApiError invalid_credentials() { return ApiError::of(400, "auth.invalid_credentials"); }
ApiError credential_required() { return ApiError::of(400, "auth.credential_required"); }
ApiError refresh_token_invalid() { return ApiError::of(401, "auth.refresh_token_invalid"); }
ApiError handoff_code_required() { return ApiError::of(400, "auth.handoff_code_required"); }
ApiError handoff_code_invalid() { return ApiError::of(400, "auth.handoff_code_invalid"); }
// Carries the limits from credential_rules.h, so the numbers sent to the client follow the
// constants when they change.
ApiError username_invalid() {
  return ApiError::of(400, "auth.username_invalid",
                      {{"minLength", kUsernameMinLength}, {"maxLength", kUsernameMaxLength}});
}
// 409 marks a valid value that another account holds; a value that breaks the rules is a 400.
ApiError username_taken() { return ApiError::of(409, "auth.username_taken"); }
ApiError email_invalid() { return ApiError::of(400, "auth.email_invalid"); }
ApiError email_taken() { return ApiError::of(409, "auth.email_taken"); }
ApiError password_invalid() {
  return ApiError::of(400, "auth.password_invalid", {{"minLength", kPasswordMinLength}});
}
ApiError legal_documents_required() { return ApiError::of(400, "auth.legal_documents_required"); }

}  // namespace mirvest::service::auth::errors
