// The oasis state record. Their field tables are decoded here only.
#include "wire/character_snapshot.hpp"

namespace talvo {

template DecodeResult<OasisStateSnapshot> decode_record<OasisStateSnapshot>(BufferedValue);

}  // namespace talvo
