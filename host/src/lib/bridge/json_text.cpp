#include "bridge/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace mirvest::host::bridge {

QString to_json_text(const QJsonValue& value) {
  // QJsonDocument holds only arrays and objects: wrap the value and strip the brackets.
  const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

QJsonObject arguments_from_json_text(const QString& text) {
  return QJsonDocument::fromJson(text.toUtf8()).object();
}

}  // namespace mirvest::host::bridge
