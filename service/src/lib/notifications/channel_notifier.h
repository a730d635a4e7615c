// Notifications that channel messages cause: mentions of a user or of a role, replies and
// reactions. Only people who may view the channel are told; a user named by a mention and by a
// mention of one of their roles is told once.
#pragma once

#include <QJsonObject>
#include <QSet>
#include <QString>

#include "messages/message_observer.h"
#include "notifications/notification_center.h"
#include "servers/server_store.h"

namespace mirvest::service::notifications {

class ChannelNotifier : public messages::MessageObserver {
 public:
  ChannelNotifier(NotificationCenter& center, servers::ServerStore& servers)
      : center_(center), servers_(servers) {}

  void message_created(const QString& server_id, const QJsonObject& message) override;
  void reply_created(const QString& server_id, const QJsonObject& message,
                     const QString& reply_to_author_id) override;
  void reaction_added(const QString& server_id, const QString& channel_id,
                      const QString& message_id, const QString& message_author_id,
                      const QString& reactor_id) override;

  // The user and role ids named by mention tokens in `content`, each once, in order.
  struct Mentions {
    QStringList users;
    QStringList roles;
  };
  static Mentions mentions_in(const QString& content);

 private:
  std::optional<ChannelPlace> place_of(const QString& server_id, const QString& channel_id,
                                       const QString& message_id);
  bool may_view(const QString& server_id, const QString& channel_id, const QString& user_id);
  void tell(ChannelEvent event, const QString& recipient_id, const QString& actor_id,
            const ChannelPlace& place, const QString& preview);

  NotificationCenter& center_;
  servers::ServerStore& servers_;
};

}  // namespace mirvest::service::notifications
