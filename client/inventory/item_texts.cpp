/*
 * Builds the texts and figures the inventory window shows: tooltips, coin labels, stats, armour,
 * weapon and experience lines. The functions read the sheet, an item or an inspect view and return
 * new values without changing their input. Sums over worn items are made in 64 bits and clamped
 * before they are narrowed, so extreme item values end at the limits instead of wrapping. Both
 * overloads of worn_slot_entries produce the same entry type, which lets one lookup and one
 * tooltip serve the player's own sheet and an inspected character.
 */
#include "client/inventory/item_texts.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "proto/classes.hpp"
#include "proto/item_catalog.hpp"
#include "proto/levels.hpp"

namespace talvo {
namespace {

// The separator is added only once there is text before it, so the result never starts with one,
// and an empty list gives an empty string.
template <class Parts>
std::string joined(const Parts& parts, std::string_view separator) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += separator;
    out += p;
  }
  return out;
}

// Combinations are tested before single flags, and the first match wins. An item that is NO DROP,
// a quest item and stackable gets the quest and NO DROP text, without the stackable mark.
std::string_view flag_text(const InventoryItem& item) {
  if (item.no_drop && item.quest) return "  [QUEST ITEM \u00b7 NO DROP]";
  if (item.no_drop && item.stackable) return "  [NO DROP \u00b7 STACKABLE]";
  if (item.no_drop) return "  [NO DROP]";
  if (item.quest && item.stackable) return "  [QUEST ITEM \u00b7 STACKABLE]";
  if (item.quest) return "  [QUEST ITEM]";
  if (item.stackable) return "  [STACKABLE]";
  return {};
}

// Counts of 0 and 1 add nothing to a name; 3 gives " x3" with its leading space.
std::string count_part(u32 count) { return count >= 2 ? fmt::format(" x{}", count) : std::string(); }

// The order is a contract: item_tooltip_text pairs these positions with kStatNames, and
// worn_stat_values adds them to its base values by the same index.
std::array<i32, 8> bonuses(const InventoryItem& item) {
  return {item.str_bonus, item.sta_bonus, item.agi_bonus, item.dex_bonus,
          item.wis_bonus, item.int_bonus, item.cha_bonus, item.res_bonus};
}

i32 saturate(i64 v) {
  return static_cast<i32>(std::clamp<i64>(v, std::numeric_limits<i32>::min(), std::numeric_limits<i32>::max()));
}

}  // namespace

// [SECTION] Item texts

std::string item_tooltip_text(const InventoryItem& item) {
  std::vector<std::string> lines;
  lines.push_back(fmt::format("{}{}{}", item.item_name, count_part(item.count), flag_text(item)));

  // Groups of related figures are collected first and joined into one line each, so a group with
  // nothing to show leaves no blank line in the tooltip.
  std::vector<std::string> combat;
  if (item.dmg >= 1) {
    combat.push_back(fmt::format("Skill: {}  Atk Delay: {}", item.weapon_kind == 1 ? "1H Blunt" : "1H Slashing", item.delay));
    combat.push_back(fmt::format("DMG: {}", item.dmg));
  }
  if (item.ac > 0) combat.push_back(fmt::format("AC: +{}", item.ac));
  if (item.hp_bonus > 0) combat.push_back(fmt::format("HP: +{}", item.hp_bonus));
  if (item.src_bonus > 0) combat.push_back(fmt::format("SRC: +{}", item.src_bonus));
  if (item.capacity > 0) combat.push_back(fmt::format("Capacity: {} Slots", item.capacity));
  if (!combat.empty()) lines.push_back(joined(combat, "   "));

  std::vector<std::string> attributes;
  const std::array<i32, 8> b = bonuses(item);
  // Only gains are listed; a zero or negative bonus is left out here, though worn_stat_values
  // still counts negative ones.
  for (std::size_t k = 0; k < b.size(); ++k)
    if (b[k] > 0) attributes.push_back(fmt::format("{}: +{}", kStatNames[k], b[k]));
  if (!attributes.empty()) lines.push_back(joined(attributes, "  "));

  if (item.is_container()) {
    std::vector<std::string> inside;
    // Empty sub-slots are skipped, and a bag with nothing in it gets no line at all.
    for (const ItemSlot& sub : item.contents)
      if (sub) inside.push_back(fmt::format("{}{}", sub->item_name, count_part(sub->count)));
    if (!inside.empty()) lines.push_back("Inside: " + joined(inside, ", "));
  }
  if (item.effect) lines.emplace_back("Effect: Venomous Lash (Combat, Lv 6+)");
  // Only weapons and wearable items get a class line. The guardian test comes first, so it also
  // overrides the item singled out by its key.
  if (item.dmg > 0 || item.slot) {
    if (item.guardian_only || item.weapon_kind == 0) lines.emplace_back("Class: GUARDIAN");
    else if (item.id_key == "prismatic_carapace_cuirass") lines.emplace_back("Class: ALL");
    else lines.emplace_back("Class: GUARDIAN  CONDUIT");
  }
  lines.emplace_back(item.stats_lore);
  return joined(lines, "\n");
}

// [SECTION] Coins

std::array<i64, 4> coin_digits(i64 amount) {
  // Splits an amount into thousands, hundreds, tens and units: 12345 gives 12, 3, 4, 5. The first
  // figure has no upper limit, and a negative amount counts as 0.
  const i64 a = std::max<i64>(amount, 0);
  return {a / 1000, (a / 100) % 10, (a / 10) % 10, a % 10};
}

// Leaves out coins whose digit is 0: 1050 has the digits 1, 0, 5, 0 and yields two labels. An
// amount of 0 still yields one, for the smallest coin, so the list is never empty.
std::vector<CoinLabel> coin_labels(i64 amount) {
  const std::array<i64, 4> d = coin_digits(amount);
  std::vector<CoinLabel> out;
  const auto add = [&](CoinKind k) {
    // The enumerator's value indexes both the digits and the names, so CoinKind has to run from
    // the largest coin to the smallest.
    const auto i = static_cast<std::size_t>(k);
    out.push_back({fmt::format("{} {}", d[i], kCoinNames[i]), k});
  };
  if (std::max<i64>(amount, 0) > 999) add(CoinKind::Vepp);
  if (d[1] != 0) add(CoinKind::Vegp);
  if (d[2] != 0) add(CoinKind::Vesp);
  if (d[3] != 0 || out.empty()) add(CoinKind::Vecp);
  return out;
}

// [SECTION] Character figures

std::string_view sheet_class_label(ClassId class_id) {
  switch (class_id) {
    case ClassId::Guardian: return "GUARDIAN";
    case ClassId::Conduit: return "CONDUIT";
    case ClassId::Explorer: return "EXPLORER";
    default: return "UNASSIGNED";
  }
}

// Pads with zeros to three characters, a minus sign included: 7 becomes 007 and -5 becomes -05.
// Longer numbers are not cut.
std::string stat_value_text(i32 value) { return fmt::format("{:03}", value); }

std::array<i32, 8> worn_stat_values(const OperatorSheet& sheet) {
  // Base values by class, in the order used by bonuses. An unlisted class keeps 75 throughout.
  std::array<i64, 8> sum{75, 75, 75, 75, 75, 75, 75, 75};
  switch (sheet.class_id) {
    case ClassId::Guardian: sum[0] = sum[1] = 90; break;
    case ClassId::Conduit: sum[4] = sum[5] = 90; break;
    case ClassId::Explorer: sum = {80, 80, 90, 90, 75, 75, 75, 80}; break;
    default: break;
  }
  std::array<i32, 8> out{};
  for (std::size_t k = 0; k < 8; ++k) {
    i64 s = sum[k];
    // Clamped after each item, so the running sum stays within 32 bits and the next addition
    // cannot overflow.
    for (const InventoryItem& w : sheet.worn) s = saturate(s + bonuses(w)[k]);
    out[k] = saturate(s);
  }
  return out;
}

// Both the flag and a non-zero remaining time are required. The armour figure and the text in
// info_rows share this test, so they agree on whether the ward is in effect.
bool ward_counts(const OperatorSheet& sheet) { return sheet.ward_active && sheet.ward_secs != 0; }

i32 armour_total(const OperatorSheet& sheet) {
  i64 worn = 0;
  // Worn armour is added up in 64 bits and clamped only when handed to armor_class, which also
  // receives the ward's value and whether it counts.
  for (const InventoryItem& w : sheet.worn) worn += w.ac;
  return armor_class(sheet.class_id, sheet.level, sheet.skills, saturate(worn), ActiveArmour{sheet.ward_ac, ward_counts(sheet)});
}

WeaponLine weapon_line(const OperatorSheet& sheet) {
  const auto primary = std::ranges::find_if(sheet.worn, [](const InventoryItem& w) { return w.slot == EquipSlot::Primary; });
  if (primary != sheet.worn.end()) {
    const InventoryItem& w = *primary;
    // The primary item sets the line only if it deals damage, is of kind 0 or 1 and may be worn by
    // the class; otherwise the fixed figures below apply. Delays under 12 are raised, so 8 shows
    // as 12.
    if (w.dmg >= 1 && (w.weapon_kind == 0 || w.weapon_kind == 1) && class_may_wear(sheet.class_id, w))
      return {w.dmg, std::max<u32>(w.delay, 12), w.weapon_kind == 1};
  }
  return {4, 28, sheet.class_id == ClassId::Conduit};
}

HpTone hp_tone(i32 hp, i32 max_hp) {
  // Low means a third or less: 33 of 100 gives 99 <= 100 and is low, 34 gives 102 and is not.
  // Multiplying in 64 bits avoids both rounding and overflow. This test comes first, so 0 of 0 is
  // low and not full.
  if (3 * static_cast<i64>(hp) <= max_hp) return HpTone::Low;
  if (hp >= max_hp) return HpTone::Full;
  return HpTone::Hurt;
}

std::array<InfoRow, 5> info_rows(const OperatorSheet& sheet) {
  const WeaponLine weapon = weapon_line(sheet);
  const i32 ac = armour_total(sheet);
  return {{
      {"CLASS:", fmt::format("{} \u00b7 LV {:02}", sheet_class_label(sheet.class_id), sheet.level)},
      {"HP:", fmt::format("{} / {}", sheet.hp, sheet.max_hp)},
      {"POOL:", fmt::format("SRC {} / {}", sheet.src, sheet.max_src)},
      {"MITIG:", ward_counts(sheet) ? fmt::format("AC {:03} (WARD {}s)", ac, sheet.ward_secs) : fmt::format("AC {:03}", ac)},
      {"WEAPN:", fmt::format("DMG {} \u00b7 DLY {} ({})", weapon.dmg, weapon.delay, weapon.blunt ? "1HB" : "1HS")},
  }};
}

ExperienceStrip experience_strip(const OperatorSheet& sheet) {
  // Progress is worked out for level 1 at least, which also keeps a negative level from becoming a
  // huge unsigned one; the tooltip prints the sheet's own level.
  const u32 level = static_cast<u32>(std::max(sheet.level, 1));
  const LevelProgress p = level_progress(level, sheet.xp);
  ExperienceStrip s;
  s.into = p.into;
  s.needed = p.span;
  s.full_fifths = p.segment;
  s.fifth_fraction = p.segment_fraction;
  // Capped at 99.9 so that the one-decimal text never reads 100.0 within a level: a fraction of
  // 0.9996 would otherwise be rounded up to it.
  s.percent = std::clamp(p.fraction * 100.0f, 0.0f, 99.9f);
  s.tooltip = fmt::format("EXP // LV {:02} \u00b7 {} / {} XP ({:.1f}%) \u00b7 TOTAL {} XP", sheet.level, s.into, s.needed,
                          static_cast<f64>(s.percent), sheet.xp);
  return s;
}

// [SECTION] Slot texts

std::string general_slot_tooltip(const OperatorSheet& sheet, std::size_t slot) {
  // The range test guards the lookup after it, so an index past the end reads as an empty slot.
  // Slots are shown counting from 1.
  if (slot >= GENERAL_SLOTS || !sheet.general[slot]) return fmt::format("GENERAL SLOT {} // EMPTY", slot + 1);
  const InventoryItem& item = *sheet.general[slot];
  // The value is limited to the largest signed 64-bit number before the cast, since a greater one
  // would turn negative. Items worth 0 get no value line.
  const std::string value = item.value >= 1 ? "\nVALUE: " + format_coin_amount(static_cast<i64>(std::min<u64>(
                                                                  item.value, std::numeric_limits<i64>::max())))
                                            : std::string();
  std::string_view hint = "\nClick: Pick Up | Right-Click: Options";
  // The first matching kind picks the hint, so a bag that also has an equip slot is described as a
  // bag.
  if (item.is_container()) hint = "\nClick: Open / Close Bag | Right-Click: Options";
  else if (item.slot) hint = "\nClick: Pick Up | Right-Click: Equip / Options";
  else if (item.id_key == "synth_bandages") hint = "\nClick: Pick Up | Right-Click: Bind Wounds";
  return fmt::format("BAG {} // {}{}\n{}{}{}", slot + 1, item.item_name, count_part(item.count), item.stats_lore, value, hint);
}

std::string bag_slot_tooltip(const ItemSlot& item, std::size_t sub) {
  if (!item) return fmt::format("BAG SLOT {} // EMPTY", sub + 1);
  return fmt::format("{}{}\n{}", item->item_name, count_part(item->count), item->stats_lore);
}

std::vector<WornSlotEntry> worn_slot_entries(const std::vector<InventoryItem>& worn) {
  std::vector<WornSlotEntry> out;
  for (const InventoryItem& w : worn)
    if (w.slot)
      out.push_back({std::string(w.short_code), std::string(w.item_name), std::string(w.stats_lore), static_cast<u8>(*w.slot)});
  return out;
}

std::vector<WornSlotEntry> worn_slot_entries(const InspectView& view) {
  std::vector<WornSlotEntry> out;
  // The range test comes before the cast to u8, so an out-of-range number is dropped rather than
  // cut down to some valid slot.
  for (const InspectWornRow& r : view.worn)
    if (r.slot < EQUIP_SLOT_TOTAL) out.push_back({r.short_code, r.item_name, r.stats_lore, static_cast<u8>(r.slot)});
  return out;
}

// Returns the first entry for the slot, or null when there is none. The pointer leads into the
// caller's vector and is valid only as long as that vector lives unchanged.
const WornSlotEntry* worn_entry_for(const std::vector<WornSlotEntry>& entries, std::size_t slot) {
  const auto it = std::ranges::find_if(entries, [&](const WornSlotEntry& e) { return e.slot == slot; });
  return it == entries.end() ? nullptr : &*it;
}

std::string worn_slot_tooltip(const std::vector<WornSlotEntry>& entries, std::size_t slot) {
  // An unknown slot number gets an empty label instead of reading past the slot table.
  const std::string_view label = slot < EQUIP_SLOT_TOTAL ? EQUIP_SLOT_INFO[slot].long_label : std::string_view{};
  if (const WornSlotEntry* e = worn_entry_for(entries, slot)) return fmt::format("{} // {}\n{}", label, e->item_name, e->detail);
  return fmt::format("EMPTY EQUIPMENT SLOT // {}", label);
}

}  // namespace talvo
