#pragma once
// The sandbox's own corpses: a slain creature's corpse with the coins and
// drops of its kind's loot table, and the local operator's corpse made by an
// offline death. Both append to (or refill) the world's corpse list; the
// world view ages and removes them.
#include <array>
#include <optional>
#include <string_view>

#include "base/json_value.hpp"
#include "base/random.hpp"
#include "base/types.hpp"
#include "wire/ids.hpp"
#include "wire/item_shapes.hpp"
#include "wire/item_stack.hpp"

namespace talvo {

struct VectorWorld;

// One item row of a loot table: dropped when a uniform draw is below chance
// (chance 1 always drops). A row with an alternative draws once more when
// it drops: below 0.5 the key, else the alternative.
struct LootDropRow {
  std::string_view key;
  f64 chance = 1.0;
  std::string_view alternative;
};

struct LootTable {
  i64 coin_min = 0;
  i64 coin_max = 0;
  // A first draw below rich_chance pays rich_min..rich_max instead.
  f64 rich_chance = 0.0;
  i64 rich_min = 0;
  i64 rich_max = 0;
  std::array<LootDropRow, 4> rows{};
  u8 row_count = 0;
};

// The table of a creature kind; every kind has one.
const LootTable& loot_table(MobKind kind);

inline constexpr f32 CREATURE_CORPSE_DECAY_SECS = 180.0f;
inline constexpr f32 OPERATOR_CORPSE_DECAY_SECS = 604800.0f;
// A second operator corpse this soon at the same spot refills the first.
inline constexpr f32 CORPSE_REFILL_WINDOW_SECS = 0.25f;
inline constexpr std::string_view OFFLINE_CORPSE_OWNER = "offline_local";

// Rolls the kind's coins and drops and appends the creature's corpse.
void loot_tables(VectorWorld& world, MobKind kind, u8 level, f32 x, f32 z, f32 yaw, Random& random);

// What an offline death leaves in the operator's corpse.
struct OperatorCorpseGoods {
  JsonValue worn = JsonValue::object();
  JsonValue bags = JsonValue::array();
  std::optional<ItemStack> held_item;
  ItemContents held_contents;
  i64 coins = 0;
  u64 lost_xp = 0;
};

// Makes the local operator's corpse, or refills one made moments ago at the
// same spot that holds nothing.
void spawn_corpse(VectorWorld& world, std::string_view alias, u8 level, f32 x, f32 y, f32 z, f32 yaw,
                  OperatorCorpseGoods goods);

// "{}'s_corpse" of the alias trimmed and without leading at-signs;
// "operator's_corpse" when nothing is left.
std::string operator_corpse_name(std::string_view alias);

}  // namespace talvo
