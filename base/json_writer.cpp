/*
 * Appends JSON text to a string the caller passes in, so nested values grow one buffer and no
 * partial strings have to be joined. The tree writer picks a case by the value's stored type,
 * hands scalars and object keys to the small appenders, and calls itself for array elements and
 * member values.
 */
#include "base/json_writer.hpp"

#include <array>
#include <charconv>

namespace talvo {

namespace {
// 0: copy; otherwise the escape's second character ('u' for \u00XX).
constexpr std::array<char, 256> kEscape = [] {
  std::array<char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 'u';
  t['\b'] = 'b';
  t['\t'] = 't';
  t['\n'] = 'n';
  t['\f'] = 'f';
  t['\r'] = 'r';
  t['"'] = '"';
  t['\\'] = '\\';
  return t;
}();
}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;  // start of the pending unescaped run
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const char e = kEscape[c];
    if (e == 0) continue;
    // Writes the plain bytes gathered before this one; the escape stands in for the byte itself,
    // so the next run starts one past it. With a newline at index 2, bytes 0 and 1 are copied and
    // run becomes 3.
    out.append(text.data() + run, i - run);
    run = i + 1;
    out += '\\';
    out += e;
    if (e == 'u') {
      out += "00";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

void append_json_u64(std::string& out, u64 v) {
  // The longest u64 has 20 digits, so to_chars always fits and r.ec needs no check.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_json_i64(std::string& out, i64 v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_json_value(std::string& out, const JsonValue& v) {
  using T = JsonValue::value_t;
  switch (v.type()) {
    case T::null:
    case T::discarded:
      out += "null";
      return;
    case T::boolean: append_json_bool(out, v.get<bool>()); return;
    case T::number_unsigned: append_json_u64(out, v.get<u64>()); return;
    case T::number_integer: append_json_i64(out, v.get<i64>()); return;
    case T::number_float: append_json_f64(out, v.get<f64>()); return;
    case T::string: append_json_string(out, v.get_ref<const std::string&>()); return;
    case T::binary: out += "null"; return;  // never built by the client
    case T::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v.get_ref<const JsonValue::array_t&>()) {
        if (!first) out += ',';
        first = false;
        append_json_value(out, e);
      }
      out += ']';
      return;
    }
    case T::object: {
      // std::map: ascending key bytes.
      out += '{';
      bool first = true;
      for (const auto& [k, e] : v.get_ref<const JsonValue::object_t&>()) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, k);
        out += ':';
        append_json_value(out, e);
      }
      out += '}';
      return;
    }
  }
}

std::string write_json_value(const JsonValue& v) {
  std::string out;
  out.reserve(128);
  append_json_value(out, v);
  return out;
}

}  // namespace talvo
