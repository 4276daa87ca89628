#pragma once
// Strict JSON reader producing a buffered tree (`BufferedValue`).
//
// Index
//   [SECTION] Buffered tree   JsonKind, BufferedDoc, BufferedValue
//   [SECTION] Parser          JsonParser: whole values and the primitives an
//                             envelope decoder needs (object/array stepping)
//
// Numbers keep three classes apart: unsigned integers (u64), negative
// integers (i64) and doubles (fractions, exponents, "-0", integers outside
// both ranges). Objects keep document order and repeated keys. Texts without
// escapes are views into the source text, which must outlive the tree; a
// text longer than 4294967295 bytes is refused. Nesting is limited to 127
// levels of arrays and objects.
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_error.hpp"
#include "base/types.hpp"

namespace talvo {

// [SECTION] Buffered tree

enum class JsonKind : u8 { Null, Bool, Unsigned, Negative, Double, Text, Array, Object };

struct BufferedNode {
  JsonKind kind = JsonKind::Null;
  bool owned = false;  // text lives in the doc's unescaped buffer
  u32 count = 0;       // text length, array elements or object entries
  u64 payload = 0;     // bool/u64/i64/double bits, text offset, first child
};

class BufferedValue;

// Storage of one parsed document, kept by nesting level: the children of a
// container at level d lie contiguous at level d + 1 (an object's alternate
// key and value), so each node is written once, where it stays, while the
// text is read. Reset and reuse one doc across documents (one per session
// or thread): its buffers keep their capacity, so a warm doc takes no fresh
// memory for a document no larger than the ones before. A level takes room
// only when its first node comes.
class BufferedDoc {
 public:
  BufferedDoc() = default;
  explicit BufferedDoc(std::string_view source) { reset(source); }
  BufferedDoc(const BufferedDoc&) = delete;
  BufferedDoc& operator=(const BufferedDoc&) = delete;
  BufferedDoc(BufferedDoc&&) = default;
  BufferedDoc& operator=(BufferedDoc&&) = default;

  void reset(std::string_view source);
  // Gives back every buffer (a plain reset keeps their capacity).
  void release();
  BufferedValue root() const;
  bool has_root() const { return has_root_; }
  // Bytes held for reuse (nodes and unescaped texts).
  std::size_t capacity_bytes() const;

 private:
  friend class BufferedValue;
  friend class JsonParser;
  std::vector<BufferedNode>& level(u32 d);

  std::string_view source_;
  std::string unescaped_;
  std::vector<std::vector<BufferedNode>> levels_;
  u32 levels_used_ = 0;  // levels [0, levels_used_) may hold nodes
  bool has_root_ = false;
  u32 root_level_ = 0;
  u32 root_index_ = 0;
};

// A read-only handle to one node of a BufferedDoc.
class BufferedValue {
 public:
  BufferedValue() = default;
  BufferedValue(const BufferedDoc* doc, u32 level, u32 index) : doc_(doc), level_(level), index_(index) {}

  JsonKind kind() const { return node().kind; }
  bool is_null() const { return kind() == JsonKind::Null; }
  bool as_bool() const { return node().payload != 0; }
  u64 as_unsigned() const { return node().payload; }
  i64 as_negative() const { return static_cast<i64>(node().payload); }
  double as_double() const;
  std::string_view text() const { return text_of(node()); }

  // Arrays: elements; objects: entries.
  u32 size() const { return node().count; }
  BufferedValue element(u32 i) const { return {doc_, level_ + 1, first_child() + i}; }
  std::string_view key(u32 i) const { return text_of(children()[first_child() + 2 * i]); }
  BufferedValue value(u32 i) const { return {doc_, level_ + 1, first_child() + 2 * i + 1}; }

  // "integer `5`", "map", ... as failure texts describe the value.
  std::string describe() const;

 private:
  const BufferedNode& node() const { return doc_->levels_[level_][index_]; }
  const BufferedNode* children() const { return doc_->levels_[level_ + 1].data(); }
  u32 first_child() const { return static_cast<u32>(node().payload); }
  std::string_view text_of(const BufferedNode& n) const {
    const char* base = n.owned ? doc_->unescaped_.data() : doc_->source_.data();
    return {base + n.payload, n.count};
  }
  const BufferedDoc* doc_ = nullptr;
  u32 level_ = 0;
  u32 index_ = 0;
};

// [SECTION] Parser

inline constexpr u32 kJsonMaxDepth = 127;

namespace json_detail {

// Eight bytes at once (little-endian: the first byte is the lowest). How
// many of them lead as decimal digits, and the value of those digits.
// Numbers are mostly short runs: this replaces a compare and a multiply per
// digit with a few word operations.
inline constexpr std::array<u64, 9> kPow10U64 = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// How many of the eight bytes at s lead as decimal digits; `word` gets
// the bytes as loaded.
[[gnu::always_inline]] inline std::size_t digit_count8(const char* s, u64& word) {
  std::memcpy(&word, s, 8);
  constexpr u64 kHigh = 0xF0F0F0F0F0F0F0F0ULL;
  constexpr u64 kThrees = 0x3030303030303030ULL;
  // A byte is a digit when its high nibble is 3 before and after adding 6.
  // A carry out of a non-digit byte only reaches bytes after it, which the
  // count never looks at.
  const u64 not_digit = ((word & kHigh) ^ kThrees) | (((word + 0x0606060606060606ULL) & kHigh) ^ kThrees);
  return not_digit == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(not_digit)) / 8;
}

// The n (1 to 8) leading digits of a loaded word as digit values in its top
// bytes, the bytes below them zero (leading zeros to digits_value).
[[gnu::always_inline]] inline u64 top_digits(u64 word, std::size_t n) {
  return (word & 0x0F0F0F0F0F0F0F0FULL) << (8 * (8 - n));
}

// The value of eight digit values, the first in the lowest byte: pairs,
// then fours, then all eight, each step one multiply.
[[gnu::always_inline]] inline u64 digits_value(u64 v) {
  v = ((v * (10 * 256 + 1)) >> 8) & 0x00FF00FF00FF00FFULL;
  v = ((v * (100 * 65536 + 1)) >> 16) & 0x0000FFFF0000FFFFULL;
  return (v * (10000 * (u64{1} << 32) + 1)) >> 32;
}

// The leading digit run of the eight bytes at s: its length, and its value.
[[gnu::always_inline]] inline std::size_t digit_run8(const char* s, u64& value) {
  u64 word = 0;
  const std::size_t n = digit_count8(s, word);
  value = n == 0 ? 0 : digits_value(top_digits(word, n));
  return n;
}

// Equality of n bytes in a few word compares. Inlined where n and `b` are
// constants (a record's keys), it folds to loads and compares, where
// memcmp would be a call for the longer keys.
[[gnu::always_inline]] inline bool same_short_bytes(const char* a, const char* b, std::size_t n) {
  const auto word = [](const char* s, auto w) {
    std::memcpy(&w, s, sizeof w);
    return w;
  };
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      if (word(a + i, u64{}) != word(b + i, u64{})) return false;
    }
    return word(a + n - 8, u64{}) == word(b + n - 8, u64{});  // the last eight, overlapping
  }
  if (n >= 4) return word(a, u32{}) == word(b, u32{}) && word(a + n - 4, u32{}) == word(b + n - 4, u32{});
  if (n >= 2) return word(a, u16{}) == word(b, u16{}) && a[n - 1] == b[n - 1];
  return n == 0 || a[0] == b[0];
}

inline constexpr std::array<double, 8> kShortPow10 = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
// The doubles nearest 10^-m.
inline constexpr std::array<double, 8> kShortNegPow10 = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7};

}  // namespace json_detail

class JsonParser {
 public:
  // The parser builds into `doc`, whose source becomes `text`.
  JsonParser(std::string_view text, BufferedDoc& doc);

  // Parses one whole value (the text must hold nothing else but
  // whitespace) and makes it the doc's root.
  DecodeResult<BufferedValue> parse_document();

  // -- primitives for decoders that walk the outer level themselves --
  [[gnu::always_inline]] void skip_ws() {
    while (pos_ < text_.size()) {
      // Most calls stop at once, on a byte above the space.
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c > ' ' || (c != ' ' && c != '\n' && c != '\r' && c != '\t')) break;
      ++pos_;
    }
  }
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }  // only when !at_end()
  std::size_t position() const { return pos_; }
  void advance() { ++pos_; }

  // Reads one value (after skipping whitespace) into the doc, at the current
  // nesting level, after the values read there before.
  DecodeResult<void> parse_value_to_stack();
  // Reads a JSON string at the cursor (which must be at '"') and returns its
  // text; the view stays valid until the next string is read or the doc is
  // reset. With `push` the text is also added as a text node.
  DecodeResult<std::string_view> parse_string(bool push);
  // Enters '[' or '{' at the cursor, counting one nesting level.
  DecodeResult<void> enter_container();
  void leave_container() { level_ = &doc_.levels_[--depth_]; }
  enum class Step : u8 { Item, End };
  // After '[' (first) or after an element: whitespace, then ']' (End), or
  // ',' and the next element (Item); the serde-compatible error texts.
  DecodeResult<Step> next_array_item(bool first);
  // After '{' or after an entry: '}' (End), or the next key's '"' (Item).
  DecodeResult<Step> next_object_key(bool first);
  // Whitespace and the ':' after a key.
  DecodeResult<void> parse_colon();
  // Fails with "trailing characters" unless only whitespace remains.
  DecodeResult<void> expect_end();

  // Marks at the current level (take them inside the container, after
  // enter_container): everything added there since `mark` becomes the
  // children of one node, made by finish_* after leave_container.
  std::size_t mark() const { return level_->size(); }
  void finish_array(std::size_t mark);
  // An array that holds `count` elements of which only those since `mark`
  // were kept: for a reader that refuses it by its length after looking at
  // those alone.
  void finish_array_of(std::size_t mark, u32 count) { push(JsonKind::Array, mark, count); }
  void finish_object(std::size_t mark);  // pairs: key, value, key, value ...
  // The value read last at the current level becomes the doc's root.
  BufferedValue finish_root();
  // Drops everything added since `mark` (an entry the caller consumed itself).
  void discard_since(std::size_t mark) { level_->resize(mark); }

  // -- reading straight into records: each returns false on any failure
  // (syntax or kind), with no error to say which; the caller then decodes
  // the text again through the tree to learn it --
  // Whitespace, then the byte at the cursor; false at the end of text.
  bool peek_value(char& c) {
    skip_ws();
    if (at_end()) return false;
    c = text_[pos_];
    return true;
  }
  // A null, boolean, number or string at the cursor (after whitespace):
  // its kind and payload as a node would hold them, and a string's text
  // (valid until the next string is read). False for a container.
  bool read_scalar(JsonKind& kind, u64& payload, std::string_view& text);
  // A number at the cursor (after whitespace) as an f32: the f32 nearest
  // the double read_scalar gives. False for anything but a number.
  [[gnu::always_inline]] bool read_f32(f32& out);
  // A string at the cursor (after whitespace), as read_scalar reads it;
  // false for anything else.
  [[gnu::always_inline]] bool read_text(std::string_view& text) {
    skip_ws();
    return !at_end() && text_[pos_] == '"' && string(false, text);
  }
  // A null at the cursor (after whitespace); false for anything else.
  [[gnu::always_inline]] bool read_null() {
    skip_ws();
    return try_literal("null", 4);
  }
  // A boolean at the cursor (after whitespace); false for anything else.
  [[gnu::always_inline]] bool read_bool(bool& out);
  // A short integer at the cursor (after whitespace): at most seven
  // digits, its sign apart; false with the cursor unmoved for anything else
  // ("-0", fractions, exponents, longer numbers), which read_scalar takes.
  [[gnu::always_inline]] bool read_short_integer(bool& negative, u64& magnitude);
  // Whitespace and `bracket` ('{' or '['), entered as one nesting level.
  bool open_container(char bracket) {
    char c = 0;
    return peek_value(c) && c == bracket && enter();
  }
  // After the opening bracket or an item: true with `end` set at the
  // closing bracket (left behind), or at the next item.
  [[gnu::always_inline]] bool next_item(bool first, char close, bool& end);
  // A key and its colon, with the cursor at the key's '"'.
  bool read_key(std::string_view& key) { return string(false, key) && colon(); }
  // With the cursor at a key's '"': when the key is exactly `key` (plain
  // ASCII without quote or backslash, as a record's keys are), steps over
  // it and returns true; else leaves the cursor.
  [[gnu::always_inline]] bool try_key(std::string_view key) {
    const std::size_t close = pos_ + 1 + key.size();
    if (close >= text_.size() || text_[close] != '"') return false;
    if (!json_detail::same_short_bytes(text_.data() + pos_ + 1, key.data(), key.size())) return false;
    pos_ = close + 1;
    return true;
  }
  // When the text at the cursor is exactly `bytes` (a record's `,"key":`
  // written without whitespace), steps over it; else leaves the cursor.
  [[gnu::always_inline]] bool try_literal(const char* bytes, std::size_t n) {
    if (pos_ + n > text_.size() || !json_detail::same_short_bytes(text_.data() + pos_, bytes, n)) return false;
    pos_ += n;
    return true;
  }
  // The colon after a key matched by try_key (mostly the very next byte).
  [[gnu::always_inline]] bool colon_after_key() {
    if (pos_ < text_.size() && text_[pos_] == ':') {
      ++pos_;
      return true;
    }
    return colon();
  }
  // One whole value, kept as the newest node of the current level until
  // drop_value, which also gives up the nodes below it, so a long run of
  // values read one at a time holds only the newest. skip_value reads one
  // without writing a node at all.
  bool value_node(BufferedValue& out) {
    if (!value()) return false;
    out = BufferedValue(&doc_, depth_, static_cast<u32>(level_->size() - 1));
    return true;
  }
  void drop_value() {
    const BufferedNode n = level_->back();
    level_->pop_back();
    if (n.kind == JsonKind::Array || n.kind == JsonKind::Object) drop_below(n);
  }
  bool skip_value() { return skip_checked(); }
  // Whitespace only up to the end of text.
  bool at_clean_end() {
    skip_ws();
    return at_end();
  }

  // -- after a read straight into records failed --
  // A value read through the tree that failed to decode, as the tree
  // decoder named it, with the cursor left just after the value. Only the
  // first is kept.
  void note_value_failure(JsonDecodeError e) {
    if (has_value_failure_) return;
    has_value_failure_ = true;
    value_failure_at_ = pos_;
    value_failure_ = std::move(e);
  }
  bool has_value_failure() const { return has_value_failure_; }
  // True when the cursor has not moved since the failure was noted.
  bool at_value_failure() const { return has_value_failure_ && value_failure_at_ == pos_; }
  const JsonDecodeError& value_failure() const { return value_failure_; }
  // The open containers: the current nesting level and the bracket that
  // opened level d (1 to depth()).
  u32 depth() const { return depth_; }
  char open_bracket(u32 d) const { return open_[d]; }
  // One whole value at the cursor (after whitespace), checked with the very
  // failures parse_value_to_stack gives, but keeping nothing: no nodes and
  // no unescaped text.
  DecodeResult<void> skip_checked_value();
  // One whole value at the cursor, checked as parse_value_to_stack checks
  // it, but a list or map is kept as an empty one: for a reader that fails
  // on the value's kind whatever it holds, the kind is all it looks at.
  DecodeResult<void> parse_value_kind_only();
  // The same, as value_node gives it (drop_value gives it up).
  bool value_kind_node(BufferedValue& out);
  // The newest value read at the current level.
  BufferedValue newest_value() const {
    return BufferedValue(&doc_, depth_, static_cast<u32>(level_->size() - 1));
  }
  // Whether the cursor, after whitespace, is at a list or map with only
  // whitespace between it and a key's colon: the whole value of an entry,
  // none of it read.
  bool at_entry_container();
  // How many elements of a list, from the cursor at an element on to the
  // list's end, in a row open with '{' or '[' and take at least `min_bytes`
  // of text each (a cheap bracket count, not a check: it stops at the
  // first element that is not such, or at anything odd), and the text they
  // span.
  struct ContainersAhead {
    std::size_t count = 0;
    std::size_t bytes = 0;
  };
  ContainersAhead count_containers_ahead(std::size_t min_bytes) const;

  // An error at the cursor (the offending byte, or the end of text).
  JsonDecodeError error_here(JsonSyntax code) const { return error_at(json_syntax_text(code), pos_); }
  JsonDecodeError error_at(std::string_view message, std::size_t offset) const;
  // Adds the cursor's position to an error raised elsewhere.
  JsonDecodeError with_position(JsonDecodeError e, std::size_t offset) const;

 private:
  // The recursive reader: each returns false with `error_` set on failure,
  // so the hot path carries no error object.
  bool enter();
  bool value();
  bool literal(std::string_view rest);
  // The whole literal at the cursor, its bytes compared at once.
  template <std::size_t N>
  [[gnu::always_inline]] bool whole_literal(const char (&word)[N]) {
    constexpr std::size_t n = N - 1;
    if (pos_ + n <= text_.size() && std::memcmp(text_.data() + pos_, word, n) == 0) {
      pos_ += n;
      return true;
    }
    ++pos_;
    return literal(std::string_view(word + 1, n - 1));
  }
  // kKeep false: the same reading and failures, without writing a node.
  template <bool kKeep>
  bool array();
  template <bool kKeep>
  bool object();
  bool skip_checked();
  bool number();
  bool number_token(JsonKind& kind, u64& payload);
  [[gnu::always_inline]] bool short_whole(std::size_t& p, bool& negative, u64& word, std::size_t& n) const;
  [[gnu::always_inline]] bool short_fraction(std::size_t& p, u64& word, std::size_t& m) const;
  bool short_number(JsonKind& kind, u64& payload);
  [[gnu::always_inline]] bool short_f32(f32& out);
  bool read_f32_slow(f32& out);
  [[gnu::always_inline]] bool colon() {
    skip_ws();
    if (at_end() || text_[pos_] != ':') return false;
    ++pos_;
    return true;
  }
  bool string(bool push_node, std::string_view& out);
  bool string_with_escapes(std::size_t start, bool push_node, std::string_view& out);
  bool hex4(u32& v);
  bool fail(JsonSyntax code);
  bool fail_at(JsonSyntax code, std::size_t offset);
  void push(JsonKind kind, u64 payload, u32 count = 0, bool owned = false) {
    if (level_->size() == level_->capacity()) [[unlikely]] grow_level();
    level_->push_back(BufferedNode{kind, owned, count, payload});
  }
  void grow_level();
  void drop_below(const BufferedNode& container);

  std::string_view text_;
  BufferedDoc& doc_;
  std::vector<BufferedNode>* level_;  // the doc's level at depth_
  std::size_t pos_ = 0;
  u32 depth_ = 0;
  JsonDecodeError error_;
  bool has_value_failure_ = false;
  std::size_t value_failure_at_ = 0;
  JsonDecodeError value_failure_;
  std::array<char, kJsonMaxDepth + 1> open_{};  // the bracket that opened each level
};

// The cursor steps of the straight-to-record path, inline: they run for
// every value.
inline bool JsonParser::read_scalar(JsonKind& kind, u64& payload, std::string_view& text) {
  skip_ws();
  if (at_end()) return false;
  switch (text_[pos_]) {
    case '"':
      kind = JsonKind::Text;
      return string(false, text);
    case 't':
      kind = JsonKind::Bool;
      payload = 1;
      return whole_literal("true");
    case 'f':
      kind = JsonKind::Bool;
      payload = 0;
      return whole_literal("false");
    case 'n':
      kind = JsonKind::Null;
      payload = 0;
      return whole_literal("null");
    case '-': case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      return short_number(kind, payload) || number_token(kind, payload);
    default:
      return false;
  }
}

// The start of every short number, at text offset p: a sign, then one to
// seven integer digits without a leading zero, with eight bytes readable
// at the digits (loaded into `word`). Leaves p after the digits.
inline bool JsonParser::short_whole(std::size_t& p, bool& negative, u64& word, std::size_t& n) const {
  const char* const t = text_.data();
  negative = t[p] == '-';
  p += negative ? 1 : 0;
  if (p + 8 > text_.size()) return false;
  n = json_detail::digit_count8(t + p, word);
  if (n == 0 || n == 8 || (n > 1 && t[p] == '0')) return false;
  p += n;  // below the size: the run stopped inside the eight bytes
  return true;
}

// After the '.': one to seven fraction digits, no exponent after them.
inline bool JsonParser::short_fraction(std::size_t& p, u64& word, std::size_t& m) const {
  const char* const t = text_.data();
  if (p + 8 > text_.size()) return false;
  m = json_detail::digit_count8(t + p, word);
  if (m == 0 || m == 8) return false;
  p += m;
  return t[p] != 'e' && t[p] != 'E';
}

// The common number in one pass, inline: at most seven integer digits and
// seven fraction digits, no exponent, with eight bytes readable at each run.
// Anything else (and every malformed number) is left to number_token, with
// the cursor unmoved. The value is the same correctly rounded double.
inline bool JsonParser::short_number(JsonKind& kind, u64& payload) {
  const char* const t = text_.data();
  std::size_t p = pos_;
  bool negative = false;
  u64 word = 0;
  std::size_t n = 0;
  if (!short_whole(p, negative, word, n)) return false;
  const u64 whole = json_detail::digits_value(json_detail::top_digits(word, n));
  if (t[p] == '.') {
    ++p;
    std::size_t m = 0;
    if (!short_fraction(p, word, m) || n + m > 15) return false;
    const u64 part = json_detail::digits_value(json_detail::top_digits(word, m));
    // At most 15 digits: exact in a double, as is 10^m.
    const double value = static_cast<double>(whole * json_detail::kPow10U64[m] + part) / json_detail::kShortPow10[m];
    kind = JsonKind::Double;
    payload = std::bit_cast<u64>(negative ? -value : value);
  } else {
    if (t[p] == 'e' || t[p] == 'E') return false;
    if (!negative) {
      kind = JsonKind::Unsigned;
      payload = whole;
    } else {
      if (whole == 0) return false;  // "-0" is a double
      kind = JsonKind::Negative;
      payload = static_cast<u64>(-static_cast<i64>(whole));
    }
  }
  pos_ = p;
  return true;
}

// A short decimal straight to f32, without the division: at most seven
// fraction digits and all digits below 2^24, else false with the cursor
// unmoved. The value is D * 10^-m for the digits D, rounded to a double
// (off by at most about 2^-52 relative) and then to f32. Both this and the
// exact way, the correctly rounded double rounded to f32, give the f32
// nearest D / 10^m: a value of this form is never an f32 midpoint (that
// takes D >= 2^24 * 5^m) and lies at least 2^-48 relative from every
// midpoint (|D * 2^k - K * 10^m| >= 1 for a 25-bit K), far beyond both
// roundings' errors.
inline bool JsonParser::short_f32(f32& out) {
  std::size_t p = pos_;
  bool negative = false;
  u64 whole_word = 0;
  std::size_t n = 0;
  if (!short_whole(p, negative, whole_word, n) || text_[p] != '.') return false;
  ++p;
  u64 part_word = 0;
  std::size_t m = 0;
  // Digits below 2^24 are at most eight, a leading "0." counted: the two
  // runs side by side in one word, converted at once.
  if (!short_fraction(p, part_word, m) || n + m > 8) return false;
  const u64 side_by_side = (json_detail::top_digits(whole_word, n) >> (8 * m)) | json_detail::top_digits(part_word, m);
  const u64 digits = json_detail::digits_value(side_by_side);
  if (digits >= (u64{1} << 24)) return false;
  const auto value = static_cast<f32>(static_cast<double>(digits) * json_detail::kShortNegPow10[m]);
  out = negative ? -value : value;
  pos_ = p;
  return true;
}

// Inline at each field that reads one; the rarer forms out of line.
inline bool JsonParser::read_f32(f32& out) {
  skip_ws();
  if (!at_end() && short_f32(out)) return true;
  return read_f32_slow(out);
}

inline bool JsonParser::read_bool(bool& out) {
  skip_ws();
  const std::size_t left = text_.size() - pos_;
  const char* const t = text_.data() + pos_;
  if (left >= 4 && json_detail::same_short_bytes(t, "true", 4)) {
    pos_ += 4;
    out = true;
    return true;
  }
  if (left >= 5 && json_detail::same_short_bytes(t, "false", 5)) {
    pos_ += 5;
    out = false;
    return true;
  }
  return false;
}

inline bool JsonParser::read_short_integer(bool& negative, u64& magnitude) {
  skip_ws();
  if (at_end()) return false;
  std::size_t p = pos_;
  std::size_t n = 0;
  u64 word = 0;
  if (!short_whole(p, negative, word, n)) return false;
  magnitude = json_detail::digits_value(json_detail::top_digits(word, n));
  const char c = text_[p];
  if (c == '.' || c == 'e' || c == 'E' || (negative && magnitude == 0)) return false;
  pos_ = p;
  return true;
}

inline bool JsonParser::next_item(bool first, char close, bool& end) {
  skip_ws();
  if (at_end()) return false;
  char c = text_[pos_];
  if (c == close) {
    ++pos_;
    end = true;
    return true;
  }
  end = false;
  if (!first) {
    if (c != ',') return false;
    ++pos_;
    skip_ws();
    if (at_end()) return false;
    c = text_[pos_];
    if (c == close) return false;  // trailing comma
  }
  return close != '}' || c == '"';
}

// Parses a whole text into `doc`. The text must outlive `doc`.
DecodeResult<BufferedValue> parse_json(std::string_view text, BufferedDoc& doc);

}  // namespace talvo
