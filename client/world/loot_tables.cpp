/*
 * Builds the two kinds of corpse the sandbox makes itself and puts them in the world's corpse
 * list. loot_tables rolls coins and then item rows from the table of the creature's kind, while
 * spawn_corpse rolls nothing and takes over the goods it is handed. Both draw ids from one counter
 * in the world lists, so creature and operator corpses share one number range. The rolls come from
 * the caller's Random in a fixed order, so an added or dropped draw shifts the results of those
 * after it.
 */
#include "client/world/loot_tables.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "client/world/operator_lookup.hpp"
#include "client/world/world_lists.hpp"
#include "core/inventory_json.hpp"
#include "core/item_moves.hpp"
#include "proto/aliases.hpp"
#include "proto/terrain.hpp"

namespace talvo {

namespace {

// A table has at most four rows and each fills at most one slot, so the next_slot index in
// loot_tables stays inside these eight.
constexpr std::size_t CREATURE_LOOT_SLOTS = 8;

// One row per MobKind, rows in draw order.
constexpr std::array<LootTable, 13> LOOT_TABLES = {{
    {3, 12, 0.0, 0, 0, {{{"snake_scales", 0.45, {}}, {"sidewinder_fang", 0.18, {}}}}, 2},
    {5, 20, 0.0, 0, 0, {{{"snake_scales", 0.44, {}}, {"sidewinder_fang", 0.28, {}}, {"snake_egg", 0.24, {}}}}, 3},
    {1, 6, 0.0, 0, 0, {{{"a_rat_tail", 0.18, {}}, {"ruined_rat_pelt", 0.42, {}}}}, 2},
    {18, 85, 0.06, 86, 120,
     {{{"poison_lash", 0.09, {}}, {"cracked_staff", 0.07, {}}, {"an_empty_carapace", 0.12, {}}, {"scorpion_chitin", 0.44, {}}}}, 4},
    {8, 32, 0.0, 0, 0, {{{"a_spiked_rat_tail", 0.16, {}}, {"cracked_staff", 0.07, {}}, {"ruined_rat_pelt", 0.40, {}}}}, 3},
    {1200, 3800, 0.0, 0, 0, {{{"crystallized_pumice", 1.0, {}}, {"poison_lash", 1.0, {}}}}, 2},
    {24, 78, 0.0, 0, 0, {{{"sandwormling_chitin", 0.52, {}}, {"crystallized_pumice", 0.25, {}}, {"cracked_staff", 0.08, {}}}}, 3},
    {18, 62, 0.0, 0, 0,
     {{{"crystal_spinneret", 0.55, {}}, {"synth_bandages", 0.16, {}}, {"schematic_aegis_harmonic", 0.08, {}}}}, 3},
    {20, 68, 0.0, 0, 0,
     {{{"grotto_beetle_shell", 0.52, {}}, {"an_empty_carapace", 0.18, {}}, {"schematic_solar_lance", 0.08, {}}}}, 3},
    {55, 140, 0.0, 0, 0, {{{"pristine_prismatic_carapace", 1.0, {}}, {"grotto_beetle_shell", 0.65, {}}}}, 2},
    {34, 96, 0.0, 0, 0, {{{"caiman_tooth", 0.56, {}}, {"saltwater_croc_hide", 0.34, {}}}}, 2},
    {52, 145, 0.0, 0, 0, {{{"saltwater_croc_hide", 0.54, {}}, {"caiman_tooth", 0.38, {}}, {"lockjaw_hide_belt", 0.08, {}}}}, 3},
    {135, 280, 0.0, 0, 0,
     {{{"saltwater_croc_hide", 1.0, {}},
       {"lockjaw_scale_vest", 1.0, "lockjaw_fang_sabre"},
       {"lockjaw_hide_belt", 0.45, {}}}},
     3},
}};
// Checks only the number of rows. A kind inserted in the middle of MobKind needs its row at the
// same place here, or the later kinds take each other's loot.
static_assert(LOOT_TABLES.size() == wire_enum_count<MobKind>);

// Both ends are included when the die counts from 1: for 3..12 it asks for d(10), where a 1 gives
// 3 and a 10 gives 12. hi must not be below lo, since the span is cast to an unsigned number.
i64 uniform_in(Random& random, i64 lo, i64 hi) {
  return lo + static_cast<i64>(random.d(static_cast<u32>(hi - lo + 1))) - 1;
}

// Hands out the current value and then steps the counter, which stops at the largest u64 instead
// of wrapping round to 0.
u64 take_corpse_id(VectorWorld& world) {
  WorldLists& lists = lists_of(world);
  const u64 id = lists.next_sandbox_corpse_id;
  if (lists.next_sandbox_corpse_id != std::numeric_limits<u64>::max()) ++lists.next_sandbox_corpse_id;
  return id;
}

}  // namespace

// A value past the last row gets the first table, so the index never leaves the array.
const LootTable& loot_table(MobKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  return LOOT_TABLES[i < LOOT_TABLES.size() ? i : 0];
}

void loot_tables(VectorWorld& world, MobKind kind, u8 level, f32 x, f32 z, f32 yaw, Random& random) {
  const LootTable& table = loot_table(kind);
  i64 coins = 0;
  // A table without a rich chance skips this draw altogether. With 0.06, a draw of 0.05 pays
  // 86..120 coins and a draw of 0.06 pays the common 18..85.
  if (table.rich_chance > 0.0 && random.u() < table.rich_chance) {
    coins = uniform_in(random, table.rich_min, table.rich_max);
  } else {
    coins = uniform_in(random, table.coin_min, table.coin_max);
  }

  WorldCorpse corpse;
  corpse.items.assign(CREATURE_LOOT_SLOTS, std::nullopt);
  corpse.slot_contents.assign(CREATURE_LOOT_SLOTS, ItemContents{});
  std::size_t next_slot = 0;
  for (u8 r = 0; r < table.row_count; ++r) {
    const LootDropRow& row = table.rows[r];
    // A sure row draws nothing for its chance.
    if (row.chance < 1.0 && !(random.u() < row.chance)) continue;
    std::string_view key = row.key;
    if (!row.alternative.empty() && !(random.u() < 0.5)) key = row.alternative;
    // Drops are packed from slot 0 in row order. If the first row misses and the second hits, the
    // second row's item lies in slot 0.
    corpse.items[next_slot++] = std::string(key);
  }

  corpse.coins = coins;
  corpse.has_loot = coins > 0 || next_slot > 0;
  corpse.corpse_id = take_corpse_id(world);
  corpse.name = std::string(mob_kind_name(kind)) + "'s_corpse";
  corpse.x = x;
  corpse.y = ground_height(x, z);
  corpse.z = z;
  corpse.yaw = yaw;
  corpse.decay_secs = CREATURE_CORPSE_DECAY_SECS;
  corpse.sandbox_made = true;
  corpse.mob_kind = kind;
  corpse.level = std::max<u8>(level, 1);
  lists_of(world).corpses.push_back(std::move(corpse));
}

std::string operator_corpse_name(std::string_view alias) {
  const std::string_view name = clean_alias_view(alias);
  return name.empty() ? std::string("operator's_corpse") : std::string(name) + "'s_corpse";
}

void spawn_corpse(VectorWorld& world, std::string_view alias, u8 level, f32 x, f32 y, f32 z, f32 yaw,
                  OperatorCorpseGoods goods) {
  InventoryJson inv;
  inv.worn = goods.worn;
  inv.general = goods.bags;
  inv.cursor = goods.held_item;
  inv.cursor_contents = goods.held_contents;
  CorpseSlotLists slots = corpse_slot_lists(inv);
  // Has to be worked out before fill runs, because fill moves the goods away. inv was filled by
  // copying, so goods still holds everything at this point.
  const bool has_loot = goods.coins > 0 || has_any_items(inv);

  // Moves out of slots and goods, so it may run only once per call; the refill path returns
  // straight after it. It leaves the id, x, z and age alone, so a refilled corpse keeps those.
  auto fill = [&](WorldCorpse& c) {
    c.name = operator_corpse_name(alias);
    c.level = std::max<u8>(level, 1);
    c.y = y;
    c.yaw = yaw;
    c.has_loot = has_loot;
    c.coins = goods.coins;
    c.items = std::move(slots.keys);
    c.slot_contents = std::move(slots.contents);
    c.worn_json = std::move(goods.worn);
    c.bags_json = std::move(goods.bags);
    c.held_item = std::move(goods.held_item);
    c.held_contents = std::move(goods.held_contents);
    c.lost_xp = goods.lost_xp;
  };

  // Two deaths in one breath at one spot (the sandworm's eruption right
  // after a killing blow) make one corpse, not an empty twin.
  for (auto it = lists_of(world).corpses.rbegin(); it != lists_of(world).corpses.rend(); ++it) {
    WorldCorpse& c = *it;
    // Searched from the newest corpse back. The distance is taken on the ground plane and must be
    // under 1, so a difference in height does not prevent a refill.
    if (c.sandbox_made && c.is_player_corpse && c.age_secs < CORPSE_REFILL_WINDOW_SECS && !c.has_loot &&
        c.lost_xp == 0 && std::hypot(c.x - x, c.z - z) < 1.0f) {
      fill(c);
      return;
    }
  }

  WorldCorpse corpse;
  corpse.corpse_id = take_corpse_id(world);
  corpse.owner_operator_id = std::string(OFFLINE_CORPSE_OWNER);
  corpse.decay_secs = OPERATOR_CORPSE_DECAY_SECS;
  corpse.is_player_corpse = true;
  corpse.sandbox_made = true;
  corpse.mob_kind = MobKind::DesertSnake;
  corpse.x = x;
  corpse.z = z;
  fill(corpse);
  lists_of(world).corpses.push_back(std::move(corpse));
}

}  // namespace talvo
