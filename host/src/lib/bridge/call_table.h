// A table of named calls the page may make. The application commands and the facilities are
// each one table; later work adds a handler to a table and nothing else.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <functional>

namespace mirvest::host::bridge {

struct CallResult {
  bool ok = true;
  QJsonValue value;  // the result when ok (null for "nothing")
  QString error;     // the fixed failure text otherwise

  static CallResult success(QJsonValue value = QJsonValue::Null) { return {true, value, {}}; }
  static CallResult failure(QString text) { return {false, QJsonValue::Null, std::move(text)}; }
};

// Called exactly once, on the main thread, possibly after dispatch has returned.
using Completion = std::function<void(CallResult)>;
using CallHandler = std::function<void(const QJsonObject& args, Completion done)>;

class CallTable {
 public:
  // `unknown_text` answers a name that has no handler.
  explicit CallTable(QString unknown_text);

  void add(const QString& name, CallHandler handler);
  bool contains(const QString& name) const;
  QStringList names() const;

  void dispatch(const QString& name, const QJsonObject& args, Completion done) const;

 private:
  QString unknown_text_;
  QHash<QString, CallHandler> handlers_;
};

}  // namespace mirvest::host::bridge
