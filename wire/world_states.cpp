// The world snapshot's entity records. Their field tables are decoded here only.
#include "wire/world_states.hpp"

namespace talvo {

template DecodeResult<RemoteOperatorState> decode_record<RemoteOperatorState>(BufferedValue);
template DecodeResult<WorldMobState> decode_record<WorldMobState>(BufferedValue);
template DecodeResult<WorldNpcState> decode_record<WorldNpcState>(BufferedValue);
template DecodeResult<WorldCorpseState> decode_record<WorldCorpseState>(BufferedValue);
template DecodeResult<WorldSkiffState> decode_record<WorldSkiffState>(BufferedValue);
template DecodeResult<WorldGuardState> decode_record<WorldGuardState>(BufferedValue);
template DecodeResult<WorldGroundItemState> decode_record<WorldGroundItemState>(BufferedValue);

}  // namespace talvo
