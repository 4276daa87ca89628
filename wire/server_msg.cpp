#include "wire/server_msg.hpp"

#include <optional>
#include <type_traits>

#include "base/json_stream_decode.hpp"

namespace talvo {

namespace {

using KindDecoder = DecodeResult<ServerWsMsg> (*)(BufferedValue);

constexpr auto kKindDecoders = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<KindDecoder, kServerWsMsgKinds>{
      &decode_server_msg_kind<std::variant_alternative_t<I, ServerWsMsg>>...};
}(std::make_index_sequence<kServerWsMsgKinds>{});

using KindStreamer = bool (*)(JsonParser&, ServerWsMsg&, StreamTag*);

constexpr auto kKindStreamers = [] {
  std::array<KindStreamer, kServerWsMsgKinds> t{};
  t[server_msg_index<server_msg::WorldSnapshot>] = &stream_server_msg_kind<server_msg::WorldSnapshot>;
  return t;
}();

// A frame whose tag is not its first key is read as the one streamed kind
// until its tag names the kind; a frame of another kind then goes to the
// buffer, having cost a partial read.
constexpr KindStreamer kStreamedUntilTag = &stream_server_msg_kind<server_msg::WorldSnapshot>;

// Types whose quick look (their kind) is their whole decode: no range, no
// names, no fields.
template <class T>
inline constexpr bool kind_decides = std::is_same_v<T, bool> || std::is_floating_point_v<T> || std::is_same_v<T, std::string>;
template <class T>
inline constexpr bool kind_decides<std::optional<T>> = kind_decides<T>;

// Whether list elements decode, into one scratch value reused for all of
// them: a decode's success does not depend on what the value held before.
template <class T>
struct ListElementCheck {
  T scratch{};
  ListElementCheck() = default;
  ListElementCheck(const ListElementCheck&) = delete;
  ListElementCheck& operator=(const ListElementCheck&) = delete;
  // Its trees, if it holds any, go without allocating.
  ~ListElementCheck() { json_detail::release_json_trees(scratch); }
  bool decodes(BufferedValue element, std::string_view int_name) {
    if constexpr (kind_decides<T>) {
      return true;
    } else {
      return decode_into(scratch, element, FieldOpts{int_name}).has_value();
    }
  }
};

// A payload value read knowing the field it fills (an array frame's
// element, or an object frame's entry once the kind is known): a value
// the field fails on whatever it holds is kept by its kind alone, a list
// no further than its first element that fails, a list longer than the
// field's reader looks at as its first elements and its length, and an
// element past the fields (only counted) by its kind alone. The payload
// then decodes to the very result, and names the very failure, it would
// read whole, without a huge refused list's nodes.
template <class M>
DecodeResult<void> read_payload_value(JsonParser& parser, std::string_view int_name) {
  using Step = JsonParser::Step;
  if constexpr (json_detail::refuses_any_container<M>) {
    return parser.parse_value_kind_only();
  } else if constexpr (json_detail::refuses_lists<M>) {
    parser.skip_ws();
    if (!parser.at_end() && parser.peek() == '[') return parser.parse_value_kind_only();
    return parser.parse_value_to_stack();
  } else if constexpr (constexpr u32 kept = json_detail::elements_read<M>; kept != 0) {
    // A list longer than the reader looks at: its first elements and its
    // length.
    parser.skip_ws();
    if (parser.at_end() || parser.peek() != '[') return parser.parse_value_to_stack();
    TRY(parser.enter_container());
    const std::size_t list = parser.mark();
    u32 count = 0;
    for (bool first = true; TRY(parser.next_array_item(first)) == Step::Item; first = false, ++count) {
      if (count < kept) {
        TRY(parser.parse_value_to_stack());
      } else {
        TRY(parser.skip_checked_value());
      }
    }
    parser.leave_container();
    parser.finish_array_of(list, count);
    return {};
  } else if constexpr (json_detail::IsVector<M>::value) {
    using T = typename M::value_type;
    parser.skip_ws();
    if (parser.at_end() || parser.peek() != '[') return parser.parse_value_kind_only();
    TRY(parser.enter_container());
    const std::size_t list = parser.mark();
    // Each element that passes the quick look is decoded to know: the look
    // (a record's entry or element count) passes look-alikes, [0,0] for a
    // record of two required fields, and a list of them would be kept
    // whole, its nodes many times its text, only to fail at its second
    // element. One scratch value takes every element, so the check keeps
    // its texts' room and allocates nothing past the first few.
    ListElementCheck<T> check;
    for (bool first = true; TRY(parser.next_array_item(first)) == Step::Item; first = false) {
      TRY(parser.parse_value_to_stack());
      const BufferedValue element = parser.newest_value();
      if (json_detail::could_decode<T>(element) && check.decodes(element, int_name)) continue;
      while (TRY(parser.next_array_item(false)) == Step::Item) TRY(parser.skip_checked_value());
      break;
    }
    parser.leave_container();
    parser.finish_array(list);
    return {};
  } else {
    return parser.parse_value_to_stack();
  }
}

struct PayloadValueReader {
  DecodeResult<void> (*read)(JsonParser&, std::string_view);
  std::string_view int_name;
};

template <class R, std::size_t... I>
constexpr auto make_payload_readers(std::index_sequence<I...>) {
  return std::array<PayloadValueReader, sizeof...(I)>{PayloadValueReader{
      &read_payload_value<typename std::remove_cvref_t<decltype(std::get<I>(JsonRecord<R>::fields))>::Member>,
      std::get<I>(JsonRecord<R>::fields).int_name}...};
}

template <class K>
DecodeResult<void> read_payload_element(JsonParser& parser, std::size_t i) {
  using R = ServerMsgPayload<K>;
  static constexpr auto readers = make_payload_readers<R>(std::make_index_sequence<json_detail::field_count<R>>{});
  if (i >= readers.size()) return parser.parse_value_kind_only();
  return readers[i].read(parser, readers[i].int_name);
}

using PayloadElementReader = DecodeResult<void> (*)(JsonParser&, std::size_t);

constexpr auto kPayloadElementReaders = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<PayloadElementReader, kServerWsMsgKinds>{
      &read_payload_element<std::variant_alternative_t<I, ServerWsMsg>>...};
}(std::make_index_sequence<kServerWsMsgKinds>{});

// An object frame's entry, once its kind is known: a key that selects a
// field is read by that field's reader, as an array frame's element is;
// false for a key the kind ignores (the caller skips its value).
using PayloadEntryReader = DecodeResult<bool> (*)(JsonParser&, std::string_view);

template <class K>
DecodeResult<bool> read_payload_entry(JsonParser& parser, std::string_view key) {
  using R = ServerMsgPayload<K>;
  const u32 pos = match_record_key<R>(key);
  if (pos == json_detail::field_count<R>) return false;
  TRY(read_payload_element<K>(parser, pos));
  return true;
}

constexpr auto kPayloadEntryReaders = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<PayloadEntryReader, kServerWsMsgKinds>{
      &read_payload_entry<std::variant_alternative_t<I, ServerWsMsg>>...};
}(std::make_index_sequence<kServerWsMsgKinds>{});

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

std::optional<std::size_t> known_tag(std::string_view tag) {
  for (std::size_t i = 0; i < kServerWsMsgTags.size(); ++i) {
    if (kServerWsMsgTags[i].size() == tag.size() && kServerWsMsgTags[i] == tag) return i;
  }
  return std::nullopt;
}

bool starts_scalar(char c) {
  return c == '"' || c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' || c == 'n';
}

// Object form: "type" anywhere; every other entry is kept for the payload,
// in text order, repeated keys included. Once the tag has named the kind
// (or from the start, when the tag is known to name `known_kind`), each
// entry is read by its field's reader, and one the kind ignores for its
// syntax alone, keeping nothing. Leaves the payload map on the scratch
// stack; without `keep`, every entry is read for its syntax alone.
DecodeResult<std::size_t> read_object_frame(JsonParser& parser, std::optional<std::size_t> known_kind, bool keep) {
  TRY(parser.enter_container());
  const std::size_t payload = parser.mark();
  std::optional<std::size_t> kind;
  for (bool first = true;; first = false) {
    if (TRY(parser.next_object_key(first)) == JsonParser::Step::End) break;
    const std::size_t key_mark = parser.mark();
    const std::string_view key = TRY(parser.parse_string(keep));
    if (key == kTypeKey) {
      parser.discard_since(key_mark);
      // Refused before the second tag is even read.
      if (kind) return std::unexpected(after_value(parser, duplicate_field(kTypeKey)));
      TRY(parser.parse_colon());
      kind = TRY(server_ws_msg_tag(parser));
      continue;
    }
    TRY(parser.parse_colon());
    if (!keep) {
      TRY(parser.skip_checked_value());
      continue;
    }
    if (const auto known = kind ? kind : known_kind) {
      if (!TRY(kPayloadEntryReaders[*known](parser, key))) {
        parser.discard_since(key_mark);
        TRY(parser.skip_checked_value());
      }
      continue;
    }
    TRY(parser.parse_value_to_stack());
  }
  parser.leave_container();
  if (!kind) return std::unexpected(after_value(parser, missing_field(kTypeKey)));
  if (keep) parser.finish_object(payload);
  return *kind;
}

// Array form: the tag first, then the payload's elements (without `keep`,
// read for their syntax alone).
DecodeResult<std::size_t> read_array_frame(JsonParser& parser, bool keep) {
  TRY(parser.enter_container());
  const std::size_t payload = parser.mark();
  if (TRY(parser.next_array_item(true)) == JsonParser::Step::End) {
    return std::unexpected(after_value(parser, missing_field(kTypeKey)));
  }
  const std::size_t kind = TRY(server_ws_msg_tag(parser));
  for (std::size_t i = 0; TRY(parser.next_array_item(false)) == JsonParser::Step::Item; ++i) {
    if (keep) {
      TRY(kPayloadElementReaders[kind](parser, i));
    } else {
      TRY(parser.skip_checked_value());
    }
  }
  parser.leave_container();
  if (keep) parser.finish_array(payload);
  return kind;
}

// The frame read up to its end, its payload kept on the scratch stack with
// `keep`; its kind.
DecodeResult<std::size_t> read_frame(JsonParser& parser, std::optional<std::size_t> known_kind, bool keep) {
  parser.skip_ws();
  if (parser.at_end()) return std::unexpected(parser.error_here(JsonSyntax::EofWhileParsingValue));
  switch (const char c = parser.peek()) {
    case '{': return read_object_frame(parser, known_kind, keep);
    case '[': return read_array_frame(parser, keep);
    default:
      if (starts_scalar(c)) return std::unexpected(wrong_kind_at_cursor(parser, kExpectedFrame));
      return std::unexpected(parser.error_here(JsonSyntax::ExpectedSomeValue));
  }
}

}  // namespace

DecodeResult<std::size_t> server_ws_msg_tag(JsonParser& parser) {
  parser.skip_ws();
  if (parser.at_end()) return std::unexpected(parser.error_here(JsonSyntax::EofWhileParsingValue));
  // A kind number is not a tag: only the text names a kind.
  if (parser.peek() != '"') return std::unexpected(wrong_kind_at_cursor(parser, "variant identifier"));
  const std::string_view tag = TRY(parser.parse_string(false));
  if (const auto kind = known_tag(tag)) return *kind;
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

// After a streamed read failed on a record the tree refused, with the
// cursor just after that record: the buffer would read the whole frame and
// then name that very failure, unless the frame's text or its tag fails
// first. The rest of the frame is read for those alone, keeping nothing.
// None when the failure was another, or the tag names another kind (only
// the buffer decodes those; `other_kind` then says which).
std::optional<DecodeResult<ServerWsMsg>> finish_refused_frame(JsonParser& parser, bool tag_seen,
                                                              std::optional<std::size_t>& other_kind) {
  if (!parser.at_value_failure()) return std::nullopt;
  using Step = JsonParser::Step;
  for (u32 d = parser.depth(); d >= 1; --d) {
    if (parser.open_bracket(d) == '[') {
      while (TRY(parser.next_array_item(false)) == Step::Item) TRY(parser.skip_checked_value());
    } else {
      while (TRY(parser.next_object_key(false)) == Step::Item) {
        const std::string_view key = TRY(parser.parse_string(false));
        if (d == 1 && key == kTypeKey) {
          if (tag_seen) return std::unexpected(after_value(parser, duplicate_field(kTypeKey)));
          TRY(parser.parse_colon());
          const std::size_t kind = TRY(server_ws_msg_tag(parser));
          if (kind != server_msg_index<server_msg::WorldSnapshot>) {
            other_kind = kind;
            return std::nullopt;
          }
          tag_seen = true;
          continue;
        }
        TRY(parser.parse_colon());
        TRY(parser.skip_checked_value());
      }
    }
    parser.leave_container();
  }
  if (!tag_seen) return std::unexpected(after_value(parser, missing_field(kTypeKey)));
  return std::unexpected(parser.value_failure());
}

// The common frame, {"type": tag, ...} of a kind read straight from the
// text, or an object frame whose tag comes later; false for any other frame
// or on any failure, with `refused` set when the failure is known without
// the buffer.
bool stream_frame(std::string_view frame, BufferedDoc& doc, ServerWsMsg& out,
                  std::optional<DecodeResult<ServerWsMsg>>& refused, std::optional<std::size_t>& other_kind) {
  JsonParser parser(frame, doc);
  bool end = false;
  if (!parser.open_container('{') || !parser.next_item(true, '}', end) || end) return false;
  if (!parser.try_key(kTypeKey)) {
    StreamTag tag;
    if (kStreamedUntilTag(parser, out, &tag)) return parser.at_clean_end();
    if (!tag.other.empty()) {
      other_kind = known_tag(tag.other);
    } else if (parser.has_value_failure()) {
      refused = finish_refused_frame(parser, tag.seen, other_kind);
    }
    return false;
  }
  if (!parser.colon_after_key()) return false;
  JsonKind kind{};
  u64 payload = 0;
  std::string_view tag;
  if (!parser.read_scalar(kind, payload, tag) || kind != JsonKind::Text) return false;
  const auto i = known_tag(tag);
  if (!i) return false;
  if (kKindStreamers[*i] == nullptr) return false;
  if (kKindStreamers[*i](parser, out, nullptr)) return parser.at_clean_end();
  if (parser.has_value_failure()) refused = finish_refused_frame(parser, true, other_kind);
  return false;
}

// A message dropped by the decoder lets its JSON value trees go first: their
// own destructor allocates, which must not be asked while memory is short.
void release_trees(ServerWsMsg& msg) noexcept {
  std::visit([](auto& kind) { json_detail::release_json_trees(kind); }, msg);
}

// Every frame, read into the buffer first; this one also names failures.
// With `text_first` the text is read once keeping nothing: a failure of
// the text itself (its syntax, its form, its tag) is named without the
// buffer's nodes, which a late failure in a large frame would fill first.
DecodeResult<ServerWsMsg> decode_buffered_frame(std::string_view frame, BufferedDoc& doc,
                                                std::optional<std::size_t> known_kind = std::nullopt,
                                                bool text_first = false) {
  if (text_first) {
    JsonParser check(frame, doc);
    if (auto kind = read_frame(check, known_kind, false); !kind) return std::unexpected(std::move(kind).error());
  }
  JsonParser parser(frame, doc);
  const std::size_t kind = TRY(read_frame(parser, known_kind, true));
  const BufferedValue payload = parser.finish_root();
  // Text after the frame fails it, but a bad payload reports its own failure
  // first. The result is returned as built (no move of the variant).
  if (auto end = parser.expect_end(); !end) {
    auto msg = kKindDecoders[kind](payload);
    if (!msg) return std::unexpected(std::move(msg).error());
    release_trees(*msg);
    return std::unexpected(std::move(end).error());
  }
  return kKindDecoders[kind](payload);
}

}  // namespace

DecodeResult<ServerWsMsg> decode_server_ws_msg_buffered(std::string_view frame, BufferedDoc& doc) {
  return decode_buffered_frame(frame, doc);
}

DecodeResult<ServerWsMsg> decode_server_ws_msg(std::string_view frame, BufferedDoc& doc) {
  // From this size on the buffer's nodes cost more than reading the text
  // twice.
  constexpr std::size_t kTextFirstBytes = std::size_t{256} << 10;
  DecodeResult<ServerWsMsg> out(std::in_place);
  std::optional<DecodeResult<ServerWsMsg>> refused;
  std::optional<std::size_t> other_kind;
  if (!stream_frame(frame, doc, *out, refused, other_kind)) {
    // What the streamed read filled is let go before the buffer reads the
    // frame again, not kept beside it.
    release_trees(*out);
    out->emplace<server_msg_index<server_msg::Pong>>();
    // A frame refused for a record the tree already named is not read
    // into the buffer only to be refused the same way.
    if (refused) return std::move(*refused);
    out = decode_buffered_frame(frame, doc, other_kind, frame.size() >= kTextFirstBytes);
  }
  return out;
}

}  // namespace talvo
