// The whole service wired together: database, stores, session machinery, routes and the HTTP
// transport. Members are declared in the order they depend on each other, so destruction stops
// the transport first and closes the database last.
#pragma once

#include <QString>
#include <QTimer>
#include <memory>

#include "admin/admin_routes.h"
#include "app/options.h"
#include "auth/access_tokens.h"
#include "auth/auth_routes.h"
#include "auth/bearer_authenticator.h"
#include "auth/handoff_codes.h"
#include "auth/password_hasher.h"
#include "auth/refresh_tokens.h"
#include "auth/sessions.h"
#include "bots/demo_bot.h"
#include "common/clock.h"
#include "common/result.h"
#include "conversations/conversation_store.h"
#include "db/database.h"
#include "friends/friend_store.h"
#include "http/router.h"
#include "http/server.h"
#include "hub/hub.h"
#include "legal/legal_catalog.h"
#include "messages/message_routes.h"
#include "messages/message_store.h"
#include "notifications/notification_center.h"
#include "previews/link_preview_resolver.h"
#include "profiles/presence.h"
#include "servers/server_access.h"
#include "servers/server_store.h"
#include "storage/object_store.h"
#include "users/user_store.h"
#include "voice/media_room_service.h"
#include "voice/voice_rooms.h"

namespace mirvest::service::app {

class Service {
 public:
  // Opens and migrates the database, seeds it when asked, and starts listening.
  static common::Result<std::unique_ptr<Service>, QString> start(const Options& options,
                                                                 const common::Clock& clock);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  quint16 port() const { return port_; }
  // "http://host:port", as printed on start.
  QString origin() const;
  // The realtime hub, for modules that send events.
  hub::Hub& hub() { return hub_; }
  // For modules that notify people (mentions, replies, reactions).
  notifications::NotificationCenter& notifications() { return notifications_; }
  // Upload sessions and stored files, for modules that take uploads.
  storage::ObjectStore& storage() { return storage_; }
  // Channel messages, for the observers of created messages and the emoji lookup.
  messages::MessageArea& messages() { return message_area_; }
  // The route table, for tests that walk every endpoint.
  const http::Router& router() const { return router_; }
  // Removes the uploads left unused for longer than the setting; runs on its own every hour.
  db::DbResult<int> sweep_uploads();

 private:
  Service(const Options& options, const common::Clock& clock,
          std::unique_ptr<db::Database> database, QByteArray signing_key, QByteArray storage_key);

  Options options_;
  std::unique_ptr<db::Database> database_;
  users::UserStore users_;
  legal::LegalCatalog legal_;
  servers::ServerStore servers_;
  storage::ObjectStore storage_;
  auth::PasswordHasher hasher_;
  auth::AccessTokens access_tokens_;
  auth::RefreshTokens refresh_tokens_;
  auth::HandoffCodes handoff_codes_;
  auth::Sessions sessions_;
  auth::BearerAuthenticator authenticator_;
  auth::AuthRoutes auth_routes_;
  http::Router router_;
  http::Server server_;
  hub::Hub hub_;
  messages::MessageStore message_store_;
  messages::MessageArea message_area_;
  bots::DemoBot demo_bot_;
  previews::LinkPreviewResolver link_previews_;
  voice::VoiceRooms voice_rooms_;
  std::unique_ptr<voice::MediaRoomService> media_rooms_;
  QMetaObject::Connection voice_on_offline_;
  servers::AdminContext admin_context_;
  friends::FriendStore friends_;
  conversations::ConversationStore conversations_;
  notifications::NotificationCenter notifications_;
  profiles::PresenceFanout presence_;
  QTimer upload_sweep_;
  quint16 port_ = 0;
};

}  // namespace mirvest::service::app
