// The session errors, with the statuses the client expects: 401 only where a refresh could
// help (a missing or stale access token, a refused refresh token). A wrong password or a bad
// handoff code is a 400, because the client answers any other 401 by refreshing and, with no
// session to refresh, by reloading — the user would never see the message.
#pragma once

#include "http/api_error.h"

namespace mirvest::service::auth::errors {

http::ApiError authentication_required();
http::ApiError platform_banned();
http::ApiError invalid_credentials();
http::ApiError credential_required();
http::ApiError refresh_token_invalid();
http::ApiError handoff_code_required();
http::ApiError handoff_code_invalid();
http::ApiError username_invalid();
http::ApiError username_taken();
http::ApiError email_invalid();
http::ApiError email_taken();
http::ApiError password_invalid();
http::ApiError legal_documents_required();

}  // namespace mirvest::service::auth::errors
