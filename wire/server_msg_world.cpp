// Decoders of the kinds declared in server_msg_world.hpp.
#include "wire/server_msg_kind.hpp"

namespace talvo {

template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::Welcome>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::WorldSnapshot>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::SkiffMountAck>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::OperatorLeft>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::SystemNotice>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::PlayedStats>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::Pong>(BufferedValue);

}  // namespace talvo
