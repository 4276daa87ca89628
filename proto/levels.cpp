/*
 * Moves between experience totals and levels through one table, LEVEL_TOTALS, and keeps no state
 * of its own. Awards and deaths change the total first and then look the level up again with
 * level_for_total, so a caller must store the returned total and level together. death_text and
 * level_progress_text put the results of death_xp_penalty and level_progress into words.
 * normalize_level_xp works the other way round: it keeps the stored level and fits the total to
 * it.
 */
#include "proto/levels.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/float.hpp"

namespace talvo {

namespace {

u32 clamp_level(u32 level) { return std::clamp<u32>(level, 1, MAX_LEVEL); }

u64 total_at(u32 level) { return LEVEL_TOTALS[level]; }

u64 saturating_add(u64 a, u64 b) {
  return a > std::numeric_limits<u64>::max() - b ? std::numeric_limits<u64>::max() : a + b;
}

u64 saturating_sub(u64 a, u64 b) { return a > b ? a - b : 0; }

// The older curves, kept only to carry stored totals over.
u64 hundredfold_total(u32 level) {
  if (level <= 1) return 0;
  if (level == 2) return 1000;
  return 100 * total_at(level);
}

u64 cubic_total(u32 level) {
  // The level must be at least 1: 0 would wrap in the unsigned subtraction.
  const u64 n = level - 1;
  u64 t = (2200 * n + 1800) * n * n;
  if (level >= 6) t += 37600;
  if (level >= 11) t += 157600;
  return t;
}

}  // namespace

u32 level_for_total(u64 total) {
  if (total < LEVEL_TOTALS[2]) return 1;
  // LEVEL_TOTALS is increasing over 1..60.
  const auto first = LEVEL_TOTALS.begin() + 2;
  // The search leaves out entry 61, so no total yields more than 60. A total of 80 first meets a
  // greater entry at index 4 (270), which gives level 3.
  const auto last = LEVEL_TOTALS.begin() + MAX_LEVEL + 1;
  return static_cast<u32>(std::upper_bound(first, last, total) - LEVEL_TOTALS.begin()) - 1;
}

u64 xp_to_next_level(u32 level) {
  const u32 l = clamp_level(level);
  return total_at(l + 1) - total_at(l);
}

XpAward grant_xp_awards(u32 level, u64 total, u16 kind, u64 count) {
  u32 l = clamp_level(level);
  // A total below the level's own floor is lifted to it, and the lift does not count in the gain.
  const u64 start = std::max(total, total_at(l));
  u64 current = start;
  const bool large = kind == XP_AWARD_LARGE;
  // Every award is at least 1 and the cap is level 60, so this ends within
  // a few million steps whatever `count` says.
  for (u64 i = 0; i < count; ++i) {
    if (l == MAX_LEVEL) {
      current = std::min(current, XP_CAP);
      break;
    }
    u64 award = large ? 182 : 91;
    if (l <= 4) {
      // Levels 1 to 4 get a share of their own step, since a full award would skip levels: the
      // step of 20 at level 1 gives 2 normal or 4 large.
      const u64 share = xp_to_next_level(l) * (large ? 22 : 11) / 100;
      award = std::clamp<u64>(share, 1, award);
    }
    current = std::min(saturating_add(current, award), XP_CAP);
    l = level_for_total(current);
  }
  const u64 gained = saturating_sub(current, start);
  return {current, static_cast<u32>(std::min<u64>(gained, std::numeric_limits<u32>::max())), l};
}

u32 kill_xp(u32 player_level, u32 mob_level) {
  f64 base;
  if (mob_level <= 1) {
    base = 2.0;
  } else if (mob_level == 2) {
    base = 4.0;
  } else {
    const f64 m = mob_level;
    base = std::max(std::round(0.82 * (m * m)), 1.0);
  }

  f64 factor = 1.0;
  const u32 mob = std::max<u32>(mob_level, 1);
  if (player_level > mob) {
    const u32 gap = player_level - mob;
    const u32 grey = grey_threshold(player_level);
    if (gap > grey) return 0;
    // At player level 20 the threshold is 6: a gap of 7 gives nothing, 6 a quarter, 5 a half, and
    // smaller gaps the full base.
    if (gap == grey) {
      factor = 0.25;
    } else if (gap == grey - 1) {
      factor = 0.5;
    }
  }

  const f64 value = std::round(factor * base);
  // One kill gives at most 11% of the player's current step, rounded up: level 1 against level 10
  // has a base of 82 but gets 3.
  const f64 cap = std::ceil(0.11 * static_cast<f64>(xp_to_next_level(player_level)));
  return std::max<u32>(saturating_cast<u32>(std::min(value, cap)), 1);
}

DeathXpLoss death_xp_penalty(u32 level, u64 total) {
  const u32 l = clamp_level(level);
  if (l <= 4) return {0, total, l, l, false};
  // The loss is a tenth of the step that led up to this level, not of the one ahead. At level 10
  // that step is 7290 - 5120 = 2170, so 217 are lost; a total of 7300 drops to 7083, which is
  // level 9.
  const u64 span = total_at(l) - total_at(l - 1);
  const auto loss = static_cast<u64>(std::round(0.1 * static_cast<f64>(span)));
  constexpr u64 floor_total = LEVEL_TOTALS[4];
  const u64 new_total = std::max(saturating_sub(total, loss), floor_total);
  const u32 new_level = std::max<u32>(level_for_total(new_total), 4);
  return {saturating_sub(total, new_total), new_total, l, new_level, new_level < l};
}

std::string death_text(const DeathXpLoss& loss) {
  if (loss.old_level <= 4 || loss.lost == 0) return "You have been slain!";
  if (loss.level_lost) {
    return fmt::format("You have been slain! You lost {} XP. You LOST a level! You are now level {}!", loss.lost,
                       loss.new_level);
  }
  return fmt::format("You have been slain! You lost {} XP.", loss.lost);
}

LevelProgress level_progress(u32 level, u64 total) {
  if (level >= MAX_LEVEL) return {0, 1, 0.9999f, 5, 0.9999f};
  const u32 l = clamp_level(level);
  const u64 span = std::max<u64>(xp_to_next_level(l), 1);
  const u64 into = saturating_sub(total, total_at(l));
  const f32 fraction = std::min(static_cast<f32>(into) / static_cast<f32>(span), 0.9999f);
  const f32 s = 5.0f * fraction;
  // With 455 at level 4, 185 of 370 are done: s is 2.5, so segment 2 is half full.
  const auto segment = static_cast<u8>(std::min(std::floor(s), 4.0f));
  const f32 segment_fraction = std::clamp(s - std::trunc(s), 0.0f, 0.9999f);
  return {std::min(into, span), span, fraction, segment, segment_fraction};
}

std::string level_progress_text(u32 level, u64 total) {
  if (level >= MAX_LEVEL) return fmt::format("LEVEL {} \u2014 MAX LEVEL | TOTAL: {} XP", MAX_LEVEL, total);
  const LevelProgress p = level_progress(level, total);
  // 99.99 would print as 100.0 with one decimal, hence the limit of 99.9.
  const f32 percent = std::clamp(100.0f * p.fraction, 0.0f, 99.9f);
  return fmt::format("LEVEL {} \u2014 {} / {} XP ({:.1f}%) | TOTAL: {} XP", clamp_level(level), p.into, p.span,
                     static_cast<f64>(percent), total);
}

std::string skill_up_text(SkillId skill, u32 value) {
  const auto i = static_cast<std::size_t>(skill);
  const std::string_view name = i < SKILL_DISPLAY_NAMES.size() ? SKILL_DISPLAY_NAMES[i] : "Unknown Skill";
  return fmt::format("You have become better at {}! ({})", name, value);
}

std::pair<u32, u64> normalize_level_xp(i32 level, i64 total) {
  const u32 l = level < 2 ? 1 : static_cast<u32>(std::min<i32>(level, MAX_LEVEL));
  const u64 t = total < 0 ? 0 : static_cast<u64>(total);
  if (l == MAX_LEVEL) return {MAX_LEVEL, XP_CAP};

  const u64 floor_total = total_at(l);
  const u64 next_total = total_at(l + 1);
  if (t < floor_total) return {l, floor_total};
  if (t < next_total) return {l, t};

  // Beyond the level under the current curve: the total was written under an
  // older one. Keep the fraction through the level.
  auto fraction_in = [t](u64 lo, u64 hi) {
    return std::min(static_cast<f64>(t - lo) / static_cast<f64>(hi - lo), 0.99);
  };
  f64 r = 0.0;
  // The hundredfold curve is tried first and wins where the two ranges overlap; if neither holds
  // the total, r stays 0 and the result is the level's floor. Level 10 with 864500 lies halfway
  // from 729000 to 1000000, giving 7290 + 1355 = 8645.
  if (hundredfold_total(l) <= t && t < hundredfold_total(l + 1)) {
    r = fraction_in(hundredfold_total(l), hundredfold_total(l + 1));
  } else if (cubic_total(l) <= t && t < cubic_total(l + 1)) {
    r = fraction_in(cubic_total(l), cubic_total(l + 1));
  }
  const u64 top = next_total - 1;
  const auto step = static_cast<u64>(std::round(static_cast<f64>(top - floor_total) * r));
  return {l, std::min(floor_total + step, top)};
}

}  // namespace talvo
