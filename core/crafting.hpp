#pragma once
// Small rules on the catalog and the inventory JSON: the cuirass recipe, the
// draw of an Imperial armour reward, the refusal line of a claim made with
// full packs, and the bonuses of worn items beyond armour class.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json_value.hpp"
#include "base/random.hpp"
#include "base/types.hpp"
#include "proto/class_id.hpp"
#include "wire/item_stack.hpp"

namespace talvo {

// Result codes of craft_prismatic_cuirass.
inline constexpr u8 CRAFTED_IN_PACKS = 0;
inline constexpr u8 CRAFTED_ON_CURSOR = 1;
inline constexpr u8 CRAFT_NO_CARAPACE = 2;
inline constexpr u8 CRAFT_NO_ROOM = 3;

// Turns one Pristine Prismatic Carapace (cursor first, then the packs) into a
// Prismatic Carapace Cuirass. Changes nothing unless it returns 0 or 1.
u8 craft_prismatic_cuirass(JsonValue& general, std::optional<ItemStack>& cursor);

inline constexpr std::array<std::string_view, 13> STARTER_ITEMS = {
    "tattered_tunic",  "tattered_leggings", "tattered_skullcap", "tattered_sleeves",
    "tattered_cloak",  "tattered_mantle",   "tattered_gloves",   "tattered_belt",
    "tattered_gorget", "tattered_wristband", "tattered_mask",    "tattered_sandals",
    "cracked_staff",
};

// A starter key the operator does not hold yet (any of them when all are
// held), drawn with one d(candidates).
std::string_view pick_starter_item(std::span<const std::string> held_keys, Random& random);

std::string imperial_claim_full_text(std::string_view alias);

struct WornStatBonus {
  i32 hp = 0;
  i32 src = 0;
  i32 str = 0;
  i32 sta = 0;
  i32 agi = 0;
  i32 dex = 0;
  i32 wis = 0;
  i32 int_ = 0;  // "int"
  i32 cha = 0;
  i32 res = 0;
  friend bool operator==(const WornStatBonus&, const WornStatBonus&) = default;
};

// Sums the bonuses of the worn items the class may use, saturating.
WornStatBonus equipped_stat_totals(const JsonValue& worn, ClassId class_id);

}  // namespace talvo
