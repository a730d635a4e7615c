// JSON as it travels over the bridge: always text, and any value (not only objects).
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace mirvest::host::bridge {

// "null", "true", "\"text\"", "[...]", "{...}" in compact form.
QString to_json_text(const QJsonValue& value);

// The arguments object of a call; anything that is not a JSON object reads as no arguments.
QJsonObject arguments_from_json_text(const QString& text);

}  // namespace mirvest::host::bridge
