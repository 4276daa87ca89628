#pragma once
// The definition of decode_server_msg_kind, for the server_msg_*.cpp files
// that instantiate it (each kind's field table is decoded in one of them).
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/error.hpp"
#include "base/json_stream_decode.hpp"
#include "wire/server_msg.hpp"

namespace talvo {

// Streamed frames read an enumeration's plain name straight from the text.
template <WireEnum E>
struct JsonStreamName<E> {
  static bool from_name(std::string_view name, E& out) {
    const std::optional<E> v = wire_enum_from_name<E>(name);
    if (!v) return false;
    out = *v;
    return true;
  }
};

// ["key", count] read straight from the text, as JsonDecode<ItemStack>
// reads it from the tree.
template <>
struct JsonStreamForm<ItemStack> {
  static bool read(JsonParser& p, ItemStack& out) {
    bool end = false;
    if (!p.open_container('[') || !p.next_item(true, ']', end) || end) return false;
    if (!stream_into(p, out.id_key) || !p.next_item(false, ']', end) || end) return false;
    if (!json_detail::stream_integer(p, out.count) || !p.next_item(false, ']', end) || !end) return false;
    p.leave_container();
    return true;
  }
};

// Every return builds the result in place: a move of the 47-way variant
// costs more to compile than all the field tables together.
template <class K>
DecodeResult<ServerWsMsg> decode_server_msg_kind(BufferedValue payload) {
  constexpr std::size_t index = server_msg_index<K>;
  static_assert(index < kServerWsMsgKinds);
  if constexpr (std::is_same_v<K, server_msg::ChatBroadcast>) {
    // The whole payload is the chat record; its errors name that record.
    return DecodeResult<ServerWsMsg>(std::in_place, std::in_place_index<index>,
                                     server_msg::ChatBroadcast{TRY(decode_record<ChatWireEvent>(payload))});
  } else {
    return DecodeResult<ServerWsMsg>(std::in_place, std::in_place_index<index>, TRY(decode_record<K>(payload)));
  }
}

template <class K>
bool stream_server_msg_kind(JsonParser& parser, ServerWsMsg& out, StreamTag* tag) {
  auto& msg = out.emplace<server_msg_index<K>>();
  // A second "type" among the payload's keys fails the frame.
  if (tag == nullptr) return stream_record_entries(parser, msg, false, "type");
  tag->expected = K::tag;
  return stream_record_entries(parser, msg, true, "type", tag) && tag->seen;
}

}  // namespace talvo
