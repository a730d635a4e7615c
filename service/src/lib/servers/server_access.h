// What every server administration call shares: the caller's standing in the server named by
// the path, member ranks, the rules for acting on another member, and the server events.
#pragma once

#include <QJsonObject>
#include <QString>
#include <functional>

#include "common/clock.h"
#include "common/result.h"
#include "db/database.h"
#include "http/api_error.h"
#include "http/router.h"
#include "hub/hub.h"
#include "servers/permissions.h"
#include "servers/server_store.h"
#include "servers/voice_presence.h"
#include "storage/object_store.h"

namespace mirvest::service::servers {

// The modules that administer servers all get these.
struct AdminContext {
  db::Database& database;
  ServerStore& servers;
  hub::Hub& hub;
  const common::Clock& clock;
  VoicePresence& voice;
  storage::ObjectStore& storage;
};

struct Standing {
  ServerRecord server;
  MemberGrants grants;
  PermissionSet permissions = 0;  // server-wide
  int rank = 0;                   // position of the highest held role, 0 with none

  bool owner() const { return grants.is_owner; }
  bool may(Permission permission) const { return holds(permissions, permission); }
};

using Failure = http::ApiError;
template <typename T>
using Checked = common::Result<T, Failure>;

http::ApiError forbidden();
http::ApiError internal(const db::DbError& error);
bool is_uuid(const QString& text);

// The caller's standing in the server of the path parameter `serverId`: 404 for an unknown
// server, 403 for a non-member.
Checked<Standing> standing_of(AdminContext& context, const http::RequestContext& request);
Checked<Standing> standing_in(AdminContext& context, const QString& server_id,
                              const QString& user_id);

// The member named by the path parameter `userId`, with its rank; 404
// "moderation.member_not_found" when the user is not a member.
struct Target {
  QString user_id;
  int rank = 0;
  bool is_owner = false;
};
Checked<Target> member_target(AdminContext& context, const Standing& actor, const QString& user_id);

// Acting on another member with a permission: the owner acts on anyone but himself; everyone
// else needs the permission, never acts on himself or the owner, and outranks the target.
bool may_act_on(const Standing& actor, const Target& target, Permission permission);

// Changing a member's role list: as acting on them with ManageRoles, except that a holder of
// ManageRoles may change his own (which roles may come or go is checked role by role).
bool may_edit_member_roles(const Standing& actor, const Target& target);

// A route that needs membership of the path's server.
using StandingHandler = std::function<http::Outcome(const Standing&, const http::RequestContext&)>;
void add_server_call(http::Router& router, AdminContext& context, http::Method method,
                     const QString& path, StandingHandler handler);

// `{serverId}` events to everyone who opened the server.
void notify_server(AdminContext& context, const QString& server_id, const QString& event);
void notify_server(AdminContext& context, const QString& server_id, const QString& event,
                   const QJsonObject& payload);

// An optional trimmed reason of at most `max` characters; blank is none.
Checked<std::optional<QString>> reason_from(const QJsonObject& body, int max = 500);

// An upload session for a picture of the server (icon, background, emoji) from the body's
// `fileName`, `contentType` and `size`; a refusal is 400 `refusal_code` with the reason.
http::Outcome picture_session(AdminContext& context, const Standing& standing,
                              const http::RequestContext& request, storage::Purpose purpose,
                              const QString& refusal_code);
// The uploaded object `object_key` when it is a finished upload of this caller for this
// server and purpose.
std::optional<storage::StoredObject> finished_upload(AdminContext& context,
                                                     const Standing& standing,
                                                     const QString& object_key,
                                                     storage::Purpose purpose);

}  // namespace mirvest::service::servers

namespace mirvest::service::servers {

// Takes a user out of a server: the membership with its roles, the overrides naming the user,
// and their place in the server's voice rooms. Inside the caller's transaction.
common::Status<db::DbError> remove_member(AdminContext& context, const QString& server_id,
                                          const QString& user_id);

}  // namespace mirvest::service::servers
