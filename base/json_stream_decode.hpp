#pragma once
// Records filled straight from JSON text, without the buffered tree: the
// fast path for large frames. It reads the same values as the tree decoders
// (decode_into) and fills the same fields, but says only whether it
// succeeded: on false the output is partly filled and the caller decodes the
// text again through the tree, which finds the failure and its position.
//
// Numbers, booleans, texts, optionals, lists and records are read here; any
// other type is read as one buffered value and handed to its tree decoder.
#include <algorithm>
#include <bitset>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/json_decode.hpp"
#include "base/json_reader.hpp"

namespace talvo {

template <class T>
bool stream_into(JsonParser& p, T& out);

// Types whose common form is a plain JSON text naming the value (the
// enumerations): specialise with static bool from_name(std::string_view, T&),
// false for a name that is not one. Every other form goes through the tree.
template <class T>
struct JsonStreamName;

template <class T>
concept JsonStreamNamed = requires(std::string_view name, T& out) {
  { JsonStreamName<T>::from_name(name, out) } -> std::same_as<bool>;
};

// Types with a compact positional form of their own (not a record's
// object): specialise with static bool read(JsonParser&, T&), false for any
// other form or on any failure.
template <class T>
struct JsonStreamForm;

template <class T>
concept JsonStreamFormed = requires(JsonParser& p, T& out) {
  { JsonStreamForm<T>::read(p, out) } -> std::same_as<bool>;
};

namespace json_detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

// As content_to_integer, without the failure texts: the short forms inline,
// the others through read_scalar.
template <class I>
bool stream_integer_slow(JsonParser& p, I& out);

// An integer as its sign and payload (a negative's payload holds the i64
// value's bits) into I; false when it does not fit.
template <class I>
[[gnu::always_inline]] inline bool narrow_integer(bool negative, u64 payload, I& out) {
  using Lim = std::numeric_limits<I>;
  if (!negative) {
    if (payload > static_cast<u64>(Lim::max())) return false;
    out = static_cast<I>(payload);
    return true;
  }
  if constexpr (std::is_signed_v<I>) {
    const auto x = static_cast<i64>(payload);
    if (x < static_cast<i64>(Lim::min())) return false;
    out = static_cast<I>(x);
    return true;
  }
  return false;
}

template <class I>
[[gnu::always_inline]] inline bool stream_integer(JsonParser& p, I& out) {
  bool negative = false;
  u64 magnitude = 0;  // below 10^7
  if (!p.read_short_integer(negative, magnitude)) return stream_integer_slow(p, out);
  return narrow_integer(negative, negative ? static_cast<u64>(-static_cast<i64>(magnitude)) : magnitude, out);
}

template <class I>
bool stream_integer_slow(JsonParser& p, I& out) {
  JsonKind kind{};
  u64 payload = 0;
  std::string_view text;
  if (!p.read_scalar(kind, payload, text)) return false;
  if (kind != JsonKind::Unsigned && kind != JsonKind::Negative) return false;
  return narrow_integer(kind == JsonKind::Negative, payload, out);
}

// As content_to_f32 and JsonDecode<f64>.
template <class F>
bool stream_float(JsonParser& p, F& out) {
  if constexpr (std::is_same_v<F, f32>) {
    return p.read_f32(out);
  } else {
    JsonKind kind{};
    u64 payload = 0;
    std::string_view text;
    if (!p.read_scalar(kind, payload, text)) return false;
    switch (kind) {
      case JsonKind::Unsigned: out = static_cast<F>(payload); return true;
      case JsonKind::Negative: out = static_cast<F>(static_cast<i64>(payload)); return true;
      case JsonKind::Double: out = static_cast<F>(std::bit_cast<double>(payload)); return true;
      default: return false;
    }
  }
}

// Any other type: one buffered value, decoded by its tree decoder. A
// record's failure is kept with the parser: the tree names it just so when
// it reads the whole frame (a record takes no options from its field).
template <class T>
bool stream_through_tree(JsonParser& p, T& out) {
  BufferedValue v;
  if (!p.value_node(v)) return false;
  auto r = JsonDecodeInto<T>::into(out, v, FieldOpts{});
  p.drop_value();
  if constexpr (JsonRecordType<T>) {
    if (!r) p.note_value_failure(std::move(r).error());
  }
  return r.has_value();
}

// The least text a record that decodes can take: its object form with the
// required entries under their shortest keys, or its array form up to the
// last element it needs.
template <JsonRecordType R>
inline constexpr std::size_t record_min_text = [] {
  std::size_t object = 2;  // {}
  std::size_t required = 0;
  std::size_t elements = 0;
  std::size_t pos = 0;
  std::apply(
      [&](const auto&... f) {
        const auto one = [&](const auto& field) {
          ++pos;
          if (field.presence == Presence::Required || field.presence == Presence::OptionalElementRequired) {
            elements = pos;
          }
          if (field.presence != Presence::Required) return;
          std::size_t key = field.key.size();
          for (const auto& a : field.aliases) {
            if (!a.empty()) key = std::min(key, a.size());
          }
          object += key + 4;  // "key":v
          ++required;
        };
        (one(f), ...);
      },
      JsonRecord<R>::fields);
  if (required > 1) object += required - 1;  // commas
  const std::size_t array = elements == 0 ? 2 : 2 * elements + 1;
  return std::min(object, array);
}();

// A field whose tree reader fails on any list or map, whatever it holds:
// numbers, booleans, texts, and optionals of those.
template <class M>
inline constexpr bool refuses_any_container =
    std::is_arithmetic_v<M> || std::is_same_v<M, std::string>;
template <class M>
inline constexpr bool refuses_any_container<std::optional<M>> = refuses_any_container<M>;

// After such a field's read failed: when its value is a list or map, the
// tree names the failure from the kind alone, so it is noted without
// holding the value (a huge list there would otherwise send the whole frame
// to the buffer). Always false.
template <class M>
[[gnu::cold, gnu::noinline]] bool note_container_refused(JsonParser& p, std::string_view int_name) {
  if constexpr (refuses_any_container<M>) {
    BufferedValue v;
    if (!p.at_entry_container() || !p.value_kind_node(v)) return false;
    M ignored{};
    auto r = JsonDecodeInto<M>::into(ignored, v, FieldOpts{int_name});
    p.drop_value();
    if (!r) p.note_value_failure(std::move(r).error());
  }
  return false;
}

// Numbers and booleans are read inline where the field is; everything
// else through stream_into.
template <class R, std::size_t I>
[[gnu::always_inline]] inline bool stream_field(JsonParser& p, R& out) {
  constexpr const auto& f = std::get<I>(JsonRecord<R>::fields);
  auto& m = out.*(f.member);
  using M = std::remove_cvref_t<decltype(m)>;
  if constexpr (std::is_same_v<M, f32>) {
    return p.read_f32(m) || note_container_refused<M>(p, f.int_name);
  } else if constexpr (std::is_same_v<M, bool>) {
    return p.read_bool(m) || note_container_refused<M>(p, f.int_name);
  } else if constexpr (std::is_integral_v<M>) {
    return stream_integer(p, m) || note_container_refused<M>(p, f.int_name);
  } else if constexpr (refuses_any_container<M>) {
    return stream_into(p, m) || note_container_refused<M>(p, f.int_name);
  } else {
    return stream_into(p, m);
  }
}

// The out-of-line form the key tables point at.
template <class R, std::size_t I>
bool stream_field_call(JsonParser& p, R& out) {
  return stream_field<R, I>(p, out);
}

enum class Keyed : u8 { Other, Read, Failed };

// With the cursor at a key: when it is field I's own key (spelt plainly),
// its colon and value; else the cursor stays. The key's length and bytes
// are constants here, so the test is a few compares.
template <class R, std::size_t I>
Keyed stream_keyed_field(JsonParser& p, R& out) {
  constexpr std::string_view key = std::get<I>(JsonRecord<R>::fields).key;
  if (!p.try_key(key)) return Keyed::Other;
  return p.colon_after_key() && stream_field<R, I>(p, out) ? Keyed::Read : Keyed::Failed;
}

// The fields in declaration order, as senders mostly write them, unrolled
// so each field's key and value are read inline at a site of their own
// (a branch per site predicts that field's usual form). Stops at the first
// entry that is not the next field: `read` fields were read before it.
enum class InOrder : u8 { Next, OutOfOrder, End, Failed };

// Field I's entry as compact text writes it: `,"key":`.
template <class R, std::size_t I>
inline constexpr auto entry_prefix = [] {
  constexpr std::string_view key = std::get<I>(JsonRecord<R>::fields).key;
  std::array<char, key.size() + 4> a{};
  a[0] = ',';
  a[1] = '"';
  for (std::size_t i = 0; i < key.size(); ++i) a[i + 2] = key[i];
  a[key.size() + 2] = '"';
  a[key.size() + 3] = ':';
  return a;
}();

template <class R, std::size_t I>
[[gnu::always_inline]] inline InOrder stream_in_order_field(JsonParser& p, R& out, bool first,
                                                            std::string_view reserved) {
  constexpr std::string_view key = std::get<I>(JsonRecord<R>::fields).key;
  // A field spelt as the reserved key is refused by the general loop.
  const bool refused = !reserved.empty() && same_bytes(key, reserved);
  // Mostly the entry is written without whitespace: one compare of the
  // comma, key and colon together.
  const bool lead = I == 0 && first;
  const auto& prefix = entry_prefix<R, I>;
  if (!refused && p.try_literal(prefix.data() + lead, prefix.size() - lead)) {
    return stream_field<R, I>(p, out) ? InOrder::Next : InOrder::Failed;
  }
  bool end = false;
  if (!p.next_item(first, '}', end)) return InOrder::Failed;
  if (end) return InOrder::End;
  if (refused || !p.try_key(key)) return InOrder::OutOfOrder;
  return p.colon_after_key() && stream_field<R, I>(p, out) ? InOrder::Next : InOrder::Failed;
}

template <class R, std::size_t... I>
[[gnu::always_inline]] inline InOrder stream_fields_in_order(JsonParser& p, R& out, bool first,
                                                             std::string_view reserved, u32& read,
                                                             std::index_sequence<I...>) {
  InOrder r = InOrder::Next;
  (((r = stream_in_order_field<R, I>(p, out, first && I == 0, reserved)) == InOrder::Next && (++read, true)) && ...);
  return r;
}

template <class R>
using StreamFieldReader = bool (*)(JsonParser&, R&);
template <class R>
using StreamKeyedReader = Keyed (*)(JsonParser&, R&);

template <class R, std::size_t... I>
constexpr std::array<StreamFieldReader<R>, sizeof...(I)> make_stream_readers(std::index_sequence<I...>) {
  return {&stream_field_call<R, I>...};
}
template <class R, std::size_t... I>
constexpr std::array<StreamKeyedReader<R>, sizeof...(I)> make_keyed_readers(std::index_sequence<I...>) {
  return {&stream_keyed_field<R, I>...};
}

// Lists of records mostly keep their length from frame to frame: each list
// type reserves what its last list on this thread held, so records are not
// moved while the list grows. Capped so one huge list is not kept in mind.
template <class V>
struct ListLengthHint {
  static constexpr std::size_t kMax = kListReserveMax;
  static std::size_t& last() {
    thread_local std::size_t n = 0;
    return n;
  }
};

template <class R>
inline constexpr auto stream_readers = make_stream_readers<R>(std::make_index_sequence<field_count<R>>{});
template <class R>
inline constexpr auto keyed_readers = make_keyed_readers<R>(std::make_index_sequence<field_count<R>>{});

}  // namespace json_detail

// An envelope's tag met among a record's entries, under the reserved key:
// it must be a text naming the record being read, and come once.
struct StreamTag {
  std::string_view expected;
  bool seen = false;
  // A tag's text that named another record (valid until the parser reads
  // its next text): the caller can read the rest knowing what it holds.
  std::string_view other;
};

namespace json_detail {

// Whether any field at or after position k is required.
template <class R>
inline constexpr auto required_from = [] {
  constexpr std::size_t N = field_count<R>;
  std::array<bool, N + 1> r{};
  for (std::size_t k = N; k-- > 0;) r[k] = r[k + 1] || presences<R>[k] == Presence::Required;
  return r;
}();

// A record read to its end without required field `pos`: the tree names
// that failure just so (it looks for the first missing field once every
// entry decoded). Always false.
template <JsonRecordType R>
bool missing_after_record(JsonParser& p, std::size_t pos) {
  p.note_value_failure(missing_field(main_keys<R>[pos]));
  return false;
}

// The entries after the declaration-order run: any order, unknown keys
// skipped, repeats refused. Fields [0, next) are read; with `at_key` the
// cursor is at the next entry's key (its comma read), else after an entry
// (or after the '{' when `first`).
template <JsonRecordType R>
bool stream_record_rest(JsonParser& p, R& out, u32 next, bool first, bool at_key, std::string_view reserved,
                        StreamTag* tag) {
  constexpr std::size_t N = field_count<R>;
  const auto& main_keys = json_detail::main_keys<R>;
  const auto& readers = stream_readers<R>;
  const auto& keyed = keyed_readers<R>;
  std::bitset<N> seen;
  for (u32 i = 0; i < next; ++i) seen[i] = true;
  // Senders mostly still keep the declaration order: try the field after
  // the last one read first.
  for (;; first = false) {
    if (!at_key) {
      bool end = false;
      if (!p.next_item(first, '}', end)) return false;
      if (end) break;
    }
    at_key = false;
    if (next < N && !seen[next] && (reserved.empty() || !same_bytes(main_keys[next], reserved))) {
      const Keyed k = keyed[next](p, out);
      if (k == Keyed::Failed) return false;
      if (k == Keyed::Read) {
        seen[next] = true;
        ++next;
        continue;
      }
    }
    std::string_view key;
    if (!p.read_key(key)) return false;
    if (!reserved.empty() && same_bytes(key, reserved)) {
      std::string_view text;
      if (tag == nullptr || tag->seen || !p.read_text(text)) return false;
      if (!same_bytes(text, tag->expected)) {
        tag->other = text;
        return false;
      }
      tag->seen = true;
      continue;
    }
    const u32 pos = next < N && same_bytes(main_keys[next], key) ? next : match_record_key<R>(key);
    if (pos == N) {
      if (!p.skip_value()) return false;
      continue;
    }
    next = pos + 1;
    if (seen[pos]) return false;
    seen[pos] = true;
    if (!readers[pos](p, out)) return false;
  }
  p.leave_container();
  for (std::size_t pos = 0; pos < N; ++pos) {
    if (!seen[pos] && presences<R>[pos] == Presence::Required) return missing_after_record<R>(p, pos);
  }
  return true;
}

}  // namespace json_detail

// The entries of a record's object form, with the cursor after its '{'
// (`first`) or after an entry; the closing '}' is consumed and the nesting
// level left. A key equal to `reserved` (an envelope's tag) fails, unless
// `tag` takes it.
template <JsonRecordType R>
bool stream_record_entries(JsonParser& p, R& out, bool first, std::string_view reserved = {},
                           StreamTag* tag = nullptr) {
  constexpr std::size_t N = json_detail::field_count<R>;
  u32 next = 0;
  switch (json_detail::stream_fields_in_order(p, out, first, reserved, next, std::make_index_sequence<N>{})) {
    case json_detail::InOrder::Failed:
      return false;
    case json_detail::InOrder::End:
      // The fields not reached are absent.
      p.leave_container();
      if (json_detail::required_from<R>[next]) {
        std::size_t pos = next;
        while (json_detail::presences<R>[pos] != Presence::Required) ++pos;
        return json_detail::missing_after_record<R>(p, pos);
      }
      return true;
    case json_detail::InOrder::OutOfOrder:
      return json_detail::stream_record_rest(p, out, next, first && next == 0, true, reserved, tag);
    case json_detail::InOrder::Next:
      break;
  }
  if constexpr (N == 0) {
    return json_detail::stream_record_rest(p, out, 0, first, false, reserved, tag);
  } else {
    // Every field read: mostly the end of the record follows.
    bool end = false;
    if (!p.next_item(false, '}', end)) return false;
    if (!end) return json_detail::stream_record_rest(p, out, next, false, true, reserved, tag);
    p.leave_container();
    return true;
  }
}

// `out` freshly constructed, as for decode_into.
template <class T>
bool stream_into(JsonParser& p, T& out) {
  if constexpr (JsonRecordType<T>) {
    char c = 0;
    if (!p.peek_value(c)) return false;
    // The array form is rare: through the tree.
    if (c != '{') return json_detail::stream_through_tree(p, out);
    return p.open_container('{') && stream_record_entries(p, out, true);
  } else if constexpr (std::is_same_v<T, bool>) {
    JsonKind kind{};
    u64 payload = 0;
    std::string_view text;
    if (!p.read_scalar(kind, payload, text) || kind != JsonKind::Bool) return false;
    out = payload != 0;
    return true;
  } else if constexpr (std::is_integral_v<T>) {
    return json_detail::stream_integer(p, out);
  } else if constexpr (std::is_same_v<T, f32> || std::is_same_v<T, f64>) {
    return json_detail::stream_float(p, out);
  } else if constexpr (JsonStreamNamed<T>) {
    char c = 0;
    if (!p.peek_value(c)) return false;
    if (c != '"') return json_detail::stream_through_tree(p, out);
    std::string_view text;
    return p.read_text(text) && JsonStreamName<T>::from_name(text, out);
  } else if constexpr (JsonStreamFormed<T>) {
    return JsonStreamForm<T>::read(p, out);
  } else if constexpr (std::is_same_v<T, std::string>) {
    std::string_view text;
    if (!p.read_text(text)) return false;
    out.assign(text);
    return true;
  } else if constexpr (json_detail::IsOptional<T>::value) {
    using V = typename T::value_type;
    if constexpr (JsonDecodable<V> && std::is_default_constructible_v<V>) {
      char c = 0;
      if (!p.peek_value(c)) return false;
      if (c == 'n') {
        out.reset();
        return p.read_null();
      }
      return stream_into(p, out.emplace());
    } else {
      return json_detail::stream_through_tree(p, out);
    }
  } else if constexpr (json_detail::IsVector<T>::value) {
    using V = typename T::value_type;
    if constexpr (JsonDecodable<V> && std::is_default_constructible_v<V>) {
      if (!p.open_container('[')) return false;
      out.clear();
      // The last list's length, taken once the first record decodes: a
      // list of anything else is not given room for records.
      [[maybe_unused]] std::size_t hint = 0;
      if constexpr (JsonRecordType<V>) hint = json_detail::ListLengthHint<V>::last();
      [[maybe_unused]] bool counted = false;
      for (bool first = true;; first = false) {
        bool end = false;
        if (!p.next_item(first, ']', end)) return false;
        if (end) break;
        if constexpr (JsonRecordType<V>) {
          // Longer than the hint: the rest is counted once, so the list
          // takes its room in one step instead of doubling (the old block
          // and the new beside it). Only elements that could be records
          // count, so the room stays within what such records would take;
          // one more holds the element the count stopped at, which fails.
          // The count looks at brackets alone: the room stays within
          // kRoomPerTextByte of the text counted, for a list of look-alikes
          // that fails at its first.
          if (out.size() == out.capacity() && !counted && !(first && hint > 1)) [[unlikely]] {
            counted = true;
            const auto ahead = p.count_containers_ahead(json_detail::record_min_text<V>);
            const std::size_t by_text = json_detail::kRoomPerTextByte * ahead.bytes / sizeof(V);
            out.reserve(out.size() + std::min(ahead.count, by_text) + 1);
          }
        }
        if (!stream_into(p, out.emplace_back())) return false;
        if constexpr (JsonRecordType<V>) {
          if (first && hint > 1) out.reserve(hint);
        }
      }
      p.leave_container();
      if constexpr (JsonRecordType<V>) {
        json_detail::ListLengthHint<V>::last() = std::min(out.size(), json_detail::ListLengthHint<V>::kMax);
      }
      return true;
    } else {
      return json_detail::stream_through_tree(p, out);
    }
  } else {
    return json_detail::stream_through_tree(p, out);
  }
}

}  // namespace talvo
