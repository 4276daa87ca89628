/*
 * Decodes board lists from JSON text and instantiates the ledger's record decoders.
 */
#include "wire/ledger_records.hpp"

namespace talvo {

DecodeResult<std::vector<HmgLevelBoard>> decode_hmg_boards_text(std::string_view text) {
  return decode_json_text<std::vector<HmgLevelBoard>>(text);
}

// Pairs with the header's extern declarations; without these, callers may not link.
template DecodeResult<HmgWireEntry> decode_record<HmgWireEntry>(BufferedValue);
template DecodeResult<HmgEntry> decode_record<HmgEntry>(BufferedValue);
template DecodeResult<HmgLevelBoard> decode_record<HmgLevelBoard>(BufferedValue);

}  // namespace talvo
