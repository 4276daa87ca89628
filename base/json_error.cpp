/*
 * Turns JSON decode failures into the text a caller reports. A failure begins as a message: a
 * fixed phrase picked by syntax code, or one built from a description of the value that was found
 * and what was expected in its place. The description functions supply the first of those,
 * escaping and bounding text so that a bad value cannot garble or swell the message. The position
 * is kept apart from the message and joins it when to_string() renders both.
 */
#include "base/json_error.hpp"

#include <fmt/format.h>

#include "base/json_number_text.hpp"

namespace talvo {

std::string JsonDecodeError::to_string() const {
  if (line == 0) return message;
  return fmt::format("{} at line {} column {}", message, line, column);
}

std::string_view json_syntax_text(JsonSyntax code) {
  switch (code) {
    case JsonSyntax::EofWhileParsingList: return "EOF while parsing a list";
    case JsonSyntax::EofWhileParsingObject: return "EOF while parsing an object";
    case JsonSyntax::EofWhileParsingString: return "EOF while parsing a string";
    case JsonSyntax::EofWhileParsingValue: return "EOF while parsing a value";
    case JsonSyntax::ExpectedColon: return "expected `:`";
    case JsonSyntax::ExpectedListCommaOrEnd: return "expected `,` or `]`";
    case JsonSyntax::ExpectedObjectCommaOrEnd: return "expected `,` or `}`";
    case JsonSyntax::ExpectedSomeIdent: return "expected ident";
    case JsonSyntax::ExpectedSomeValue: return "expected value";
    case JsonSyntax::KeyMustBeAString: return "key must be a string";
    case JsonSyntax::TrailingComma: return "trailing comma";
    case JsonSyntax::TrailingCharacters: return "trailing characters";
    case JsonSyntax::InvalidNumber: return "invalid number";
    case JsonSyntax::NumberOutOfRange: return "number out of range";
    case JsonSyntax::RecursionLimitExceeded: return "recursion limit exceeded";
    case JsonSyntax::ControlCharacterWhileParsingString:
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case JsonSyntax::InvalidEscape: return "invalid escape";
    case JsonSyntax::InvalidUnicodeCodePoint: return "invalid unicode code point";
    case JsonSyntax::LoneLeadingSurrogateInHexEscape: return "lone leading surrogate in hex escape";
    case JsonSyntax::UnexpectedEndOfHexEscape: return "unexpected end of hex escape";
    case JsonSyntax::TextTooLong: return "length exceeds 4294967295 bytes while parsing a string";
  }
  // Reached for a value outside the enumerators, which a cast can produce. Leaving out a default
  // label lets compilers warn when a new code has no text here.
  return "invalid JSON";
}

std::string describe_bool(bool v) { return v ? "boolean `true`" : "boolean `false`"; }
std::string describe_unsigned(u64 v) { return fmt::format("integer `{}`", v); }
std::string describe_signed(i64 v) { return fmt::format("integer `{}`", v); }
// fmt's plain {} prints 1.0 as 1, which would read like an integer; the helper keeps the fraction,
// giving floating point `1.0`.
std::string describe_float(double v) { return fmt::format("floating point `{}`", float_description_text(v)); }

std::string describe_text(std::string_view v) {
  // Only the text's start is described: the failure is about the value's
  // kind, and a text of a frame's size (each control byte written as six)
  // must not cost many times that.
  bool cut = false;
  if (v.size() > kDescribedTextBytes) {
    // v[n] is in range here because the text is longer than the limit. If bytes 255 to 257 hold
    // one three-byte character, v[256] is a continuation byte, so n steps back to 255 and the
    // whole character is left out.
    std::size_t n = kDescribedTextBytes;
    // At a character's start, so the description stays UTF-8.
    while (n > 0 && (static_cast<unsigned char>(v[n]) & 0xC0) == 0x80) --n;
    v = v.substr(0, n);
    cut = true;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "string \"";
  out.reserve(out.size() + v.size() + 8);
  // Read as unsigned: where char is signed, UTF-8 bytes from 0x80 up would be negative, pass the c
  // < 0x20 test and be escaped as control characters.
  for (unsigned char c : v) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          // \u{1}, \u{1f}, \u{7f}
          out += "\\u{";
          if (c >= 0x10) out += kHex[c >> 4];
          out += kHex[c & 0xf];
          out += '}';
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  if (cut) out += "\xE2\x80\xA6";  // …
  out += '"';
  return out;
}

JsonDecodeError invalid_type(std::string_view found, std::string_view expected) {
  // Line and column keep their default 0, so to_string() yields the bare text until something like
  // JsonParser::with_position() adds the place.
  return {fmt::format("invalid type: {}, expected {}", found, expected)};
}
JsonDecodeError invalid_value(std::string_view found, std::string_view expected) {
  return {fmt::format("invalid value: {}, expected {}", found, expected)};
}
JsonDecodeError invalid_length(std::size_t n, std::string_view expected) {
  return {fmt::format("invalid length {}, expected {}", n, expected)};
}
JsonDecodeError unknown_variant(std::string_view text, std::span<const std::string_view> names) {
  // The list phrase follows "expected" directly: x tried against a and b reads unknown variant
  // `x`, expected `a` or `b`.
  return {fmt::format("unknown variant `{}`, expected {}", text, variant_names_text(names))};
}
JsonDecodeError missing_field(std::string_view key) { return {fmt::format("missing field `{}`", key)}; }
JsonDecodeError duplicate_field(std::string_view key) { return {fmt::format("duplicate field `{}`", key)}; }

std::string variant_names_text(std::span<const std::string_view> names) {
  // Without this case an empty list would fall through to the loop and leave a bare "one of ".
  if (names.empty()) return "there are no variants";
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += '`';
    out += names[i];
    out += '`';
  }
  return out;
}

std::string array_form_text(std::string_view name, std::size_t n) {
  // Zero takes the plural too: n = 0 gives "0 elements".
  return fmt::format("{} with {} {}", name, n, n == 1 ? "element" : "elements");
}

std::string elements_in_sequence_text(std::size_t n) {
  return fmt::format("{} {} in sequence", n, n == 1 ? "element" : "elements");
}

}  // namespace talvo
