#pragma once
// Writes a record from the field table that decodes it (JsonRecord<R>, see
// json_decode.hpp), so one table says both what a file holds and how it is
// written: keys in table order (each field under its main key), absent
// optionals as null, nested records as objects.
//
// The layout is the two-space pretty one of the stores:
//   {
//     "key": value,
//     "list": [
//       "entry"
//     ],
//     "empty": []
//   }
// with no line feed after the last brace; an empty array or object is "[]"
// or "{}" on the key's line.
//
// A store that must not lose what it does not understand keeps the object
// members outside the table (`unknown_record_members`) and hands them back
// to the writer, which puts them after the table's fields.
#include <algorithm>
#include <concepts>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json_decode.hpp"
#include "base/json_writer.hpp"

namespace talvo {

// Object members in the order the file held them.
using JsonMembers = std::vector<std::pair<std::string, JsonValue>>;

// Specialise with `static void write(std::string& out, const T& v, int indent)`;
// `indent` is the indentation of the line the value starts on.
template <class T>
struct JsonEncode;

template <class T>
concept JsonEncodable = requires(std::string& out, const T& v) { JsonEncode<T>::write(out, v, 0); };

// A JSON value tree in the pretty layout (objects in key byte order).
void append_json_value_pretty(std::string& out, const JsonValue& v, int indent);

namespace json_detail {

inline void newline_indent(std::string& out, int indent) {
  out += '\n';
  out.append(static_cast<std::size_t>(indent), ' ');
}

// Member separator and key, for members at `indent` + 2.
inline void pretty_key(std::string& out, bool& first, std::string_view key, int indent) {
  out += first ? "" : ",";
  first = false;
  newline_indent(out, indent + 2);
  append_json_string(out, key);
  out += ": ";
}

}  // namespace json_detail

template <class I>
  requires std::is_integral_v<I> && (!std::is_same_v<I, bool>)
struct JsonEncode<I> {
  static void write(std::string& out, I v, int) {
    if constexpr (std::is_unsigned_v<I>) append_json_u64(out, v);
    else append_json_i64(out, v);
  }
};

template <>
struct JsonEncode<bool> {
  static void write(std::string& out, bool v, int) { append_json_bool(out, v); }
};

template <>
struct JsonEncode<f32> {
  static void write(std::string& out, f32 v, int) { append_json_f32(out, v); }
};

template <>
struct JsonEncode<f64> {
  static void write(std::string& out, f64 v, int) { append_json_f64(out, v); }
};

template <>
struct JsonEncode<std::string> {
  static void write(std::string& out, const std::string& v, int) { append_json_string(out, v); }
};

template <>
struct JsonEncode<JsonValue> {
  static void write(std::string& out, const JsonValue& v, int indent) { append_json_value_pretty(out, v, indent); }
};

template <JsonEncodable T>
struct JsonEncode<std::optional<T>> {
  static void write(std::string& out, const std::optional<T>& v, int indent) {
    if (v) JsonEncode<T>::write(out, *v, indent);
    else append_json_null(out);
  }
};

template <JsonEncodable T>
struct JsonEncode<std::vector<T>> {
  static void write(std::string& out, const std::vector<T>& v, int indent) {
    if (v.empty()) {
      out += "[]";
      return;
    }
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i > 0) out += ',';
      json_detail::newline_indent(out, indent + 2);
      JsonEncode<T>::write(out, v[i], indent + 2);
    }
    json_detail::newline_indent(out, indent);
    out += ']';
  }
};

template <JsonEncodable T>
struct JsonEncode<std::map<std::string, T>> {
  static void write(std::string& out, const std::map<std::string, T>& v, int indent) {
    if (v.empty()) {
      out += "{}";
      return;
    }
    out += '{';
    bool first = true;
    for (const auto& [k, e] : v) {
      json_detail::pretty_key(out, first, k, indent);
      JsonEncode<T>::write(out, e, indent + 2);
    }
    json_detail::newline_indent(out, indent);
    out += '}';
  }
};

// The record's fields in table order, then `extra` (members the table does
// not know, kept from the file), at `indent`.
template <JsonRecordType R>
void append_json_record_pretty(std::string& out, const R& record, int indent = 0, const JsonMembers& extra = {}) {
  bool first = true;
  out += '{';
  std::apply(
      [&](const auto&... f) {
        ((json_detail::pretty_key(out, first, f.key, indent),
          JsonEncode<typename std::remove_cvref_t<decltype(f)>::Member>::write(out, record.*(f.member), indent + 2)),
         ...);
      },
      JsonRecord<R>::fields);
  for (const auto& [k, v] : extra) {
    json_detail::pretty_key(out, first, k, indent);
    append_json_value_pretty(out, v, indent + 2);
  }
  if (!first) json_detail::newline_indent(out, indent);
  out += '}';
}

template <class R>
  requires JsonRecordType<R>
struct JsonEncode<R> {
  static void write(std::string& out, const R& v, int indent) { append_json_record_pretty(out, v, indent); }
};

// The whole pretty text of a record (plus `extra`), as a store writes it.
template <JsonRecordType R>
std::string json_record_pretty_text(const R& record, const JsonMembers& extra = {}) {
  std::string out;
  append_json_record_pretty(out, record, 0, extra);
  return out;
}

// The members of the JSON object `text` whose keys select no field of R
// (main keys and aliases both count as known), in the order of the text; a
// repeated unknown key keeps its first place and its last value. Empty for
// an array, for any other value and for text that is not JSON.
template <JsonRecordType R>
JsonMembers unknown_record_members(std::string_view text) {
  BufferedDoc doc;
  auto root = parse_json(text, doc);
  JsonMembers out;
  if (!root || root->kind() != JsonKind::Object) return out;
  constexpr u32 n = static_cast<u32>(json_detail::field_count<R>);
  for (u32 i = 0; i < root->size(); ++i) {
    const std::string_view key = root->key(i);
    if (match_record_key<R>(key) != n) continue;
    JsonValue value = content_to_json_value(root->value(i));
    auto same = [&](const auto& m) { return m.first == key; };
    if (auto it = std::find_if(out.begin(), out.end(), same); it != out.end()) {
      it->second = std::move(value);
    } else {
      out.emplace_back(std::string(key), std::move(value));
    }
  }
  return out;
}

}  // namespace talvo
