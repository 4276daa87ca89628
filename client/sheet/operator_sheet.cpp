/*
 * Keeps an operator's level, vitals, class and starting gear consistent with each other. Maximum
 * hp and source are derived from class, level, worn bonuses and, for hp, an active ward; the
 * setters then fit the current values to the new maxima. Some setters take maxima from the caller
 * instead, and these stand until the next recompute. Choosing a class runs through skills,
 * abilities and gear before the vitals, because worn items feed the sums.
 */
#include "client/sheet/operator_sheet.hpp"

#include <algorithm>
#include <limits>

#include "base/float.hpp"
#include "base/unicode.hpp"
#include "client/sheet/sheet_rules.hpp"
#include "core/item_moves.hpp"
#include "proto/classes.hpp"
#include "proto/item_catalog.hpp"
#include "proto/levels.hpp"

namespace talvo {

OperatorSheet::OperatorSheet() = default;
OperatorSheet::~OperatorSheet() = default;
OperatorSheet::OperatorSheet(const OperatorSheet&) = default;
OperatorSheet::OperatorSheet(OperatorSheet&&) = default;
OperatorSheet& OperatorSheet::operator=(const OperatorSheet&) = default;
OperatorSheet& OperatorSheet::operator=(OperatorSheet&&) = default;

namespace {

// Only the bonuses that feed hp and source are summed. The fields are 64-bit so that each addition
// is done in full before it is saturated.
struct WornSums {
  i64 hp = 0, src = 0, sta = 0, wis = 0, intel = 0;
};

// Each sum saturates at the i32 limits, as a 32-bit running total would.
WornSums worn_sums(const OperatorSheet& sheet) {
  WornSums s;
  for (const InventoryItem& item : sheet.worn) {
    s.hp = saturate_i32(s.hp + item.hp_bonus);
    s.src = saturate_i32(s.src + item.src_bonus);
    s.sta = saturate_i32(s.sta + item.sta_bonus);
    s.wis = saturate_i32(s.wis + item.wis_bonus);
    s.intel = saturate_i32(s.intel + item.int_bonus);
  }
  return s;
}

i64 effective_level(const OperatorSheet& sheet) { return std::max<i64>(sheet.level, 1); }

// Takes 64 bits so that a huge unsigned level clamps to SHEET_LEVEL_MAX; cut to 32 bits first it
// could turn negative and end as 1.
i32 clamp_level(i64 level) { return static_cast<i32>(std::clamp<i64>(level, 1, SHEET_LEVEL_MAX)); }

// The level is a parameter so that set_level_and_xp can work out the new maximum before storing
// the level. A bare Guardian at level 10 without a ward has 14 * 10 + 18 = 158, plus 10 * 15 / 4 =
// 37, so 195.
i32 max_hp_at(const OperatorSheet& sheet, i64 l) {
  const WornSums w = worn_sums(sheet);
  i64 base = 0, stamina = 0, divisor = 1;
  switch (sheet.class_id) {
    case ClassId::Guardian:
      base = 14 * l + 18, stamina = 90 + w.sta, divisor = 4;
      break;
    case ClassId::Explorer:
      base = 12 * l + 16, stamina = 80 + w.sta, divisor = 4;
      break;
    default:
      base = 10 * l + 14, stamina = 75 + w.sta, divisor = 5;
      break;
  }
  // Multiplies before dividing to lose less to rounding: 10 * 15 / 4 is 37, while 10 * (15 / 4)
  // would be 30. At 75 or below the term is 0, never a penalty.
  const i64 stamina_term = stamina > 75 ? l * (stamina - 75) / divisor : 0;
  const i64 ward = (sheet.ward_active && sheet.ward_secs != 0) ? sheet.ward_hp : 0;
  return saturate_i32(std::max<i64>(base + stamina_term + w.hp + ward, 1));
}

i32 max_src_at(const OperatorSheet& sheet, i64 l) {
  const WornSums w = worn_sums(sheet);
  i64 max_src = 0;
  if (sheet.class_id == ClassId::Conduit) {
    // Only the larger of the two bonuses counts: the cuirass with wis 4 and int 4 adds 4, not 8. A
    // bare Conduit at level 10 gets 150 + 50 + 35 = 235.
    const i64 wisdom = 90 + std::max(w.wis, w.intel);
    const i64 wisdom_term = wisdom > 75 ? l * (wisdom - 75) / 3 : 0;
    max_src = 15 * l + wisdom_term + 35 + w.src;
  } else {
    max_src = 5 * l + 15 + w.src;
  }
  return saturate_i32(std::max<i64>(max_src, 0));
}

}  // namespace

bool is_starter_weapon(std::string_view key) {
  return key == starter_weapon_key(ClassId::Guardian) || key == starter_weapon_key(ClassId::Conduit);
}

OperatorSheet new_operator_sheet(std::string_view profile_bio) {
  OperatorSheet sheet;
  sheet.general[0] = item_from_key("tattered_deck_key", 1);
  // Trimming only decides whether the bio is blank; a bio with text is stored with its outer
  // spaces.
  sheet.bio = trim_white_space(profile_bio).empty() ? std::string(DEFAULT_OPERATOR_BIO) : std::string(profile_bio);
  return sheet;
}

bool class_may_wear(ClassId class_id, const InventoryItem& item) {
  return class_may_use(item.guardian_only, item.weapon_kind, class_id);
}

std::string_view starter_weapon_key(ClassId class_id) {
  // The energy lash is guardian-only; the other classes wield the baton.
  return class_id == ClassId::Guardian ? "starter_energy_lash" : "starter_resonance_baton";
}

i32 compute_max_hp(const OperatorSheet& sheet) { return max_hp_at(sheet, effective_level(sheet)); }
i32 compute_max_src(const OperatorSheet& sheet) { return max_src_at(sheet, effective_level(sheet)); }

// Lowers current values that exceed the new maxima but never raises them, so taking gear off and
// putting it on again does not heal.
void recompute_vitals(OperatorSheet& sheet) {
  sheet.max_hp = compute_max_hp(sheet);
  sheet.max_src = compute_max_src(sheet);
  sheet.hp = std::min(sheet.hp, sheet.max_hp);
  sheet.src = std::min(sheet.src, sheet.max_src);
}

// On a rise, hp grows by as much as its maximum: a bare Guardian going from level 10 to 11 moves
// from 195 to 213, so 100 hp becomes 118. Otherwise the current values are only capped. Returns
// whether the clamped level rose, so more levels at the cap give false.
bool set_level_and_xp(OperatorSheet& sheet, u32 level, i64 xp) {
  const i32 old_level = sheet.level;
  const i32 new_level = clamp_level(level);
  sheet.xp = static_cast<u64>(std::max<i64>(xp, 0));
  if (sheet.class_id != ClassId::None) normalize_skills(sheet.skills, sheet.class_id, static_cast<u32>(new_level));
  const i32 new_max_hp = max_hp_at(sheet, new_level);
  const i32 new_max_src = max_src_at(sheet, new_level);
  const bool rose = new_level > old_level;
  if (rose) {
    // Reads the old maximum, so sheet.max_hp may be overwritten only afterwards. That maximum can
    // come from set_level_and_hp and exceed the computed one; the gain is then 0, not a loss.
    const i64 gained = std::max<i64>(static_cast<i64>(new_max_hp) - sheet.max_hp, 0);
    sheet.hp = saturate_i32(std::min<i64>(sheet.hp + gained, new_max_hp));
    sheet.src = std::min(saturate_i32(static_cast<i64>(sheet.src) + (static_cast<i64>(new_max_src) - sheet.max_src)),
                         new_max_src);
  } else {
    sheet.hp = std::min(sheet.hp, new_max_hp);
    sheet.src = std::min(sheet.src, new_max_src);
  }
  sheet.max_hp = new_max_hp;
  sheet.max_src = new_max_src;
  sheet.level = new_level;
  return rose;
}

void reset_vitals_for_level(OperatorSheet& sheet, i32 level, i64 xp) {
  sheet.level = clamp_level(level);
  sheet.xp = static_cast<u64>(std::max<i64>(xp, 0));
  // Ended before the maxima are computed, or the ward's hp would be counted in the refilled hp.
  sheet.ward_active = false;
  sheet.max_hp = compute_max_hp(sheet);
  sheet.max_src = compute_max_src(sheet);
  sheet.hp = sheet.max_hp;
  sheet.src = sheet.max_src;
}

void set_level_and_hp(OperatorSheet& sheet, i32 hp, i32 max_hp, i32 level, i64 xp) {
  // An xp of 0 at level 2 or above keeps the sheet's own total; below level 2 it is taken as a
  // real 0. The cap keeps the conversion to a signed value from going negative.
  const i64 total = (xp != 0 || level < 2) ? xp : static_cast<i64>(std::min<u64>(sheet.xp, INT64_MAX));
  sheet.level = clamp_level(level);
  const auto [normal_level, normal_total] = normalize_level_xp(sheet.level, total);
  (void)normal_level;
  sheet.xp = normal_total;
  // The maximum is taken from the caller, not computed, and is at least 1 so that the clamp below
  // has a valid range.
  sheet.max_hp = std::max(max_hp, 1);
  sheet.hp = std::clamp(hp, 0, sheet.max_hp);
}

void apply_source_and_ward(OperatorSheet& sheet, std::optional<std::string_view> class_name, i32 src, i32 max_src,
                           u32 ward_secs) {
  if (class_name) {
    const ClassId parsed = parse_class_name(*class_name);
    // A class already held is never replaced here. Adopting one comes first because the fallback
    // maximum below depends on it.
    if (parsed != ClassId::None && sheet.class_id == ClassId::None) apply_class_choice(sheet, parsed);
  }
  const i64 l = effective_level(sheet);
  if (max_src <= 0) {
    // Without a given maximum, the gearless formula applies and the src argument is ignored. For a
    // Conduit 20 * l + 35 equals max_src_at with no bonuses: 235 at level 10.
    sheet.max_src = saturate_i32(sheet.class_id == ClassId::Conduit ? 20 * l + 35 : 5 * l + 15);
    sheet.src = std::clamp(sheet.src, 0, sheet.max_src);
  } else {
    sheet.max_src = max_src;
    sheet.src = std::clamp(src, 0, sheet.max_src);
  }
  if (ward_secs != 0) {
    // Strength is fixed when the ward starts, at level 10 as ac 24 and hp 36; later calls only
    // refresh the seconds, even if the level has changed.
    if (!sheet.ward_active) {
      sheet.ward_active = true;
      sheet.ward_ac = saturate_i32(2 * l + 4);
      sheet.ward_hp = saturate_i32(3 * l + 6);
    }
    sheet.ward_secs = ward_secs;
  } else {
    sheet.ward_active = false;
  }
}

std::array<u8, 4> class_ability_bar(ClassId class_id) {
  switch (class_id) {
    case ClassId::Guardian:
      return {0, 1, 5, 7};
    case ClassId::Conduit:
      return {2, 3, 5, 7};
    case ClassId::Explorer:
      return {5, 6, 0, 7};
    default:
      return {ABILITY_NONE, ABILITY_NONE, ABILITY_NONE, 7};
  }
}

// Skills other than fishing go back to their starting values, so a repeated call discards
// progress. Scribed abilities are only added to, and source is filled to its new maximum, which is
// returned.
i32 apply_class_choice(OperatorSheet& sheet, ClassId class_id) {
  sheet.class_id = class_id;
  const bool guardian = class_id == ClassId::Guardian;
  const bool conduit = class_id == ClassId::Conduit;
  const bool explorer = class_id == ClassId::Explorer;
  CharacterSkills& s = sheet.skills;
  s.one_hand_blunt = 1;
  s.one_hand_slashing = (guardian || explorer) ? 1 : 0;
  s.hand_to_hand = 1;
  s.defense = 1;
  s.dodge = sheet.level > 1 ? 1 : 0;
  s.channeling = conduit ? 1 : 0;
  s.meditation = 0;
  s.kick = (guardian || explorer) ? 1 : 0;
  s.taunt = guardian ? 1 : 0;
  s.bind_wound = 1;
  s.sense_heading = 1;
  s.swimming = 0;
  // Fishing is held in two places; the larger value wins, within 1 to 200, and is written to both.
  // With 12 and 30, both become 30.
  const u32 fishing = std::clamp<u32>(std::max(sheet.fishing_skill, s.fishing), 1, 200);
  s.fishing = fishing;
  sheet.fishing_skill = fishing;
  sheet.ability_bar = class_ability_bar(class_id);
  for (AbilityId a : class_abilities(class_id, sheet.level)) sheet.scribed.insert(static_cast<u8>(a));
  // Has to follow the class and precede the maxima, since it may change which worn items count.
  ensure_starter_weapon(sheet);
  const i32 old_max_hp = sheet.max_hp;
  sheet.max_hp = compute_max_hp(sheet);
  sheet.hp = std::min(saturate_i32(static_cast<i64>(sheet.hp) + std::max<i64>(sheet.max_hp - old_max_hp, 0)),
                      sheet.max_hp);
  sheet.max_src = compute_max_src(sheet);
  sheet.src = sheet.max_src;
  sheet.sync_needed = true;
  return sheet.max_src;
}

void ensure_starter_weapon(OperatorSheet& sheet) {
  if (sheet.class_id == ClassId::None) return;
  // Worn items the class may not wear come off into the bags (or onto the
  // cursor); a starter weapon of another class is exchanged for this one's.
  for (std::size_t i = 0; i < sheet.worn.size();) {
    // The index advances only when an item stays; after an erase the next item has moved into
    // place i.
    if (class_may_wear(sheet.class_id, sheet.worn[i])) {
      ++i;
      continue;
    }
    if (is_starter_weapon(sheet.worn[i].id_key)) {
      sheet.worn.erase(sheet.worn.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (stow_item(sheet, sheet.worn[i])) {
      sheet.worn.erase(sheet.worn.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;  // nowhere to put it: it stays worn rather than being lost
    }
  }
  const bool has_primary = std::ranges::any_of(
      sheet.worn, [](const InventoryItem& item) { return item.slot == EquipSlot::Primary; });
  // An unsuitable primary that could not be stowed still counts, so no second one is added beside
  // it.
  if (!has_primary) {
    if (ItemSlot weapon = item_from_key(starter_weapon_key(sheet.class_id), 1)) sheet.worn.push_back(std::move(*weapon));
  }
}

}  // namespace talvo
