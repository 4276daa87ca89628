// The skills table: rows per class, caps by level, the value column.
#include <gtest/gtest.h>

#include "client/inventory/skills_table.hpp"

namespace talvo {
namespace {

TEST(SkillsTable, CapsByLevel) {
  struct Case {
    // The combat, dodge, meditation, swimming and sense columns are read through skill ids 0, 4,
    // 6, 11 and 10 below, so a renumbered skill must change here too.
    i32 level;
    u32 combat, dodge, meditation, swimming, sense;
  };
  // Combat fits 5 per level plus 5 up to 200: level 8 gives 45, level 40 would give 205 and stops
  // at 200. Meditation stays 0 until level 8 and is not held to 200, since 47 * 5 = 235. Level 0
  // counts as level 1.
  for (const Case& c : std::vector<Case>{{1, 10, 0, 0, 5, 200}, {2, 15, 15, 0, 10, 200}, {8, 45, 45, 40, 40, 200},
                                         {40, 200, 200, 200, 200, 200}, {47, 200, 200, 235, 200, 200},
                                         {0, 10, 0, 0, 5, 200}}) {
    EXPECT_EQ(skill_cap(0, c.level), c.combat) << c.level;
    EXPECT_EQ(skill_cap(4, c.level), c.dodge) << c.level;
    EXPECT_EQ(skill_cap(6, c.level), c.meditation) << c.level;
    EXPECT_EQ(skill_cap(11, c.level), c.swimming) << c.level;
    EXPECT_EQ(skill_cap(10, c.level), c.sense) << c.level;
    EXPECT_EQ(skill_cap(12, c.level), 200u);
  }
}

TEST(SkillsTable, ValueColumn) {
  // A cap of 0 means locked, whatever the value: the 3 points in the next case do not show.
  EXPECT_EQ(skill_value_text(6, 0, 0), (SkillValueText{"LOCKED (LV 8)", SkillTone::Dim}));
  EXPECT_EQ(skill_value_text(4, 3, 0), (SkillValueText{"LOCKED (LV 2)", SkillTone::Dim}));
  EXPECT_EQ(skill_value_text(6, 0, 40), (SkillValueText{"UNTRAINED (MONK)", SkillTone::Hurt}));
  EXPECT_EQ(skill_value_text(6, 3, 40), (SkillValueText{"  3 /  40", SkillTone::Primary}));
  // A value above its cap is shown as the cap, so 250 reads 200.
  EXPECT_EQ(skill_value_text(0, 250, 200), (SkillValueText{"200 / 200", SkillTone::Highlight}));
  EXPECT_TRUE(skill_name_dim(6, 0, 40));
  EXPECT_FALSE(skill_name_dim(6, 3, 40));
}

TEST(SkillsTable, RowsAndSpellsByClass) {
  EXPECT_EQ(listed_skills(ClassId::Conduit).size(), 10u);
  EXPECT_EQ(listed_skills(ClassId::Guardian), listed_skills(ClassId::None));
  // A class id outside the enum's known values gets the rows of None.
  EXPECT_EQ(listed_skills(static_cast<ClassId>(77)), listed_skills(ClassId::None));
  const std::vector<u8> explorer = listed_skills(ClassId::Explorer);
  EXPECT_EQ(std::ranges::count(explorer, u8{8}), 0);  // no Taunt
  EXPECT_EQ(kSkillTable[12].ability, 7);
  EXPECT_EQ(skills_title(ClassId::None, 3), "CLASSIC SKILLS // UNASSIGNED \u00b7 LEVEL 03");
  EXPECT_EQ(spell_src_cost(0, 4), 12);
  EXPECT_EQ(spell_src_cost(0, 5), 22);
  // Spell 2 is still locked at level 7, so its text leads with the level that opens it.
  EXPECT_TRUE(spell_locked(2, 7));
  EXPECT_EQ(spell_info_text(2, 7), "LV 8 \u00b7 120 SRC \u00b7 6.0s");
  EXPECT_EQ(spell_info_text(1, 7), "18 SRC \u00b7 1.5s CAST");
}

}  // namespace
}  // namespace talvo
