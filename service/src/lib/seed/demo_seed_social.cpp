/*
 * Fills the demo accounts' social life: friendships, open requests, a block, a direct and a group
 * conversation, and the notifications that go with them. `seed_social` first resolves the five
 * account names to ids, then checks whether ada and bora are already linked, and stops with
 * success if an account is missing or the link exists. The steps run in a fixed order because the
 * notifications at the end need the request, conversation and message ids made before them.
 */
#include "seed/demo_seed_social.h"

#include <QHash>

#include "conversations/conversation_store.h"
#include "friends/friend_store.h"
#include "notifications/notification_center.h"
#include "users/user_cards.h"

namespace mirvest::service::seed {
namespace {

// `author` is an account name, not an id. It must be one of the five names resolved in
// `seed_social`, since an unknown name would look up as an empty id.
struct Line {
  const char* author;
  const char* content;
};

// The notification for this conversation quotes the line at index 2 but carries the id of the last
// message sent. They agree while there are exactly three lines, so adding one means changing that
// index too.
constexpr Line kDirectLines[] = {
    {"bora", "Did you see the new announcements channel?"},
    {"ada", "Yes! I pinned the schedule there."},
    {"bora", "Great, I will share it with the moderators."},
};

// Its notification also takes index 2 as the text of the last message. The authors are the group's
// creator and the two members added with her.
constexpr Line kGroupLines[] = {
    {"ada", "Who is in for a game night on Saturday?"},
    {"deniz", "Count me in."},
    {"bora", "Same here, I will bring snacks."},
};

constexpr const char* kGroupName = "Weekend plans";

}  // namespace

common::Status<QString> seed_social(SeedDependencies d) {
  QHash<QString, QString> ids;  // user name → id
  for (const char* name : {"ada", "bora", "cem", "deniz", "elif"}) {
    auto user = d.users.find_by_username(QString::fromLatin1(name));
    if (!user) return common::fail(user.error().text);
    // One missing account ends the whole seed without an error, so past this loop `ids[...]` finds
    // each of the five names.
    if (!user->has_value()) return common::done;
    ids.insert(QString::fromLatin1(name), (*user)->id);
  }
  common::SystemClock clock;
  friends::FriendStore friends(d.database, clock);
  conversations::ConversationStore conversations(d.database, clock);
  auto seeded = friends.between(ids["ada"], ids["bora"]);
  if (!seeded) return common::fail(seeded.error().text);
  // Whatever record links the two ends the run; its state is not looked at.
  if (seeded->has_value()) return common::done;

  // The stores run their own transactions, which cannot nest in one around them all.
  auto fail_with = [](const db::DbError& error) { return common::fail(error.text); };

  // Accepted friendships, then one request each way for ada and a block.
  const QList<std::pair<QString, QString>> accepted{
      {"ada", "bora"}, {"ada", "deniz"}, {"bora", "deniz"}, {"cem", "deniz"}};
  // A friendship takes two steps, a request from the first to the second and then its acceptance
  // by the request's id.
  for (const auto& [from, to] : accepted) {
    auto request = friends.add_request(ids[from], ids[to]);
    if (!request) return fail_with(request.error());
    if (auto done = friends.accept(request->id); !done) return fail_with(done.error());
  }
  // Left unaccepted on purpose of the demo: ada has cem's request waiting, and her own to elif is
  // open. The id of cem's request goes into the first notification below.
  auto incoming = friends.add_request(ids["cem"], ids["ada"]);
  if (!incoming) return fail_with(incoming.error());
  auto outgoing = friends.add_request(ids["ada"], ids["elif"]);
  if (!outgoing) return fail_with(outgoing.error());
  if (auto blocked = friends.block(ids["deniz"], ids["elif"]); !blocked) {
    return fail_with(blocked.error());
  }

  auto direct = conversations.create_direct(ids["ada"], ids["bora"]);
  if (!direct) return fail_with(direct.error());
  // After the loop this holds the newest message, the one the notification points to.
  QString last_direct_message;
  for (const Line& line : kDirectLines) {
    auto message =
        conversations.add_message(*direct, ids[line.author], QString::fromUtf8(line.content),
                                  std::nullopt, QJsonValue(), QJsonArray());
    if (!message) return fail_with(message.error());
    last_direct_message = *message;
  }
  auto group = conversations.create_group(ids["ada"], {ids["bora"], ids["deniz"]},
                                          QString::fromLatin1(kGroupName));
  if (!group) return fail_with(group.error());
  QString last_group_message;
  for (const Line& line : kGroupLines) {
    auto message =
        conversations.add_message(*group, ids[line.author], QString::fromUtf8(line.content),
                                  std::nullopt, QJsonValue(), QJsonArray());
    if (!message) return fail_with(message.error());
    last_group_message = *message;
  }

  namespace types = notifications::types;
  // The `QVariant` fields are those a notification may lack. A friend request fills `friendship`
  // and leaves the conversation fields empty; a message does the reverse.
  struct Notice {
    QString user;
    const char* type;
    QString actor;
    QVariant friendship;
    QVariant conversation;
    QVariant conversation_name;
    QVariant message;
    QVariant body;
  };
  // The entries are positional, in the order of the fields of `Notice`. For a direct conversation
  // the name is the other person's display name, for the group it is the group's own.
  const QList<Notice> notices{
      {ids["ada"], types::friend_request_received, ids["cem"], incoming->id, {}, {}, {}, {}},
      {ids["ada"],
       types::conversation_message_received,
       ids["bora"],
       {},
       *direct,
       QStringLiteral("Bora Aksoy"),
       last_direct_message,
       QString::fromUtf8(kDirectLines[2].content)},
      {ids["ada"],
       types::conversation_message_received,
       ids["bora"],
       {},
       *group,
       QString::fromLatin1(kGroupName),
       last_group_message,
       QString::fromUtf8(kGroupLines[2].content)},
      {ids["deniz"],
       types::conversation_member_added,
       ids["ada"],
       {},
       *group,
       QString::fromLatin1(kGroupName),
       {},
       {}},
  };
  // These rows are written straight to the table, so the id and the time are supplied here. The
  // time is that of the run, not a fixed one.
  for (const Notice& notice : notices) {
    if (auto inserted = d.database.exec(
            "INSERT INTO notifications (id, user_id, type, actor_id, friendship_id, "
            "conversation_id, conversation_name, conversation_message_id, body, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {users::new_uuid(), notice.user, QString::fromLatin1(notice.type), notice.actor,
             notice.friendship, notice.conversation, notice.conversation_name, notice.message,
             notice.body, clock.now_millis()});
        !inserted) {
      return fail_with(inserted.error());
    }
  }
  return common::done;
}

}  // namespace mirvest::service::seed
