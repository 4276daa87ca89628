// Decoders of the kinds declared in server_msg_items.hpp.
#include "wire/server_msg_kind.hpp"

namespace talvo {

template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::CorpseOpened>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::CorpseUpdated>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::CorpseSummoned>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::ResurrectionOffer>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::Resurrected>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::CorpseClosed>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::LootAwarded>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::GroundItemPickedUp>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::BandageUsed>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::MerchantStockUpdate>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::MerchantTxResult>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::TradeState>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::TradeCompleted>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::TradeAborted>(BufferedValue);

}  // namespace talvo
