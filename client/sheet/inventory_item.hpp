#pragma once
// One item as the client holds it: made from a catalog key, with the facts
// the catalog does not hold (stat bonuses, quest flag, glyph family). The
// texts are views of the catalog's constant texts, so an item can never
// drift from the catalog.
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "base/types.hpp"
#include "wire/item_shapes.hpp"

namespace talvo {

// The 21 worn slots, in catalog wear-slot order.
enum class EquipSlot : u8 {
  EarL = 0, Head, Face, EarR, Neck, Shoulders, Arms, WristL, Back, Chest, Waist,
  WristR, Hands, FingerL, FingerR, Legs, Feet, Primary, Secondary, Range, Ammo,
};
inline constexpr std::size_t EQUIP_SLOT_TOTAL = 21;

struct EquipSlotInfo {
  std::string_view long_label;
  std::string_view short_label;
  f32 x = 0.0f;  // top-left of the 32 x 32 box on the paperdoll
  f32 y = 0.0f;
};

inline constexpr std::array<EquipSlotInfo, EQUIP_SLOT_TOTAL> EQUIP_SLOT_INFO = {{
    {"EAR_L", "EAR", 10, 24},       {"HEAD", "HEAD", 68, 24},         {"FACE", "FACE", 132, 24},
    {"EAR_R", "EAR", 190, 24},      {"NECK", "NECK", 10, 62},         {"SHOULDERS", "SHLD", 10, 98},
    {"ARMS", "ARMS", 10, 134},      {"WRIST_L", "WRST", 10, 170},     {"BACK", "BACK", 190, 62},
    {"CHEST", "CHST", 190, 98},     {"WAIST", "WAST", 190, 134},      {"WRIST_R", "WRST", 190, 170},
    {"HANDS", "HAND", 10, 210},     {"FINGER_L", "FNGR", 70, 210},    {"FINGER_R", "FNGR", 130, 210},
    {"LEGS", "LEGS", 190, 210},     {"FEET", "FEET", 10, 252},        {"PRIMARY", "PRIM", 55, 252},
    {"SECONDARY", "SEC", 100, 252}, {"RANGE", "RNG", 145, 252},       {"AMMO", "AMMO", 190, 252},
}};

constexpr const EquipSlotInfo& equip_slot_info(EquipSlot slot) { return EQUIP_SLOT_INFO[static_cast<u8>(slot)]; }

// The glyph family painted for an item.
enum class ItemIconKind : u8 {
  Key = 0, Generic = 1, Wearable = 2, Fish = 3, Relic = 4, SlashingWeapon = 5, BluntWeapon = 6, Container = 7,
};

struct InventoryItem {
  std::optional<EquipSlot> slot;
  // The item's own sub-slots while it is carried loose (cursor, loot or
  // trade lists). A bag in a general slot keeps its sub-slots in the sheet.
  std::vector<std::optional<InventoryItem>> contents;
  std::string_view id_key;
  std::string_view short_code;
  std::string_view item_name;
  std::string_view stats_lore;
  u64 value = 0;
  i32 hp_bonus = 0, src_bonus = 0;
  i32 str_bonus = 0, sta_bonus = 0, agi_bonus = 0, dex_bonus = 0;
  i32 wis_bonus = 0, int_bonus = 0, cha_bonus = 0, res_bonus = 0;
  u32 count = 1;
  i32 ac = 0;
  i32 dmg = 0;
  u32 delay = 0;
  bool stackable = false;
  bool guardian_only = false;
  bool effect = false;
  bool no_drop = false;
  bool quest = false;
  u8 weapon_kind = 2;  // 0 one-hand slashing, 1 one-hand blunt, 2 not a weapon
  ItemIconKind icon_kind = ItemIconKind::Generic;
  u8 capacity = 0;

  bool is_container() const { return capacity > 0; }
  bool same_kind(const InventoryItem& other) const { return id_key == other.id_key; }

  friend bool operator==(const InventoryItem&, const InventoryItem&) = default;
};

// An item slot anywhere in the sheet: empty or one item.
using ItemSlot = std::optional<InventoryItem>;

// None when the trimmed key names no catalog entry (keys compare exactly).
ItemSlot item_from_key(std::string_view key, u32 count);

// As item_from_key; a container's sub-slots are filled from `stacks` in
// order (at most `capacity` of them). Unknown keys and containers leave
// their sub-slot empty.
ItemSlot item_with_contents(std::string_view key, u32 count, const ItemContents& stacks);

// item_with_contents with the stack's key and count.
ItemSlot item_from_owned_key(ItemStack stack, const ItemContents& stacks);

// The item's sub-slots in wire form, `capacity` entries; empty for a
// non-container. A count of 0 is written as 1.
ItemContents container_contents_wire(const InventoryItem& item);

// An independent copy, sub-slots copied one by one.
ItemSlot clone_item_slot(const ItemSlot& slot);

}  // namespace talvo
