/*
 * Builds the skills object by walking the SKILL_FIELDS table of member pointers.
 */
#include "wire/skills_encoding.hpp"

#include "wire/ids.hpp"

namespace talvo {

JsonValue encode_character_skills(const CharacterSkills& skills) {
  JsonValue out = JsonValue::object();
  auto& members = out.get_ref<JsonValue::object_t&>();
  for (std::size_t i = 0; i < SKILL_FIELDS.size(); ++i) {
    // The index serves as both SkillId and table position, so the orders must match or values land
    // under wrong names.
    const auto skill = static_cast<SkillId>(i);
    members.insert_or_assign(std::string(wire_name(skill)), JsonValue(static_cast<u64>(skills.*SKILL_FIELDS[i])));
  }
  return out;
}

}  // namespace talvo
