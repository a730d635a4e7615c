// What a profile's display name may be.
#pragma once

#include <QString>

#include "http/api_error.h"

namespace mirvest::service::users {

inline constexpr int kDisplayNameMaxLength = 64;

// Length in code points, the unit people count in.
qsizetype character_count(const QString& text);

// 1 to 64 characters once trimmed.
bool is_valid_display_name(const QString& trimmed);

http::ApiError display_name_invalid();

}  // namespace mirvest::service::users
