// Decoders of the kinds declared in server_msg_chat.hpp.
#include "wire/server_msg_kind.hpp"

namespace talvo {

// The broadcast gets a kind decoder here but no record decoder in the second group, since its
// payload is read as a ChatWireEvent and this header has no table for it. kKindDecoders in
// server_msg.cpp takes the address of each of these five and sees only the template's declaration,
// so dropping one breaks the link.
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::ChatBroadcast>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::GroupChatMessage>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::DmKeyBundle>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::DmKeyUnavailable>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::EncryptedTell>(BufferedValue);

// The field tables of these kinds.
template DecodeResult<server_msg::GroupChatMessage> decode_record<server_msg::GroupChatMessage>(BufferedValue);
template DecodeResult<server_msg::DmKeyBundle> decode_record<server_msg::DmKeyBundle>(BufferedValue);
template DecodeResult<server_msg::DmKeyUnavailable> decode_record<server_msg::DmKeyUnavailable>(BufferedValue);
template DecodeResult<server_msg::EncryptedTell> decode_record<server_msg::EncryptedTell>(BufferedValue);

}  // namespace talvo
