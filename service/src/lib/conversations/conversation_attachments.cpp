/*
 * Builds the two functions that tie conversation messages to object storage. The first turns a
 * request body into an upload session bound to the user and the conversation; the second turns the
 * object keys a message names into the attachment records returned for it. Both closures hold the
 * store by reference, so it must outlive them.
 */
#include "conversations/conversation_attachments.h"

#include <QSet>

#include "http/json_fields.h"
#include "users/user_cards.h"

namespace mirvest::service::conversations {

using http::ApiError;

AttachmentSession attachment_sessions(storage::ObjectStore& storage) {
  return [&storage](const QJsonObject& body, const QString& conversation_id,
                    const QString& user_id) -> http::Outcome {
    const http::JsonFields fields(body);
    MIRVEST_TRY(file_name, fields.optional_string("fileName"));
    MIRVEST_TRY(content_type, fields.optional_string("contentType"));
    const QJsonValue size = body.value("size");
    // A missing size, or one sent as a string such as "5", is refused here; the upper limit is
    // left to `create_session`.
    if (!size.isDouble()) return http::errors::invalid_request("required", "size");
    auto session = storage.create_session(
        {storage::Purpose::attachment, user_id, conversation_id, file_name->value_or(QString()),
         content_type->value_or(QString()), static_cast<qint64>(size.toDouble())});
    if (session) return http::Response::json(session->to_json());
    switch (session.error()) {
      case storage::SessionError::file_name_invalid:
        return ApiError::of(400, "messages.attachment_file_name_invalid");
      case storage::SessionError::unavailable:
        return ApiError::of(503, "messages.attachment_storage_unavailable");
      case storage::SessionError::too_large:
        return ApiError::of(
            400, "messages.attachment_limit_exceeded",
            {{"maxBytes", storage::rules_of(storage::Purpose::attachment).max_bytes}});
      default:
        return ApiError::of(400, "messages.attachment_upload_invalid");
    }
  };
}

AttachmentResolver attachment_resolver(storage::ObjectStore& storage) {
  return [&storage](const QJsonArray& requested, const QString& conversation_id,
                    const QString& user_id) -> common::Result<QJsonArray, ApiError> {
    QJsonArray records;
    QSet<QString> seen;
    for (const QJsonValue& entry : requested) {
      const QString key = entry.toObject().value("objectKey").toString();
      // An entry that is not an object, or has no string key, reads as an empty key and refuses
      // the whole list.
      if (key.isEmpty())
        return common::fail(ApiError::of(400, "messages.attachment_upload_invalid"));
      if (seen.contains(key))
        return common::fail(ApiError::of(400, "messages.attachment_duplicate"));
      seen.insert(key);
      auto object = storage.find(key);
      if (!object) return common::fail(http::errors::internal(object.error().text));
      // An unknown key, an unfinished upload and an object of another user or conversation share
      // one answer, so the reply does not tell which of them it was.
      if (!object->has_value() || !(*object)->uploaded ||
          (*object)->purpose != storage::Purpose::attachment || (*object)->owner_id != user_id ||
          (*object)->scope_id != conversation_id) {
        return common::fail(ApiError::of(400, "messages.attachment_upload_invalid"));
      }
      const storage::StoredObject& found = **object;
      // Name, type and size come from the stored object, not from the request, and the record gets
      // an id of its own apart from the key.
      records.append(QJsonObject{{"id", users::new_uuid()},
                                 {"objectKey", key},
                                 {"fileName", found.file_name},
                                 {"contentType", found.content_type},
                                 {"sizeBytes", found.size},
                                 {"isImage", found.content_type.startsWith(u"image/")}});
    }
    return records;
  };
}

}  // namespace mirvest::service::conversations
