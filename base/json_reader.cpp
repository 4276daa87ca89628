#include "base/json_reader.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/hex.hpp"
#include "base/unicode.hpp"

namespace talvo {

// [SECTION] Buffered tree

void BufferedDoc::reset(std::string_view source) {
  source_ = source;
  unescaped_.clear();
  nodes_.clear();
  stack_.clear();
}

BufferedValue BufferedDoc::root() const { return {this, static_cast<u32>(nodes_.size() - 1)}; }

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
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = true;
  for (int c = 0x80; c < 0x100; ++c) t[c] = true;
  t['"'] = true;
  t['\\'] = true;
  return t;
}();

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

JsonParser::JsonParser(std::string_view text, BufferedDoc& doc) : text_(text), doc_(doc) { doc_.reset(text); }

JsonDecodeError JsonParser::error_at(std::string_view message, std::size_t offset) const {
  if (offset > text_.size()) offset = text_.size();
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

void JsonParser::skip_ws() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') break;
    ++pos_;
  }
}

DecodeResult<void> JsonParser::enter_container() {
  if (++depth_ > kJsonMaxDepth) return std::unexpected(error_here(JsonSyntax::RecursionLimitExceeded));
  ++pos_;
  return {};
}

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

void JsonParser::finish_array(std::size_t mark) {
  auto& stack = doc_.stack_;
  const auto count = static_cast<u32>(stack.size() - mark);
  const auto first = static_cast<u64>(doc_.nodes_.size());
  doc_.nodes_.insert(doc_.nodes_.end(), stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
  stack.resize(mark);
  push(JsonKind::Array, first, count);
}

void JsonParser::finish_object(std::size_t mark) {
  auto& stack = doc_.stack_;
  const auto count = static_cast<u32>((stack.size() - mark) / 2);
  const auto first = static_cast<u64>(doc_.nodes_.size());
  doc_.nodes_.insert(doc_.nodes_.end(), stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
  stack.resize(mark);
  push(JsonKind::Object, first, count);
}

BufferedValue JsonParser::finish_root() {
  doc_.nodes_.push_back(doc_.stack_.back());
  doc_.stack_.pop_back();
  return doc_.root();
}

DecodeResult<BufferedValue> JsonParser::parse_document() {
  if (auto r = parse_value_to_stack(); !r) return std::unexpected(std::move(r).error());
  BufferedValue root = finish_root();
  if (auto r = expect_end(); !r) return std::unexpected(std::move(r).error());
  return root;
}

DecodeResult<BufferedValue> parse_json(std::string_view text, BufferedDoc& doc) {
  JsonParser parser(text, doc);
  return parser.parse_document();
}

DecodeResult<void> JsonParser::parse_value_to_stack() {
  skip_ws();
  if (at_end()) return std::unexpected(error_here(JsonSyntax::EofWhileParsingValue));
  switch (peek()) {
    case '"': {
      auto s = parse_string(true);
      if (!s) return std::unexpected(std::move(s).error());
      return {};
    }
    case '{': return parse_object();
    case '[': return parse_array();
    case 't': ++pos_; TRY(parse_literal("rue")); push(JsonKind::Bool, 1); return {};
    case 'f': ++pos_; TRY(parse_literal("alse")); push(JsonKind::Bool, 0); return {};
    case 'n': ++pos_; TRY(parse_literal("ull")); push(JsonKind::Null, 0); return {};
    case '-': case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      return parse_number();
    default:
      return std::unexpected(error_here(JsonSyntax::ExpectedSomeValue));
  }
}

DecodeResult<void> JsonParser::parse_literal(std::string_view rest) {
  for (char expected : rest) {
    if (at_end()) return std::unexpected(error_here(JsonSyntax::EofWhileParsingValue));
    if (peek() != expected) return std::unexpected(error_here(JsonSyntax::ExpectedSomeIdent));
    ++pos_;
  }
  return {};
}

DecodeResult<void> JsonParser::parse_array() {
  TRY(enter_container());
  const std::size_t m = mark();
  for (bool first = true;; first = false) {
    if (TRY(next_array_item(first)) == Step::End) break;
    TRY(parse_value_to_stack());
  }
  leave_container();
  finish_array(m);
  return {};
}

DecodeResult<void> JsonParser::parse_object() {
  TRY(enter_container());
  const std::size_t m = mark();
  for (bool first = true;; first = false) {
    if (TRY(next_object_key(first)) == Step::End) break;
    TRY(parse_string(true));
    TRY(parse_colon());
    TRY(parse_value_to_stack());
  }
  leave_container();
  finish_object(m);
  return {};
}

DecodeResult<void> JsonParser::parse_number() {
  const std::size_t start = pos_;
  const bool negative = text_[pos_] == '-';
  if (negative) {
    ++pos_;
    if (at_end()) return std::unexpected(error_here(JsonSyntax::EofWhileParsingValue));
  }
  u64 mantissa = 0;
  bool overflow = false;
  if (peek() == '0') {
    ++pos_;
    if (!at_end() && is_digit(peek())) return std::unexpected(error_here(JsonSyntax::InvalidNumber));
  } else if (is_digit(peek())) {
    while (!at_end() && is_digit(peek())) {
      const u64 d = static_cast<u64>(peek() - '0');
      if (mantissa > (UINT64_MAX - d) / 10) overflow = true;
      else mantissa = mantissa * 10 + d;
      ++pos_;
    }
  } else {
    return std::unexpected(error_here(JsonSyntax::InvalidNumber));
  }
  bool integral = true;
  if (!at_end() && peek() == '.') {
    integral = false;
    ++pos_;
    if (at_end()) return std::unexpected(error_here(JsonSyntax::EofWhileParsingValue));
    if (!is_digit(peek())) return std::unexpected(error_here(JsonSyntax::InvalidNumber));
    while (!at_end() && is_digit(peek())) ++pos_;
  }
  if (!at_end() && (peek() == 'e' || peek() == 'E')) {
    integral = false;
    ++pos_;
    if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
    if (at_end()) return std::unexpected(error_here(JsonSyntax::EofWhileParsingValue));
    if (!is_digit(peek())) return std::unexpected(error_here(JsonSyntax::InvalidNumber));
    while (!at_end() && is_digit(peek())) ++pos_;
  }
  if (integral && !overflow) {
    if (!negative) {
      push(JsonKind::Unsigned, mantissa);
      return {};
    }
    if (mantissa != 0 && mantissa <= (u64{1} << 63)) {
      push(JsonKind::Negative, static_cast<u64>(-static_cast<i64>(mantissa - 1) - 1));
      return {};
    }
    // "-0" and negatives below the i64 range are doubles.
  }
  const char* first = text_.data() + start;
  const char* last = text_.data() + pos_;
  double value = 0.0;
  auto res = std::from_chars(first, last, value);
  if (res.ec == std::errc::result_out_of_range) {
    // from_chars reports both overflow and underflow; strtod tells them
    // apart (underflow rounds to zero or a subnormal, which JSON allows).
    const std::string copy(first, last);
    value = std::strtod(copy.c_str(), nullptr);
    if (std::isinf(value)) return std::unexpected(error_at(json_syntax_text(JsonSyntax::NumberOutOfRange), start));
  } else if (res.ec != std::errc() || res.ptr != last) {
    return std::unexpected(error_at(json_syntax_text(JsonSyntax::InvalidNumber), start));
  }
  if (std::isinf(value)) return std::unexpected(error_at(json_syntax_text(JsonSyntax::NumberOutOfRange), start));
  push(JsonKind::Double, std::bit_cast<u64>(value));
  return {};
}

DecodeResult<std::string_view> JsonParser::parse_string(bool push_node) {
  ++pos_;  // opening quote
  const std::size_t start = pos_;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
  const std::size_t size = text_.size();
  std::size_t p = pos_;
  for (;;) {
    while (p < size && !kStringStop[bytes[p]]) ++p;
    if (p >= size) {
      pos_ = p;
      return std::unexpected(error_here(JsonSyntax::EofWhileParsingString));
    }
    const unsigned char c = bytes[p];
    if (c == '"') {
      pos_ = p + 1;
      if (push_node) push(JsonKind::Text, start, static_cast<u32>(p - start));
      return text_.substr(start, p - start);
    }
    if (c == '\\') {
      pos_ = p;
      auto s = parse_string_slow(start, push_node);
      if (!s) return s;
      return *s;
    }
    if (c < 0x20) {
      pos_ = p;
      return std::unexpected(error_here(JsonSyntax::ControlCharacterWhileParsingString));
    }
    auto ch = decode_utf8_char(text_, p);
    if (!ch) {
      pos_ = p;
      return std::unexpected(error_here(JsonSyntax::InvalidUnicodeCodePoint));
    }
    p += ch->length;
  }
}

DecodeResult<u32> JsonParser::parse_hex4() {
  if (pos_ + 4 > text_.size()) {
    pos_ = text_.size();
    return std::unexpected(error_here(JsonSyntax::EofWhileParsingString));
  }
  u32 v = 0;
  for (int i = 0; i < 4; ++i) {
    const int d = hex_digit_value(text_[pos_]);
    if (d < 0) return std::unexpected(error_here(JsonSyntax::InvalidEscape));
    v = v << 4 | static_cast<u32>(d);
    ++pos_;
  }
  return v;
}

// Resolves escapes into the doc's own buffer; the cursor is at the first
// backslash and `start` is the first byte of the string's content.
DecodeResult<std::string_view> JsonParser::parse_string_slow(std::size_t start, bool push_node) {
  std::string& out = doc_.unescaped_;
  const std::size_t out_start = out.size();
  out.append(text_.substr(start, pos_ - start));
  const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
  for (;;) {
    if (at_end()) return std::unexpected(error_here(JsonSyntax::EofWhileParsingString));
    const unsigned char c = bytes[pos_];
    if (c == '"') {
      ++pos_;
      break;
    }
    if (c == '\\') {
      ++pos_;
      if (at_end()) return std::unexpected(error_here(JsonSyntax::EofWhileParsingString));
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
          u32 cp = TRY(parse_hex4());
          if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return std::unexpected(error_at(json_syntax_text(JsonSyntax::LoneLeadingSurrogateInHexEscape), pos_ - 1));
          }
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (at_end()) return std::unexpected(error_here(JsonSyntax::EofWhileParsingString));
            if (peek() != '\\') return std::unexpected(error_here(JsonSyntax::UnexpectedEndOfHexEscape));
            ++pos_;
            if (at_end()) return std::unexpected(error_here(JsonSyntax::EofWhileParsingString));
            if (peek() != 'u') return std::unexpected(error_here(JsonSyntax::UnexpectedEndOfHexEscape));
            ++pos_;
            const u32 low = TRY(parse_hex4());
            if (low < 0xDC00 || low > 0xDFFF) {
              return std::unexpected(error_at(json_syntax_text(JsonSyntax::LoneLeadingSurrogateInHexEscape), pos_ - 1));
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, static_cast<char32_t>(cp));
          break;
        }
        default:
          --pos_;
          return std::unexpected(error_here(JsonSyntax::InvalidEscape));
      }
      continue;
    }
    if (c < 0x20) return std::unexpected(error_here(JsonSyntax::ControlCharacterWhileParsingString));
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++pos_;
      continue;
    }
    auto ch = decode_utf8_char(text_, pos_);
    if (!ch) return std::unexpected(error_here(JsonSyntax::InvalidUnicodeCodePoint));
    out.append(text_.substr(pos_, ch->length));
    pos_ += ch->length;
  }
  const std::size_t len = out.size() - out_start;
  if (push_node) push(JsonKind::Text, out_start, static_cast<u32>(len), true);
  return std::string_view(out).substr(out_start, len);
}

}  // namespace talvo
