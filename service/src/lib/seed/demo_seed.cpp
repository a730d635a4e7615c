#include "seed/demo_seed.h"

#include "db/transaction.h"

namespace mirvest::service::seed {
namespace {

struct DemoAccount {
  const char* username;
  const char* display_name;
  const char* presence;
  bool is_platform_admin;
  bool allow_dms_from_non_friends;
};

constexpr DemoAccount kDemoAccounts[] = {
    {"ada", "Ada Lindqvist", "online", true, true}, {"bora", "Bora Aksoy", "idle", false, true},
    {"cem", "Cem Yıldız", "dnd", false, false},     {"deniz", "Deniz Kaya", "online", false, true},
    {"elif", "Elif Demir", "offline", false, true},
};

common::Status<QString> seed_demo(SeedDependencies d) {
  auto documents = d.legal.documents();
  if (!documents) return common::fail(documents.error().text);
  QList<legal::Acceptance> acceptances;
  for (const auto& document : *documents) acceptances.append({document.slug, document.version});

  for (const DemoAccount& account : kDemoAccounts) {
    const QString username = QString::fromUtf8(account.username);
    auto existing = d.users.find_by_username(username);
    if (!existing) return common::fail(existing.error().text);
    if (existing->has_value()) continue;

    auto hash = d.hasher.hash_now(QString::fromLatin1(kDemoPassword));
    if (!hash) return common::fail(QStringLiteral("cannot hash the demo password"));
    db::Transaction transaction(d.database);
    auto user =
        d.users.create({username, username + "@mirvest.test",
                        QString::fromUtf8(account.display_name), *hash, account.is_platform_admin});
    if (!user) return common::fail(user.error().text);
    auto profile = d.users.update_profile(
        user->id,
        {std::nullopt, QString::fromLatin1(account.presence), account.allow_dms_from_non_friends});
    if (!profile) return common::fail(profile.error().text);
    if (auto recorded = d.legal.record(user->id, acceptances); !recorded) {
      return common::fail(recorded.error().text);
    }
    if (auto committed = transaction.commit(); !committed) {
      return common::fail(committed.error().text);
    }
  }
  return common::done;
}

}  // namespace

QStringList seed_names() { return {QStringLiteral("demo")}; }

common::Status<QString> apply_seed(const QString& name, SeedDependencies dependencies) {
  if (name == u"demo") return seed_demo(dependencies);
  return common::fail(QStringLiteral("unknown seed \"%1\"").arg(name));
}

}  // namespace mirvest::service::seed
