#pragma once
// Typed readers and the generic record-decoding engine over BufferedValue.
//
// Index
//   [SECTION] Typed readers     JsonDecode<T> for integers, f32, bool, text,
//                               JsonValue, optional<T>, vector<T>,
//                               map<string, T>
//   [SECTION] Record engine     field tables (FieldSpec), key tables,
//                               object form and array form
//   [SECTION] Text entry points decode_json_text<T> and the three readers
//                               over JSON text
//
// A record is declared once as a field table:
//
//   struct Pong { u32 seq = 0; u64 client_ts_us = 0; u32 online_peers = 0; };
//   template <> struct JsonRecord<Pong> {
//     static constexpr std::string_view name = "struct variant ServerWsMsg::Pong";
//     static constexpr auto fields = std::tuple{
//         field("seq", &Pong::seq, Presence::Default), ...};
//   };
//
// Defaults are the members' initialisers. Optional fields are std::optional.
#include <array>
#include <bitset>
#include <concepts>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json_error.hpp"
#include "base/json_reader.hpp"
#include "base/json_value.hpp"

namespace talvo {

// [SECTION] Typed readers

// Options a field passes to its reader: the integer type's name in errors
// ("usize" for slot numbers and counts that are machine-sized on the relay).
struct FieldOpts {
  std::string_view int_name{};
};

// Specialise for each decodable type: static DecodeResult<T> read(BufferedValue, const FieldOpts&).
template <class T>
struct JsonDecode;

template <class T>
concept JsonDecodable = requires(BufferedValue v, const FieldOpts& o) {
  { JsonDecode<T>::read(v, o) } -> std::same_as<DecodeResult<T>>;
};

template <class I>
constexpr std::string_view int_type_name() {
  if constexpr (std::is_same_v<I, u8>) return "u8";
  else if constexpr (std::is_same_v<I, u16>) return "u16";
  else if constexpr (std::is_same_v<I, u32>) return "u32";
  else if constexpr (std::is_same_v<I, u64>) return "u64";
  else if constexpr (std::is_same_v<I, i8>) return "i8";
  else if constexpr (std::is_same_v<I, i16>) return "i16";
  else if constexpr (std::is_same_v<I, i32>) return "i32";
  else return "i64";
}

// Integers are tested by value: the kind only says non-negative, negative or
// not an integer (a double, 1.0 included, is refused).
template <class I>
DecodeResult<I> content_to_integer(BufferedValue v, std::string_view name = int_type_name<I>()) {
  using Lim = std::numeric_limits<I>;
  switch (v.kind()) {
    case JsonKind::Unsigned: {
      const u64 x = v.as_unsigned();
      if (x > static_cast<u64>(Lim::max())) return std::unexpected(invalid_value(describe_unsigned(x), name));
      return static_cast<I>(x);
    }
    case JsonKind::Negative: {
      const i64 x = v.as_negative();
      if constexpr (std::is_unsigned_v<I>) {
        return std::unexpected(invalid_value(describe_signed(x), name));
      } else {
        if (x < static_cast<i64>(Lim::min())) return std::unexpected(invalid_value(describe_signed(x), name));
        return static_cast<I>(x);
      }
    }
    default:
      return std::unexpected(invalid_type(v.describe(), name));
  }
}

template <class I>
  requires std::is_integral_v<I> && (!std::is_same_v<I, bool>)
struct JsonDecode<I> {
  static DecodeResult<I> read(BufferedValue v, const FieldOpts& o) {
    return content_to_integer<I>(v, o.int_name.empty() ? int_type_name<I>() : o.int_name);
  }
};

// Any number becomes the nearest f32; beyond the f32 range an infinity.
DecodeResult<f32> content_to_f32(BufferedValue v);
template <>
struct JsonDecode<f32> {
  static DecodeResult<f32> read(BufferedValue v, const FieldOpts&) { return content_to_f32(v); }
};

template <>
struct JsonDecode<f64> {
  static DecodeResult<f64> read(BufferedValue v, const FieldOpts&);
};

template <>
struct JsonDecode<bool> {
  static DecodeResult<bool> read(BufferedValue v, const FieldOpts&) {
    if (v.kind() != JsonKind::Bool) return std::unexpected(invalid_type(v.describe(), "a boolean"));
    return v.as_bool();
  }
};

DecodeResult<std::string> content_to_string(BufferedValue v);
template <>
struct JsonDecode<std::string> {
  static DecodeResult<std::string> read(BufferedValue v, const FieldOpts&) { return content_to_string(v); }
};

// Every kind converts; objects keep the last value of a repeated key and end
// up ordered by key bytes.
JsonValue content_to_json_value(BufferedValue v);
template <>
struct JsonDecode<JsonValue> {
  static DecodeResult<JsonValue> read(BufferedValue v, const FieldOpts&) { return content_to_json_value(v); }
};

template <JsonDecodable T>
struct JsonDecode<std::optional<T>> {
  static DecodeResult<std::optional<T>> read(BufferedValue v, const FieldOpts& o) {
    if (v.is_null()) return std::optional<T>{};
    auto r = JsonDecode<T>::read(v, o);
    if (!r) return std::unexpected(std::move(r).error());
    return std::optional<T>(std::move(*r));
  }
};

template <JsonDecodable T>
struct JsonDecode<std::vector<T>> {
  static DecodeResult<std::vector<T>> read(BufferedValue v, const FieldOpts& o) {
    if (v.kind() != JsonKind::Array) return std::unexpected(invalid_type(v.describe(), "a sequence"));
    std::vector<T> out;
    out.reserve(v.size());
    for (u32 i = 0; i < v.size(); ++i) {
      auto r = JsonDecode<T>::read(v.element(i), o);
      if (!r) return std::unexpected(std::move(r).error());
      out.push_back(std::move(*r));
    }
    return out;
  }
};

// A string-keyed map from a JSON object and nothing else; a repeated key's later value wins.
template <JsonDecodable T>
struct JsonDecode<std::map<std::string, T>> {
  static DecodeResult<std::map<std::string, T>> read(BufferedValue v, const FieldOpts& o) {
    if (v.kind() != JsonKind::Object) return std::unexpected(invalid_type(v.describe(), "a map"));
    std::map<std::string, T> out;
    for (u32 i = 0; i < v.size(); ++i) {
      auto r = JsonDecode<T>::read(v.value(i), o);
      if (!r) return std::unexpected(std::move(r).error());
      out.insert_or_assign(std::string(v.key(i)), std::move(*r));
    }
    return out;
  }
};

inline DecodeResult<u8> content_to_u8(BufferedValue v) { return content_to_integer<u8>(v); }
inline DecodeResult<u32> content_to_u32(BufferedValue v) { return content_to_integer<u32>(v); }
inline DecodeResult<u64> content_to_u64(BufferedValue v) { return content_to_integer<u64>(v); }
inline DecodeResult<i32> content_to_i32(BufferedValue v) { return content_to_integer<i32>(v); }
inline DecodeResult<i64> content_to_i64(BufferedValue v) { return content_to_integer<i64>(v); }
inline DecodeResult<std::optional<f32>> content_to_opt_f32(BufferedValue v) {
  return JsonDecode<std::optional<f32>>::read(v, {});
}
inline DecodeResult<std::vector<std::string>> decode_string_list(BufferedValue v) {
  return JsonDecode<std::vector<std::string>>::read(v, {});
}

// [SECTION] Record engine

enum class Presence : u8 {
  Required,                 // absent: missing field; array too short: invalid length
  Default,                  // absent or past the array's end: the member's initialiser
  Optional,                 // absent, null or past the array's end: none
  OptionalElementRequired,  // like Optional, but the array form needs the element
};

template <class R, class M>
struct FieldSpec {
  using Record = R;
  using Member = M;
  std::string_view key;
  M R::*member;
  Presence presence = Presence::Required;
  std::array<std::string_view, 2> aliases{};
  std::string_view int_name{};

  // Further key texts selecting the same field.
  constexpr FieldSpec alias(std::string_view a) const {
    FieldSpec f = *this;
    (f.aliases[0].empty() ? f.aliases[0] : f.aliases[1]) = a;
    return f;
  }
  // Name the integer type "usize" in failure texts.
  constexpr FieldSpec usize() const {
    FieldSpec f = *this;
    f.int_name = "usize";
    return f;
  }
};

template <class R, class M>
constexpr FieldSpec<R, M> field(std::string_view key, M R::*member, Presence presence = Presence::Required) {
  return FieldSpec<R, M>{key, member, presence};
}

// Specialise with `name` (the expecting text) and `fields` (a tuple of FieldSpec).
template <class R>
struct JsonRecord;

template <class R>
concept JsonRecordType = requires {
  { JsonRecord<R>::name } -> std::convertible_to<std::string_view>;
  JsonRecord<R>::fields;
};

namespace json_detail {

template <class R>
inline constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<decltype(JsonRecord<R>::fields)>>;

struct KeyEntry {
  std::string_view key;
  u32 pos;
};

template <class R>
constexpr std::size_t key_count() {
  std::size_t n = 0;
  std::apply([&](const auto&... f) { ((n += 1 + !f.aliases[0].empty() + !f.aliases[1].empty()), ...); },
             JsonRecord<R>::fields);
  return n;
}

template <class R, std::size_t... I>
constexpr auto make_key_table(std::index_sequence<I...>) {
  std::array<KeyEntry, key_count<R>()> table{};
  std::size_t n = 0;
  auto add = [&table, &n](const auto& f, u32 pos) {
    table[n++] = KeyEntry{f.key, pos};
    if (!f.aliases[0].empty()) table[n++] = KeyEntry{f.aliases[0], pos};
    if (!f.aliases[1].empty()) table[n++] = KeyEntry{f.aliases[1], pos};
  };
  (add(std::get<I>(JsonRecord<R>::fields), static_cast<u32>(I)), ...);
  return table;
}

template <class R>
constexpr auto make_main_keys() {
  return std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.key...}; },
                    JsonRecord<R>::fields);
}

template <class R>
constexpr auto make_presences() {
  return std::apply([](const auto&... f) { return std::array<Presence, sizeof...(f)>{f.presence...}; },
                    JsonRecord<R>::fields);
}

template <class R>
inline constexpr auto key_table = make_key_table<R>(std::make_index_sequence<field_count<R>>{});
template <class R>
inline constexpr auto main_keys = make_main_keys<R>();
template <class R>
inline constexpr auto presences = make_presences<R>();

template <class R, std::size_t I>
DecodeResult<void> read_field(R& out, BufferedValue v) {
  constexpr const auto& f = std::get<I>(JsonRecord<R>::fields);
  using M = typename std::remove_cvref_t<decltype(f)>::Member;
  auto r = JsonDecode<M>::read(v, FieldOpts{f.int_name});
  if (!r) return std::unexpected(std::move(r).error());
  out.*(f.member) = std::move(*r);
  return {};
}

template <class R>
using FieldReader = DecodeResult<void> (*)(R&, BufferedValue);

template <class R, std::size_t... I>
constexpr std::array<FieldReader<R>, sizeof...(I)> make_readers(std::index_sequence<I...>) {
  return {&read_field<R, I>...};
}

template <class R>
inline constexpr auto readers = make_readers<R>(std::make_index_sequence<field_count<R>>{});

}  // namespace json_detail

// The record's key table: the field position of a key text, or the field
// count N for a key that selects nothing. Exact bytes, length first.
template <JsonRecordType R>
constexpr u32 match_record_key(std::string_view key) {
  for (const auto& e : json_detail::key_table<R>) {
    if (e.key.size() == key.size() && e.key == key) return e.pos;
  }
  return static_cast<u32>(json_detail::field_count<R>);
}

template <JsonRecordType R>
DecodeResult<R> decode_record(BufferedValue v) {
  constexpr std::size_t N = json_detail::field_count<R>;
  constexpr std::string_view name = JsonRecord<R>::name;
  const auto& presences = json_detail::presences<R>;
  const auto& readers = json_detail::readers<R>;
  R out{};
  if (v.kind() == JsonKind::Object) {
    std::bitset<N> seen;
    for (u32 i = 0; i < v.size(); ++i) {
      const u32 pos = match_record_key<R>(v.key(i));
      if (pos == N) continue;
      if (seen[pos]) return std::unexpected(duplicate_field(json_detail::main_keys<R>[pos]));
      seen[pos] = true;
      if (auto r = readers[pos](out, v.value(i)); !r) return std::unexpected(std::move(r).error());
    }
    for (std::size_t pos = 0; pos < N; ++pos) {
      if (!seen[pos] && presences[pos] == Presence::Required) {
        return std::unexpected(missing_field(json_detail::main_keys<R>[pos]));
      }
    }
    return out;
  }
  if (v.kind() == JsonKind::Array) {
    const u32 len = v.size();
    for (std::size_t pos = 0; pos < N; ++pos) {
      if (pos < len) {
        if (auto r = readers[pos](out, v.element(static_cast<u32>(pos))); !r) {
          return std::unexpected(std::move(r).error());
        }
      } else if (presences[pos] == Presence::Required || presences[pos] == Presence::OptionalElementRequired) {
        return std::unexpected(invalid_length(pos, array_form_text(name, N)));
      }
    }
    if (len > N) return std::unexpected(invalid_length(len, elements_in_sequence_text(N)));
    return out;
  }
  return std::unexpected(invalid_type(v.describe(), name));
}

template <class R>
  requires JsonRecordType<R>
struct JsonDecode<R> {
  static DecodeResult<R> read(BufferedValue v, const FieldOpts&) { return decode_record<R>(v); }
};

// [SECTION] Text entry points

// Parses `text` and decodes it as T. Failures found while reading the text
// carry the reader's position; failures of the decoding carry the position
// of the value's last byte. Trailing characters are checked last.
template <JsonDecodable T>
DecodeResult<T> decode_json_text(std::string_view text) {
  BufferedDoc doc;
  JsonParser parser(text, doc);
  if (auto r = parser.parse_value_to_stack(); !r) return std::unexpected(std::move(r).error());
  const BufferedValue root = parser.finish_root();
  const std::size_t end = parser.position();
  auto decoded = JsonDecode<T>::read(root, {});
  if (!decoded) return std::unexpected(parser.with_position(std::move(decoded).error(), end - 1));
  if (auto r = parser.expect_end(); !r) return std::unexpected(std::move(r).error());
  return decoded;
}

// Readers that work on a text being parsed, at the parser's cursor. Each
// reads exactly one value; failures carry the parser's position.
DecodeResult<std::optional<std::string>> json_str_read_opt_string(JsonParser& parser);
DecodeResult<std::vector<std::string>> json_str_read_string_list(JsonParser& parser);
DecodeResult<i64> json_slice_read_i64(JsonParser& parser);

}  // namespace talvo
