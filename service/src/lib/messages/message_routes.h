// Channel messages over REST: pages, context, search, sending (with attachments and a link
// preview), edits, deletes, reactions, pins, reports, the read mark, attachment uploads and
// access addresses. Every change is sent on the server's hub group to the connections of the
// members who may view the channel.
#pragma once

#include <QJsonObject>
#include <QString>
#include <memory>

#include "http/router.h"
#include "hub/hub.h"
#include "messages/emoji_lookup.h"
#include "messages/message_observer.h"
#include "messages/message_store.h"
#include "previews/fetched_previews.h"
#include "servers/server_store.h"
#include "storage/object_store.h"

namespace mirvest::service::messages {

// The caller's standing in the text channel of the path.
struct ChannelAccess {
  servers::ServerRecord server;
  servers::MemberGrants grants;
  servers::ChannelRecord channel;
  servers::PermissionSet permissions = 0;
  QString user_id;
};

// The text channel of the path ("channelId"), seen by the caller: an unknown channel is 404,
// a channel of a server the caller is not in or one hidden from the caller 403, a voice
// channel 400.
common::Result<ChannelAccess, http::ApiError> channel_access(servers::ServerStore& servers,
                                                             const http::RequestContext& context);
// nullopt while the member may write in the channel: SendMessages and no text mute or
// running timeout.
std::optional<http::ApiError> send_check(servers::ServerStore& servers,
                                         const ChannelAccess& access);

class MessageArea {
 public:
  MessageArea(servers::ServerStore& servers, MessageStore& messages, storage::ObjectStore& storage,
              hub::Hub& hub);

  void add_routes(http::Router& router);

  // The notifications module observes created messages, replies and reactions here.
  void set_observer(std::shared_ptr<MessageObserver> observer);
  // The servers area answers which custom emoji an id names; without it none is known.
  void set_emoji_lookup(EmojiLookup lookup) { emoji_lookup_ = std::move(lookup); }
  // The previews the service fetched; without it no message keeps a preview.
  void set_preview_lookup(previews::FetchedPreviewLookup lookup) {
    preview_lookup_ = std::move(lookup);
  }

  // Stores a message of `author_id` (a person or a bot) and announces it: the `Message`, or
  // a database error text.
  common::Result<QJsonObject, QString> post(const QString& server_id, const QString& channel_id,
                                            const QString& author_id, const QString& content);

  // Event fan-out on the server's group, to members who may view the channel.
  void publish_to_viewers(const QString& server_id, const QString& channel_id,
                          const QString& target, const QJsonObject& payload);
  // `MessageUpdated` / `MessageReactionUpdated`, whose reactions depend on the reader.
  void publish_updated(const QString& server_id, const QString& channel_id,
                       const QString& message_id);
  void publish_reactions(const QString& server_id, const QString& channel_id,
                         const QString& message_id);

  MessageObserver& observer() { return *observer_; }
  const EmojiLookup& emoji_lookup() const { return emoji_lookup_; }
  const previews::FetchedPreviewLookup& preview_lookup() const { return preview_lookup_; }
  servers::ServerStore& servers() { return servers_; }
  MessageStore& store() { return messages_; }
  storage::ObjectStore& storage() { return storage_; }

 private:
  // The users with a connection in the server's group who may view the channel; nullopt
  // (logged) when it cannot be read.
  std::optional<QSet<QString>> viewers(const servers::ServerRecord& server,
                                       const QString& channel_id);

  servers::ServerStore& servers_;
  MessageStore& messages_;
  storage::ObjectStore& storage_;
  hub::Hub& hub_;
  std::shared_ptr<MessageObserver> observer_;
  EmojiLookup emoji_lookup_;
  previews::FetchedPreviewLookup preview_lookup_;
};

}  // namespace mirvest::service::messages
