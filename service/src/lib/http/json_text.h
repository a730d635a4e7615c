// JSON text written straight from rows, for answers of thousands of objects where building a
// QJsonArray and serialising it costs more than the reads behind it. The text is the one
// QJsonDocument::toJson(Compact) gives for the same value, byte for byte, provided each object's
// keys are written in the order QJsonObject keeps them: ascending, by UTF-16 code units ("userId"
// before "username").
#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QUtf8StringView>
#include <QVarLengthArray>
#include <cstring>

namespace mirvest::service::http {

class JsonText {
 public:
  JsonText& begin_array() { return open('['); }
  JsonText& end_array() { return close(']'); }
  JsonText& begin_object() { return open('{'); }
  JsonText& end_object() { return close('}'); }
  // The next member's key; its value follows.
  JsonText& key(QLatin1StringView name);

  JsonText& string(QStringView text);
  // Text as SQLite keeps it (UTF-8, not always well formed), written as the same text read
  // through SQLite's UTF-16 would be: what SQLite's decoder makes of a malformed sequence, this
  // writes too.
  JsonText& string(QUtf8StringView text);
  JsonText& integer(qint64 number);
  JsonText& boolean(bool value);
  JsonText& null();
  // A value written elsewhere by a JsonText (or QJsonDocument's compact form), copied as it is.
  JsonText& raw(const QByteArray& json);

  // Room for that many more bytes, when the caller can tell.
  void reserve(qsizetype bytes);

  QByteArray text() const { return QByteArray(data_, size_); }
  // The text written so far, handed over without a copy; the writer starts empty again.
  QByteArray take();

 private:
  JsonText& open(char bracket);
  JsonText& close(char bracket);
  // A comma before every array element or object member but the first.
  void separate();
  void append_string(QStringView text);
  void append_string(QUtf8StringView text);
  // Room for `bytes` more: the buffer doubles when full.
  void grow(qsizetype bytes);
  void put(char c) {
    if (size_ == capacity_) grow(1);
    data_[size_++] = c;
  }
  void put(const char* bytes, qsizetype count) {
    if (count == 0) return;
    if (capacity_ - size_ < count) grow(count);
    std::memcpy(data_ + size_, bytes, size_t(count));
    size_ += count;
  }

  // The buffer's whole length is room; `size_` bytes of it are written. Plain pointer writes
  // cost a fraction of QByteArray's append on a long list, and the buffer is the answer's body
  // as it is: no copy when the text is taken.
  QByteArray buffer_;
  char* data_ = nullptr;
  qsizetype size_ = 0;
  qsizetype capacity_ = 0;
  QVarLengthArray<bool, 8> first_;  // per open array or object: nothing written in it yet
  bool after_key_ = false;
};

}  // namespace mirvest::service::http
