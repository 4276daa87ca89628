#pragma once
// The texts and figures every window that shows items shares: the item
// tooltip, the coin split, the eight attribute values, the armour and weapon
// lines of the character window, the slot tooltips and the worn-slot
// entries. Plain functions of the UI thread; no drawing here.
//
// [SECTION] Item texts
// [SECTION] Coins
// [SECTION] Character figures
// [SECTION] Slot texts
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"
#include "client/sheet/inspect_view.hpp"
#include "client/sheet/operator_sheet.hpp"

namespace talvo {

// [SECTION] Item texts

// Up to seven lines joined by "\n": header with count and flag, combat,
// attributes, contents, effect, class, lore.
std::string item_tooltip_text(const InventoryItem& item);

// [SECTION] Coins

enum class CoinKind : u8 { Vepp = 0, Vegp = 1, Vesp = 2, Vecp = 3 };
inline constexpr std::array<std::string_view, 4> kCoinNames = {"VEPP", "VEGP", "VESP", "VECP"};

// The four denominations of an amount (a negative one counts as 0): VEPP
// is not reduced, the others are one digit each.
std::array<i64, 4> coin_digits(i64 amount);

struct CoinLabel {
  std::string text;
  CoinKind kind = CoinKind::Vecp;
  friend bool operator==(const CoinLabel&, const CoinLabel&) = default;
};
// The labels shown for an amount, VEPP first; at least one (0 VECP).
std::vector<CoinLabel> coin_labels(i64 amount);

// [SECTION] Character figures

inline constexpr std::array<std::string_view, 8> kStatNames = {"STR", "STA", "AGI", "DEX", "WIS", "INT", "CHA", "RES"};

// The class label: "UNASSIGNED", "GUARDIAN", "CONDUIT" or "EXPLORER".
std::string_view sheet_class_label(ClassId class_id);

// A stat value written with at least three digits (7 gives "007").
std::string stat_value_text(i32 value);

// Class base plus every worn item's bonuses, STR to RES (saturating).
std::array<i32, 8> worn_stat_values(const OperatorSheet& sheet);

// Worn AC (never below 0), the class base, the ward's bonus while it holds
// and half the defense skill capped by level.
i32 armour_total(const OperatorSheet& sheet);
// The ward counts while it is active with seconds left.
bool ward_counts(const OperatorSheet& sheet);

struct WeaponLine {
  i32 dmg = 4;
  u32 delay = 28;
  bool blunt = false;
  friend bool operator==(const WeaponLine&, const WeaponLine&) = default;
};
// The first PRIMARY item when the class may swing it, else bare hands.
WeaponLine weapon_line(const OperatorSheet& sheet);

enum class HpTone : u8 { Low = 0, Full = 1, Hurt = 2 };
HpTone hp_tone(i32 hp, i32 max_hp);

struct InfoRow {
  std::string_view label;
  std::string value;
};
// CLASS, HP, POOL, MITIG and WEAPN with their values.
std::array<InfoRow, 5> info_rows(const OperatorSheet& sheet);

struct ExperienceStrip {
  u64 into = 0;
  u64 needed = 1;
  u8 full_fifths = 0;
  f32 fifth_fraction = 0.0f;
  f32 percent = 0.0f;  // 0..99.9
  std::string tooltip;
};
ExperienceStrip experience_strip(const OperatorSheet& sheet);

// [SECTION] Slot texts

// A general slot's hover text, shown as BAG n (or GENERAL SLOT n when empty).
std::string general_slot_tooltip(const OperatorSheet& sheet, std::size_t slot);
// A bag sub-slot's hover text.
std::string bag_slot_tooltip(const ItemSlot& item, std::size_t sub);

// One worn item as the paperdoll shows it.
struct WornSlotEntry {
  std::string short_code;
  std::string item_name;
  std::string detail;
  u8 slot = 0;
  friend bool operator==(const WornSlotEntry&, const WornSlotEntry&) = default;
};
std::vector<WornSlotEntry> worn_slot_entries(const std::vector<InventoryItem>& worn);
// The received rows; a slot past AMMO shows nowhere.
std::vector<WornSlotEntry> worn_slot_entries(const InspectView& view);
// The first entry for the slot wins.
const WornSlotEntry* worn_entry_for(const std::vector<WornSlotEntry>& entries, std::size_t slot);
std::string worn_slot_tooltip(const std::vector<WornSlotEntry>& entries, std::size_t slot);

}  // namespace talvo
