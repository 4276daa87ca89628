#pragma once
// The thirteen skill values of one character, one per SkillId in the same
// order. Every field has a default, so {} and [] both give the fresh
// character's values (four skills start at 1).
#include <array>

#include "base/json_decode.hpp"
#include "base/types.hpp"
#include "wire/ids.hpp"

namespace talvo {

struct CharacterSkills {
  u32 one_hand_blunt = 0;
  u32 one_hand_slashing = 0;
  u32 hand_to_hand = 1;
  u32 defense = 0;
  u32 dodge = 0;
  u32 channeling = 0;
  u32 meditation = 0;
  u32 kick = 0;
  u32 taunt = 0;
  u32 bind_wound = 1;
  u32 sense_heading = 1;
  u32 swimming = 0;
  u32 fishing = 1;

  friend bool operator==(const CharacterSkills&, const CharacterSkills&) = default;
};

template <>
struct JsonRecord<CharacterSkills> {
  static constexpr std::string_view name = "struct CharacterSkills";
  static constexpr auto fields = std::tuple{
      field("one_hand_blunt", &CharacterSkills::one_hand_blunt, Presence::Default),
      field("one_hand_slashing", &CharacterSkills::one_hand_slashing, Presence::Default),
      field("hand_to_hand", &CharacterSkills::hand_to_hand, Presence::Default),
      field("defense", &CharacterSkills::defense, Presence::Default),
      field("dodge", &CharacterSkills::dodge, Presence::Default),
      field("channeling", &CharacterSkills::channeling, Presence::Default),
      field("meditation", &CharacterSkills::meditation, Presence::Default),
      field("kick", &CharacterSkills::kick, Presence::Default),
      field("taunt", &CharacterSkills::taunt, Presence::Default),
      field("bind_wound", &CharacterSkills::bind_wound, Presence::Default),
      field("sense_heading", &CharacterSkills::sense_heading, Presence::Default),
      field("swimming", &CharacterSkills::swimming, Presence::Default),
      field("fishing", &CharacterSkills::fishing, Presence::Default),
  };
};

// Decoded in character_skills.cpp; other files call the one instance.
extern template DecodeResult<CharacterSkills> decode_record<CharacterSkills>(BufferedValue);

// Field i holds the skill whose SkillId index is i.
inline constexpr std::array<u32 CharacterSkills::*, wire_enum_count<SkillId>> SKILL_FIELDS = {
    &CharacterSkills::one_hand_blunt, &CharacterSkills::one_hand_slashing, &CharacterSkills::hand_to_hand,
    &CharacterSkills::defense,        &CharacterSkills::dodge,             &CharacterSkills::channeling,
    &CharacterSkills::meditation,     &CharacterSkills::kick,              &CharacterSkills::taunt,
    &CharacterSkills::bind_wound,     &CharacterSkills::sense_heading,     &CharacterSkills::swimming,
    &CharacterSkills::fishing,
};

// A SkillId outside the table (only possible through a cast) reads 0 and
// writes nothing.
constexpr u32 skill_value(const CharacterSkills& skills, SkillId skill) {
  const auto i = static_cast<std::size_t>(skill);
  return i < SKILL_FIELDS.size() ? skills.*SKILL_FIELDS[i] : 0;
}
constexpr void set_skill_value(CharacterSkills& skills, SkillId skill, u32 value) {
  const auto i = static_cast<std::size_t>(skill);
  if (i < SKILL_FIELDS.size()) skills.*SKILL_FIELDS[i] = value;
}

inline DecodeResult<CharacterSkills> decode_character_skills(BufferedValue v) {
  return decode_record<CharacterSkills>(v);
}

}  // namespace talvo
