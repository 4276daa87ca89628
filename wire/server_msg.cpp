#include "wire/server_msg.hpp"

#include <optional>

namespace talvo {

namespace {

using KindDecoder = DecodeResult<ServerWsMsg> (*)(BufferedValue);

constexpr auto kKindDecoders = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<KindDecoder, kServerWsMsgKinds>{
      &decode_server_msg_kind<std::variant_alternative_t<I, ServerWsMsg>>...};
}(std::make_index_sequence<kServerWsMsgKinds>{});

using KindStreamer = bool (*)(JsonParser&, ServerWsMsg&, bool);

constexpr auto kKindStreamers = [] {
  std::array<KindStreamer, kServerWsMsgKinds> t{};
  t[server_msg_index<server_msg::WorldSnapshot>] = &stream_server_msg_kind<server_msg::WorldSnapshot>;
  return t;
}();

// A frame whose tag is not its first key is read as the one streamed kind
// until its tag names the kind; a frame of another kind then goes to the
// buffer, having cost a partial read.
constexpr KindStreamer kStreamedUntilTag = &stream_server_msg_kind<server_msg::WorldSnapshot>;

constexpr std::string_view kExpectedFrame = "internally tagged enum ServerWsMsg";
constexpr std::string_view kTypeKey = "type";

// An error about the value that ends just before the cursor.
JsonDecodeError after_value(const JsonParser& parser, JsonDecodeError e) {
  const std::size_t pos = parser.position();
  return parser.with_position(std::move(e), pos == 0 ? 0 : pos - 1);
}

// Reads a whole value that is the wrong kind and describes it.
JsonDecodeError wrong_kind_at_cursor(JsonParser& parser, std::string_view expected) {
  if (auto r = parser.parse_value_to_stack(); !r) return std::move(r).error();
  const std::string found = parser.finish_root().describe();
  return after_value(parser, invalid_type(found, expected));
}

bool starts_scalar(char c) {
  return c == '"' || c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' || c == 'n';
}

// Object form: "type" anywhere; every other entry is kept for the payload,
// in text order, repeated keys included. Leaves the payload map on the
// scratch stack.
DecodeResult<std::size_t> read_object_frame(JsonParser& parser) {
  TRY(parser.enter_container());
  const std::size_t payload = parser.mark();
  std::optional<std::size_t> kind;
  for (bool first = true;; first = false) {
    if (TRY(parser.next_object_key(first)) == JsonParser::Step::End) break;
    const std::size_t key_mark = parser.mark();
    const std::string_view key = TRY(parser.parse_string(true));
    if (key == kTypeKey) {
      parser.discard_since(key_mark);
      // Refused before the second tag is even read.
      if (kind) return std::unexpected(after_value(parser, duplicate_field(kTypeKey)));
      TRY(parser.parse_colon());
      kind = TRY(server_ws_msg_tag(parser));
      continue;
    }
    TRY(parser.parse_colon());
    TRY(parser.parse_value_to_stack());
  }
  parser.leave_container();
  if (!kind) return std::unexpected(after_value(parser, missing_field(kTypeKey)));
  parser.finish_object(payload);
  return *kind;
}

// Array form: the tag first, then the payload's elements.
DecodeResult<std::size_t> read_array_frame(JsonParser& parser) {
  TRY(parser.enter_container());
  const std::size_t payload = parser.mark();
  if (TRY(parser.next_array_item(true)) == JsonParser::Step::End) {
    return std::unexpected(after_value(parser, missing_field(kTypeKey)));
  }
  const std::size_t kind = TRY(server_ws_msg_tag(parser));
  while (TRY(parser.next_array_item(false)) == JsonParser::Step::Item) TRY(parser.parse_value_to_stack());
  parser.leave_container();
  parser.finish_array(payload);
  return kind;
}

}  // namespace

DecodeResult<std::size_t> server_ws_msg_tag(JsonParser& parser) {
  parser.skip_ws();
  if (parser.at_end()) return std::unexpected(parser.error_here(JsonSyntax::EofWhileParsingValue));
  // A kind number is not a tag: only the text names a kind.
  if (parser.peek() != '"') return std::unexpected(wrong_kind_at_cursor(parser, "variant identifier"));
  const std::string_view tag = TRY(parser.parse_string(false));
  for (std::size_t i = 0; i < kServerWsMsgTags.size(); ++i) {
    if (kServerWsMsgTags[i].size() == tag.size() && kServerWsMsgTags[i] == tag) return i;
  }
  return std::unexpected(after_value(parser, unknown_variant(tag, kServerWsMsgTags)));
}

DecodeResult<ServerWsMsg> decode_server_ws_msg(std::string_view frame) {
  // Beyond this a rare huge frame's buffer is not kept for the small ones.
  constexpr std::size_t kKeepBytes = std::size_t{8} << 20;
  thread_local BufferedDoc doc;
  // Also when the decode throws (out of memory).
  struct Trim {
    ~Trim() {
      if (doc.capacity_bytes() > kKeepBytes) doc.release();
    }
  } trim;
  return decode_server_ws_msg(frame, doc);
}

namespace {

// The common frame, {"type": tag, ...} of a kind read straight from the
// text, or an object frame whose tag comes later; false for any other frame
// or on any failure.
bool stream_frame(std::string_view frame, BufferedDoc& doc, ServerWsMsg& out) {
  JsonParser parser(frame, doc);
  bool end = false;
  if (!parser.open_container('{') || !parser.next_item(true, '}', end) || end) return false;
  if (!parser.try_key(kTypeKey)) return kStreamedUntilTag(parser, out, false) && parser.at_clean_end();
  if (!parser.colon_after_key()) return false;
  JsonKind kind{};
  u64 payload = 0;
  std::string_view tag;
  if (!parser.read_scalar(kind, payload, tag) || kind != JsonKind::Text) return false;
  for (std::size_t i = 0; i < kServerWsMsgTags.size(); ++i) {
    if (kServerWsMsgTags[i].size() == tag.size() && kServerWsMsgTags[i] == tag) {
      return kKindStreamers[i] != nullptr && kKindStreamers[i](parser, out, true) && parser.at_clean_end();
    }
  }
  return false;
}

// Every frame, read into the buffer first; this one also names failures.
DecodeResult<ServerWsMsg> decode_buffered_frame(std::string_view frame, BufferedDoc& doc) {
  JsonParser parser(frame, doc);
  parser.skip_ws();
  if (parser.at_end()) return std::unexpected(parser.error_here(JsonSyntax::EofWhileParsingValue));
  std::size_t kind = 0;
  switch (const char c = parser.peek()) {
    case '{': kind = TRY(read_object_frame(parser)); break;
    case '[': kind = TRY(read_array_frame(parser)); break;
    default:
      if (starts_scalar(c)) return std::unexpected(wrong_kind_at_cursor(parser, kExpectedFrame));
      return std::unexpected(parser.error_here(JsonSyntax::ExpectedSomeValue));
  }
  const BufferedValue payload = parser.finish_root();
  // Text after the frame fails it, but a bad payload reports its own failure
  // first. The result is returned as built (no move of the variant).
  if (auto end = parser.expect_end(); !end) {
    auto msg = kKindDecoders[kind](payload);
    if (!msg) return std::unexpected(std::move(msg).error());
    return std::unexpected(std::move(end).error());
  }
  return kKindDecoders[kind](payload);
}

}  // namespace

DecodeResult<ServerWsMsg> decode_server_ws_msg_buffered(std::string_view frame, BufferedDoc& doc) {
  return decode_buffered_frame(frame, doc);
}

DecodeResult<ServerWsMsg> decode_server_ws_msg(std::string_view frame, BufferedDoc& doc) {
  DecodeResult<ServerWsMsg> out(std::in_place);
  if (!stream_frame(frame, doc, *out)) {
    // What the streamed read filled is let go before the buffer reads the
    // frame again, not kept beside it.
    out->emplace<server_msg_index<server_msg::Pong>>();
    out = decode_buffered_frame(frame, doc);
  }
  return out;
}

}  // namespace talvo
