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
#include <algorithm>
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
// up ordered by key bytes. When memory runs out part-way, what was built is
// released (release_json_value) before the failure goes on.
JsonValue content_to_json_value(BufferedValue v);
// The same, built where `out` lives (what it held is released first).
void content_into_json_value(JsonValue& out, BufferedValue v);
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

namespace json_detail {

// The most a list read straight from the text reserves from what its last
// list held, so one huge list is not kept in mind.
inline constexpr std::size_t kListReserveMax = 4096;

// A list takes its room in one step from a count of elements that look
// like they decode, before they do: a look (brackets, an element count)
// that look-alikes pass too, [0,0] for a record of two required fields. So
// the room is bounded by what the counted elements already take: bytes of
// room per byte of the nodes the buffer holds for them, or per byte of
// their text when read straight from it. Records larger than that, rare,
// grow past the room as lists do.
inline constexpr std::size_t kRoomPerNodeByte = 4;
inline constexpr std::size_t kRoomPerTextByte = 6;

// Whether a T holds JSON value trees (records: in any field), and letting
// them go without allocating (release_json_value) from a T that is dropped
// because its decode failed or ran out of memory.
template <class T>
inline constexpr bool holds_json_tree = false;
template <>
inline constexpr bool holds_json_tree<JsonValue> = true;
template <class T>
inline constexpr bool holds_json_tree<std::optional<T>> = holds_json_tree<T>;
template <class T>
inline constexpr bool holds_json_tree<std::vector<T>> = holds_json_tree<T>;
template <class T>
inline constexpr bool holds_json_tree<std::map<std::string, T>> = holds_json_tree<T>;
template <class T>
void release_json_trees(T& v) noexcept;

// Runs `decode` (filling `out`); when it fails or throws, `out`'s trees are
// released first, so dropping it afterwards, or while unwinding, allocates
// nothing. Only types that hold trees pay for it.
template <class T, class F>
[[gnu::always_inline]] inline DecodeResult<void> releasing_trees_on_failure(T& out, F&& decode) {
  if constexpr (holds_json_tree<T>) {
    try {
      DecodeResult<void> r = decode();
      if (!r) release_json_trees(out);
      return r;
    } catch (...) {
      release_json_trees(out);
      throw;
    }
  } else {
    return decode();
  }
}

// Whether a value is of a kind T can decode from (records: an object with
// at least the required entries, or an array of a length the array form
// takes). A quick look at the value's own node, not a decode.
template <class T>
bool could_decode(BufferedValue v);

// The room a list takes, once its first element decoded: its elements that
// could decode, counted, and one for the first that cannot (it fails the
// list), within kRoomPerNodeByte of their nodes. A list's length alone says
// nothing of its elements: a frame of one-digit numbers read as records
// would otherwise ask for hundreds of times its size before an element is
// refused; growing by doubling instead would hold the old block beside the
// new.
template <class T>
std::size_t list_room(BufferedValue list) {
  std::size_t n = 0;
  std::size_t nodes = 0;
  for (u32 i = 0; i < list.size(); ++i) {
    const BufferedValue e = list.element(i);
    if (!could_decode<T>(e)) continue;
    ++n;
    nodes += 1 + (e.kind() == JsonKind::Array ? e.size() : e.kind() == JsonKind::Object ? 2 * std::size_t{e.size()} : 0);
  }
  const std::size_t by_nodes = kRoomPerNodeByte * nodes * sizeof(BufferedNode) / sizeof(T);
  return std::min<std::size_t>({n + 1, list.size(), by_nodes + 1});
}

}  // namespace json_detail

template <JsonDecodable T>
struct JsonDecode<std::vector<T>> {
  static DecodeResult<std::vector<T>> read(BufferedValue v, const FieldOpts& o) {
    if (v.kind() != JsonKind::Array) return std::unexpected(invalid_type(v.describe(), "a sequence"));
    std::vector<T> out;
    auto filled = json_detail::releasing_trees_on_failure(out, [&]() -> DecodeResult<void> {
      for (u32 i = 0; i < v.size(); ++i) {
        auto r = JsonDecode<T>::read(v.element(i), o);
        if (!r) return std::unexpected(std::move(r).error());
        if (i == 0) out.reserve(json_detail::list_room<T>(v));
        out.push_back(std::move(*r));
      }
      return {};
    });
    if (!filled) return std::unexpected(std::move(filled).error());
    return out;
  }
};

// A string-keyed map from a JSON object and nothing else; a repeated key's later value wins.
template <JsonDecodable T>
struct JsonDecode<std::map<std::string, T>> {
  static DecodeResult<std::map<std::string, T>> read(BufferedValue v, const FieldOpts& o) {
    if (v.kind() != JsonKind::Object) return std::unexpected(invalid_type(v.describe(), "a map"));
    std::map<std::string, T> out;
    auto filled = json_detail::releasing_trees_on_failure(out, [&]() -> DecodeResult<void> {
      for (u32 i = 0; i < v.size(); ++i) {
        auto r = JsonDecode<T>::read(v.value(i), o);
        if (!r) return std::unexpected(std::move(r).error());
        if constexpr (json_detail::holds_json_tree<T>) {
          // The value a repeated key replaces is let go without allocating.
          if (auto at = out.find(std::string(v.key(i))); at != out.end()) json_detail::release_json_trees(at->second);
        }
        out.insert_or_assign(std::string(v.key(i)), std::move(*r));
      }
      return {};
    });
    if (!filled) return std::unexpected(std::move(filled).error());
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

// Decoding into a value already in place: the same results and failures as
// JsonDecode<T>::read, but records, lists and texts are filled where they
// live instead of being built and moved. `out` must be freshly constructed
// (a record's absent fields keep what it holds). Records specialise it below.
template <class T>
struct JsonDecodeInto {
  static DecodeResult<void> into(T& out, BufferedValue v, const FieldOpts& o) {
    auto r = JsonDecode<T>::read(v, o);
    if (!r) return std::unexpected(std::move(r).error());
    out = std::move(*r);
    return {};
  }
};

template <class T>
DecodeResult<void> decode_into(T& out, BufferedValue v, const FieldOpts& o) {
  return JsonDecodeInto<T>::into(out, v, o);
}

template <>
struct JsonDecodeInto<std::string> {
  static DecodeResult<void> into(std::string& out, BufferedValue v, const FieldOpts&) {
    if (v.kind() != JsonKind::Text) return std::unexpected(invalid_type(v.describe(), "a string"));
    out.assign(v.text());
    return {};
  }
};

template <>
struct JsonDecodeInto<JsonValue> {
  static DecodeResult<void> into(JsonValue& out, BufferedValue v, const FieldOpts&) {
    content_into_json_value(out, v);
    return {};
  }
};

template <JsonDecodable T>
  requires std::is_default_constructible_v<T>
struct JsonDecodeInto<std::optional<T>> {
  static DecodeResult<void> into(std::optional<T>& out, BufferedValue v, const FieldOpts& o) {
    if (v.is_null()) {
      out.reset();
      return {};
    }
    return decode_into(out.emplace(), v, o);
  }
};

template <JsonDecodable T>
  requires std::is_default_constructible_v<T>
struct JsonDecodeInto<std::vector<T>> {
  static DecodeResult<void> into(std::vector<T>& out, BufferedValue v, const FieldOpts& o) {
    if (v.kind() != JsonKind::Array) return std::unexpected(invalid_type(v.describe(), "a sequence"));
    out.clear();
    return json_detail::releasing_trees_on_failure(out, [&]() -> DecodeResult<void> {
      for (u32 i = 0; i < v.size(); ++i) {
        if (auto r = decode_into(out.emplace_back(), v.element(i), o); !r) return r;
        if (i == 0) out.reserve(json_detail::list_room<T>(v));
      }
      return {};
    });
  }
};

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
  requires JsonRecordType<R>
inline constexpr bool holds_json_tree<R> = std::apply(
    [](const auto&... f) {
      return (holds_json_tree<typename std::remove_cvref_t<decltype(f)>::Member> || ...);
    },
    JsonRecord<R>::fields);

template <class T>
void release_json_trees(T& v) noexcept {
  if constexpr (!holds_json_tree<T>) {
    return;
  } else if constexpr (std::is_same_v<T, JsonValue>) {
    release_json_value(v);
  } else if constexpr (JsonRecordType<T>) {
    std::apply([&v](const auto&... f) { (release_json_trees(v.*(f.member)), ...); }, JsonRecord<T>::fields);
  } else if constexpr (requires { v.has_value(); }) {
    if (v.has_value()) release_json_trees(*v);
  } else {
    for (auto& e : v) {
      if constexpr (requires { e.second; }) {
        release_json_trees(e.second);
      } else {
        release_json_trees(e);
      }
    }
  }
}

}  // namespace json_detail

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
  return decode_into<M>(out.*(f.member), v, FieldOpts{f.int_name});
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

namespace json_detail {

// Byte equality written out: keys are short, and a library call costs more
// than comparing them.
constexpr bool same_bytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The key table ordered by key length, with where each length starts, so a
// lookup compares only keys of the right length, first byte first.
template <class R>
struct KeyIndex {
  static constexpr std::size_t max_len = [] {
    std::size_t n = 0;
    for (const auto& e : key_table<R>) n = std::max(n, e.key.size());
    return n;
  }();
  static constexpr auto sorted = [] {
    auto t = key_table<R>;
    // Insertion sort: stable, and usable at compile time.
    for (std::size_t i = 1; i < t.size(); ++i) {
      for (std::size_t j = i; j > 0 && t[j].key.size() < t[j - 1].key.size(); --j) std::swap(t[j], t[j - 1]);
    }
    return t;
  }();
  // The declaration-order shortcut in decode_record_into relies on it.
  static_assert([] {
    const auto& t = key_table<R>;
    for (std::size_t i = 0; i < t.size(); ++i) {
      for (std::size_t j = i + 1; j < t.size(); ++j) {
        if (same_bytes(t[i].key, t[j].key)) return false;
      }
    }
    return true;
  }(), "a record's key texts must be distinct");
  static constexpr auto starts = [] {
    std::array<u16, max_len + 2> s{};
    std::size_t i = 0;
    for (std::size_t len = 0; len <= max_len + 1; ++len) {
      while (i < sorted.size() && sorted[i].key.size() < len) ++i;
      s[len] = static_cast<u16>(i);
    }
    return s;
  }();
};

}  // namespace json_detail

// The record's key table: the field position of a key text, or the field
// count N for a key that selects nothing. Exact bytes: the length picks the
// candidates, then the first byte, then the rest.
template <JsonRecordType R>
constexpr u32 match_record_key(std::string_view key) {
  using Index = json_detail::KeyIndex<R>;
  constexpr u32 none = static_cast<u32>(json_detail::field_count<R>);
  const std::size_t n = key.size();
  if (n > Index::max_len) return none;
  if (n == 0) return Index::starts[0] < Index::starts[1] ? Index::sorted[Index::starts[0]].pos : none;
  for (std::size_t i = Index::starts[n]; i < Index::starts[n + 1]; ++i) {
    const auto& e = Index::sorted[i];
    if (e.key[0] == key[0] && json_detail::same_bytes(e.key.substr(1), key.substr(1))) return e.pos;
  }
  return none;
}

namespace json_detail {

template <class T>
struct IsOptionalValue : std::false_type {};
template <class T>
struct IsOptionalValue<std::optional<T>> : std::true_type {};
template <class T>
struct IsVectorValue : std::false_type {};
template <class T>
struct IsVectorValue<std::vector<T>> : std::true_type {};

// How many entries a record's object form needs, and how many elements
// its array form needs at least.
template <class R>
inline constexpr u32 required_entries = [] {
  u32 n = 0;
  for (const Presence p : presences<R>) n += p == Presence::Required ? 1 : 0;
  return n;
}();
template <class R>
inline constexpr u32 required_elements = [] {
  u32 n = 0;
  for (u32 i = 0; i < presences<R>.size(); ++i) {
    if (presences<R>[i] == Presence::Required || presences<R>[i] == Presence::OptionalElementRequired) n = i + 1;
  }
  return n;
}();

// Whether could_decode's answer for T is a real check, not a plain yes.
template <class T>
inline constexpr bool judged_by_kind = JsonRecordType<T> || std::is_arithmetic_v<T> || std::is_same_v<T, std::string>;
template <class T>
inline constexpr bool judged_by_kind<std::optional<T>> = judged_by_kind<T>;

// The most elements T's reader looks at in a list before it refuses a
// longer one by its length alone; 0 where it may look at every element.
// Such a reader needs of a huge list only those elements and its length.
template <class T>
inline constexpr u32 elements_read = [] {
  if constexpr (JsonRecordType<T>) {
    return static_cast<u32>(field_count<T>);
  } else {
    return u32{0};
  }
}();
template <class T>
inline constexpr u32 elements_read<std::optional<T>> = elements_read<T>;

// Whether T's reader refuses any list, whatever it holds (it may take a
// map).
template <class T>
inline constexpr bool refuses_lists = false;
template <class T>
inline constexpr bool refuses_lists<std::optional<T>> = refuses_lists<T>;

template <class T>
bool could_decode(BufferedValue v) {
  const JsonKind k = v.kind();
  if constexpr (JsonRecordType<T>) {
    if (k == JsonKind::Object) return v.size() >= required_entries<T>;
    return k == JsonKind::Array && v.size() >= required_elements<T> && v.size() <= field_count<T>;
  } else if constexpr (std::is_same_v<T, bool>) {
    return k == JsonKind::Bool;
  } else if constexpr (std::is_integral_v<T>) {
    return k == JsonKind::Unsigned || k == JsonKind::Negative;
  } else if constexpr (std::is_floating_point_v<T>) {
    return k == JsonKind::Unsigned || k == JsonKind::Negative || k == JsonKind::Double;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return k == JsonKind::Text;
  } else if constexpr (IsOptionalValue<T>::value) {
    return k == JsonKind::Null || could_decode<typename T::value_type>(v);
  } else if constexpr (IsVectorValue<T>::value) {
    return k == JsonKind::Array;
  } else {
    return true;
  }
}

}  // namespace json_detail

namespace json_detail {

template <JsonRecordType R>
DecodeResult<void> decode_record_fields(R& out, BufferedValue v) {
  constexpr std::size_t N = json_detail::field_count<R>;
  constexpr std::string_view name = JsonRecord<R>::name;
  const auto& presences = json_detail::presences<R>;
  const auto& readers = json_detail::readers<R>;
  const auto& main_keys = json_detail::main_keys<R>;
  if (v.kind() == JsonKind::Object) {
    std::bitset<N> seen;
    const u32 n = v.size();
    u32 next = 0;  // senders mostly keep the declaration order: try that field first
    for (u32 i = 0; i < n; ++i) {
      const std::string_view key = v.key(i);
      const u32 pos = next < N && json_detail::same_bytes(main_keys[next], key) ? next : match_record_key<R>(key);
      if (pos == N) continue;
      next = pos + 1;
      if (seen[pos]) return std::unexpected(duplicate_field(main_keys[pos]));
      seen[pos] = true;
      if (auto r = readers[pos](out, v.value(i)); !r) return r;
    }
    for (std::size_t pos = 0; pos < N; ++pos) {
      if (!seen[pos] && presences[pos] == Presence::Required) return std::unexpected(missing_field(main_keys[pos]));
    }
    return {};
  }
  if (v.kind() == JsonKind::Array) {
    const u32 len = v.size();
    for (std::size_t pos = 0; pos < N; ++pos) {
      if (pos < len) {
        if (auto r = readers[pos](out, v.element(static_cast<u32>(pos))); !r) return r;
      } else if (presences[pos] == Presence::Required || presences[pos] == Presence::OptionalElementRequired) {
        return std::unexpected(invalid_length(pos, array_form_text(name, N)));
      }
    }
    if (len > N) return std::unexpected(invalid_length(len, elements_in_sequence_text(N)));
    return {};
  }
  return std::unexpected(invalid_type(v.describe(), name));
}

}  // namespace json_detail

// Fills a freshly constructed record: fields absent from the value keep
// their initialisers. A record refused part-way has its trees released.
template <JsonRecordType R>
DecodeResult<void> decode_record_into(R& out, BufferedValue v) {
  return json_detail::releasing_trees_on_failure(out, [&] { return json_detail::decode_record_fields(out, v); });
}

template <JsonRecordType R>
DecodeResult<R> decode_record(BufferedValue v) {
  DecodeResult<R> out(std::in_place);
  if (auto r = decode_record_into(*out, v); !r) return std::unexpected(std::move(r).error());
  return out;
}

template <class R>
  requires JsonRecordType<R>
struct JsonDecodeInto<R> {
  static DecodeResult<void> into(R& out, BufferedValue v, const FieldOpts&) { return decode_record_into(out, v); }
};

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
