// Party, pal, chat and who records. Their field tables are decoded here only.
#include "wire/social_records.hpp"

namespace talvo {

template DecodeResult<PartyMemberState> decode_record<PartyMemberState>(BufferedValue);
template DecodeResult<PalEntryWire> decode_record<PalEntryWire>(BufferedValue);
template DecodeResult<PalPendingWire> decode_record<PalPendingWire>(BufferedValue);
template DecodeResult<ChatWireEvent> decode_record<ChatWireEvent>(BufferedValue);
template DecodeResult<WhoEntry> decode_record<WhoEntry>(BufferedValue);

}  // namespace talvo
