/*
 * Routes a call by exact name to its stored handler and hands over the completion, so the handler
 * decides when to answer.
 */
#include "bridge/call_table.h"

#include <QStringList>

namespace mirvest::host::bridge {

CallTable::CallTable(QString unknown_text) : unknown_text_(std::move(unknown_text)) {}

// Adding a name a second time replaces its earlier handler.
void CallTable::add(const QString& name, CallHandler handler) {
  handlers_.insert(name, std::move(handler));
}

bool CallTable::contains(const QString& name) const { return handlers_.contains(name); }

QStringList CallTable::names() const { return handlers_.keys(); }

void CallTable::dispatch(const QString& name, const QJsonObject& args, Completion done) const {
  const auto handler = handlers_.constFind(name);
  if (handler == handlers_.cend()) {
    // An unknown name is answered at once, before dispatch returns.
    done(CallResult::failure(unknown_text_));
    return;
  }
  (*handler)(args, std::move(done));
}

}  // namespace mirvest::host::bridge
