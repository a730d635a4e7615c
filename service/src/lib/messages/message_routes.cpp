/*
 * Serves the messages of text channels over HTTP and pushes changes to connected readers. A
 * message route first runs channel_access, which settles who the caller is and what they may do in
 * the channel; the handler then makes its own checks, calls the message store and builds the
 * answer. Changes to messages, reactions and pins are published through MessageArea after the
 * store write, to users who can view the channel. New messages and reactions also go to the
 * observer. Publishing reports no failure to the handler, because the change is already stored.
 */
#include "messages/message_routes.h"

#include <QSet>
#include <QUrl>
#include <QUuid>
#include <cmath>

#include "http/json_fields.h"

namespace mirvest::service::messages {
namespace {

http::ApiError access_forbidden() {
  return http::ApiError::of(403, "messages.operation_forbidden");
}
http::ApiError access_internal(const db::DbError& error) {
  return http::errors::internal(error.text);
}

}  // namespace

// Goes from the channel to its server, then to the caller's grants, then to the permissions in
// this channel. A malformed id, an unknown channel and a missing server all answer 404. The
// channel type is tested last, so only someone who may view the channel learns that it is not a
// text channel.
common::Result<ChannelAccess, http::ApiError> channel_access(servers::ServerStore& servers,
                                                             const http::RequestContext& context) {
  const QString id = context.param("channelId").toLower();
  if (QUuid::fromString(id).isNull())
    return common::fail(http::ApiError::of(404, "channels.not_found"));
  auto server_id = servers.server_of_channel(id);
  if (!server_id) return common::fail(access_internal(server_id.error()));
  if (!server_id->has_value()) return common::fail(http::ApiError::of(404, "channels.not_found"));
  auto server = servers.find(**server_id);
  if (!server) return common::fail(access_internal(server.error()));
  if (!server->has_value()) return common::fail(http::ApiError::of(404, "channels.not_found"));
  const QString user_id = context.principal().user_id;
  auto grants = servers.grants(**server, user_id);
  if (!grants) return common::fail(access_internal(grants.error()));
  if (!grants->has_value()) return common::fail(access_forbidden());
  auto channel = servers.find_channel(**server_id, id);
  if (!channel) return common::fail(access_internal(channel.error()));
  if (!channel->has_value()) return common::fail(http::ApiError::of(404, "channels.not_found"));
  // Worked out for this one channel. Handlers must test these permissions and not the server-wide
  // grants, which may differ.
  auto permissions = servers.permissions_in(**server_id, id, **grants);
  if (!permissions) return common::fail(access_internal(permissions.error()));
  if (!servers::holds(*permissions, servers::Permission::ViewChannel))
    return common::fail(access_forbidden());
  if ((*channel)->type != u"text") {
    return common::fail(http::errors::invalid_request("not_a_text_channel", "channelId"));
  }
  return ChannelAccess{**server, **grants, **channel, *permissions, user_id};
}

// An empty result means the caller may send. Sending a message and opening an attachment upload
// both start here, so someone who is blocked cannot upload either.
std::optional<http::ApiError> send_check(servers::ServerStore& servers,
                                         const ChannelAccess& access) {
  if (!servers::holds(access.permissions, servers::Permission::SendMessages))
    return access_forbidden();
  // A restriction is separate from permissions: a member who holds SendMessages can still be
  // blocked, and gets a different error code.
  auto restricted = servers.send_restricted(access.server.id, access.user_id);
  if (!restricted) return access_internal(restricted.error());
  if (*restricted) return http::ApiError::of(403, "messages.send_blocked");
  return std::nullopt;
}

namespace {

using http::ApiError;
using http::Outcome;
using http::RequestContext;
using http::Response;
using servers::holds;
using servers::Permission;
using servers::ServerStore;

// The page, context and search maximums are caps: a larger request is lowered to them. The limits
// on text, files, names and reasons further down refuse the request instead.
constexpr int kPageDefault = 50;
constexpr int kPageMax = 100;
constexpr int kContextDefault = 25;
constexpr int kContextMax = 100;
constexpr int kSearchDefault = 25;
constexpr int kSearchMax = 100;
constexpr int kSearchMinLength = 3;
// Lengths are counted in UTF-16 units, as QString does, so an emoji outside the basic plane takes
// two of the 4000.
constexpr int kMaxLength = 4000;
constexpr int kMaxAttachments = 5;
constexpr int kMaxFileName = 255;
constexpr int kReportReasonMax = 500;
// Joined emojis take several units: a family of four is 4 * 2 units plus 3 joiners, 11 in all.
constexpr int kUnicodeEmojiMax = 64;

// These are the event names sent through the hub. Clients listen for them, so they cannot be
// renamed on this side alone.
const QString kNewMessage = QStringLiteral("NewMessage");
const QString kMessageUpdated = QStringLiteral("MessageUpdated");
const QString kMessageDeleted = QStringLiteral("MessageDeleted");
const QString kReactionUpdated = QStringLiteral("MessageReactionUpdated");

ApiError forbidden() { return ApiError::of(403, "messages.operation_forbidden"); }
ApiError internal(const db::DbError& error) { return http::errors::internal(error.text); }
ApiError request_invalid(const QString& field, const QString& reason) {
  return ApiError::of(400, "messages.request_invalid", {{"field", field}, {"reason", reason}});
}

// Trimmed content, bounded; blank is allowed only when `may_be_empty` (a message with files).
common::Result<QString, ApiError> content_from(const QJsonObject& body, bool may_be_empty) {
  // A missing or null content counts as empty text, while a number or an object is refused.
  // Trimming comes before measuring, so blanks at the ends do not use up the limit.
  const QJsonValue value = body.value("content");
  if (!value.isUndefined() && !value.isNull() && !value.isString()) {
    return common::fail(ApiError::of(400, "messages.content_invalid"));
  }
  // Never null: a message with files only stores an empty text.
  const QString content = value.isString() ? value.toString().trimmed() : QStringLiteral("");
  if (content.isEmpty() && !may_be_empty) {
    return common::fail(ApiError::of(400, "messages.content_required"));
  }
  if (content.size() > kMaxLength) {
    return common::fail(ApiError::of(400, "messages.content_invalid", {{"maxLength", kMaxLength}}));
  }
  return content;
}

// Looks the id up inside the caller's channel, so the id of a message in another channel answers
// 404, just as a deleted message does. Handlers rely on this: most store calls that follow take
// only the message id and no longer ask about the channel.
common::Result<MessageStore::MessageRow, ApiError> message_of(MessageStore& messages,
                                                              const ChannelAccess& access,
                                                              const QString& id) {
  const QString lowered = id.toLower();
  if (QUuid::fromString(lowered).isNull()) {
    return common::fail(ApiError::of(404, "messages.message_not_found"));
  }
  MIRVEST_TRY_AS(message, internal, messages.find_message(access.channel.id, lowered));
  if (!message->has_value() || (*message)->deleted) {
    return common::fail(ApiError::of(404, "messages.message_not_found"));
  }
  return **message;
}

// A whole number query parameter within [1, max]; `fallback` when absent.
common::Result<int, ApiError> count_parameter(const QUrlQuery& query, const QString& name,
                                              int fallback, int max, int min = 1) {
  // With a maximum of 100, `limit=500` becomes 100, while `limit=0` or `limit=abc` is refused. The
  // context route passes a minimum of 0, so there 0 is a valid count.
  if (!query.hasQueryItem(name)) return fallback;
  bool ok = false;
  const int value = query.queryItemValue(name).toInt(&ok);
  if (!ok || value < min) return common::fail(http::errors::invalid_request("out_of_range", name));
  return std::min(value, max);
}

// Limits stored addresses to http and https with a host, so a `data:` or `javascript:` address
// does not pass as a link or an image.
bool is_web_address(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") &&
         !url.host().isEmpty();
}

// The preview a client asks for with a message: only the link, which must be in the text, is
// taken from the sender; what is stored is what this service fetched for that link.
std::optional<QJsonObject> preview_from(const QJsonValue& value, const QString& content,
                                        const previews::FetchedPreviewLookup& fetched) {
  // Whatever is wrong with the preview, the result is just no preview; the message itself is still
  // sent. The lookup may be unset, which turns previews off.
  if (!value.isObject() || !fetched) return std::nullopt;
  const QString url = value.toObject().value("url").toString().trimmed();
  if (url.size() > 2048 || !is_web_address(url) || !content.contains(url)) return std::nullopt;
  auto preview = fetched(url);
  if (!preview) return std::nullopt;
  // A blank text becomes null and a long one is cut: a title of 350 units keeps its first 300.
  const auto text = [&](const char* name, int max) -> QJsonValue {
    const QString s = preview->value(name).toString().trimmed();
    return s.isEmpty() ? QJsonValue() : QJsonValue(s.left(max));
  };
  // An image address that is too long is dropped and not cut, since a shortened address would
  // point elsewhere.
  const QString image = preview->value("imageUrl").toString().trimmed();
  return QJsonObject{
      {"url", url},
      {"siteName", text("siteName", 200)},
      {"title", text("title", 300)},
      {"description", text("description", 1000)},
      {"imageUrl",
       image.size() <= 2048 && is_web_address(image) ? QJsonValue(image) : QJsonValue()},
  };
}

// The reaction a request body or query names: exactly one of `unicodeEmoji`, `customEmojiId`.
common::Result<ReactionKey, ApiError> reaction_of(const std::optional<QString>& unicode,
                                                  const std::optional<QString>& custom_id,
                                                  const EmojiLookup& lookup,
                                                  const ChannelAccess& access, bool for_adding) {
  // Equal flags mean that both were given or neither was; both cases are refused.
  if (unicode.has_value() == custom_id.has_value()) {
    return common::fail(request_invalid("unicodeEmoji", "one_of_unicode_or_custom"));
  }
  if (unicode) {
    const QString emoji = unicode->trimmed();
    if (emoji.isEmpty() || emoji.size() > kUnicodeEmojiMax) {
      return common::fail(request_invalid("unicodeEmoji", "invalid"));
    }
    return ReactionKey{emoji, std::nullopt};
  }
  const QString id = custom_id->trimmed().toLower();
  std::optional<CustomEmojiRef> emoji;
  // The lookup may be unset, and a malformed id does not reach it. In either case the emoji counts
  // as unknown.
  if (!QUuid::fromString(id).isNull() && lookup) emoji = lookup(id);
  if (!emoji) {
    // Removing needs no catalogue entry: the emoji may have been deleted since.
    if (!for_adding && !QUuid::fromString(id).isNull()) {
      // Only the id is filled in. Callers that are not adding use the reaction just for its key().
      CustomEmojiRef gone;
      gone.id = id;
      return ReactionKey{std::nullopt, gone};
    }
    return common::fail(request_invalid("customEmojiId", "unknown_emoji"));
  }
  // An emoji of another server needs UseExternalEmoji, but only for adding. A member who has since
  // lost that permission can still take the reaction back.
  if (for_adding && emoji->server_id != access.server.id &&
      !holds(access.permissions, Permission::UseExternalEmoji)) {
    return common::fail(forbidden());
  }
  return ReactionKey{std::nullopt, *emoji};
}

// Serves the DELETE routes for single reactions as well, so those requests need a JSON body that
// names the reaction. The details route passes its query values to reaction_of directly.
common::Result<ReactionKey, ApiError> reaction_from_body(const RequestContext& context,
                                                         const EmojiLookup& lookup,
                                                         const ChannelAccess& access,
                                                         bool for_adding) {
  MIRVEST_TRY(body, context.json_object());
  const http::JsonFields fields(*body);
  MIRVEST_TRY(unicode, fields.optional_string("unicodeEmoji"));
  MIRVEST_TRY(custom, fields.optional_string("customEmojiId"));
  return reaction_of(*unicode, *custom, lookup, access, for_adding);
}

ApiError session_error(storage::SessionError error) {
  // With no default branch, the compiler can warn when a new error value is not handled.
  // `unavailable` leaves the switch and becomes the 503 below. The size limit is asked from the
  // storage rules, so the message stays in step with them.
  switch (error) {
    case storage::SessionError::file_name_invalid:
      return ApiError::of(400, "messages.attachment_file_name_invalid");
    case storage::SessionError::too_large:
      return ApiError::of(
          400, "messages.attachment_limit_exceeded",
          {{"maxBytes", storage::rules_of(storage::Purpose::attachment).max_bytes}});
    case storage::SessionError::size_invalid:
      return request_invalid("size", "at_least_one_byte");
    case storage::SessionError::content_type_invalid:
      return request_invalid("contentType", "not_a_media_type");
    case storage::SessionError::unavailable:
      break;
  }
  return ApiError::of(503, "messages.attachment_storage_unavailable");
}

using Call = std::function<Outcome(MessageArea&, const ChannelAccess&, const RequestContext&)>;

// A message route: the channel access, then the handler.
void add_call(http::Router& router, MessageArea& area, http::Method method, const QString& path,
              Call call) {
  // The area is captured by reference and must outlive the router. A refused channel access
  // returns here, so a handler can count on a viewable text channel.
  router.add(method, path, http::Access::user,
             [&area, call = std::move(call)](const RequestContext& context) -> Outcome {
               MIRVEST_TRY(access, channel_access(area.servers(), context));
               return call(area, *access, context);
             });
}

// Reads the message again after a change, so the answer shows what was stored. The viewer is
// passed on because reaction marks differ from one reader to the next.
Outcome decorated(MessageArea& area, const QString& message_id, const QString& viewer,
                  int status = 200) {
  MIRVEST_TRY_AS(message, internal, area.store().message_json(message_id));
  if (auto done = area.store().decorate(*message, viewer); !done) return internal(done.error());
  return Response::json(*message, status);
}

// Keeps the order of the ids, which callers have already sorted and cut to size. The whole list is
// decorated in one call at the end, and a failure on one message fails the request.
common::Result<QJsonArray, ApiError> messages_by_ids(MessageArea& area, const QStringList& ids,
                                                     const QString& viewer) {
  QJsonArray messages;
  for (const QString& id : ids) {
    MIRVEST_TRY_AS(message, internal, area.store().message_json(id));
    messages.append(*message);
  }
  if (auto done = area.store().decorate(messages, viewer); !done) {
    return common::fail(internal(done.error()));
  }
  return messages;
}

// The attachments of a send body, checked against the caller's uploads to this channel.
common::Result<QList<NewAttachment>, ApiError> attachments_from(MessageArea& area,
                                                                const ChannelAccess& access,
                                                                const QJsonObject& body) {
  MIRVEST_TRY(list, http::JsonFields(body).optional_array("attachments"));
  QList<NewAttachment> result;
  if (!list->has_value()) return result;
  if ((*list)->size() > kMaxAttachments) {
    return common::fail(
        ApiError::of(400, "messages.attachment_limit_exceeded", {{"maxCount", kMaxAttachments}}));
  }
  // Nothing is stored yet at this point, so attachment_used cannot notice the same key given twice
  // in one request. This set does.
  QSet<QString> seen;
  for (const QJsonValue& item : **list) {
    if (!item.isObject()) return common::fail(request_invalid("attachments", "object_expected"));
    const QJsonObject entry = item.toObject();
    const QString key = entry.value("objectKey").toString();
    if (seen.contains(key)) return common::fail(ApiError::of(400, "messages.attachment_duplicate"));
    seen.insert(key);
    MIRVEST_TRY_AS(object, internal, area.storage().find(key));
    MIRVEST_TRY_AS(used, internal, area.store().attachment_used(key));
    // The upload must be finished, made as an attachment, owned by the sender and opened for this
    // very channel, which is what attachment_session records. An unknown key and somebody else's
    // key get the same answer, so it does not reveal which objects exist.
    const bool mine = object->has_value() && (*object)->uploaded &&
                      (*object)->purpose == storage::Purpose::attachment &&
                      (*object)->owner_id == access.user_id &&
                      (*object)->scope_id == access.channel.id;
    if (!mine || *used) {
      return common::fail(
          ApiError::of(400, "messages.attachment_upload_invalid", {{"objectKey", key}}));
    }
    // The name given at upload holds unless the message brings another. Null counts as not given,
    // but a blank name is an error.
    QString file_name = (*object)->file_name;
    const QJsonValue given = entry.value("fileName");
    if (!given.isUndefined() && !given.isNull()) {
      file_name = given.toString().trimmed();
      if (!given.isString() || file_name.isEmpty() || file_name.size() > kMaxFileName) {
        return common::fail(ApiError::of(400, "messages.attachment_file_name_invalid"));
      }
    }
    result.append({key, file_name});
  }
  return result;
}

Outcome send_message(MessageArea& area, const ChannelAccess& access,
                     const RequestContext& context) {
  if (auto refused = send_check(area.servers(), access)) return *refused;
  MIRVEST_TRY(body, context.json_object());
  MIRVEST_TRY(attachments, attachments_from(area, access, *body));
  // Read after the attachments, because text may be blank only when there is at least one file.
  MIRVEST_TRY(content, content_from(*body, !attachments->isEmpty()));

  std::optional<MessageStore::MessageRow> reply_to;
  const QJsonValue reply = body->value("replyToMessageId");
  if (reply.isString()) {
    // A missing target gets its own code, so that a client can tell it from a missing channel or
    // message. Other errors pass through unchanged.
    auto target = message_of(area.store(), access, reply.toString());
    if (!target) {
      if (target.error().status == 404) return ApiError::of(404, "messages.reply_target_not_found");
      return target.error();
    }
    reply_to = *target;
  } else if (!reply.isNull() && !reply.isUndefined()) {
    return request_invalid("replyToMessageId", "string_expected");
  }
  const bool suppress = body->value("suppressLinkPreview").toBool(false);
  // Worked out before the first write. An edit does not add a preview, so sending is the only time
  // a message can get one here.
  const auto preview =
      suppress ? std::nullopt
               : preview_from(body->value("linkPreview"), *content, area.preview_lookup());

  // The message comes first because attachments and preview are stored under its id. If a later
  // step fails, the request ends before anything is published.
  auto id =
      area.store().add_message(access.channel.id, access.user_id, *content,
                               reply_to ? std::optional<QString>(reply_to->id) : std::nullopt);
  if (!id) return internal(id.error());
  if (auto added = area.store().add_attachments(*id, *attachments); !added) {
    return internal(added.error());
  }
  if (preview) {
    if (auto set = area.store().set_link_preview(*id, preview); !set) return internal(set.error());
  }
  // Read back so that the result includes the files and the preview. One copy serves the sender
  // and all readers: a new message has no reactions, so there are no marks that could differ.
  MIRVEST_TRY_AS(message, internal, area.store().message_json(*id));
  if (auto done = area.store().decorate(*message, access.user_id); !done) {
    return internal(done.error());
  }
  area.publish_to_viewers(access.server.id, access.channel.id, kNewMessage, *message);
  area.observer().message_created(access.server.id, *message);
  // The observer receives both calls for a reply, message_created first and then this one with the
  // author of the answered message.
  if (reply_to) area.observer().reply_created(access.server.id, *message, reply_to->author_id);
  return Response::json(*message, 201);
}

Outcome message_page(MessageArea& area, const ChannelAccess& access,
                     const RequestContext& context) {
  if (!holds(access.permissions, Permission::ReadMessageHistory)) return forbidden();
  const QUrlQuery& query = context.request().query;
  MIRVEST_TRY(limit, count_parameter(query, "limit", kPageDefault, kPageMax));
  // 0 stands for no anchor. With one, the page is bounded by the sequence number of that message,
  // which must be in this channel and not deleted.
  qint64 before = 0;
  if (query.hasQueryItem("before")) {
    MIRVEST_TRY(anchor, message_of(area.store(), access, query.queryItemValue("before")));
    before = anchor->seq;
  }
  // One more than asked tells whether older messages remain.
  MIRVEST_TRY_AS(page, internal, area.store().messages_json(access.channel.id, before, *limit + 1));
  // With a limit of 50, 51 are asked for. If 51 come back, more remain, and the extra one is the
  // first because a page runs from oldest to newest.
  const bool more = page->size() > *limit;
  if (more) page->removeFirst();
  if (auto done = area.store().decorate(*page, access.user_id); !done) {
    return internal(done.error());
  }
  // `oldestId` is what a client passes as `before` to get the next older page; it is null when the
  // page is empty.
  return Response::json(QJsonObject{
      {"messages", *page},
      {"hasMore", more},
      {"oldestId", page->isEmpty() ? QJsonValue() : (*page)[0].toObject()["id"]},
  });
}

Outcome message_context(MessageArea& area, const ChannelAccess& access,
                        const RequestContext& context) {
  if (!holds(access.permissions, Permission::ReadMessageHistory)) return forbidden();
  const QUrlQuery& query = context.request().query;
  // Either side may be 0, for example to show just the target and what follows it.
  MIRVEST_TRY(before, count_parameter(query, "before", kContextDefault, kContextMax, 0));
  MIRVEST_TRY(after, count_parameter(query, "after", kContextDefault, kContextMax, 0));
  MIRVEST_TRY(target, message_of(area.store(), access, context.param("messageId")));
  bool has_older = false;
  // Only the older side reports whether more messages remain; the answer says nothing about newer
  // ones.
  MIRVEST_TRY_AS(
      ids, internal,
      area.store().ids_around(access.channel.id, target->seq, *before, *after, &has_older));
  MIRVEST_TRY(messages, messages_by_ids(area, *ids, access.user_id));
  return Response::json(
      QJsonObject{{"messages", *messages}, {"hasOlder", has_older}, {"messageId", target->id}});
}

Outcome search(MessageArea& area, const ChannelAccess& access, const RequestContext& context) {
  if (!holds(access.permissions, Permission::ReadMessageHistory)) return forbidden();
  const QUrlQuery& query = context.request().query;
  // Full decoding turns escapes such as %23 into the character typed. A plus sign stays a plus
  // sign, so clients must send spaces as %20.
  const QString text = query.queryItemValue("q", QUrl::FullyDecoded).trimmed();
  // Measured after trimming, so two letters surrounded by blanks are still too short.
  if (text.size() < kSearchMinLength) {
    return ApiError::of(400, "messages.search_query_too_short", {{"minLength", kSearchMinLength}});
  }
  MIRVEST_TRY(limit, count_parameter(query, "limit", kSearchDefault, kSearchMax));
  std::optional<QString> author;
  if (query.hasQueryItem("authorId")) {
    const QString id = query.queryItemValue("authorId").toLower();
    if (QUuid::fromString(id).isNull()) return request_invalid("authorId", "not_an_id");
    author = id;
  }
  qint64 before = 0;
  if (query.hasQueryItem("beforeMessageId")) {
    MIRVEST_TRY(anchor, message_of(area.store(), access, query.queryItemValue("beforeMessageId")));
    before = anchor->seq;
  }
  MIRVEST_TRY_AS(ids, internal,
                 area.store().search(access.channel.id, text, author, before, *limit + 1));
  // The extra result is dropped from the end here, because matches run from newest to oldest. With
  // a limit of 25 and 26 ids found, the 25th becomes the `beforeMessageId` of the next call; null
  // means there is nothing further.
  const bool more = ids->size() > *limit;
  if (more) ids->removeLast();
  MIRVEST_TRY(messages, messages_by_ids(area, *ids, access.user_id));
  return Response::json(QJsonObject{
      {"messages", *messages},
      {"beforeMessageId", more ? QJsonValue(ids->last()) : QJsonValue()},
  });
}

Outcome edit_message(MessageArea& area, const ChannelAccess& access,
                     const RequestContext& context) {
  MIRVEST_TRY(message, message_of(area.store(), access, context.param("messageId")));
  // Only the author may edit. ManageMessages, which is enough for deleting, gives no right to
  // change someone's words.
  if (message->author_id != access.user_id) return forbidden();
  MIRVEST_TRY(body, context.json_object());
  // The stored message is read before the edit for two facts: whether it has files, which allows
  // blank text, and which link its preview belongs to.
  MIRVEST_TRY_AS(current, internal, area.store().message_json(message->id));
  QJsonObject decorated_current = *current;
  if (auto done = area.store().decorate(decorated_current, access.user_id); !done) {
    return internal(done.error());
  }
  const bool has_files = !decorated_current["attachments"].toArray().isEmpty();
  MIRVEST_TRY(content, content_from(*body, has_files));
  if (auto edited = area.store().edit_message(message->id, *content); !edited) {
    return internal(edited.error());
  }
  // A stored preview whose link left the text goes with it; asked for, it goes anyway.
  const QJsonValue preview = decorated_current["linkPreview"];
  // An edit can keep or clear a preview but does not fetch one. A preview stays when the new text
  // still contains its exact address.
  if (body->value("suppressLinkPreview").toBool(false) ||
      (preview.isObject() && !content->contains(preview["url"].toString()))) {
    if (auto cleared = area.store().set_link_preview(message->id, std::nullopt); !cleared) {
      return internal(cleared.error());
    }
  }
  // Published after both writes, so readers get the new text together with the final state of the
  // preview.
  area.publish_updated(access.server.id, access.channel.id, message->id);
  return decorated(area, message->id, access.user_id);
}

Outcome delete_message(MessageArea& area, const ChannelAccess& access,
                       const RequestContext& context) {
  MIRVEST_TRY(message, message_of(area.store(), access, context.param("messageId")));
  // The author needs no permission to delete; anybody else needs ManageMessages.
  if (message->author_id != access.user_id &&
      !holds(access.permissions, Permission::ManageMessages)) {
    return forbidden();
  }
  if (auto deleted = area.store().delete_message(message->id); !deleted) {
    return internal(deleted.error());
  }
  // The event carries ids only. Repeating the request finds a deleted message and answers 404, so
  // no second event goes out.
  area.publish_to_viewers(access.server.id, access.channel.id, kMessageDeleted,
                          {{"channelId", access.channel.id}, {"messageId", message->id}});
  return Response::empty(204);
}

Outcome reactions_answer(MessageArea& area, const ChannelAccess& access,
                         const QString& message_id) {
  // The list is read again for the caller and sent whether or not the call changed anything, so a
  // client can simply replace its own copy.
  MIRVEST_TRY_AS(reactions, internal, area.store().reactions_json(message_id, access.user_id));
  return Response::json(QJsonObject{{"reactions", *reactions}});
}

Outcome set_own_reaction(MessageArea& area, const ChannelAccess& access,
                         const RequestContext& context, bool add) {
  MIRVEST_TRY(message, message_of(area.store(), access, context.param("messageId")));
  // Needed only for adding: someone who has lost AddReactions can still withdraw a reaction.
  if (add && !holds(access.permissions, Permission::AddReactions)) return forbidden();
  MIRVEST_TRY(reaction, reaction_from_body(context, area.emoji_lookup(), access, add));
  MIRVEST_TRY_AS(changed, internal,
                 add ? area.store().add_reaction(message->id, access.user_id, *reaction)
                     : area.store().remove_reaction(message->id, access.user_id, reaction->key()));
  // Repeating a request that changes nothing gives the same answer but sends no event and does not
  // notify the observer again.
  if (*changed) {
    area.publish_reactions(access.server.id, access.channel.id, message->id);
    if (add) {
      area.observer().reaction_added(access.server.id, access.channel.id, message->id,
                                     message->author_id, access.user_id);
    }
  }
  return reactions_answer(area, access, message->id);
}

Outcome remove_user_reaction(MessageArea& area, const ChannelAccess& access,
                             const RequestContext& context) {
  MIRVEST_TRY(message, message_of(area.store(), access, context.param("messageId")));
  // Lowered before it is compared with the caller's own id, because a match removes the need for
  // ManageReactions.
  const QString user_id = context.param("userId").toLower();
  if (user_id != access.user_id && !holds(access.permissions, Permission::ManageReactions)) {
    return forbidden();
  }
  MIRVEST_TRY(reaction, reaction_from_body(context, area.emoji_lookup(), access, false));
  MIRVEST_TRY_AS(changed, internal,
                 area.store().remove_reaction(message->id, user_id, reaction->key()));
  // A user without this reaction is no error: nothing is published and the answer holds the list
  // as it stands.
  if (*changed) area.publish_reactions(access.server.id, access.channel.id, message->id);
  return reactions_answer(area, access, message->id);
}

Outcome clear_reactions(MessageArea& area, const ChannelAccess& access,
                        const RequestContext& context) {
  MIRVEST_TRY(message, message_of(area.store(), access, context.param("messageId")));
  if (!holds(access.permissions, Permission::ManageReactions)) return forbidden();
  if (auto cleared = area.store().clear_reactions(message->id); !cleared) {
    return internal(cleared.error());
  }
  // The store does not tell whether there was anything to clear, so readers get an event even when
  // the message had no reactions.
  area.publish_reactions(access.server.id, access.channel.id, message->id);
  return Response::empty(204);
}

Outcome reaction_details(MessageArea& area, const ChannelAccess& access,
                         const RequestContext& context) {
  MIRVEST_TRY(message, message_of(area.store(), access, context.param("messageId")));
  const QUrlQuery& query = context.request().query;
  // Without a reaction in the query the key stays empty and the details are not narrowed to one
  // reaction.
  std::optional<QString> key;
  if (query.hasQueryItem("unicodeEmoji") || query.hasQueryItem("customEmojiId")) {
    const auto item = [&](const char* name) -> std::optional<QString> {
      if (!query.hasQueryItem(name)) return std::nullopt;
      // Emojis arrive percent-encoded; %F0%9F%91%8D, for instance, has to become the thumbs-up
      // sign before it can match.
      return query.queryItemValue(name, QUrl::FullyDecoded);
    };
    // Passing false lets someone look up a custom emoji that has been deleted since, or one that
    // belongs to another server.
    MIRVEST_TRY(reaction, reaction_of(item("unicodeEmoji"), item("customEmojiId"),
                                      area.emoji_lookup(), access, false));
    key = reaction->key();
  }
  MIRVEST_TRY_AS(details, internal,
                 area.store().reaction_details(message->id, access.user_id, key));
  return Response::json(QJsonObject{{"reactions", *details}});
}

Outcome set_pin(MessageArea& area, const ChannelAccess& access, const RequestContext& context,
                bool pinned) {
  // Pinning shares ManageMessages with deleting, and it is tested before the message is looked up.
  // Being the author does not help here.
  if (!holds(access.permissions, Permission::ManageMessages)) return forbidden();
  MIRVEST_TRY(message, message_of(area.store(), access, context.param("messageId")));
  if (auto set = area.store().set_pinned(message->id, pinned); !set) return internal(set.error());
  // Sent even if the message already had this pin state.
  area.publish_updated(access.server.id, access.channel.id, message->id);
  return decorated(area, message->id, access.user_id);
}

Outcome pins(MessageArea& area, const ChannelAccess& access, const RequestContext&) {
  if (!holds(access.permissions, Permission::ReadMessageHistory)) return forbidden();
  // The pins are not paged, and the answer is a bare array instead of an object.
  MIRVEST_TRY_AS(ids, internal, area.store().pinned_ids(access.channel.id));
  MIRVEST_TRY(messages, messages_by_ids(area, *ids, access.user_id));
  return Response::json(*messages);
}

Outcome report(MessageArea& area, const ChannelAccess& access, const RequestContext& context) {
  MIRVEST_TRY(message, message_of(area.store(), access, context.param("messageId")));
  if (message->author_id == access.user_id) {
    return ApiError::of(403, "messages.self_report_forbidden");
  }
  std::optional<QString> reason;
  // The body is optional, so an empty one skips the JSON parsing. A blank reason is treated as
  // none.
  if (!context.request().body.trimmed().isEmpty()) {
    MIRVEST_TRY(body, context.json_object());
    MIRVEST_TRY(given, http::JsonFields(*body).optional_string("reason"));
    if (given->has_value() && !(*given)->trimmed().isEmpty()) reason = (*given)->trimmed();
  }
  // Applies to the trimmed reason, and an overlong one is refused before anything is stored.
  if (reason && reason->size() > kReportReasonMax) {
    return ApiError::of(400, "messages.report_reason_too_long", {{"maxLength", kReportReasonMax}});
  }
  MIRVEST_TRY_AS(added, internal, area.store().add_report(message->id, access.user_id, reason));
  // The store answers false when this user has already reported the message.
  if (!*added) return ApiError::of(409, "messages.report_already_exists");
  return Response::empty(204);
}

Outcome read_state(MessageArea& area, const ChannelAccess& access, const RequestContext& context) {
  MIRVEST_TRY(body, context.json_object());
  MIRVEST_TRY(
      id, http::JsonFields(*body).required_string(
              "lastReadMessageId", http::errors::invalid_request("required", "lastReadMessageId")));
  MIRVEST_TRY(message, message_of(area.store(), access, *id));
  // The id goes together with the message's sequence number, which gives its place in the channel.
  // Since message_of found it, the message belongs to this channel and is not deleted.
  if (auto marked =
          area.servers().mark_read(access.user_id, access.channel.id, message->id, message->seq);
      !marked) {
    return internal(marked.error());
  }
  MIRVEST_TRY_AS(
      state, internal,
      area.servers().read_state_json(access.server.id, access.channel.id, access.user_id));
  return Response::json(*state);
}

// Needs no permission beyond viewing the channel, unlike the routes that return messages.
Outcome own_read_state(MessageArea& area, const ChannelAccess& access, const RequestContext&) {
  MIRVEST_TRY_AS(
      state, internal,
      area.servers().read_state_json(access.server.id, access.channel.id, access.user_id));
  return Response::json(*state);
}

Outcome attachment_session(MessageArea& area, const ChannelAccess& access,
                           const RequestContext& context) {
  if (auto refused = send_check(area.servers(), access)) return *refused;
  MIRVEST_TRY(body, context.json_object());
  const http::JsonFields fields(*body);
  MIRVEST_TRY(name, fields.optional_string("fileName"));
  MIRVEST_TRY(type, fields.optional_string("contentType"));
  // JSON numbers are doubles, so 1024 passes and 10.5 is refused here. Other size rules belong to
  // the storage, whose errors session_error translates.
  const QJsonValue size = body->value("size");
  if (!size.isDouble() || size.toDouble() != std::floor(size.toDouble())) {
    return request_invalid("size", "whole_number_expected");
  }
  // The owner and the channel recorded here are what attachments_from compares when the file is
  // sent, so an upload cannot be used by another user or in another channel.
  auto session = area.storage().create_session(
      {storage::Purpose::attachment, access.user_id, access.channel.id, name->value_or(QString()),
       type->value_or(QStringLiteral("application/octet-stream")),
       static_cast<qint64>(size.toDouble())});
  if (!session) return session_error(session.error());
  return Response::json(session->to_json());
}

Outcome access_url(MessageArea& area, const ChannelAccess& access, const RequestContext& context) {
  if (!holds(access.permissions, Permission::ReadMessageHistory)) return forbidden();
  MIRVEST_TRY(message, message_of(area.store(), access, context.param("messageId")));
  // Searched within this message, which was itself found within this channel. An attachment id
  // from elsewhere is therefore not found, and the access checks above cannot be bypassed by
  // mixing ids.
  auto attachment =
      area.store().find_attachment(message->id, context.param("attachmentId").toLower());
  if (!attachment) return internal(attachment.error());
  if (!attachment->has_value()) return ApiError::of(404, "messages.message_not_found");
  return Response::json(QJsonObject{{"url", area.storage().access_url((*attachment)->object_key)}});
}

}  // namespace

// Starts with an observer that does nothing, so messages can be handled before a real one is set.
MessageArea::MessageArea(ServerStore& servers, MessageStore& messages,
                         storage::ObjectStore& storage, hub::Hub& hub)
    : servers_(servers),
      messages_(messages),
      storage_(storage),
      hub_(hub),
      observer_(std::make_shared<MessageObserver>()) {}

void MessageArea::set_observer(std::shared_ptr<MessageObserver> observer) {
  // Null puts the do-nothing observer back. `observer_` is thus never null, and the handlers call
  // it without a test.
  observer_ = observer ? std::move(observer) : std::make_shared<MessageObserver>();
}

std::optional<QSet<QString>> MessageArea::viewers(const servers::ServerRecord& server,
                                                  const QString& channel_id) {
  // Starts from the users now in the server's hub group, so it covers connected users and not the
  // whole membership.
  auto viewers =
      servers_.viewers(server, channel_id, hub_.users_in_group(hub::Hub::server_group(server.id)));
  // A failure is logged and given as nullopt, which is different from an empty set. Callers then
  // send nothing, so an error cannot show a message to someone who may not read the channel.
  if (!viewers) {
    qWarning("messages: the readers of a channel event: %s", qPrintable(viewers.error().text));
    return std::nullopt;
  }
  return *viewers;
}

void MessageArea::publish_to_viewers(const QString& server_id, const QString& channel_id,
                                     const QString& target, const QJsonObject& payload) {
  auto server = servers_.find(server_id);
  if (!server || !server->has_value()) return;
  const auto readers = viewers(**server, channel_id);
  if (!readers) return;
  // The same payload goes to all readers, so it must not contain anything worked out for one
  // viewer, other than in a message that has no reactions yet.
  hub_.send_to_group_where(hub::Hub::server_group(server_id), target, {payload},
                           [&](const QString& user_id) { return readers->contains(user_id); });
}

void MessageArea::publish_updated(const QString& server_id, const QString& channel_id,
                                  const QString& message_id) {
  auto server = servers_.find(server_id);
  if (!server || !server->has_value()) return;
  auto base = messages_.message_json(message_id);
  if (!base) return;
  // Decorated once; only the reactions' own marks differ between readers.
  if (!messages_.decorate(*base, QString())) return;
  // Holds the reactions for all readers at once, so the store is not asked again for each user.
  auto reactions = messages_.reactions_for_readers(message_id);
  if (!reactions) return;
  const auto readers = viewers(**server, channel_id);
  if (!readers) return;
  // The first function gives a user's mark, or nullopt to leave that user out. The second builds
  // the payload from the mark alone, so whatever differs between readers has to be expressed in
  // the mark.
  hub_.send_to_group_marked(
      hub::Hub::server_group(server_id), kMessageUpdated,
      [&](const QString& user_id) -> std::optional<QString> {
        if (!readers->contains(user_id)) return std::nullopt;
        return reactions->mark_of(user_id);
      },
      [&](const QString& mark) {
        // Works on a copy, because the base is used again for the next mark.
        QJsonObject message = *base;
        message.insert("reactions", reactions->summaries(mark));
        return QJsonArray{message};
      });
}

// Lighter than publish_updated: it sends the ids and the reaction summaries without reading the
// message itself.
void MessageArea::publish_reactions(const QString& server_id, const QString& channel_id,
                                    const QString& message_id) {
  auto server = servers_.find(server_id);
  if (!server || !server->has_value()) return;
  auto reactions = messages_.reactions_for_readers(message_id);
  if (!reactions) return;
  const auto readers = viewers(**server, channel_id);
  if (!readers) return;
  hub_.send_to_group_marked(
      hub::Hub::server_group(server_id), kReactionUpdated,
      [&](const QString& user_id) -> std::optional<QString> {
        if (!readers->contains(user_id)) return std::nullopt;
        return reactions->mark_of(user_id);
      },
      [&](const QString& mark) {
        return QJsonArray{QJsonObject{{"channelId", channel_id},
                                      {"messageId", message_id},
                                      {"reactions", reactions->summaries(mark)}}};
      });
}

common::Result<QJsonObject, QString> MessageArea::post(const QString& server_id,
                                                       const QString& channel_id,
                                                       const QString& author_id,
                                                       const QString& content) {
  // This entry is for callers inside the service. It checks no permission, send restriction or
  // length, so the caller must have done so, and it takes neither files nor a reply target.
  auto id = messages_.add_message(channel_id, author_id, content, std::nullopt);
  if (!id) return common::fail(id.error().text);
  auto message = messages_.message_json(*id);
  if (!message) return common::fail(message.error().text);
  if (auto done = messages_.decorate(*message, author_id); !done) {
    return common::fail(done.error().text);
  }
  // Follows the order of send_message: stored, then published, then passed to the observer.
  publish_to_viewers(server_id, channel_id, kNewMessage, *message);
  observer_->message_created(server_id, *message);
  return *message;
}

void MessageArea::add_routes(http::Router& router) {
  using http::Method;
  // The placeholder must keep the name channelId in each path, because channel_access reads the
  // channel from it; the handlers likewise depend on messageId.
  const QString channel = QStringLiteral("/api/channels/{channelId}");
  const QString message = channel + "/messages/{messageId}";
  // Fixed paths first: "search" and "attachments" must not be read as message ids.
  add_call(router, *this, Method::get, channel + "/messages/search", search);
  add_call(router, *this, Method::post, channel + "/messages/attachments/upload-session",
           attachment_session);
  add_call(router, *this, Method::get, channel + "/messages", message_page);
  add_call(router, *this, Method::post, channel + "/messages", send_message);
  add_call(router, *this, Method::patch, message, edit_message);
  add_call(router, *this, Method::delete_, message, delete_message);
  add_call(router, *this, Method::get, message + "/context", message_context);
  // The small functions here and below fix the last argument, so that adding and removing share
  // one handler and cannot drift apart.
  add_call(router, *this, Method::put, message + "/reactions/me",
           [](MessageArea& a, const ChannelAccess& c, const RequestContext& r) {
             return set_own_reaction(a, c, r, true);
           });
  add_call(router, *this, Method::delete_, message + "/reactions/me",
           [](MessageArea& a, const ChannelAccess& c, const RequestContext& r) {
             return set_own_reaction(a, c, r, false);
           });
  add_call(router, *this, Method::delete_, message + "/reactions/users/{userId}",
           remove_user_reaction);
  add_call(router, *this, Method::delete_, message + "/reactions", clear_reactions);
  add_call(router, *this, Method::get, message + "/reactions/details", reaction_details);
  add_call(router, *this, Method::put, message + "/pin",
           [](MessageArea& a, const ChannelAccess& c, const RequestContext& r) {
             return set_pin(a, c, r, true);
           });
  add_call(router, *this, Method::delete_, message + "/pin",
           [](MessageArea& a, const ChannelAccess& c, const RequestContext& r) {
             return set_pin(a, c, r, false);
           });
  add_call(router, *this, Method::get, channel + "/pins", pins);
  add_call(router, *this, Method::post, message + "/report", report);
  add_call(router, *this, Method::get, message + "/attachments/{attachmentId}/access-url",
           access_url);
  add_call(router, *this, Method::get, channel + "/read-state", own_read_state);
  add_call(router, *this, Method::put, channel + "/read-state", read_state);
}

}  // namespace mirvest::service::messages
