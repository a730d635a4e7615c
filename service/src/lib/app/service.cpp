/*
 * Brings the service up step by step and connects its parts. Service::start prepares and migrates
 * the database, resolves the two keys and constructs the object, whose constructor builds the
 * stores and registers the routes. Default data and an optional seed go in next, and listening
 * comes after them, so a failed step ends the start with a message before the port opens. The
 * parts work together through references to shared members and through callbacks that capture
 * `this`. The destructor cuts the voice callback and waits for password work before the members
 * are destroyed.
 */
#include "app/service.h"

#include <sodium.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>

#include "app/signing_key.h"
#include "common/secrets.h"
#include "conversations/conversation_attachments.h"
#include "conversations/conversation_routes.h"
#include "db/migrations.h"
#include "emojis/emoji_routes.h"
#include "friends/friend_routes.h"
#include "invites/direct_invite_routes.h"
#include "invites/invite_routes.h"
#include "legal/legal_routes.h"
#include "moderation/moderation_routes.h"
#include "notifications/channel_notifier.h"
#include "notifications/notification_routes.h"
#include "profiles/avatar_routes.h"
#include "profiles/profile_routes.h"
#include "roles/role_routes.h"
#include "seed/demo_seed.h"
#include "servers/group_access.h"
#include "servers/server_admin_routes.h"
#include "servers/server_routes.h"
#include "storage/storage_key.h"
#include "storage/storage_routes.h"
#include "users/me_routes.h"
#include "voice/conversation_voice_routes.h"
#include "voice/media_room_service.h"
#include "voice/voice_routes.h"

namespace mirvest::service::app {
namespace {

// Origins are kept as UTF-8 bytes, the same form start() passes to cors().allow(). Duplicates
// collapse, and an empty list gives an empty set.
QSet<QByteArray> origins_of(const QStringList& origins) {
  QSet<QByteArray> set;
  for (const QString& origin : origins) set.insert(origin.toUtf8());
  return set;
}

// Given to open() together with the creation of the file, so there is no moment when a new
// database file exists with wider permissions.
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

QString host_text(const QHostAddress& host) {
  return host.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + host.toString() + u']'
                                                          : host.toString();
}

// The media server settings; without a secret a random one lives as long as the process, so
// no token is ever signed with a key anybody could know in advance.
voice::MediaServer media_server(const Options& options) {
  voice::MediaServer media;
  media.url = options.livekit_url;
  media.api_key = options.livekit_api_key;
  media.secret =
      options.livekit_api_secret.isEmpty() ? common::random_bytes(32) : options.livekit_api_secret;
  return media;
}

}  // namespace

// Returns a listening service or a message that can be shown as it is. On a failure after
// construction the unique_ptr destroys the half-started service, which also closes its database.
common::Result<std::unique_ptr<Service>, QString> Service::start(const Options& options,
                                                                 const common::Clock& clock) {
  // sodium_init() returns 1 when the library was already initialised, so a second service in one
  // process is fine; only a negative value is a failure.
  if (sodium_init() < 0) return common::fail(QStringLiteral("libsodium cannot start"));
  if (options.database_path != u":memory:") {
    // The path may be relative: started in /srv, "data/m.db" gives the folder /srv/data. mkpath()
    // also succeeds when the folder is already there.
    const QString folder = QFileInfo(options.database_path).absolutePath();
    if (!QDir().mkpath(folder)) {
      return common::fail(QStringLiteral("cannot create the folder %1").arg(folder));
    }
    // Password hashes and token digests live here: owner only. SQLite gives its journal files
    // the permissions of the database file.
    QFile file(options.database_path);
    // The file has to be created here, before Database::open() below, for the permissions to be
    // ours. NewOnly refuses a file that appeared after the exists() check instead of truncating
    // it.
    if (!file.exists()) file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly);
  }
  auto database = db::Database::open(options.database_path);
  if (!database) {
    return common::fail(QStringLiteral("cannot open the database %1: %2")
                            .arg(options.database_path, database.error().text));
  }
  // Runs before the constructor, because the stores are built on this database and expect the
  // current tables.
  if (auto migrated = db::migrate(**database); !migrated) {
    return common::fail(
        QStringLiteral("cannot migrate the database: %1").arg(migrated.error().text));
  }
  MIRVEST_TRY(key, resolve_signing_key(options));
  MIRVEST_TRY(storage_key,
              storage::resolve_storage_key(options.storage_key_file, options.storage_key,
                                           options.database_path));

  // The constructor is private, so std::make_unique cannot reach it. The heap address also
  // matters: the callbacks made in the constructor hold `this`, and the object must not move
  // afterwards.
  std::unique_ptr<Service> service(
      new Service(options, clock, std::move(*database), std::move(*key), std::move(*storage_key)));
  if (auto installed = service->legal_.install_defaults(); !installed) {
    return common::fail(
        QStringLiteral("cannot install the legal documents: %1").arg(installed.error().text));
  }
  if (auto bot = service->demo_bot_.ensure_account(); !bot) {
    return common::fail(QStringLiteral("cannot create the demo bot: %1").arg(bot.error().text));
  }
  // Seeding uses the same stores and hasher as the routes, and comes after the legal documents are
  // installed because it is handed the legal catalog too.
  if (!options.seed.isEmpty()) {
    auto seeded =
        seed::apply_seed(options.seed, {*service->database_, service->users_, service->legal_,
                                        service->hasher_, service->servers_});
    if (!seeded) return common::fail(QStringLiteral("cannot seed: %1").arg(seeded.error()));
  }

  if (auto site = updates::add_update_site(service->server_.transport(), options.updates); !site)
    return common::fail(site.error());
  MIRVEST_TRY(port, service->server_.listen(options.host, options.port));
  // The port comes from listen(), not from the options: with port 0 the system picks one, say
  // 49152. origin() reads port_, so this must precede the uses of origin() below.
  service->port_ = *port;
  service->storage_.set_origin(service->origin());
  // A service that never runs for an hour still clears what earlier runs left behind.
  if (auto swept = service->sweep_uploads(); !swept) {
    // Logged and not fatal: old uploads do not stop the service from working, and the hourly timer
    // tries again.
    qWarning("upload sweep failed: %s", qPrintable(swept.error().text));
  }
  // The browser that loads the interface from this service calls it from its own origin.
  service->router_.cors().allow(service->origin().toUtf8());
  if (options.host == QHostAddress(QHostAddress::LocalHost)) {
    service->router_.cors().allow(QStringLiteral("http://localhost:%1").arg(*port).toUtf8());
  }
  return service;
}

// Members are initialised in the order of their declaration in service.h, and many take references
// to earlier ones, so a new member must be declared after what it uses. The stores take
// *database_, not the parameter, which has been moved from by then. `clock` is kept by reference
// and must outlive the service.
Service::Service(const Options& options, const common::Clock& clock,
                 std::unique_ptr<db::Database> database, QByteArray signing_key,
                 QByteArray storage_key)
    : options_(options),
      database_(std::move(database)),
      users_(*database_, clock),
      legal_(*database_, clock),
      servers_(*database_, clock),
      storage_(*database_, clock, std::move(storage_key),
               storage::files_folder(options.database_path)),
      hasher_(options.fast_password_hash ? auth::PasswordHasher::Cost::minimal
                                         : auth::PasswordHasher::Cost::interactive),
      access_tokens_(std::move(signing_key), options.access_token_ttl, clock),
      refresh_tokens_(*database_, clock),
      handoff_codes_(*database_, clock),
      sessions_(access_tokens_, refresh_tokens_),
      authenticator_(access_tokens_, users_),
      auth_routes_(
          {*database_, users_, legal_, hasher_, sessions_, refresh_tokens_, handoff_codes_}),
      router_(http::CorsPolicy(origins_of(options.extra_origins)),
              http::AdminGate(options.admin_secret)),
      server_(router_),
      hub_(server_, router_, authenticator_),
      message_store_(*database_, clock, storage_),
      message_area_(servers_, message_store_, storage_, hub_),
      demo_bot_(users_, servers_, message_area_),
      link_previews_(options.link_previews_allow_loopback),
      voice_rooms_(hub_),
      admin_context_{*database_, servers_, hub_, clock, voice_rooms_, storage_},
      friends_(*database_, clock),
      conversations_(*database_, clock),
      notifications_(*database_, clock, hub_),
      presence_(*database_, hub_, users_, friends_) {
  // The router gets a pointer; authenticator_ is declared before router_ and therefore outlives
  // it.
  router_.set_authenticator(&authenticator_);
  if (!options.ui_dir.isEmpty()) router_.set_static_site(http::StaticSite(options.ui_dir));
  auth_routes_.add_to(router_);
  legal::add_legal_routes(router_, legal_);
  // The callback passes the record before and after a change to presence_, so the user routes need
  // not know about presence.
  users::add_me_routes(router_, users_,
                       [this](const users::User& before, const users::User& after) {
                         presence_.own_record_changed(before, after);
                       });
  friends::add_friend_routes(router_, {friends_, users_, notifications_, hub_});
  conversations_.set_attachment_url(
      [this](const QString& object_key) { return storage_.access_url(object_key); });
  // The braces fill the struct by position, so the order must match its declaration; {} leaves
  // that slot at its default. The two lambdas at the end let conversations remove a user from a
  // call and read link previews.
  conversations::add_conversation_routes(
      router_,
      {conversations_,
       friends_,
       users_,
       notifications_,
       hub_,
       {},
       conversations::attachment_resolver(storage_),
       conversations::attachment_sessions(storage_),
       [this](const QString& id, const QString& user) { voice_rooms_.remove_from_call(id, user); },
       [this](const QString& url) { return link_previews_.fetched(url); }});
  profiles::add_avatar_routes(router_, {users_, storage_, presence_});
  notifications::add_notification_routes(router_, notifications_);
  profiles::add_profile_routes(router_, {*database_, users_, friends_});
  // Access callbacks have three answers: true, false, and nullopt when the store could not be
  // read. The hub can thus tell a refusal from a database error. The channel and conversation
  // callbacks follow the same rule.
  hub_.set_server_access([this](const QString& server_id, const QString& user_id) {
    auto member = servers_.is_member(server_id, user_id);
    return member ? std::optional<bool>(*member) : std::nullopt;
  });
  hub_.set_channel_access([this](const QString& channel_id, const QString& user_id) {
    auto viewer = servers::may_view_channel(servers_, channel_id, user_id);
    return viewer ? std::optional<bool>(*viewer) : std::nullopt;
  });
  // Two levels of optional: the outer one is empty when the read failed, the inner one when the
  // read worked but no such user exists.
  hub_.set_typist_lookup(
      [this](const QString& user_id) -> std::optional<std::optional<hub::Hub::Typist>> {
        auto user = users_.find_by_id(user_id);
        if (!user) return std::nullopt;
        if (!user->has_value()) return std::optional<hub::Hub::Typist>();
        return std::optional<hub::Hub::Typist>(
            hub::Hub::Typist{(*user)->id, (*user)->username, (*user)->display_name});
      });
  hub_.set_conversation_access([this](const QString& conversation_id, const QString& user_id) {
    auto member = conversations_.is_member(conversation_id, user_id);
    return member ? std::optional<bool>(*member) : std::nullopt;
  });
  servers::add_server_routes(router_, servers_, &hub_);
  // One admin_context_ serves the server, role, moderation, invite, emoji and voice routes, so
  // they share the same stores, hub and voice rooms.
  servers::add_server_admin_routes(router_, admin_context_);
  roles::add_role_routes(router_, admin_context_);
  moderation::add_moderation_routes(router_, admin_context_, voice_rooms_);
  invites::add_invite_routes(router_, admin_context_);
  emojis::add_emoji_routes(router_, admin_context_);
  // Made once and shared. Without a configured secret each call of media_server() would draw
  // another random one, and tokens signed under one would not match the other.
  const voice::MediaServer media = media_server(options);
  voice::add_voice_routes(router_, admin_context_, voice_rooms_, media);
  media_rooms_ =
      std::make_unique<voice::MediaRoomService>(media, [&clock]() { return clock.now_seconds(); });
  // Needs media_rooms_ from the statement above, since it takes the object by reference.
  voice::enforce_in_media_rooms(voice_rooms_, *media_rooms_, &hub_, options.voice_move_grace_ms);
  // A failed read counts as a conversation without members.
  voice_rooms_.set_conversation_members([this](const QString& conversation_id) {
    auto members = conversations_.member_ids(conversation_id);
    return members ? *members : QStringList();
  });
  voice::add_conversation_voice_routes(router_, {conversations_, friends_, users_, notifications_,
                                                 hub_, voice_rooms_, clock, media});
  invites::add_direct_invite_routes(router_, admin_context_,
                                    {conversations_, friends_, users_, notifications_});
  // A closed client cannot speak: the last connection going takes its user out of voice.
  voice_on_offline_ =
      QObject::connect(&hub_, &hub::Hub::user_offline, &hub_,
                       [this](const QString& user_id) { voice_rooms_.leave(user_id); });
  admin::add_admin_routes(router_, {users_, handoff_codes_, refresh_tokens_, legal_, hub_});
  storage::add_storage_routes(router_, storage_);
  message_area_.set_emoji_lookup(
      [&database = *database_](const QString& id) { return emojis::find_emoji(database, id); });
  message_area_.set_preview_lookup(
      [this](const QString& url) { return link_previews_.fetched(url); });
  message_area_.set_observer(
      std::make_shared<notifications::ChannelNotifier>(notifications_, servers_));
  message_area_.add_routes(router_);
  demo_bot_.add_routes(router_);
  link_previews_.add_routes(router_);
  // The timer is declared after the stores and so is destroyed before them; its callback cannot
  // run on a storage_ that is gone.
  upload_sweep_.setInterval(std::chrono::hours(1));
  QObject::connect(&upload_sweep_, &QTimer::timeout, [this] {
    if (auto swept = sweep_uploads(); !swept) {
      qWarning("upload sweep failed: %s", qPrintable(swept.error().text));
    }
  });
  upload_sweep_.start();
}

// With the default of 86400 seconds and an hourly timer, an unused upload goes roughly 24 to 25
// hours after it was left.
db::DbResult<int> Service::sweep_uploads() {
  return storage_.sweep(options_.unused_upload_seconds);
}

Service::~Service() {
  // voice_rooms_ is declared after hub_ and destroyed before it. Without this, a user_offline sent
  // while the hub shuts down would call into a destroyed object.
  QObject::disconnect(voice_on_offline_);
  // Password work must finish while the routes that wait for it still exist; its answers are
  // then dropped with the routes.
  hasher_.wait_until_idle();
}

// Meaningful once start() has set port_; before that the port reads 0.
QString Service::origin() const {
  return QStringLiteral("http://%1:%2").arg(host_text(options_.host)).arg(port_);
}

}  // namespace mirvest::service::app
