#pragma once
// The skills tab's table: which skills a class lists, each skill's name,
// category and cap at a level, the value column's text, the five skills
// that are also actions, and the conduit's three spells.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"
#include "proto/class_id.hpp"
#include "wire/character_skills.hpp"

namespace talvo {

struct SkillInfo {
  std::string_view name;
  std::string_view category;
  std::optional<u8> ability;       // the action the USE button asks for
  std::string_view button_label;   // "USE" or "FISH"
  std::string_view ability_name;   // as the drag pill names it
};
// By skill index, in CharacterSkills order.
extern const std::array<SkillInfo, 13> kSkillTable;

// The skill indices a class lists, in order.
std::vector<u8> listed_skills(ClassId class_id);
u32 skill_cap(u8 skill, i32 level);
u32 skill_value(const CharacterSkills& skills, u8 skill);

enum class SkillTone : u8 { Dim = 0, Hurt = 1, Primary = 2, Highlight = 3 };
struct SkillValueText {
  std::string text;
  SkillTone tone = SkillTone::Primary;
  friend bool operator==(const SkillValueText&, const SkillValueText&) = default;
};
// The value column: locked, untrained, or "vvv / ccc" with the value capped.
SkillValueText skill_value_text(u8 skill, u32 value, u32 cap);
// Whether the name is dimmed (locked, or meditation untrained).
bool skill_name_dim(u8 skill, u32 value, u32 cap);

// "CLASSIC SKILLS // {class} · LEVEL {:02}".
std::string skills_title(ClassId class_id, i32 level);

struct ConduitSpell {
  u8 ability = 0;
  std::string_view name;
  i32 level_needed = 1;
  f32 cast_secs = 0.0f;
};
inline constexpr std::array<ConduitSpell, 3> kConduitSpells = {{
    {2, "Mend", 1, 1.5f}, {3, "Phase Ward", 1, 1.5f}, {4, "Revive Spark", 8, 6.0f}}};
i32 spell_src_cost(std::size_t spell, i32 level);
bool spell_locked(std::size_t spell, i32 level);
// The info column: "{} SRC · {:.1f}s CAST", or the locked form naming the level.
std::string spell_info_text(std::size_t spell, i32 level);
std::string spell_hover_text(std::size_t spell);

}  // namespace talvo
