// A multipart/form-data reader for the storage form. The body comes from anybody on the
// network, so every size is bounded and every malformed shape is an error, never a crash.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "common/result.h"

namespace mirvest::service::storage {

struct FormPart {
  QString name;
  QString file_name;  // empty for a plain field
  bool is_file = false;
  QByteArray content_type;
  QByteArray data;
};

struct MultipartLimits {
  int max_parts = 32;
  int max_header_bytes = 8 * 1024;  // all header lines of one part together
  int max_field_bytes = 8 * 1024;   // a part that is not a file
};

// The boundary of a "multipart/form-data; boundary=..." header value, or an error reason.
common::Result<QByteArray, QString> form_boundary(const QByteArray& content_type);

// The parts in the order they were sent. Errors are short reasons for the error body.
common::Result<QList<FormPart>, QString> parse_form(const QByteArray& body,
                                                    const QByteArray& boundary,
                                                    const MultipartLimits& limits = {});

}  // namespace mirvest::service::storage
