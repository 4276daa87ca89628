#pragma once
// JSON decode failures: one message text in a small set of forms, plus the
// reader's line and column when the failure arose while reading text.
//
//   "invalid type: {found}, expected {expected}"
//   "invalid value: {found}, expected {expected}"
//   "invalid length {n}, expected {expected}"
//   "unknown variant `{text}`, expected {names}"
//   "missing field `{key}`"
//   "duplicate field `{key}`"
//   or one of the reader's syntax texts ("EOF while parsing a value", ...)
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/types.hpp"

namespace talvo {

struct JsonDecodeError {
  std::string message;
  u32 line = 0;  // from 1; 0 when raised while reading a buffered value
  u32 column = 0;

  // The message, followed by " at line {L} column {C}" when line != 0.
  std::string to_string() const;
  Error to_error() const { return Error(to_string()); }
  friend bool operator==(const JsonDecodeError&, const JsonDecodeError&) = default;
};

template <class T>
using DecodeResult = std::expected<T, JsonDecodeError>;

// The reader's syntax failures.
enum class JsonSyntax : u8 {
  EofWhileParsingList,
  EofWhileParsingObject,
  EofWhileParsingString,
  EofWhileParsingValue,
  ExpectedColon,
  ExpectedListCommaOrEnd,
  ExpectedObjectCommaOrEnd,
  ExpectedSomeIdent,
  ExpectedSomeValue,
  KeyMustBeAString,
  TrailingComma,
  TrailingCharacters,
  InvalidNumber,
  NumberOutOfRange,
  RecursionLimitExceeded,
  ControlCharacterWhileParsingString,
  InvalidEscape,
  InvalidUnicodeCodePoint,
  LoneLeadingSurrogateInHexEscape,
  UnexpectedEndOfHexEscape,
  TextTooLong,  // a string longer than its 32-bit length field holds
};
std::string_view json_syntax_text(JsonSyntax code);

// What a failed read found, described as in "invalid type: integer `5`, ...".
std::string describe_bool(bool v);
std::string describe_unsigned(u64 v);
std::string describe_signed(i64 v);
std::string describe_float(double v);
// A text longer than kDescribedTextBytes is described by its first bytes
// (cut at a character's start) and "…" inside the quotes.
inline constexpr std::size_t kDescribedTextBytes = 256;
std::string describe_text(std::string_view v);
inline std::string describe_null() { return "null"; }
inline std::string describe_array() { return "sequence"; }
inline std::string describe_object() { return "map"; }

// The six shared constructors; none carries a position.
JsonDecodeError invalid_type(std::string_view found, std::string_view expected);
JsonDecodeError invalid_value(std::string_view found, std::string_view expected);
JsonDecodeError invalid_length(std::size_t n, std::string_view expected);
JsonDecodeError unknown_variant(std::string_view text, std::span<const std::string_view> names);
JsonDecodeError missing_field(std::string_view key);
JsonDecodeError duplicate_field(std::string_view key);

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string variant_names_text(std::span<const std::string_view> names);

// "struct X with N elements" / "... with 1 element".
std::string array_form_text(std::string_view name, std::size_t n);
// "N elements in sequence" / "1 element in sequence".
std::string elements_in_sequence_text(std::size_t n);

}  // namespace talvo
