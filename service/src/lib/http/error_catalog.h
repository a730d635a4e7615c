// The English texts of every error code the service answers with: the codes the client
// translates, plus the service's own generic codes (README lists those).
#pragma once

#include <QString>

namespace mirvest::service::http {

// The text for `code`; a generic text for a code outside the catalogue.
QString english_text(const QString& code);

}  // namespace mirvest::service::http
