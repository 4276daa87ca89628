// The skills record. Their field tables are decoded here only.
#include "wire/character_skills.hpp"

namespace talvo {

template DecodeResult<CharacterSkills> decode_record<CharacterSkills>(BufferedValue);

}  // namespace talvo
