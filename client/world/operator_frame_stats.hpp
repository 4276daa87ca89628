#pragma once
// The local operator as the in-world screen hands it to each world frame:
// level, vitals, armour, skills, weapon and class, read by the frame's
// sandbox, vitals and swing steps.
#include <array>
#include <string>

#include "base/types.hpp"
#include "proto/class_id.hpp"
#include "wire/character_skills.hpp"

namespace talvo {

struct OperatorFrameStats {
  std::string main_hand_key;
  std::string second_key;
  i32 level = 1;
  i32 hp = 0, max_hp = 0;
  i32 src = 0, max_src = 0;
  u32 phase_ward_secs = 0;
  u32 poison_secs = 0;
  i32 second_src = 0, second_max_src = 0;
  i32 armour = 0;
  std::array<u32, 13> skills{};  // in CharacterSkills order; swimming is [11]
  u32 weapon_damage = 4;
  u32 weapon_delay = 28;  // tenths of a second
  u8 weapon_skill = 0;
  u8 class_id = 0;
  bool slow_breath = false;
};

inline constexpr std::size_t kSwimmingSkill = 11;

// The skills array as the rule library's record.
inline CharacterSkills skills_of(const OperatorFrameStats& s) {
  const auto& k = s.skills;
  return CharacterSkills{k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8], k[9], k[10], k[11], k[12]};
}

inline ClassId class_of(const OperatorFrameStats& s) { return static_cast<ClassId>(s.class_id); }

}  // namespace talvo
