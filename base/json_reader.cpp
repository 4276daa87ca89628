/*
 * Parses JSON text into a tree of nodes held in a BufferedDoc, or lets a caller walk the text step
 * by step. Nodes sit in one vector per nesting depth; a container's node records where its
 * children start on the level below and how many there are. The recursive reader moves a cursor,
 * pushes a node once a value is complete, and on failure stores an error and returns false, which
 * wrappers turn into an unexpected result. Texts without escapes stay as offsets into the source
 * and the others go to a buffer in the doc, so both must outlive the values.
 */
#include "base/json_reader.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/hex.hpp"
#include "base/json_decimal.hpp"
#include "base/unicode.hpp"

namespace talvo {

// [SECTION] Buffered tree

void BufferedDoc::reset(std::string_view source) {
  source_ = source;
  unescaped_.clear();
  // Clearing keeps the vectors' capacity, so a doc used for another parse need not allocate
  // afresh. Levels from levels_used_ up are already empty.
  for (u32 d = 0; d < levels_used_; ++d) levels_[d].clear();
  levels_used_ = 0;
  has_root_ = false;
  if (levels_.empty()) levels_.resize(kJsonMaxDepth + 1);  // never resized again: the parser keeps pointers
}

void BufferedDoc::release() {
  // Assigning a fresh doc would keep the text buffer's capacity: a moved-in
  // empty string only copies its characters.
  std::string().swap(unescaped_);
  // The temporary takes the old storage and frees it at the end of the statement; clear() would
  // keep it. The next reset() finds levels_ empty and builds the levels again.
  std::vector<std::vector<BufferedNode>>().swap(levels_);
  source_ = {};
  levels_used_ = 0;
  has_root_ = false;
}

std::vector<BufferedNode>& BufferedDoc::level(u32 d) {
  // A high-water mark: entering depth 3 sets it to 4, so the next reset() clears levels 0 to 3.
  if (d >= levels_used_) levels_used_ = d + 1;
  return levels_[d];
}

std::size_t BufferedDoc::capacity_bytes() const {
  std::size_t n = unescaped_.capacity();
  for (const auto& l : levels_) n += l.capacity() * sizeof(BufferedNode);
  return n;
}

BufferedValue BufferedDoc::root() const { return {this, root_level_, root_index_}; }

double BufferedValue::as_double() const { return std::bit_cast<double>(node().payload); }

std::string BufferedValue::describe() const {
  switch (kind()) {
    case JsonKind::Null: return describe_null();
    case JsonKind::Bool: return describe_bool(as_bool());
    case JsonKind::Unsigned: return describe_unsigned(as_unsigned());
    case JsonKind::Negative: return describe_signed(as_negative());
    case JsonKind::Double: return describe_float(as_double());
    case JsonKind::Text: return describe_text(text());
    case JsonKind::Array: return describe_array();
    case JsonKind::Object: return describe_object();
  }
  return "value";
}

// [SECTION] Parser

namespace {

// Bytes that end the fast scan of a string: quote, backslash, control
// characters and the lead bytes of multi-byte UTF-8 (validated one by one).
constexpr std::array<bool, 256> kStringStop = [] {
  // The same set the vector code below tests for. The two must stay in step, or a byte would be
  // treated differently depending on its distance from the text's end.
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = true;
  for (int c = 0x80; c < 0x100; ++c) t[c] = true;
  t['"'] = true;
  t['\\'] = true;
  return t;
}();

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Texts are at most this long: their length is held in 32 bits.
constexpr std::size_t kJsonMaxTextLength = UINT32_MAX;

// The first byte at or after `p` that ends the plain run of a string: a
// quote, a backslash, a control byte or a byte of multi-byte UTF-8; `size`
// when there is none.
inline std::size_t find_string_stop(const unsigned char* bytes, std::size_t p, std::size_t size) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  // As signed bytes, control bytes (0x00-0x1F) and non-ASCII (0x80-0xFF)
  // are exactly those below 0x20.
  const __m128i space = _mm_set1_epi8(0x20);
  auto stops = [&](std::size_t at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                     _mm_cmplt_epi8(v, space));
    return static_cast<u32>(_mm_movemask_epi8(hit));
  };
  // Most texts are short: one block first, then two at a time.
  if (p + 16 <= size) {
    if (const u32 m = stops(p); m != 0) return p + static_cast<std::size_t>(std::countr_zero(m));
    p += 16;
    for (; p + 32 <= size; p += 32) {
      // Bit i of the mask stands for byte p + i: the second block's 16 bits go above the first's,
      // so a stop at p + 20 sets bit 20 and counting trailing zeros finds the earliest one.
      const u32 m = stops(p) | stops(p + 16) << 16;
      if (m != 0) return p + static_cast<std::size_t>(std::countr_zero(m));
    }
    if (p + 16 <= size) {
      if (const u32 m = stops(p); m != 0) return p + static_cast<std::size_t>(std::countr_zero(m));
      p += 16;
    }
  }
#endif
  while (p < size && !kStringStop[bytes[p]]) ++p;
  return p;
}

}  // namespace

JsonParser::JsonParser(std::string_view text, BufferedDoc& doc) : text_(text), doc_(doc) {
  doc_.reset(text);
  level_ = &doc_.level(0);
}

JsonDecodeError JsonParser::error_at(std::string_view message, std::size_t offset) const {
  if (offset > text_.size()) offset = text_.size();
  // Lines are counted here, on failure, so the reader need not track them while parsing. In "[1,x"
  // the x at offset 3 gives column 4; for "[1," offset 3 is the end and gives column 3. A text
  // that ends right after a newline gives column 0.
  u32 line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  // The column of the offending byte (from 1), or of the last byte read when
  // the text ended.
  const std::size_t column = offset < text_.size() ? offset - line_start + 1 : offset - line_start;
  return JsonDecodeError{std::string(message), line, static_cast<u32>(column)};
}

JsonDecodeError JsonParser::with_position(JsonDecodeError e, std::size_t offset) const {
  auto positioned = error_at(e.message, offset);
  return positioned;
}

bool JsonParser::fail(JsonSyntax code) {
  // The cursor is the place blamed, so code that scans with a local index stores it in pos_ before
  // failing.
  error_ = error_here(code);
  return false;
}

bool JsonParser::fail_at(JsonSyntax code, std::size_t offset) {
  error_ = error_at(json_syntax_text(code), offset);
  return false;
}

// A level grows from a few nodes; once it proves busy it takes room for a
// typical document in one step rather than regrowing through every size
// (memory never written costs no page faults), each level half the one
// above: most nodes lie near the top, and a frame nested a hundred levels
// deep must not ask for a hundred frames' worth. A record read straight
// from the text keeps a few nodes at a time and never asks for more.
void JsonParser::grow_level() {
  constexpr std::size_t kMinNodes = 16;
  constexpr std::size_t kBusyNodes = 256;
  constexpr std::size_t kMaxFirst = std::size_t{1} << 20;
  const std::size_t cap = level_->capacity();
  // Sizes double from 16 up to 256. For a 65536-byte text the next step then asks for 4096 nodes
  // at depth 1, 2048 at depth 2 and 1024 at depth 3; deeper down, or on a level already larger,
  // doubling wins.
  std::size_t next = std::max(2 * cap, kMinNodes);
  if (cap >= kBusyNodes) {
    // At depth 0 the largest shift brings the estimate to 0, as that level has no need of a
    // document's worth of nodes, and depth_ - 1 is kept from wrapping. A shift of 64 or more would
    // be undefined.
    const u32 shift = depth_ == 0 ? 63 : std::min<u32>(depth_ - 1, 63);
    next = std::max(next, std::min((text_.size() / 16) >> shift, kMaxFirst));
  }
  level_->reserve(next);
}

// The container just dropped was the newest value: its nodes are the last
// ones of each level below it. A level's share starts at the container's
// first child; the next level's at the first child of the first container
// among them.
void JsonParser::drop_below(const BufferedNode& container) {
  u32 d = depth_ + 1;
  auto start = static_cast<std::size_t>(container.payload);
  for (;;) {
    auto& nodes = doc_.levels_[d];
    std::size_t next = nodes.size();
    bool deeper = false;
    for (std::size_t i = start; i < nodes.size(); ++i) {
      if (nodes[i].kind == JsonKind::Array || nodes[i].kind == JsonKind::Object) {
        // Nodes are appended in text order, so the first container in the share has the lowest
        // child index, even if it is empty. Its payload must be read before resize() removes the
        // node.
        next = static_cast<std::size_t>(nodes[i].payload);
        deeper = true;
        break;
      }
    }
    nodes.resize(start);
    if (!deeper) return;
    start = next;
    ++d;
  }
}

// -- primitives for envelope decoders --

DecodeResult<void> JsonParser::enter_container() {
  // The cursor must be on the opening bracket: enter() records that byte and steps over it without
  // checking it.
  if (!enter()) return std::unexpected(std::move(error_));
  return {};
}

// Consumes the separator and leaves the cursor on the next item, or past the ] on End. `first`
// waives the comma, so it must be true for just the first call in a container. The item itself is
// not looked at: in "[,1" the comma is passed as an Item and rejected when the value is read.
DecodeResult<JsonParser::Step> JsonParser::next_array_item(bool first) {
  skip_ws();
  if (at_end()) return std::unexpected(error_here(JsonSyntax::EofWhileParsingList));
  char c = peek();
  if (c == ']') {
    ++pos_;
    return Step::End;
  }
  if (!first) {
    if (c != ',') return std::unexpected(error_here(JsonSyntax::ExpectedListCommaOrEnd));
    ++pos_;
    skip_ws();
    // After a comma a value is due, so "[1," reports a missing value where "[1" reports an
    // unfinished list.
    if (at_end()) return std::unexpected(error_here(JsonSyntax::EofWhileParsingValue));
    if (peek() == ']') return std::unexpected(error_here(JsonSyntax::TrailingComma));
  }
  return Step::Item;
}

DecodeResult<JsonParser::Step> JsonParser::next_object_key(bool first) {
  skip_ws();
  if (at_end()) return std::unexpected(error_here(JsonSyntax::EofWhileParsingObject));
  char c = peek();
  if (c == '}') {
    ++pos_;
    return Step::End;
  }
  if (!first) {
    if (c != ',') return std::unexpected(error_here(JsonSyntax::ExpectedObjectCommaOrEnd));
    ++pos_;
    skip_ws();
    if (at_end()) return std::unexpected(error_here(JsonSyntax::EofWhileParsingValue));
    c = peek();
    if (c == '}') return std::unexpected(error_here(JsonSyntax::TrailingComma));
  }
  if (c != '"') return std::unexpected(error_here(JsonSyntax::KeyMustBeAString));
  return Step::Item;
}

DecodeResult<void> JsonParser::parse_colon() {
  skip_ws();
  if (at_end()) return std::unexpected(error_here(JsonSyntax::EofWhileParsingObject));
  if (peek() != ':') return std::unexpected(error_here(JsonSyntax::ExpectedColon));
  ++pos_;
  return {};
}

DecodeResult<void> JsonParser::expect_end() {
  skip_ws();
  if (!at_end()) return std::unexpected(error_here(JsonSyntax::TrailingCharacters));
  return {};
}

DecodeResult<void> JsonParser::parse_value_to_stack() {
  if (!value()) return std::unexpected(std::move(error_));
  return {};
}

// The cursor must be on the opening quote, since string() skips one byte unseen. For a string with
// escapes the view points into the doc's unescaped buffer, which may move when a later escaped
// string is added, so use or copy the view before reading on. A pushed node holds an offset
// instead and is not affected.
DecodeResult<std::string_view> JsonParser::parse_string(bool push_node) {
  std::string_view out;
  if (!string(push_node, out)) return std::unexpected(std::move(error_));
  return out;
}

void JsonParser::finish_array(std::size_t mark) {
  // Call this after leaving the container: the children are then on depth_ + 1 and the new node
  // goes to the parent's level. If an earlier array left one node there, mark is 1; two items
  // bring the size to 3 and the count to 2.
  const auto count = static_cast<u32>(doc_.levels_[depth_ + 1].size() - mark);
  push(JsonKind::Array, mark, count);
}

void JsonParser::finish_object(std::size_t mark) {
  // A member takes two nodes, key then value, so {"a":1,"b":2} adds four nodes and counts 2.
  const auto count = static_cast<u32>((doc_.levels_[depth_ + 1].size() - mark) / 2);
  push(JsonKind::Object, mark, count);
}

BufferedValue JsonParser::finish_root() {
  doc_.has_root_ = true;
  // The newest node of the current level becomes the root, so a value must just have been pushed.
  // The level is recorded because it need not be 0.
  doc_.root_level_ = depth_;
  doc_.root_index_ = static_cast<u32>(level_->size() - 1);
  return doc_.root();
}

DecodeResult<BufferedValue> JsonParser::parse_document() {
  if (!value()) return std::unexpected(std::move(error_));
  BufferedValue root = finish_root();
  if (auto r = expect_end(); !r) return std::unexpected(std::move(r).error());
  return root;
}

DecodeResult<BufferedValue> parse_json(std::string_view text, BufferedDoc& doc) {
  JsonParser parser(text, doc);
  return parser.parse_document();
}

// -- the recursive reader: false with `error_` set on failure --

bool JsonParser::enter() {
  // Bounds the recursion and the level index alike: levels_ has kJsonMaxDepth + 1 entries, so
  // depth kJsonMaxDepth is the last usable one.
  if (++depth_ > kJsonMaxDepth) return fail(JsonSyntax::RecursionLimitExceeded);  // ends the parse
  level_ = &doc_.level(depth_);
  open_[depth_] = text_[pos_];
  ++pos_;
  return true;
}

// The first byte decides the kind. A successful read adds exactly one node to the current level,
// which skip_checked() and finish_root() rely on.
bool JsonParser::value() {
  skip_ws();
  if (at_end()) return fail(JsonSyntax::EofWhileParsingValue);
  switch (text_[pos_]) {
    case '"': {
      std::string_view ignored;
      return string(true, ignored);
    }
    case '{': return object<true>();
    case '[': return array<true>();
    case 't':
      ++pos_;
      if (!literal("rue")) return false;
      push(JsonKind::Bool, 1);
      return true;
    case 'f':
      ++pos_;
      if (!literal("alse")) return false;
      push(JsonKind::Bool, 0);
      return true;
    case 'n':
      ++pos_;
      if (!literal("ull")) return false;
      push(JsonKind::Null, 0);
      return true;
    case '-': case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      return number();
    default:
      return fail(JsonSyntax::ExpectedSomeValue);
  }
}

bool JsonParser::literal(std::string_view rest) {
  // The caller has taken the first letter. "tru" reports the end of the text and "trux" a bad
  // ident at the x. What follows the word is not checked here: "truex" reads true and leaves the x
  // for the caller to reject.
  for (char expected : rest) {
    if (at_end()) return fail(JsonSyntax::EofWhileParsingValue);
    if (peek() != expected) return fail(JsonSyntax::ExpectedSomeIdent);
    ++pos_;
  }
  return true;
}

// Both forms walk the same grammar and give the same errors. With kKeep false the items go through
// skip_checked() and leave no nodes, so a skipped array is checked as strictly as a kept one.
template <bool kKeep>
bool JsonParser::array() {
  if (!enter()) return false;
  const std::size_t m = mark();
  skip_ws();
  if (at_end()) return fail(JsonSyntax::EofWhileParsingList);
  if (text_[pos_] == ']') {
    ++pos_;
  } else {
    for (;;) {
      if (!(kKeep ? value() : skip_checked())) return false;
      skip_ws();
      if (at_end()) return fail(JsonSyntax::EofWhileParsingList);
      const char c = text_[pos_];
      if (c == ',') {
        ++pos_;
        skip_ws();
        if (at_end()) return fail(JsonSyntax::EofWhileParsingValue);
        if (text_[pos_] == ']') return fail(JsonSyntax::TrailingComma);
        continue;
      }
      if (c == ']') {
        ++pos_;
        break;
      }
      return fail(JsonSyntax::ExpectedListCommaOrEnd);
    }
  }
  leave_container();
  if constexpr (kKeep) finish_array(m);
  return true;
}

template <bool kKeep>
bool JsonParser::object() {
  if (!enter()) return false;
  const std::size_t m = mark();
  skip_ws();
  if (at_end()) return fail(JsonSyntax::EofWhileParsingObject);
  char c = text_[pos_];
  if (c == '}') {
    ++pos_;
  } else {
    for (;;) {
      if (c != '"') return fail(JsonSyntax::KeyMustBeAString);
      std::string_view key;
      if constexpr (kKeep) {
        if (!string(true, key)) return false;
      } else {
        // Escapes in a key are resolved into the doc's shared buffer even when the key is not
        // kept. The buffer is cut back before the result is looked at, so a failed read leaves
        // nothing there either.
        const std::size_t unescaped = doc_.unescaped_.size();
        const bool read = string(false, key);
        doc_.unescaped_.resize(unescaped);
        if (!read) return false;
      }
      skip_ws();
      if (at_end()) return fail(JsonSyntax::EofWhileParsingObject);
      if (text_[pos_] != ':') return fail(JsonSyntax::ExpectedColon);
      ++pos_;
      if (!(kKeep ? value() : skip_checked())) return false;
      skip_ws();
      if (at_end()) return fail(JsonSyntax::EofWhileParsingObject);
      c = text_[pos_];
      if (c == ',') {
        ++pos_;
        skip_ws();
        if (at_end()) return fail(JsonSyntax::EofWhileParsingValue);
        c = text_[pos_];
        if (c == '}') return fail(JsonSyntax::TrailingComma);
        continue;
      }
      if (c == '}') {
        ++pos_;
        break;
      }
      return fail(JsonSyntax::ExpectedObjectCommaOrEnd);
    }
  }
  leave_container();
  if constexpr (kKeep) finish_object(m);
  return true;
}

// As value(), keeping nothing: a text's unescaped copy is dropped at once
// and a scalar's node taken back.
bool JsonParser::skip_checked() {
  skip_ws();
  if (at_end()) return fail(JsonSyntax::EofWhileParsingValue);
  switch (text_[pos_]) {
    case '"': {
      const std::size_t unescaped = doc_.unescaped_.size();
      std::string_view ignored;
      const bool read = string(false, ignored);
      doc_.unescaped_.resize(unescaped);
      return read;
    }
    case '{': return object<false>();
    case '[': return array<false>();
    default:
      // Literals and numbers take the normal path with its checks, and the single node it pushed
      // is then removed. On failure nothing was pushed.
      if (!value()) return false;
      level_->pop_back();
      return true;
  }
}

DecodeResult<void> JsonParser::skip_checked_value() {
  if (!skip_checked()) return std::unexpected(std::move(error_));
  return {};
}

// A container is checked in full but kept as an empty node of its kind, enough to be described as
// a sequence or map. The kind is read before the skip, which moves the cursor past the container.
bool JsonParser::value_kind_node(BufferedValue& out) {
  skip_ws();
  if (at_end() || (text_[pos_] != '[' && text_[pos_] != '{')) return value_node(out);
  const JsonKind kind = text_[pos_] == '[' ? JsonKind::Array : JsonKind::Object;
  if (!skip_checked()) return false;
  // No children: they would start where the level below ends (it exists,
  // the container having been entered).
  push(kind, doc_.levels_[depth_ + 1].size());
  out = newest_value();
  return true;
}

DecodeResult<void> JsonParser::parse_value_kind_only() {
  BufferedValue ignored;
  if (!value_kind_node(ignored)) return std::unexpected(std::move(error_));
  return {};
}

// Tells whether the next value is a container standing as an object member's value, by looking
// back over whitespace for the colon. In {"a": [1]} the array qualifies; in [[1]] the inner one
// meets a bracket and does not, and a root container meets the start of the text. The cursor moves
// past leading whitespace but no further.
bool JsonParser::at_entry_container() {
  skip_ws();
  if (at_end() || (text_[pos_] != '[' && text_[pos_] != '{')) return false;
  std::size_t p = pos_;
  while (p > 0) {
    const char c = text_[--p];
    if (c == ':') return true;
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return false;
  }
  return false;
}

// Counts comma-separated containers from the cursor on, without moving it, and gives the bytes
// from the first one's start to the last one's end. It stops at another kind of value, at one
// shorter than min_bytes or at one the text cuts off. For {"a":1},[2],7 and a minimum of 1 the
// result is 2 and 7 + 1 + 3 = 11; a minimum of 4 gives 1 and 7. Bracket kinds are not matched, so
// a count does not mean the containers parse.
JsonParser::ContainersAhead JsonParser::count_containers_ahead(std::size_t min_bytes) const {
  const char* const t = text_.data();
  const std::size_t size = text_.size();
  const auto ws = [t, size](std::size_t p) {
    while (p < size && (t[p] == ' ' || t[p] == '\n' || t[p] == '\r' || t[p] == '\t')) ++p;
    return p;
  };
  std::size_t n = 0;
  std::size_t p = ws(pos_);
  const std::size_t from = p;
  std::size_t end = p;
  while (p < size && (t[p] == '{' || t[p] == '[')) {
    const std::size_t start = p;
    std::size_t open = 0;
    for (; p < size; ++p) {
      const char c = t[p];
      if (c == '"') {
        // Brackets inside strings must not count. A backslash skips the byte after it, so an
        // escaped quote does not end the string.
        for (++p; p < size && t[p] != '"'; ++p) {
          if (t[p] == '\\') ++p;
        }
      } else if (c == '{' || c == '[') {
        ++open;
      } else if ((c == '}' || c == ']') && --open == 0) {
        ++p;
        break;
      }
    }
    if (open != 0 || p - start < min_bytes) break;
    ++n;
    end = p;
    p = ws(p);
    if (p >= size || t[p] != ',') break;
    p = ws(p + 1);
  }
  return {n, end - from};
}

bool JsonParser::number() {
  JsonKind kind = JsonKind::Null;
  u64 payload = 0;
  // When short_number() declines it must leave the cursor in place, because number_token() starts
  // over from pos_.
  if (!short_number(kind, payload) && !number_token(kind, payload)) return false;
  push(kind, payload);
  return true;
}

// False has two meanings: a next byte that cannot start a number leaves cursor and error_
// untouched, while a malformed number sets error_. Whitespace must be skipped beforehand. A
// decimal is rounded twice, to double and then to f32, which the f32 writer in
// json_number_text.cpp allows for.
bool JsonParser::read_f32_slow(f32& out) {
  if (at_end()) return false;
  const char c = text_[pos_];
  if (c != '-' && (c < '0' || c > '9')) return false;
  JsonKind kind{};
  u64 payload = 0;
  if (!short_number(kind, payload) && !number_token(kind, payload)) return false;
  switch (kind) {
    case JsonKind::Unsigned: out = static_cast<f32>(payload); return true;
    case JsonKind::Negative: out = static_cast<f32>(static_cast<i64>(payload)); return true;
    default: out = static_cast<f32>(std::bit_cast<double>(payload)); return true;
  }
}

// Checks the grammar and collects the value in one pass: digits go into mantissa and the place of
// the point into exp10, so 12.50 becomes 1250 and -2. An integer that fits is returned as it is.
// The rest become doubles, by decimal_to_double() when digits and exponent were kept in full,
// otherwise by rereading the token's text.
bool JsonParser::number_token(JsonKind& kind, u64& payload) {
  const std::size_t start = pos_;
  const char* const text = text_.data();
  const std::size_t size = text_.size();
  std::size_t p = pos_;
  const bool negative = text[p] == '-';
  if (negative) {
    ++p;
    if (p >= size) {
      pos_ = p;
      return fail(JsonSyntax::EofWhileParsingValue);
    }
  }
  // The significant digits while they fit 19 decimal digits, and the power
  // of ten they stand at; short decimals are then converted in one step.
  u64 mantissa = 0;
  int kept = 0;
  bool overflow = false;  // the integer part alone leaves u64
  bool inexact = false;   // digits or exponents beyond the one-step path
  if (text[p] == '0') {
    ++p;
    if (p < size && is_digit(text[p])) {
      pos_ = p;
      return fail(JsonSyntax::InvalidNumber);
    }
  } else if (is_digit(text[p])) {
    // Nineteen digits always fit a u64; only longer runs need the check.
    const std::size_t first_digit = p;
    // Here n is how many of the next eight bytes are leading digits and run is their value.
    // Starting a block at no more than 11 digits keeps the total within 11 + 8 = 19. For
    // 1234567890 with at least six bytes behind it, the first block gives 12345678 and the second,
    // with n = 2, 12345678 * 100 + 90.
    while (p + 8 <= size && p - first_digit <= 11) {
      u64 run = 0;
      const std::size_t n = json_detail::digit_run8(text + p, run);
      mantissa = mantissa * json_detail::kPow10U64[n] + run;
      p += n;
      if (n < 8) break;
    }
    const std::size_t plain_end = std::min(size, first_digit + 19);
    for (; p < plain_end && is_digit(text[p]); ++p) mantissa = mantissa * 10 + static_cast<u64>(text[p] - '0');
    kept = static_cast<int>(p - first_digit);
    for (; p < size && is_digit(text[p]); ++p) {
      const u64 d = static_cast<u64>(text[p] - '0');
      // At the last digit of 18446744073709551615, the largest u64, the limit equals mantissa and
      // the 5 is accepted; a 6 there lowers the limit by one and sets overflow.
      if (mantissa > (UINT64_MAX - d) / 10) overflow = true;
      else mantissa = mantissa * 10 + d;
      ++kept;
    }
  } else {
    pos_ = p;
    return fail(JsonSyntax::InvalidNumber);
  }
  // A 20-digit integer may still fit u64 and is then returned exactly; the flag only bars the
  // one-step conversion to double.
  if (kept > 19) inexact = true;
  bool integral = true;
  int exp10 = 0;
  if (p < size && text[p] == '.') {
    integral = false;
    ++p;
    if (p >= size) {
      pos_ = p;
      return fail(JsonSyntax::EofWhileParsingValue);
    }
    if (!is_digit(text[p])) {
      pos_ = p;
      return fail(JsonSyntax::InvalidNumber);
    }
    // Leading zeros of a zero integer part count for the exponent only.
    if (mantissa == 0) {
      // In 0.00012 the three zeros take exp10 to -3 and the digits 12 take it on to -5. The zeros
      // do not use up the 19 digits.
      for (; p < size && text[p] == '0'; ++p) {
        if (exp10 > -1000000) --exp10;
        else inexact = true;
      }
    }
    while (p + 8 <= size && kept <= 11) {
      u64 run = 0;
      const std::size_t n = json_detail::digit_run8(text + p, run);
      mantissa = mantissa * json_detail::kPow10U64[n] + run;
      kept += static_cast<int>(n);
      exp10 -= static_cast<int>(n);
      p += n;
      if (n < 8) break;
    }
    for (; p < size && is_digit(text[p]); ++p) {
      if (kept >= 19) {
        // The digit is dropped and exp10 stays as it is, so mantissa no longer tells the whole
        // value; from_chars then works from the text instead.
        inexact = true;
        continue;
      }
      mantissa = mantissa * 10 + static_cast<u64>(text[p] - '0');
      ++kept;
      --exp10;
    }
  }
  if (p < size && (text[p] == 'e' || text[p] == 'E')) {
    integral = false;
    ++p;
    bool exp_negative = false;
    if (p < size && (text[p] == '+' || text[p] == '-')) exp_negative = text[p++] == '-';
    if (p >= size) {
      pos_ = p;
      return fail(JsonSyntax::EofWhileParsingValue);
    }
    if (!is_digit(text[p])) {
      pos_ = p;
      return fail(JsonSyntax::InvalidNumber);
    }
    int e = 0;
    for (; p < size && is_digit(text[p]); ++p) {
      // e stays below 1000000, so the int cannot overflow however long the exponent is, nor when
      // it is added to exp10.
      if (e <= 99999) e = e * 10 + (text[p] - '0');
      else inexact = true;  // far outside the one-step range: left to from_chars
    }
    exp10 += exp_negative ? -e : e;
  }
  pos_ = p;
  if (integral && !overflow) {
    if (!negative) {
      kind = JsonKind::Unsigned;
      payload = mantissa;
      return true;
    }
    if (mantissa != 0 && mantissa <= (u64{1} << 63)) {
      kind = JsonKind::Negative;
      // Negating 2^63 would overflow i64, so one is taken off first: mantissa 2^63 becomes -(2^63
      // - 1) - 1, the smallest i64, and 5 becomes -4 - 1 = -5.
      payload = static_cast<u64>(-static_cast<i64>(mantissa - 1) - 1);
      return true;
    }
    // "-0" and negatives below the i64 range are doubles.
  }
  double value = 0.0;
  if (!overflow && !inexact) {
    if (const auto converted = decimal_to_double(mantissa, exp10)) {
      kind = JsonKind::Double;
      // The sign is put on last so that "-0" gives -0.0 and not 0.0.
      payload = std::bit_cast<u64>(negative ? -*converted : *converted);
      return true;
    }
  }
  const char* first = text + start;
  const char* last = text + pos_;
  auto res = std::from_chars(first, last, value);
  if (res.ec == std::errc::result_out_of_range) {
    // from_chars reports both overflow and underflow; strtod tells them
    // apart (underflow rounds to zero or a subnormal, which JSON allows).
    const std::string copy(first, last);
    // strtod needs a terminated string, hence the copy. 1e999 gives infinity and is refused;
    // 1e-999 gives 0 and is accepted.
    value = std::strtod(copy.c_str(), nullptr);
    if (std::isinf(value)) return fail_at(JsonSyntax::NumberOutOfRange, start);
  } else if (res.ec != std::errc() || res.ptr != last) {
    return fail_at(JsonSyntax::InvalidNumber, start);
  }
  if (std::isinf(value)) return fail_at(JsonSyntax::NumberOutOfRange, start);
  kind = JsonKind::Double;
  payload = std::bit_cast<u64>(value);
  return true;
}

bool JsonParser::string(bool push_node, std::string_view& out) {
  ++pos_;  // opening quote
  const std::size_t start = pos_;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
  const std::size_t size = text_.size();
  std::size_t p = pos_;
  for (;;) {
    p = find_string_stop(bytes, p, size);
    // Checked before the length is narrowed to u32 for the node. The opening quote is the place
    // blamed.
    if (p - start > kJsonMaxTextLength) return fail_at(JsonSyntax::TextTooLong, start - 1);
    if (p >= size) {
      pos_ = p;
      return fail(JsonSyntax::EofWhileParsingString);
    }
    const unsigned char c = bytes[p];
    if (c == '"') {
      pos_ = p + 1;
      if (push_node) push(JsonKind::Text, start, static_cast<u32>(p - start));
      out = text_.substr(start, p - start);
      return true;
    }
    if (c == '\\') {
      pos_ = p;
      // The plain start is copied there and the rest of the string is read into the doc's buffer,
      // so control does not come back to this loop.
      return string_with_escapes(start, push_node, out);
    }
    if (c < 0x20) {
      pos_ = p;
      return fail(JsonSyntax::ControlCharacterWhileParsingString);
    }
    auto ch = decode_utf8_char(text_, p);
    if (!ch) {
      pos_ = p;
      return fail(JsonSyntax::InvalidUnicodeCodePoint);
    }
    p += ch->length;
  }
}

bool JsonParser::hex4(u32& v) {
  // A cut-off escape moves the cursor to the end so that the error is placed there; a bad digit
  // leaves it on that digit.
  if (pos_ + 4 > text_.size()) {
    pos_ = text_.size();
    return fail(JsonSyntax::EofWhileParsingString);
  }
  v = 0;
  for (int i = 0; i < 4; ++i) {
    const int d = hex_digit_value(text_[pos_]);
    if (d < 0) return fail(JsonSyntax::InvalidEscape);
    v = v << 4 | static_cast<u32>(d);
    ++pos_;
  }
  return true;
}

// Resolves escapes into the doc's own buffer; the cursor is at the first
// backslash and `start` is the first byte of the string's content.
bool JsonParser::string_with_escapes(std::size_t start, bool push_node, std::string_view& view) {
  std::string& out = doc_.unescaped_;
  // Escaped strings lie one after another in the doc's buffer, so this one is marked by an offset;
  // a pointer would dangle when the buffer grows.
  const std::size_t out_start = out.size();
  out.append(text_.substr(start, pos_ - start));
  const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
  for (;;) {
    if (out.size() - out_start > kJsonMaxTextLength) return fail_at(JsonSyntax::TextTooLong, start - 1);
    if (at_end()) return fail(JsonSyntax::EofWhileParsingString);
    const unsigned char c = bytes[pos_];
    if (c == '"') {
      ++pos_;
      break;
    }
    if (c == '\\') {
      ++pos_;
      if (at_end()) return fail(JsonSyntax::EofWhileParsingString);
      const char e = text_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          u32 cp = 0;
          if (!hex4(cp)) return false;
          // A low surrogate is valid only behind a high one. hex4() has passed the four digits, so
          // pos_ - 1 blames the last of them.
          if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_at(JsonSyntax::LoneLeadingSurrogateInHexEscape, pos_ - 1);
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (at_end()) return fail(JsonSyntax::EofWhileParsingString);
            if (peek() != '\\') return fail(JsonSyntax::UnexpectedEndOfHexEscape);
            ++pos_;
            if (at_end()) return fail(JsonSyntax::EofWhileParsingString);
            if (peek() != 'u') return fail(JsonSyntax::UnexpectedEndOfHexEscape);
            ++pos_;
            u32 low = 0;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail_at(JsonSyntax::LoneLeadingSurrogateInHexEscape, pos_ - 1);
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, static_cast<char32_t>(cp));
          break;
        }
        default:
          // Back to the byte after the backslash, so the error points at it and not at what
          // follows.
          --pos_;
          return fail(JsonSyntax::InvalidEscape);
      }
      continue;
    }
    if (c < 0x20) return fail(JsonSyntax::ControlCharacterWhileParsingString);
    if (c < 0x80) {
      // A plain run up to the next byte that needs a look.
      const std::size_t stop = find_string_stop(bytes, pos_ + 1, text_.size());
      // The byte at pos_ is known to be plain, so the scan started one further on and the run
      // holds at least one byte.
      out.append(text_.data() + pos_, stop - pos_);
      pos_ = stop;
      continue;
    }
    auto ch = decode_utf8_char(text_, pos_);
    if (!ch) return fail(JsonSyntax::InvalidUnicodeCodePoint);
    out.append(text_.substr(pos_, ch->length));
    pos_ += ch->length;
  }
  const std::size_t len = out.size() - out_start;
  if (len > kJsonMaxTextLength) return fail_at(JsonSyntax::TextTooLong, start - 1);
  // The last argument marks the offset as one into the unescaped buffer; string() pushes its
  // offsets into the source without it.
  if (push_node) push(JsonKind::Text, out_start, static_cast<u32>(len), true);
  view = std::string_view(out).substr(out_start, len);
  return true;
}

}  // namespace talvo
