/*
 * Turns parsed JSON into C++ values along two paths. The content_to_ functions inspect a
 * BufferedValue that is already parsed: they switch on its kind and return either the converted
 * value or an invalid_type error naming what was expected. The json_str_ and json_slice_ readers
 * instead drive a JsonParser from its cursor, and look at nothing after the one value they read.
 * They share the parser's state, so each call moves the cursor, and type errors are positioned
 * only after the offending value has been consumed.
 */
#include "base/json_decode.hpp"

namespace talvo {

DecodeResult<f32> content_to_f32(BufferedValue v) {
  switch (v.kind()) {
    // Integers round as well: 16777217 needs 25 significant bits and becomes 16777216.
    case JsonKind::Unsigned: return static_cast<f32>(v.as_unsigned());
    case JsonKind::Negative: return static_cast<f32>(v.as_negative());
    // Beyond the f32 range the IEEE conversion gives an infinity of the sign.
    case JsonKind::Double: return static_cast<f32>(v.as_double());
    default: return std::unexpected(invalid_type(v.describe(), "f32"));
  }
}

DecodeResult<f64> JsonDecode<f64>::read(BufferedValue v, const FieldOpts&) {
  switch (v.kind()) {
    // Integers beyond 2^53 may lose their low bits: 9007199254740993 becomes 9007199254740992.
    case JsonKind::Unsigned: return static_cast<f64>(v.as_unsigned());
    case JsonKind::Negative: return static_cast<f64>(v.as_negative());
    case JsonKind::Double: return v.as_double();
    default: return std::unexpected(invalid_type(v.describe(), "f64"));
  }
}

DecodeResult<std::string> content_to_string(BufferedValue v) {
  // No coercion: the number 5 is refused, not turned into "5".
  if (v.kind() != JsonKind::Text) return std::unexpected(invalid_type(v.describe(), "a string"));
  return std::string(v.text());
}

namespace {

// Builds the tree in place, each container linked in before it is filled:
// when an allocation fails, all that was built hangs from `out`, for
// release_json_value to take apart.
void fill_json_value(JsonValue& out, BufferedValue v) {
  switch (v.kind()) {
    case JsonKind::Null: out = nullptr; return;
    case JsonKind::Bool: out = v.as_bool(); return;
    case JsonKind::Unsigned: out = v.as_unsigned(); return;
    case JsonKind::Negative: out = v.as_negative(); return;
    case JsonKind::Double: out = v.as_double(); return;
    case JsonKind::Text: out = std::string(v.text()); return;
    case JsonKind::Array: {
      // Setting the type first puts an empty array inside `out`, so get_ptr finds storage there
      // and cannot give null.
      out = JsonValue(JsonValue::value_t::array);
      auto& arr = *out.get_ptr<JsonValue::array_t*>();
      // The element count is already known, so one allocation is enough and no emplace_back moves
      // finished subtrees.
      arr.reserve(v.size());
      for (u32 i = 0; i < v.size(); ++i) fill_json_value(arr.emplace_back(), v.element(i));
      return;
    }
    case JsonKind::Object: {
      out = JsonValue(JsonValue::value_t::object);
      auto& obj = *out.get_ptr<JsonValue::object_t*>();
      for (u32 i = 0; i < v.size(); ++i) {
        // try_emplace links a null value for a new key and leaves an existing one untouched. For
        // {"a":[1],"a":2} the second round finds [1] still in place, releases it, then fills the
        // same slot with 2.
        auto [at, fresh] = obj.try_emplace(std::string(v.key(i)));
        if (!fresh) {
          // A repeated key: the last value wins.
          release_json_value(at->second);
          at->second = nullptr;
        }
        fill_json_value(at->second, v.value(i));
      }
      return;
    }
  }
}

}  // namespace

void content_into_json_value(JsonValue& out, BufferedValue v) {
  release_json_value(out);
  try {
    fill_json_value(out, v);
  } catch (...) {
    // Whatever was built must go before the exception travels on, since `out` belongs to the
    // caller and may be destroyed during unwinding.
    release_json_value(out);
    throw;
  }
}

JsonValue content_to_json_value(BufferedValue v) {
  JsonValue out;
  content_into_json_value(out, v);
  return out;
}

namespace {

// Reads one whole value at the cursor and describes it, for invalid-type
// failures of the text readers.
DecodeResult<std::string> describe_value_at_cursor(JsonParser& parser) {
  // A syntax error inside the value takes precedence over the type error the caller was about to
  // report.
  if (auto r = parser.parse_value_to_stack(); !r) return std::unexpected(std::move(r).error());
  return parser.finish_root().describe();
}

// Call this once the value has been consumed: the cursor then stands just past it, so one is
// subtracted to point at its last byte. After reading 12 at the start of a text, position 2
// becomes 1. The zero test keeps the unsigned subtraction from wrapping.
JsonDecodeError positioned(const JsonParser& parser, JsonDecodeError e) {
  const std::size_t pos = parser.position();
  return parser.with_position(std::move(e), pos == 0 ? 0 : pos - 1);
}

}  // namespace

// The first byte after whitespace picks the branch: a quote reads a string, n can only begin null,
// and anything else is parsed just to be described in the error.
DecodeResult<std::optional<std::string>> json_str_read_opt_string(JsonParser& parser) {
  parser.skip_ws();
  if (parser.at_end()) return std::unexpected(parser.error_here(JsonSyntax::EofWhileParsingValue));
  if (parser.peek() == '"') {
    auto s = parser.parse_string(false);
    if (!s) return std::unexpected(std::move(s).error());
    return std::optional<std::string>(std::string(*s));
  }
  if (parser.peek() == 'n') {
    // "null", or a syntax failure for a broken literal.
    auto found = describe_value_at_cursor(parser);
    if (!found) return std::unexpected(std::move(found).error());
    return std::optional<std::string>{};
  }
  auto found = describe_value_at_cursor(parser);
  if (!found) return std::unexpected(std::move(found).error());
  return std::unexpected(positioned(parser, invalid_type(*found, "a string")));
}

// Builds the list straight from the text, without buffering the array as nodes first. The first
// bad element fails the whole call and the strings gathered so far are dropped.
DecodeResult<std::vector<std::string>> json_str_read_string_list(JsonParser& parser) {
  parser.skip_ws();
  if (parser.at_end()) return std::unexpected(parser.error_here(JsonSyntax::EofWhileParsingValue));
  if (parser.peek() != '[') {
    auto found = describe_value_at_cursor(parser);
    if (!found) return std::unexpected(std::move(found).error());
    return std::unexpected(positioned(parser, invalid_type(*found, "a sequence")));
  }
  if (auto r = parser.enter_container(); !r) return std::unexpected(std::move(r).error());
  std::vector<std::string> out;
  for (bool first = true;; first = false) {
    auto step = parser.next_array_item(first);
    if (!step) return std::unexpected(std::move(step).error());
    if (*step == JsonParser::Step::End) break;
    parser.skip_ws();
    // Null is refused here, unlike in json_str_read_opt_string: ["a", null] fails on its second
    // element.
    if (parser.peek() != '"') {
      auto found = describe_value_at_cursor(parser);
      if (!found) return std::unexpected(std::move(found).error());
      return std::unexpected(positioned(parser, invalid_type(*found, "a string")));
    }
    auto s = parser.parse_string(false);
    if (!s) return std::unexpected(std::move(s).error());
    out.emplace_back(*s);
  }
  parser.leave_container();
  return out;
}

DecodeResult<i64> json_slice_read_i64(JsonParser& parser) {
  parser.skip_ws();
  if (parser.at_end()) return std::unexpected(parser.error_here(JsonSyntax::EofWhileParsingValue));
  if (auto r = parser.parse_value_to_stack(); !r) return std::unexpected(std::move(r).error());
  const BufferedValue v = parser.finish_root();
  // Doubles fail as a wrong type, 1.0 included, while 9223372036854775808 is an integer one above
  // the i64 maximum and fails as an invalid value.
  auto r = content_to_integer<i64>(v);
  if (!r) return std::unexpected(positioned(parser, std::move(r).error()));
  return *r;
}

}  // namespace talvo
