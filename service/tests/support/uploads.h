// Posting a file to the storage form of an upload session answer, as a client does.
#pragma once

#include <QJsonObject>
#include <QUrl>

#include "support/test_service.h"

namespace mirvest::service::testing {

// Every field of the session's form, then `file` as the part "file".
inline HttpReply upload_file(TestService& service, const QJsonObject& session,
                             const QByteArray& file) {
  const QByteArray boundary = "----mirvest-test-boundary";
  QByteArray body;
  const QJsonObject fields = session.value("fields").toObject();
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + it.key().toUtf8() +
            "\"\r\n\r\n" + it.value().toString().toUtf8() + "\r\n";
  }
  body += "--" + boundary +
          "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"f\"\r\n"
          "Content-Type: application/octet-stream\r\n\r\n" +
          file + "\r\n--" + boundary + "--\r\n";
  return service.client().send("POST", QUrl(session.value("uploadUrl").toString()).path(), body,
                               {{"Content-Type", "multipart/form-data; boundary=" + boundary}});
}

}  // namespace mirvest::service::testing
