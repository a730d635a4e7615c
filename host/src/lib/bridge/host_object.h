// The one object the page sees over the web channel, registered as "mirvestHost". Every call
// carries a call id that comes back with its reply; JSON travels as text.
#pragma once

#include <QJsonValue>
#include <QObject>
#include <QString>

#include "bridge/call_table.h"

namespace mirvest::host::bridge {

inline constexpr char kHostObjectName[] = "mirvestHost";

class HostObject : public QObject {
  Q_OBJECT
 public:
  // The tables must outlive this object.
  HostObject(const CallTable& commands, const CallTable& facilities, QObject* parent = nullptr);

  // Sends a named event to every listener of the page.
  void emit_event(const QString& name, const QJsonValue& payload);

  using QObject::event;

 public slots:
  void invoke(int callId, const QString& command, const QString& argsJson);
  void facility(int callId, const QString& name, const QString& argsJson);

 signals:
  // `payloadJson` is the result as JSON when ok, else a JSON string holding the failure text.
  void reply(int callId, bool ok, const QString& payloadJson);
  void event(const QString& name, const QString& payloadJson);

 private:
  void run(const CallTable& table, int call_id, const QString& name, const QString& args_json);

  const CallTable& commands_;
  const CallTable& facilities_;
};

}  // namespace mirvest::host::bridge
