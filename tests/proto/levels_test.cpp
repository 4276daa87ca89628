/*
 * Checks the experience rules: the level curve, awards, kill rewards, the death penalty, progress
 * display and the conversion of stored totals. The curve comes first because the other rules lean
 * on it, taking a level's floor and the step to the next level from the same totals. Most tests
 * are tables of input and expected output, with the expected numbers written out by hand. Levels
 * outside 1 to 60 appear throughout, since the functions are expected to clamp them and not to
 * fail.
 */
#include "proto/levels.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace talvo {
namespace {

// Totals of levels 1..60, worked out apart from the code.
constexpr u64 kTotals[60] = {
    0,       20,      80,      270,     640,     1250,    2160,    3430,    5120,    7290,
    10000,   13310,   17280,   21970,   27440,   33750,   40960,   49130,   58320,   68590,
    80000,   92610,   106480,  121670,  138240,  156250,  175760,  196830,  219520,  243890,
    297000,  327701,  360448,  395307,  432344,  514500,  559872,  607836,  658464,  711828,
    832000,  895973,  963144,  1033591, 1107392, 1275750, 1362704, 1453522, 1548288, 1647086,
    1750000, 1989765, 2249728, 2530909, 2991816, 3493875, 4039168, 4629825, 5268024, 6161370,
};

// From level 3 to 30 the totals equal 10 * (level - 1)^3, so level 11 starts at 10000; level 2 is
// the exception with 20. Above 30 the factor grows in stages: level 31 is 11 * 30^3 = 297000 and
// level 60 is 30 * 59^3 = 6161370.
TEST(Levels, CurveOverAllSixtyLevels) {
  for (u32 level = 1; level <= 60; ++level) {
    SCOPED_TRACE(level);
    // LEVEL_TOTALS is indexed by the level itself, kTotals from zero, hence the shift by one.
    EXPECT_EQ(LEVEL_TOTALS[level], kTotals[level - 1]);
    // Level 60 has no row after it, so its end is written as step plus total, 6696000.
    const u64 next = level < 60 ? kTotals[level] : 534630 + 6161370;
    EXPECT_EQ(xp_to_next_level(level), next - kTotals[level - 1]);
    EXPECT_EQ(level_for_total(kTotals[level - 1]), level);
    // Level 1 is left out because its total is 0 and subtracting 1 would wrap to the largest u64.
    if (level > 1) {
      EXPECT_EQ(level_for_total(kTotals[level - 1] - 1), level - 1);
    }
  }
  // Level 0 takes the step of level 1, and levels past 60 take the step of level 60.
  EXPECT_EQ(xp_to_next_level(0), 20u);
  EXPECT_EQ(xp_to_next_level(2), 60u);
  EXPECT_EQ(xp_to_next_level(30), 53110u);  // the step is not monotonic across multiplier changes
  EXPECT_EQ(xp_to_next_level(31), 30701u);
  EXPECT_EQ(xp_to_next_level(60), 534630u);
  EXPECT_EQ(xp_to_next_level(std::numeric_limits<u32>::max()), 534630u);
  EXPECT_EQ(level_for_total(std::numeric_limits<u64>::max()), 60u);
}

// The first four fields are the arguments of grant_xp_awards, the last three the expected result.
struct AwardCase {
  u32 level;
  u64 total;
  u16 kind;
  u64 count;
  u64 new_total;
  u32 gained;
  u32 new_level;
};

TEST(Levels, GrantXpAwards) {
  // Percentages are cut, not rounded: 11 % of 190 is 20.9 and gives 20, which lifts 262 to 282,
  // past the 270 where level 4 begins. The last row asks for the largest possible count, so the
  // work has to end at the cap and cannot run once per award.
  const AwardCase cases[] = {
      {1, 0, 1, 1, 2, 2, 1},          // 11 % of 20
      {1, 0, 2, 1, 4, 4, 1},          // 22 % of 20
      {0, 0, 7, 1, 2, 2, 1},          // level 0 reads as 1; any other kind is normal
      {3, 262, 1, 1, 282, 20, 4},     // 11 % of 190, and the level moves within the call
      {3, 0, 1, 1, 100, 20, 3},       // raised to the level's floor first; gain measured from there
      {5, 640, 1, 2, 822, 182, 5},
      {5, 640, 2, 5, 1550, 910, 6},
      {60, 6161370, 2, 5, 6161370, 0, 60},
      {60, 9000000, 2, 1, 6161370, 0, 60},   // capped, never a negative gain
      {60, 9000000, 2, 0, 9000000, 0, 60},   // no award, nothing touched
      {59, 6161300, 2, 3, 6161370, 70, 60},  // capped at level 60, then the rest dropped
      {1, 0, 2, std::numeric_limits<u64>::max(), 6161370, 6161370, 60},
  };
  for (const AwardCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.level << " " << c.total << " " << c.kind << " " << c.count);
    const XpAward a = grant_xp_awards(c.level, c.total, c.kind, c.count);
    EXPECT_EQ(a.new_total, c.new_total);
    EXPECT_EQ(a.gained, c.gained);
    EXPECT_EQ(a.new_level, c.new_level);
  }
}

// Both levels are unsigned, so a plain player - mob would wrap to a huge gap when the mob is
// higher; the rows with a stronger mob guard against that.
struct KillCase {
  u32 player;
  u32 mob;
  u32 xp;
};

TEST(Levels, KillXp) {
  // The gap decides the share (nothing, a quarter, half or full), and the cap is a rounded-up 11 %
  // of the player's step. In the last row 4000000000 squared is far beyond 32 bits, and the cap is
  // ceil(0.11 * 534630) = 58810.
  const KillCase cases[] = {
      {30, 19, 0},     // gap 11 above the grey threshold 10
      {30, 20, 82},    // gap = threshold: a quarter of round(0.82 * 400) = 328
      {30, 21, 181},   // one below: half of 362
      {30, 22, 397},   // full: round(0.82 * 484)
      {30, 40, 1312},  // round(0.82 * 1600), under the cap ceil(0.11 * 53110) = 5843
      {1, 10, 3},      // 82 capped at ceil(0.11 * 20)
      {1, 0, 2},
      {1, 1, 2},
      {2, 2, 4},
      {3, 3, 7},       // round(7.38)
      {5, 1, 1},       // gap 4 = threshold 4: round(0.25 * 2) = 1, at least 1
      {6, 1, 0},       // gap 5 above the threshold 4
      {0, 0, 2},
      {60, 60, 2952},
      {60, 4000000000u, 58810},  // the base is huge; the cap holds
  };
  for (const KillCase& c : cases) EXPECT_EQ(kill_xp(c.player, c.mob), c.xp) << c.player << " vs " << c.mob;
}

// The text is checked along with the numbers because death_text builds it from the same
// DeathXpLoss.
struct DeathCase {
  u32 level;
  u64 total;
  u64 lost;
  u64 new_total;
  u32 old_level;
  u32 new_level;
  bool level_lost;
  const char* text;
};

TEST(Levels, DeathPenaltyAndText) {
  // Levels below 5 lose nothing. From there the full loss matches a tenth of the step of the level
  // below: at level 5, (640 - 270) / 10 = 37. It stops at that lower level's floor, so 300 loses
  // only 30 and ends at 270. With 270 the level still drops while nothing is lost, and the text
  // then mentions neither.
  const DeathCase cases[] = {
      {4, 500, 0, 500, 4, 4, false, "You have been slain!"},
      {0, 5, 0, 5, 1, 1, false, "You have been slain!"},
      {5, 300, 30, 270, 5, 4, true, "You have been slain! You lost 30 XP. You LOST a level! You are now level 4!"},
      {5, 280, 10, 270, 5, 4, true, "You have been slain! You lost 10 XP. You LOST a level! You are now level 4!"},
      {5, 1000, 37, 963, 5, 5, false, "You have been slain! You lost 37 XP."},
      {5, 270, 0, 270, 5, 4, true, "You have been slain!"},
      {10, 7290, 217, 7073, 10, 9, true, "You have been slain! You lost 217 XP. You LOST a level! You are now level 9!"},
      {60, 6161370, 89335, 6072035, 60, 59, true,
       "You have been slain! You lost 89335 XP. You LOST a level! You are now level 59!"},
  };
  for (const DeathCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.level << " " << c.total);
    const DeathXpLoss d = death_xp_penalty(c.level, c.total);
    EXPECT_EQ(d.lost, c.lost);
    EXPECT_EQ(d.new_total, c.new_total);
    EXPECT_EQ(d.old_level, c.old_level);
    EXPECT_EQ(d.new_level, c.new_level);
    EXPECT_EQ(d.level_lost, c.level_lost);
    EXPECT_EQ(death_text(d), c.text);
  }
}

// The bar has five segments, numbered from 0: a fraction of 0.5 is 2.5 segments, so segment 2 is
// half full. The 0.9999 cap keeps an unfinished level in segment 4, which leaves 5 to mean the top
// level.
TEST(Levels, ProgressNeverReachesOne) {
  const LevelProgress start = level_progress(59, kTotals[58]);
  EXPECT_EQ(start.into, 0u);
  EXPECT_EQ(start.span, 893346u);
  EXPECT_EQ(start.fraction, 0.0f);
  EXPECT_EQ(start.segment, 0);

  const LevelProgress almost = level_progress(59, kTotals[59] - 1);
  EXPECT_EQ(almost.fraction, 0.9999f);
  EXPECT_EQ(almost.segment, 4);
  EXPECT_LE(almost.segment_fraction, 0.9999f);

  // A total past the next level: into is reported at most the span.
  const LevelProgress past = level_progress(2, 1000);
  EXPECT_EQ(past.into, 60u);
  EXPECT_EQ(past.fraction, 0.9999f);

  const LevelProgress mid = level_progress(3, 80 + 95);  // half of 190
  EXPECT_FLOAT_EQ(mid.fraction, 0.5f);
  EXPECT_EQ(mid.segment, 2);
  EXPECT_FLOAT_EQ(mid.segment_fraction, 0.5f);

  // At the top level the total is ignored, and span is 1 so that a division by it stays valid.
  for (const u32 level : {60u, 61u, std::numeric_limits<u32>::max()}) {
    const LevelProgress top = level_progress(level, 0);
    EXPECT_EQ(top.into, 0u);
    EXPECT_EQ(top.span, 1u);
    EXPECT_EQ(top.fraction, 0.9999f);
    EXPECT_EQ(top.segment, 5);
    EXPECT_EQ(top.segment_fraction, 0.9999f);
  }
}

TEST(Levels, ProgressText) {
  // The total is printed as given even when it does not fit the level; only the part within the
  // level is clamped. The capped 99.99 % shows as 99.9, so the percentage is cut, since rounding
  // would print 100.0.
  EXPECT_EQ(level_progress_text(3, 175), "LEVEL 3 \u2014 95 / 190 XP (50.0%) | TOTAL: 175 XP");
  EXPECT_EQ(level_progress_text(0, 0), "LEVEL 1 \u2014 0 / 20 XP (0.0%) | TOTAL: 0 XP");
  EXPECT_EQ(level_progress_text(2, 10), "LEVEL 2 \u2014 0 / 60 XP (0.0%) | TOTAL: 10 XP");
  EXPECT_EQ(level_progress_text(2, 79), "LEVEL 2 \u2014 59 / 60 XP (98.3%) | TOTAL: 79 XP");
  EXPECT_EQ(level_progress_text(2, 500), "LEVEL 2 \u2014 60 / 60 XP (99.9%) | TOTAL: 500 XP");
  EXPECT_EQ(level_progress_text(60, 7000000), "LEVEL 60 \u2014 MAX LEVEL | TOTAL: 7000000 XP");
  EXPECT_EQ(level_progress_text(75, 5), "LEVEL 60 \u2014 MAX LEVEL | TOTAL: 5 XP");
}

// Input is signed because stored values may be negative; the results are unsigned and in range.
struct NormalizeCase {
  i32 level;
  i64 total;
  u32 new_level;
  u64 new_total;
};

TEST(Levels, NormalizeFromOlderCurves) {
  // A total that fits the level is kept. Otherwise its relative place r in an older band is
  // carried over to the current step. 500 at level 1 lies in both old bands, and the hundredfold
  // one is tried first: 0.5 * 20 = 10, where the cubic one would give 2. At 1000 only the cubic
  // band fits: 0.25 * 20 = 5.
  const NormalizeCase cases[] = {
      {1, 500, 1, 10},          // hundredfold band 0..1000, r 0.5
      {5, 100, 5, 640},         // below the level's floor: raised
      {0, 19, 1, 19},
      {-3, -7, 1, 0},
      {1, 999, 1, 19},
      {1, 1000, 1, 5},          // past the hundredfold band: cubic band 0..4000
      {2, 4000, 2, 45},
      {2, 5999, 2, 62},
      {5, 64000, 5, 640},       // start of the hundredfold band
      {5, 100000, 5, 999},
      {5, 169600, 5, 640},      // start of the cubic band
      {5, 300000, 5, 1062},
      {10, 800000, 10, 8000},
      {10, 1229000, 10, 7290},  // in neither band: r 0
      {30, 30000000, 30, 243890},
      {12, 10000000, 12, 13310},
      {59, 6000000, 59, 6000000},  // already on the current curve
      {59, 526802401, 59, 5268024},
      {40, 65846399, 40, 711828},
      {60, 0, 60, 6161370},
      {99, 5, 60, 6161370},
      {std::numeric_limits<i32>::max(), std::numeric_limits<i64>::max(), 60, 6161370},
      {std::numeric_limits<i32>::min(), std::numeric_limits<i64>::min(), 1, 0},
      {20, std::numeric_limits<i64>::max(), 20, 68590},
  };
  for (const NormalizeCase& c : cases) {
    const auto [level, total] = normalize_level_xp(c.level, c.total);
    EXPECT_EQ(level, c.new_level) << c.level << " " << c.total;
    EXPECT_EQ(total, c.new_total) << c.level << " " << c.total;
  }
}

// A value without a name falls back to a fixed label, and the number is still printed.
TEST(Levels, SkillUpText) {
  EXPECT_EQ(skill_up_text(SkillId::OneHandBlunt, 12), "You have become better at 1H Blunt! (12)");
  EXPECT_EQ(skill_up_text(SkillId::SenseHeading, 200), "You have become better at Sense Heading! (200)");
  EXPECT_EQ(skill_up_text(SkillId::Fishing, 1), "You have become better at Fishing! (1)");
  EXPECT_EQ(skill_up_text(static_cast<SkillId>(13), 3), "You have become better at Unknown Skill! (3)");
}

}  // namespace
}  // namespace talvo
