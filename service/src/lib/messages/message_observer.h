// Where a created message, reply or reaction would notify people (mentions, replies,
// reactions). The notifications module plugs in here; until then nothing is notified.
#pragma once

#include <QJsonObject>
#include <QString>

namespace mirvest::service::messages {

class MessageObserver {
 public:
  virtual ~MessageObserver() = default;
  // `message` is the `Message` record as stored (mention tokens in its content).
  virtual void message_created(const QString& /*server_id*/, const QJsonObject& /*message*/) {}
  // `reply_to_author_id` wrote the message that `message` answers.
  virtual void reply_created(const QString& /*server_id*/, const QJsonObject& /*message*/,
                             const QString& /*reply_to_author_id*/) {}
  virtual void reaction_added(const QString& /*server_id*/, const QString& /*channel_id*/,
                              const QString& /*message_id*/, const QString& /*message_author_id*/,
                              const QString& /*reactor_id*/) {}
};

}  // namespace mirvest::service::messages
