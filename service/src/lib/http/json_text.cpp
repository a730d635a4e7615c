#include "http/json_text.h"

#include <algorithm>
#include <charconv>

namespace mirvest::service::http {
namespace {

char hex_digit(uint value) {
  return static_cast<char>(value < 10 ? '0' + value : 'a' + value - 10);
}

}  // namespace

void JsonText::grow(qsizetype bytes) {
  const qsizetype wanted = std::max(size_ + bytes, std::max<qsizetype>(2 * capacity_, 256));
  buffer_.resize(wanted);
  data_ = buffer_.data();
  capacity_ = wanted;
}

void JsonText::reserve(qsizetype bytes) {
  if (bytes > capacity_ - size_) grow(bytes);
}

void JsonText::append_string(QStringView text) {
  // Room for the longest form of every unit up front (six bytes, an escape), so that the loop
  // writes without checking.
  reserve(6 * text.size() + 2);
  char* out = data_ + size_;
  *out++ = '"';
  const char16_t* unit = text.utf16();
  const char16_t* const end = unit + text.size();
  while (unit != end) {
    const uint u = *unit++;
    if (u < 0x80) {
      if (u >= 0x20 && u != '"' && u != '\\') {
        *out++ = static_cast<char>(u);
        continue;
      }
      *out++ = '\\';
      switch (u) {
        case '"':
          *out++ = '"';
          break;
        case '\\':
          *out++ = '\\';
          break;
        case '\b':
          *out++ = 'b';
          break;
        case '\f':
          *out++ = 'f';
          break;
        case '\n':
          *out++ = 'n';
          break;
        case '\r':
          *out++ = 'r';
          break;
        case '\t':
          *out++ = 't';
          break;
        default:
          *out++ = 'u';
          *out++ = '0';
          *out++ = '0';
          *out++ = hex_digit(u >> 4);
          *out++ = hex_digit(u & 0xf);
      }
    } else if (u < 0x800) {
      *out++ = static_cast<char>(0xc0 | (u >> 6));
      *out++ = static_cast<char>(0x80 | (u & 0x3f));
    } else if (u < 0xd800 || u > 0xdfff) {
      *out++ = static_cast<char>(0xe0 | (u >> 12));
      *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3f));
      *out++ = static_cast<char>(0x80 | (u & 0x3f));
    } else if (u < 0xdc00 && unit != end && *unit >= 0xdc00 && *unit <= 0xdfff) {
      const uint point = 0x10000 + ((u - 0xd800) << 10) + (*unit++ - 0xdc00);
      *out++ = static_cast<char>(0xf0 | (point >> 18));
      *out++ = static_cast<char>(0x80 | ((point >> 12) & 0x3f));
      *out++ = static_cast<char>(0x80 | ((point >> 6) & 0x3f));
      *out++ = static_cast<char>(0x80 | (point & 0x3f));
    } else {
      // A surrogate without its other half has no UTF-8 form.
      *out++ = '\\';
      *out++ = 'u';
      *out++ = hex_digit((u >> 12) & 0xf);
      *out++ = hex_digit((u >> 8) & 0xf);
      *out++ = hex_digit((u >> 4) & 0xf);
      *out++ = hex_digit(u & 0xf);
    }
  }
  *out++ = '"';
  size_ = out - data_;
}

void JsonText::separate() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (first_.isEmpty()) return;
  if (!first_.back()) put(',');
  first_.back() = false;
}

QByteArray JsonText::take() {
  buffer_.truncate(size_);
  QByteArray taken = std::move(buffer_);
  buffer_ = QByteArray();
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
  return taken;
}

JsonText& JsonText::begin_array() {
  separate();
  put('[');
  first_.append(true);
  return *this;
}

JsonText& JsonText::end_array() {
  first_.removeLast();
  put(']');
  return *this;
}

JsonText& JsonText::begin_object() {
  separate();
  put('{');
  first_.append(true);
  return *this;
}

JsonText& JsonText::end_object() {
  first_.removeLast();
  put('}');
  return *this;
}

JsonText& JsonText::key(QLatin1StringView name) {
  separate();
  put('"');
  put(name.data(), name.size());
  put("\":", 2);
  after_key_ = true;
  return *this;
}

JsonText& JsonText::string(QStringView text) {
  separate();
  append_string(text);
  return *this;
}

JsonText& JsonText::integer(qint64 number) {
  separate();
  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof digits, number);
  put(digits, written.ptr - digits);
  return *this;
}

JsonText& JsonText::boolean(bool value) {
  separate();
  if (value) {
    put("true", 4);
  } else {
    put("false", 5);
  }
  return *this;
}

JsonText& JsonText::null() {
  separate();
  put("null", 4);
  return *this;
}

JsonText& JsonText::raw(const QByteArray& json) {
  separate();
  put(json.constData(), json.size());
  return *this;
}

}  // namespace mirvest::service::http
