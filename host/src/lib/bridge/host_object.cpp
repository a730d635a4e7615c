/*
 * Carries calls from the page to one of two tables and their results back as signals. Both slots
 * go through the same run step, and the call id is the only link between a reply and its call,
 * since replies may come in a different order.
 */
#include "bridge/host_object.h"

#include <QPointer>

#include "bridge/json_text.h"

namespace mirvest::host::bridge {

HostObject::HostObject(const CallTable& commands, const CallTable& facilities, QObject* parent)
    : QObject(parent), commands_(commands), facilities_(facilities) {}

void HostObject::emit_event(const QString& name, const QJsonValue& payload) {
  emit event(name, to_json_text(payload));
}

void HostObject::invoke(int callId, const QString& command, const QString& argsJson) {
  run(commands_, callId, command, argsJson);
}

void HostObject::facility(int callId, const QString& name, const QString& argsJson) {
  run(facilities_, callId, name, argsJson);
}

void HostObject::run(const CallTable& table, int call_id, const QString& name,
                     const QString& args_json) {
  // A reply that arrives while the host shuts down has nobody left to hear it.
  QPointer<HostObject> self(this);
  table.dispatch(name, arguments_from_json_text(args_json), [self, call_id](CallResult result) {
    if (!self) return;
    // The failure text is wrapped as a JSON value so that it arrives quoted, and the page can
    // parse the payload in either case.
    emit self->reply(call_id, result.ok,
                     to_json_text(result.ok ? result.value : QJsonValue(result.error)));
  });
}

}  // namespace mirvest::host::bridge
