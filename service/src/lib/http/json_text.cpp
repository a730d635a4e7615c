#include "http/json_text.h"

namespace mirvest::service::http {
namespace {

char hex_digit(uint value) { return static_cast<char>(value < 10 ? '0' + value : 'a' + value - 10); }

void append_escape(QByteArray& out, uint unit) {
  out.append("\\u", 2);
  out.append(hex_digit((unit >> 12) & 0xf));
  out.append(hex_digit((unit >> 8) & 0xf));
  out.append(hex_digit((unit >> 4) & 0xf));
  out.append(hex_digit(unit & 0xf));
}

}  // namespace

void JsonText::append_string(QByteArray& out, QStringView text) {
  out.reserve(out.size() + text.size() + 2);
  out.append('"');
  const char16_t* unit = text.utf16();
  const char16_t* const end = unit + text.size();
  while (unit != end) {
    const uint u = *unit++;
    if (u < 0x80) {
      if (u >= 0x20 && u != '"' && u != '\\') {
        out.append(static_cast<char>(u));
        continue;
      }
      out.append('\\');
      switch (u) {
        case '"':
          out.append('"');
          break;
        case '\\':
          out.append('\\');
          break;
        case '\b':
          out.append('b');
          break;
        case '\f':
          out.append('f');
          break;
        case '\n':
          out.append('n');
          break;
        case '\r':
          out.append('r');
          break;
        case '\t':
          out.append('t');
          break;
        default:
          out.append("u00", 3);
          out.append(hex_digit(u >> 4));
          out.append(hex_digit(u & 0xf));
      }
    } else if (u < 0x800) {
      out.append(static_cast<char>(0xc0 | (u >> 6)));
      out.append(static_cast<char>(0x80 | (u & 0x3f)));
    } else if (u < 0xd800 || u > 0xdfff) {
      out.append(static_cast<char>(0xe0 | (u >> 12)));
      out.append(static_cast<char>(0x80 | ((u >> 6) & 0x3f)));
      out.append(static_cast<char>(0x80 | (u & 0x3f)));
    } else if (u < 0xdc00 && unit != end && *unit >= 0xdc00 && *unit <= 0xdfff) {
      const uint point = 0x10000 + ((u - 0xd800) << 10) + (*unit++ - 0xdc00);
      out.append(static_cast<char>(0xf0 | (point >> 18)));
      out.append(static_cast<char>(0x80 | ((point >> 12) & 0x3f)));
      out.append(static_cast<char>(0x80 | ((point >> 6) & 0x3f)));
      out.append(static_cast<char>(0x80 | (point & 0x3f)));
    } else {
      // A surrogate without its other half has no UTF-8 form.
      append_escape(out, u);
    }
  }
  out.append('"');
}

void JsonText::separate() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (first_.isEmpty()) return;
  if (!first_.back()) text_.append(',');
  first_.back() = false;
}

JsonText& JsonText::begin_array() {
  separate();
  text_.append('[');
  first_.append(true);
  return *this;
}

JsonText& JsonText::end_array() {
  first_.removeLast();
  text_.append(']');
  return *this;
}

JsonText& JsonText::begin_object() {
  separate();
  text_.append('{');
  first_.append(true);
  return *this;
}

JsonText& JsonText::end_object() {
  first_.removeLast();
  text_.append('}');
  return *this;
}

JsonText& JsonText::key(QLatin1StringView name) {
  separate();
  text_.append('"');
  text_.append(name.data(), name.size());
  text_.append("\":", 2);
  after_key_ = true;
  return *this;
}

JsonText& JsonText::string(QStringView text) {
  separate();
  append_string(text_, text);
  return *this;
}

JsonText& JsonText::integer(qint64 number) {
  separate();
  text_.append(QByteArray::number(number));
  return *this;
}

JsonText& JsonText::boolean(bool value) {
  separate();
  if (value) {
    text_.append("true", 4);
  } else {
    text_.append("false", 5);
  }
  return *this;
}

JsonText& JsonText::null() {
  separate();
  text_.append("null", 4);
  return *this;
}

JsonText& JsonText::raw(const QByteArray& json) {
  separate();
  text_.append(json);
  return *this;
}

}  // namespace mirvest::service::http
