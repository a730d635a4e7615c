// The member actions' rule against the cases the interface's menus are tested with: a menu offers
// an entry exactly when the service would carry it out.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "servers/server_access.h"

namespace mirvest::service::servers {
namespace {

// The case supplies the owner flag, permission names and rank, while the effective permissions are
// worked out by the service's own server_permissions, so an owner's or role's rights are not
// spelled out by hand.
Standing actor_of(const QJsonObject& actor) {
  Standing standing;
  standing.grants.user_id = "actor";
  standing.grants.is_owner = actor["owner"].toBool();
  QStringList names;
  for (const QJsonValue& name : actor["permissions"].toArray()) names << name.toString();
  // If the names give no set, the expectation fails with the names listed, and the grants fall
  // back to 0 so the case still runs.
  const auto set = set_of(names);
  EXPECT_TRUE(set.has_value()) << names.join(',').toStdString();
  standing.grants.role_grants = set.value_or(0);
  // Must follow both grant assignments, since it reads the owner flag and the role grants.
  standing.permissions = server_permissions(standing.grants);
  standing.rank = actor["rank"].toInt();
  return standing;
}

Target target_of(const QJsonObject& target) {
  // A self case gets the same id that actor_of sets; the shared id is what marks it as acting on
  // oneself.
  const bool self = target["self"].toBool();
  return Target{self ? "actor" : "target", target["rank"].toInt(), target["owner"].toBool()};
}

TEST(ModerationGate, SharedCasesWithTheMenus) {
  QFile file(QStringLiteral(MIRVEST_MODERATION_CASES));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << MIRVEST_MODERATION_CASES;
  const QJsonArray cases = QJsonDocument::fromJson(file.readAll()).object()["cases"].toArray();
  // Qt's JSON calls give an empty array for a malformed file, and the loop would then pass without
  // checking anything.
  ASSERT_GE(cases.size(), 10);
  for (const QJsonValue& value : cases) {
    const QJsonObject entry = value.toObject();
    SCOPED_TRACE(entry["name"].toString().toStdString());
    const Standing actor = actor_of(entry["actor"].toObject());
    const Target target = target_of(entry["target"].toObject());
    const QJsonObject expected = entry["expected"].toObject();
    EXPECT_EQ(may_act_on(actor, target, Permission::KickMembers), expected["kick"].toBool());
    EXPECT_EQ(may_act_on(actor, target, Permission::MuteMembers), expected["mute"].toBool());
    EXPECT_EQ(may_act_on(actor, target, Permission::TimeoutMembers), expected["timeout"].toBool());
    EXPECT_EQ(may_act_on(actor, target, Permission::BanMembers), expected["ban"].toBool());
    EXPECT_EQ(may_edit_member_roles(actor, target), expected["roles"].toBool());
  }
}

}  // namespace
}  // namespace mirvest::service::servers
