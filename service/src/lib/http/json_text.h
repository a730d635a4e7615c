// JSON text written straight from rows, for answers of thousands of objects where building a
// QJsonArray and serialising it costs more than the reads behind it. The text is the one
// QJsonDocument::toJson(Compact) gives for the same value, byte for byte, provided each object's
// keys are written in the order QJsonObject keeps them: ascending, by UTF-16 code units ("userId"
// before "username").
#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QVarLengthArray>
#include <string>

namespace mirvest::service::http {

class JsonText {
 public:
  JsonText& begin_array();
  JsonText& end_array();
  JsonText& begin_object();
  JsonText& end_object();
  // The next member's key; its value follows.
  JsonText& key(QLatin1StringView name);

  JsonText& string(QStringView text);
  JsonText& integer(qint64 number);
  JsonText& boolean(bool value);
  JsonText& null();
  // A value written elsewhere by a JsonText (or QJsonDocument's compact form), copied as it is.
  JsonText& raw(const QByteArray& json);

  // Room for about that many bytes, when the caller can tell.
  void reserve(qsizetype bytes) { text_.reserve(size_t(bytes)); }

  QByteArray text() const { return QByteArray(text_.data(), qsizetype(text_.size())); }
  QByteArray take();

 private:
  // A comma before every array element or object member but the first.
  void separate();
  void append_string(QStringView text);

  // A plain buffer: the many small appends of a long list cost a fraction of QByteArray's.
  std::string text_;
  QVarLengthArray<bool, 8> first_;  // per open array or object: nothing written in it yet
  bool after_key_ = false;
};

}  // namespace mirvest::service::http
