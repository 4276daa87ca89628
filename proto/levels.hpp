#pragma once
// Experience and levels: the curve of levels 1 to 60, the experience of kills
// and turn-in awards, the loss on death, the experience bar, the carrying
// over of totals stored under older curves, and the texts of these events.
// Pure functions. A level of 0 reads as 1; levels above 60 read as 60.
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "base/types.hpp"
#include "wire/ids.hpp"

namespace talvo {

inline constexpr u32 MAX_LEVEL = 60;
// The total of level 60; no total goes above it through these rules.
inline constexpr u64 XP_CAP = 6161370;

namespace detail {

// Multiplier of the curve; index 61 is used only for the step from 60.
constexpr u64 level_multiplier(u32 level) {
  constexpr std::array<u64, 10> top = {15, 16, 17, 19, 21, 23, 25, 27, 30, 31};  // levels 52..61
  if (level <= 30) return 10;
  if (level <= 35) return 11;
  if (level <= 40) return 12;
  if (level <= 45) return 13;
  if (level <= 51) return 14;
  return top[level - 52];
}

constexpr std::array<u64, 62> make_level_totals() {
  std::array<u64, 62> t{};
  t[1] = 0;
  t[2] = 20;
  for (u32 l = 3; l <= 61; ++l) {
    const u64 n = l - 1;
    t[l] = n * n * n * level_multiplier(l);
  }
  return t;
}

}  // namespace detail

// Total to reach level L, for L in 1..61 (index 0 unused).
inline constexpr std::array<u64, 62> LEVEL_TOTALS = detail::make_level_totals();

static_assert(LEVEL_TOTALS[60] == XP_CAP);

// The level a total reaches: 1 below 20, 60 from XP_CAP up.
u32 level_for_total(u64 total);

// Experience from the level (1..60) to the next.
u64 xp_to_next_level(u32 level);

struct XpAward {
  u64 new_total = 0;
  u32 gained = 0;  // saturates
  u32 new_level = 1;
};

// Kind 2 is the large award (quest hand-in); any other kind the normal one.
inline constexpr u16 XP_AWARD_LARGE = 2;

XpAward grant_xp_awards(u32 level, u64 total, u16 kind, u64 count);

// An opponent more levels below `player_level` than this is grey: no
// experience, and it does not attack on sight.
constexpr u32 grey_threshold(u32 player_level) { return player_level / 3 > 4 ? player_level / 3 : 4; }

u32 kill_xp(u32 player_level, u32 mob_level);

struct DeathXpLoss {
  u64 lost = 0;
  u64 new_total = 0;
  u32 old_level = 1;
  u32 new_level = 1;
  bool level_lost = false;
};

DeathXpLoss death_xp_penalty(u32 level, u64 total);
std::string death_text(const DeathXpLoss& loss);

struct LevelProgress {
  u64 into = 0;
  u64 span = 1;
  f32 fraction = 0.0f;          // at most 0.9999
  u8 segment = 0;               // which fifth fills: 0..4, 5 at level 60
  f32 segment_fraction = 0.0f;  // at most 0.9999
};

LevelProgress level_progress(u32 level, u64 total);
std::string level_progress_text(u32 level, u64 total);

// Skill names as the log shows them, by SkillId.
inline constexpr std::array<std::string_view, 13> SKILL_DISPLAY_NAMES = {
    "1H Blunt", "1H Slashing", "Hand to Hand", "Defense",       "Dodge",    "Channeling", "Meditation",
    "Kick",     "Taunt",       "Bind Wound",   "Sense Heading", "Swimming", "Fishing",
};
static_assert(SKILL_DISPLAY_NAMES.size() == wire_enum_count<SkillId>);

// "You have become better at {}! ({})". A SkillId outside the table (only
// through a cast) is named "Unknown Skill".
std::string skill_up_text(SkillId skill, u32 value);

// Level and total stored under the current or an older curve, carried onto
// the current one by the fraction through the level.
std::pair<u32, u64> normalize_level_xp(i32 level, i64 total);

}  // namespace talvo
