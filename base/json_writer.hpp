#pragma once
// Compact JSON writer: no whitespace, strings escaped minimally (quote,
// backslash, control bytes; everything else copied as UTF-8), f32 and f64 in
// their shortest round-trip layouts, objects of a JsonValue in key order.
#include <optional>
#include <string>
#include <string_view>

#include "base/json_number_text.hpp"
#include "base/json_value.hpp"
#include "base/types.hpp"

namespace talvo {

void append_json_string(std::string& out, std::string_view text);
void append_json_u64(std::string& out, u64 v);
void append_json_i64(std::string& out, i64 v);
inline void append_json_bool(std::string& out, bool v) { out += v ? "true" : "false"; }
inline void append_json_null(std::string& out) { out += "null"; }
void append_json_value(std::string& out, const JsonValue& v);

// The compact text of a value tree, keys in byte order.
std::string write_json_value(const JsonValue& v);

// Writes one object member by member: "{", then `key(k)` before each value
// (a comma unless first, the key string, a colon), then `close()`.
class JsonObjectWriter {
 public:
  explicit JsonObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
  JsonObjectWriter(const JsonObjectWriter&) = delete;
  JsonObjectWriter& operator=(const JsonObjectWriter&) = delete;

  std::string& key(std::string_view k) {
    if (!first_) out_ += ',';
    first_ = false;
    append_json_string(out_, k);
    out_ += ':';
    return out_;
  }
  void string_field(std::string_view k, std::string_view v) { append_json_string(key(k), v); }
  void opt_string_field(std::string_view k, const std::optional<std::string>& v) {
    auto& o = key(k);
    v ? append_json_string(o, *v) : append_json_null(o);
  }
  void u64_field(std::string_view k, u64 v) { append_json_u64(key(k), v); }
  void i64_field(std::string_view k, i64 v) { append_json_i64(key(k), v); }
  void f32_field(std::string_view k, f32 v) { append_json_f32(key(k), v); }
  void bool_field(std::string_view k, bool v) { append_json_bool(key(k), v); }
  void null_field(std::string_view k) { append_json_null(key(k)); }
  void value_field(std::string_view k, const JsonValue& v) { append_json_value(key(k), v); }
  void close() { out_ += '}'; }

 private:
  std::string& out_;
  bool first_ = true;
};

}  // namespace talvo
