/*
 * Supplies the skill and spell windows with their rows, caps, costs and texts. A skill is
 * identified by its row in kSkillTable: listed_skills picks the rows for a class, skill_cap gives
 * the limit at a level, and the value and cap together decide the text and its tone. Spells are
 * likewise addressed by their position in kConduitSpells.
 */
#include "client/inventory/skills_table.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "client/inventory/item_texts.hpp"

namespace talvo {

// The row order matters: listed_skills, the constants below and the cast to SkillId all use these
// positions, so a row cannot be moved or inserted alone.
const std::array<SkillInfo, 13> kSkillTable = {{
    {"1H Blunt", "Combat", std::nullopt, {}, {}},
    {"1H Slashing", "Combat", std::nullopt, {}, {}},
    {"Hand to Hand", "Combat", std::nullopt, {}, {}},
    {"Defense", "Combat", std::nullopt, {}, {}},
    {"Dodge", "Combat", std::nullopt, {}, {}},
    {"Channeling", "Casting", std::nullopt, {}, {}},
    {"Meditation", "Casting", std::nullopt, {}, {}},
    {"Kick", "Ability", 0, "USE", "Kick"},
    {"Taunt", "Ability", 1, "USE", "Taunt"},
    {"Bind Wound", "Ability", 6, "USE", "Bind Wound"},
    {"Sense Heading", "Ability", 5, "USE", "Sense Heading"},
    {"Swimming", "Ability", std::nullopt, {}, {}},
    {"Fishing", "Trade", 7, "FISH", "Fishing"},
}};

namespace {
constexpr u8 kDodge = 4, kMeditation = 6, kSenseHeading = 10, kSwimming = 11, kFishing = 12;
}

// Conduit goes without rows 1, 7 and 8, Explorer without 5 and 8, and any other class without 5
// only.
std::vector<u8> listed_skills(ClassId class_id) {
  switch (class_id) {
    case ClassId::Conduit: return {0, 2, 3, 4, 5, 6, 9, 10, 11, 12};
    case ClassId::Explorer: return {0, 1, 2, 3, 4, 6, 7, 9, 10, 11, 12};
    default: return {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12};
  }
}

u32 skill_cap(u8 skill, i32 level) {
  const i64 l = std::max<i64>(level, 1);
  const auto capped = [](i64 v, i64 cap) { return static_cast<u32>(std::clamp<i64>(v, 0, cap)); };
  switch (skill) {
    // Dodge opens at level 2 with a cap of 15 and reaches 200 at level 39. Meditation opens at
    // level 8 with 40 and reaches 235 at level 47.
    case kDodge: return level < 2 ? 0 : capped(5 * l + 5, 200);
    case kMeditation: return level < 8 ? 0 : capped(5 * l, 235);
    case kSenseHeading:
    case kFishing: return 200;
    case kSwimming: return capped(5 * l, 200);
    default: return capped(5 * l + 5, 200);
  }
}

u32 skill_value(const CharacterSkills& s, u8 skill) { return skill_value(s, static_cast<SkillId>(skill)); }

SkillValueText skill_value_text(u8 skill, u32 value, u32 cap) {
  if (skill == kMeditation && cap == 0) return {"LOCKED (LV 8)", SkillTone::Dim};
  // With caps from skill_cap, Dodge is the one skill left that can have a cap of 0, hence the
  // fixed level in the text.
  if (cap == 0) return {"LOCKED (LV 2)", SkillTone::Dim};
  if (skill == kMeditation && value == 0) return {"UNTRAINED (MONK)", SkillTone::Hurt};
  // A value above the cap is shown as the cap and highlighted as full.
  const u32 shown = std::min(value, cap);
  return {fmt::format("{:>3} / {:>3}", shown, cap), shown < cap ? SkillTone::Primary : SkillTone::Highlight};
}

bool skill_name_dim(u8 skill, u32 value, u32 cap) { return cap == 0 || (skill == kMeditation && value == 0); }

std::string skills_title(ClassId class_id, i32 level) {
  return fmt::format("CLASSIC SKILLS // {} \u00b7 LEVEL {:02}", sheet_class_label(class_id), level);
}

i32 spell_src_cost(std::size_t spell, i32 level) {
  switch (spell) {
    case 0: return level >= 5 ? 22 : 12;
    case 1: return 18;
    default: return 120;
  }
}

// An index past the last spell is treated as the third one, matching the default cost in
// spell_src_cost.
bool spell_locked(std::size_t spell, i32 level) { return level < kConduitSpells[std::min<std::size_t>(spell, 2)].level_needed; }

std::string spell_info_text(std::size_t spell, i32 level) {
  const ConduitSpell& s = kConduitSpells[std::min<std::size_t>(spell, 2)];
  const i32 cost = spell_src_cost(spell, level);
  const auto secs = static_cast<f64>(s.cast_secs);
  if (spell_locked(spell, level)) return fmt::format("LV {} \u00b7 {} SRC \u00b7 {:.1f}s", s.level_needed, cost, secs);
  return fmt::format("{} SRC \u00b7 {:.1f}s CAST", cost, secs);
}

std::string spell_hover_text(std::size_t spell) {
  if (spell >= 2) return "Cast Revive Spark on a Player Corpse (50% EXP recovery, Lv 8+) \u00b7 Drag onto 1-6 grid";
  return fmt::format("Cast {} on friendly target \u00b7 Drag onto 1-6 grid", kConduitSpells[spell].name);
}

}  // namespace talvo
