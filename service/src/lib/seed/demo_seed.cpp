/*
 * Fills a database with a named set of sample data. For "demo", seed_demo creates the accounts,
 * then the lounge, then further servers and social data, and apply_seed adds the messages last,
 * since they need both the accounts and the lounge. The first failure ends the run with its error
 * text. Accounts and the lounge are looked up before they are created, so a second run adds only
 * what is missing.
 */
#include "seed/demo_seed.h"

#include "db/transaction.h"
#include "seed/demo_seed_messages.h"
#include "seed/demo_seed_servers.h"
#include "seed/demo_seed_social.h"

namespace mirvest::service::seed {
namespace {

// Plain C strings keep the table constexpr. They hold UTF-8, so read them with fromUtf8: one
// display name has letters outside Latin-1.
struct DemoAccount {
  const char* username;
  const char* display_name;
  const char* presence;
  bool is_platform_admin;
  bool allow_dms_from_non_friends;
};

// The usernames appear again as literals in seed_lounge and in demo_seed_messages.cpp; rename them
// together, or the roles and messages are silently left out.
constexpr DemoAccount kDemoAccounts[] = {
    {"ada", "Ada Lindqvist", "online", true, true}, {"bora", "Bora Aksoy", "idle", false, true},
    {"cem", "Cem Yıldız", "dnd", false, false},     {"deniz", "Deniz Kaya", "online", false, true},
    {"elif", "Elif Demir", "offline", false, true},
};

// seed_demo_messages looks the server up by the same text, so the two must stay equal.
constexpr const char* kLoungeName = "Mirvest Lounge";

// The demo server: ada owns it, everybody is in it, bora and deniz moderate. One channel is
// read-only for members and one is hidden from everybody but the moderators.
common::Status<QString> seed_lounge(SeedDependencies d) {
  using servers::bit;
  using servers::Override;
  using servers::OverrideTarget;
  using servers::Permission;

  auto ada = d.users.find_by_username("ada");
  if (!ada) return common::fail(ada.error().text);
  // Without ada there is no owner, so the lounge is skipped and the seed still counts as done.
  if (!ada->has_value()) return common::done;
  auto existing = d.servers.servers_of((*ada)->id);
  if (!existing) return common::fail(existing.error().text);
  for (const auto& server : *existing) {
    // Both name and owner must match, so a server of the same name that ada merely joined does not
    // stop the seeding.
    if (server.name == QString::fromLatin1(kLoungeName) && server.owner_id == (*ada)->id) {
      return common::done;
    }
  }

  db::Transaction transaction(d.database);
  auto fail_with = [](const db::DbError& error) { return common::fail(error.text); };
  auto server = d.servers.add_server((*ada)->id, QString::fromLatin1(kLoungeName));
  if (!server) return fail_with(server.error());
  const QString id = *server;

  // Created before the members are added, because the loop below needs its id for bora and deniz.
  auto moderators = d.servers.create_role(
      id,
      {QStringLiteral("Moderators"), QStringLiteral("#E67E22"),
       bit(Permission::KickMembers) | bit(Permission::MuteMembers) | bit(Permission::MoveMembers) |
           bit(Permission::ManageMessages) | bit(Permission::ManageReactions) |
           bit(Permission::BanMembers) | bit(Permission::TimeoutMembers) |
           bit(Permission::CreateInvites) | bit(Permission::ManageInvites),
       true, true});
  if (!moderators) return fail_with(moderators.error());

  for (const DemoAccount& account : kDemoAccounts) {
    auto user = d.users.find_by_username(QString::fromUtf8(account.username));
    if (!user) return fail_with(user.error());
    // A missing account is passed over; the lounge is still made with the others.
    if (!user->has_value()) continue;
    if (auto added = d.servers.add_member(id, (*user)->id); !added) {
      return fail_with(added.error());
    }
    const QString name = QString::fromUtf8(account.username);
    if (name == u"bora" || name == u"deniz") {
      if (auto assigned = d.servers.assign_role(id, (*user)->id, *moderators); !assigned) {
        return fail_with(assigned.error());
      }
    }
  }

  auto categories = d.servers.categories_json(id);
  if (!categories) return fail_with(categories.error());
  // Relies on add_server having given the new server at least two categories, the one for text
  // first and the one for voice second.
  const QString text_category = categories->at(0).toObject().value("id").toString();
  const QString voice_category = categories->at(1).toObject().value("id").toString();

  auto announcements = d.servers.create_channel(id, text_category, "announcements", "text",
                                                QStringLiteral("News about the lounge"));
  if (!announcements) return fail_with(announcements.error());
  auto off_topic = d.servers.create_channel(id, text_category, "off-topic", "text",
                                            QStringLiteral("Anything goes"));
  if (!off_topic) return fail_with(off_topic.error());
  auto staff = d.servers.create_channel(id, text_category, "moderators", "text",
                                        QStringLiteral("Moderators only"));
  if (!staff) return fail_with(staff.error());
  auto gaming = d.servers.create_channel(id, voice_category, "Gaming", "voice");
  if (!gaming) return fail_with(gaming.error());

  // The last two fields of an override are what it allows and what it denies. Each channel gets a
  // pair: everyone is denied the permission and the moderators' role is allowed it again. With
  // only the first of a pair, the moderators would be shut out like everybody else.
  const QList<std::pair<QString, Override>> rules{
      {*announcements, {OverrideTarget::everyone, {}, {}, 0, bit(Permission::SendMessages)}},
      {*announcements, {OverrideTarget::role, *moderators, {}, bit(Permission::SendMessages), 0}},
      {*staff, {OverrideTarget::everyone, {}, {}, 0, bit(Permission::ViewChannel)}},
      {*staff, {OverrideTarget::role, *moderators, {}, bit(Permission::ViewChannel), 0}},
  };
  for (const auto& [channel, rule] : rules) {
    if (auto added = d.servers.add_override(id, {std::nullopt, channel}, rule); !added) {
      return fail_with(added.error());
    }
  }
  if (auto committed = transaction.commit(); !committed) return fail_with(committed.error());
  return common::done;
}

common::Status<QString> seed_demo(SeedDependencies d) {
  auto documents = d.legal.documents();
  if (!documents) return common::fail(documents.error().text);
  QList<legal::Acceptance> acceptances;
  // Gathered once for all accounts: each new one is recorded as having accepted every document in
  // its current version.
  for (const auto& document : *documents) acceptances.append({document.slug, document.version});

  for (const DemoAccount& account : kDemoAccounts) {
    const QString username = QString::fromUtf8(account.username);
    auto existing = d.users.find_by_username(username);
    if (!existing) return common::fail(existing.error().text);
    if (existing->has_value()) continue;

    // Hashing is slow by design, so it is done before the transaction opens.
    auto hash = d.hasher.hash_now(QString::fromLatin1(kDemoPassword));
    if (!hash) return common::fail(QStringLiteral("cannot hash the demo password"));
    // One transaction for each account keeps user, profile and acceptances together. If the third
    // account fails, the first two stay, and the next run skips them and goes on from there.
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
  // The accounts must be committed by now, because seed_lounge finds its owner and members by
  // username.
  if (auto lounge = seed_lounge(d); !lounge) return lounge;
  if (auto servers = seed_demo_servers(d); !servers) return servers;
  return seed_social(d);
}

}  // namespace

// Keep this list in step with the branches of apply_seed; a name missing there ends as an unknown
// seed.
QStringList seed_names() {
  return {QStringLiteral("demo"), QStringLiteral("bench"), QStringLiteral("bench-archive")};
}

common::Status<QString> apply_seed(const QString& name, SeedDependencies dependencies) {
  if (name == u"demo") {
    auto seeded = seed_demo(dependencies);
    return seeded ? seed_demo_messages(dependencies) : seeded;
  }
  if (name == u"bench") return seed_bench(dependencies);
  // seed_bench_archive runs seed_bench itself, so "bench" need not be applied first.
  if (name == u"bench-archive") return seed_bench_archive(dependencies);
  return common::fail(QStringLiteral("unknown seed \"%1\"").arg(name));
}

}  // namespace mirvest::service::seed
