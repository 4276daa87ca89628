// Decoders of the kinds declared in server_msg_social.hpp.
#include "wire/server_msg_kind.hpp"

namespace talvo {

template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::PartyInviteReceived>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::PartyStateUpdate>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::WhoList>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::InspectResult>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::PalStateSync>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::PalEventNotice>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::HmgAnnouncement>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::HmgTop10Update>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::HmgBoardsUpdate>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::ArenaWritStatus>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::ArenaWritTurnInResult>(BufferedValue);

}  // namespace talvo
