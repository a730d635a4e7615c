#include "http/json_text.h"

namespace mirvest::service::http {
namespace {

char hex_digit(uint value) {
  return static_cast<char>(value < 10 ? '0' + value : 'a' + value - 10);
}

void append_escape(std::string& out, uint unit) {
  out.append("\\u", 2);
  out.push_back(hex_digit((unit >> 12) & 0xf));
  out.push_back(hex_digit((unit >> 8) & 0xf));
  out.push_back(hex_digit((unit >> 4) & 0xf));
  out.push_back(hex_digit(unit & 0xf));
}

}  // namespace

void JsonText::append_string(QStringView text) {
  std::string& out = text_;
  out.push_back('"');
  const char16_t* unit = text.utf16();
  const char16_t* const end = unit + text.size();
  while (unit != end) {
    const uint u = *unit++;
    if (u < 0x80) {
      if (u >= 0x20 && u != '"' && u != '\\') {
        out.push_back(static_cast<char>(u));
        continue;
      }
      out.push_back('\\');
      switch (u) {
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case '\b':
          out.push_back('b');
          break;
        case '\f':
          out.push_back('f');
          break;
        case '\n':
          out.push_back('n');
          break;
        case '\r':
          out.push_back('r');
          break;
        case '\t':
          out.push_back('t');
          break;
        default:
          out.append("u00", 3);
          out.push_back(hex_digit(u >> 4));
          out.push_back(hex_digit(u & 0xf));
      }
    } else if (u < 0x800) {
      out.push_back(static_cast<char>(0xc0 | (u >> 6)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3f)));
    } else if (u < 0xd800 || u > 0xdfff) {
      out.push_back(static_cast<char>(0xe0 | (u >> 12)));
      out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3f)));
    } else if (u < 0xdc00 && unit != end && *unit >= 0xdc00 && *unit <= 0xdfff) {
      const uint point = 0x10000 + ((u - 0xd800) << 10) + (*unit++ - 0xdc00);
      out.push_back(static_cast<char>(0xf0 | (point >> 18)));
      out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | (point & 0x3f)));
    } else {
      // A surrogate without its other half has no UTF-8 form.
      append_escape(out, u);
    }
  }
  out.push_back('"');
}

void JsonText::separate() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (first_.isEmpty()) return;
  if (!first_.back()) text_.push_back(',');
  first_.back() = false;
}

QByteArray JsonText::take() {
  QByteArray taken(text_.data(), qsizetype(text_.size()));
  text_.clear();
  return taken;
}

JsonText& JsonText::begin_array() {
  separate();
  text_.push_back('[');
  first_.append(true);
  return *this;
}

JsonText& JsonText::end_array() {
  first_.removeLast();
  text_.push_back(']');
  return *this;
}

JsonText& JsonText::begin_object() {
  separate();
  text_.push_back('{');
  first_.append(true);
  return *this;
}

JsonText& JsonText::end_object() {
  first_.removeLast();
  text_.push_back('}');
  return *this;
}

JsonText& JsonText::key(QLatin1StringView name) {
  separate();
  text_.push_back('"');
  text_.append(name.data(), size_t(name.size()));
  text_.append("\":", 2);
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
  text_.append(std::to_string(number));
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
  text_.append(json.constData(), size_t(json.size()));
  return *this;
}

}  // namespace mirvest::service::http
