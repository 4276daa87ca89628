// Decoders of the kinds declared in server_msg_world.hpp.
#include "wire/server_msg_kind.hpp"

namespace talvo {

// These instantiations give back the whole ServerWsMsg, unlike the decode_record ones below, which
// give back the bare struct. The template's body must be visible here, hence the include of
// server_msg_kind.hpp.
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::Welcome>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::WorldSnapshot>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::SkiffMountAck>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::OperatorLeft>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::SystemNotice>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::PlayedStats>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::Pong>(BufferedValue);

// A few hundred records a frame: read straight from the text.
template bool stream_server_msg_kind<server_msg::WorldSnapshot>(JsonParser&, ServerWsMsg&, StreamTag*);

// The field tables of these kinds.
template DecodeResult<server_msg::Welcome> decode_record<server_msg::Welcome>(BufferedValue);
// The definitions from Welcome to Pong answer the extern template declarations in
// server_msg_world.hpp one for one. Removing a line here while its declaration stays leaves
// callers in other files without a symbol to link to; a new kind needs both.
template DecodeResult<server_msg::WorldSnapshot> decode_record<server_msg::WorldSnapshot>(BufferedValue);
template DecodeResult<server_msg::SkiffMountAck> decode_record<server_msg::SkiffMountAck>(BufferedValue);
template DecodeResult<server_msg::OperatorLeft> decode_record<server_msg::OperatorLeft>(BufferedValue);
template DecodeResult<server_msg::SystemNotice> decode_record<server_msg::SystemNotice>(BufferedValue);
template DecodeResult<server_msg::PlayedStats> decode_record<server_msg::PlayedStats>(BufferedValue);
template DecodeResult<server_msg::Pong> decode_record<server_msg::Pong>(BufferedValue);

}  // namespace talvo
