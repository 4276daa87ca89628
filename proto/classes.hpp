#pragma once
// Classes, skills, abilities and vitals: recognising class and ability names,
// the abilities of each class, the abilities field schematics teach, reading
// a stored character's skills within the class's limits, hit points, armour
// class and the per-tick regeneration of hit points and Source. Pure.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_value.hpp"
#include "base/types.hpp"
#include "proto/class_id.hpp"
#include "wire/character_skills.hpp"
#include "wire/ids.hpp"

namespace talvo {

// Trimmed, ASCII case ignored: "guardian", "conduit", "explorer"; anything
// else is ClassId::None.
ClassId parse_class_name(std::string_view text);

// The class's abilities in their fixed order. A class byte other than
// conduit and explorer gets the guardian's list.
std::vector<AbilityId> class_abilities(ClassId class_id, i32 level);

// An ability typed by the operator: its names, spaced and joined forms and
// the digits 1..3. None for anything else.
std::optional<AbilityId> parse_ability_name(std::string_view text);

// The ability a field schematic teaches (key trimmed, case kept).
std::optional<AbilityId> schematic_ability(std::string_view key);

// The stored skills of a character, brought within its class's limits; the
// class's starting skills when the value is not a usable object.
// fishing_skill is the character's separate fishing value (1..200).
CharacterSkills skills_from_json(const JsonValue& skills, ClassId class_id, i32 fishing_skill, i32 level);

// Brings skills in line with a class and level: the six base skills at
// least 1, dodge 1 from level 2, everything capped at 200 (meditation 235),
// and the class's own rules (guardian, conduit, any other byte as explorer).
void normalize_skills(CharacterSkills& skills, ClassId class_id, u32 level);

// The starting skills of a class.
CharacterSkills starting_skills(ClassId class_id, i32 fishing_skill, i32 level);

// The privacy mode of a record that names none.
inline std::string default_privacy_public() { return "public"; }

u32 max_hit_points(ClassId class_id, i32 level);

// An armour amount that counts only while its effect is active (a ward).
struct ActiveArmour {
  i32 amount = 0;
  bool active = false;
};

// The class's own armour before gear: guardian 5L+16, explorer 4L+12, any
// other class byte 3L+6.
i64 class_base_armor(ClassId class_id, i64 level);

i32 armor_class(ClassId class_id, i32 level, const CharacterSkills& skills, i32 bonus,
                std::optional<ActiveArmour> extra);

// Near the origin's spring (within 28), but not inside the arena hall.
bool at_origin_spring(f32 x, f32 z);

// Feet at height y in the grotto's crystal spring pool, where the water is
// deep enough to soak in.
bool soaking_in_grotto_pool(f32 x, f32 y, f32 z);

// Hit points regained per regeneration tick at a place.
u8 health_regen_tick(f32 x, f32 y, f32 z, bool seated);

// Source regained per regeneration tick.
u8 energy_regen_tick(f32 x, f32 z, bool seated, u32 level, const CharacterSkills& skills);

}  // namespace talvo
