// One row of a table of calls: who calls, how, and the answer the call must get.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace mirvest::service::testing {

struct CallCase {
  const char* name;  // what the row checks, for the failure message
  const char* user;
  QByteArray method;
  QString path;
  QJsonObject body;
  int status;
  const char* code;  // the error code; "" where the answer is not an error
};

}  // namespace mirvest::service::testing
