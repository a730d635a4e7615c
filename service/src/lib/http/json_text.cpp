#include "http/json_text.h"

#include <algorithm>
#include <charconv>

namespace mirvest::service::http {
namespace {

char hex_digit(uint value) {
  return static_cast<char>(value < 10 ? '0' + value : 'a' + value - 10);
}

// The code point a lead byte of 0xc0 or more starts with, before its continuation bytes: the
// lead's low bits, as SQLite's decoder takes them (no bits at all from 0xfe and 0xff).
uint lead_bits(uchar lead) {
  if (lead < 0xe0) return lead & 0x1f;
  if (lead < 0xf0) return lead & 0x0f;
  if (lead < 0xf8) return lead & 0x07;
  if (lead < 0xfc) return lead & 0x03;
  if (lead < 0xfe) return lead & 0x01;
  return 0;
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

void JsonText::append_string(QUtf8StringView text) {
  const auto* byte = reinterpret_cast<const uchar*>(text.data());
  const uchar* const end = byte + text.size();
  // Plain ASCII without escapes is copied as it is; anything else goes through UTF-16.
  const uchar* plain = byte;
  while (plain != end && *plain >= 0x20 && *plain < 0x80 && *plain != '"' && *plain != '\\') {
    ++plain;
  }
  if (plain == end) {
    reserve(text.size() + 2);
    data_[size_++] = '"';
    std::memcpy(data_ + size_, text.data(), size_t(text.size()));
    size_ += text.size();
    data_[size_++] = '"';
    return;
  }
  // SQLite's own decoding: a lead byte takes every continuation byte after it; a code point
  // below 0x80, a surrogate, 0xfffe or 0xffff becomes U+FFFD; a continuation byte alone is the
  // code point of its value; above 0xffff, a pair of halves made from the bits as SQLite makes
  // them.
  QVarLengthArray<char16_t, 256> units;
  while (byte != end) {
    uint c = *byte++;
    if (c >= 0xc0) {
      c = lead_bits(uchar(c));
      while (byte != end && (*byte & 0xc0) == 0x80) c = (c << 6) + (*byte++ & 0x3f);
      if (c < 0x80 || (c & 0xfffff800) == 0xd800 || (c & 0xfffffffe) == 0xfffe) c = 0xfffd;
    }
    if (c <= 0xffff) {
      units.append(char16_t(c));
    } else {
      units.append(char16_t(0xd800 + ((((c - 0x10000) >> 18) & 0x03) << 8) + ((c >> 10) & 0x3f) +
                            (((c - 0x10000) >> 10) & 0xc0)));
      units.append(char16_t(0xdc00 + (((c >> 8) & 0x03) << 8) + (c & 0xff)));
    }
  }
  append_string(QStringView(units.constData(), units.size()));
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

JsonText& JsonText::open(char bracket) {
  separate();
  put(bracket);
  first_.append(true);
  return *this;
}

JsonText& JsonText::close(char bracket) {
  first_.removeLast();
  put(bracket);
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

JsonText& JsonText::string(QUtf8StringView text) {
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
