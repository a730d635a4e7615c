/*
 * Serves the conversation endpoints: direct conversations and groups, their messages, reactions
 * and reports. Handlers for an existing conversation begin with `member_access`, which turns the
 * path into a row and checks membership; those for a single message go on to `live_message`. After
 * the checks a handler changes the store, then tells the hub and the notification center, so
 * nobody hears of a change that was not stored. Helpers return a value or an `ApiError`, and the
 * TRY macros end the handler with that error. One shared `Routes` object holds the dependencies
 * for all of it.
 */
#include "conversations/conversation_routes.h"

#include <QSet>
#include <QUrl>

#include "conversations/conversation_posting.h"
#include "http/json_fields.h"
#include "users/profile_rules.h"
#include "users/user_cards.h"

namespace mirvest::service::conversations {
namespace {

using http::ApiError;
using http::Outcome;
using http::RequestContext;
using http::Response;
namespace types = notifications::types;

// Given by name to `MIRVEST_TRY_AS`, which uses it to turn a store error into the HTTP error the
// handler returns.
ApiError internal(const db::DbError& error) { return http::errors::internal(error.text); }
ApiError forbidden() { return ApiError::of(403, "messages.operation_forbidden"); }
ApiError conversation_not_found() { return ApiError::of(404, "conversations.not_found"); }
ApiError message_not_found() { return ApiError::of(404, "messages.message_not_found"); }
// Used both for a block and for a person who takes direct messages only from friends, so the
// caller cannot tell the two apart.
ApiError blocked() { return ApiError::of(403, "messages.direct_message_blocked"); }

// Measured with `QString::size`, which counts UTF-16 units: an emoji outside the Basic
// Multilingual Plane takes at least two of the 64.
constexpr int kEmojiMaxLength = 64;
constexpr int kPreviewTextMaxLength = 2048;

// A trimmed group name: nullopt for blank; too long is an error.
common::Result<std::optional<QString>, ApiError> name_from(const QJsonObject& body) {
  MIRVEST_TRY(name, http::JsonFields(body).optional_string("name"));
  const QString trimmed = name->value_or(QString()).trimmed();
  // What nullopt leads to is up to the caller: `rename` hands it to the store as the new name,
  // while `add_members` then leaves the name alone.
  if (trimmed.isEmpty()) return std::optional<QString>();
  // The length is taken after trimming, so surrounding spaces never make a name too long.
  if (users::character_count(trimmed) > kNameMaxLength) {
    return common::fail(
        ApiError::of(400, "conversations.name_invalid", {{"maxLength", kNameMaxLength}}));
  }
  return std::optional<QString>(trimmed);
}

// The ids of a list member: UUID strings, duplicates dropped, order kept.
common::Result<QStringList, ApiError> ids_from(const QJsonObject& body, const QString& field) {
  MIRVEST_TRY(list, http::JsonFields(body).optional_array(field));
  QStringList ids;
  for (const QJsonValue& value : list->value_or(QJsonArray())) {
    const auto id = users::uuid_of(value.toString());
    // `toString` gives an empty string for a number or an object, so the type is tested along with
    // the parsed id. One bad entry refuses the whole list instead of being dropped.
    if (!value.isString() || !id) {
      return common::fail(http::errors::invalid_request("id_invalid", field));
    }
    if (!ids.contains(*id)) ids.append(*id);
  }
  return ids;
}

// Trimmed message content: required unless `may_be_empty`, at most 4000 characters.
common::Result<QString, ApiError> content_from(const QJsonObject& body, bool may_be_empty) {
  const QJsonValue value = body.value("content");
  // A missing or null content goes on as empty text and meets the required rule below; another
  // type is invalid at once. So null gives `content_required` unless empty is allowed, and the
  // number 5 gives `content_invalid` either way.
  if (!value.isUndefined() && !value.isNull() && !value.isString()) {
    return common::fail(ApiError::of(400, "messages.content_invalid"));
  }
  const QString content = value.toString().trimmed();
  if (content.isEmpty() && !may_be_empty) {
    return common::fail(ApiError::of(400, "messages.content_required"));
  }
  if (users::character_count(content) > kContentMaxLength) {
    return common::fail(
        ApiError::of(400, "messages.content_invalid", {{"maxLength", kContentMaxLength}}));
  }
  return content;
}

bool is_web_address(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  return url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http") &&
         !url.host().isEmpty() && text.size() <= kPreviewTextMaxLength;
}

// The link preview asked for with a message: the sender names the link (a web address); the
// texts and picture are what this service fetched for it, or there is no preview.
common::Result<QJsonValue, ApiError> link_preview_from(
    const QJsonObject& body, const previews::FetchedPreviewLookup& fetched) {
  // Looked at first, so a suppressed preview hides even a malformed `linkPreview`. A value that is
  // not a boolean counts as not suppressed.
  if (body.value("suppressLinkPreview").toBool(false)) return QJsonValue();
  const QJsonValue value = body.value("linkPreview");
  if (value.isUndefined() || value.isNull()) return QJsonValue();
  const QJsonObject given = value.toObject();
  if (!value.isObject() || !is_web_address(given.value("url").toString())) {
    return common::fail(http::errors::invalid_request("link_preview_invalid", "linkPreview"));
  }
  const QString url = given.value("url").toString();
  // The lookup may be unset. That and a link with no fetched preview both give a null preview, and
  // the message is still sent.
  const auto found = fetched ? fetched(url) : std::nullopt;
  if (!found) return QJsonValue();
  QJsonObject preview{{"url", url}};
  // A text that is absent or not a string is stored as null, so every preview built here has the
  // same five members.
  for (const char* name : {"siteName", "title", "description"}) {
    const QJsonValue text = found->value(QLatin1String(name));
    preview.insert(
        QLatin1String(name),
        text.isString() ? QJsonValue(text.toString().left(kPreviewTextMaxLength)) : QJsonValue());
  }
  const QString image = found->value("imageUrl").toString();
  // A picture address that fails the test costs only the picture, not the preview.
  preview.insert("imageUrl", is_web_address(image) ? QJsonValue(image) : QJsonValue());
  return QJsonValue(preview);
}

// The reaction a body or query names: exactly one of `unicodeEmoji` and `customEmojiId`.
struct ReactionRequest {
  std::optional<QString> unicode;
  std::optional<QString> custom_id;
};

common::Result<ReactionRequest, ApiError> reaction_request(const QJsonValue& unicode,
                                                           const QJsonValue& custom) {
  // Blank values count as absent, so a `unicodeEmoji` of spaces next to a `customEmojiId` is a
  // custom reaction, not a conflict.
  const bool has_unicode = unicode.isString() && !unicode.toString().trimmed().isEmpty();
  const bool has_custom = custom.isString() && !custom.toString().isEmpty();
  // Equal flags cover both refusals at once: both false means that no emoji was named, both true
  // that two were.
  if (has_unicode == has_custom) {
    return common::fail(http::errors::invalid_request("exactly_one_emoji", "unicodeEmoji"));
  }
  ReactionRequest request;
  if (has_unicode) {
    const QString emoji = unicode.toString().trimmed();
    // The text is trimmed already, so a space found here stands inside it, as in "a b".
    if (emoji.size() > kEmojiMaxLength || emoji.contains(u' ')) {
      return common::fail(http::errors::invalid_request("emoji_invalid", "unicodeEmoji"));
    }
    request.unicode = emoji;
  } else {
    const auto id = users::uuid_of(custom.toString());
    // A malformed id gets the same answer that an unknown custom emoji gets when a reaction is
    // added.
    if (!id) return common::fail(ApiError::of(404, "emojis.not_found"));
    request.custom_id = *id;
  }
  return request;
}

struct Access {
  ConversationRow conversation;
};

// One instance answers all requests. Its only member is the dependencies, so nothing is carried
// from one request to the next here; what a handler learns stays in its local variables.
class Routes {
 public:
  explicit Routes(ConversationRouteDependencies d) : d_(std::move(d)) {}

  static void add_to(http::Router& router, const std::shared_ptr<Routes>& self) {
    using M = http::Method;
    const auto user = http::Access::user;
    // Registers one handler under `Access::user`. The handlers read the user id from
    // `context.principal()` without a check of their own, so a route added with weaker access
    // would break that assumption.
    auto route = [&](M method, const char* path,
                     Outcome (Routes::*handler)(const RequestContext&)) {
      router.add(method, QString::fromLatin1(path), user,
                 [self, handler](const RequestContext& c) { return ((*self).*handler)(c); });
    };
    route(M::get, "/api/conversations", &Routes::list);
    route(M::post, "/api/conversations/direct/{userId}", &Routes::open_direct);
    route(M::post, "/api/conversations/group", &Routes::create_group);
    route(M::get, "/api/conversations/{conversationId}", &Routes::get);
    route(M::patch, "/api/conversations/{conversationId}", &Routes::rename);
    route(M::post, "/api/conversations/{conversationId}/members", &Routes::add_members);
    route(M::delete_, "/api/conversations/{conversationId}/members/me", &Routes::leave);
    route(M::post, "/api/conversations/{conversationId}/attachments/upload-session",
          &Routes::attachment_session);
    route(M::get, "/api/conversations/{conversationId}/messages", &Routes::messages);
    route(M::post, "/api/conversations/{conversationId}/messages", &Routes::send);
    route(M::get, "/api/conversations/{conversationId}/messages/{messageId}/context",
          &Routes::context);
    route(M::patch, "/api/conversations/{conversationId}/messages/{messageId}", &Routes::edit);
    route(M::delete_, "/api/conversations/{conversationId}/messages/{messageId}", &Routes::remove);
    route(M::post, "/api/conversations/{conversationId}/messages/{messageId}/report",
          &Routes::report);
    route(M::put, "/api/conversations/{conversationId}/messages/{messageId}/reactions/me",
          &Routes::react);
    route(M::delete_, "/api/conversations/{conversationId}/messages/{messageId}/reactions/me",
          &Routes::unreact);
    route(M::delete_, "/api/conversations/{conversationId}/messages/{messageId}/reactions",
          &Routes::clear_reactions);
    route(M::get, "/api/conversations/{conversationId}/messages/{messageId}/reactions/details",
          &Routes::reaction_details);
  }

  Outcome list(const RequestContext& context) {
    MIRVEST_TRY_AS(list, internal, d_.conversations.list_json(context.principal().user_id));
    return Response::json(*list);
  }

  Outcome get(const RequestContext& context) {
    MIRVEST_TRY(conversation, member_access(context));
    return summary(conversation->id, context.principal().user_id, 200);
  }

  // The pair's direct conversation, made on first use. An existing one opens whatever the
  // settings are now; a new one needs no block between the two and, when the other person
  // takes direct messages only from friends, a friendship.
  Outcome open_direct(const RequestContext& context) {
    const QString me = context.principal().user_id;
    // A malformed id answers like an unknown user. The parsed id, not the raw path text, is what
    // the check for oneself below compares.
    const auto other_id = users::uuid_of(context.param("userId"));
    if (!other_id) return ApiError::of(404, "users.not_found");
    if (*other_id == me) return ApiError::of(400, "conversations.direct_self");
    MIRVEST_TRY_AS(other, internal, d_.users.find_by_id(*other_id));
    // A banned person answers like an unknown one. This stands before the look for an existing
    // conversation, so the route does not open one with a banned person even if the pair has one.
    if (!other->has_value() || (*other)->platform_banned) {
      return ApiError::of(404, "users.not_found");
    }
    MIRVEST_TRY_AS(existing, internal, d_.conversations.direct_between(me, *other_id));
    // Returned before `direct_refusal` is asked; the status tells the client whether the
    // conversation was found (200) or made (201).
    if (existing->has_value()) return summary(**existing, me, 200);

    if (auto refusal = direct_refusal(me, **other)) return *refusal;
    MIRVEST_TRY_AS(made, internal, d_.conversations.create_direct(me, *other_id));
    // The other person hears of it with the first message.
    d_.hub.send_to_user(me, QStringLiteral("ConversationUpdated"),
                        {QJsonObject{{"conversationId", *made}}});
    return summary(*made, me, 201);
  }

  Outcome create_group(const RequestContext& context) {
    MIRVEST_TRY(body, context.json_object());
    MIRVEST_TRY(name, name_from(*body));
    MIRVEST_TRY(ids, ids_from(*body, "memberUserIds"));
    const QString me = context.principal().user_id;
    // The creator goes to the store as a separate argument. Dropping the id here also keeps
    // `check_friends` from asking whether the caller is their own friend, and makes a list of only
    // oneself end in `members_required`.
    ids->removeAll(me);
    if (ids->isEmpty()) return ApiError::of(400, "conversations.members_required");
    if (auto refusal = check_friends(me, *ids)) return *refusal;
    MIRVEST_TRY_AS(made, internal, d_.conversations.create_group(me, *ids, *name));
    // Only the invited are notified of being added; the creator is not in this list.
    if (auto told = members_added(*made, me, *ids); !told) return told.error();
    return summary(*made, me, 201);
  }

  // The owner of a group adds friends; adding to a direct conversation makes a new group of
  // the pair and the newcomers, and the direct conversation stays as it was.
  Outcome add_members(const RequestContext& context) {
    MIRVEST_TRY(conversation, member_access(context));
    MIRVEST_TRY(body, context.json_object());
    MIRVEST_TRY(name, name_from(*body));
    MIRVEST_TRY(ids, ids_from(*body, "userIds"));
    const QString me = context.principal().user_id;
    // Ownership matters only for groups: either person of a direct conversation may start a new
    // group from it.
    if (!conversation->is_direct() && conversation->owner_id != me) return forbidden();
    MIRVEST_TRY_AS(current, internal, d_.conversations.member_ids(conversation->id));
    QStringList added;
    // Only newcomers count from here on. With members A and B and a request for B and C, `added`
    // is C alone; a request for B alone is refused below as having nobody to add.
    for (const QString& id : *ids) {
      if (!current->contains(id)) added.append(id);
    }
    if (added.isEmpty()) return ApiError::of(400, "conversations.members_required");
    // Only the newcomers must be friends of the caller. In a direct conversation the other person
    // is carried into the new group without this check.
    if (auto refusal = check_friends(me, added)) return *refusal;

    if (conversation->is_direct()) {
      // With the caller taken out, this holds the other person of the pair. If the pair is the
      // caller and B, and C is added, the new group is made with B and C, and both are notified.
      QStringList members = *current;
      members.removeAll(me);
      MIRVEST_TRY_AS(made, internal, d_.conversations.create_group(me, members + added, *name));
      if (auto told = members_added(*made, me, members + added); !told) return told.error();
      return summary(*made, me, 201);
    }
    if (auto stored = d_.conversations.add_members(conversation->id, added); !stored) {
      return internal(stored.error());
    }
    // Without a name in the request the group keeps the one it has. The rename comes before
    // `members_added`, which reads the conversation again, so that the notices carry the new name.
    if (name->has_value()) {
      if (auto renamed = d_.conversations.rename(conversation->id, *name); !renamed) {
        return internal(renamed.error());
      }
    }
    if (auto told = members_added(conversation->id, me, added); !told) return told.error();
    return summary(conversation->id, me, 200);
  }

  Outcome rename(const RequestContext& context) {
    MIRVEST_TRY(conversation, member_access(context));
    MIRVEST_TRY(body, context.json_object());
    MIRVEST_TRY(name, name_from(*body));
    // Only groups have a name to change. The body has been read by now, so a name that is too long
    // is reported before this.
    if (conversation->is_direct()) return ApiError::of(400, "conversations.not_group");
    if (conversation->owner_id != context.principal().user_id) return forbidden();
    // A blank or missing name is passed on as nullopt rather than refused.
    if (auto renamed = d_.conversations.rename(conversation->id, *name); !renamed) {
      return internal(renamed.error());
    }
    if (auto told = conversation_updated(conversation->id); !told) return told.error();
    return summary(conversation->id, context.principal().user_id, 200);
  }

  Outcome leave(const RequestContext& context) {
    MIRVEST_TRY(conversation, member_access(context));
    if (conversation->is_direct()) return ApiError::of(400, "conversations.not_group");
    const QString me = context.principal().user_id;
    // Called while the user is still a member, so the listener can act on the membership before it
    // is gone. The hook is optional.
    if (d_.member_leaving) d_.member_leaving(conversation->id, me);
    if (auto removed = d_.conversations.remove_member(conversation->id, me); !removed) {
      return internal(removed.error());
    }
    // Ends the user's share in events sent to this conversation's group; the store's member list
    // and the hub's group are separate and both must be changed.
    d_.hub.remove_user_from_group(me, hub::Hub::conversation_group(conversation->id));
    // Sent on its own because `announce_updated` reads the member list, which no longer holds the
    // one who left.
    d_.hub.send_to_user(me, QStringLiteral("ConversationUpdated"),
                        {QJsonObject{{"conversationId", conversation->id}}});
    // The conversation may not outlast the removal of a member, so it is looked up again and the
    // others are told only if it is still there.
    MIRVEST_TRY_AS(still, internal, d_.conversations.find(conversation->id));
    if (still->has_value()) {
      if (auto told = conversation_updated(conversation->id); !told) return told.error();
    }
    return Response::empty(204);
  }

  Outcome attachment_session(const RequestContext& context) {
    MIRVEST_TRY(conversation, member_access(context));
    MIRVEST_TRY(body, context.json_object());
    // The hook is unset when the service has no attachment storage to offer; membership and the
    // JSON body are checked before that is reported.
    if (!d_.attachment_session) return ApiError::of(503, "messages.attachment_storage_unavailable");
    return d_.attachment_session(*body, conversation->id, context.principal().user_id);
  }

  Outcome messages(const RequestContext& context) {
    MIRVEST_TRY(conversation, member_access(context));
    const QUrlQuery& query = context.request().query;
    MIRVEST_TRY(limit, limit_of(query, "limit", kPageDefaultLimit, kPageMaxLimit));
    qint64 before_seq = 0;
    if (query.hasQueryItem("before")) {
      // The page boundary is named by message id and must be a live message of this same
      // conversation, so a deleted one gives 404. Without `before` the sequence number stays 0.
      MIRVEST_TRY(before, live_message(conversation->id, query.queryItemValue("before")));
      before_seq = before->seq;
    }
    const QString me = context.principal().user_id;
    MIRVEST_TRY_AS(page, internal,
                   d_.conversations.messages_json(conversation->id, before_seq, *limit, me));
    QJsonValue oldest_id;
    bool has_more = false;
    // An empty page has no boundary to ask about: it answers with a null `oldestId` and `hasMore`
    // false.
    if (!page->isEmpty()) {
      oldest_id = page->first().toObject().value("id");
      // The first entry is taken as the oldest, which relies on `messages_json` returning older
      // messages first. Its sequence number is read from the row, as the question about earlier
      // messages needs it.
      auto oldest = d_.conversations.find_message(conversation->id, oldest_id.toString());
      if (!oldest || !oldest->has_value()) return http::errors::internal();
      MIRVEST_TRY_AS(more, internal,
                     d_.conversations.has_messages_before(conversation->id, (*oldest)->seq));
      has_more = *more;
    }
    return Response::json(
        QJsonObject{{"messages", *page}, {"hasMore", has_more}, {"oldestId", oldest_id}});
  }

  // The message with up to `before` older and `after` newer live messages around it.
  Outcome context(const RequestContext& context) {
    MIRVEST_TRY(conversation, member_access(context));
    MIRVEST_TRY(message, live_message(conversation->id, context.param("messageId")));
    const QUrlQuery& query = context.request().query;
    // Unlike a page limit, either side may be 0 here, which asks for no messages on that side.
    MIRVEST_TRY(before, limit_of(query, "before", 25, kContextMaxCount));
    MIRVEST_TRY(after, limit_of(query, "after", 25, kContextMaxCount));
    const QString me = context.principal().user_id;
    MIRVEST_TRY_AS(older, internal,
                   d_.conversations.messages_json(conversation->id, message->seq, *before, me));
    MIRVEST_TRY_AS(
        newer, internal,
        d_.conversations.messages_after_json(conversation->id, message->seq, *after, me));
    MIRVEST_TRY_AS(self, internal, d_.conversations.message_json(message->id, me));
    // Joined in reading order: older, the message itself, newer. With messages 10 to 20, message
    // 15 and two asked for on each side, this gives 13, 14, 15, 16, 17, and the questions below
    // are asked about 13 and 17.
    QJsonArray all = *older;
    all.append(*self);
    for (const QJsonValue& value : *newer) all.append(value);
    // Read only in the branch without older messages, where the message itself is the first one
    // shown.
    const qint64 first_seq = older->isEmpty() ? message->seq : 0;
    bool more_before = false;
    if (!older->isEmpty()) {
      auto oldest = d_.conversations.find_message(conversation->id,
                                                  older->first().toObject().value("id").toString());
      if (!oldest || !oldest->has_value()) return http::errors::internal();
      MIRVEST_TRY_AS(more, internal,
                     d_.conversations.has_messages_before(conversation->id, (*oldest)->seq));
      more_before = *more;
    } else {
      // No older messages on the page does not mean that none exist, since `before` may be 0; the
      // store is asked all the same.
      MIRVEST_TRY_AS(more, internal,
                     d_.conversations.has_messages_before(conversation->id, first_seq));
      more_before = *more;
    }
    // Starts at the message itself, which stays the last one shown when there is nothing newer.
    qint64 last_seq = message->seq;
    if (!newer->isEmpty()) {
      auto newest = d_.conversations.find_message(conversation->id,
                                                  newer->last().toObject().value("id").toString());
      if (!newest || !newest->has_value()) return http::errors::internal();
      last_seq = (*newest)->seq;
    }
    MIRVEST_TRY_AS(more_after, internal,
                   d_.conversations.has_messages_after(conversation->id, last_seq));
    return Response::json(QJsonObject{
        {"messages", all}, {"hasMoreBefore", more_before}, {"hasMoreAfter", *more_after}});
  }

  Outcome send(const RequestContext& context) {
    MIRVEST_TRY(conversation, member_access(context));
    MIRVEST_TRY(body, context.json_object());
    const QString me = context.principal().user_id;

    // Attachments are settled before the content because they decide whether the content may be
    // empty.
    MIRVEST_TRY(requested, http::JsonFields(*body).optional_array("attachments"));
    QJsonArray attachments;
    if (requested->has_value() && !(*requested)->isEmpty()) {
      if (!d_.attachments) return ApiError::of(503, "messages.attachment_storage_unavailable");
      // Counted before the resolver runs, so a list over the limit costs no storage look-ups.
      if ((*requested)->size() > kAttachmentLimit) {
        return ApiError::of(400, "messages.attachment_limit_exceeded",
                            {{"limit", kAttachmentLimit}});
      }
      MIRVEST_TRY(resolved, d_.attachments(**requested, conversation->id, me));
      attachments = *resolved;
    }
    // Empty text is accepted only when at least one attachment was resolved.
    MIRVEST_TRY(content, content_from(*body, !attachments.isEmpty()));
    MIRVEST_TRY(preview, link_preview_from(*body, d_.fetched_preview));
    MIRVEST_TRY(reply_field, http::JsonFields(*body).optional_string("replyToMessageId"));
    std::optional<QString> reply_to;
    if (reply_field->has_value()) {
      const auto id = users::uuid_of(**reply_field);
      // A malformed id is given an empty result in place of a look-up, so it ends in the same 404
      // as an unknown or deleted target. Past that check the id is known to be set. The look-up is
      // tied to this conversation, so a reply cannot point into another one.
      MIRVEST_TRY_AS(target, internal,
                     id ? d_.conversations.find_message(conversation->id, *id)
                        : db::DbResult<std::optional<MessageRow>>(std::optional<MessageRow>()));
      if (!target->has_value() || (*target)->deleted) {
        return ApiError::of(404, "messages.reply_target_not_found");
      }
      reply_to = *id;
    }
    // `post_message` does not check blocks itself, so this must stay ahead of it.
    if (auto refusal = pair_blocked(*conversation, me)) return *refusal;

    Posting posting = this->posting();
    auto message =
        post_message(posting, *conversation, me, *content, reply_to, *preview, attachments);
    if (!message) return message.error();
    return Response::json(*message, 201);
  }

  Outcome edit(const RequestContext& context) {
    MIRVEST_TRY(conversation, member_access(context));
    MIRVEST_TRY(message, live_message(conversation->id, context.param("messageId")));
    const QString me = context.principal().user_id;
    // Stricter than clearing reactions: the owner of a group cannot edit another member's message.
    if (message->author_id != me) return forbidden();
    MIRVEST_TRY(body, context.json_object());
    // An edit must leave some text, even when the message has attachments.
    MIRVEST_TRY(content, content_from(*body, false));
    if (auto edited = d_.conversations.edit_message(message->id, *content); !edited) {
      return internal(edited.error());
    }
    MIRVEST_TRY_AS(json, internal, d_.conversations.message_json(message->id, me));
    // `message_json` depends on who is looking, so the event is rendered for each viewer instead
    // of sending the editor's copy to all. If a viewer's rendering fails, that viewer gets an
    // empty object.
    d_.hub.send_to_group_each(hub::Hub::conversation_group(conversation->id),
                              QStringLiteral("ConversationMessageUpdated"),
                              [this, id = message->id](const QString& viewer) {
                                auto seen = d_.conversations.message_json(id, viewer);
                                return seen ? QJsonArray{*seen} : QJsonArray{QJsonObject()};
                              });
    return Response::json(*json);
  }

  Outcome remove(const RequestContext& context) {
    MIRVEST_TRY(conversation, member_access(context));
    MIRVEST_TRY(message, live_message(conversation->id, context.param("messageId")));
    // Only the author may delete; owning the group gives no right to it.
    if (message->author_id != context.principal().user_id) return forbidden();
    if (auto deleted = d_.conversations.delete_message(message->id); !deleted) {
      return internal(deleted.error());
    }
    // The event carries ids only and reads the same for everyone, so one payload serves the whole
    // group.
    d_.hub.send_to_group(
        hub::Hub::conversation_group(conversation->id),
        QStringLiteral("ConversationMessageDeleted"),
        {QJsonObject{{"conversationId", conversation->id}, {"messageId", message->id}}});
    if (auto told = conversation_updated(conversation->id); !told) return told.error();
    return Response::empty(204);
  }

  Outcome report(const RequestContext& context) {
    MIRVEST_TRY(conversation, member_access(context));
    MIRVEST_TRY(message, live_message(conversation->id, context.param("messageId")));
    const QString me = context.principal().user_id;
    // The reason is optional, and so is the body: a blank one stands for an empty object instead
    // of going to the JSON reader.
    MIRVEST_TRY(body, context.request().body.trimmed().isEmpty()
                          ? common::Result<QJsonObject, ApiError>(QJsonObject())
                          : context.json_object());
    MIRVEST_TRY(reason, http::JsonFields(*body).optional_string("reason"));
    std::optional<QString> trimmed;
    // A reason of nothing but spaces is stored as no reason; otherwise the trimmed text is both
    // measured and stored.
    if (reason->has_value() && !(*reason)->trimmed().isEmpty()) trimmed = (*reason)->trimmed();
    if (trimmed && users::character_count(*trimmed) > kReportReasonMaxLength) {
      return ApiError::of(400, "messages.report_reason_too_long",
                          {{"maxLength", kReportReasonMaxLength}});
    }
    if (message->author_id == me) return ApiError::of(400, "messages.self_report_forbidden");
    MIRVEST_TRY_AS(stored, internal, d_.conversations.report(message->id, me, trimmed));
    // The store answers false when this user has reported the message before, which is a conflict
    // and not a failure.
    if (!*stored) return ApiError::of(409, "messages.report_already_exists");
    return Response::empty(204);
  }

  Outcome react(const RequestContext& context) { return change_reaction(context, true); }
  Outcome unreact(const RequestContext& context) { return change_reaction(context, false); }

  // The message's author or the group's owner clears every reaction.
  Outcome clear_reactions(const RequestContext& context) {
    MIRVEST_TRY(conversation, member_access(context));
    MIRVEST_TRY(message, live_message(conversation->id, context.param("messageId")));
    const QString me = context.principal().user_id;
    if (message->author_id != me && conversation->owner_id != me) return forbidden();
    if (auto cleared = d_.conversations.clear_reactions(message->id); !cleared) {
      return internal(cleared.error());
    }
    reactions_updated(conversation->id, message->id);
    return Response::empty(204);
  }

  Outcome reaction_details(const RequestContext& context) {
    MIRVEST_TRY(conversation, member_access(context));
    MIRVEST_TRY(message, live_message(conversation->id, context.param("messageId")));
    const QUrlQuery& query = context.request().query;
    std::optional<Reaction> only;
    // Without either parameter the details cover all reactions. Once one is present, the rules for
    // naming a reaction apply, so giving both, or a blank one, is an error rather than an
    // unfiltered list.
    if (query.hasQueryItem("unicodeEmoji") || query.hasQueryItem("customEmojiId")) {
      MIRVEST_TRY(request,
                  reaction_request(
                      query.hasQueryItem("unicodeEmoji")
                          ? QJsonValue(query.queryItemValue("unicodeEmoji", QUrl::FullyDecoded))
                          : QJsonValue(),
                      query.hasQueryItem("customEmojiId")
                          ? QJsonValue(query.queryItemValue("customEmojiId", QUrl::FullyDecoded))
                          : QJsonValue()));
      // The filter needs only kind and key, so the custom emoji's own data is left empty.
      only = request->unicode ? Reaction{"unicode", *request->unicode, {}}
                              : Reaction{"custom", *request->custom_id, {}};
    }
    auto details =
        d_.conversations.reaction_details_json(message->id, context.principal().user_id, only);
    if (!details) return internal(details.error());
    return Response::json(QJsonObject{{"reactions", *details}});
  }

 private:
  // Adding and removing share this path and differ in two checks: only adding looks up the custom
  // emoji and only adding is stopped by a block. A reaction can therefore still be withdrawn after
  // its emoji is gone or a block was set.
  Outcome change_reaction(const RequestContext& context, bool add) {
    MIRVEST_TRY(conversation, member_access(context));
    MIRVEST_TRY(message, live_message(conversation->id, context.param("messageId")));
    MIRVEST_TRY(body, context.json_object());
    MIRVEST_TRY(request,
                reaction_request(body->value("unicodeEmoji"), body->value("customEmojiId")));
    const QString me = context.principal().user_id;
    Reaction reaction;
    if (request->unicode) {
      reaction = {QStringLiteral("unicode"), *request->unicode, {}};
    } else {
      reaction = {QStringLiteral("custom"), *request->custom_id, {}};
      if (add) {
        // Asked with the user's id, so the answer may depend on who reacts. An unset hook counts
        // as an emoji that was not found.
        const auto emoji = d_.custom_emoji ? d_.custom_emoji(*request->custom_id, me)
                                           : std::optional<QJsonObject>();
        if (!emoji) return ApiError::of(404, "emojis.not_found");
        reaction.custom_emoji = *emoji;
      }
    }
    if (add) {
      if (auto refusal = pair_blocked(*conversation, me)) return *refusal;
    }
    MIRVEST_TRY_AS(changed, internal,
                   add ? d_.conversations.add_reaction(message->id, me, reaction)
                       : d_.conversations.remove_reaction(message->id, me, reaction));
    // False means that the store had nothing to change, as when the same reaction is added twice.
    // Nobody is told then, so repeating a request does not repeat the notification.
    if (*changed) {
      reactions_updated(conversation->id, message->id);
      if (add) {
        notifications::NewNotification notice;
        notice.user_id = message->author_id;
        notice.type = QString::fromLatin1(types::conversation_message_reacted);
        notice.actor_id = me;
        notice.conversation_id = conversation->id;
        notice.conversation_name = conversation_name(*conversation, me);
        notice.conversation_message_id = message->id;
        // A custom emoji is shown by its name between colons, so one named "wave" becomes
        // ":wave:"; a Unicode emoji is its own key.
        notice.body = reaction.kind == u"unicode"
                          ? reaction.key
                          : u':' + reaction.custom_emoji.value("name").toString() + u':';
        if (auto sent = d_.notifications.notify(notice); !sent) return internal(sent.error());
      }
    }
    // Read after the change and sent even when nothing changed, so the client gets the current
    // state either way.
    MIRVEST_TRY_AS(reactions, internal, d_.conversations.reactions_json(message->id, me));
    return Response::json(QJsonObject{{"reactions", *reactions}});
  }

  // Everyone in the group gets the reactions as they see them.
  void reactions_updated(const QString& conversation_id, const QString& message_id) {
    d_.hub.send_to_group_each(
        hub::Hub::conversation_group(conversation_id),
        QStringLiteral("ConversationMessageReactionUpdated"),
        [this, conversation_id, message_id](const QString& viewer) {
          // A failed read gives this viewer an empty list.
          auto reactions = d_.conversations.reactions_json(message_id, viewer);
          return QJsonArray{QJsonObject{{"conversationId", conversation_id},
                                        {"messageId", message_id},
                                        {"reactions", reactions ? *reactions : QJsonArray()}}};
        });
  }

  // The conversation of the path, which the caller must be a member of.
  common::Result<ConversationRow, ApiError> member_access(const RequestContext& context) {
    // A malformed or unknown id answers 404, while a conversation that exists without the caller
    // in it answers 403.
    const auto id = users::uuid_of(context.param("conversationId"));
    if (!id) return common::fail(conversation_not_found());
    MIRVEST_TRY_AS(found, internal, d_.conversations.find(*id));
    if (!found->has_value()) return common::fail(conversation_not_found());
    MIRVEST_TRY_AS(member, internal, d_.conversations.is_member(*id, context.principal().user_id));
    if (!*member) return common::fail(forbidden());
    // The row is a copy from this moment. Later changes to the store do not reach it, so after a
    // rename or a change of members callers go on with its id and read the rest anew.
    return **found;
  }

  // Finds a message by the text of its id within one conversation. The conversation id is part of
  // the look-up, so membership in one conversation gives no way to a message of another.
  // Malformed, unknown and deleted messages all answer 404, which is also why a deleted message
  // can no longer be edited, reported or reacted to.
  common::Result<MessageRow, ApiError> live_message(const QString& conversation_id,
                                                    const QString& text) {
    const auto id = users::uuid_of(text);
    if (!id) return common::fail(message_not_found());
    MIRVEST_TRY_AS(found, internal, d_.conversations.find_message(conversation_id, *id));
    if (!found->has_value() || (*found)->deleted) return common::fail(message_not_found());
    return **found;
  }

  // Reads a count from the query: `fallback` when it is absent, an error when it is no number or
  // out of range. Nothing is cut down to fit: with a `most` of 100, 101 is refused, and the error
  // names 100 as `max`.
  common::Result<int, ApiError> limit_of(const QUrlQuery& query, const char* name, int fallback,
                                         int most) {
    if (!query.hasQueryItem(QLatin1String(name))) return fallback;
    bool ok = false;
    const int value = query.queryItemValue(QLatin1String(name)).toInt(&ok);
    // Zero is refused only for the parameter called "limit", since a page of no messages has no
    // use; `before` and `after` in `context` may be 0.
    if (!ok || value < 0 || (value == 0 && QLatin1String(name) == u"limit") || value > most) {
      ApiError error = http::errors::invalid_request("out_of_range", QLatin1String(name));
      error.metadata.insert("max", most);
      return common::fail(error);
    }
    return value;
  }

  // The JSON is made for one viewer, so a result must not be handed to another user.
  Outcome summary(const QString& conversation_id, const QString& viewer, int status) {
    MIRVEST_TRY_AS(json, internal, d_.conversations.summary_json(conversation_id, viewer));
    return Response::json(*json, status);
  }

  // Why a new direct conversation with `other` is refused, if it is.
  std::optional<ApiError> direct_refusal(const QString& me, const users::User& other) {
    // The block is asked about first and holds whatever the other person's settings are. A store
    // failure is returned as a refusal too, so nullopt means that the checks ran and passed.
    auto blocked_pair = d_.friends.blocked_either(me, other.id);
    if (!blocked_pair) return internal(blocked_pair.error());
    if (*blocked_pair) return blocked();
    // The friendship is looked up only when the other person does not take messages from everyone.
    if (!other.allow_dms_from_non_friends) {
      auto friends = d_.friends.are_friends(me, other.id);
      if (!friends) return internal(friends.error());
      if (!*friends) return blocked();
    }
    return std::nullopt;
  }

  // In a direct conversation a block on either side stops messages and reactions.
  std::optional<ApiError> pair_blocked(const ConversationRow& conversation, const QString& me) {
    // Nullopt lets the caller go on, as it does for any group. A failed look-up comes back as an
    // error, so an unanswered question never lets a write through.
    auto blocked_pair = direct_pair_blocked(d_.conversations, d_.friends, conversation, me);
    if (!blocked_pair) return internal(blocked_pair.error());
    if (*blocked_pair) return blocked();
    return std::nullopt;
  }

  // Groups are made with friends only.
  std::optional<ApiError> check_friends(const QString& me, const QStringList& ids) {
    // Stops at the first id that fails, in the order of the request, and names it in the error.
    // The callers run this before they touch the store, so one unsuitable person means that no
    // group is made and nobody is added.
    for (const QString& id : ids) {
      auto user = d_.users.find_by_id(id);
      if (!user) return internal(user.error());
      if (!user->has_value() || (*user)->platform_banned) {
        return ApiError::of(404, "users.not_found", {{"userId", id}});
      }
      auto friends = d_.friends.are_friends(me, id);
      if (!friends) return internal(friends.error());
      if (!*friends) return ApiError::of(403, "conversations.member_not_friend", {{"userId", id}});
    }
    return std::nullopt;
  }

  // A `Posting` holds only references, so it is cheap to make for each call. The shared functions
  // take it by non-const reference, which is why callers keep it in a named variable instead of
  // passing the result directly.
  Posting posting() { return {d_.conversations, d_.users, d_.notifications, d_.hub}; }

  QString conversation_name(const ConversationRow& conversation, const QString& actor_id) {
    Posting posting = this->posting();
    return notice_name(posting, conversation, actor_id);
  }

  common::Status<ApiError> conversation_updated(const QString& conversation_id) {
    Posting posting = this->posting();
    return announce_updated(posting, conversation_id);
  }

  common::Status<ApiError> members_added(const QString& conversation_id, const QString& actor_id,
                                         const QStringList& added) {
    // Read again rather than taken from the caller, because the conversation may just have been
    // made or renamed. The change is stored by now, so not finding it is an internal error and not
    // a 404.
    auto conversation = d_.conversations.find(conversation_id);
    if (!conversation || !conversation->has_value()) return common::fail(http::errors::internal());
    for (const QString& member : added) {
      notifications::NewNotification notice;
      notice.user_id = member;
      notice.type = QString::fromLatin1(types::conversation_member_added);
      notice.actor_id = actor_id;
      notice.conversation_id = conversation_id;
      notice.conversation_name = conversation_name(**conversation, actor_id);
      if (auto sent = d_.notifications.notify(notice); !sent) {
        return common::fail(internal(sent.error()));
      }
    }
    // The notices go to the newcomers alone, while this event goes to every member the store now
    // lists, newcomers included.
    return conversation_updated(conversation_id);
  }

  // The function members (`attachments`, `attachment_session`, `fetched_preview`, `custom_emoji`,
  // `member_leaving`) may be unset, so each is tested before it is called.
  ConversationRouteDependencies d_;
};

}  // namespace

void add_conversation_routes(http::Router& router, ConversationRouteDependencies dependencies) {
  // The handlers share the routes object, so it lives as long as the router.
  Routes::add_to(router, std::make_shared<Routes>(std::move(dependencies)));
}

}  // namespace mirvest::service::conversations
