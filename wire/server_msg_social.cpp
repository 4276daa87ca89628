// Decoders of the kinds declared in server_msg_social.hpp.
#include "wire/server_msg_kind.hpp"

namespace talvo {

// Each instance turns a buffered payload into one alternative of ServerWsMsg. The alternative's
// index comes from the struct type through server_msg_index, so the order of these lines has no
// effect on which kind is built.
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
// The static_assert in the template checks each index against kServerWsMsgKinds, so a kind that is
// out of range stops the build here and not at run time.
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::ArenaWritTurnInResult>(BufferedValue);

// The field tables of these kinds.
template DecodeResult<server_msg::PartyInviteReceived> decode_record<server_msg::PartyInviteReceived>(BufferedValue);
// These hold the real field-by-field work, and the wrappers above only add the variant around the
// result. Code that needs just the plain struct can call decode_record for it directly.
template DecodeResult<server_msg::PartyStateUpdate> decode_record<server_msg::PartyStateUpdate>(BufferedValue);
template DecodeResult<server_msg::WhoList> decode_record<server_msg::WhoList>(BufferedValue);
template DecodeResult<server_msg::InspectResult> decode_record<server_msg::InspectResult>(BufferedValue);
template DecodeResult<server_msg::PalStateSync> decode_record<server_msg::PalStateSync>(BufferedValue);
template DecodeResult<server_msg::PalEventNotice> decode_record<server_msg::PalEventNotice>(BufferedValue);
template DecodeResult<server_msg::HmgAnnouncement> decode_record<server_msg::HmgAnnouncement>(BufferedValue);
template DecodeResult<server_msg::HmgTop10Update> decode_record<server_msg::HmgTop10Update>(BufferedValue);
template DecodeResult<server_msg::HmgBoardsUpdate> decode_record<server_msg::HmgBoardsUpdate>(BufferedValue);
template DecodeResult<server_msg::ArenaWritStatus> decode_record<server_msg::ArenaWritStatus>(BufferedValue);
// Both lists name the same eleven kinds. Add or remove a kind in both together, since a wrapper
// without its record decoder may compile but fail to link.
template DecodeResult<server_msg::ArenaWritTurnInResult> decode_record<server_msg::ArenaWritTurnInResult>(
    BufferedValue);

}  // namespace talvo
