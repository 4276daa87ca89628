#pragma once
// A character's 13 skills as the JSON value that "sync_oasis_state" carries
// in `skills_json`: an object of 13 unsigned numbers keyed by skill name.
// Objects of the value tree are ordered by key bytes, so the text written
// from it lists "bind_wound" first and "taunt" last.
#include "base/json_value.hpp"
#include "wire/character_skills.hpp"

namespace talvo {

JsonValue encode_character_skills(const CharacterSkills& skills);

}  // namespace talvo
