// Server invites: creating (24 hours, or permanent with ManageInvites too; an optional use
// limit), the server's list, revoking, the preview by code and joining by code.
#pragma once

#include <QJsonObject>
#include <optional>

#include "servers/server_access.h"

namespace mirvest::service::invites {

inline constexpr qint64 kInviteLifetimeSeconds = 24 * 3600;
inline constexpr int kMaxUsesLimit = 1000;

void add_invite_routes(http::Router& router, servers::AdminContext& context);

// Stores a new invite of the server by `creator_id` (expiring at `expires_at`, or never; with
// a use limit or none) and answers it as a `ServerInvite`.
common::Result<QJsonObject, http::ApiError> create_invite(servers::AdminContext& context,
                                                          const QString& server_id,
                                                          const QString& creator_id,
                                                          std::optional<qint64> expires_at,
                                                          std::optional<qint64> max_uses);

}  // namespace mirvest::service::invites
