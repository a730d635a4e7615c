#include "app/service.h"

#include <sodium.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/signing_key.h"
#include "db/migrations.h"
#include "legal/legal_routes.h"
#include "seed/demo_seed.h"
#include "servers/server_routes.h"
#include "users/me_routes.h"

namespace mirvest::service::app {
namespace {

QSet<QByteArray> origins_of(const QStringList& origins) {
  QSet<QByteArray> set;
  for (const QString& origin : origins) set.insert(origin.toUtf8());
  return set;
}

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

QString host_text(const QHostAddress& host) {
  return host.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + host.toString() + u']'
                                                          : host.toString();
}

}  // namespace

common::Result<std::unique_ptr<Service>, QString> Service::start(const Options& options,
                                                                 const common::Clock& clock) {
  if (sodium_init() < 0) return common::fail(QStringLiteral("libsodium cannot start"));
  if (options.database_path != u":memory:") {
    const QString folder = QFileInfo(options.database_path).absolutePath();
    if (!QDir().mkpath(folder)) {
      return common::fail(QStringLiteral("cannot create the folder %1").arg(folder));
    }
    // Password hashes and token digests live here: owner only. SQLite gives its journal files
    // the permissions of the database file.
    QFile file(options.database_path);
    if (!file.exists()) file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly);
  }
  auto database = db::Database::open(options.database_path);
  if (!database) {
    return common::fail(QStringLiteral("cannot open the database %1: %2")
                            .arg(options.database_path, database.error().text));
  }
  if (auto migrated = db::migrate(**database); !migrated) {
    return common::fail(
        QStringLiteral("cannot migrate the database: %1").arg(migrated.error().text));
  }
  auto key = resolve_signing_key(options);
  if (!key) return common::fail(key.error());

  std::unique_ptr<Service> service(
      new Service(options, clock, std::move(*database), std::move(*key)));
  if (auto installed = service->legal_.install_defaults(); !installed) {
    return common::fail(
        QStringLiteral("cannot install the legal documents: %1").arg(installed.error().text));
  }
  if (!options.seed.isEmpty()) {
    auto seeded =
        seed::apply_seed(options.seed, {*service->database_, service->users_, service->legal_,
                                        service->hasher_, service->servers_});
    if (!seeded) return common::fail(QStringLiteral("cannot seed: %1").arg(seeded.error()));
  }

  if (auto site = updates::add_update_site(service->server_.transport(), options.updates); !site)
    return common::fail(site.error());
  auto port = service->server_.listen(options.host, options.port);
  if (!port) return common::fail(port.error());
  service->port_ = *port;
  // The browser that loads the interface from this service calls it from its own origin.
  service->router_.cors().allow(service->origin().toUtf8());
  if (options.host == QHostAddress(QHostAddress::LocalHost)) {
    service->router_.cors().allow(QStringLiteral("http://localhost:%1").arg(*port).toUtf8());
  }
  return service;
}

Service::Service(const Options& options, const common::Clock& clock,
                 std::unique_ptr<db::Database> database, QByteArray signing_key)
    : options_(options),
      database_(std::move(database)),
      users_(*database_, clock),
      legal_(*database_, clock),
      servers_(*database_, clock),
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
      hub_(server_, router_, authenticator_, servers_, users_, *database_) {
  router_.set_authenticator(&authenticator_);
  if (!options.ui_dir.isEmpty()) router_.set_static_site(http::StaticSite(options.ui_dir));
  auth_routes_.add_to(router_);
  legal::add_legal_routes(router_, legal_);
  users::add_me_routes(router_, users_);
  servers::add_server_routes(router_, servers_);
  admin::add_admin_routes(router_, {users_, handoff_codes_, refresh_tokens_, legal_});
}

Service::~Service() {
  // Password work must finish while the routes that wait for it still exist; its answers are
  // then dropped with the routes.
  hasher_.wait_until_idle();
}

QString Service::origin() const {
  return QStringLiteral("http://%1:%2").arg(host_text(options_.host)).arg(port_);
}

}  // namespace mirvest::service::app
