// Decoders of the kinds declared in server_msg_items.hpp.
#include "wire/server_msg_kind.hpp"

namespace talvo {

// Each line asks the compiler to emit one decode_server_msg_kind body here, from the definition in
// server_msg_kind.hpp. That body looks up the kind's index in ServerWsMsg, decodes the payload
// with decode_record and builds the variant in place. A struct that is no alternative of
// ServerWsMsg cannot be instantiated this way.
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
// A failed decode_record leaves the wrapper early through TRY, so no half-filled message reaches
// the caller as a result.
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::MerchantTxResult>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::TradeState>(BufferedValue);
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::TradeCompleted>(BufferedValue);
// A kind may be explicitly instantiated just once in the whole program, so do not repeat one of
// these lines in another source file.
template DecodeResult<ServerWsMsg> decode_server_msg_kind<server_msg::TradeAborted>(BufferedValue);

// The field tables of these kinds.
template DecodeResult<server_msg::CorpseOpened> decode_record<server_msg::CorpseOpened>(BufferedValue);
// The header declares these same instances extern, which stops other files from emitting them on
// demand. Dropping a line here can therefore leave the wrapper above and outside callers with an
// unresolved symbol at link time.
template DecodeResult<server_msg::CorpseUpdated> decode_record<server_msg::CorpseUpdated>(BufferedValue);
template DecodeResult<server_msg::CorpseSummoned> decode_record<server_msg::CorpseSummoned>(BufferedValue);
template DecodeResult<server_msg::ResurrectionOffer> decode_record<server_msg::ResurrectionOffer>(BufferedValue);
template DecodeResult<server_msg::Resurrected> decode_record<server_msg::Resurrected>(BufferedValue);
template DecodeResult<server_msg::CorpseClosed> decode_record<server_msg::CorpseClosed>(BufferedValue);
template DecodeResult<server_msg::LootAwarded> decode_record<server_msg::LootAwarded>(BufferedValue);
template DecodeResult<server_msg::GroundItemPickedUp> decode_record<server_msg::GroundItemPickedUp>(BufferedValue);
template DecodeResult<server_msg::BandageUsed> decode_record<server_msg::BandageUsed>(BufferedValue);
template DecodeResult<server_msg::MerchantStockUpdate> decode_record<server_msg::MerchantStockUpdate>(BufferedValue);
template DecodeResult<server_msg::MerchantTxResult> decode_record<server_msg::MerchantTxResult>(BufferedValue);
template DecodeResult<server_msg::TradeState> decode_record<server_msg::TradeState>(BufferedValue);
template DecodeResult<server_msg::TradeCompleted> decode_record<server_msg::TradeCompleted>(BufferedValue);
// A new item kind needs a line in both lists, 14 entries each now, plus its extern line in the
// header.
template DecodeResult<server_msg::TradeAborted> decode_record<server_msg::TradeAborted>(BufferedValue);

}  // namespace talvo
