/*
 * Decides who is to be notified of a mention, reply or reaction in a channel and passes each case
 * to the notification center. The place is looked up first, then the recipient must be someone
 * other than the actor who can view the channel. Mentions check all viewers in one call, while
 * replies and reactions go through tell for a single recipient. The public calls return nothing: a
 * failed lookup ends the work or skips the recipient, and some failures are logged as warnings.
 */
#include "notifications/channel_notifier.h"

#include <QJsonArray>
#include <QRegularExpression>

#include "servers/permissions.h"

namespace mirvest::service::notifications {

// Collects the ids in tokens such as <@id> for users and <@&id> for roles. Ids are lower-cased
// before the duplicate test, so the same id written in two cases is listed once, in order of first
// appearance.
ChannelNotifier::Mentions ChannelNotifier::mentions_in(const QString& content) {
  // Matches 36 hex digits or dashes in any arrangement, so a match is not yet proof of a
  // well-formed or existing id.
  static const QRegularExpression token(QStringLiteral("<@(&?)([0-9a-fA-F-]{36})>"));
  Mentions found;
  for (auto match = token.globalMatch(content); match.hasNext();) {
    const auto next = match.next();
    QStringList& list = next.captured(1).isEmpty() ? found.users : found.roles;
    const QString id = next.captured(2).toLower();
    if (!list.contains(id)) list.append(id);
  }
  return found;
}

// Gathers the ids and current names a notification needs. A failed query and a missing server or
// channel both give nullopt, and the callers then send nothing.
std::optional<ChannelPlace> ChannelNotifier::place_of(const QString& server_id,
                                                      const QString& channel_id,
                                                      const QString& message_id) {
  auto server = servers_.find(server_id);
  if (!server || !server->has_value()) return std::nullopt;
  auto channel = servers_.find_channel(server_id, channel_id);
  if (!channel || !channel->has_value()) return std::nullopt;
  return ChannelPlace{server_id, (*server)->name, channel_id, (*channel)->name, message_id};
}

// Answers false on any doubt: a failed query, an unknown server or a user without grants there.
// This way an error cannot show channel content to someone without access.
bool ChannelNotifier::may_view(const QString& server_id, const QString& channel_id,
                               const QString& user_id) {
  auto server = servers_.find(server_id);
  if (!server || !server->has_value()) return false;
  auto grants = servers_.grants(**server, user_id);
  if (!grants || !grants->has_value()) return false;
  auto permissions = servers_.permissions_in(server_id, channel_id, **grants);
  return permissions && servers::holds(*permissions, servers::Permission::ViewChannel);
}

// The cheap tests on the ids come before the permission queries.
void ChannelNotifier::tell(ChannelEvent event, const QString& recipient_id, const QString& actor_id,
                           const ChannelPlace& place, const QString& preview) {
  if (recipient_id.isEmpty() || recipient_id == actor_id) return;
  if (!may_view(place.server_id, place.channel_id, recipient_id)) return;
  if (auto told = center_.notify_channel(event, recipient_id, actor_id, place, preview); !told) {
    qWarning("notifications: %s", qPrintable(told.error().text));
  }
}

void ChannelNotifier::message_created(const QString& server_id, const QJsonObject& message) {
  const QString content = message["content"].toString();
  const Mentions mentions = mentions_in(content);
  // Most work is avoided here: a message without mention tokens causes no lookup at all.
  if (mentions.users.isEmpty() && mentions.roles.isEmpty()) return;
  auto place = place_of(server_id, message["channelId"].toString(), message["id"].toString());
  if (!place) return;
  auto server = servers_.find(server_id);
  if (!server || !server->has_value()) return;
  auto holders = servers_.role_holders(server_id, mentions.roles);
  if (!holders) {
    qWarning("notifications: %s", qPrintable(holders.error().text));
    return;
  }
  // Who may read the channel is asked once for everyone named, directly or through a role.
  QSet<QString> named(mentions.users.cbegin(), mentions.users.cend());
  // The set merges direct mentions and role holders, so someone named both ways is looked up once.
  for (const QString& user : std::as_const(*holders)) named.insert(user);
  auto viewers = servers_.viewers(**server, place->channel_id, named);
  if (!viewers) {
    qWarning("notifications: %s", qPrintable(viewers.error().text));
    return;
  }
  const QString actor = message["authorId"].toString();
  QSet<QString> told;
  // `told` gives each user at most one notification. As direct mentions are handled first, a user
  // named directly who also holds two mentioned roles gets a single user_tagged and no
  // role_tagged. The author is skipped even when covered by their own mention.
  const auto tell_viewer = [&](ChannelEvent event, const QString& user) {
    if (told.contains(user)) return;
    told.insert(user);
    if (user == actor || !viewers->contains(user)) return;
    if (auto sent = center_.notify_channel(event, user, actor, *place, content); !sent) {
      qWarning("notifications: %s", qPrintable(sent.error().text));
    }
  };
  for (const QString& user : mentions.users) tell_viewer(ChannelEvent::user_tagged, user);
  for (const QString& user : std::as_const(*holders)) tell_viewer(ChannelEvent::role_tagged, user);
}

// The skip below relies on message_created being called for the same message. The author id is
// lower-cased for the comparison because mentions_in returns lower-case ids.
void ChannelNotifier::reply_created(const QString& server_id, const QJsonObject& message,
                                    const QString& reply_to_author_id) {
  // A reply that also mentions its target's author has already told them.
  if (mentions_in(message["content"].toString()).users.contains(reply_to_author_id.toLower()))
    return;
  auto place = place_of(server_id, message["channelId"].toString(), message["id"].toString());
  if (!place) return;
  tell(ChannelEvent::reply_received, reply_to_author_id, message["authorId"].toString(), *place,
       message["content"].toString());
}

// The recipient is the message's author and the actor is the one who reacted, so reacting to one's
// own message notifies nobody. The preview is left empty.
void ChannelNotifier::reaction_added(const QString& server_id, const QString& channel_id,
                                     const QString& message_id, const QString& message_author_id,
                                     const QString& reactor_id) {
  auto place = place_of(server_id, channel_id, message_id);
  if (!place) return;
  tell(ChannelEvent::message_reacted, message_author_id, reactor_id, *place, QString());
}

}  // namespace mirvest::service::notifications
